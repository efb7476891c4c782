#include <gtest/gtest.h>

#include <bit>
#include <cmath>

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
