// Where an enemy may stand, and the obstacle tests that decide it.
//
// `place_enemy` puts an enemy at a point, optionally moved along an offset
// whose path must stay clear of walls, onto a floor at most 6 units from
// the point, where no player, other enemy, critter or blocking item stands.
// The tests it is built from (the path sweep, the player, blocker and item
// tests) are the ones the mover and the movement probes use too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zef/core/game/critters/attack_sweeps.hpp"
#include "zef/core/game/enemies/enemies.hpp"

namespace zef::core::enemies {

// What `place_enemy` answers.
namespace placement {
inline constexpr std::int32_t kUnusable = -1;  // wall on the way, no floor, floor too far
inline constexpr std::int32_t kTaken = 0;      // a player, enemy, critter or item stands there
inline constexpr std::int32_t kPlaced = 1;
}  // namespace placement

// The code `find_blocker` adds to a critter slot.
inline constexpr std::int32_t kCritterBlocker = 0x10000;

// Places the enemy in `slot` at `point` moved by `offset`. The record keeps
// the position and collision point written on the way also when the answer
// is not kPlaced.
std::expected<std::int32_t, std::string> place_enemy(Game& game, const Vec3& point,
                                                     const std::optional<Vec3>& offset,
                                                     std::size_t slot);
// The same operation under the name the network step uses.
std::expected<std::int32_t, std::string> try_place_enemy(Game& game, const Vec3& point,
                                                         const std::optional<Vec3>& offset,
                                                         std::size_t slot);

// The static-world sweep of an enemy's path from `a` to `b`: whether it hit,
// and where. Records the outcome in `last_enemy_hit`.
struct PathHit {
  bool hit = false;
  Vec3 point{};
  bool operator==(const PathHit&) const = default;
};
std::expected<PathHit, std::string> sweep_enemy_path(Game& game, float radius, const Vec3& a,
                                                     const Vec3& b);

// The nearest player in play to the enemy's collision point, or -1.
std::expected<std::int32_t, std::string> nearest_player(const Game& game, std::size_t slot);

// The player whose cylinder segment a-b passes through nearest to b, or -1:
// every player when `all`, else the enemy's nearest (none without a target).
std::expected<std::int32_t, std::string> find_blocking_player(const Game& game, float radius,
                                                              float height, std::size_t slot,
                                                              bool all, const Vec3& a,
                                                              const Vec3& b);

// The critter sweep `find_blocker` runs while a critter lives.
using CritterSweep = std::expected<std::optional<critter_hits::CritterStrike>, std::string> (*)(
    Game&, float, const Vec3&, const Vec3&, std::int32_t, std::optional<std::int16_t>,
    std::optional<std::size_t>);

// A critter (kCritterBlocker + its slot) or another enemy that segment a-b
// meets, or -1. Enemies of the mover's own generator chain, dying ones and
// small type-29 ones never block.
std::expected<std::int32_t, std::string> find_blocker(
    Game& game, float radius, float height, std::size_t slot, const Vec3& a, const Vec3& b,
    bool nearest_only, CritterSweep sweep_critters = critter_hits::attack_critters);

// The item that segment a-b touches: the first in grid order, or with
// `nearest` the nearest. `contact` receives where the body goes instead.
struct ObjectHit {
  bool hit = false;
  std::uint64_t item = 0;
  bool operator==(const ObjectHit&) const = default;
};
std::expected<ObjectHit, std::string> collide_with_objects(Game& game, float radius, const Vec3& a,
                                                           const Vec3& b, Vec3* contact,
                                                           bool nearest);

// Whether item `item` blocks an enemy; `with_enemy` applies the type rules
// of the enemy in `slot` (and lets an armed trap hurt types 0 and 3).
std::expected<bool, std::string> item_blocks_enemy(Game& game, bool with_enemy, std::size_t slot,
                                                   std::uint64_t item);

// True when every critter slot is empty.
bool no_live_critters(const Game& game);

}  // namespace zef::core::enemies
