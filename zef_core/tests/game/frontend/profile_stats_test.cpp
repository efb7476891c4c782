/*
 * Checks how a player's stats are computed and how experience and health move between a class
 * block and the live words. compute_stats works from PDAT, level and the class bonuses,
 * derive_stats maps the four stats onto ranges, and refresh_stats runs both on a record. Failures
 * matter as much as results here: sentinel values placed beforehand show which words had been
 * written when a step failed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "profile_fixtures.hpp"

namespace zef::core::profile {
namespace {

using namespace test;

// A stat is min(base + 5 * (level - 1), cap) + bonus, held at 999. At level 99 strength is min(10
// + 490, 100) = 100, and a bonus of 25.5 then lifts it to 125.5, above the cap.
TEST(ProfileStats, ComputeStatsFromBaseLevelCapAndBonus) {
  struct Case {
    const char* what;
    std::int32_t level;
    float strength_base;
    float strength_bonus;
    float strength;
  };
  const Case cases[] = {
      {"level 1 adds nothing", 1, 10.0F, 0.0F, 10.0F},
      {"five per level above 1", 11, 10.0F, 0.0F, 60.0F},
      {"the base plus levels held at the cap", 99, 10.0F, 0.0F, 100.0F},
      {"a base above its cap gives the cap", 1, 150.0F, 0.0F, 100.0F},
      {"the bonus is added after the cap", 99, 10.0F, 25.5F, 125.5F},
      {"a bonus past 999 gives 999.0", 1, 10.0F, 990.0F, 999.0F},
      {"just below 999 is kept", 1, 10.0F, 988.5F, 998.5F},
  };
  for (const Case& c : cases) {
    std::vector<ByteRecord> pdat = pdat_table();
    pdat[3].set_f32(kPdatStrengthBase, c.strength_base);
    PlayerRecord r;
    r.set_i32(pf::kLevel, c.level);
    r.set_f32(block(3) + kBlockBonuses, c.strength_bonus);
    // Bonuses lie in stat order, four bytes each. A bonus on magic alone shows that it doesn't
    // reach armour or speed.
    r.set_f32(block(3) + kBlockBonuses + 8, 1.5F);  // magic bonus
    ASSERT_TRUE(compute_stats(r, 3, pdat)) << c.what;
    EXPECT_EQ(r.f32_at(pf::kStats), c.strength) << c.what;
    // Armour, magic and speed at the same level, their caps 300, 400, 200.
    const float gained = static_cast<float>(5 * c.level - 5);
    EXPECT_EQ(r.f32_at(pf::kStats + 4), std::min(30.0F + gained, 300.0F)) << c.what;
    EXPECT_EQ(r.f32_at(pf::kStats + 8), std::min(40.0F + gained, 400.0F) + 1.5F) << c.what;
    EXPECT_EQ(r.f32_at(pf::kStats + 12), std::min(20.0F + gained, 200.0F)) << c.what;
  }
}

TEST(ProfileStats, SpecialCharacterHasTheFullStatsWithoutPdat) {
  PlayerRecord r;
  r.set_i32(pf::kCharacter, 2);
  r.set_i32(pf::kVariant, pf::kSpecialVariant);
  // The PDAT table is empty, so success proves that the special case is decided before any lookup.
  ASSERT_TRUE(compute_stats(r, 2, {}));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.f32_at(pf::kStats + 4 * i), 999.0F);
  // Class 2 without the variant is an ordinary character.
  r.set_i32(pf::kVariant, 0);
  EXPECT_FALSE(compute_stats(r, 2, {}));
}

TEST(ProfileStats, MissingPdatFailsAndKeepsTheStatsWritten) {
  // A record that holds the strength base and cap and the speed base only.
  std::vector<ByteRecord> pdat = pdat_table();
  // Cutting the record at 52 bytes lets strength succeed and armour fail.
  pdat[4] = pdat_record(52);
  PlayerRecord r;
  r.set_i32(pf::kLevel, 1);
  r.set_f32(pf::kStats + 4, -7.0F);
  const auto done = compute_stats(r, 4, pdat);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().display(), "no PDAT for class 4");
  EXPECT_EQ(r.f32_at(pf::kStats), 10.0F);
  // The sentinel is intact, so strength is written before armour is looked up, and a failure
  // leaves the earlier stat in place.
  EXPECT_EQ(r.f32_at(pf::kStats + 4), -7.0F);

  // 16 is the first index past the table, and -1 must be refused rather than converted to a huge
  // index.
  for (std::int32_t n : {16, -1}) {
    const auto missing = compute_stats(r, n, pdat);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "no PDAT for class " + std::to_string(n));
  }
  // 0x17C + 4 is exactly the record size 0x180, so this is the last readable word, and one byte
  // further fails. For the largest size_t, adding 4 would wrap round to 3 and pass a naive bounds
  // check.
  EXPECT_EQ(pdat_word(pdat, 3, 0x17C).value(), 0U);
  EXPECT_FALSE(pdat_word(pdat, 3, 0x17D));
  EXPECT_FALSE(pdat_word(pdat, 3, std::numeric_limits<std::size_t>::max()));
}

TEST(ProfileStats, NonFiniteBaseIsTheNumericDomainError) {
  std::vector<ByteRecord> pdat = pdat_table();
  pdat[0].set_f32(kPdatArmourBase, std::numeric_limits<float>::infinity());
  PlayerRecord r;
  r.set_i32(pf::kLevel, 1);
  const auto done = compute_stats(r, 0, pdat);
  ASSERT_FALSE(done);
  // The word is present but not finite, which is reported differently from a missing PDAT.
  EXPECT_EQ(done.error(), SetupError{UnsupportedNumericDomain{}});
  EXPECT_EQ(r.f32_at(pf::kStats), 10.0F);
}

TEST(ProfileStats, MissilesFollowMagicForBaseClassesTwoAndSix) {
  const std::array<float, 4> stats = {100.0F, 200.0F, 300.0F, 400.0F};
  for (std::int32_t base = 0; base < 8; ++base) {
    const auto derived = derive_stats(stats, base, class_tables());
    ASSERT_TRUE(derived) << base;
    const std::size_t missile_stat = (base == 2 || base == 6) ? 2 : 0;
    EXPECT_EQ((*derived)[4], (*derived)[missile_stat]) << base;
    EXPECT_EQ((*derived)[5], (*derived)[missile_stat]) << base;
    // The ranges are identical, so equal inputs give equal outputs. The two checks above tell
    // strength from magic only because these values differ.
    EXPECT_NE((*derived)[0], (*derived)[2]);
  }
}

TEST(ProfileStats, RefreshWritesNothingDerivedWhenARangeOverflows) {
  PlayerClassTables tables = class_tables();
  // The difference would be 6.0e38, beyond the float maximum of about 3.4e38.
  tables.ranges[5] = {-3.0e38F, 3.0e38F};  // high - low overflows
  PlayerRecord r;
  r.set_i32(pf::kLevel, 1);
  r.set_i32(pf::kCharacter, 1);
  r.set_i32(pf::kClassKind, 1);
  r.set_f32(pf::kDerived, -1.0F);
  const auto done = refresh_stats(r, pdat_table(), tables);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), SetupError{UnsupportedNumericDomain{}});
  EXPECT_EQ(r.f32_at(pf::kStats), 10.0F);  // the stats were computed
  // The first derived value is unchanged although the bad range is the sixth, so the values are
  // worked out completely before they are written.
  EXPECT_EQ(r.f32_at(pf::kDerived), -1.0F);

  ASSERT_TRUE(refresh_stats(r, pdat_table(), class_tables()));
  EXPECT_NE(r.f32_at(pf::kDerived), -1.0F);
}

TEST(ProfileStats, ClassProgressMovesBetweenBlockAndLiveWords) {
  PlayerRecord r;
  r.set_i32(pf::kCharacter, 5);
  r.set_i32(pf::kClassKind, 5);
  r.set_i32(pf::kLevel, 1);
  r.set_i32(pf::kExperience, 11700);
  // This is a NaN, which compares unequal to itself as a float, so the check below compares the 32
  // bits.
  r.set_u32(pf::kHealth, 0x7FC0'0001U);  // copied as bits
  store_class_progress(r);
  EXPECT_EQ(r.i32_at(block(5) + kBlockExperience), 11700);
  EXPECT_EQ(r.u32_at(block(5) + kBlockHealth), 0x7FC0'0001U);

  r.set_f32(block(5) + kBlockHealth, 640.0F);
  // The live words are cleared so that the values read afterwards must come from the class block.
  r.set_i32(pf::kExperience, 0);
  r.set_f32(pf::kHealth, 0.0F);
  ASSERT_TRUE(load_class_progress(r, pdat_table(), class_tables()));
  EXPECT_EQ(r.i32_at(pf::kExperience), 11700);
  EXPECT_EQ(r.i32_at(pf::kLevel), 10);
  EXPECT_EQ(r.f32_at(pf::kHealth), 640.0F);
  // The stats were refreshed at the level the record had before.
  EXPECT_EQ(r.f32_at(pf::kStats), 10.0F);
}

}  // namespace
}  // namespace zef::core::profile
