/*
 * Checks clip_duration, which turns a tick count, a base and a scale into a time, or fails. The
 * first test compares exact bit patterns, and the second covers inputs that have no valid result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "zef/base/numeric.hpp"
#include "zef/core/game/animation/player_animation.hpp"

namespace zef::core {
namespace {

TEST(ClipDuration, ConsoleExactProductOfBaseTicksAndScale) {
  struct Case {
    std::int16_t ticks;
    std::uint32_t base;
    std::uint32_t scale;
    std::uint32_t expected;
  };
  // Three ticks times the stored thirtieth lies exactly between 0x3DCCCCCD and 0x3DCCCCCE.
  // Rounding to even would give the upper one, so this row shows the truncation. With zero or
  // negative ticks the thirtieth drops out: 1.5 x 2.0 = 3.0.
  const Case cases[] = {
      {1, float_bits(1.0F), float_bits(1.0F), 0x3D088889},  // one thirtieth as stored
      {3, float_bits(1.0F), float_bits(1.0F), 0x3DCCCCCD},  // 3/30, truncated
      {4, float_bits(0.5F), float_bits(2.0F), 0x3E088889},
      {3, 0x3F8CCCCD, 0x3F333333, 0x3D9DB22C},  // 1.1 x (3/30) x 0.7, each product truncated
      {0, float_bits(1.5F), float_bits(2.0F), float_bits(3.0F)},  // below one tick: base x scale
      {-3, float_bits(1.5F), float_bits(1.0F), float_bits(1.5F)},
  };
  for (const Case& c : cases) {
    const auto t =
        player_animation::clip_duration(c.ticks, bits_float(c.base), bits_float(c.scale));
    ASSERT_TRUE(t.has_value()) << c.ticks;
    // Compared as bits, because a wrong rounding mode shows only in the last place.
    EXPECT_EQ(float_bits(*t), c.expected) << c.ticks;
  }
}

TEST(ClipDuration, FailsForNonPositiveInputsAndOverflow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::int16_t ticks;
    float base;
    float scale;
  };
  // The row with 0 ticks and scale -2 shows that the sign check also covers the path without
  // ticks. In the last row 3.0e38 / 30 still fits, but times 100 it is about 1e39, above the
  // largest float.
  const Case cases[] =
      {
          {1, 0.0F, 1.0F}, {1, -0.0F, 1.0F}, {1, -1.0F, 1.0F},
          {1, 1.0F, 0.0F}, {0, 1.0F, -2.0F}, {1, nan, 1.0F},
          {1, 1.0F, nan},  {1, inf, 1.0F},   {1, 3.0e38F, 100.0F},  // the last product overflows
      };
  for (const Case& c : cases) {
    EXPECT_FALSE(player_animation::clip_duration(c.ticks, c.base, c.scale).has_value())
        << c.base << " " << c.scale;
  }
}

}  // namespace
}  // namespace zef::core
