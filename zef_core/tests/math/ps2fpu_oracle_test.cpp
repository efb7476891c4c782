// ps2fpu against independent oracles on millions of seeded random operands:
//  - the host's IEEE single operations rounded toward zero (mul, add_exact,
//    sqrt, div_trunc) or to nearest (div, div_or_max, recip), with subnormal
//    operands and results flushed to signed zeros and overflow read from the
//    host's exception flags;
//  - an integer model of the truncated sum, with and without the operand cut
//    of ps2fpu::add.
// The host operations run in noinline functions on volatile operands, and this
// file is compiled with -frounding-math, so no operation is folded or moved
// across a change of the rounding mode.
#include "zef/core/math/ps2fpu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zef/base/numeric.hpp"

namespace zef::core {
namespace {

constexpr std::uint32_t kSign = 0x8000'0000U;
constexpr std::uint32_t kMax = 0x7F7F'FFFFU;
constexpr std::uint32_t kFail = 0xFFFF'FFFFU;  // a NaN pattern: no operation returns it

// Random operand pairs per operation.
constexpr std::size_t kSamples = std::size_t{1} << 21;
constexpr std::size_t kBatch = 4096;

std::uint32_t exponent(std::uint32_t u) { return (u >> 23) & 0xFF; }
bool non_finite(std::uint32_t u) { return exponent(u) == 0xFF; }
std::uint32_t flush(std::uint32_t u) { return exponent(u) == 0 ? (u & kSign) : u; }
std::uint32_t bits_of(const ps2fpu::Result& r) { return r ? float_bits(*r) : kFail; }
std::string show(std::uint32_t u) { return u == kFail ? "fail" : fmt::format("{:#010x}", u); }

// Restores the rounding mode it found when it goes.
class RoundingMode {
 public:
  explicit RoundingMode(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
  ~RoundingMode() { std::fesetround(saved_); }
  RoundingMode(const RoundingMode&) = delete;
  RoundingMode& operator=(const RoundingMode&) = delete;

 private:
  int saved_;
};

// A host result with the exception flags its operation raised.
struct Host {
  std::uint32_t bits = 0;
  int flags = 0;
};

enum class HostOp { Add, Mul, Div, Sqrt, Recip };

// The operation on the host under the current rounding mode. The flags are
// read only when asked for: clearing them is slower than the operation.
[[gnu::noinline]] Host host(HostOp op, std::uint32_t a, std::uint32_t b, bool with_flags) {
  volatile float x = bits_float(a);
  volatile float y = bits_float(b);
  if (with_flags) std::feclearexcept(FE_ALL_EXCEPT);
  volatile float r = 0.0f;
  switch (op) {
    case HostOp::Add: r = x + y; break;
    case HostOp::Mul: r = x * y; break;
    case HostOp::Div: r = x / y; break;
    case HostOp::Sqrt: r = __builtin_sqrtf(x); break;
    case HostOp::Recip: r = 1.0f / x; break;
  }
  const int flags = with_flags ? std::fetestexcept(FE_OVERFLOW | FE_INEXACT) : 0;
  return Host{float_bits(r), flags};
}

// Rounding toward zero gives the largest float for every result at or above
// it, so only then do the flags matter.
Host host_truncated(HostOp op, std::uint32_t a, std::uint32_t b) {
  const Host h = host(op, a, b, false);
  return (h.bits & ~kSign) == kMax ? host(op, a, b, true) : h;
}

// The expected ps2fpu result from a host result rounded toward zero on
// flushed operands: a non-finite result or one above the largest float fails
// (rounding toward zero gives the largest float, inexact, for anything above
// it, and raises overflow from 2^128 on); a subnormal one becomes a signed zero.
std::uint32_t from_truncated(Host h) {
  if (non_finite(h.bits) || (h.flags & FE_OVERFLOW) != 0) return kFail;
  if ((h.bits & ~kSign) == kMax && (h.flags & FE_INEXACT) != 0) return kFail;
  return flush(h.bits);
}

// The expected ps2fpu result from a host result rounded to nearest.
std::uint32_t from_rounded(Host h) { return non_finite(h.bits) ? kFail : flush(h.bits); }

// Exact sum of two flushed finite patterns truncated toward zero, in integer
// arithmetic. With `cut`, the operand of smaller exponent first loses every bit
// below half a unit in the last place of the other one.
// `underflow` tells whether a non-zero sum was too small for a normal float.
std::uint32_t model_sum(std::uint32_t a, std::uint32_t b, bool cut, bool* underflow = nullptr) {
  struct Part {
    bool neg;
    int exp;
    std::uint64_t sig;  // value = sig * 2^(exp - 150)
  };
  const auto unpack = [](std::uint32_t u) {
    const int e = static_cast<int>(exponent(u));
    return Part{(u & kSign) != 0, e, e == 0 ? 0 : (u & 0x7F'FFFFU) | 0x80'0000U};
  };
  Part x = unpack(a);
  Part y = unpack(b);
  if (x.sig == 0 && y.sig == 0) return x.neg && y.neg ? kSign : 0;
  if (x.exp < y.exp) std::swap(x, y);
  const int d = x.exp - y.exp;
  if (cut && d > 0) y.sig = d - 1 >= 24 ? 0 : y.sig & ~((std::uint64_t{1} << (d - 1)) - 1);

  // x's significand with kGuard extra bits; what y has below them is only
  // needed as a sticky one.
  constexpr int kGuard = 30;
  const auto wide_x = static_cast<std::int64_t>(x.sig << kGuard);
  const auto wide_y =
      static_cast<std::int64_t>(d <= kGuard ? y.sig << (kGuard - d) : (y.sig != 0 ? 1 : 0));
  const std::int64_t sum = (x.neg ? -wide_x : wide_x) + (y.neg ? -wide_y : wide_y);
  if (sum == 0) return 0;
  const bool neg = sum < 0;
  const auto m = static_cast<std::uint64_t>(neg ? -sum : sum);  // value = m * 2^(x.exp - 150 - kGuard)
  const int top = 63 - std::countl_zero(m);
  const int exp = x.exp + top - 23 - kGuard;
  const std::uint64_t sig = top >= 23 ? m >> (top - 23) : m << (23 - top);
  const bool dropped = top > 23 && (m & ((std::uint64_t{1} << (top - 23)) - 1)) != 0;
  if (exp >= 255 || (exp == 254 && sig == 0xFF'FFFF && dropped)) return kFail;
  if (exp <= 0) {
    if (underflow != nullptr) *underflow = true;
    return neg ? kSign : 0;
  }
  return (neg ? kSign : 0) | (static_cast<std::uint32_t>(exp) << 23) |
         static_cast<std::uint32_t>(sig & 0x7F'FFFF);
}

// Operands: uniform bit patterns, special values, and exponents chosen so that
// results land near the edges of the operation (alignment for sums, overflow
// and underflow for products and quotients), with fractions that are random,
// all ones or all zeros.
enum class Shape { Sum, Product, Quotient, Unary, Length };

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::array<std::uint32_t, 2> next(Shape shape) {
    const std::uint64_t pick = rng_() % 8;
    std::uint32_t a = word();
    std::uint32_t b = word();
    if (pick == 2) {
      (rng_() % 2 == 0 ? a : b) = special();
    } else if (pick >= 3) {
      const int ea = static_cast<int>(rng_() % 256);
      const int delta = static_cast<int>(rng_() % 5) - 2;
      int eb = ea;
      switch (shape) {
        // Up to 60 binades apart: past the reach of the sums' double fast paths.
        case Shape::Sum: eb = ea + static_cast<int>(rng_() % 121) - 60; break;
        case Shape::Product: eb = (rng_() % 2 == 0 ? 381 : 127) - ea + delta; break;
        case Shape::Quotient: eb = ea - (rng_() % 2 == 0 ? 127 : -126) + delta; break;
        case Shape::Unary: a = with_exponent(rng_() % 2 == 0 ? 254 + delta : 1 + delta); break;
        // Squares near the top or the bottom of the range, the second one up
        // to 30 binades below the first.
        case Shape::Length:
          eb = (rng_() % 2 == 0 ? 190 : 64) + delta;
          a = with_exponent(eb);
          b = with_exponent(eb - static_cast<int>(rng_() % 16));
          if (rng_() % 2 == 0) std::swap(a, b);
          break;
      }
      if (shape != Shape::Unary && shape != Shape::Length) {
        a = with_exponent(ea);
        b = with_exponent(eb);
      }
    }
    if (shape == Shape::Unary) b = 0;
    return {a, b};
  }

 private:
  std::uint32_t word() { return static_cast<std::uint32_t>(rng_()); }

  std::uint32_t with_exponent(int e) {
    const auto clamped = static_cast<std::uint32_t>(std::clamp(e, 0, 255));
    std::uint32_t fraction = word() & 0x7F'FFFFU;
    switch (rng_() % 4) {
      case 0: fraction = 0x7F'FFFFU; break;
      case 1: fraction = 0; break;
      case 2: fraction |= 0x7F'FFF0U; break;
      default: break;
    }
    return (word() & kSign) | (clamped << 23) | fraction;
  }

  std::uint32_t special() {
    static constexpr std::uint32_t kValues[] = {
        0x0000'0000, 0x0000'0001, 0x007F'FFFF, 0x0080'0000, 0x0080'0001, 0x3F80'0000,
        0x3F7F'FFFF, 0x7F7F'FFFF, 0x7F00'0000, 0x7F80'0000, 0x7FC0'0000, 0x7F80'0001,
    };
    return kValues[rng_() % std::size(kValues)] | (word() & kSign);
  }

  std::mt19937_64 rng_;
};

// What the samples of one operation reached, so that an empty region of the
// input space shows up as a failure instead of a silent pass.
struct Coverage {
  std::size_t values = 0;
  std::size_t failures = 0;
  std::size_t flushed_results = 0;  // a non-zero result flushed to zero

  void count(std::uint32_t expected, bool flushed) {
    if (expected == kFail) {
      ++failures;
    } else {
      ++values;
      if (flushed) ++flushed_results;
    }
  }
};

struct Case {
  const char* name;
  Shape shape;
  std::function<ps2fpu::Result(float, float)> op;
  // The expected result of raw operands, computed with the host under the
  // rounding mode already set by the caller.
  std::function<std::uint32_t(std::uint32_t, std::uint32_t, bool& flushed)> oracle;
  int rounding;
  bool underflows = true;  // whether some results fall below the normal range
};

// Runs one operation against its oracle in batches: ps2fpu under the default
// rounding mode, the oracle under its own.
void check(const Case& c, std::uint64_t seed) {
  Operands gen(seed);
  std::vector<std::array<std::uint32_t, 2>> operands(kBatch);
  std::vector<std::uint32_t> got(kBatch), want(kBatch);
  Coverage coverage;
  int reported = 0;
  for (std::size_t done = 0; done < kSamples; done += kBatch) {
    for (auto& o : operands) o = gen.next(c.shape);
    for (std::size_t i = 0; i < kBatch; ++i) {
      got[i] = bits_of(c.op(bits_float(operands[i][0]), bits_float(operands[i][1])));
    }
    {
      const RoundingMode mode(c.rounding);
      for (std::size_t i = 0; i < kBatch; ++i) {
        bool flushed = false;
        want[i] = c.oracle(operands[i][0], operands[i][1], flushed);
        coverage.count(want[i], flushed);
      }
    }
    for (std::size_t i = 0; i < kBatch; ++i) {
      if (got[i] == want[i]) continue;
      ADD_FAILURE() << c.name << "(" << show(operands[i][0]) << ", " << show(operands[i][1])
                    << ") gave " << show(got[i]) << ", expected " << show(want[i]);
      if (++reported == 10) return;
    }
  }
  EXPECT_GT(coverage.values, kSamples / 4) << c.name;
  EXPECT_GT(coverage.failures, 0U) << c.name;
  if (c.underflows) {
    EXPECT_GT(coverage.flushed_results, 0U) << c.name;
  }
}

// add_exact takes the sum of two non-zero operands 25 or more binades apart
// without narrowing it: the larger one, or one unit below it when the signs
// differ. So the largest float plus a tiny value of its sign stays the largest
// float there, where every other truncated sum above it fails.
bool far_apart_sum_at_max(std::uint32_t a, std::uint32_t b) {
  a = flush(a);
  b = flush(b);
  const std::uint32_t ea = exponent(a);
  const std::uint32_t eb = exponent(b);
  const std::uint32_t large = ea > eb ? a : b;
  return ea != 0 && eb != 0 && (ea > eb ? ea - eb : eb - ea) >= 25 && ((a ^ b) & kSign) == 0 &&
         (large & ~kSign) == kMax;
}

using Oracle = std::function<std::uint32_t(std::uint32_t, std::uint32_t, bool&)>;

// Host oracles: non-finite operands fail, subnormal operands are flushed.
Oracle truncated(HostOp op) {
  return [op](std::uint32_t a, std::uint32_t b, bool& flushed) {
    if (non_finite(a) || non_finite(b)) return kFail;
    const Host h = host_truncated(op, flush(a), flush(b));
    flushed = exponent(h.bits) == 0 && (h.bits & ~kSign) != 0;
    if (op == HostOp::Add && far_apart_sum_at_max(a, b)) return h.bits;
    return from_truncated(h);
  };
}

Oracle rounded(HostOp op) {
  return [op](std::uint32_t a, std::uint32_t b, bool& flushed) {
    if (non_finite(a) || non_finite(b)) return kFail;
    const Host h = host(op, flush(a), flush(b), false);
    flushed = exponent(h.bits) == 0 && (h.bits & ~kSign) != 0;
    return from_rounded(h);
  };
}

// hypot from the host oracles of its steps: the truncated squares, their
// exact sum truncated, its root truncated.
std::uint32_t length(std::uint32_t a, std::uint32_t b, bool& flushed) {
  static const Oracle square = truncated(HostOp::Mul);
  static const Oracle sum = truncated(HostOp::Add);
  static const Oracle root = truncated(HostOp::Sqrt);
  bool flushed_p = false;
  bool flushed_q = false;
  bool unused = false;
  const std::uint32_t p = square(a, a, flushed_p);
  const std::uint32_t q = square(b, b, flushed_q);
  if (p == kFail || q == kFail) return kFail;
  const std::uint32_t s = sum(p, q, unused);
  if (s == kFail) return kFail;
  flushed = flushed_p || flushed_q;
  return root(s, 0, unused);
}

class Ps2FpuOracle : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(std::fegetround(), FE_TONEAREST); }
};

TEST_F(Ps2FpuOracle, HostOracleRoundsAsAsked) {
  // The oracle itself: 1/3 truncates under FE_TOWARDZERO and rounds up by default.
  {
    const RoundingMode mode(FE_TOWARDZERO);
    EXPECT_EQ(host(HostOp::Div, 0x3F80'0000, 0x4040'0000, false).bits, 0x3EAA'AAAAU);
    // Above the largest float: no infinity, and overflow only from 2^128 on.
    const Host above = host(HostOp::Add, kMax, 0x7300'0000, true);  // half a unit above
    EXPECT_EQ(above.bits, kMax);
    EXPECT_EQ(above.flags, FE_INEXACT);
    const Host overflow = host(HostOp::Mul, kMax, 0x4000'0000, true);
    EXPECT_EQ(overflow.bits, kMax);
    EXPECT_NE(overflow.flags & FE_OVERFLOW, 0);
  }
  EXPECT_EQ(host(HostOp::Div, 0x3F80'0000, 0x4040'0000, false).bits, 0x3EAA'AAABU);
}

TEST_F(Ps2FpuOracle, TruncatingOperationsMatchTheHostRoundingTowardZero) {
  const Case cases[] = {
      {"mul", Shape::Product, ps2fpu::mul, truncated(HostOp::Mul), FE_TOWARDZERO},
      {"add_exact", Shape::Sum, ps2fpu::add_exact, truncated(HostOp::Add), FE_TOWARDZERO},
      {"div_trunc", Shape::Quotient, ps2fpu::div_trunc, truncated(HostOp::Div), FE_TOWARDZERO},
      {"sqrt", Shape::Unary, [](float a, float) { return ps2fpu::sqrt(a); },
       truncated(HostOp::Sqrt), FE_TOWARDZERO, false},
      {"hypot", Shape::Length, ps2fpu::hypot, length, FE_TOWARDZERO},
  };
  std::uint64_t seed = 0x5EED'0001;
  for (const Case& c : cases) check(c, seed++);
}

TEST_F(Ps2FpuOracle, RoundingOperationsMatchTheHostRoundingToNearest) {
  const Case cases[] = {
      {"div", Shape::Quotient, ps2fpu::div, rounded(HostOp::Div), FE_TONEAREST},
      {"recip", Shape::Unary, [](float a, float) { return ps2fpu::recip(a); },
       rounded(HostOp::Recip), FE_TONEAREST},
      {"div_or_max", Shape::Quotient, ps2fpu::div_or_max,
       [divide = rounded(HostOp::Div)](std::uint32_t a, std::uint32_t b, bool& flushed) {
         // A zero or subnormal divisor gives the signed largest float, whatever a is.
         if (exponent(b) == 0) return kMax | ((a ^ b) & kSign);
         return divide(a, b, flushed);
       },
       FE_TONEAREST},
  };
  std::uint64_t seed = 0x5EED'0101;
  for (const Case& c : cases) check(c, seed++);
}

TEST_F(Ps2FpuOracle, SumsMatchTheIntegerModel) {
  const auto model = [](bool cut) {
    return [cut](std::uint32_t a, std::uint32_t b, bool& flushed) {
      if (non_finite(a) || non_finite(b)) return kFail;
      if (!cut && far_apart_sum_at_max(a, b)) return flush(exponent(a) > exponent(b) ? a : b);
      return model_sum(flush(a), flush(b), cut, &flushed);
    };
  };
  const Case cases[] = {
      {"add", Shape::Sum, ps2fpu::add, model(true), FE_TONEAREST},
      {"add_exact", Shape::Sum, ps2fpu::add_exact, model(false), FE_TONEAREST},
  };
  std::uint64_t seed = 0x5EED'0201;
  for (const Case& c : cases) check(c, seed++);
}

TEST_F(Ps2FpuOracle, IntegerModelGivesTheWorkedExamples) {
  struct Example { std::uint32_t a, b, add, add_exact; };
  const Example examples[] = {
      {0x3F80'0000, 0x3380'0000, 0x3F80'0000, 0x3F80'0000},  // 1 + 2^-24
      {0x3F80'0000, 0xB080'0000, 0x3F80'0000, 0x3F7F'FFFF},  // 1 - 2^-30
      {0x3F80'0000, 0xBE80'0001, 0x3F40'0000, 0x3F3F'FFFF},  // 1 - 0.25 (1 + 2^-23)
      {0x4049'0FDB, 0xC049'0FDB, 0x0000'0000, 0x0000'0000},  // x - x
      {0x8000'0000, 0x8000'0000, 0x8000'0000, 0x8000'0000},
      {0x8000'0000, 0x0000'0000, 0x0000'0000, 0x0000'0000},
      {0x7F7F'FFFF, 0x7F7F'FFFF, kFail, kFail},
      {0x7F7F'FFFF, 0x7300'0000, kFail, kFail},              // half a unit above the largest
      {0x7F7F'FFFF, 0xF300'0000, 0x7F7F'FFFE, 0x7F7F'FFFE},  // half a unit below it
      {0x0080'0001, 0x8080'0000, 0x0000'0000, 0x0000'0000},  // below the normal range
  };
  for (const Example& e : examples) {
    EXPECT_EQ(model_sum(e.a, e.b, true), e.add) << show(e.a) << " + " << show(e.b);
    EXPECT_EQ(model_sum(e.a, e.b, false), e.add_exact) << show(e.a) << " + " << show(e.b);
  }
}

}  // namespace
}  // namespace zef::core
