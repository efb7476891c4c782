// What an enemy does to the player its move ran into.
//
// The tag enemy (type 31) hands the tag (`it`) to the touched player and
// dies; the drainer (type 30) drains the player's health, or its progress
// for variant 2, every three vertical blanks with a glow, losing its fight
// value from its own health each time, and dies when that runs out or the
// drain killed the player; every other enemy asks for ATTACK1, or ATTACK3
// on every eighth touch, unless its attack cooldown runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai {

// The calls a touch makes into the players and the enemy damage code.
struct TouchOps {
  // Damages the player by `amount` (negative: past the armour): true when it
  // killed the player.
  std::function<std::expected<bool, std::string>(Game&, float amount, std::size_t row)>
      drain_health;
  // Takes progress from the player.
  std::function<StepError(Game&, std::size_t row)> drain_progress;
  std::function<StepError(Game&, std::size_t slot, std::int32_t killer)> kill_enemy;
};

// The real operations.
const TouchOps& default_touch_ops();

// The touch of the enemy in `slot` on the player in its `contact_player`.
StepError touch_player(Game& game, std::size_t slot, const TouchOps& ops = default_touch_ops());

}  // namespace zef::core::enemy_ai
