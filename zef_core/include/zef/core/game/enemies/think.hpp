// The think step of a thinking enemy, and the fading of type 24.
//
// `think_enemy` (declared with the enemy update) counts the vertical blanks
// since the last hit, lets an enemy beyond its awareness range sleep unless
// the client marks it near, resets two logic words when the target changed,
// makes every enemy vanish while the boss dies, and otherwise runs the move
// logic; a START action then asks for WALK, and type 24 fades out and in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemy_ai {

// Moves the slot's fade value by `rate` per vertical blank within 0-255; at
// 255 only the full flags report it.
void fade_enemy(Game& game, std::size_t slot, std::int32_t rate);

}  // namespace zef::core::enemy_ai
