// A busy effect table for tests and benchmarks: 64 live effects over a
// floor, a quarter each of falling missiles that stop at walls, bouncing
// spinning missiles that land, expanding blasts and fireworks.
//
//   core::Game game = busy_effect_game();
//   core::effects::process_effects(game);
#pragma once

#include "zef/core/game/state/game.hpp"

namespace zef::testkit {

// The clocks start at 10 s with 1/30 s frames; the seed is fixed.
core::Game busy_effect_game();

// The same 64 effects in `game`'s effect table (header 5 and the wall hits
// added to its tables), with the clocks and the seed set as above.
void add_busy_effects(core::Game& game);

// One game tick's worth of effect time: the clocks advance by `spf`.
void advance_clocks(core::Game& game);

}  // namespace zef::testkit
