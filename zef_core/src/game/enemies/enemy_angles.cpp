#include "zef/core/game/enemies/enemy_angles.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <source_location>
#include <vector>

#include "zef/base/fault.hpp"

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::enemy_ai {

namespace {

using collision::detail::Exact;

constexpr float kHalfPi = std::bit_cast<float>(0x3FC9'0FDBU);
constexpr float kPi = std::bit_cast<float>(0x4049'0FDBU);
constexpr float kThreeHalfPi = std::bit_cast<float>(0x4096'CBE4U);
constexpr float kTwoPi = std::bit_cast<float>(0x40C9'0FDBU);
constexpr int kDownLimit = 65;
constexpr int kTotalLimit = 129;

// The sine polynomial's coefficients: 1/9!, -1/7!, 1/5!, -1/3!.
constexpr float kC9 = std::bit_cast<float>(0x3638'EF1DU);
constexpr float kC7 = std::bit_cast<float>(0xB950'0D01U);
constexpr float kC5 = std::bit_cast<float>(0x3C08'8889U);
constexpr float kC3 = std::bit_cast<float>(0xBE2A'AAABU);

std::unexpected<std::string> range_error(const char* text) {
  return std::unexpected(std::string(text));
}

std::expected<float, std::string> fail_numeric(
    std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

bool is_plain(float v) {
  return v == 0.0F || std::isnormal(v);
}

}  // namespace

std::expected<float, std::string> wrap_angle(float angle) {
  if (angle > kPi) {
    const ps2fpu::Result r = ps2fpu::add(angle, -kTwoPi);
    if (!r) return fail_numeric();
    return *r;
  }
  if (angle <= -kPi) {
    const ps2fpu::Result r = ps2fpu::add(angle, kTwoPi);
    if (!r) return fail_numeric();
    return *r;
  }
  return angle;
}

std::expected<float, std::string> FixAngle(float angle) {
  int steps = 0;
  while (angle > kPi) {
    const ps2fpu::Result r = ps2fpu::add(angle, -kTwoPi);
    if (!r) return std::unexpected(errors::numeric_domain());
    angle = *r;
    if (++steps == kDownLimit) return range_error("FixAngle range");
  }
  while (angle <= -kPi) {
    const ps2fpu::Result r = ps2fpu::add(angle, kTwoPi);
    if (!r) return std::unexpected(errors::numeric_domain());
    angle = *r;
    if (++steps == kTotalLimit) return range_error("FixAngle range");
  }
  return angle;
}

namespace {

// Where the polynomial runs in doubles: every step's operands and result are
// normal floats there, and each sum's operands stand in a known order.
constexpr float kFastLow = 0x1p-32F;
bool fast_kernel(float x) {
  return x >= kFastLow && x <= kHalfPi;
}

enum class SineFault { None, Numeric, Range };

#if defined(__SSE2__)

// ffsin in doubles, each holding a float's value exactly: the same bits as the
// console steps, without the round trips through floats. The operations work
// on both lanes, so that rotation_matrix takes a cosine and a sine at once; a
// single value has 0 in its upper lane.

constexpr __m128d both(double v) {
  return __m128d{v, v};
}
constexpr __m128d both_bits(std::uint64_t v) {
  return both(std::bit_cast<double>(v));
}
constexpr double cut_away(float c);

// The fraction bits below a float's, all set: just under half a unit of the
// float in a double that holds one.
constexpr std::uint64_t kCutBits = 0x0FFF'FFFFULL;

// The steps' constants, alike in both lanes.
struct alignas(16) Constants {
  __m128d float_bits = both_bits(0xFFFF'FFFF'E000'0000ULL);  // sign, exponent, a float's fraction
  __m128d magnitude = both_bits(0x7FFF'FFFF'FFFF'FFFFULL);
  __m128d binade = both_bits(0x7FF0'0000'0000'0000ULL);
  __m128d cut = both_bits(kCutBits);
  __m128d sign = both(-0.0);
  __m128d lane1_sign = {0.0, -0.0};
  __m128d lane0_sign = {-0.0, 0.0};
  __m128d two = both(2.0);
  __m128d minus_two = both(-2.0);
  __m128d minus_two_two_pi = both(-2.0 - static_cast<double>(kTwoPi));
  __m128d four = both(4.0);
  __m128d sixteen = both(16.0);
  __m128d minus_half = both(-0.5);
  __m128d minus_two_pi = both(-static_cast<double>(kTwoPi));
  __m128d two_pi = both(kTwoPi);
  __m128d four_pi = both(2.0 * static_cast<double>(kTwoPi));
  __m128d pi = both(kPi);
  __m128d half_pi = both(kHalfPi);
  __m128d three_half_pi = both(kThreeHalfPi);
  __m128d fast_low = both(kFastLow);
  // The polynomial's coefficients; the sums' ones moved away from zero by
  // just under half a unit (see kernel_fast).
  __m128d c9 = both(kC9);
  __m128d c7_cut = both(cut_away(kC7));
  __m128d c5_cut = both(cut_away(kC5));
  __m128d c3_cut = both(cut_away(kC3));
};

constexpr double cut_away(float c) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(static_cast<double>(c)) | kCutBits);
}

constexpr Constants kConstants{};

// The table through a reference the compiler does not see into: each
// constant is then one memory operand, where GCC builds a known one with a
// load and a broadcast at every use.
const Constants& constants() {
  const Constants* table = &kConstants;
#if defined(__GNUC__)
  asm("" : "+r"(table));
#endif
  return *table;
}

[[gnu::always_inline]] inline __m128d magnitude(__m128d v, const Constants& k) {
  return _mm_and_pd(v, k.magnitude);
}
[[gnu::always_inline]] inline __m128d truncated(__m128d v, const Constants& k) {
  return _mm_and_pd(v, k.float_bits);
}
[[gnu::always_inline]] inline __m128d select(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
// Lane 0 narrowed by the two-lane conversion, which needs no register
// cleared first; widened with 0 in the other lane, which the two-lane steps
// run on too.
[[gnu::always_inline]] inline float narrow(__m128d v) {
  return _mm_cvtss_f32(_mm_cvtpd_ps(v));
}
[[gnu::always_inline]] inline __m128d widen(float v) {
  return _mm_cvtss_sd(_mm_setzero_pd(), ps2fpu::detail::lane(v));
}

// The console sum of x and y, floats' values that are normal or zero. Of
// other signs, the operand two or more binades above the other cuts it at half
// of its own unit: the truncated sum is then that of the two with the larger
// moved away from zero by just under half a unit, its cut bits set (exact up
// to 29 binades apart; further apart the double rounding stays inside the
// unit).
[[gnu::always_inline]] inline __m128d add_values(__m128d x, __m128d y, const Constants& k) {
  const __m128i sign = _mm_srai_epi32(_mm_castpd_si128(_mm_xor_pd(x, y)), 31);
  const __m128d cut =
      _mm_and_pd(_mm_castsi128_pd(_mm_shuffle_epi32(sign, _MM_SHUFFLE(3, 3, 1, 1))), k.cut);
  const __m128d x_above =
      _mm_cmpnlt_pd(magnitude(x, k), _mm_mul_pd(_mm_and_pd(y, k.binade), k.four));
  const __m128d y_above =
      _mm_cmpnlt_pd(magnitude(y, k), _mm_mul_pd(_mm_and_pd(x, k.binade), k.four));
  return truncated(
      _mm_add_pd(_mm_or_pd(x, _mm_and_pd(x_above, cut)), _mm_or_pd(y, _mm_and_pd(y_above, cut))),
      k);
}

// The console product of floats' values whose product is normal or zero: the
// exact product with the fraction bits below a float's dropped.
[[gnu::always_inline]] inline __m128d mul_values(__m128d x, __m128d y, const Constants& k) {
  return truncated(_mm_mul_pd(x, y), k);
}

[[gnu::always_inline]] inline __m128d negated(__m128d x, const Constants& k) {
  return _mm_xor_pd(x, k.sign);
}

// One whole turn towards [0, 2 pi): 2 pi of the other sign added to x, as
// add_values with the binades known: the turn cuts x below two, x cuts the
// turn from 16 on.
[[gnu::always_inline]] inline __m128d turn(__m128d x, const Constants& k) {
  const __m128d turn_k = _mm_xor_pd(k.minus_two_pi, _mm_and_pd(x, k.sign));
  const __m128d cut_k = _mm_and_pd(_mm_cmplt_pd(magnitude(x, k), k.two), k.cut);
  const __m128d cut_x = _mm_and_pd(_mm_cmpnlt_pd(magnitude(x, k), k.sixteen), k.cut);
  return truncated(_mm_add_pd(_mm_or_pd(x, cut_x), _mm_or_pd(turn_k, cut_k)), k);
}

// An angle in [0, 2 pi) folded into [0, pi/2] without a branch: its
// distance to 0 below pi/2, to pi below 3 pi/2 and to 2 pi above (the
// console's x, pi - x, x - pi and 2 pi - x), the sine's sign flipping from pi
// on (`flip`). Each difference is exact, as the console's: its operands lie
// within a factor of two of each other, or it has no bits below the smaller
// one's.
[[gnu::always_inline]] inline __m128d fold(__m128d x, __m128d& flip, const Constants& k) {
  flip = _mm_cmpnlt_pd(x, k.pi);
  const __m128d centre = _mm_max_pd(_mm_and_pd(_mm_cmpnlt_pd(x, k.half_pi), k.pi),
                                    _mm_and_pd(_mm_cmpnlt_pd(x, k.three_half_pi), k.two_pi));
  return magnitude(_mm_sub_pd(x, centre), k);
}

// The polynomial for x in [kFastLow, pi/2]. In the three sums with a
// coefficient, the product is at least four binades below the coefficient and
// of the other sign: the coefficient moved away from zero by just under half a
// unit, as in add_values. The last sum, x + x * t, has x >= 0 >= x * t with x
// the larger; the cut applies when they are two or more binades apart.
[[gnu::always_inline]] inline __m128d kernel_fast(__m128d x, const Constants& k) {
  const __m128d s = mul_values(x, x, k);
  __m128d t = mul_values(s, k.c9, k);
  t = truncated(_mm_add_pd(t, k.c7_cut), k);
  t = truncated(_mm_add_pd(mul_values(t, s, k), k.c5_cut), k);
  t = truncated(_mm_add_pd(mul_values(t, s, k), k.c3_cut), k);
  t = mul_values(s, t, k);
  const __m128d m = mul_values(x, t, k);
  // Two or more binades apart: |x * t| below half of x's binade.
  const __m128d binade = _mm_and_pd(x, k.binade);
  const __m128d apart = _mm_cmplt_pd(_mm_mul_pd(binade, k.minus_half), m);
  return truncated(_mm_add_pd(_mm_or_pd(x, _mm_and_pd(apart, k.cut)), m), k);
}

#endif

// The polynomial; false when a step fails.
bool kernel(float x, float& result) {
#if defined(__SSE2__)
  if (fast_kernel(x)) [[likely]] {
    const Constants& k = constants();
    result = narrow(kernel_fast(widen(x), k));
    return true;
  }
#endif
  Exact e;
  const float s = e.mul(x, x);
  float t = e.add(e.mul(s, kC9), kC7);
  t = e.add(e.mul(t, s), kC5);
  t = e.add(e.mul(t, s), kC3);
  t = e.mul(s, t);
  result = e.add(x, e.mul(x, t));
  return !e.failed;
}

#if defined(__SSE2__)

// Angles below this in magnitude, and their cosines' shifted angles (below
// 4.5 pi), come into [0, 2 pi] in two whole turns.
constexpr float kTwoTurns = std::bit_cast<float>(0x4149'0FDBU);  // 4 pi

// Two whole turns of an angle that kTwoTurns bounds (`shifted` for a
// cosine's), without a branch: the first exact, as the console's, below -2 pi
// and from 4 pi on (its operands lie within a binade of each other and its sum
// needs no more bits), then a second turn that adds 2 pi below 0 (cut above -2)
// and -2 pi from 2 pi on. The second turn's conditions on
// the first's result are read from x: the turned angle lies below 0 exactly
// where x does, above -2 where x lies above -2 or in (-2 - 2 pi, -2 pi), and
// from 2 pi on where x does.
template <bool shifted>
[[gnu::always_inline]] inline __m128d two_turns(__m128d x, const Constants& k) {
  const __m128d below_turn = _mm_cmplt_pd(x, k.minus_two_pi);
  __m128d first = _mm_and_pd(below_turn, k.two_pi);
  if constexpr (shifted)
    first = _mm_or_pd(first, _mm_and_pd(_mm_cmpnlt_pd(x, k.four_pi), k.minus_two_pi));
  const __m128d cut = _mm_or_pd(_mm_cmplt_pd(k.minus_two, x),
                                _mm_and_pd(below_turn, _mm_cmplt_pd(k.minus_two_two_pi, x)));
  const __m128d up =
      _mm_and_pd(_mm_cmplt_pd(x, _mm_setzero_pd()), _mm_or_pd(k.two_pi, _mm_and_pd(cut, k.cut)));
  const __m128d down = _mm_and_pd(_mm_cmpnlt_pd(x, k.two_pi), k.minus_two_pi);
  return truncated(_mm_add_pd(_mm_add_pd(x, first), _mm_or_pd(up, down)), k);
}

// The sine of lane 0 of x, a turned angle in [0, 2 pi], where the polynomial
// runs in doubles (false otherwise, nothing written). At 2 pi, which wants
// one more turn, the folded angle is 0, too small for the polynomial.
[[gnu::always_inline]] inline bool sine_turned(__m128d x, float& result, const Constants& k) {
  __m128d flip;
  const __m128d folded = fold(x, flip, k);
  if (_mm_comilt_sd(folded, k.fast_low)) return false;
  result = narrow(_mm_xor_pd(kernel_fast(folded, k), _mm_and_pd(flip, k.sign)));
  return true;
}

// ffsin's steps on a finite angle held in a double, the error as a code. The
// whole turns never fail.
SineFault sine(__m128d x, float& result, const Constants& k) {
  const __m128d zero = _mm_setzero_pd();
  int steps = 0;
  while (_mm_comilt_sd(x, zero)) {
    x = turn(x, k);
    if (++steps == kDownLimit) return SineFault::Range;
  }
  while (_mm_comige_sd(x, k.two_pi)) {
    x = turn(x, k);
    if (++steps == kTotalLimit) return SineFault::Range;
  }
  __m128d flip;
  x = fold(x, flip, k);
  if (_mm_comige_sd(x, k.fast_low)) [[likely]] {
    result = narrow(_mm_xor_pd(kernel_fast(x, k), _mm_and_pd(flip, k.sign)));
    return SineFault::None;
  }
  float s;
  if (!kernel(narrow(x), s)) return SineFault::Numeric;
  result = (_mm_movemask_pd(flip) & 1) != 0 ? -s : s;
  return SineFault::None;
}

SineFault sine(float x, float& result) {
  result = 0.0F;
  if (!std::isfinite(x)) return SineFault::None;
  return sine(widen(x), result, constants());
}

// The sine of x + pi/2. A subnormal x, which the console reads as zero, stays
// inside pi/2's cut, as a zero does.
SineFault cosine(float x, float& result) {
  if (!std::isfinite(x)) return SineFault::Numeric;
  const Constants& k = constants();
  return sine(add_values(widen(x), k.half_pi, k), result, k);
}

// Angles below this in magnitude take at most 41 whole turns: the turn limits
// stay out of reach.
constexpr float kFastAngle = 256.0F;

// rotation_matrix for angles below kFastAngle in magnitude, the cosine and
// sine of each angle in the lanes of one register and the three taken side by
// side; false (nothing written) when a folded angle needs the polynomial's
// steps. Otherwise each cosine and sine is at least 2^-33 in magnitude (half
// its folded angle), so every product of two or three is normal and every sum
// of them zero or a multiple of 2^-123: all normal or zero, as the fast
// products and sums need. Below kTwoTurns the whole turns are taken without a
// branch on the angles.
bool rotation_fast(float pitch, float yaw, float roll, Mat4& out) {
  const Constants& k = constants();
  const float sizes[3] = {std::fabs(pitch), std::fabs(yaw), std::fabs(roll)};
  if (!(sizes[0] < kFastAngle && sizes[1] < kFastAngle && sizes[2] < kFastAngle)) return false;
  const float size = std::max({sizes[0], sizes[1], sizes[2]});
  // [cosine's angle, angle]
  const auto pair = [&k](float angle) {
    const __m128d a = widen(angle);
    return _mm_unpacklo_pd(add_values(a, k.half_pi, k), a);
  };
  __m128d x0 = pair(pitch), x1 = pair(yaw), x2 = pair(roll);
  if (size < kTwoTurns) {
    x0 = two_turns<true>(x0, k);
    x1 = two_turns<true>(x1, k);
    x2 = two_turns<true>(x2, k);
  }
  const auto turns = [&](auto off) {
    for (;;) {
      const __m128d t0 = off(x0), t1 = off(x1), t2 = off(x2);
      if (_mm_movemask_pd(_mm_or_pd(_mm_or_pd(t0, t1), t2)) == 0) break;
      x0 = select(t0, turn(x0, k), x0);
      x1 = select(t1, turn(x1, k), x1);
      x2 = select(t2, turn(x2, k), x2);
    }
  };
  turns([](__m128d x) { return _mm_cmplt_pd(x, _mm_setzero_pd()); });
  turns([&k](__m128d x) { return _mm_cmpnlt_pd(x, k.two_pi); });
  __m128d flip0, flip1, flip2;
  x0 = fold(x0, flip0, k);
  x1 = fold(x1, flip1, k);
  x2 = fold(x2, flip2, k);
  if (_mm_movemask_pd(
          _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(x0, k.fast_low), _mm_cmplt_pd(x1, k.fast_low)),
                    _mm_cmplt_pd(x2, k.fast_low))) != 0) {
    return false;
  }
  // [cos, sin] of each angle
  const __m128d cs0 = _mm_xor_pd(kernel_fast(x0, k), _mm_and_pd(flip0, k.sign));
  const __m128d cs1 = _mm_xor_pd(kernel_fast(x1, k), _mm_and_pd(flip1, k.sign));
  const __m128d cs2 = _mm_xor_pd(kernel_fast(x2, k), _mm_and_pd(flip2, k.sign));
  // [s2, c2]; [c1, c1], [s1, s1], [s1, c1]; [c0, c0], [s0, s0].
  const __m128d sc2 = _mm_shuffle_pd(cs2, cs2, 1);
  const __m128d c1 = _mm_unpacklo_pd(cs1, cs1);
  const __m128d s1 = _mm_unpackhi_pd(cs1, cs1);
  const __m128d sc1 = _mm_shuffle_pd(cs1, cs1, 1);
  const __m128d c0 = _mm_unpacklo_pd(cs0, cs0);
  const __m128d s0 = _mm_unpackhi_pd(cs0, cs0);
  const __m128d pq = mul_values(sc1, s0, k);                          // [p, q]
  const __m128d c1_cs2 = mul_values(c1, cs2, k);                      // [c1 c2, c1 s2]
  const __m128d s1_cs2 = mul_values(s1, cs2, k);                      // [s1 c2, s1 s2]
  const __m128d p_sc2 = mul_values(_mm_unpacklo_pd(pq, pq), sc2, k);  // [p s2, p c2]
  const __m128d q_sc2 = mul_values(_mm_unpackhi_pd(pq, pq), sc2, k);  // [q s2, q c2]
  const __m128d m8_m10 = mul_values(sc1, c0, k);                      // [s1 c0, c1 c0]
  const __m128d c0_sc2 = mul_values(c0, sc2, k);                      // [c0 s2, c0 c2]
  // [m0, m4] = [c1 c2 + p s2, c1 s2 - p c2]
  const __m128d m0_m4 = add_values(c1_cs2, _mm_xor_pd(p_sc2, k.lane1_sign), k);
  // [m2, m6] = [q s2 - s1 c2, -(s1 s2) - q c2]
  const __m128d m2_m6 =
      add_values(_mm_move_sd(negated(s1_cs2, k), q_sc2), negated(_mm_move_sd(q_sc2, s1_cs2), k), k);
  // [m1, m5] = [-(c0 s2), c0 c2]
  const __m128 m1_m5 = _mm_cvtpd_ps(_mm_xor_pd(c0_sc2, k.lane0_sign));
  // The rows in registers, stored whole (the narrowed pairs have zeros above).
  const __m128 m0_m1_m4_m5 = _mm_unpacklo_ps(_mm_cvtpd_ps(m0_m4), m1_m5);
  const __m128 m2_m6f = _mm_cvtpd_ps(m2_m6);
  _mm_storeu_ps(&out[0], _mm_shuffle_ps(m0_m1_m4_m5, m2_m6f, _MM_SHUFFLE(2, 0, 1, 0)));
  _mm_storeu_ps(&out[4], _mm_shuffle_ps(m0_m1_m4_m5, m2_m6f, _MM_SHUFFLE(2, 1, 3, 2)));
  _mm_storeu_ps(&out[8], _mm_unpacklo_ps(_mm_cvtpd_ps(m8_m10), _mm_cvtsd_ss(_mm_setzero_ps(), s0)));
  _mm_storeu_ps(&out[12], _mm_setr_ps(0.0F, 0.0F, 0.0F, 1.0F));
  return true;
}

#else

// ffsin's steps, the error as a code.
SineFault sine(float x, float& result) {
  result = 0.0F;
  if (!std::isfinite(x)) return SineFault::None;
  int steps = 0;
  while (x < 0.0F) {
    const ps2fpu::Result r = ps2fpu::add(x, kTwoPi);
    if (!r) return SineFault::Numeric;
    x = *r;
    if (++steps == kDownLimit) return SineFault::Range;
  }
  while (x >= kTwoPi) {
    const ps2fpu::Result r = ps2fpu::add(x, -kTwoPi);
    if (!r) return SineFault::Numeric;
    x = *r;
    if (++steps == kTotalLimit) return SineFault::Range;
  }
  // Folded into the first quadrant. Each difference's operands lie within a
  // factor of two of each other, so it is exact: the host's is the console's.
  bool negate = false;
  float folded = x;
  if (x < kHalfPi) {
  } else if (x < kPi) {
    folded = kPi - x;
  } else if (x < kThreeHalfPi) {
    folded = x - kPi;
    negate = true;
  } else {
    folded = kTwoPi - x;
    negate = true;
  }
  float s;
  if (!kernel(folded, s)) return SineFault::Numeric;
  result = negate ? -s : s;
  return SineFault::None;
}

// The sine of x + pi/2.
SineFault cosine(float x, float& result) {
  const ps2fpu::Result shifted = ps2fpu::add(x, kHalfPi);
  if (!shifted) return SineFault::Numeric;
  return sine(*shifted, result);
}

#endif

std::unexpected<std::string> sine_error(SineFault fault) {
  if (fault == SineFault::Range) return range_error("ffsin range");
  return std::unexpected(errors::numeric_domain());
}

}  // namespace

std::expected<float, std::string> sin_kernel(float x) {
  float r;
  if (!kernel(x, r)) return std::unexpected(errors::numeric_domain());
  return r;
}

namespace {

// ffsin and ffcos through the console steps, with the errors' texts.
[[gnu::noinline, gnu::cold]] std::expected<float, std::string> sine_steps(float x) {
  float r;
  if (const SineFault fault = sine(x, r); fault != SineFault::None) return sine_error(fault);
  return r;
}
[[gnu::noinline, gnu::cold]] std::expected<float, std::string> cosine_steps(float x) {
  float r;
  if (const SineFault fault = cosine(x, r); fault != SineFault::None) return sine_error(fault);
  return r;
}

}  // namespace

// The fast paths return without a frame; the steps are a tail call.
std::expected<float, std::string> ffsin(float x) {
#if defined(__SSE2__)
  if (float r; std::fabs(x) < kTwoTurns &&
               sine_turned(two_turns<false>(widen(x), constants()), r, constants())) [[likely]]
    return r;
#endif
  return sine_steps(x);
}

std::expected<float, std::string> ffcos(float x) {
#if defined(__SSE2__)
  if (std::fabs(x) < kTwoTurns) [[likely]] {
    const Constants& k = constants();
    if (float r; sine_turned(two_turns<true>(add_values(widen(x), k.half_pi, k), k), r, k))
      return r;
  }
#endif
  return cosine_steps(x);
}

std::expected<Mat4, std::string> rotation_matrix(float pitch, float yaw, float roll) {
#if defined(__SSE2__)
  if (Mat4 m; rotation_fast(pitch, yaw, roll, m)) [[likely]]
    return m;
#endif
  float trig[6];
  const float angles[3] = {pitch, yaw, roll};
  for (std::size_t i = 0; i < 3; ++i) {
    if (const SineFault f = cosine(angles[i], trig[2 * i]); f != SineFault::None)
      return sine_error(f);
    if (const SineFault f = sine(angles[i], trig[2 * i + 1]); f != SineFault::None)
      return sine_error(f);
  }
  const auto [c0, s0, c1, s1, c2, s2] = trig;
  Exact e;
  Mat4 m{};
  const float p = e.mul(s1, s0);
  m[0] = e.add(e.mul(c1, c2), e.mul(p, s2));
  m[4] = e.sub(e.mul(c1, s2), e.mul(p, c2));
  m[8] = e.mul(s1, c0);
  const float q = e.mul(c1, s0);
  m[2] = e.sub(e.mul(q, s2), e.mul(s1, c2));
  m[6] = e.sub(-e.mul(s1, s2), e.mul(q, c2));
  m[10] = e.mul(c1, c0);
  m[1] = -e.mul(c0, s2);
  m[5] = e.mul(c0, c2);
  m[9] = s0;
  m[15] = 1.0F;
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return m;
}

std::expected<float, std::string> heading_to(const Vec3& target, const Vec3& origin) {
  Exact e;
  const float dx = e.sub(target[0], origin[0]);
  const float dz = e.sub(target[2], origin[2]);
  if (e.failed) return fail_numeric();
  const float adz = collision::detail::abs(dz);
  const float floor = 0.001F < adz || std::isnan(adz) ? adz : 0.001F;
  const ps2fpu::Result at = libm::atan2f(collision::detail::abs(dx), floor);
  if (!at) return fail_numeric();
  float a = *at;
  if (dz >= 0.0F) {
    if (dx < 0.0F) a = -a;
  } else {
    a = dx >= 0.0F ? e.add(-a, kPi) : e.add(a, kPi);
    if (e.failed) return fail_numeric();
  }
  return FixAngle(a);
}

std::expected<Mat4, std::string> object_matrix(const PlacedObject& object) {
  const std::expected<float, std::string> pitch = FixAngle(-object.angles[0]);
  if (!pitch) return std::unexpected(pitch.error());
  const ps2fpu::Result turned = ps2fpu::add(object.angles[1], kPi);
  if (!turned) return std::unexpected(std::string("UnsupportedNumericDomain"));
  const std::expected<float, std::string> yaw = FixAngle(*turned);
  if (!yaw) return std::unexpected(yaw.error());
  std::expected<Mat4, std::string> m = rotation_matrix(*pitch, *yaw, object.angles[2]);
  if (!m) return m;
  (*m)[12] = object.position[0];
  (*m)[13] = object.position[1];
  (*m)[14] = object.position[2];
  (*m)[15] = 1.0F;
  return m;
}

std::expected<void, std::string> rotate_matrix_axes(Mat3& m, float angle, std::size_t i,
                                                    std::size_t j) {
  ZEF_ASSERT(i < 3 && j < 3, "matrix column");
  if (std::fabs(angle) < 0.0001F) return {};
  const auto fail = [] {
    return std::unexpected(std::string("numeric domain: UnsupportedNumericDomain"));
  };
  const ps2fpu::Result s = libm::sinf(angle);
  if (!s) return fail();
  const ps2fpu::Result c = libm::cosf(angle);
  if (!c) return fail();
  for (std::size_t r = 0; r < 3; ++r) {
    Exact e;
    const float u = m[3 * r + i];
    const float v = m[3 * r + j];
    const float ni = e.sub(e.mul(u, *c), e.mul(*s, v));
    const float nj = e.add(e.mul(v, *c), e.mul(*s, u));
    if (e.failed) return fail();
    m[3 * r + i] = ni;
    m[3 * r + j] = nj;
  }
  return {};
}

std::expected<void, std::string> rotate_matrix_x(Mat3& m, float angle) {
  return rotate_matrix_axes(m, angle, 1, 2);
}

Mat3 direction_matrix(const Vec3& dir, float roll) {
  const float h = std::sqrt(dir[2] * dir[2] + dir[0] * dir[0]);
  const float pitch = 0.5F * std::atan2(dir[1], h);
  const float yaw = std::atan2(dir[0], dir[2]);
  Mat3 out = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
  if (const std::expected<Mat4, std::string> m = rotation_matrix(pitch, yaw, 0.0F)) {
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = 0; c < 3; ++c) out[3 * r + c] = (*m)[4 * r + c];
  }
  (void)rotate_matrix_axes(out, roll, 1, 2);
  return out;
}

std::optional<Pose> blend_pose(const Pose& a, const Pose& b, float fraction, bool mirror) {
  if (!is_plain(fraction) || !std::ranges::all_of(a, is_plain) || !std::ranges::all_of(b, is_plain))
    return std::nullopt;
  Pose out = a;
  Exact e;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (a[k] == b[k]) continue;
    float d = e.sub(b[k], a[k]);
    if (k < 3) {
      if (d > kPi) d = e.sub(d, kTwoPi);
      if (d <= -kPi) d = e.add(d, kTwoPi);
    }
    out[k] = e.add(e.mul(d, fraction), a[k]);
  }
  if (e.failed) return std::nullopt;
  if (mirror)
    for (std::size_t k : {1U, 2U, 3U, 6U}) out[k] = -out[k];
  return out;
}

std::int32_t first_named(std::span<const std::string_view> names, std::string_view name) {
  const auto found = std::ranges::find(names, name);
  return found == names.end() ? -1 : static_cast<std::int32_t>(found - names.begin());
}

std::array<std::pair<std::int32_t, std::int16_t>, kActionSlots> enemy_anim_slots(
    std::span<const NamedValue> entries) {
  static_assert(kActionSlots == kEnemyActions);
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const NamedValue& n : entries) names.emplace_back(n.name);
  std::array<std::pair<std::int32_t, std::int16_t>, kActionSlots> slots{};
  for (std::size_t k = 0; k < kActionSlots; ++k) {
    const std::int32_t at = first_named(names, kEnemyActionNames[k]);
    slots[k] = at < 0 ? std::pair<std::int32_t, std::int16_t>{-1, 0}
                      : std::pair{at, entries[static_cast<std::size_t>(at)].value};
  }
  return slots;
}

}  // namespace zef::core::enemy_ai
