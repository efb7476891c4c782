// The level transition screen shown while the next level loads: the world
// map with the route to the next level drawn dash by dash and its spot
// glowing, or a plain backdrop; the level's two announcer lines; and at the
// end a glowing "Loading...". The client keeps the `TransitionScreen` and
// calls `transition_screen` once a step in place of the tick until it
// reports the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "zef/core/game/hud.hpp"
#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core {

struct Game;

// The map of a level: glow corner (a negative x: no glow) and up to eight
// route dashes, the first with a negative x ending them.
struct MapLayout {
  std::int32_t kind = 0;  // 1 map, anything else the plain backdrop
  float glow_x = -1.0F;
  float glow_y = 0.0F;
  std::array<std::pair<float, float>, 8> dashes{};
  bool operator==(const MapLayout&) const = default;
};

// What the screen says and plays: the announcer lines and the index of the
// dash sound in the sound tables' map_dot table.
struct TransitionAudio {
  TransitionSpeech speech;
  std::int32_t cue = -1;
  bool operator==(const TransitionAudio&) const = default;
};

struct TransitionScreen {
  std::string map_name;
  TransitionAudio audio;
  std::array<bool, 8> dash_shown{};
  MapLayout layout;
  std::int32_t elapsed = 0;
  std::int32_t countdown = 0;
  std::int32_t phase = 0;  // speech phase; 99 finished
  std::int32_t phase_wait = 2;
  std::int32_t glow_time = 0;
  std::int32_t fade = 0;
  std::int32_t glow_alpha = 255;
  bool plain = false;
  bool glow_started = false;
  bool operator==(const TransitionScreen&) const = default;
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

// Latches the game's long-press flag when start and select were held long
// enough on any port; answers the flag.
bool latch_long_press(Game& game);

}  // namespace hud
}  // namespace zef::core
