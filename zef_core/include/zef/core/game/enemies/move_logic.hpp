// The enemy move logics: where a thinking enemy heads, how far it steps this
// tick and what it asks for, then the mover.
//
// `move_logic` zeroes the step and runs the handler of the enemy's logic
// word (8-13 and 20-22 have none: "move_logic{}"; 32 and above remove the
// enemy like 25). A handler may hand the enemy to another logic for this
// frame only (it writes `logic` and runs `move_logic` again; the end of the
// frame restores `next_logic`) or for good (both words). Most handlers first
// send an enemy near the charging bomber to logic 24 and an unaware or
// untargeted one to wander (5 for an even slot, 6 for an odd one), and
// initialise their logic's words when the logic changed since last frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai {

StepError move_logic(Game& game, std::size_t slot);

// The chasers.
StepError move_logic0(Game& game, std::size_t slot);
StepError move_logic1(Game& game, std::size_t slot);
StepError move_logic7(Game& game, std::size_t slot);
StepError move_logic14(Game& game, std::size_t slot);
StepError move_logic27(Game& game, std::size_t slot);
StepError move_logic30(Game& game, std::size_t slot);

// The walkers: 2 turns right and becomes 4, 4 turns left and becomes 2.
StepError move_logic2(Game& game, std::size_t slot, bool turn_right, std::uint16_t other);
// The wanderers: 5 turns by -pi/2, 6 by +pi/2.
StepError move_logic5(Game& game, std::size_t slot, float turn);
StepError move_logic15(Game& game, std::size_t slot);
StepError move_logic19(Game& game, std::size_t slot);

// The stand-off, ranged and bomber logics (3, 16, 17, 18, 23, 24, 26, 28,
// 29, 31).
StepError move_logic_standoff(Game& game, std::size_t slot);

// The common end of a handler: the facing turned toward the heading, then
// the mover.
StepError standard_tail(Game& game, std::size_t slot);

}  // namespace zef::core::enemy_ai
