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
// floating-point control state. Each has a step-by-step reference form
// (detail::*_slow) and, with SSE2, an inline fast path for normal operands
// that falls back on it for everything else.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zef/core/errors.hpp"

namespace zef::core::ps2fpu {

using Result = std::expected<float, UnsupportedNumericDomain>;

namespace detail {

inline constexpr std::uint32_t kSign = 0x8000'0000U;
inline constexpr std::uint32_t kMaxFinite = 0x7F7F'FFFFU;

constexpr std::uint32_t exponent(std::uint32_t bits) {
  return (bits >> 23) & 0xFFU;
}
constexpr bool is_zero(std::uint32_t bits) {
  return (bits & ~kSign) == 0;
}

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

inline float from_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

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

// Reference forms, step by step; also the out-of-line paths of the fast forms.

// a + b with the console's operand alignment: the operand with the smaller
// exponent first loses its low bits, then the exact sum is truncated.
[[gnu::cold, gnu::noinline]] inline Result add_slow(float a, float b) {
  std::uint32_t ua, ub;
  if (!read(a, ua) || !read(b, ub)) return fail();
  const std::uint32_t ea = exponent(ua);
  const std::uint32_t eb = exponent(ub);
  if (ea != eb) {
    std::uint32_t& small = ea < eb ? ua : ub;
    const std::uint32_t d = ea < eb ? eb - ea : ea - eb;
    small &= d < 25 ? (0xFFFF'FFFFU << (d - 1)) : kSign;
  }
  return narrow_trunc(static_cast<double>(from_bits(ua)) + static_cast<double>(from_bits(ub)));
}

// The exact a + b truncated toward zero.
[[gnu::cold, gnu::noinline]] inline Result add_exact_slow(float a, float b) {
  std::uint32_t ua, ub;
  if (!read(a, ua) || !read(b, ub)) return fail();
  const std::uint32_t ea = exponent(ua);
  const std::uint32_t eb = exponent(ub);
  const std::uint32_t d = ea < eb ? eb - ea : ea - eb;
  if (is_zero(ua) || is_zero(ub) || d < 25) {
    return narrow_trunc(static_cast<double>(from_bits(ua)) + static_cast<double>(from_bits(ub)));
  }
  const std::uint32_t large = ea > eb ? ua : ub;
  const bool signs_differ = ((ua ^ ub) & kSign) != 0;
  return from_bits(signs_differ ? large - 1 : large);
}

// The exact a * b truncated toward zero.
[[gnu::cold, gnu::noinline]] inline Result mul_slow(float a, float b) {
  std::uint32_t ua, ub;
  if (!read(a, ua) || !read(b, ub)) return fail();
  return narrow_trunc(static_cast<double>(from_bits(ua)) * static_cast<double>(from_bits(ub)));
}

// a / b rounded to nearest; a zero divisor fails.
[[gnu::cold, gnu::noinline]] inline Result div_slow(float a, float b) {
  std::uint32_t ua, ub;
  if (!read(a, ua) || !read(b, ub)) return fail();
  if (is_zero(ub)) return fail();
  return narrow_round(static_cast<double>(from_bits(ua)) / static_cast<double>(from_bits(ub)));
}

// 1 / a rounded to nearest; a zero operand fails.
[[gnu::cold, gnu::noinline]] inline Result recip_slow(float a) {
  std::uint32_t ua;
  if (!read(a, ua)) return fail();
  if (is_zero(ua)) return fail();
  return narrow_round(1.0 / static_cast<double>(from_bits(ua)));
}

// a / b rounded to nearest; a zero or subnormal divisor gives the signed
// largest float without looking at a.
[[gnu::cold, gnu::noinline]] inline Result div_or_max_slow(float a, float b) {
  const std::uint32_t raw_a = std::bit_cast<std::uint32_t>(a);
  const std::uint32_t raw_b = std::bit_cast<std::uint32_t>(b);
  if (exponent(raw_b) == 0) {
    return from_bits(kMaxFinite | ((raw_a ^ raw_b) & kSign));
  }
  std::uint32_t ua, ub;
  if (!read(a, ua) || !read(b, ub)) return fail();
  return narrow_round(static_cast<double>(from_bits(ua)) / static_cast<double>(from_bits(ub)));
}

// a / b truncated toward zero; a zero divisor fails.
[[gnu::cold, gnu::noinline]] inline Result div_trunc_slow(float a, float b) {
  std::uint32_t ua, ub;
  if (!read(a, ua) || !read(b, ub)) return fail();
  if (is_zero(ub)) return fail();
  const double da = from_bits(ua);
  const double db = from_bits(ub);
  Result r = narrow_trunc(da / db);
  if (!r) return r;
  const std::uint32_t ur = std::bit_cast<std::uint32_t>(*r);
  if (!is_zero(ur) && std::fabs(db * static_cast<double>(*r)) > std::fabs(da)) {
    return from_bits(ur - 1);
  }
  return r;
}

// The square root truncated toward zero; sqrt(-0.0) is -0.0, other negatives fail.
[[gnu::cold, gnu::noinline]] inline Result sqrt_slow(float a) {
  std::uint32_t ua;
  if (!read(a, ua)) return fail();
  if ((ua & kSign) != 0 && !is_zero(ua)) return fail();
  const double da = from_bits(ua);
  Result r = narrow_trunc(std::sqrt(da));
  if (!r) return r;
  const double dr = *r;
  if (dr * dr > da) return from_bits(std::bit_cast<std::uint32_t>(*r) - 1);
  return r;
}

// sqrt(a * a + b * b) with every step truncated.
[[gnu::cold, gnu::noinline]] inline Result hypot_slow(float a, float b) {
  Result p = mul_slow(a, a);
  if (!p) return p;
  Result q = mul_slow(b, b);
  if (!q) return q;
  Result s = add_exact_slow(*p, *q);
  if (!s) return s;
  return sqrt_slow(*s);
}

// Operands that the fast paths leave to the reference forms but whose
// results are plain: a zero or subnormal operand (read as a signed zero)
// beside a finite one, and sums that cancel exactly. Each returns false when
// the operands are not of that kind.

constexpr bool zero_read(std::uint32_t u) {
  return (u & 0x7F80'0000U) == 0;
}
constexpr bool finite(std::uint32_t u) {
  return (u & 0x7F80'0000U) != 0x7F80'0000U;
}

// a + b: the other operand when one reads as zero; a zero, negative only when
// both are, when both read as zero or the sum cancels.
inline bool plain_sum(float a, float b, float& r) {
  const std::uint32_t ua = std::bit_cast<std::uint32_t>(a);
  const std::uint32_t ub = std::bit_cast<std::uint32_t>(b);
  if (!finite(ua) || !finite(ub)) return false;
  const bool za = zero_read(ua);
  const bool zb = zero_read(ub);
  if (za && zb) {
    r = from_bits(ua & ub & kSign);
  } else if (za) {
    r = b;
  } else if (zb) {
    r = a;
  } else if ((ua ^ ub) == kSign) {
    r = 0.0f;
  } else {
    return false;
  }
  return true;
}

// a * b: a signed zero when either operand reads as zero.
inline bool plain_product(float a, float b, float& r) {
  const std::uint32_t ua = std::bit_cast<std::uint32_t>(a);
  const std::uint32_t ub = std::bit_cast<std::uint32_t>(b);
  if (!finite(ua) || !finite(ub) || !(zero_read(ua) || zero_read(ub))) return false;
  r = from_bits((ua ^ ub) & kSign);
  return true;
}

// a / b with a normal divisor: a signed zero when a reads as zero.
inline bool plain_quotient(float a, float b, float& r) {
  const std::uint32_t ua = std::bit_cast<std::uint32_t>(a);
  const std::uint32_t ub = std::bit_cast<std::uint32_t>(b);
  if (!finite(ub) || zero_read(ub) || !zero_read(ua)) return false;
  r = from_bits((ua ^ ub) & kSign);
  return true;
}

// sqrt(a): a zero of a's sign when a reads as zero.
inline bool plain_root(float a, float, float& r) {
  const std::uint32_t u = std::bit_cast<std::uint32_t>(a);
  if (!zero_read(u)) return false;
  r = from_bits(u & kSign);
  return true;
}
inline Result root_slow(float a, float) {
  return sqrt_slow(a);
}

// The path that a fast form leaves: the plain result if there is one, else
// the reference form. Out of line, so that the fast form's code has only a
// call for it.
template <bool (*Plain)(float, float, float&), Result (*Slow)(float, float)>
[[gnu::cold, gnu::noinline]] Result rest(float a, float b) {
  if (float z; Plain(a, b, z)) return z;
  return Slow(a, b);
}

#if defined(__SSE2__)

// Fast paths. Each computes the result of normal operands in registers and
// with no branch on the data; a check that the predictor learns sends the
// rare cases (zero, subnormal or non-finite operands, results at or beyond
// the ends of the normal range, far-apart sums) to rest() above.

inline std::uint32_t bits(float value) {
  return std::bit_cast<std::uint32_t>(value);
}

// Exponent field neither 0 (zero, subnormal) nor 255 (infinity, NaN).
inline bool normal(std::uint32_t u) {
  return ((u + 0x0080'0000U) & 0x7F00'0000U) != 0;
}

inline bool both_normal(float a, float b) {
  return normal(bits(a)) && normal(bits(b));
}

// A positive normal operand.
inline bool positive_normal(std::uint32_t u) {
  return u - 0x0080'0000U < 0x7F00'0000U;
}

// The operand widened to double in the low lane of a register; the upper
// lane is left undefined, which saves a move that zeroes it. (GCC sees the
// undefined vector as an uninitialised read.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
inline __m128d widen(float x) {
  __m128d v = _mm_undefined_pd();
  v[0] = static_cast<double>(x);
  return v;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline __m128i u64s(std::uint64_t v) {
  return _mm_set1_epi64x(static_cast<long long>(v));
}
inline __m128 u32s(std::uint32_t v) {
  return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(v)));
}

// The float in the low lane of a register, the upper lanes undefined: the
// register the float is already in. (Inserting it into an undefined vector
// makes GCC move it through an integer register.)
inline __m128 lane(float x) {
#if defined(__GNUC__)
  __m128 v;
  asm("" : "=x"(v) : "0"(x));
  return v;
#else
  return _mm_set_ss(x);
#endif
}

// Whether every lane of v, read as an unsigned integer, lies in the range
// [lo, hi] of its lane: one signed compare once each range is moved to the
// bottom of the signed integers. `to_bottom` holds 2^31 - lo per lane,
// `limit` hi - lo + 1 - 2^31 (see range_shift and range_limit). Checking in
// vector registers keeps the operands out of the integer ones, where GCC
// would otherwise carry a chain of results.
inline bool in_ranges(__m128i v, __m128i to_bottom, __m128i limit) {
  const __m128i moved = _mm_add_epi32(v, to_bottom);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(limit, moved))) == 0xF;
}
constexpr int range_shift(std::uint32_t lo) {
  return static_cast<int>(0x8000'0000U - lo);
}
constexpr int range_limit(std::uint32_t lo, std::uint32_t hi) {
  return static_cast<int>(hi - lo + 1 + 0x8000'0000U);
}

// Lanes holding zero moved to the smallest normal pattern, so that a range
// check lets them pass.
inline __m128i zeros_as_normal(__m128i lanes) {
  const __m128i zero = _mm_cmpeq_epi32(lanes, _mm_setzero_si128());
  return _mm_or_si128(lanes, _mm_and_si128(zero, _mm_set1_epi32(0x0080'0000)));
}

// Whether a and b are normal and the pattern of the result r, masked by
// r_mask, lies in [r_lo, r_hi]; all in one compare of the lanes |a|, |b|, r, r.
// With `zeros`, zero operands and a zero result pass too.
inline bool normal_operands_with(__m128 va, __m128 vb, __m128 r, std::uint32_t r_mask,
                                 std::uint32_t r_lo, std::uint32_t r_hi, bool zeros = false) {
  constexpr std::uint32_t kLow = 0x0080'0000U;
  const int mask = static_cast<int>(r_mask);
  __m128i lanes = _mm_and_si128(
      _mm_castps_si128(_mm_shuffle_ps(_mm_unpacklo_ps(va, vb), r, _MM_SHUFFLE(0, 0, 1, 0))),
      _mm_setr_epi32(0x7FFF'FFFF, 0x7FFF'FFFF, mask, mask));
  if (zeros) lanes = zeros_as_normal(lanes);
  return in_ranges(
      lanes,
      _mm_setr_epi32(range_shift(kLow), range_shift(kLow), range_shift(r_lo), range_shift(r_lo)),
      _mm_setr_epi32(range_limit(kLow, kMaxFinite), range_limit(kLow, kMaxFinite),
                     range_limit(r_lo, r_hi), range_limit(r_lo, r_hi)));
}

// Drops the fraction bits of a double that a float does not hold.
inline __m128d truncate(__m128d v) {
  return _mm_and_pd(v, _mm_castsi128_pd(u64s(0xFFFF'FFFF'E000'0000ULL)));
}

// A truncated double in the normal float range, narrowed without rounding.
inline float narrow(__m128d v) {
  return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), v));
}

// r one unit toward zero where `down` (a double-lane mask) is set.
inline __m128 step_down(__m128 r, __m128d down) {
  return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(r), _mm_castpd_si128(down)));
}

inline __m128i i32s(std::uint32_t v) {
  return _mm_set1_epi32(static_cast<int>(v));
}

// Sums. Both are a double sum of the operands' doubles, truncated: exact
// while the operands lie within 29 binades of each other, and further apart
// still inside the float unit that the truncation keeps.

// The host's float sum: the result's sign, and its range for the checks.
inline __m128 rounded_sum(float a, float b) {
  return _mm_add_ss(lane(a), lane(b));
}

// Whether the host's float sum f is normal, from the pattern `low` up to one
// unit below the largest float (above, the console's sum may overflow).
// Tested on f's bits doubled, without the sign, in an integer register: off
// the vector units, which the sums keep busy.
inline bool sum_in_range(__m128 f, std::uint32_t low) {
  const std::uint32_t doubled = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(f)))
                                << 1;
  return doubled - (low << 1) <= ((kMaxFinite - 1) << 1) - (low << 1);
}

// A double sum in the normal float range truncated to a float, in the low
// lane. Shifted right by 29, the double's bit pattern is the float's
// magnitude with the exponent field 896 above, in the 9 bits it keeps; adding
// 2^30 takes 896 back off modulo 2^9, and the sign comes from the host's
// float sum f (the same as the double's). Integer steps on a value that stays
// in its register, shorter than a conversion.
inline __m128i narrow_sum(__m128d d, __m128 f) {
  const __m128i sign = _mm_and_si128(_mm_castps_si128(f), i32s(kSign));
  const __m128i bias = _mm_or_si128(sign, i32s(0x4000'0000U));
  return _mm_add_epi32(_mm_srli_epi64(_mm_castpd_si128(d), 29), bias);
}

// The 28 fraction bits of a float's double below the float's own, in the
// low 64-bit lane where `cond` (a 32-bit lane mask) is set.
inline __m128d cut_bits(__m128i cond) {
  return _mm_castsi128_pd(_mm_and_si128(cond, _mm_setr_epi32(0x0FFF'FFFF, 0, 0, 0)));
}

// The doubles of a console sum's operands. The console aligns the operand
// with the smaller exponent to the other, keeping one bit below the larger
// one's unit, and truncates the sum. Where the signs agree or the exponents
// are at most one apart, that is the exact sum truncated. Of other signs and
// two or more binades apart, it rounds the exact sum half toward zero at the
// larger operand's unit, or up below that operand's binade: the exact sum
// truncated once the larger operand has moved away from zero by just under
// half its unit, its 28 fraction bits below the float's set (the double sum
// stays exact up to 29 binades apart; further apart it stays inside the
// unit). Each operand's move is decided against the other's binade in one
// compare of a with b's sign put in: a ^ ~sign(b) is positive exactly when
// the signs differ, and then above b's binade plus two less one where a is
// the larger; a ^ sign(b) is then negative, below the bottom of the signed
// integers plus b's binade less one where b is the larger. (A zero or
// subnormal b may move: its moved double changes no sum the checks let by.)
inline void console_operands(float a, float b, __m128d& x, __m128d& y) {
  const __m128i va = _mm_castps_si128(lane(a));
  const __m128i vb = _mm_castps_si128(lane(b));
  const __m128i sign = i32s(kSign);
  const __m128i binade = _mm_and_si128(vb, i32s(0x7F80'0000U));
  const __m128i a_above = _mm_cmpgt_epi32(_mm_xor_si128(va, _mm_andnot_si128(vb, sign)),
                                          _mm_add_epi32(binade, i32s((2U << 23) - 1)));
  const __m128i b_above = _mm_cmpgt_epi32(_mm_add_epi32(binade, i32s(0x7F80'0000U)),
                                          _mm_xor_si128(va, _mm_and_si128(vb, sign)));
  x = _mm_or_pd(widen(a), cut_bits(a_above));
  y = _mm_or_pd(widen(b), cut_bits(b_above));
}

// Whether an exact sum's truncation is the console's: the host's float sum f
// is normal, one unit below the largest float or less (above, the sum may
// overflow), and no nonzero operand lies 51 or more binades below it (where
// the double sum loses it, and which takes in every subnormal operand, read
// by the console as zero). In one compare: lanes 0 and 1 hold |a| - 1 and
// |b| - 1, below |f| 2^-51 - 1 as unsigned integers for a tiny nonzero
// operand; lane 2 holds |f|.
inline bool exact_sum_plain(float a, float b, __m128 f) {
  constexpr std::uint32_t kLow = 53U << 23;
  constexpr std::uint32_t kHigh = kMaxFinite - 1;
  constexpr std::uint32_t kTiny = 51U << 23;
  const __m128i m = _mm_and_si128(
      _mm_castps_si128(_mm_movelh_ps(_mm_unpacklo_ps(lane(a), lane(b)), f)), i32s(0x7FFF'FFFFU));
  const __m128i moved =
      _mm_add_epi32(m, _mm_setr_epi32(0x7FFF'FFFF, 0x7FFF'FFFF, range_shift(kLow), 0));
  const __m128i bound = _mm_add_epi32(
      _mm_and_si128(_mm_shuffle_epi32(m, _MM_SHUFFLE(2, 2, 2, 2)), _mm_setr_epi32(-1, -1, 0, 0)),
      _mm_setr_epi32(static_cast<int>(0x7FFF'FFFFU - kTiny), static_cast<int>(0x7FFF'FFFFU - kTiny),
                     range_limit(kLow, kHigh), 0));
  return (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bound, moved))) & 7) == 4;
}

// The host's float quotient is the correctly rounded one, which is also the
// double quotient rounded to float. True when the operands and the quotient
// are normal.
inline bool quotient(float a, float b, float& q) {
  q = a / b;
  return both_normal(a, b) && normal(bits(q));
}

// The product of a and b truncated, in the low lane; `ok` tells whether it
// is the console's. |a| goes in as the double of its bit pattern shifted into
// place, |a| * 2^-896, so the product's bit pattern shifted back is the
// float's, biased exponent and truncated fraction; the sign is put back
// apart. It is the console's for normal or zero operands whose product's
// magnitude lies from the smallest normal float to one unit below the largest
// (which may be a truncated overflow), or whose pattern is zero (a zero
// operand, or a product too small to leave a bit: the console's flushed
// zero); otherwise the exponent field left in the pattern is 0 with a
// fraction, 255, or above with bit 31 set.
inline __m128 product(float a, float b, bool& ok) {
  const __m128 va = lane(a);
  const __m128 vb = lane(b);
  const __m128i low_magnitude = _mm_set_epi32(0, 0, 0, 0x7FFF'FFFF);
  const __m128d scaled_a =
      _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(_mm_castps_si128(va), low_magnitude), 29));
  const __m128d p = _mm_mul_sd(scaled_a, widen(b));
  const __m128 m = _mm_castsi128_ps(_mm_srli_epi64(_mm_castpd_si128(p), 29));
  ok = normal_operands_with(va, vb, m, 0xFFFF'FFFFU, 0x0080'0000U, kMaxFinite - 1, true);
  const __m128 sign = _mm_and_ps(_mm_xor_ps(va, vb), u32s(0x8000'0000U));
  return _mm_or_ps(m, sign);
}

// a / b truncated toward zero: the quotient rounded to nearest, one unit back
// where |b * q| > |a|.
inline __m128 quotient_truncated(float a, float b) {
  const __m128 q = _mm_div_ss(lane(a), lane(b));
  const __m128d magnitude = _mm_castsi128_pd(u64s(0x7FFF'FFFF'FFFF'FFFFULL));
  const __m128d back =
      _mm_and_pd(_mm_mul_sd(widen(b), _mm_cvtss_sd(_mm_setzero_pd(), q)), magnitude);
  return step_down(q, _mm_cmplt_sd(_mm_and_pd(widen(a), magnitude), back));
}

// The square root of a positive normal operand truncated: the root rounded
// to nearest, one unit back where r * r > a.
inline float root_truncated(__m128 a, __m128d ad) {
  const __m128 r = _mm_sqrt_ss(a);
  const __m128d rd = _mm_cvtss_sd(_mm_setzero_pd(), r);
  return _mm_cvtss_f32(step_down(r, _mm_cmplt_sd(ad, _mm_mul_sd(rd, rd))));
}

// hypot of normal operands whose squares stay in the normal range (false
// otherwise): the truncated squares, their exact sum truncated, its root.
inline bool length(float a, float b, float& r) {
  constexpr double kMin = 0x1p-126;
  constexpr double kMax = std::numeric_limits<float>::max();
  const __m128d aa = widen(a);
  const __m128d bb = widen(b);
  const __m128d p = _mm_mul_sd(aa, aa);
  const __m128d q = _mm_mul_sd(bb, bb);
  const __m128d s = _mm_add_sd(truncate(p), truncate(q));
  if (!(_mm_cvtsd_f64(_mm_min_sd(p, q)) >= kMin && _mm_cvtsd_f64(_mm_max_sd(p, q)) <= kMax &&
        _mm_cvtsd_f64(s) <= kMax)) {
    return false;
  }
  const __m128d st = truncate(s);
  r = root_truncated(_mm_cvtsd_ss(_mm_setzero_ps(), st), st);
  return true;
}

#endif

}  // namespace detail

// a + b with the console's operand alignment: the operand with the smaller
// exponent first loses its low bits, then the exact sum is truncated.
inline Result add(float a, float b) {
#if defined(__SSE2__)
  __m128d x, y;
  detail::console_operands(a, b, x, y);
  const __m128 f = detail::rounded_sum(a, b);
  const __m128i r = detail::narrow_sum(_mm_add_sd(x, y), f);
  // From 2^-101 on, the cut takes every subnormal operand away.
  if (detail::sum_in_range(f, 26U << 23)) [[likely]]
    return _mm_cvtss_f32(_mm_castsi128_ps(r));
#endif
  return detail::rest<detail::plain_sum, detail::add_slow>(a, b);
}

// The exact a + b truncated toward zero.
inline Result add_exact(float a, float b) {
#if defined(__SSE2__)
  const __m128 f = detail::rounded_sum(a, b);
  const __m128i r = detail::narrow_sum(_mm_add_sd(detail::widen(a), detail::widen(b)), f);
  if (detail::exact_sum_plain(a, b, f)) [[likely]]
    return _mm_cvtss_f32(_mm_castsi128_ps(r));
#endif
  return detail::rest<detail::plain_sum, detail::add_exact_slow>(a, b);
}

// The exact a * b truncated toward zero.
inline Result mul(float a, float b) {
#if defined(__SSE2__)
  bool ok;
  const __m128 r = detail::product(a, b, ok);
  if (ok) [[likely]]
    return _mm_cvtss_f32(r);
#endif
  return detail::rest<detail::plain_product, detail::mul_slow>(a, b);
}

// a / b rounded to nearest; a zero divisor fails.
inline Result div(float a, float b) {
#if defined(__SSE2__)
  float q;
  if (detail::quotient(a, b, q)) [[likely]]
    return q;
#endif
  return detail::rest<detail::plain_quotient, detail::div_slow>(a, b);
}

// 1 / a rounded to nearest; a zero operand fails.
inline Result recip(float a) {
#if defined(__SSE2__)
  const float q = 1.0f / a;
  if (detail::normal(detail::bits(a)) && detail::normal(detail::bits(q))) [[likely]]
    return q;
#endif
  return detail::recip_slow(a);
}

// a / b rounded to nearest; a zero or subnormal divisor gives the signed
// largest float without looking at a.
inline Result div_or_max(float a, float b) {
#if defined(__SSE2__)
  float q;
  if (detail::quotient(a, b, q)) [[likely]]
    return q;
#endif
  return detail::rest<detail::plain_quotient, detail::div_or_max_slow>(a, b);
}

// a / b truncated toward zero; a zero divisor fails.
inline Result div_trunc(float a, float b) {
#if defined(__SSE2__)
  const __m128 r = detail::quotient_truncated(a, b);
  // Off both ends of the normal range: the smallest normal may be a rounded-up
  // underflow, the largest a truncated overflow.
  if (detail::normal_operands_with(detail::lane(a), detail::lane(b), r, 0x7FFF'FFFFU, 0x0080'0001U,
                                   detail::kMaxFinite - 1)) [[likely]] {
    return _mm_cvtss_f32(r);
  }
#endif
  return detail::rest<detail::plain_quotient, detail::div_trunc_slow>(a, b);
}

// The square root truncated toward zero; sqrt(-0.0) is -0.0, other negatives fail.
inline Result sqrt(float a) {
#if defined(__SSE2__)
  if (detail::positive_normal(detail::bits(a))) [[likely]] {
    return detail::root_truncated(_mm_set1_ps(a), detail::widen(a));
  }
#endif
  return detail::rest<detail::plain_root, detail::root_slow>(a, 0.0f);
}

namespace detail {

// hypot's steps through the operations' own fast and plain paths.
[[gnu::cold, gnu::noinline]] inline Result hypot_steps(float a, float b) {
  Result p = mul(a, a);
  if (!p) return p;
  Result q = mul(b, b);
  if (!q) return q;
  Result s = add_exact(*p, *q);
  if (!s) return s;
  return sqrt(*s);
}

}  // namespace detail

// sqrt(a * a + b * b) with every step truncated.
inline Result hypot(float a, float b) {
#if defined(__SSE2__)
  float r;
  if (detail::length(a, b, r)) [[likely]]
    return r;
#endif
  return detail::hypot_steps(a, b);
}

}  // namespace zef::core::ps2fpu
