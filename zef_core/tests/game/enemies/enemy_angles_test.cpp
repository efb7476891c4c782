#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core {
namespace {

constexpr float kPi = std::bit_cast<float>(0x40490FDBU);
constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBU);

TEST(FixAngle, WrapsByWholeTurns) {
  EXPECT_EQ(*enemy_ai::FixAngle(1.0F), 1.0F);
  EXPECT_EQ(*enemy_ai::FixAngle(-kPi), kPi);
  EXPECT_EQ(*enemy_ai::FixAngle(7.0F), *ps2fpu::add_exact(7.0F, -kTwoPi));
  const float far = *enemy_ai::FixAngle(30.0F);
  EXPECT_GT(far, -kPi);
  EXPECT_LE(far, kPi);
  EXPECT_TRUE(std::isnan(*enemy_ai::FixAngle(NAN)));
  EXPECT_EQ(enemy_ai::FixAngle(1000.0F).error(), "FixAngle range");
  EXPECT_EQ(enemy_ai::FixAngle(-1000.0F).error(), "FixAngle range");
  EXPECT_FALSE(enemy_ai::FixAngle(INFINITY).has_value());
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

std::uint32_t bits_of(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

TEST(FfSinCos, ConsoleBits) {
  constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBU);
  struct Case {
    const char* what;
    float x;
    bool cosine;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"sin 1", 1.0F, false, 0x3F576AA5U},
      {"sin pi/2", kHalfPi, false, 0x3F80001FU},
      {"cos 0", 0.0F, true, 0x3F80001FU},
      {"sin pi", kPi, false, 0x80000000U},
      {"cos pi/2", kHalfPi, true, 0x80000000U},
      {"cos pi", kPi, true, 0xBF80001EU},
      {"sin -402, 64 turns up", -402.0F, false, 0x3DFC8512U},
      {"sin 805, 128 turns down", 805.0F, false, 0x3F2EDCA1U},
      {"sin -0", -0.0F, false, 0x00000000U},
      {"sin -1e-9", -1e-9F, false, 0x00000000U},
      {"sin inf", INFINITY, false, 0x00000000U},
      {"sin nan", NAN, false, 0x00000000U},
  };
  for (const Case& c : cases) {
    const auto r = c.cosine ? enemy_ai::ffcos(c.x) : enemy_ai::ffsin(c.x);
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(bits_of(*r), c.expected) << c.what << " " << std::hex << bits_of(*r);
  }
  EXPECT_EQ(enemy_ai::ffsin(-403.0F).error(), "ffsin range");
  EXPECT_EQ(enemy_ai::ffsin(806.0F + 6.2831855F).error(), "ffsin range");
  EXPECT_FALSE(enemy_ai::ffcos(NAN).has_value());
  EXPECT_FALSE(enemy_ai::ffcos(INFINITY).has_value());
}

TEST(RotationMatrix, RowsOfThreeAngles) {
  const auto zero = enemy_ai::rotation_matrix(0.0F, 0.0F, 0.0F);
  ASSERT_TRUE(zero.has_value());
  const float c = *enemy_ai::ffcos(0.0F);
  EXPECT_EQ(bits_of((*zero)[0]), bits_of(*ps2fpu::mul(c, c)));
  EXPECT_EQ(bits_of((*zero)[5]), bits_of(*ps2fpu::mul(c, c)));
  EXPECT_EQ(bits_of((*zero)[10]), bits_of(*ps2fpu::mul(c, c)));
  EXPECT_EQ(bits_of((*zero)[1]), 0x80000000U);  // -(c0 s2)
  for (std::size_t k : {3U, 7U, 11U, 12U, 13U, 14U}) EXPECT_EQ(bits_of((*zero)[k]), 0U) << k;
  EXPECT_EQ((*zero)[15], 1.0F);

  // A quarter turn of yaw: forward (row 2) along +x, right (row 0) along -z.
  constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBU);
  const Mat4 yaw = *enemy_ai::rotation_matrix(0.0F, kHalfPi, 0.0F);
  const float s1 = *enemy_ai::ffsin(kHalfPi);
  const float c1 = *enemy_ai::ffcos(kHalfPi);
  EXPECT_EQ(bits_of(yaw[8]), bits_of(*ps2fpu::mul(s1, c)));
  EXPECT_EQ(bits_of(yaw[10]), bits_of(*ps2fpu::mul(c1, c)));
  EXPECT_EQ(bits_of(yaw[2]), bits_of(*ps2fpu::add(0.0F, -*ps2fpu::mul(s1, c))));
  EXPECT_NEAR(yaw[2], -1.0F, 1e-5F);

  EXPECT_EQ(enemy_ai::rotation_matrix(0.0F, 2000.0F, 0.0F).error(), "ffsin range");
  EXPECT_FALSE(enemy_ai::rotation_matrix(NAN, 0.0F, 0.0F).has_value());
}

}  // namespace
}  // namespace zef::core
