// Points into and out of an object's frame, over one sticky Exact: a frame
// is three orientation rows `stride` floats apart (4 in a Mat4, 3 in a Mat3)
// and a translation; points are row vectors.
#pragma once

#include <cstddef>

#include "exact.hpp"

namespace zef::core::collision::detail {

// a - b with the masked addition.
inline Vec3 vec_sub_masked(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.sub(a[0], b[0]), x.sub(a[1], b[1]), x.sub(a[2], b[2])};
}

// The offset d in the frame: d times the transposed orientation.
inline Vec3 into_frame(Exact& x, const Vec3& d, const float* rows, std::size_t stride) {
  Vec3 out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const float* r = rows + stride * i;
    out[i] = x.add(x.add(x.mul(d[0], r[0]), x.mul(d[1], r[1])), x.mul(d[2], r[2]));
  }
  return out;
}

// Coordinate i of the frame point k in the outer frame: k times the
// orientation, plus translation t when `with_translation`.
inline float from_frame_component(Exact& x, const Vec3& k, const float* rows, std::size_t stride,
                                  float t, bool with_translation, std::size_t i) {
  const float v = x.uadd(x.uadd(x.mul(k[0], rows[i]), x.mul(k[1], rows[stride + i])),
                         x.mul(k[2], rows[2 * stride + i]));
  return with_translation ? x.uadd(v, t) : v;
}

// A world point in the frame of the object matrix m.
inline Vec3 to_object_frame(Exact& x, const Mat4& m, const Vec3& p) {
  return into_frame(x, vec_sub_masked(x, p, {m[12], m[13], m[14]}), m.data(), 4);
}

// A point of the frame of m in the world.
inline Vec3 from_object_frame(Exact& x, const Mat4& m, const Vec3& k) {
  return {from_frame_component(x, k, m.data(), 4, m[12], true, 0),
          from_frame_component(x, k, m.data(), 4, m[13], true, 1),
          from_frame_component(x, k, m.data(), 4, m[14], true, 2)};
}

}  // namespace zef::core::collision::detail
