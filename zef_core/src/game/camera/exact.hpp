// Console-exact arithmetic for the camera code: the collision module's sticky
// helper (each step one ps2fpu operation; a failure sets `failed` and gives
// 0) with the math-library functions besides. `sum` is the subtraction rule:
// the exact sum truncated (`ps2fpu::add_exact`), which may differ from `add`
// in the last bits.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <string>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::camera::detail {

// Float bits: the exponent field, and the sign.
constexpr std::uint32_t exponent_of(float v) {
  return (std::bit_cast<std::uint32_t>(v) >> 23) & 0xFFU;
}
constexpr std::uint32_t sign_of(float v) {
  return std::bit_cast<std::uint32_t>(v) & 0x8000'0000U;
}

class Exact : public collision::detail::Exact {
 public:
  // The view's matrices are mostly zeros, which the ps2fpu fast paths leave
  // to their slow forms; a zero (or subnormal, read as zero) operand beside a
  // finite one is answered here with the same bits.
  float mul(float a, float b) {
    const std::uint32_t ea = exponent_of(a);
    const std::uint32_t eb = exponent_of(b);
    if ((ea == 0 && eb != 0xFF) || (eb == 0 && ea != 0xFF)) {
      return std::bit_cast<float>(sign_of(a) ^ sign_of(b));
    }
    return collision::detail::Exact::mul(a, b);
  }
  float uadd(float a, float b) {
    const std::uint32_t ea = exponent_of(a);
    const std::uint32_t eb = exponent_of(b);
    if (eb == 0 && ea != 0 && ea != 0xFF) return a;
    if (ea == 0 && eb != 0 && eb != 0xFF) return b;
    if (ea == 0 && eb == 0) return std::bit_cast<float>(sign_of(a) & sign_of(b));
    return collision::detail::Exact::uadd(a, b);
  }
  float usub(float a, float b) { return uadd(a, -b); }
  // a + b by the subtraction rule.
  float sum(float a, float b) { return uadd(a, b); }
  float div_or_max(float a, float b) { return take_lib(ps2fpu::div_or_max(a, b)); }
  float sin(float x) { return take_lib(libm::sinf(x)); }
  float cos(float x) { return take_lib(libm::cosf(x)); }
  float tan(float x) { return take_lib(libm::tanf(x)); }
  float atan(float x) { return take_lib(libm::atanf(x)); }
  float atan2(float y, float x) { return take_lib(libm::atan2f(y, x)); }

 private:
  float take_lib(ps2fpu::Result r) {
    if (r) [[likely]]
      return *r;
    failed = true;
    return 0.0F;
  }
};

using Vec4 = std::array<float, 4>;

// The value, or the numeric-domain text when a step of `e` failed.
template <class T>
std::expected<T, std::string> checked(const Exact& e, T value) {
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return value;
}

constexpr float bits(std::uint32_t pattern) {
  return std::bit_cast<float>(pattern);
}

// Element (r, c) of a row-major 4 x 4 matrix.
constexpr float& at(Mat4& m, std::size_t r, std::size_t c) {
  return m[r * 4 + c];
}
constexpr float at(const Mat4& m, std::size_t r, std::size_t c) {
  return m[r * 4 + c];
}

// The kernels of the view and screen code; each gives garbage once
// `e.failed` is set, and the caller checks it before it stores.
Vec3 normalize(Exact& e, const Vec3& v);
Vec3 cross(Exact& e, const Vec3& a, const Vec3& b);
Mat4 rigid_inverse(Exact& e, const Mat4& m);
Vec4 row_times_matrix(Exact& e, const Vec4& v, const Mat4& m);
Mat4 mat_mul(Exact& e, const Mat4& a, const Mat4& b);
float dot(Exact& e, const Vec3& a, const Vec3& b);

}  // namespace zef::core::camera::detail
