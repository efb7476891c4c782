/*
 * Runs the collision vector and segment math and turns a failed arithmetic step into an error the
 * caller can handle. Steps share a detail::Exact, which keeps a failure once it occurs, so a whole
 * run is tested before its result is handed out. The segment functions build on each other:
 * sweep_edge_distance picks a horizontal point test or LineLineDist, which measures from segment
 * ends when the closest approach lies outside. Distances between segments are squared.
 */
#include "zef/core/game/collision/kernels.hpp"

#include <cmath>
#include <optional>

#include "kernels_exact.hpp"

namespace zef::core::collision {
namespace {

// The value of a run of sticky steps, or "numeric domain".
template <class T>
Outcome<T> checked(const detail::Exact& x, T value) {
  // The value argument is computed before this body runs and x is a reference, so the test sees
  // failures from that computation.
  if (x.failed) return std::unexpected(kNumericDomain);
  return value;
}

}  // namespace

Outcome<Vec3> vec_add(const Vec3& a, const Vec3& b) {
  detail::Exact x;
  return checked(x, detail::vec_add(x, a, b));
}
Outcome<Vec3> vec_sub(const Vec3& a, const Vec3& b) {
  detail::Exact x;
  return checked(x, detail::vec_sub(x, a, b));
}
Outcome<Vec3> vec_scale(const Vec3& v, float k) {
  detail::Exact x;
  return checked(x, detail::vec_scale(x, v, k));
}
Outcome<float> dot(const Vec3& a, const Vec3& b) {
  detail::Exact x;
  return checked(x, detail::dot(x, a, b));
}
Outcome<float> dot_xz(float a, float b, float c, float d) {
  detail::Exact x;
  return checked(x, detail::dot_xz(x, a, b, c, d));
}
Outcome<Vec3> cross(const Vec3& a, const Vec3& b) {
  detail::Exact x;
  return checked(x, detail::cross(x, a, b));
}
Outcome<float> triple(const Vec3& a, const Vec3& b, const Vec3& c) {
  detail::Exact x;
  return checked(x, detail::triple(x, a, b, c));
}
Outcome<UnitLength> normalize3(const Vec3& v) {
  detail::Exact x;
  return checked(x, detail::normalize3(x, v));
}

Outcome<float> normalize_vector(Vec3& v) {
  detail::Exact x;
  const float len = x.hypot(x.hypot(v[0], v[2]), v[1]);
  if (x.failed) return std::unexpected(kNumericDomain);
  // A zero vector gets the factor 1, so it stays as it is and reports length 0 instead of needing
  // the reciprocal of 0.
  const float f = len <= 0.0F ? 1.0F : x.recip(len);
  for (float& c : v) {
    const float scaled = x.mul(c, f);
    if (x.failed) return std::unexpected(kNumericDomain);
    c = scaled;
  }
  return len;
}

Outcome<Vec3> to_plane_frame(const Vec3& v, float scale, const Vec3& normal) {
  detail::Exact x;
  return checked(x, detail::to_plane_frame(x, v, scale, normal));
}

Outcome<Vec3> from_plane_frame(const Vec3& p, float scale, const Vec3& normal) {
  detail::Exact x;
  return checked(x, detail::from_plane_frame(x, p, scale, normal));
}

// The middle row is the normal; the rows are orthonormal when n is a unit vector and s is one over
// its horizontal length. That reciprocal grows without bound as n nears vertical, so those cases
// return fixed axes and ignore s. For n = (0.6, 0.8, 0) and s = 1/0.6 the rows begin (0, 0, 1),
// (0.6, 0.8, 0) and (-0.8, 0.6, 0).
Outcome<PlaneBasis> plane_basis(float s, const Vec3& n) {
  const float ny = n[1];
  if (ny > detail::kBasisLimit) return PlaneBasis{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  if (ny < -detail::kBasisLimit) return PlaneBasis{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}}};
  detail::Exact x;
  const float h = x.mul(s, n[0]);
  const float r = x.mul(s, n[2]);
  const PlaneBasis basis{
      {{-r, 0.0F, h, 0.0F},
       {n[0], ny, n[2], 0.0F},
       {x.mul(ny, -h), x.mul(x.add(1.0F, -x.mul(ny, ny)), s), x.mul(-ny, r), 0.0F}}};
  return checked(x, basis);
}

Outcome<bool> edge_side(const std::array<float, 4>& corners, float a, float b, std::size_t edge) {
  ZEF_ASSERT(edge < kEdgeCount, "triangle edge " + std::to_string(edge));
  detail::Exact x;
  return checked(x, detail::edge_value(x, corners, a, b, edge) > 0.0F);
}

// q goes in as the segment start and comes out as the closest point, but only after the check, so
// an error leaves it unchanged.
Outcome<DistancePoint> closest_on_segment(const Vec3& p, Vec3& q, const Vec3& d, float length) {
  detail::Exact x;
  const DistancePoint r = detail::closest_on_segment(x, p, q, d, length);
  if (x.failed) return std::unexpected(kNumericDomain);
  q = r.point;
  return r;
}

Outcome<DistancePoint> closest_on_segment_xz(const Vec3& p, Vec3& q, const Vec3& e) {
  detail::Exact x;
  const DistancePoint r = detail::closest_on_segment_xz(x, p, q, e);
  if (x.failed) return std::unexpected(kNumericDomain);
  q = r.point;
  return r;
}

// Each segment is a start, a unit direction and a length. The returned point lies on the first
// segment, so swapping the two changes the point.
Outcome<DistancePoint> LineLineDist(const Vec3& p1, const Vec3& u1, float l1, const Vec3& p2,
                                    const Vec3& u2, float l2) {
  detail::Exact x;
  const Vec3 w = detail::vec_sub(x, p2, p1);
  const Vec3 n = detail::cross(x, u1, u2);
  const float nn = detail::dot(x, n, n);
  if (x.failed) return std::unexpected(kNumericDomain);

  // Parallel directions give a zero cross product, which cannot be divided by, so p2 is projected
  // on the first line instead. With p1 at the origin, u1 = (1, 0, 0), l1 = 10 and p2 = (4, 0, 3),
  // t is 4, the point (4, 0, 0) and the result 9.
  if (nn == 0.0F) {
    const float t = detail::dot(x, w, u1);
    DistancePoint r;
    if (t < 0.0F) {
      r = {detail::closest_on_segment(x, p1, p2, u2, l2).distance, p1};
    } else if (l1 <= t) {
      const Vec3 c = detail::vec_add(x, detail::vec_scale(x, u1, l1), p1);
      r = {detail::closest_on_segment(x, c, p2, u2, l2).distance, c};
    } else {
      const Vec3 c = detail::vec_add(x, detail::vec_scale(x, u1, t), p1);
      const Vec3 g = detail::vec_sub(x, c, p2);
      r = {detail::dot(x, g, g), c};
    }
    return checked(x, r);
  }

  const float k = x.div(1.0F, nn);
  // t1 and t2 are the positions along the unbounded lines where these come closest. With p1 at the
  // origin, u1 = (1, 0, 0), u2 = (0, 0, 1) and p2 = (4, 2, -3), t1 is 4 and t2 is 3; if both lie
  // inside, the result is 4.
  const float t1 = x.mul(detail::triple(x, w, u2, n), k);
  // Empty means the position lies strictly inside the segment; otherwise this holds the end point
  // to measure from.
  std::optional<Vec3> c1;
  if (t1 <= 0.0F) {
    c1 = p1;
  } else if (l1 <= t1) {
    c1 = detail::vec_add(x, detail::vec_scale(x, u1, l1), p1);
  }
  const float t2 = x.mul(detail::triple(x, w, u1, n), k);
  std::optional<Vec3> c2;
  if (t2 <= 0.0F) {
    c2 = p2;
  } else if (l2 <= t2) {
    c2 = detail::vec_add(x, detail::vec_scale(x, u2, l2), p2);
  }
  if (x.failed) return std::unexpected(kNumericDomain);

  if (!c1 && !c2) {
    const Vec3 q1 = detail::vec_add(x, detail::vec_scale(x, u1, t1), p1);
    const Vec3 q2 = detail::vec_add(x, detail::vec_scale(x, u2, t2), p2);
    const Vec3 g = detail::vec_sub(x, q2, q1);
    return checked(x, DistancePoint{detail::dot(x, g, g), q1});
  }
  const float g =
      c1 ? detail::closest_on_segment(x, *c1, p2, u2, l2).distance : detail::kFarDistance;
  if (c2) {
    const DistancePoint h = detail::closest_on_segment(x, *c2, p1, u1, l1);
    if (x.failed) return std::unexpected(kNumericDomain);
    // With both ends clamped the smaller distance wins, and a tie goes to the point found from c2.
    if (c1 && g < h.distance) return DistancePoint{g, *c1};
    return h;
  }
  if (x.failed) return std::unexpected(kNumericDomain);
  if (g < detail::kFarDistance) return DistancePoint{g, *c1};
  return std::unexpected("LineLineDist output unset");
}

Outcome<DistancePoint> sweep_edge_distance(const Vec3& a, const Vec3& b, Vec3& e0, const Vec3& e1,
                                           bool flat) {
  detail::Exact x;
  const Vec3 s = detail::vec_sub(x, b, a);
  const Vec3 e = detail::vec_sub(x, e1, e0);
  const float h = x.add(x.mul(s[0], s[0]), x.mul(s[2], s[2]));
  if (x.failed || h < 0.0F) return std::unexpected(kNumericDomain);
  // A sweep with almost no horizontal travel is treated as the single point a in XZ.
  if (std::sqrt(h) < detail::kVerticalSweep) {
    const DistancePoint r = detail::closest_on_segment_xz(x, a, e0, e);
    float height = 0.0F;
    // The end nearer to y = 0 supplies the height. With r.distance 9, a at 5 and b at 2, the
    // result is 9 + 4 = 13; flat leaves it at 9.
    if (!flat) height = detail::abs(b[1]) < detail::abs(a[1]) ? b[1] : a[1];
    const float d = x.add(r.distance, x.mul(height, height));
    if (x.failed) return std::unexpected(kNumericDomain);
    e0 = r.point;
    return DistancePoint{d, r.point};
  }
  // The edge is laid in the plane y = 0 and passed first, so the returned point lies on it. This
  // path leaves e0 unchanged and does not read flat.
  const UnitLength edge = detail::normalize3(x, {e[0], 0.0F, e[2]});
  const UnitLength sweep = detail::normalize3(x, s);
  if (x.failed) return std::unexpected(kNumericDomain);
  return LineLineDist({e0[0], 0.0F, e0[2]}, edge.unit, edge.length, a, sweep.unit, sweep.length);
}

}  // namespace zef::core::collision
