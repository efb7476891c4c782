// The steering the move logics share, and the action request that touches
// and hit reactions use too.
//
// An enemy asks for an action by raising its request: the new action wins
// only when its priority (`Game::e_actpri`, 0 past the table) is above the
// priority of the action already requested. While the attack cooldown runs,
// requests for the attacks ATTACK1 to ATTACK5 (12-20) and the throws (24-26)
// are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai {

void request_action(Game& game, std::size_t slot, std::int32_t action);

// The heading from the enemy to its target player (to the player in logic
// word D), or the current heading without one.
std::expected<float, std::string> heading_to_target(const Game& game, std::size_t slot);
std::expected<float, std::string> heading_to_flee_source(const Game& game, std::size_t slot);
// Aims the heading at the target once the re-aim count reached its period.
std::expected<float, std::string> reaim_at_target(Game& game, std::size_t slot);
// Whether the bomber is charging within 10 units of this enemy.
std::expected<bool, std::string> near_bomber(const Game& game, std::size_t slot);
// Adds `factor` steps along `heading` and asks for WALK, or RUN from 1.25 on.
StepError walk(Game& game, float factor, float heading, std::size_t slot);
// heading := heading + angle, wrapped.
StepError turn_heading(Game& game, std::size_t slot, float angle);
// The enemy's action clock: its animation's, else the record's own.
float action_clock(const Game& game, std::size_t slot);
// Stops the enemy's animation.
void freeze_anim(Game& game, std::size_t slot);
// 0 when a step of the enemy to `point` is blocked by a critter, an enemy,
// a blocking item or a wall; -1 when it is free.
std::expected<std::int32_t, std::string> probe_step(Game& game, const Vec3& point,
                                                    std::size_t slot);
// One draw of the game's generator: its low 31 bits.
std::uint32_t draw(Game& game);

}  // namespace zef::core::enemy_ai
