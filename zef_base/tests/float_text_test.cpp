/*
 * Pins three ways to write a float: a debug form that marks whole numbers with ".0" and turns to
 * exponents for very large or small values, a display form that writes the same values out in
 * full, and a form with a fixed number of decimals.
 */
#include "zef/base/float_text.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zef {
namespace {

TEST(FloatText, DebugFormOfF32) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {3.0F, "3.0"},       {0.1F, "0.1"},
      {-0.0F, "-0.0"},     {0.0F, "0.0"},
      {1e-5F, "1e-5"},     {1e16F, "1e16"},
      {1.5e16F, "1.5e16"}, {0.0001F, "0.0001"},
      {12.5F, "12.5"},     {-2.25e-7F, "-2.25e-7"},
      {nan, "NaN"},        {inf, "inf"},
      {-inf, "-inf"},      {9999999.0F, "9999999.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_float(c.value), c.text) << c.text;
}

TEST(FloatText, DebugFormOfF64KeepsTheWiderDigits) {
  // The nearest float to 0.6 is not the nearest double, so after widening the extra digits are
  // needed to tell the two apart.
  EXPECT_EQ(debug_float(static_cast<double>(0.6F)), "0.6000000238418579");
  EXPECT_EQ(debug_float(1e300), "1e300");
  EXPECT_EQ(debug_float(2.0), "2.0");
}

TEST(FloatText, DisplayForm) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {3.0F, "3"},
      {1.0F / 30.0F, "0.033333335"},
      {12.5F, "12.5"},
      {1e16F, "10000000000000000"},
      {1e-5F, "0.00001"},
      {-0.0F, "-0"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_float(c.value), c.text) << c.text;
  EXPECT_EQ(display_float(0.1), "0.1");
}

TEST(FloatText, FixedDecimals) {
  EXPECT_EQ(fixed_float(12.5, 2), "12.50");
  // The first digit dropped is 6, so the fourth decimal goes up from 5 to 6.
  EXPECT_EQ(fixed_float(-1.23456, 4), "-1.2346");
  // With no decimals the point is left out too.
  EXPECT_EQ(fixed_float(7.6, 0), "8");
  EXPECT_EQ(fixed_float(std::nan(""), 3), "NaN");
}

}  // namespace
}  // namespace zef
