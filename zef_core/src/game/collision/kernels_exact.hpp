// The geometric kernels over one sticky Exact: the public kernels wrap these,
// and the queries call them directly so that one failure check covers a run
// of steps.
#pragma once

#include <array>
#include <bit>
#include <cmath>

#include "exact.hpp"
#include "zef/core/game/collision/kernels.hpp"

namespace zef::core::collision::detail {

// Past this limit, up or down, the normal has almost no horizontal part left to give the plane
// frame its side axes, so both frame functions switch to fixed axes.
inline constexpr float kFixedFrameLimit = std::bit_cast<float>(0x3F7F'FFEFU);  // 0.999999
inline constexpr float kBasisLimit = std::bit_cast<float>(0x3F7F'BE77U);       // 0.999
inline constexpr float kFarDistance = std::bit_cast<float>(0x6258'D727U);      // 1e21
inline constexpr float kVerticalSweep = std::bit_cast<float>(0x3A83'126FU);    // 0.001

inline Vec3 vec_add(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.uadd(a[0], b[0]), x.uadd(a[1], b[1]), x.uadd(a[2], b[2])};
}
inline Vec3 vec_sub(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.usub(a[0], b[0]), x.usub(a[1], b[1]), x.usub(a[2], b[2])};
}
inline Vec3 vec_scale(Exact& x, const Vec3& v, float k) {
  return {x.mul(v[0], k), x.mul(v[1], k), x.mul(v[2], k)};
}
inline float dot(Exact& x, const Vec3& a, const Vec3& b) {
  return x.uadd(x.uadd(x.mul(a[0], b[0]), x.mul(a[1], b[1])), x.mul(a[2], b[2]));
}
inline float dot_xz(Exact& x, float a, float b, float c, float d) {
  return x.uadd(x.mul(a, c), x.mul(b, d));
}
inline Vec3 cross(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.uadd(x.mul(a[1], b[2]), -x.mul(a[2], b[1])),
          x.uadd(x.mul(a[2], b[0]), -x.mul(a[0], b[2])),
          x.uadd(x.mul(a[0], b[1]), -x.mul(a[1], b[0]))};
}
inline float triple(Exact& x, const Vec3& a, const Vec3& b, const Vec3& c) {
  return dot(x, c, cross(x, a, b));
}

// A zero vector has no direction: it sets x.failed and returns an empty result, so the failure
// must be read from x. For (3, 0, 4) the length is 5.
inline UnitLength normalize3(Exact& x, const Vec3& v) {
  const float length = x.sqrt(dot(x, v, v));
  if (length == 0.0F) {
    x.failed = true;
    return {};
  }
  const float k = x.div_trunc(1.0F, length);
  return {vec_scale(x, v, k), length};
}

// Gives v as two in-plane coordinates with its component along n between them. The frame keeps
// lengths only if n is a unit vector and s is 1 over the length of its xz part. With n = (0.6,
// 0.8, 0) and s = 1/0.6, v = (1, 0, 0) becomes about (0, 0.6, -0.8).
inline Vec3 to_plane_frame(Exact& x, const Vec3& v, float s, const Vec3& n) {
  const float ny = n[1];
  if (ny > kFixedFrameLimit) return v;
  // A half turn about the x axis is its own inverse, so from_plane_frame uses the same signs.
  if (ny < -kFixedFrameLimit) return {v[0], -v[1], -v[2]};
  const float f = x.mul(s, n[0]);
  const float m = x.mul(s, n[2]);
  const float u = x.add(x.mul(m, -v[0]), x.mul(f, v[2]));
  const float y = x.add(x.add(x.mul(v[0], n[0]), x.mul(v[1], ny)), x.mul(v[2], n[2]));
  const float q = x.add(1.0F, -x.mul(ny, ny));
  const float w = x.add(x.add(x.mul(x.mul(-v[0], f), ny), x.mul(x.mul(v[1], q), s)),
                        x.mul(x.mul(-v[2], ny), m));
  return {u, y, w};
}

// Applies the transpose of to_plane_frame's matrix, so the two must change together and take the
// same s and n. The point (0, 0.6, -0.8) from the example there goes back to about (1, 0, 0).
inline Vec3 from_plane_frame(Exact& x, const Vec3& p, float s, const Vec3& n) {
  const float ny = n[1];
  if (ny > kFixedFrameLimit) return p;
  if (ny < -kFixedFrameLimit) return {p[0], -p[1], -p[2]};
  const float h = x.mul(s, n[0]);
  const float r = x.mul(s, n[2]);
  const float q = x.add(1.0F, -x.mul(ny, ny));
  return {x.add(x.add(x.mul(r, -p[0]), x.mul(n[0], p[1])), x.mul(x.mul(-p[2], h), ny)),
          x.add(x.mul(p[1], ny), x.mul(x.mul(p[2], q), s)),
          x.add(x.add(x.mul(p[0], h), x.mul(p[1], n[2])), x.mul(x.mul(-p[2], ny), r))};
}

inline Vec3 plane_point_to_world(Exact& x, const CollisionTriangle& t, const Vec3& p) {
  return vec_add(x, from_plane_frame(x, p, t.normal_scale, t.normal), t.origin);
}

// The edge's value at (a, b): above 0 outside the triangle.
inline float edge_value(Exact& x, const std::array<float, 4>& c, float a, float b,
                        std::size_t edge) {
  // The corners are (0, 0), (u1, w1) and (u2, w2), and each value is a 2D cross product of an edge
  // with the point. With corners (0, 1) and (1, 0), the point (0.25, 0.25) gives -0.25, -0.5 and
  // -0.25: inside.
  const float u1 = c[0], w1 = c[1], u2 = c[2], w2 = c[3];
  switch (edge) {
    case 0:
      return x.add(x.mul(u1, b), -x.mul(w1, a));
    case 1:
      return x.add(x.mul(x.sub(b, w1), x.sub(u2, u1)), -x.mul(x.sub(w2, w1), x.sub(a, u1)));
    default:
      return x.add(x.mul(x.sub(b, w2), -u2), -x.mul(x.sub(a, u2), -w2));
  }
}

inline DistancePoint closest_on_segment(Exact& x, const Vec3& p, Vec3 q, const Vec3& d,
                                        float length) {
  // d must have unit length, since t is compared with length as a distance along it.
  const float t = dot(x, vec_sub(x, p, q), d);
  if (!(t < 0.0F)) q = vec_add(x, vec_scale(x, d, length <= t ? length : t), q);
  // The distance is returned squared. From the origin along +x with length 2, p = (5, 1, 0) is
  // clamped to (2, 0, 0) and gives 10.
  const Vec3 g = vec_sub(x, q, p);
  return {dot(x, g, g), q};
}

inline DistancePoint closest_on_segment_xz(Exact& x, const Vec3& p, Vec3 q, const Vec3& e) {
  const float l2 = x.add(x.mul(e[0], e[0]), x.mul(e[2], e[2]));
  if (l2 < 0.0F) {
    x.failed = true;
    return {};
  }
  // A vertical or zero edge is a single point in xz, so its start is the answer and the division
  // below is avoided.
  if (l2 == 0.0F) {
    const Vec3 g = vec_sub(x, q, p);
    return {dot_xz(x, g[0], g[2], g[0], g[2]), q};
  }
  const float length = std::sqrt(l2);
  if (length == 0.0F || !std::isfinite(length)) {
    x.failed = true;
    return {};
  }
  const float k = x.div(1.0F, length);
  Vec3 g = vec_sub(x, p, q);
  // Scaling all of e by its xz length keeps the slope: moving t in the plane also moves q's y
  // along the edge.
  const Vec3 u = vec_scale(x, e, k);
  const float t = dot_xz(x, g[0], g[2], u[0], u[2]);
  if (!(t < 0.0F)) q = length <= t ? vec_add(x, e, q) : vec_add(x, vec_scale(x, u, t), q);
  g = vec_sub(x, p, q);
  return {dot_xz(x, g[0], g[2], g[0], g[2]), q};
}

}  // namespace zef::core::collision::detail
