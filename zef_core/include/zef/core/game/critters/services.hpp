// Operations of the critter behaviours and hit reactions that the critter
// table, the update, spawning and hit tests call, and of other modules that
// the critter attacks call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/enemies/segment_hit.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace critter_ai {

// A boss's move selection for the tick; false when the boss was removed.
std::expected<bool, std::string> CritterGetNextMove(Game& game, std::size_t slot);

}  // namespace critter_ai

namespace critter_ai {
// The end of a death move: the carried item drops, then the critter (and its
// chain) leaves the table; a boss ends the fight (death.cpp).
StepError drop_carried_item(Game& game, std::size_t slot);
StepError remove_dead_critter(Game& game, std::size_t slot);
}  // namespace critter_ai

namespace boss {
// Sprays loot from `point` with velocities inside a cone of `angle` around `velocity`.
StepError drop_boss_loot(Game& game, float angle, const Vec3& point, const Vec3& velocity);
}  // namespace boss

// The name of the level's special item: its first non-empty text of kind
// 32, else the world name.
std::string default_enemy_name(const Game& game);

}  // namespace zef::core
