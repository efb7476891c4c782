// Swept-segment hits against vertical cylinders: a weapon tip, missile or
// moving body goes from A to B in one tick and hits what it passes close
// enough to. Every step is console-exact, so the decisions match the
// console's bit for bit. Callers widen the radius and half-height by their
// own size before the call.
#pragma once

#include <expected>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core::enemies {

// A point of the segment nearest to a centre, and its distance.
struct ClosestPoint {
  float distance = 0.0F;
  Vec3 point{};
  bool operator==(const ClosestPoint&) const = default;
};

// The answer of `segment_hit_test`: the point is the segment's nearest to the
// centre, and {} on a miss.
struct SegmentHit {
  bool hit = false;
  Vec3 point{};
  bool operator==(const SegmentHit&) const = default;
};

// hypot(hypot(x, z), y).
std::expected<float, std::string> length3(const Vec3& v);

// The point of segment a-b nearest to p (a when a = b).
std::expected<ClosestPoint, std::string> closest_point_on_segment(const Vec3& p, const Vec3& a,
                                                                  const Vec3& b);

// Whether segment a-b passes through the cylinder of `radius` around
// `centre`, reaching `half_height` above and below it. With `facing`, a
// segment that starts inside the radius and runs away from the centre
// misses.
std::expected<SegmentHit, std::string> segment_hit_test(const Vec3& centre, const Vec3& a,
                                                        const Vec3& b, float radius,
                                                        float half_height, bool facing);

}  // namespace zef::core::enemies
