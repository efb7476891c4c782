// An enemy's reaction to the blows of a tick.
//
// `enemies::damage_enemy_at` lowers the health at once and collects each blow
// in the pending fields (damage summed, flags OR-ed, knock-back directions
// summed). Once per tick `hit_reaction` (declared with the enemy update)
// takes them up: a heavy blow asks for HIT2 and knocks the enemy back, a
// light pushing blow asks for HIT1 and pushes it, any other blow asks for
// HIT1; the knock-back speed is capped at 40, the pending damage and flags
// are cleared, and the enemy asks for DEATH or flashes its skin.
#pragma once

#include <cstddef>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai {

// Adds the pending knock-back times `strength` to the knock-back velocity,
// turns the knock-back facing towards where the blow came from and clears
// the pending direction.
StepError apply_knockback(std::vector<EnemyRecord>& enemies, std::size_t slot, float strength);

}  // namespace zef::core::enemy_ai
