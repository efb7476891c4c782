/*
 * Tests how a player record is set up for a level, and how the state at the level start is stored
 * and restored. init_player writes the record in a fixed order and stops at the first error, so
 * the failure tests check which fields were already written and which were not. store_level_start
 * puts the progress into the working profile and may copy that profile to the snapshot;
 * restore_level_start brings the snapshot back. The special variant goes its own way in both.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "profile_fixtures.hpp"
#include "zef/core/game/frontend/level_start.hpp"

namespace zef::core::profile {
namespace {

using namespace test;

// Both words of an entry get the same value. The count is free so that maps of a wrong size can be
// made.
std::vector<ActionEntry> action_map(std::size_t count, std::int32_t value = 0) {
  return std::vector<ActionEntry>(count, ActionEntry{value, value});
}

// Reads up to the first zero byte, or all eight bytes if there is none.
std::string model_tag(const PlayerRecord& r) {
  const auto field = r.range(pf::kModelTag, 8);
  return std::string(field.begin(), std::ranges::find(field, std::uint8_t{0}));
}

PlayerRecord player(std::uint32_t klass, std::uint32_t colour) {
  PlayerRecord r;
  r.set_u32(pf::kCharacter, klass);
  r.set_u32(pf::kColourSlot, colour);
  return r;
}

TEST(InitPlayer, ModelTagOfClassAndColour) {
  struct Case {
    std::uint32_t klass;
    std::uint32_t colour;
    const char* tag;
  };
  // The tag is three letters for the class, an underscore and three for the colour. Colours above
  // 3 give YEL and are not masked: 7 would otherwise become 3, which is GRE.
  const Case cases[] = {{0, 0, "WAR_YEL"},  {5, 1, "KNI_BLU"}, {12, 2, "OGR_RED"},
                        {15, 3, "HYE_GRE"}, {7, 7, "JES_YEL"}, {1, 0xFFFFFFFF, "VAL_YEL"}};
  for (const Case& c : cases) {
    PlayerRecord r = player(c.klass, c.colour);
    // Fills the second half of the field, so a missing terminator in its last byte would show.
    r.set_u32(pf::kModelTag + 4, 0xFFFF'FFFFU);
    ASSERT_TRUE(init_player(r, pdat_table(), action_map(kActionEntries), 0x0D00, 0));
    EXPECT_EQ(model_tag(r), c.tag);
    EXPECT_EQ(r.u8_at(pf::kModelTag + 7), 0);
  }
}

TEST(InitPlayer, ClassSixteenIsTaggedAndNeedsItsPdat) {
  PlayerRecord r = player(16, 2);
  const auto done = init_player(r, pdat_table(), action_map(kActionEntries), 0x0101, 0);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().display(), "no PDAT for class 16");
  // The tag is written before the PDAT is looked up, so it is there although the call failed.
  EXPECT_EQ(model_tag(r), "SUM_RED");

  std::vector<ByteRecord> pdat = pdat_table();
  // The fixture's table covers classes 0 to 15, so one more record lands at index 16.
  pdat.push_back(pdat_record());
  ASSERT_TRUE(init_player(r, pdat, action_map(kActionEntries), 0x0101, 0));
}

TEST(InitPlayer, ClassSeventeenFailsAfterTheFirstWrites) {
  PlayerRecord r = player(17, 0);
  // A marker in the tag field: it must survive, because class 17 fails before any tag is written.
  r.set_u32(pf::kModelTag, 0x4141'4141U);
  const auto done = init_player(r, pdat_table(), action_map(kActionEntries), 0x0605, 0);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().display(), "class tag");
  // A failed call does not undo its writes. The exit word, play state, class copy and the word at
  // 2000 already hold their new values.
  EXPECT_EQ(r.i32_at(pf::kExitWord), 0x0605);
  EXPECT_EQ(r.i32_at(pf::kPlayState), 1);
  EXPECT_EQ(r.u32_at(16), 17U);
  EXPECT_EQ(r.i32_at(2000), -1);
  EXPECT_EQ(r.u32_at(pf::kModelTag), 0x4141'4141U);
  // A negative class word is a large unsigned one.
  PlayerRecord negative = player(0xFFFF'FFFFU, 0);
  EXPECT_FALSE(init_player(negative, pdat_table(), action_map(kActionEntries), 0, 0));
}

TEST(InitPlayer, ActionMapOfExactly149EntriesFillsItsBytes) {
  // One too few, one too many and none: the count has to match exactly. The tag is in place each
  // time, so this check comes after it.
  for (std::size_t count : {148U, 150U, 0U}) {
    PlayerRecord r = player(0, 0);
    const auto done = init_player(r, pdat_table(), action_map(count), 0, 0);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(), "action map has " + std::to_string(count) + " entries");
    EXPECT_EQ(model_tag(r), "WAR_YEL");
  }
  // Two maps that differ in every byte: the records differ exactly in 488-1679.
  PlayerRecord zeros = player(0, 0);
  PlayerRecord ones = player(0, 0);
  ASSERT_TRUE(init_player(zeros, pdat_table(), action_map(kActionEntries, 0), 0, 0));
  ASSERT_TRUE(init_player(ones, pdat_table(), action_map(kActionEntries, -1), 0, 0));
  // The bounds start crossed over, so two equal records would fail the checks below.
  std::size_t first = PlayerRecord::kSize;
  std::size_t last = 0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < PlayerRecord::kSize; ++i) {
    if (zeros.u8_at(i) == ones.u8_at(i)) continue;
    first = std::min(first, i);
    last = std::max(last, i);
    ++differing;
  }
  EXPECT_EQ(first, 488U);
  EXPECT_EQ(last, 1679U);
  // 149 entries of 8 bytes are 1192 bytes, which is 1680 - 488.
  EXPECT_EQ(differing, 1680U - 488U);
  std::vector<ActionEntry> map = action_map(kActionEntries);
  // The last entry starts at 488 + 8 * 148 = 1672. Two different numbers show that its words are
  // not swapped.
  map[148] = {7, -8};
  ASSERT_TRUE(init_player(zeros, pdat_table(), map, 0, 0));
  EXPECT_EQ(zeros.i32_at(488 + 8 * 148), 7);
  EXPECT_EQ(zeros.i32_at(492 + 8 * 148), -8);
}

TEST(InitPlayer, TimedInventorySlotLosesItsValueOnlyWithFlagBit3) {
  struct Case {
    std::uint32_t type;
    std::uint32_t flags;
    bool cleared;
  };
  // The value is cleared just for type 9 with bit 3 set. 0x0C has that bit along with another, and
  // 0xFFFF'FFF7 has every bit but that one. The flags word stays as it was.
  const Case cases[] = {
      {9, 0x08, true}, {9, 0xFFFF'FFF7U, false}, {8, 0x08, false}, {9, 0x0C, true}};
  for (const Case& c : cases) {
    PlayerRecord r = player(3, 0);
    // A slot takes 16 bytes: the value at 0, the type at 4 and the flags at 12.
    const std::size_t slot = pf::kInventory + 16 * 5;
    r.set_u32(slot, 0x1234);
    r.set_u32(slot + 4, c.type);
    r.set_u32(slot + 12, c.flags);
    ASSERT_TRUE(init_player(r, pdat_table(), action_map(kActionEntries), 0, 0));
    EXPECT_EQ(r.u32_at(slot), c.cleared ? 0U : 0x1234U) << c.type << " " << c.flags;
    EXPECT_EQ(r.u32_at(slot + 12), c.flags);
  }
}

TEST(InitPlayer, LevelWordsAndPdatWords) {
  PlayerRecord r = player(3, 0);
  // The fields that must be cleared are filled first, so a zero afterwards comes from the call.
  r.set_u32(pf::kFlags, 0xFFFF'FFFFU);
  r.set_u32(2204, 9);
  r.set_u32(2216 + 28, 9);
  r.set_i32(pf::kDyingRepeats, 77);
  r.set_u32(pf::kInventory, 5);  // slot 0: not timed
  ASSERT_TRUE(init_player(r, pdat_table(), action_map(kActionEntries), 0x0302, 0xC8));
  EXPECT_EQ(r.u32_at(pf::kFlags), 0U);
  EXPECT_EQ(r.u32_at(2204), 0U);
  EXPECT_EQ(r.u32_at(2216 + 28), 0U);
  EXPECT_EQ(r.u32_at(pf::kInventory), 5U);
  EXPECT_EQ(r.i32_at(pf::kExitWord), 0x0302);
  // The PDAT words carry different patterns, so a word copied from the wrong place would be
  // noticed.
  EXPECT_EQ(r.u32_at(2068), 0x8080'8080U);
  EXPECT_EQ(r.u32_at(2080), 0x8484'8484U);
  EXPECT_EQ(r.u32_at(pf::kReach), 0x7676'7676U);
  EXPECT_EQ(r.f32_at(pf::kReach2), 3.0F);
  EXPECT_EQ(r.i32_at(pf::kCyclePeriod), 0xC8);
  // The 77 set as kDyingRepeats above comes back as the start of this countdown.
  EXPECT_EQ(r.i32_at(pf::kCountdown2292), 77);
  EXPECT_EQ(r.u16_at(pf::kStartDisplay), 240);
  EXPECT_EQ(r.f32_at(2168), 256.0F);
  EXPECT_EQ(r.f32_at(2308), -1.0F);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r.i32_at(pf::kMilestones + 4 * i), -1);
}

TEST(InitPlayer, NonFiniteReachIsTheNumericDomainErrorAfterTheWordsBefore) {
  std::vector<ByteRecord> pdat = pdat_table();
  // Index 2 is the record of the player's class below. The infinity is met after kReach is written
  // and before kStartDisplay, which a successful call sets to 240.
  pdat[2].set_f32(kPdatReach2, std::numeric_limits<float>::infinity());
  PlayerRecord r = player(2, 0);
  const auto done = init_player(r, pdat, action_map(kActionEntries), 0, 0);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), SetupError{UnsupportedNumericDomain{}});
  EXPECT_EQ(r.u32_at(pf::kReach), 0x7676'7676U);
  EXPECT_EQ(r.u16_at(pf::kStartDisplay), 0);
}

TEST(StoreLevelStart, LevelOneOfWorldsFiveAndSixKeepsTheCopy) {
  struct Case {
    bool copy;
    std::int32_t world;
    std::int32_t level;
    bool copied;
  };
  const Case cases[] = {{true, 6, 1, false},
                        {true, 6, 2, true},
                        {true, 5, 1, false},
                        {true, 4, 1, true},
                        {false, 3, 2, false}};
  for (const Case& c : cases) {
    PlayerRecord r;
    r.set_i32(pf::kCharacter, 4);
    r.set_i32(pf::kGold, 600);
    r.set_u8(pf::kWorkingProfile + kSaveState, 1);
    // A marker far inside the snapshot. The working profile has 0 at this place, so a copy of the
    // profile wipes it out.
    r.set_u8(pf::kSnapshotProfile + 3000, 0xEE);
    store_level_start(r, c.copy, c.world, c.level, {0, 2, 1, 1});
    EXPECT_EQ(r.i32_at(progress(4) + kProgressGold), 600);  // progress always stored
    EXPECT_EQ(r.u8_at(pf::kWorkingProfile + kSaveState), 0);
    // The gold reaches the snapshot as 600, so the progress is stored first and the copy made
    // afterwards.
    EXPECT_EQ(r.i32_at(progress(4, pf::kSnapshotProfile) + kProgressGold), c.copied ? 600 : 0)
        << c.world << "/" << c.level;
    EXPECT_EQ(r.u8_at(pf::kSnapshotProfile + 3000), c.copied ? 0 : 0xEE);
  }
}

TEST(StoreLevelStart, SpecialCharacterIsLeftAlone) {
  PlayerRecord r;
  r.set_i32(pf::kCharacter, 2);
  r.set_i32(pf::kVariant, pf::kSpecialVariant);
  r.set_i32(pf::kGold, 5000);
  r.set_u8(pf::kWorkingProfile + kSaveState, 1);
  const PlayerRecord before = r;
  // World 3, level 2 with copying on would change an ordinary character in both profiles, so an
  // equal record shows that the variant is checked before any write.
  store_level_start(r, true, 3, 2, {});
  EXPECT_EQ(r, before);
}

TEST(RestoreLevelStart, SpecialCharacterGetsOnlyItsHealthBack) {
  struct Case {
    std::int32_t level;
    float health;
  };
  // Health is 400 plus 100 for each level, held at 9999: level 42 gives 4600, and level 99 would
  // give 10300. The smallest integer also ends at the limit and not at a negative health.
  const Case cases[] = {{1, 500.0F},   {42, 4600.0F},
                        {95, 9900.0F}, {99, 9999.0F},
                        {0, 400.0F},   {std::numeric_limits<std::int32_t>::min(), 9999.0F}};
  for (const Case& c : cases) {
    PlayerRecord r;
    r.set_i32(pf::kCharacter, 2);
    r.set_i32(pf::kVariant, pf::kSpecialVariant);
    r.set_i32(pf::kLevel, c.level);
    r.set_u8(pf::kWorkingProfile + kOptions + 1, 2);
    // This byte differs between the two profiles, so copying the snapshot back would show in the
    // comparison.
    r.set_u8(pf::kSnapshotProfile + 100, 1);
    PlayerRecord expected = r;
    expected.set_f32(pf::kHealth, c.health);
    // The PDAT list is empty and the call still succeeds, so this path does not need it.
    const auto options = restore_level_start(r, {}, class_tables());
    ASSERT_TRUE(options);
    EXPECT_EQ(*options, (ControlOptions{0, 2, 0, 0}));
    EXPECT_EQ(r, expected) << c.level;
  }
}

TEST(RestoreLevelStart, OrdinaryCharacterGoesBackToItsCopy) {
  PlayerRecord r;
  r.set_i32(pf::kCharacter, 5);
  r.set_i32(pf::kLevel, 1);
  r.set_u16(pf::kSnapshotProfile + kClass, 5);
  r.set_i32(block(5, pf::kSnapshotProfile) + kBlockExperience, 1060);
  r.set_f32(block(5, pf::kSnapshotProfile) + kBlockHealth, 450.0F);
  r.set_i32(progress(5, pf::kSnapshotProfile) + kProgressGold, 42);
  r.set_u8(pf::kSnapshotProfile + kOptions, 1);
  r.set_i32(progress(5) + kProgressGold, 9999);
  r.set_i32(pf::kGold, 9999);
  const auto options = restore_level_start(r, pdat_table(), class_tables());
  ASSERT_TRUE(options) << options.error().display();
  EXPECT_EQ(*options, (ControlOptions{1, 0, 0, 0}));
  EXPECT_EQ(r.i32_at(pf::kGold), 42);
  // The level was 1 and becomes 2, worked out from the 1060 experience in the snapshot with the
  // class tables.
  EXPECT_EQ(r.i32_at(pf::kLevel), 2);
  EXPECT_EQ(r.f32_at(pf::kHealth), 450.0F);
  // The whole working profile is replaced, not just the fields set above.
  EXPECT_TRUE(std::ranges::equal(r.range(pf::kWorkingProfile, ProfileRecord::kSize),
                                 r.range(pf::kSnapshotProfile, ProfileRecord::kSize)));
}

}  // namespace
}  // namespace zef::core::profile
