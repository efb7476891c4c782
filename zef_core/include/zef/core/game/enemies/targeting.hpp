// Which player an enemy pursues, and two steering helpers of the move logic.
//
// `select_target` (declared with the enemy update) runs once per tick for
// each thinking enemy: the player in `it` when that one may be targeted,
// else the stored target for seven ticks in eight, else the best-scored
// player in range and in the view cone. A target within the awareness range
// makes the enemy aware and its player less attractive to the enemies after
// it in the tick (crowding count + 1, crowding score + 2.0).
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai {

// The distance from a to b: the squared sum console-exact, its square root
// a plain single-precision one.
std::expected<float, std::string> point_distance(const Vec3& a, const Vec3& b);

// The side (-1 or +1) on which the enemy walks round an obstacle: the one
// whose probe 30 degrees off the facing ends nearer its target (player 0
// without one).
std::expected<std::int32_t, std::string> choose_side(const Game& game, std::size_t slot);

// Adds `factor` steps of this tick's length along the heading to the step.
StepError step_forward(Game& game, float factor, std::size_t slot);

}  // namespace zef::core::enemy_ai
