// The level transition screen shown while the next level loads: the world
// map with the route to the next level drawn dash by dash and its spot
// glowing, or a plain backdrop; the level's two announcer lines; and at the
// end a glowing "Loading...". The client keeps the `TransitionScreen` and
// calls `transition_screen` once a step in place of the tick until it
// reports the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/transition_record.hpp"

namespace zef::core {

struct Game;

// A button of the transition screen: its sprite and top-left corner.
struct TransitionButton {
  std::string sprite;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const TransitionButton&) const = default;
};

namespace hud {

// Clears the HUD's working state for a screen between levels: the slot
// table, the backdrop slot, the markers, the pick-up notices, the help box
// and the panels.
void reset_screen_state(HudState& hud);

// Enters the transition mode: the map sound, game mode 0x400F, the HUD reset
// and rebuilt panels. `plain` forces the plain backdrop.
TransitionScreen start_transition(Game& game, std::int32_t countdown, bool plain,
                                  std::string map_name, const MapLayout& layout,
                                  const TransitionAudio& audio);

// One step: speech, dashes, glow and fade, the frame's quads. True once the
// speech is done, the animation over, "Loading..." shown for the countdown
// and the game not paused; the screen sound is then released.
bool transition_screen(Game& game, TransitionScreen& screen);

// Replaces the HUD's buttons and texts of the transition screen: the old
// button slots are freed, each button becomes a slot of its sprite at its
// natural size, and the texts are kept for the screen's steps.
void transition_buttons(HudState& hud, std::span<const TransitionButton> buttons,
                        std::span<const TextItem> texts);

// Installs `record` as the HUD's transition record with its buttons and
// texts in place of the old record's.
void set_transition_screen(Game& game, TransitionScreen record,
                           std::span<const TransitionButton> buttons,
                           std::span<const TextItem> texts);

// Latches the game's long-press flag when start and select were held long
// enough on any port; answers the flag.
bool latch_long_press(Game& game);

}  // namespace hud
}  // namespace zef::core
