// The enemy mover: one enemy's step of one tick.
//
// `move_enemy` (declared with the enemy update) adds the knock-back to the
// step the move logic chose, resolves it against the world
// (`collide_world`), moves the enemy and tests the swept collision point
// against its nearest player (the touch effects), the critters and the
// other enemies (a knocked-back enemy hands on its momentum, any other stops
// and walks round) and the items. It then rebuilds the body axes from the
// angles and counts the vertical blanks the enemy stands idle.
//
// The blocked handlers choose how an enemy walks round what stopped it: it
// tries one side, after 7 (logic 7) or 9 (logic 0) blocks the other at twice
// the magnitude, and with a magnitude of 3 or more it heads straight at its
// target again. Logics 8, 10 and 20 have no handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/placement.hpp"

namespace zef::core::enemy_ai {

// `move_enemy` with `sweep` as the critter test of its blocker search.
StepError move_enemy_with(Game& game, std::size_t slot, enemies::CritterSweep sweep);

// Records what blocked the last move (0 none, 1 wall, 2 enemy, 3 item); a
// dying enemy keeps its killer's row there for its death line.
void set_block_kind(EnemyRecord& e, std::int16_t kind);

// The side (+1 or -1) on which the enemy at `at` walks round point `other`.
std::int32_t side_rule(const Vec3& at, const Vec3& other);

// Puts the enemy back at `saved` with a zero step, not moved.
StepError restore_position(std::size_t slot, const Vec3& saved, std::vector<EnemyRecord>& enemies);
// The collision point from the position, the body axes and the offset.
StepError sync_coll_pos(std::vector<EnemyRecord>& enemies, std::size_t slot);
// Whether a hit enemy's knock-back carries it through another enemy.
bool passes_push(const std::vector<EnemyRecord>& enemies, std::size_t slot);
// Starts a block of `n` vertical blanks unless one runs; a long one (60 or
// more) turns a WALK or RUN request into READY.
void start_block_timer(std::vector<EnemyRecord>& enemies, std::size_t slot, std::int32_t n);

StepError blocked_handler(Game& game, std::size_t slot, std::uint16_t logic, std::int32_t a,
                          std::int32_t b);
void blocked_logic7(Game& game, std::size_t slot, std::int32_t a, std::int32_t b);
void blocked_logic0(Game& game, std::size_t slot);

}  // namespace zef::core::enemy_ai
