/*
 * Checks single ps2fpu results bit for bit against tables of hand-picked operands, among them
 * signed zeros, subnormals, infinities, NaNs and values at the edges of the float range. Each row
 * carries its operands and its expected result as raw 32-bit patterns. A test turns the operands
 * into floats, calls the row's operation and turns the Result back into a pattern, with failure
 * folded into one reserved pattern. Every check is thus a plain integer comparison. The rows share
 * no state, so their order doesn't matter.
 */
#include "zef/core/math/ps2fpu.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "zef/base/numeric.hpp"

namespace zef::core {
namespace {

// Works as a marker because patterns are compared as integers, where a NaN pattern equals itself.
// An operation that returned this very pattern as a value would be taken for a failure.
constexpr std::uint32_t kFail = 0xFFFFFFFF;  // marks an expected failure (a NaN pattern)

// Comparing bits instead of floats keeps -0 (0x80000000) apart from +0, which a float comparison
// would treat as equal. The Result is dereferenced only after it tests true.
std::uint32_t bits_of(const ps2fpu::Result& r) {
  return r ? float_bits(*r) : kFail;
}
float f(std::uint32_t bits) {
  return bits_float(bits);
}

// One row of a two-operand table. std::function lets operations of different kinds stand in the
// same column.
struct BinaryCase {
  const char* what;
  std::function<ps2fpu::Result(float, float)> op;
  // Order matters for the divisions: a is the dividend, b the divisor. An expected zero includes
  // its sign.
  std::uint32_t a, b, expected;
};

// Several sums appear twice with the same operands, once for add and once for add_exact, so the
// two rows show where the operations part.
TEST(Ps2Fpu, SpecifiedResults) {
  // These local names also hide any C library function of the same name, such as div or hypot, so
  // a table entry can't pick that one up. In 1 + 0xBE800001 the exponents differ by 2, so add
  // clears the lowest significand bit of the smaller operand, leaving -0.25 and a sum of 0.75
  // (0x3F400000).
  const auto add = ps2fpu::add;
  // Keeps the bits that add cuts: the same operands give a sum just under 0.75, truncated to
  // 0x3F3FFFFF.
  const auto add_exact = ps2fpu::add_exact;
  // Products below the normal range become zeros that keep their sign: -2^-70 * 2^-70 is -2^-140,
  // below 2^-126, so 0x80000000.
  const auto mul = ps2fpu::mul;
  // Rounds to nearest where div_trunc cuts: 1/3 lies about two thirds of a unit above 0x3EAAAAAA,
  // so div gives 0x3EAAAAAB.
  const auto div = ps2fpu::div;
  const auto div_trunc = ps2fpu::div_trunc;
  // A zero or subnormal divisor decides the result before the dividend is considered, so even inf
  // / subnormal gives the largest float. Its sign is the exclusive or of the operand signs. With
  // any other divisor, a NaN dividend still fails.
  const auto div_or_max = ps2fpu::div_or_max;
  // Truncates at each step, so the result can fall below the longer side. For 0x5F7FFFFF and
  // 0xD9000000 the squares sum to 0x7F7FFFFE after truncation, whose root is cut to 0x5F7FFFFE.
  const auto hypot = ps2fpu::hypot;
  const BinaryCase cases[] = {
      {"1 + 2^-24", add, 0x3F800000, 0x33800000, 0x3F800000},
      {"1 + 2^-24 exact", add_exact, 0x3F800000, 0x33800000, 0x3F800000},
      {"1 - 2^-30", add, 0x3F800000, 0xB0800000, 0x3F800000},
      {"1 - 2^-30 exact", add_exact, 0x3F800000, 0xB0800000, 0x3F7FFFFF},
      {"1 + 0xBE800001", add, 0x3F800000, 0xBE800001, 0x3F400000},
      {"1 + 0xBE800001 exact", add_exact, 0x3F800000, 0xBE800001, 0x3F3FFFFF},
      {"x - x", add, 0x40490FDB, 0xC0490FDB, 0x00000000},
      {"x - x exact", add_exact, 0x40490FDB, 0xC0490FDB, 0x00000000},
      {"-0 + -0", add, 0x80000000, 0x80000000, 0x80000000},
      {"-0 + +0", add, 0x80000000, 0x00000000, 0x00000000},
      {"subnormal + 1", add, 0x00000001, 0x3F800000, 0x3F800000},
      // Around the sums' checks: a subnormal beside a sum at 2^-101, a zero
      // beside a negative operand, and operands 50 to 60 binades apart, the
      // double sum exact or too short for the smaller one.
      {"2^-101 - subnormal", add, 0x0D000001, 0x80400000, 0x0D000001},
      {"-pi + 0", add, 0xC0490FDB, 0x00000000, 0xC0490FDB},
      {"1 - 2^-53", add, 0x3F800000, 0xA5000000, 0x3F800000},
      {"1 - 2^-50 exact", add_exact, 0x3F800000, 0xA6800000, 0x3F7FFFFF},
      {"1 - 2^-52 exact", add_exact, 0x3F800000, 0xA5800000, 0x3F7FFFFF},
      {"1 - 2^-53 exact", add_exact, 0x3F800000, 0xA5000000, 0x3F7FFFFF},
      {"1 - 2^-54 exact", add_exact, 0x3F800000, 0xA4800000, 0x3F7FFFFF},
      {"1 - 2^-60 exact", add_exact, 0x3F800000, 0xA1800000, 0x3F7FFFFF},
      {"1 - subnormal exact", add_exact, 0x3F800000, 0x80000001, 0x3F800000},
      {"-subnormal + -0", add, 0x80000001, 0x80000000, 0x80000000},
      {"inf + 1", add, 0x7F800000, 0x3F800000, kFail},
      {"1 + nan exact", add_exact, 0x3F800000, 0x7FC00000, kFail},
      {"max + max", add, 0x7F7FFFFF, 0x7F7FFFFF, kFail},
      {"2^-70 * 2^-70", mul, 0x1C800000, 0x1C800000, 0x00000000},
      {"-2^-70 * 2^-70", mul, 0x9C800000, 0x1C800000, 0x80000000},
      {"3e38 * 2", mul, float_bits(3.0e38f), 0x40000000, kFail},
      {"max * 1", mul, 0x7F7FFFFF, 0x3F800000, 0x7F7FFFFF},
      {"just above max", mul, 0x7F7FFFFF, 0x3F800001, kFail},
      {"subnormal * 2", mul, 0x80000001, 0x40000000, 0x80000000},
      // A product in range from an operand out of it: the operand decides.
      {"2^100 * subnormal", mul, 0x71800000, 0x007FFFFF, 0x00000000},
      {"subnormal * 2^126", mul, 0x807FFFFF, 0x7E800000, 0x80000000},
      {"inf * 2^-100", mul, 0x7F800000, 0x0D800000, kFail},
      {"2^-126 * inf", mul, 0x00800000, 0xFF800000, kFail},
      {"4 / subnormal trunc", div_trunc, 0x40800000, 0x00400000, kFail},
      {"1 / 3", div, 0x3F800000, 0x40400000, 0x3EAAAAAB},
      {"1 / 3 trunc", div_trunc, 0x3F800000, 0x40400000, 0x3EAAAAAA},
      {"1 / +0", div, 0x3F800000, 0x00000000, kFail},
      {"1 / subnormal", div, 0x3F800000, 0x00000001, kFail},
      {"1 / 0 trunc", div_trunc, 0x3F800000, 0x80000000, kFail},
      {"-2 / +0 or max", div_or_max, 0xC0000000, 0x00000000, 0xFF7FFFFF},
      {"2 / -0 or max", div_or_max, 0x40000000, 0x80000000, 0xFF7FFFFF},
      {"inf / 0 or max", div_or_max, 0x7F800000, 0x00000001, 0x7F7FFFFF},
      {"nan / 1 or max", div_or_max, 0x7FC00000, 0x3F800000, kFail},
      {"1 / inf or max", div_or_max, 0x3F800000, 0x7F800000, kFail},
      {"6 / 3 or max", div_or_max, 0x40C00000, 0x40400000, 0x40000000},
      {"tiny / huge", div, 0x00800000, 0x7F000000, 0x00000000},
      {"-tiny / huge", div, 0x80800000, 0x7F000000, 0x80000000},
      {"huge / tiny", div, 0x7F000000, 0x00800000, kFail},
      // Zero and subnormal operands beside finite ones give plain results;
      // beside an infinity or NaN, or as a divisor, they still fail.
      {"+0 + -3 exact", add_exact, 0x00000000, 0xC0400000, 0xC0400000},
      {"-subnormal + +subnormal exact", add_exact, 0x80000001, 0x00000002, 0x00000000},
      {"-0 + nan", add, 0x80000000, 0x7FC00000, kFail},
      {"-0 * 3", mul, 0x80000000, 0x40400000, 0x80000000},
      {"subnormal * -subnormal", mul, 0x00000001, 0x80000002, 0x80000000},
      {"0 * inf", mul, 0x00000000, 0x7F800000, kFail},
      {"nan * -0", mul, 0x7FC00000, 0x80000000, kFail},
      {"-0 / 5", div, 0x80000000, 0x40A00000, 0x80000000},
      {"subnormal / -5 trunc", div_trunc, 0x00000003, 0xC0A00000, 0x80000000},
      {"0 / 0 trunc", div_trunc, 0x00000000, 0x00000000, kFail},
      {"0 / inf", div, 0x00000000, 0x7F800000, kFail},
      {"-0 / 2 or max", div_or_max, 0x80000000, 0x40000000, 0x80000000},
      {"0 / 0 or max", div_or_max, 0x00000000, 0x80000000, 0xFF7FFFFF},
      {"hypot 0 -3", hypot, 0x00000000, 0xC0400000, 0x40400000},
      {"hypot -0 -0", hypot, 0x80000000, 0x80000000, 0x00000000},
      {"hypot subnormal inf", hypot, 0x00000001, 0x7F800000, kFail},
      {"hypot 3 4", hypot, 0x40400000, 0x40800000, 0x40A00000},
      {"hypot inf", hypot, 0x7F800000, 0x40800000, kFail},
      {"hypot nan", hypot, 0x40400000, 0x7FC00000, kFail},
      // The squares 0x7F7FFFFE and 0x6980001E sum to just above the largest
      // float; cutting the smaller one first would give exactly the largest.
      {"hypot overflow edge", hypot, 0x5F7FFFFF, 0xD980000F, kFail},
      {"hypot below the edge", hypot, 0x5F7FFFFF, 0xD9000000, 0x5F7FFFFE},
  };
  // EXPECT_EQ doesn't stop the loop, so one run reports every row that differs, each labelled by
  // its what text.
  for (const BinaryCase& c : cases) {
    EXPECT_EQ(bits_of(c.op(f(c.a), f(c.b))), c.expected) << c.what;
  }
}

struct UnaryCase {
  const char* what;
  std::function<ps2fpu::Result(float)> op;
  std::uint32_t a, expected;
};

// A negative subnormal counts as -0, so its root is -0, while -1 fails. The reciprocal of 2^127 is
// 2^-127, below the normal range, hence zero; that of 2^-126 is 2^126, which still fits.
TEST(Ps2Fpu, SpecifiedUnaryResults) {
  const auto sqrt = [](float a) { return ps2fpu::sqrt(a); };
  const auto recip = [](float a) { return ps2fpu::recip(a); };
  const UnaryCase cases[] = {
      {"sqrt 2", sqrt, 0x40000000, 0x3FB504F3},
      {"sqrt -1", sqrt, 0xBF800000, kFail},
      {"sqrt -0", sqrt, 0x80000000, 0x80000000},
      {"sqrt -subnormal", sqrt, 0x80000001, 0x80000000},
      {"sqrt 4", sqrt, 0x40800000, 0x40000000},
      {"sqrt inf", sqrt, 0x7F800000, kFail},
      {"recip 3", recip, 0x40400000, 0x3EAAAAAB},
      {"recip 0", recip, 0x00000000, kFail},
      {"recip subnormal", recip, 0x00000001, kFail},
      {"recip huge", recip, 0x7F000000, 0x00000000},
      {"recip tiny", recip, 0x00800000, 0x7E800000},
  };
  for (const UnaryCase& c : cases) {
    EXPECT_EQ(bits_of(c.op(f(c.a))), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
