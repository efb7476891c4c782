/*
 * Pins the vector and angle helpers of critter_ai to exact float results, by bit pattern where one
 * unit in the last place or the sign of a zero matters. The tests share no state. The helpers hand
 * back a value or an error, so the cases cover both finite input and the NaN and infinite input
 * that may fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>

#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core {
namespace {

// The vector is scaled in place and its old length returned. For (3, 0, 4) that leaves 0.6 and
// 0.8, but 0x3F199999 is one unit below the float nearest 0.6, so comparing with 0.6F would fail.
TEST(CritterMath, NormalizeVec3) {
  Vec3 v{3, 0, 4};
  EXPECT_EQ(*critter_ai::normalize_vec3(v), 5.0F);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v[0]), 0x3F199999U);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v[2]), 0x3F4CCCCDU);
  Vec3 zero{0, 0, 0};
  EXPECT_EQ(*critter_ai::normalize_vec3(zero), 0.0F);
  EXPECT_EQ(zero, (Vec3{0, 0, 0}));
  Vec3 bad{NAN, 0, 0};
  EXPECT_FALSE(critter_ai::normalize_vec3(bad).has_value());
}

TEST(CritterMath, RotateAndPitch) {
  EXPECT_EQ(critter_ai::rotate_y(INFINITY, {1, 0, 0}).error(), "cosf");
  EXPECT_EQ(critter_ai::rotate_y(NAN, {1, 0, 0}).error(), "cosf");
  // In the first row z is 0, which leaves x' = c and z' = s. The others also exercise z' = x·s +
  // z·c: at 0.3, (3, 0, 2) gives about 2.797.
  struct Turn {
    float angle;
    Vec3 v;
    std::uint32_t x, z;
  };
  // x' = x·c - z·s with the aligned addition: the cut subtrahend leaves a
  // result one unit above the exact sum's truncation.
  const Turn turns[] = {
      {0.5F, {1, 2, 0}, std::bit_cast<std::uint32_t>(*libm::cosf(0.5F)),
       std::bit_cast<std::uint32_t>(*libm::sinf(0.5F))},
      {0.3F, {3, 0, 2}, 0x40119917U, 0x403305DFU},
      {0.7F, {1, -5, 4}, 0xBFE7F08DU, 0x406D078FU},
  };
  for (const Turn& t : turns) {
    const Vec3 turned = *critter_ai::rotate_y(t.angle, t.v);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(turned[0]), t.x) << t.angle;
    EXPECT_EQ(turned[1], t.v[1]) << t.angle;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(turned[2]), t.z) << t.angle;
  }

  const float c = *libm::cosf(0.3F);
  const float s = *libm::sinf(0.3F);
  const Vec3 tilted = *critter_ai::pitch_vector(0.3F, {1, 0, 0});
  EXPECT_EQ(tilted, (Vec3{c, -s, 0}));
}

TEST(CritterMath, NormalizeXz) {
  struct Case {
    Vec3 v;
    std::array<float, 2> want;
  };
  const Case cases[] = {
      {{0, 7, 0}, {0, 0}},          // no horizontal length: unchanged
      {{0, 0, -2}, {0, -1}},        // straight back
      {{-0.0F, 3, 0}, {-0.0F, 0}},  // a negative zero stays
      {{3, 9, 4}, {std::bit_cast<float>(0x3F199999U), std::bit_cast<float>(0x3F4CCCCDU)}},
  };
  for (const Case& c : cases) {
    const auto got = critter_ai::normalize_xz(c.v);
    ASSERT_TRUE(got.has_value());
    // Bits are compared because -0.0F == 0.0F would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>((*got)[0]), std::bit_cast<std::uint32_t>(c.want[0]));
    EXPECT_EQ(std::bit_cast<std::uint32_t>((*got)[1]), std::bit_cast<std::uint32_t>(c.want[1]));
  }
  EXPECT_TRUE(critter_ai::normalize_xz({INFINITY, 0, 0}).error().starts_with("numeric domain"));
}

TEST(CritterMath, WrapAngle) {
  // The range excludes -pi and includes pi, so -pi comes back as pi.
  const float pi = std::bit_cast<float>(0x40490FDBU);
  EXPECT_EQ(*critter_ai::wrap_angle(-pi), pi);
  EXPECT_EQ(*critter_ai::wrap_angle(pi), pi);
  EXPECT_EQ(*critter_ai::wrap_angle(1.0F), 1.0F);
  EXPECT_TRUE(std::isnan(*critter_ai::wrap_angle(NAN)));
  EXPECT_TRUE(critter_ai::wrap_angle(INFINITY).error().starts_with("numeric domain"));
}

}  // namespace
}  // namespace zef::core
