/*
 * Checks that wrap_angle corrects an angle by at most one turn, leaves one already in range alone,
 * maps -pi to +pi and gives an error for minus infinity.
 */
#include <gtest/gtest.h>

#include <bit>

#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

TEST(PcontactWrap, OneStep) {
  constexpr float kPi = std::bit_cast<float>(0x40490FDBU);
  EXPECT_EQ(*pcontact::wrap_angle(7.0F), *ps2fpu::add(7.0F, -6.2831855F));
  EXPECT_EQ(*pcontact::wrap_angle(-kPi), kPi);
  EXPECT_EQ(*pcontact::wrap_angle(-1.0F), -1.0F);
  EXPECT_GT(*pcontact::wrap_angle(20.0F), kPi);  // one correction only
  EXPECT_FALSE(pcontact::wrap_angle(-INFINITY).has_value());
}

}  // namespace
}  // namespace zef::core
