// Console-exact arithmetic for the collision code with one sticky failure:
// each step is one ps2fpu operation; a failing step sets `failed` and gives
// 0, and the caller checks `failed` before it acts on the results. The
// operations are pure, so the order in which C++ evaluates their arguments
// does not change a bit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "zef/base/numeric.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::collision::detail {

class Exact {
 public:
  bool failed = false;

  float add(float a, float b) { return take(ps2fpu::add(a, b)); }
  float uadd(float a, float b) { return take(ps2fpu::add_exact(a, b)); }
  float sub(float a, float b) { return add(a, -b); }
  float usub(float a, float b) { return uadd(a, -b); }
  float mul(float a, float b) { return take(ps2fpu::mul(a, b)); }
  float div(float a, float b) { return take(ps2fpu::div(a, b)); }
  float div_trunc(float a, float b) { return take(ps2fpu::div_trunc(a, b)); }
  float recip(float a) { return take(ps2fpu::recip(a)); }
  float sqrt(float a) { return take(ps2fpu::sqrt(a)); }
  float hypot(float a, float b) { return take(ps2fpu::hypot(a, b)); }

 private:
  float take(ps2fpu::Result r) {
    if (r) [[likely]]
      return *r;
    failed = true;
    return 0.0F;
  }
};

// v · column i of the row-major 3 x 3 matrix m, as (v0·m0i + v1·m1i) + v2·m2i.
inline float dot_column(Exact& x, const Vec3& v, const Mat3& m, std::size_t i) {
  return x.add(x.add(x.mul(v[0], m[i]), x.mul(v[1], m[3 + i])), x.mul(v[2], m[6 + i]));
}

// The sign cleared.
inline float abs(float v) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & 0x7FFF'FFFFU);
}

// Truncation to a 32-bit integer, saturating; NaN gives 0.
inline std::int32_t sat(float v) {
  return saturating_cast<std::int32_t>(v);
}

}  // namespace zef::core::collision::detail
