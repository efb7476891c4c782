// The small collision queries the game logic calls most: a vertical sphere
// probe with the floor filter, the floor under a point, and the world node
// nearest to a point.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zef/core/game/collision/sweep.hpp"

namespace zef::core {

// The floor query's result: the floor height (the caller's default when
// nothing was hit) and a copy of the sweep's slot 0. A floor found only in
// slot 1 (nodes with flag 0x200) does not count.
struct FloorHit {
  static constexpr std::uint32_t kStatic = SweepHit::kStatic;
  static constexpr std::uint32_t kObject = SweepHit::kObject;
  static constexpr std::uint32_t kNoHit = SweepHit::kNoHit;

  float height = 0.0F;
  std::uint64_t node = 0;
  std::uint64_t triangle = 0;
  std::uint32_t kind = kNoHit;
  Mat4 matrix{};
  float distance = 0.0F;
  Vec3 contact{};
  bool operator==(const FloorHit&) const = default;
};

namespace collision {

// Sweeps a sphere from `top` to `bottom` (offsets added to the point's y)
// through floors: normals with y from 0.5 to 2.0, node mask 572, surface
// mask class x 16 + 7.
Outcome<SweepResult> probe_vertical(CollisionWorld& world, float radius, float top, float bottom,
                                    const Vec3& point, std::uint8_t surface_class,
                                    std::uint32_t node_exclude);

// The floor under `point`: a class-1 probe from 4 units above to 10 below.
std::expected<FloorHit, std::string> floor_below(CollisionWorld& world, float default_height,
                                                 float radius, const Vec3& point,
                                                 std::uint32_t node_exclude);

// The node of `nodes` whose world position lies nearest to `point` and
// closer than `max_distance`; the first of equally near ones.
std::expected<std::optional<std::uint64_t>, std::string> find_world_anim_node(
    const CollisionWorld& world, std::span<const std::uint64_t> nodes, float max_distance,
    const Vec3& point);

}  // namespace collision
}  // namespace zef::core
