/*
 * Computes single-precision sine, cosine, tangent, arccosine and arctangent with the arithmetic of
 * ps2fpu, so that results match the console bit for bit. sinf, cosf and tanf pass small arguments
 * straight to a kernel polynomial; larger ones first go through rem_pio2f, whose quadrant number
 * picks the kernel and the sign. The inverse functions reduce their argument by identities before
 * evaluating a polynomial or a ratio of two. Thresholds are compared on raw bit patterns with the
 * sign removed, which orders finite floats by magnitude. A Steps object collects failures within a
 * routine, and the order of operations matters because each step rounds.
 */
#include "zef/core/math/libm.hpp"

#include <cmath>
#include <initializer_list>

#include "zef/base/fault.hpp"

namespace zef::core::libm {

namespace {

constexpr std::uint32_t kSignBit = 0x8000'0000U;
constexpr std::uint32_t kMaxFinite = 0x7f7f'ffffU;

std::uint32_t bits_of(float v) {
  return std::bit_cast<std::uint32_t>(v);
}
std::int32_t signed_bits(float v) {
  return std::bit_cast<std::int32_t>(v);
}
std::uint32_t abs_bits(float v) {
  return bits_of(v) & ~kSignBit;
}
std::int32_t exponent_of(float v) {
  return static_cast<std::int32_t>((bits_of(v) >> 23) & 0xff);
}

// Flips the sign bit; never fails.
float neg(float v) {
  return bits(bits_of(v) ^ kSignBit);
}
float abs(float v) {
  return bits(abs_bits(v));
}
float clear_low12(float v) {
  return bits(bits_of(v) & 0xffff'f000U);
}

std::unexpected<UnsupportedNumericDomain> fail() {
  return std::unexpected(UnsupportedNumericDomain{});
}

// Console-exact steps with a sticky failure: once a step fails, later steps
// see zeros and the routine's result is the failure. Every step is pure, so
// the outcome equals stopping at the first failure.
class Steps {
 public:
  float add(float a, float b) { return take(ps2fpu::add(a, b)); }
  // Subtraction is addition of the negated operand, so both go through the same ps2fpu routine.
  float sub(float a, float b) { return take(ps2fpu::add(a, neg(b))); }
  float mul(float a, float b) { return take(ps2fpu::mul(a, b)); }
  float div(float a, float b) { return take(ps2fpu::div(a, b)); }
  float take(const Result& r) {
    if (r) return *r;
    failed_ = true;
    return 0.0f;
  }

  bool failed() const { return failed_; }
  Result result(float v) const {
    if (failed_) return fail();
    return v;
  }

 private:
  bool failed_ = false;
};

// c[n-1] + z * (c[n-2] + ... + z * c[0]) with the coefficients innermost
// first: each step is c[i] + z * (the previous value), never reassociated.
float horner(Steps& s, float z, std::initializer_list<float> innermost_first) {
  const float* c = innermost_first.begin();
  float acc = *c;
  for (++c; c != innermost_first.end(); ++c) acc = s.add(*c, s.mul(z, acc));
  return acc;
}

// Indexes for tan_poly, which walks them from the back: with innermost 11 the odd set is applied
// as 11, 9, 7, 5, 3, 1.
constexpr std::size_t kTanOdd[5] = {1, 3, 5, 7, 9};
constexpr std::size_t kTanEven[5] = {2, 4, 6, 8, 10};

}  // namespace

// Cosine of x + y, where y is the small tail left by range reduction. Expects |x| to be no more
// than about pi/4.
Result kernel_cosf(float x, float y) {
  const std::uint32_t ix = abs_bits(x);
  // Below 2^-27 the squared term is too small to change 1.0.
  if (ix < 0x3200'0000U) return 1.0f;
  Steps s;
  const float z = s.mul(x, x);
  const float r = s.mul(z, horner(s, z, {kC6, kC5, kC4, kC3, kC2, kC1}));
  const float d = s.sub(s.mul(z, r), s.mul(x, y));
  const float h = s.mul(0.5f, z);
  if (ix < 0x3e99'999aU) return s.result(s.sub(1.0f, s.sub(h, d)));
  // Taking 2 from the exponent field divides by 4. Moving qx out of both 1 and h limits the
  // rounding error of 1 - h: for x = 0.5, qx and h are both 0.125, leaving 0.875 plus the small
  // correction d.
  const float qx = ix > 0x3f48'0000U ? 0.28125f : bits(ix - 0x0100'0000U);
  return s.result(s.sub(s.sub(1.0f, qx), s.sub(s.sub(h, qx), d)));
}

Result kernel_sinf(float x, float y, bool with_tail) {
  const std::uint32_t ix = abs_bits(x);
  if (ix < 0x3200'0000U) return x;
  Steps s;
  const float z = s.mul(x, x);
  const float v = s.mul(z, x);
  const float r = horner(s, z, {kS6, kS5, kS4, kS3, kS2});
  // Without a tail y is ignored, and the shorter formula rounds differently from the one below
  // with y = 0, so the two are not interchangeable.
  if (!with_tail) return s.result(s.add(x, s.mul(v, s.add(kS1, s.mul(z, r)))));
  const float inner = s.sub(s.mul(0.5f, y), s.mul(v, r));
  return s.result(s.sub(x, s.sub(s.sub(s.mul(z, inner), y), s.mul(v, kS1))));
}

Result tan_poly(std::span<const float, 13> table, float w, std::size_t innermost,
                std::span<const std::size_t, 5> others) {
  ZEF_ASSERT(innermost < table.size(), "tan_poly coefficient index out of range");
  Steps s;
  float acc = table[innermost];
  for (std::size_t i = others.size(); i-- > 0;) {
    ZEF_ASSERT(others[i] < table.size(), "tan_poly coefficient index out of range");
    acc = s.add(s.mul(acc, w), table[others[i]]);
  }
  return s.result(acc);
}

// Returns tan(x + y) when k is 1 and -1/tan(x + y) when k is -1, which is what tanf needs in odd
// quadrants.
Result kernel_tanf(float x, float y, std::int32_t k) {
  const std::int32_t hx = signed_bits(x);
  const std::uint32_t ix = abs_bits(x);
  if (ix < 0x3180'0000U) {
    // The reciprocal of zero has no finite value, so this must be caught before the division
    // below.
    if (ix == 0 && k == -1) return fail();
    if (k == 1) return x;
    return ps2fpu::div(-1.0f, x);
  }
  Steps s;
  const bool big = ix >= 0x3f2c'a140U;
  if (big) {
    // The tail is measured against x, so its sign has to follow when x is replaced by pi/4 - |x|.
    const float y_signed = hx < 0 ? y : neg(y);
    x = s.add(s.sub(kPio4, abs(x)), s.add(kPio4Lo, y_signed));
    y = 0.0f;
  }
  const float z = s.mul(x, x);
  const float w = s.mul(z, z);
  const float sx = s.mul(z, x);
  const float ro = s.take(tan_poly(kTanT, w, 11, kTanOdd));
  const float ve = s.mul(z, s.take(tan_poly(kTanT, w, 12, kTanEven)));
  float r = s.add(y, s.mul(z, s.add(s.mul(sx, s.add(ro, ve)), y)));
  r = s.add(r, s.mul(kTanT[0], sx));
  const float wv = s.add(x, r);
  if (big) {
    const float v = static_cast<float>(k);
    // With w = x + r as the tangent of the complement, this evaluates (1 - w) / (1 + w) for k = 1
    // and its negative reciprocal for k = -1. The sign lost through abs(x) is put back by sg.
    const float t = s.sub(x, s.sub(s.div(s.mul(wv, wv), s.add(wv, v)), r));
    const float sg = hx < 0 ? -1.0f : 1.0f;
    return s.result(s.mul(sg, s.sub(v, s.add(t, t))));
  }
  if (k == 1) return s.result(wv);
  // -1 / (x + r) computed accurately.
  const float zh = clear_low12(wv);
  // The part of x + r that zh lost when its low bits were cleared.
  const float v = s.sub(r, s.sub(zh, x));
  const float a = s.div(-1.0f, wv);
  // Both t and zh keep 12 significant bits, so their product fits in 24 and is exact; the
  // remaining error is then folded in through a.
  const float t = clear_low12(a);
  const float sum = s.add(s.mul(t, zh), 1.0f);
  return s.result(s.add(t, s.mul(a, s.add(sum, s.mul(t, v)))));
}

// Finds n and y0 + y1 so that x is close to n * pi/2 + y0 + y1, where y1 holds the bits that y0
// cannot. Fails for magnitudes above about 201.
std::expected<RemPio2, UnsupportedNumericDomain> rem_pio2f(float x) {
  const std::int32_t hx = signed_bits(x);
  const std::uint32_t ix = abs_bits(x);
  if (ix < 0x3f49'0fd9U) return RemPio2{0, x, 0.0f};
  Steps s;
  if (ix < 0x4016'cbe4U) {
    // This close to pi/2 the first subtraction cancels almost all bits, so a second piece of pi/2
    // is needed to keep precision.
    const bool near = (ix & 0xffff'fff0U) == 0x3fc9'0fd0U;
    RemPio2 out;
    if (hx > 0) {
      float z = s.sub(x, kPio2_1);
      if (!near) {
        out.y0 = s.sub(z, kPio2_1t);
        out.y1 = s.sub(s.sub(z, out.y0), kPio2_1t);
      } else {
        z = s.sub(z, kPio2_2);
        out.y0 = s.sub(z, kPio2_2t);
        out.y1 = s.sub(s.sub(z, out.y0), kPio2_2t);
      }
      out.n = 1;
    } else {
      float z = s.add(x, kPio2_1);
      if (!near) {
        out.y0 = s.add(z, kPio2_1t);
        out.y1 = s.add(s.sub(z, out.y0), kPio2_1t);
      } else {
        z = s.add(z, kPio2_2);
        out.y0 = s.add(z, kPio2_2t);
        out.y1 = s.add(s.sub(z, out.y0), kPio2_2t);
      }
      out.n = -1;
    }
    if (s.failed()) return fail();
    return out;
  }
  if (ix > 0x4349'0f80U) return fail();

  // Medium path: |x| <= 2^7 * pi/2.
  const float t0 = abs(x);
  // t0 * 2/pi + 0.5 is at most 128.5 here, so the conversion is exact and safe.
  const std::int32_t n = static_cast<std::int32_t>(s.add(s.mul(t0, kInvPio2), kHalf));
  if (s.failed()) return fail();
  const float fn = static_cast<float>(n);
  float r = s.sub(t0, s.mul(fn, kPio2_1));
  float w = s.mul(fn, kPio2_1t);
  float y0 = s.sub(r, w);
  // A match in the table means x lies near a multiple of pi/2, where cancellation is possible. The
  // table is indexed by n - 1 and consulted for n below 32; larger n goes to the exponent check
  // directly.
  if (!(n < 32 && (ix & 0xffff'ff00U) != kNpio2Hw[static_cast<std::size_t>(n - 1)])) {
    const std::int32_t j = static_cast<std::int32_t>(ix >> 23);
    // The drop in exponent from x to y0 shows how many leading bits cancelled. Above 8 a second
    // piece of pi/2 is brought in, and above 25 a third.
    std::int32_t i = j - exponent_of(y0);
    if (i > 8) {
      float t = r;
      w = s.mul(fn, kPio2_2);
      r = s.sub(t, w);
      // The inner differences recover what was rounded away in r = t - w, and the tail carries it
      // forward.
      w = s.sub(s.mul(fn, kPio2_2t), s.sub(s.sub(t, r), w));
      y0 = s.sub(r, w);
      i = j - exponent_of(y0);
      if (i > 25) {
        t = r;
        w = s.mul(fn, kPio2_3);
        r = s.sub(t, w);
        w = s.sub(s.mul(fn, kPio2_3t), s.sub(s.sub(t, r), w));
        y0 = s.sub(r, w);
      }
    }
  }
  const float y1 = s.sub(s.sub(r, y0), w);
  if (s.failed()) return fail();
  // The reduction ran on |x|; negating all three parts gives the result for negative x.
  if (hx < 0) return RemPio2{-n, neg(y0), neg(y1)};
  return RemPio2{n, y0, y1};
}

Result cosf(float x) {
  const std::uint32_t ix = abs_bits(x);
  if (ix > kMaxFinite) return fail();
  if (ix < 0x3f49'0fd9U) return kernel_cosf(x, 0.0f);
  const auto red = rem_pio2f(x);
  if (!red) return fail();
  // The mask also works for negative n, as -1 & 3 is 3. For x = 2, n is 1 and y0 about 0.429, so
  // the result is -sin(0.429), about -0.416.
  switch (red->n & 3) {
    case 0:
      return kernel_cosf(red->y0, red->y1);
    case 1: {
      const Result v = kernel_sinf(red->y0, red->y1, true);
      if (!v) return v;
      return neg(*v);
    }
    case 2: {
      const Result v = kernel_cosf(red->y0, red->y1);
      if (!v) return v;
      return neg(*v);
    }
    default:
      return kernel_sinf(red->y0, red->y1, true);
  }
}

Result sinf(float x) {
  const std::uint32_t ix = abs_bits(x);
  if (ix > kMaxFinite) return fail();
  if (ix < 0x3f49'0fd9U) return kernel_sinf(x, 0.0f, false);
  const auto red = rem_pio2f(x);
  if (!red) return fail();
  switch (red->n & 3) {
    case 0:
      return kernel_sinf(red->y0, red->y1, true);
    case 1:
      return kernel_cosf(red->y0, red->y1);
    case 2: {
      const Result v = kernel_sinf(red->y0, red->y1, true);
      if (!v) return v;
      return neg(*v);
    }
    default: {
      const Result v = kernel_cosf(red->y0, red->y1);
      if (!v) return v;
      return neg(*v);
    }
  }
}

Result tanf(float x) {
  const std::uint32_t ix = abs_bits(x);
  if (ix > kMaxFinite) return fail();
  // This limit is two bit patterns above the one in sinf and cosf, so 0x3f490fd9 and 0x3f490fda
  // skip the reduction here.
  if (ix < 0x3f49'0fdbU) return kernel_tanf(x, 0.0f, 1);
  const auto red = rem_pio2f(x);
  if (!red) return fail();
  return kernel_tanf(red->y0, red->y1, (red->n & 1) == 0 ? 1 : -1);
}

Result sqrt_nearest(float z) {
  std::uint32_t u = bits_of(z);
  if (((u >> 23) & 0xff) == 0xff) return fail();
  // Denormal inputs become zero of the same sign, so a tiny negative value passes the next check
  // and gives -0.0.
  if (((u >> 23) & 0xff) == 0) u &= kSignBit;
  if ((u & kSignBit) != 0 && u != kSignBit) return fail();
  return std::sqrt(bits(u));
}

std::expected<AcosPq, UnsupportedNumericDomain> acos_pq(float z) {
  Steps s;
  const float p = s.mul(z, horner(s, z, {kPS5, kPS4, kPS3, kPS2, kPS1, kPS0}));
  const float q = horner(s, z, {kQS4, kQS3, kQS2, kQS1, 1.0f});
  if (s.failed()) return fail();
  return AcosPq{p, q};
}

namespace {

// Records a failure of acos_pq in the caller's Steps, so the zeros returned here cannot reach a
// successful result.
AcosPq take_pq(Steps& s, float z) {
  const auto pq = acos_pq(z);
  if (pq) return *pq;
  s.take(fail());
  return AcosPq{};
}

}  // namespace

Result acosf(float x) {
  const std::int32_t hx = signed_bits(x);
  const std::uint32_t ix = abs_bits(x);
  if (ix > kMaxFinite) return fail();
  if (ix == 0x3f80'0000U) return hx > 0 ? 0.0f : kAcosPi;
  if (ix > 0x3f80'0000U) return fail();
  Steps s;
  if (ix < 0x3f00'0000U) {
    // Up to 2^-57, x is far too small to move pi/2.
    if (ix <= 0x2300'0000U) return kAcosPio2;
    const float z = s.mul(x, x);
    const AcosPq pq = take_pq(s, z);
    const float r = s.div(pq.p, pq.q);
    return s.result(s.sub(kPio2Hi, s.sub(x, s.sub(kPio2Lo, s.mul(x, r)))));
  }
  if (hx < 0) {
    // Uses acos(x) = pi - 2 * asin(sqrt((1 + x) / 2)), which keeps the polynomial argument z at or
    // below 0.25.
    const float z = s.mul(s.add(1.0f, x), 0.5f);
    const AcosPq pq = take_pq(s, z);
    const float sq = s.take(sqrt_nearest(z));
    const float r = s.div(pq.p, pq.q);
    const float w = s.sub(s.mul(r, sq), kPio2Lo);
    const float sw = s.add(sq, w);
    return s.result(s.sub(kPiHi, s.add(sw, sw)));
  }
  const float z = s.mul(s.sub(1.0f, x), 0.5f);
  const float sq = s.take(sqrt_nearest(z));
  const float df = clear_low12(sq);
  // The square of df is exact because its low bits are clear, so cr restores what df dropped from
  // the square root.
  const float cr = s.div(s.sub(z, s.mul(df, df)), s.add(sq, df));
  const AcosPq pq = take_pq(s, z);
  const float r = s.div(pq.p, pq.q);
  const float w = s.add(s.mul(r, sq), cr);
  const float dw = s.add(df, w);
  return s.result(s.add(dw, dw));
}

Result atanf(float x) {
  const std::int32_t hx = signed_bits(x);
  const std::uint32_t ix = abs_bits(x);
  if (ix > kMaxFinite) return fail();
  if (ix >= 0x5080'0000U) return hx > 0 ? kAtanHuge : neg(kAtanHuge);
  Steps s;
  // Stays -1 when no reduction is made; otherwise it selects the matching entry in kAtanHi and
  // kAtanLo. The ranges reduce around 0.5, 1, 1.5 and infinity: t = 2 takes id 2 and becomes 0.5 /
  // 4 = 0.125.
  int id = -1;
  float xr = x;
  if (ix < 0x3ee0'0000U) {
    if (ix < 0x3100'0000U) return x;
  } else {
    const float t = abs(x);
    if (ix < 0x3f30'0000U) {
      id = 0;
      xr = s.div(s.sub(s.add(t, t), 1.0f), s.add(t, 2.0f));
    } else if (ix < 0x3f98'0000U) {
      id = 1;
      xr = s.div(s.sub(t, 1.0f), s.add(t, 1.0f));
    } else if (ix < 0x401c'0000U) {
      id = 2;
      xr = s.div(s.sub(t, 1.5f), s.add(s.mul(t, 1.5f), 1.0f));
    } else {
      id = 3;
      xr = s.div(-1.0f, t);
    }
  }
  const float z = s.mul(xr, xr);
  const float w = s.mul(z, z);
  const auto& a = kAtanT;
  const float s1 = s.mul(z, horner(s, w, {a[10], a[8], a[6], a[4], a[2], a[0]}));
  const float s2 = s.mul(w, horner(s, w, {a[9], a[7], a[5], a[3], a[1]}));
  if (id < 0) return s.result(s.sub(x, s.mul(x, s.add(s1, s2))));
  const auto k = static_cast<std::size_t>(id);
  const float zr = s.sub(kAtanHi[k], s.sub(s.sub(s.mul(xr, s.add(s1, s2)), kAtanLo[k]), xr));
  return s.result(hx < 0 ? neg(zr) : zr);
}

Result atan2f(float y, float x) {
  const std::int32_t hx = signed_bits(x);
  const std::int32_t hy = signed_bits(y);
  const std::uint32_t ix = abs_bits(x);
  const std::uint32_t iy = abs_bits(y);
  if (ix > kMaxFinite || iy > kMaxFinite) return fail();
  // Bit 0 is the sign of y and bit 1 the sign of x, taken from the raw bits so that negative zero
  // counts as negative.
  const int m = (hy < 0 ? 1 : 0) + (hx < 0 ? 2 : 0);
  if (iy == 0) {
    // Two zeros give +0.0 whatever their signs.
    if (ix == 0) return 0.0f;
    if (bits_of(x) == 0x3f80'0000U) return atanf(y);
    switch (m) {
      case 0:
      case 1:
        return y;
      case 2:
        return kAtan2Pi;
      default:
        return neg(kAtan2Pi);
    }
  }
  if (bits_of(x) == 0x3f80'0000U) return atanf(y);
  if (ix == 0) return hy < 0 ? neg(kAtan2PiO2) : kAtan2PiO2;

  // iy and ix are at most 0x7f7fffff, so the difference cannot overflow.
  const std::int32_t k = (static_cast<std::int32_t>(iy) - static_cast<std::int32_t>(ix)) >> 23;
  Steps s;
  float z;
  if (k > 60) {
    z = kAtan2Steep;
  } else if (hx < 0 && k < -60) {
    z = 0.0f;
  } else {
    const float q = s.div(y, x);
    if (s.failed()) return fail();
    z = s.take(atanf(abs(q)));
  }
  // z is the angle of |y/x|, moved here to the right quadrant: y = 1, x = -1 gives z = pi/4 and m
  // = 2, hence 3pi/4.
  switch (m) {
    case 0:
      return s.result(z);
    case 1:
      return s.result(neg(z));
    case 2:
      return s.result(s.sub(kAtan2Pi, s.sub(z, kAtan2PiLo)));
    default:
      return s.result(s.sub(s.sub(z, kAtan2PiLo), kAtan2Pi));
  }
}

}  // namespace zef::core::libm
