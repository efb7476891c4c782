// What the client draws of a HUD state each frame: the flat list of quads
// (slot items, then the per-frame sprites, then the glyphs of every text
// request), the shimmering corner colours of glowing items, and the
// transition screen's backdrop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zef/core/game/hud/hud.hpp"

namespace zef::core::hud {

// The sheen added to a corner at position sum `s` (x + y on a 640 x 448
// screen, y upwards) at phase `p` (0..1 over a 150-frame cycle): 0..127.
std::int32_t sheen(std::int32_t s, float p);

// The corner colours to draw at frame `time`: none without kHudFourCorners,
// the stored ones without kHudGlow, else each corner's RGB plus its sheen.
std::optional<std::array<HudColour, 4>> shimmer_colours(const HudItem& item, std::uint32_t time);

// The transition backdrop while its slot holds a shown item, else nullptr.
const HudItem* transition_item(const HudState& hud);

// The frame's draw list: shown slot items in slot order, shown per-frame
// sprites, then the glyph quads of every text request.
std::vector<HudItem> collect_items(const HudState& hud);

}  // namespace zef::core::hud
