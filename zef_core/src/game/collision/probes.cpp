/*
 * Answers point queries against the collision world by way of the sweep and transform code.
 * probe_vertical turns a point and two height offsets into a vertical sweep, and floor_below runs
 * it with fixed floor settings and reduces the result to one hit. find_world_anim_node works
 * without a sweep: it compares the world positions of the given nodes with a point and returns the
 * nearest one within a limit.
 */
#include "zef/core/game/collision/probes.hpp"

#include <cmath>

#include "exact.hpp"
#include "zef/core/game/collision/transforms.hpp"

namespace zef::core::collision {
namespace {

constexpr float kFloorNormalMin = 0.5F;
constexpr float kFloorNormalMax = 2.0F;
// A node takes part when its flags share at least one bit with this mask; it need not have them
// all.
constexpr std::uint32_t kFloorNodeMask = 572;
constexpr std::uint32_t kClassLowBits = 7;
constexpr float kFloorTop = 4.0F;
constexpr float kFloorBottom = -10.0F;
constexpr std::uint8_t kFloorClass = 1;

}  // namespace

Outcome<SweepResult> probe_vertical(CollisionWorld& world, float radius, float top, float bottom,
                                    const Vec3& point, std::uint8_t surface_class,
                                    std::uint32_t node_exclude) {
  detail::Exact x;
  const float ys = x.add(point[1], top);
  const float ye = x.add(point[1], bottom);
  if (x.failed) return std::unexpected(kNumericDomain);
  // The class sits above four low bits, so class 1 gives 1 << 4 | 7 = 23.
  const SweepQuery q{
      .radius = radius,
      .start = {point[0], ys, point[2]},
      .end = {point[0], ye, point[2]},
      .surface_mask = std::uint32_t{surface_class} << 4 | kClassLowBits,
      .normal_y_min = kFloorNormalMin,
      .normal_y_max = kFloorNormalMax,
      .node_mask = kFloorNodeMask,
      .node_exclude = node_exclude,
  };
  return sweep_static_grid(world, q);
}

std::expected<FloorHit, std::string> floor_below(CollisionWorld& world, float default_height,
                                                 float radius, const Vec3& point,
                                                 std::uint32_t node_exclude) {
  // For a point at y = 3 the sweep runs from 7 down to -7.
  Outcome<SweepResult> r =
      probe_vertical(world, radius, kFloorTop, kFloorBottom, point, kFloorClass, node_exclude);
  if (!r) return std::unexpected(std::string(r.error()));
  // Only slot 0 is read, so a hit that keep_better_hit files in slot 1 is not reported as floor.
  // Without a hit, height is default_height and kind stays kNoHit, which tells a real floor from
  // the default.
  const SweepHit& slot = r->hits[0];
  return FloorHit{
      .height = slot.kind != SweepHit::kNoHit ? slot.contact[1] : default_height,
      .node = slot.node,
      .triangle = slot.triangle,
      .kind = slot.kind,
      .matrix = slot.matrix,
      .distance = slot.distance,
      .contact = slot.contact,
  };
}

std::expected<std::optional<std::uint64_t>, std::string> find_world_anim_node(
    const CollisionWorld& world, std::span<const std::uint64_t> nodes, float max_distance,
    const Vec3& point) {
  float best = max_distance;
  std::optional<std::uint64_t> found;
  for (const std::uint64_t n : nodes) {
    Outcome<Mat4> m = node_world_matrix(world, static_cast<std::size_t>(n));
    if (!m) {
      return std::unexpected("FindWorldAnimNode: " +
                             UnsupportedCollision{std::string(m.error())}.debug());
    }
    detail::Exact x;
    const Vec3 d = {x.sub((*m)[12], point[0]), x.sub((*m)[13], point[1]),
                    x.sub((*m)[14], point[2])};
    const float s = x.add(x.add(x.mul(d[0], d[0]), x.mul(d[1], d[1])), x.mul(d[2], d[2]));
    if (x.failed) return std::unexpected("numeric domain: " + UnsupportedNumericDomain{}.debug());
    const float dist = std::sqrt(s);
    // The comparison is strict: of equally near nodes the first in the span wins, and a node
    // exactly max_distance away is not found.
    if (best > dist) {
      best = dist;
      found = n;
    }
  }
  return found;
}

}  // namespace zef::core::collision
