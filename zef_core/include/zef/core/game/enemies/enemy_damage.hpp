// Hits on enemies and their removal.
//
// `damage_enemy_at` turns a raw amount into the enemy's damage (player level
// scaling, armour rules, shrink bonus, per-type rules), records what the hit
// reaction takes up later, lowers the health and plays the hurt reaction or
// kills the enemy. Killing only marks the enemy dying; `remove_enemy` frees
// the slot later, drops what the enemy carries and unlinks it from its
// generator's chain. The calls into effects, items, sounds and players go
// through `EnemyHitOps`, whose defaults are the real operations where those
// exist.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/players/damage.hpp"

namespace zef::core {

namespace enemies {

// The three orientation rows of an enemy's matrix.
using Orientation = std::array<float, 9>;

// What a hit or a removal starts outside the enemy records.
struct EnemyHitOps {
  std::function<StepError(Game&, float amount, std::int32_t player, const Vec3& at)> heal_player;
  std::function<StepError(Game&, std::size_t enemy, std::int32_t kind)> play_enemy_hurt;
  std::function<StepError(Game&, std::size_t enemy, std::int32_t kind)> play_enemy_death;
  std::function<StepError(Game&, std::int32_t handle, const Vec3& at, std::int32_t volume,
                          std::int32_t priority)>
      play_at;
  std::function<StepError(Game&, float height, const Vec3& point, const Orientation& rows,
                          std::uint32_t flags, bool killed, std::int32_t type)>
      start_hit_effect;
  std::function<StepError(Game&, float strength, const Vec3& at)> suicide_explosion;
  std::function<StepError(Game&, float amount, std::int32_t player)> add_health;
  std::function<StepError(Game&, const Vec3& at, std::size_t item)> start_bag_effect;
  // Creates an instance of item definition `def`: its index, or none.
  std::function<std::expected<std::optional<std::size_t>, std::string>(Game&, std::size_t def)>
      create_item;
  std::function<StepError(Game&, std::size_t item)> add_item_collision;
  // The departure shot of type 27 from `at` with `velocity`.
  std::function<StepError(Game&, const Vec3& at, const Vec3& velocity)> launch_departure_shot;
  std::function<void(Game&, std::size_t effect, bool forced)> kill_effect;
  std::function<void(Game&, std::size_t enemy)> kill_owned_effects;
  std::function<void(Game&, std::uint32_t help, std::uint64_t row)> new_help_at_player;
};

// The real operations.
const EnemyHitOps& default_hit_ops();

// One hit on an enemy.
struct EnemyHit {
  float amount = 0.0F;
  std::int32_t attacker = -1;  // 0-3 a player; below -1 no death flash or impact
  std::uint32_t flags = 0;
  std::optional<Vec3> point;  // hit point
  std::optional<Vec3> knock;  // knock-back
  std::int32_t sound = 0;     // 0 silent, 1 or 2 the enemy sounds' kind
};

// -1 not damageable (state 7 or 8, type 31), 0 still alive, 1 killed.
std::expected<std::int32_t, std::string> damage_enemy_at(
    Game& game, std::size_t slot, const EnemyHit& hit, const EnemyHitOps& ops = default_hit_ops());

// Marks the enemy dying (the bomber explodes) and unlinks it.
StepError kill_enemy(Game& game, std::size_t slot, std::int32_t killer,
                     const EnemyHitOps& ops = default_hit_ops());

// Frees the slot: the carried item or the GARG item drops, type 27 fires its
// departure shot. Nothing happens while a trigger camera runs.
StepError remove_enemy(Game& game, std::size_t slot, const EnemyHitOps& ops);

// Takes the enemy out of its generator's chain.
void unlink_enemy(Game& game, std::size_t slot);

// Counts a kill in player `row`'s tally when `by_player` is set.
void count_kill(bool by_player, std::int32_t row, Game& game);

}  // namespace enemies

}  // namespace zef::core
