/*
 * Runs damage::apply_damage_flags over a table of hits and compares the amount and flags it leaves
 * with the expected ones, then gives it a hit too large for a float. Amount and flags go in by
 * reference and come back changed, while the return value carries only an error or nothing. Boss
 * type -1 stands for no boss; the rows with a boss pull the element factors towards 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zef/core/game/players/damage.hpp"

namespace zef::core {
namespace {

TEST(ApplyDamageFlags, ArmourResistanceAndElements) {
  struct Case {
    const char* what;
    float armour;
    float amount;
    std::uint32_t flags;
    std::uint32_t resistance;
    std::int32_t boss_type;
    float taken;
    std::uint32_t flags_after;
  };
  // A hit of 10 on a weak element takes 10 * 2 = 20, or 10 * 1.5 = 15 with a boss; a resisted one
  // takes 5, or 7.5 with a boss.
  const std::vector<Case> cases = {
      {"armour covers it", 5, 4, 0, 0, -1, 0, 0},
      {"armour-piercing", 5, -4, 0, 0, -1, 4, 0},
      {"armour subtracted", 5, 12, 0, 0, -1, 7, 0},
      {"poison bypasses armour", 5, 12, 0x800, 0, -1, 12, 0x800},
      {"weak element, boss", 0, 10, 1, 0x2, 0, 15, 1},
      {"weak element, no boss", 0, 10, 1, 0x2, -1, 20, 1},
      {"weak through the partner's immunity", 0, 10, 4, 0x400, -1, 20, 4},
      {"resisted element, boss", 0, 10, 2, 0x2, 5, 7.5F, 2},
      {"resisted element, no boss", 0, 10, 2, 0x2, -1, 5, 2},
      {"immune element", 0, 10, 3, 0x400, -1, 0, 3},
      {"unrelated element, boss", 0, 10, 3, 0x1, 0, 12.5F, 3},
      {"unrelated element, no boss", 0, 10, 3, 0x1, -1, 15, 3},
      {"absorbing", 3, 10, 1, 0x100000, -1, -1.0F, 1},
      {"absorbing a small hit", 0, 1, 0, 0x100000, -1, 0, 0},
      {"immune to all", 0, 10, 0, 0x10000, -1, 0, 0},
      {"immune to 0x200 hits", 0, 10, 0x200, 0x1000, -1, 0, 0x200},
      {"immune to poison", 0, 10, 0x800, 0x2000, -1, 0, 0x800},
      {"0x200 scaled by the resist factor", 5, 10, 0x200, 0x10, -1, 5, 0x200},
      {"strong hits stripped", 0, 10, 0x10171, 0x40000, -1, 15, 0x1},
  };
  for (const Case& c : cases) {
    float amount = c.amount;
    std::uint32_t flags = c.flags;
    ASSERT_EQ(damage::apply_damage_flags(c.armour, amount, flags, c.resistance, c.boss_type),
              std::nullopt)
        << c.what;
    EXPECT_EQ(amount, c.taken) << c.what;
    EXPECT_EQ(flags, c.flags_after) << c.what;
  }
}

TEST(ApplyDamageFlags, FailsOnAnOverflowingFactor) {
  float amount = 3e38F;
  std::uint32_t flags = 1;
  // Weakness without a boss doubles the amount, and 3e38 * 2 = 6e38 is above the float maximum of
  // about 3.4e38, so the call has to report an error.
  const StepError err = damage::apply_damage_flags(0, amount, flags, 0x2, -1);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->rfind("numeric domain", 0), 0U) << *err;
}

}  // namespace
}  // namespace zef::core
