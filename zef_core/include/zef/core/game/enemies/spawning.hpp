// Bringing an enemy into play.
//
// `spawn_enemy` decides whether a spawn may happen, resolves random types,
// takes a free slot or recycles the least valuable enemy, fills the record
// from the tuning tables, sets the enemy on the floor and, for a generator,
// walks a ring of directions around it until the enemy fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/placement.hpp"
#include "zef/core/game/setup/setup_models.hpp"

namespace zef::core::enemies {

// The negative answers of `spawn_enemy`.
namespace spawn_result {
inline constexpr std::int32_t kNoSpawnMode = -1;  // game mode 0x8007
inline constexpr std::int32_t kNoSlot = -2;       // full table, recycling refused
inline constexpr std::int32_t kNoSpot = -3;       // no generator direction fits
inline constexpr std::int32_t kBlocked = -4;      // time stop (generators) or a dying boss
inline constexpr std::int32_t kBadType = -5;      // no model, or disabled
}  // namespace spawn_result

// The calls a spawn makes that tests steer; the defaults are the real ones.
struct SpawnOps {
  StepError (*load_enemy_anim)(Game&, std::size_t, std::int32_t,
                               std::int32_t) = setup::load_enemy_anim;
  std::expected<std::int32_t, std::string> (*place_enemy)(Game&, const Vec3&,
                                                          const std::optional<Vec3>&,
                                                          std::size_t) = enemies::place_enemy;
};

// A slot number or a negative answer. `type` -2 and -3 draw a random type;
// `generator` is the generator's item index + 1, 0 for none.
std::expected<std::int32_t, std::string> spawn_enemy(
    Game& game, float spawn_radius, const Vec3& point, std::int32_t type, std::int32_t variant,
    const Vec3& direction, std::int32_t requested_logic, std::int32_t generator,
    std::int16_t recycle_level, const SpawnOps& ops = {});

// The move logic of a new enemy; may advance the seed.
std::int32_t choose_logic(Game& game, std::int32_t type, std::int32_t variant,
                          std::int32_t requested_logic);

// Fills the record of `slot` from the tables for `health` and `logic`.
StepError init_enemy(Game& game, std::size_t slot, float health, std::int32_t logic);

// Grounds the enemy, starts its START clip and its appearance effect.
std::expected<std::int32_t, std::string> finish_spawn(Game& game, std::size_t slot,
                                                      std::int32_t type, std::int32_t variant,
                                                      const Vec3& point);

// The offset turned to spawn direction k (0-7), and that direction's yaw.
std::expected<std::pair<Vec3, float>, std::string> rotate_spawn_offset(const Vec3& offset,
                                                                       std::int32_t k);

}  // namespace zef::core::enemies
