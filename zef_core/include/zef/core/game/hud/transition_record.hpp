// The transition record: what one level transition screen shows and how far
// it has come. The client keeps the level map's record; the HUD holds the
// record that `hud::set_transition_screen` installs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "zef/core/game/sound/cue_functions.hpp"

namespace zef::core {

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

}  // namespace zef::core
