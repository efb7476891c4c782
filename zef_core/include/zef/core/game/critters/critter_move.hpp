// Critter movement: one critter's step by the displacement its behaviour
// chose, corrected against the world and what stands in the way.
//
// `move_critter` runs its stages in a fixed order: the world stage (a sweep
// of the body sphere, or of each collision sphere, against walls and
// hazardous surfaces, then floor following: the critter climbs steps, sinks
// at most 16 units a second, and stops at ledges and slopes too steep), then
// items, players, enemies and other critters. The displacement D is corrected
// in place and the position is never written; the move flags and the ground
// link are written only when the world stage ends without an error. A
// crusher (kind 3 or 7) damages small items, and a kind-3 critter small
// enemies, instead of stopping at them; every critter shoves the players it
// touches.
//
// Every sum and product is console-exact. An error ends the step at once;
// what the stages before it changed (D, damage, pushes) stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

namespace critter_move {

// Bits of the critter record's move flags.
inline constexpr std::uint32_t kWallStop = 0x2;  // a wall stopped the critter
inline constexpr std::uint32_t kNoFloor = 0x10;  // no floor ahead, or too steep

// A live collision sphere of the critter: node k, its world centre and radius.
struct CollisionSphere {
  std::uint64_t node = 0;
  Vec3 centre{};
  float radius = 0.0F;
  bool operator==(const CollisionSphere&) const = default;
};

// The other modules' operations the step calls.
struct MoveOps {
  // One blow on item instance `item` by `player` (-1 none): not 0 stops a crusher.
  std::function<std::expected<std::int32_t, std::string>(Game&, float amount, std::size_t item,
                                                         std::uint32_t flags, std::int32_t player)>
      damage_item;
};
const MoveOps& default_move_ops();

// Moves critter `slot` by `d`, which becomes the displacement actually
// allowed. True when a player was pushed.
std::expected<bool, std::string> move_critter(Game& game, std::size_t slot, Vec3& d,
                                              const MoveOps& ops = default_move_ops());

// The critter's intact collision spheres in node order.
std::vector<CollisionSphere> collision_spheres(const Game& game, std::size_t slot);

// A wall sweep of `radius` from a to b through the static grid; records the
// outcome in the enemies' last hit.
std::expected<SweepHit, std::string> sweep_world(Game& game, float radius, const Vec3& a,
                                                 const Vec3& b);

// The damage of touching collision object `object` at `hit` from (x, z):
// 5 or 15 by the hazard level of the object's parent chain.
StepError surface_hazard(Game& game, std::size_t slot, std::uint64_t object, float x, float z,
                         const Vec3& hit);

std::expected<Vec3, std::string> vec_add(const Vec3& a, const Vec3& b);
std::expected<Vec3, std::string> vec_sub(const Vec3& a, const Vec3& b);

// The contact stages, in the order the step runs them.
StepError touch_items(Game& game, std::size_t slot, Vec3& d,
                      const MoveOps& ops = default_move_ops());
// The number of players pushed.
std::expected<std::int32_t, std::string> touch_players(Game& game, std::size_t slot, Vec3& d);
StepError touch_enemies(Game& game, std::size_t slot, Vec3& d);
StepError touch_critters(Game& game, std::size_t slot, Vec3& d);

// The sphere chosen by `sweep_spheres_to_cylinder`: node index + 1 (0 none)
// and the segment's point nearest the cylinder.
struct SphereContact {
  std::uint64_t node_plus_one = 0;
  Vec3 point{};
  bool operator==(const SphereContact&) const = default;
};

// Sweeps each collision sphere along d against the vertical cylinder around
// z, widened by x (radius) and a (half-height): the first sphere that hits
// with `first_only`, else the one ending nearest the axis.
std::expected<SphereContact, std::string> sweep_spheres_to_cylinder(const Game& game,
                                                                    std::size_t slot, float x,
                                                                    float a, const Vec3& d,
                                                                    const Vec3& z, bool first_only);

}  // namespace critter_move
}  // namespace zef::core
