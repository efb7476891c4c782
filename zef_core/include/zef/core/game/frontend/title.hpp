// The title screen, the full-screen pictures and the scrolling credits, as
// HUD quads. A full-screen picture is four quarter sprites named after the
// picture ("TITLE00" ... "TITLE03"). These operations only build item lists;
// the client draws them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/frontend/attract.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/formats/objects.hpp"

namespace zef::core {

namespace attract {

// The credits' font number in the HUD state.
inline constexpr std::size_t kCreditsFont = 13;
// Depth of the full-screen pictures' quads.
inline constexpr float kPictureDepth = 524256.75F;

// The four quads of the named picture, in quarter order.
std::vector<HudItem> quarter_screen(const HudState& hud, std::string_view picture);

// Adds the visible credit lines to the state's texts, as the scroll puts
// them; with `elapsed_units` not 0 the scroll moves on by 1 to 3. True when
// no line is on screen.
bool credits_layout(Credits& credits, HudState& hud, std::int32_t elapsed_units);

// The credits' backdrop and the glyph quads of their lines (the state's text
// list is left as it was), and whether the credits have finished.
std::pair<std::vector<HudItem>, bool> credits_items(HudState& hud, Credits& credits,
                                                    std::int32_t elapsed_units);

// Font 13 becomes the credits font (the font list grows to 14 entries).
void install_credits_font(HudState& hud, const formats::FntFont& font, SpriteRef sprite);

}  // namespace attract

namespace hud {

// The title picture at time t (console fields since it appeared), with the
// fading, cycling glow and the glowing "Press Start" prompt when asked.
std::vector<HudItem> press_start_items(const HudState& hud, std::int32_t t, bool glow, bool prompt);

}  // namespace hud

}  // namespace zef::core
