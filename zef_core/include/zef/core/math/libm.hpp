// The console game's sine, cosine, tangent, arc cosine and arc tangents.
//
// Each routine has the structure and the coefficients of the published fdlibm
// single-precision routine of the same role, but every arithmetic step is one
// console-exact ps2fpu operation, evaluated innermost bracket first and never
// reassociated, so the results are the console's bits. A non-finite argument,
// a failing step, or (for sine, cosine and tangent) an argument beyond
// 201.060546875 in magnitude gives UnsupportedNumericDomain instead of a
// value; there is no large-argument reduction. The one IEEE step is the square
// root inside acosf, which rounds to nearest.
//
// All functions are pure and allocate nothing.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "zef/core/errors.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {

// The argument reduction's result: y0 + y1 is about x - n * pi/2.
struct RemPio2 {
  std::int32_t n = 0;
  float y0 = 0.0f;  // head
  float y1 = 0.0f;  // tail
  bool operator==(const RemPio2&) const = default;
};

// The two rational terms shared by acosf's branches.
struct AcosPq {
  float p = 0.0f;
  float q = 0.0f;
  bool operator==(const AcosPq&) const = default;
};

namespace libm {

using Result = ps2fpu::Result;

// sin, cos and tan of x (radians), |x| <= 201.060546875.
Result sinf(float x);
Result cosf(float x);
Result tanf(float x);

// Reduces x by multiples of pi/2 (medium path only; fails above 201.060546875).
std::expected<RemPio2, UnsupportedNumericDomain> rem_pio2f(float x);

// Kernels for |x| <= pi/4 with y the tail of x.
Result kernel_sinf(float x, float y, bool with_tail);
Result kernel_cosf(float x, float y);
// k = +1 gives tan(x + y), k = -1 gives -1 / tan(x + y).
Result kernel_tanf(float x, float y, std::int32_t k);

// Horner evaluation for kernel_tanf: starts at table[innermost], then for the
// indexes in `others` from last to first forms (previous * w) + table[index].
Result tan_poly(std::span<const float, 13> table, float w, std::size_t innermost,
                std::span<const std::size_t, 5> others);

// acos(x) for |x| <= 1.
Result acosf(float x);
// p(z) and q(z) of acosf's rational approximation.
std::expected<AcosPq, UnsupportedNumericDomain> acos_pq(float z);
Result atanf(float x);
// The angle of the point (x, y), y first.
Result atan2f(float y, float x);

// The IEEE single square root rounded to nearest, as acosf uses it: a
// subnormal operand reads as a signed zero and a negative non-zero one fails.
Result sqrt_nearest(float z);

// ---- Constants of the routines, as 32-bit float bit patterns ----

constexpr float bits(std::uint32_t pattern) {
  return std::bit_cast<float>(pattern);
}

// Cosine kernel coefficients (z = x * x).
inline constexpr float kC1 = bits(0x3d2aaaab);
inline constexpr float kC2 = bits(0xbab60b61);
inline constexpr float kC3 = bits(0x37d00d01);
inline constexpr float kC4 = bits(0xb493f27c);
inline constexpr float kC5 = bits(0x310f74f6);
inline constexpr float kC6 = bits(0xad47d74e);

// Sine kernel coefficients.
inline constexpr float kS1 = bits(0xbe2aaaab);
inline constexpr float kS2 = bits(0x3c088889);
inline constexpr float kS3 = bits(0xb9500d01);
inline constexpr float kS4 = bits(0x3638ef1b);
inline constexpr float kS5 = bits(0xb2d72f34);
inline constexpr float kS6 = bits(0x2f2ec9d3);

// Tangent kernel coefficients T[0..12] and pi/4 in two parts.
inline constexpr std::array<float, 13> kTanT = {
    bits(0x3eaaaaab), bits(0x3e088889), bits(0x3d5d0dd1), bits(0x3cb327a4), bits(0x3c11371f),
    bits(0x3b6b6916), bits(0x3abede48), bits(0x3a1a26c8), bits(0x398137b9), bits(0x38a3f445),
    bits(0x3895c07a), bits(0xb79bae5f), bits(0x37d95384),
};
inline constexpr float kPio4 = bits(0x3f490fda);
inline constexpr float kPio4Lo = bits(0x33222168);

// Reduction constants: 2/pi and pi/2 in three 17-bit pieces with their tails.
inline constexpr float kInvPio2 = bits(0x3f22f984);
inline constexpr float kPio2_1 = bits(0x3fc90f80);
inline constexpr float kPio2_1t = bits(0x37354443);
inline constexpr float kPio2_2 = bits(0x37354400);
inline constexpr float kPio2_2t = bits(0x2e85a308);
inline constexpr float kPio2_3 = bits(0x2e85a300);
inline constexpr float kPio2_3t = bits(0x248d3132);
inline constexpr float kHalf = bits(0x3f000000);

// Entry k - 1: the pattern of k * pi/2 as a float with its low 8 bits cleared.
inline constexpr std::array<std::uint32_t, 32> kNpio2Hw = {
    0x3fc90f00, 0x40490f00, 0x4096cb00, 0x40c90f00, 0x40fb5300, 0x4116cb00, 0x412fed00, 0x41490f00,
    0x41623100, 0x417b5300, 0x418a3a00, 0x4196cb00, 0x41a35c00, 0x41afed00, 0x41bc7e00, 0x41c90f00,
    0x41d5a000, 0x41e23100, 0x41eec200, 0x41fb5300, 0x4203f200, 0x420a3a00, 0x42108300, 0x4216cb00,
    0x421d1400, 0x42235c00, 0x4229a500, 0x422fed00, 0x42363600, 0x423c7e00, 0x4242c700, 0x42490f00,
};

// Arc cosine: stored results, pi and pi/2 in two parts, and p/q coefficients.
inline constexpr float kAcosPi = bits(0x40490fdb);    // acosf(-1)
inline constexpr float kAcosPio2 = bits(0x3fc90fdb);  // acosf of a tiny argument
inline constexpr float kPiHi = bits(0x40490fda);
inline constexpr float kPio2Hi = bits(0x3fc90fda);
inline constexpr float kPio2Lo = bits(0x33a22168);
inline constexpr float kPS0 = bits(0x3e2aaaab);
inline constexpr float kPS1 = bits(0xbea6b090);
inline constexpr float kPS2 = bits(0x3e4e0aa8);
inline constexpr float kPS3 = bits(0xbd241146);
inline constexpr float kPS4 = bits(0x3a4f7f04);
inline constexpr float kPS5 = bits(0x3811ef08);
inline constexpr float kQS1 = bits(0xc019d139);
inline constexpr float kQS2 = bits(0x4001572d);
inline constexpr float kQS3 = bits(0xbf303361);
inline constexpr float kQS4 = bits(0x3d9dc62e);

// Arc tangent: atan(0.5), atan(1), atan(1.5) and atan(inf) in high and low
// parts, the series coefficients, and the stored result for |x| >= 2^34.
inline constexpr std::array<float, 4> kAtanHi = {bits(0x3eed6338), bits(0x3f490fda),
                                                 bits(0x3f7b985e), bits(0x3fc90fda)};
inline constexpr std::array<float, 4> kAtanLo = {bits(0x31ac3769), bits(0x33222168),
                                                 bits(0x33140fb4), bits(0x33a22168)};
inline constexpr std::array<float, 11> kAtanT = {
    bits(0x3eaaaaab), bits(0xbe4ccccd), bits(0x3e124925), bits(0xbde38e38),
    bits(0x3dba2e6e), bits(0xbd9d8795), bits(0x3d886b35), bits(0xbd6ef16b),
    bits(0x3d4bda59), bits(0xbd15a221), bits(0x3c8569d7),
};
// fdlibm's inexact-raising constant; huge + x > 1 always holds, so the tiny
// branch returns x without evaluating it.
inline constexpr float kHuge = bits(0x7149f2ca);
inline constexpr float kAtanHuge = bits(0x3fc90fda);

// Two-argument arc tangent: pi in two parts, pi/2, and the stored result for
// an exponent gap above 60.
inline constexpr float kAtan2Pi = bits(0x40490fda);
inline constexpr float kAtan2PiLo = bits(0x34222168);
inline constexpr float kAtan2PiO2 = bits(0x3fc90fdb);
inline constexpr float kAtan2Steep = bits(0x3fc90fdc);

}  // namespace libm
}  // namespace zef::core
