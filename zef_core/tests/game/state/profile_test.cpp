/*
 * Checks two conversions: experience points to a level, and a raw 4212-byte profile record to a
 * ProfileSummary. The profile tests start from an all-zero record, change the bytes under test and
 * look at what summarize returns. A wrong size or a class above 15 gives an empty result, so the
 * tests that read fields assert has_value before they use it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::core {
namespace {

// Apart from 30400, the inner thresholds come with the value one below them, so a comparison that
// is off by one fails: 1059 is still level 1 and 1060 is level 2. Negative experience counts as
// level 1, and the level stops at 99 for the largest input.
TEST(LevelFromExp, ThresholdsOfTheLevelTable) {
  struct Case {
    std::int32_t experience;
    std::int32_t level;
  };
  const Case cases[] = {
      {std::numeric_limits<std::int32_t>::min(), 1},
      {-5, 1},
      {0, 1},
      {1059, 1},
      {1060, 2},
      {2179, 2},
      {2180, 3},
      {3359, 3},
      {3360, 4},
      {11699, 9},
      {11700, 10},
      {30400, 20},
      {122499, 49},
      {122500, 50},
      {165199, 59},
      {165200, 60},
      {169799, 60},
      {169800, 61},
      {344599, 98},
      {344600, 99},
      {std::numeric_limits<std::int32_t>::max(), 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player_class::level_from_exp(c.experience), c.level) << c.experience;
  }
}

std::vector<std::uint8_t> profile_bytes() {
  return std::vector<std::uint8_t>(4212, 0);
}

TEST(ProfileSummary, OnlyRecordsOfTheExactSizeWithAValidClass) {
  EXPECT_FALSE(profile::summarize(std::vector<std::uint8_t>(4211)).has_value());
  EXPECT_FALSE(profile::summarize(std::vector<std::uint8_t>(4213)).has_value());
  std::vector<std::uint8_t> bytes = profile_bytes();
  bytes[8] = 16;  // class 16
  EXPECT_FALSE(profile::summarize(bytes).has_value());
  bytes[8] = 3;
  // The class is a little-endian 16-bit value, here 3 + 256 * 1 = 259. A check of byte 8 alone
  // would accept this record.
  bytes[9] = 0x01;  // class 259
  EXPECT_FALSE(profile::summarize(bytes).has_value());
  bytes[9] = 0;
  bytes[8] = 15;
  EXPECT_TRUE(profile::summarize(bytes).has_value());
}

TEST(ProfileSummary, ZeroRecordIsAnEmptyLevelOneCharacter) {
  const auto s = profile::summarize(profile_bytes());
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(*s,
            (ProfileSummary{
                .name = "", .level = 1, .gold = 0, .class_id = 0, .total_level = 0, .colour = 0}));
}

TEST(ProfileSummary, ReadsTheFieldsOfItsOwnClass) {
  std::vector<std::uint8_t> bytes = profile_bytes();
  ProfileRecord rec = *ProfileRecord::from_bytes(bytes);
  rec.set_u16(profile::kClass, 3);
  rec.set_u8(profile::kColour, 2);
  rec.set_u16(profile::kTotalLevel, 27);
  // Class 2 gets other experience and other gold than class 3, so reading the block of a
  // neighbouring class would change both results.
  rec.set_i32(profile::kClassBlocks + 3 * profile::kClassBlockSize, 3360);    // class 3: level 4
  rec.set_i32(profile::kClassBlocks + 2 * profile::kClassBlockSize, 344600);  // class 2
  rec.set_i32(profile::kProgress + 3 * profile::kProgressSize + profile::kProgressGold, 1234);
  rec.set_i32(profile::kProgress + 2 * profile::kProgressSize + profile::kProgressGold, 99);
  const auto s = profile::summarize(rec.bytes());
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->class_id, 3U);
  EXPECT_EQ(s->level, 4);
  EXPECT_EQ(s->gold, 1234);
  EXPECT_EQ(s->total_level, 27U);
  EXPECT_EQ(s->colour, 2U);
}

// The name takes bytes 0 to 7 and the class word follows at byte 8, so a name of eight bytes has
// no room for a terminator of its own. A byte that is not valid UTF-8 is replaced by the three
// bytes EF BF BD and does not make the summary fail.
TEST(ProfileSummary, NameIsTheFirstEightBytesUpToZero) {
  struct Case {
    std::string bytes;  // written from byte 0
    std::string name;
  };
  const Case cases[] = {
      {"ABCDEFGH", "ABCDEFGH"},  // eight bytes without terminator
      {"AB\0CD", "AB"},          // bytes after the first zero are ignored
      {"A\xFF"
       "B",
       "A\xEF\xBF\xBD"
       "B"},  // invalid UTF-8 becomes U+FFFD
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = profile_bytes();
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
    bytes[8] = 0;  // the class byte follows the name
    const auto s = profile::summarize(bytes);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->name, c.name);
  }
}

}  // namespace
}  // namespace zef::core
