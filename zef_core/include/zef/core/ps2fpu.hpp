// Console-exact single-precision arithmetic.
//
// The console's floating-point unit has no infinities, NaNs or subnormals and
// truncates its results. Every float step of the game logic goes through these
// functions so that it gives the console's bits: subnormal operands read as
// signed zeros, tiny results become signed zeros, and a non-finite operand or
// an overflowing result is reported as UnsupportedNumericDomain instead of a
// value. Subtraction is the addition of the negated operand.
//
// The functions are pure, allocate nothing and never touch the host's
// floating-point control state.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <expected>

#include "zef/core/errors.hpp"

namespace zef::core::ps2fpu {

using Result = std::expected<float, UnsupportedNumericDomain>;

namespace detail {

inline constexpr std::uint32_t kSign = 0x8000'0000U;
inline constexpr std::uint32_t kMaxFinite = 0x7F7F'FFFFU;

constexpr std::uint32_t exponent(std::uint32_t bits) { return (bits >> 23) & 0xFFU; }
constexpr bool is_zero(std::uint32_t bits) { return (bits & ~kSign) == 0; }

inline std::unexpected<UnsupportedNumericDomain> fail() {
  return std::unexpected(UnsupportedNumericDomain{});
}

// Reads an operand: false for infinity or NaN; zero and subnormal become a
// zero of the same sign.
inline bool read(float value, std::uint32_t& bits) {
  bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t e = exponent(bits);
  if (e == 0xFF) return false;
  if (e == 0) bits &= kSign;
  return true;
}

inline float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Narrows a double to a float by truncation toward zero.
inline Result narrow_trunc(double d) {
  const std::uint64_t b = std::bit_cast<std::uint64_t>(d);
  const std::uint32_t e = static_cast<std::uint32_t>((b >> 52) & 0x7FFU);
  const std::uint32_t s = static_cast<std::uint32_t>(b >> 63);
  const std::uint64_t f = b & 0x000F'FFFF'FFFF'FFFFULL;
  if (e < 897) return from_bits(s << 31);
  if (e > 1150) return fail();
  const std::uint32_t top = static_cast<std::uint32_t>(f >> 29);
  if (e == 1150 && top == 0x7F'FFFFU && (f & 0x1FFF'FFFFULL) != 0) return fail();
  return from_bits((s << 31) | ((e - 896) << 23) | top);
}

// Narrows a double to a float rounding to nearest; subnormal results flush.
inline Result narrow_round(double q) {
  const float f = static_cast<float>(q);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  const std::uint32_t e = exponent(bits);
  if (e == 0xFF) return fail();
  if (e == 0 && q != 0.0) return from_bits(std::signbit(q) ? kSign : 0U);
  if (e == 0) return from_bits(bits & kSign);
  return f;
}

}  // namespace detail

// a + b with the console's operand alignment: the operand with the smaller
// exponent first loses its low bits, then the exact sum is truncated.
inline Result add(float a, float b) {
  std::uint32_t ua, ub;
  if (!detail::read(a, ua) || !detail::read(b, ub)) return detail::fail();
  const std::uint32_t ea = detail::exponent(ua);
  const std::uint32_t eb = detail::exponent(ub);
  if (ea != eb) {
    std::uint32_t& small = ea < eb ? ua : ub;
    const std::uint32_t d = ea < eb ? eb - ea : ea - eb;
    small &= d < 25 ? (0xFFFF'FFFFU << (d - 1)) : detail::kSign;
  }
  return detail::narrow_trunc(static_cast<double>(detail::from_bits(ua)) +
                              static_cast<double>(detail::from_bits(ub)));
}

// The exact a + b truncated toward zero.
inline Result add_exact(float a, float b) {
  std::uint32_t ua, ub;
  if (!detail::read(a, ua) || !detail::read(b, ub)) return detail::fail();
  const std::uint32_t ea = detail::exponent(ua);
  const std::uint32_t eb = detail::exponent(ub);
  const std::uint32_t d = ea < eb ? eb - ea : ea - eb;
  if (detail::is_zero(ua) || detail::is_zero(ub) || d < 25) {
    return detail::narrow_trunc(static_cast<double>(detail::from_bits(ua)) +
                                static_cast<double>(detail::from_bits(ub)));
  }
  const std::uint32_t large = ea > eb ? ua : ub;
  const bool signs_differ = ((ua ^ ub) & detail::kSign) != 0;
  return detail::from_bits(signs_differ ? large - 1 : large);
}

// The exact a * b truncated toward zero.
inline Result mul(float a, float b) {
  std::uint32_t ua, ub;
  if (!detail::read(a, ua) || !detail::read(b, ub)) return detail::fail();
  return detail::narrow_trunc(static_cast<double>(detail::from_bits(ua)) *
                              static_cast<double>(detail::from_bits(ub)));
}

// a / b rounded to nearest; a zero divisor fails.
inline Result div(float a, float b) {
  std::uint32_t ua, ub;
  if (!detail::read(a, ua) || !detail::read(b, ub)) return detail::fail();
  if (detail::is_zero(ub)) return detail::fail();
  return detail::narrow_round(static_cast<double>(detail::from_bits(ua)) /
                              static_cast<double>(detail::from_bits(ub)));
}

// 1 / a rounded to nearest; a zero operand fails.
inline Result recip(float a) {
  std::uint32_t ua;
  if (!detail::read(a, ua)) return detail::fail();
  if (detail::is_zero(ua)) return detail::fail();
  return detail::narrow_round(1.0 / static_cast<double>(detail::from_bits(ua)));
}

// a / b rounded to nearest; a zero or subnormal divisor gives the signed
// largest float without looking at a.
inline Result div_or_max(float a, float b) {
  const std::uint32_t raw_a = std::bit_cast<std::uint32_t>(a);
  const std::uint32_t raw_b = std::bit_cast<std::uint32_t>(b);
  if (detail::exponent(raw_b) == 0) {
    return detail::from_bits(detail::kMaxFinite | ((raw_a ^ raw_b) & detail::kSign));
  }
  std::uint32_t ua, ub;
  if (!detail::read(a, ua) || !detail::read(b, ub)) return detail::fail();
  return detail::narrow_round(static_cast<double>(detail::from_bits(ua)) /
                              static_cast<double>(detail::from_bits(ub)));
}

// a / b truncated toward zero; a zero divisor fails.
inline Result div_trunc(float a, float b) {
  std::uint32_t ua, ub;
  if (!detail::read(a, ua) || !detail::read(b, ub)) return detail::fail();
  if (detail::is_zero(ub)) return detail::fail();
  const double da = detail::from_bits(ua);
  const double db = detail::from_bits(ub);
  Result r = detail::narrow_trunc(da / db);
  if (!r) return r;
  const std::uint32_t ur = std::bit_cast<std::uint32_t>(*r);
  if (!detail::is_zero(ur) && std::fabs(db * static_cast<double>(*r)) > std::fabs(da)) {
    return detail::from_bits(ur - 1);
  }
  return r;
}

// The square root truncated toward zero; sqrt(-0.0) is -0.0, other negatives fail.
inline Result sqrt(float a) {
  std::uint32_t ua;
  if (!detail::read(a, ua)) return detail::fail();
  if ((ua & detail::kSign) != 0 && !detail::is_zero(ua)) return detail::fail();
  const double da = detail::from_bits(ua);
  Result r = detail::narrow_trunc(std::sqrt(da));
  if (!r) return r;
  const double dr = *r;
  if (dr * dr > da) return detail::from_bits(std::bit_cast<std::uint32_t>(*r) - 1);
  return r;
}

// sqrt(a * a + b * b) with every step truncated.
inline Result hypot(float a, float b) {
  Result p = mul(a, a);
  if (!p) return p;
  Result q = mul(b, b);
  if (!q) return q;
  Result s = add_exact(*p, *q);
  if (!s) return s;
  return ps2fpu::sqrt(*s);
}

}  // namespace zef::core::ps2fpu
