// The geometric kernels under the collision queries: vector steps, a
// triangle's plane frame, the edge side test, closest points on segments and
// the distance of two segments.
//
// Every step is one console-exact operation in the order written in the
// sources; any failing step gives "numeric domain" and no result. Plane
// coordinates are (u, y, w): u and w lie in the triangle's plane, y is the
// height above it. Normals with y above 0.999999 use the identity frame,
// below -0.999999 the frame (x, -y, -z).
#pragma once

#include <array>
#include <utility>

#include "zef/core/game/collision/world.hpp"

namespace zef::core::collision {

// A distance (squared) with its point.
struct DistancePoint {
  float distance = 0.0F;
  Vec3 point{};
  bool operator==(const DistancePoint&) const = default;
};

// A unit vector with the length it had.
struct UnitLength {
  Vec3 unit{};
  float length = 0.0F;
  bool operator==(const UnitLength&) const = default;
};

// A point on a triangle at parameter t.
struct PlaneHit {
  float t = 0.0F;
  Vec3 point{};
  bool operator==(const PlaneHit&) const = default;
};

using PlaneBasis = std::array<std::array<float, 4>, 3>;

// Edges of a triangle in plane coordinates: 0 runs from the origin to vertex
// 1, 1 from vertex 1 to vertex 2, 2 from vertex 2 back to the origin.
inline constexpr std::size_t kEdgeCount = 3;

Outcome<Vec3> vec_add(const Vec3& a, const Vec3& b);
Outcome<Vec3> vec_sub(const Vec3& a, const Vec3& b);
Outcome<Vec3> vec_scale(const Vec3& v, float k);
Outcome<float> dot(const Vec3& a, const Vec3& b);
Outcome<float> dot_xz(float a, float b, float c, float d);
Outcome<Vec3> cross(const Vec3& a, const Vec3& b);
// dot(c, cross(a, b)).
Outcome<float> triple(const Vec3& a, const Vec3& b, const Vec3& c);
// Fails on a zero vector.
Outcome<UnitLength> normalize3(const Vec3& v);
// Normalises v in place and returns its former length; a zero vector stays
// zero. After a failure the components already scaled stay scaled.
Outcome<float> normalize_vector(Vec3& v);

// A world offset from a triangle's origin into plane coordinates, and back.
Outcome<Vec3> to_plane_frame(const Vec3& v, float scale, const Vec3& normal);
Outcome<Vec3> from_plane_frame(const Vec3& p, float scale, const Vec3& normal);
// The frame as three rows (u axis, normal, w axis), with the limits +-0.999.
Outcome<PlaneBasis> plane_basis(float scale, const Vec3& normal);

// Whether plane point (a, b) lies strictly outside the given edge.
Outcome<bool> edge_side(const std::array<float, 4>& corners, float a, float b, std::size_t edge);

// The point of segment Q + t·D (0 <= t <= L) nearest to P; Q becomes it.
Outcome<DistancePoint> closest_on_segment(const Vec3& p, Vec3& q, const Vec3& d, float length);
// The same measured in x and z only, for the segment Q to Q + E.
Outcome<DistancePoint> closest_on_segment_xz(const Vec3& p, Vec3& q, const Vec3& e);

// The squared distance of two segments (start, unit direction, length) and
// the point on the first. Fails with "LineLineDist output unset" when no
// candidate comes below 1e21.
Outcome<DistancePoint> LineLineDist(const Vec3& p1, const Vec3& u1, float l1, const Vec3& p2,
                                    const Vec3& u2, float l2);

// The squared distance of a sweep A..B (plane coordinates) to the edge E0..E1
// in the plane, and the edge point; `flat` measures a nearly vertical sweep
// in the plane itself.
Outcome<DistancePoint> sweep_edge_distance(const Vec3& a, const Vec3& b, Vec3& e0, const Vec3& e1,
                                           bool flat);

}  // namespace zef::core::collision
