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
#include "zef/core/game/setup_models.hpp"
#include "zef/core/libm.hpp"
#include "zef/core/ps2fpu.hpp"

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
// console steps, without the round trips through floats.

__m128d bits64(std::uint64_t v) {
  return _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(v)));
}
__m128d dbl(double v) {
  return _mm_set_sd(v);
}
// The fraction bits below a float's, all set: just under half a unit of the
// float in a double that holds one.
constexpr std::uint64_t kCutBits = 0x0FFF'FFFFULL;

using ps2fpu::detail::truncate;

// The polynomial for x in [kFastLow, pi/2]. A product of two floats is exact
// in a double, and dropping its low 29 fraction bits truncates it to the
// float. In the three sums with a coefficient, the product is at least four
// binades below the coefficient and of the other sign: the coefficient moved
// away from zero by just under half a unit, as in add_values. The last sum,
// x + x * t, has x >= 0 >= x * t with x the larger; the cut applies when they
// are two or more binades apart.
constexpr double cut_away(float c) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(static_cast<double>(c)) | kCutBits);
}
constexpr double kC7Cut = cut_away(kC7);
constexpr double kC5Cut = cut_away(kC5);
constexpr double kC3Cut = cut_away(kC3);

__m128d kernel_fast(__m128d x) {
  const __m128d s = truncate(_mm_mul_sd(x, x));
  __m128d t = truncate(_mm_mul_sd(s, dbl(static_cast<double>(kC9))));
  t = truncate(_mm_add_sd(t, dbl(kC7Cut)));
  t = truncate(_mm_add_sd(truncate(_mm_mul_sd(t, s)), dbl(kC5Cut)));
  t = truncate(_mm_add_sd(truncate(_mm_mul_sd(t, s)), dbl(kC3Cut)));
  t = truncate(_mm_mul_sd(s, t));
  const __m128d m = truncate(_mm_mul_sd(x, t));
  // Two or more binades apart: |x * t| below half of x's binade.
  const __m128d binade = _mm_and_pd(x, bits64(0x7FF0'0000'0000'0000ULL));
  const __m128d apart = _mm_cmplt_sd(_mm_mul_sd(binade, dbl(-0.5)), m);
  const __m128d cut = _mm_and_pd(apart, bits64(kCutBits));
  return truncate(_mm_add_sd(_mm_or_pd(x, cut), m));
}

float narrow(__m128d v) {
  return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), v));
}
__m128d widen(float v) {
  return _mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(v));
}

#endif

// The polynomial; false when a step fails.
bool kernel(float x, float& result) {
#if defined(__SSE2__)
  if (fast_kernel(x)) [[likely]] {
    result = narrow(kernel_fast(widen(x)));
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

// ffsin's steps on a finite angle held in a double, the error as a code. The
// whole turns never fail; each folding difference has operands within a
// factor of two of each other, so it is exact.
// One whole turn towards [0, 2 pi): 2 pi of the other sign added to x, as
// add_values, with the binades known: the turn cuts x below two, x cuts the
// turn from 16 on.
__m128d turn(__m128d x) {
  const __m128d magnitude = _mm_and_pd(x, bits64(0x7FFF'FFFF'FFFF'FFFFULL));
  const __m128d k = _mm_xor_pd(dbl(-static_cast<double>(kTwoPi)), _mm_and_pd(x, dbl(-0.0)));
  const __m128d cut = bits64(kCutBits);
  const __m128d cut_k = _mm_and_pd(_mm_cmplt_sd(magnitude, dbl(2.0)), cut);
  const __m128d cut_x = _mm_and_pd(_mm_cmpnlt_sd(magnitude, dbl(16.0)), cut);
  return truncate(_mm_add_sd(_mm_or_pd(x, cut_x), _mm_or_pd(k, cut_k)));
}

SineFault sine(__m128d x, float& result) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d two_pi = dbl(kTwoPi);
  int steps = 0;
  while (_mm_comilt_sd(x, zero)) {
    x = turn(x);
    if (++steps == kDownLimit) return SineFault::Range;
  }
  while (_mm_comige_sd(x, two_pi)) {
    x = turn(x);
    if (++steps == kTotalLimit) return SineFault::Range;
  }
  // Folded into [0, pi/2] without a branch: t is x - pi from pi on (where the
  // sine's sign flips), and the result pi - t in the quadrants that mirror.
  // Each difference is exact, as the console's: its operands lie within a
  // factor of two of each other, or it has no bits below the smaller one's.
  const __m128d flip = _mm_cmpnlt_sd(x, dbl(kPi));
  const __m128d t = _mm_sub_sd(x, _mm_and_pd(flip, dbl(kPi)));
  const __m128d mirror =
      _mm_or_pd(_mm_and_pd(_mm_cmpnlt_sd(x, dbl(kHalfPi)), _mm_cmplt_sd(x, dbl(kPi))),
                _mm_cmpnlt_sd(x, dbl(kThreeHalfPi)));
  x = _mm_or_pd(_mm_and_pd(mirror, _mm_sub_sd(dbl(kPi), t)), _mm_andnot_pd(mirror, t));
  float s;
  if (_mm_comige_sd(x, dbl(kFastLow))) [[likely]] {
    s = narrow(kernel_fast(x));
  } else if (!kernel(narrow(x), s)) {
    return SineFault::Numeric;
  }
  const __m128 sign = _mm_and_ps(_mm_castpd_ps(flip), _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)));
  result = _mm_cvtss_f32(_mm_xor_ps(_mm_set_ss(s), sign));
  return SineFault::None;
}

SineFault sine(float x, float& result) {
  result = 0.0F;
  if (!std::isfinite(x)) return SineFault::None;
  return sine(widen(x), result);
}

// The console sum of x and y, floats' values that are normal or zero. Of
// other signs, the operand two or more binades above the other cuts it at half
// of its own unit: the truncated sum is then that of the two with the larger
// moved away from zero by just under half a unit, its cut bits set (exact up
// to 29 binades apart; further apart the double rounding stays inside the
// unit).
__m128d add_values(__m128d x, __m128d y) {
  const __m128d magnitude = bits64(0x7FFF'FFFF'FFFF'FFFFULL);
  const __m128d binade = bits64(0x7FF0'0000'0000'0000ULL);
  const __m128i sign = _mm_srai_epi32(_mm_castpd_si128(_mm_xor_pd(x, y)), 31);
  const __m128d cut = _mm_and_pd(_mm_castsi128_pd(_mm_shuffle_epi32(sign, _MM_SHUFFLE(1, 1, 1, 1))),
                                 bits64(kCutBits));
  const __m128d x_above = _mm_cmpnlt_sd(_mm_and_pd(x, magnitude),
                                        _mm_mul_sd(_mm_and_pd(y, binade), dbl(4.0)));
  const __m128d y_above = _mm_cmpnlt_sd(_mm_and_pd(y, magnitude),
                                        _mm_mul_sd(_mm_and_pd(x, binade), dbl(4.0)));
  return truncate(_mm_add_sd(_mm_or_pd(x, _mm_and_pd(x_above, cut)),
                             _mm_or_pd(y, _mm_and_pd(y_above, cut))));
}

// The console product of floats' values whose product is normal or zero.
__m128d mul_values(__m128d x, __m128d y) {
  return truncate(_mm_mul_sd(x, y));
}

__m128d negated(__m128d x) {
  return _mm_xor_pd(x, dbl(-0.0));
}

// Zero or normal.
bool plain(__m128d v) {
  const __m128d magnitude = _mm_and_pd(v, bits64(0x7FFF'FFFF'FFFF'FFFFULL));
  return !_mm_comigt_sd(magnitude, _mm_setzero_pd()) || _mm_comige_sd(magnitude, dbl(0x1p-126));
}

// rotation_matrix's products and sums of its sines and cosines, when each of
// them is zero or at least 2^-40 in magnitude (every product, of two or three,
// is then normal or zero) and the four sums come out normal or zero.
bool rotation_fast(const float (&trig)[6], Mat4& m) {
  __m128d v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    if (trig[i] != 0.0F && std::fabs(trig[i]) < 0x1p-40F) return false;
    v[i] = widen(trig[i]);
  }
  const auto [c0, s0, c1, s1, c2, s2] = v;
  const __m128d p = mul_values(s1, s0);
  const __m128d q = mul_values(c1, s0);
  const __m128d m0 = add_values(mul_values(c1, c2), mul_values(p, s2));
  const __m128d m4 = add_values(mul_values(c1, s2), negated(mul_values(p, c2)));
  const __m128d m2 = add_values(mul_values(q, s2), negated(mul_values(s1, c2)));
  const __m128d m6 = add_values(negated(mul_values(s1, s2)), negated(mul_values(q, c2)));
  if (!(plain(m0) && plain(m4) && plain(m2) && plain(m6))) return false;
  m = Mat4{};
  m[0] = narrow(m0);
  m[4] = narrow(m4);
  m[8] = narrow(mul_values(s1, c0));
  m[2] = narrow(m2);
  m[6] = narrow(m6);
  m[10] = narrow(mul_values(c1, c0));
  m[1] = -narrow(mul_values(c0, s2));
  m[5] = narrow(mul_values(c0, c2));
  m[9] = trig[1];
  m[15] = 1.0F;
  return true;
}

// The sine of x + pi/2.
SineFault cosine(float x, float& result) {
  if (!std::isfinite(x)) return SineFault::Numeric;
  return sine(add_values(widen(x), dbl(kHalfPi)), result);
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

std::expected<float, std::string> ffsin(float x) {
  float r;
  if (const SineFault fault = sine(x, r); fault != SineFault::None) return sine_error(fault);
  return r;
}

std::expected<float, std::string> ffcos(float x) {
  float r;
  if (const SineFault fault = cosine(x, r); fault != SineFault::None) return sine_error(fault);
  return r;
}

std::expected<Mat4, std::string> rotation_matrix(float pitch, float yaw, float roll) {
  float trig[6];
  const float angles[3] = {pitch, yaw, roll};
  for (std::size_t i = 0; i < 3; ++i) {
    if (const SineFault f = cosine(angles[i], trig[2 * i]); f != SineFault::None)
      return sine_error(f);
    if (const SineFault f = sine(angles[i], trig[2 * i + 1]); f != SineFault::None)
      return sine_error(f);
  }
  Mat4 m{};
#if defined(__SSE2__)
  if (rotation_fast(trig, m)) [[likely]]
    return m;
#endif
  const auto [c0, s0, c1, s1, c2, s2] = trig;
  Exact e;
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
