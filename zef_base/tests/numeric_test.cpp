/*
 * Checks casts that saturate and integer arithmetic that wraps, including values for which the
 * plain C++ operations are undefined. The casts cut fractions towards zero, turn NaN into 0 and
 * clamp what is out of range to the nearer limit.
 */
#include "zef/base/numeric.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zef {
namespace {

TEST(Numeric, SaturatingCastToInt32) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { float in; std::int32_t out; };
  const Case cases[] = {
      {0.0f, 0},          {-0.0f, 0},         {1.9f, 1},
      {-1.9f, -1},        {nan, 0},           {inf, std::numeric_limits<std::int32_t>::max()},
      {-inf, std::numeric_limits<std::int32_t>::min()},
      {3.0e9f, std::numeric_limits<std::int32_t>::max()},
      {-3.0e9f, std::numeric_limits<std::int32_t>::min()},
      {2147483520.0f, 2147483520},  // largest float below 2^31
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_cast<std::int32_t>(c.in), c.out) << c.in;
}

TEST(Numeric, SaturatingCastToUnsigned) {
  EXPECT_EQ(saturating_cast<std::uint8_t>(-5.0f), 0);
  // The fraction is cut first: 255.9 becomes 255, which still fits.
  EXPECT_EQ(saturating_cast<std::uint8_t>(255.9f), 255);
  EXPECT_EQ(saturating_cast<std::uint8_t>(1000.0), 255);
  // The input is a double because a float cannot hold 4294967295 and would round it to 2^32.
  EXPECT_EQ(saturating_cast<std::uint32_t>(4294967295.0), 4294967295U);
  EXPECT_EQ(saturating_cast<std::uint32_t>(1.0e20), 4294967295U);
  EXPECT_EQ(saturating_cast<std::int64_t>(-1.0e30), std::numeric_limits<std::int64_t>::min());
}

TEST(Numeric, WrappingArithmetic) {
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(wrapping_add(max, 1), min);
  EXPECT_EQ(wrapping_sub(min, 1), max);
  // 2^16 times 2^16 is 2^32, whose low 32 bits are zero.
  EXPECT_EQ(wrapping_mul(0x10000, 0x10000), 0);
  // The positive value would be 2^31, one above max, so it wraps back to min.
  EXPECT_EQ(wrapping_neg(min), min);
}

TEST(Numeric, WrappingDivisionTruncatesAndWrapsTheOneOverflow) {
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t a, b, quotient;
  };
  // min / -1 would be 2^31, the one quotient that does not fit. 7 / -2 and -7 / 2 must give -3;
  // rounding down would give -4.
  for (const Case& c : {Case{min, -1, min}, Case{7, -2, -3}, Case{-7, 2, -3}, Case{min, 2, min / 2},
                        Case{5, -1, -5}}) {
    EXPECT_EQ(wrapping_div(c.a, c.b), c.quotient) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace zef
