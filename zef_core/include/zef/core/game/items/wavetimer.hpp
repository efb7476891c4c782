// The wave timer: levels that run against a clock count their time down
// once per tick, tick every second with alternating sounds, announce the
// last seconds and end the wave at zero. The HUD draws the clock as a sand
// glass whose sand runs from the upper to the lower bulb.
//
// The timer's arithmetic is console-exact; a float fault is a numeric-domain
// error of the step, and the values written before it stay.
#pragma once

#include <cstdint>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

// The wave timer's part of the Game.
struct WaveTimerState {
  float full_time = 0.0F;         // the wave's full length in seconds
  float elapsed_fraction = 0.0F;  // 0 at the start, 1 when time is up
  std::uint8_t enabled = 0;       // the level has a wave timer
  std::uint8_t running = 0;       // the stage has started: the sand falls
  bool operator==(const WaveTimerState&) const = default;
};

namespace wavetimer {

// Arms the timer for a level whose record has the wave-timer flag (level setup).
StepError init_wave_timer(Game& game);
// The "do_wave_timer" step.
StepError do_wave_timer(Game& game);
// The sand glass's quads; none while the timer is off.
std::vector<HudItem> draw_sand_timer(const Game& game);

}  // namespace wavetimer
}  // namespace zef::core
