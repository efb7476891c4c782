/*
 * Finds the point of a segment nearest to a given point, and tests whether the segment touches an
 * upright cylinder around a centre. The hit test builds on the closest point: it rejects by plain
 * distance first, then by horizontal distance and height, and on request by direction. Arithmetic
 * runs through an Exact object whose failed flag is checked after a group of operations, and a
 * failure comes back as an error instead of a result.
 */
#include "zef/core/game/enemies/segment_hit.hpp"

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/kernels.hpp"

namespace zef::core::enemies {

namespace {

using collision::detail::abs;
using collision::detail::Exact;

constexpr float kCentreLine = 0.001F;
constexpr float kBehind = -0.01F;

Vec3 difference(Exact& e, const Vec3& a, const Vec3& b) {
  return {e.sub(a[0], b[0]), e.sub(a[1], b[1]), e.sub(a[2], b[2])};
}

}  // namespace

std::expected<float, std::string> length3(const Vec3& v) {
  Exact e;
  // Horizontal length first, then height: (3, 12, 4) gives 5, then 13.
  const float length = e.hypot(e.hypot(v[0], v[2]), v[1]);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return length;
}

std::expected<ClosestPoint, std::string> closest_point_on_segment(const Vec3& p, const Vec3& a,
                                                                  const Vec3& b) {
  Exact e;
  Vec3 d = difference(e, b, a);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  // Turns d into a unit vector and returns the old length, so t below is a distance along the
  // segment. For a (0,0,0), b (10,0,0) and p (4,3,0), t is 4, the point is (4,0,0) and the
  // distance 3.
  const collision::Outcome<float> length = collision::normalize_vector(d);
  if (!length) return std::unexpected(std::string(length.error()));
  const Vec3 w = difference(e, p, a);
  const float t = e.add(e.add(e.mul(w[0], d[0]), e.mul(w[1], d[1])), e.mul(w[2], d[2]));
  if (e.failed) return std::unexpected(errors::numeric_domain());

  ClosestPoint out;
  // Already p - a, which is what the case before the segment's start needs.
  Vec3 from_point = w;
  if (t <= 0.0F) {
    out.point = a;
  } else if (*length <= t) {
    out.point = b;
    from_point = difference(e, p, b);
  } else {
    for (std::size_t i = 0; i < 3; ++i) out.point[i] = e.add(e.mul(t, d[i]), a[i]);
    from_point = difference(e, p, out.point);
  }
  if (e.failed) return std::unexpected(errors::numeric_domain());
  const std::expected<float, std::string> distance = length3(from_point);
  if (!distance) return std::unexpected(distance.error());
  out.distance = *distance;
  return out;
}

std::expected<SegmentHit, std::string> segment_hit_test(const Vec3& centre, const Vec3& a,
                                                        const Vec3& b, float radius,
                                                        float half_height, bool facing) {
  const std::expected<ClosestPoint, std::string> closest = closest_point_on_segment(centre, a, b);
  if (!closest) return std::unexpected(closest.error());
  Exact e;
  const float reach = e.add(radius, half_height);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  // No point of the cylinder is farther from the centre than radius + half_height. With 3 and 4
  // the rim is 5 away, inside the 7 allowed here.
  if (closest->distance > reach) return SegmentHit{};

  const Vec3 v = difference(e, closest->point, centre);
  const float horizontal = e.hypot(v[0], v[2]);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  if (horizontal > radius || abs(v[1]) > half_height) return SegmentHit{};
  const SegmentHit hit{.hit = true, .point = closest->point};
  if (!facing) return hit;

  Vec3 u{e.sub(centre[0], a[0]), 0.0F, e.sub(centre[2], a[2])};
  Vec3 w{e.sub(b[0], a[0]), 0.0F, e.sub(b[2], a[2])};
  if (e.failed) return std::unexpected(errors::numeric_domain());
  const std::expected<float, std::string> lu = item_collision::normalize_xz(u);
  if (!lu) return std::unexpected(lu.error());
  // Direction matters only when the segment starts within the radius; one that starts outside has
  // come in.
  if (*lu > radius) return hit;
  const std::expected<float, std::string> lw = item_collision::normalize_xz(w);
  if (!lw) return std::unexpected(lw.error());
  // A start on the centre line has no usable direction to the centre, so only a segment without
  // horizontal length counts.
  if (*lu < kCentreLine) return *lw < kCentreLine ? hit : SegmentHit{};
  const float dot = e.add(e.mul(w[0], u[0]), e.mul(w[2], u[2]));
  if (e.failed) return std::unexpected(errors::numeric_domain());
  // With centre (0,0,0), radius 2 and a (1,0,0), a segment to (5,0,0) gives -1 and is dropped,
  // while one to (-5,0,0) gives 1 and hits.
  return dot < kBehind ? SegmentHit{} : hit;
}

}  // namespace zef::core::enemies
