/*
 * Checks the life of a player record: reset, creation, loading from a save region, applying a
 * stored profile, and storing progress back. The record holds live words, such as level, gold and
 * stats, next to a working and a snapshot profile, and the functions copy between these by class
 * number. Applying goes from profile to live words, storing and committing go the other way, and a
 * class switch does both. Tests write one side through raw offsets, make one call and read the
 * other side. PDAT and class tables come from the fixtures, so expected stats can be worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile_fixtures.hpp"

namespace zef::core::profile {
namespace {

using namespace test;

// EXPECT is used because ASSERT contains a plain return and won't compile in a function that
// returns a value.
PlayerRecord fresh(std::int32_t number = 0) {
  auto r = fresh_record(number, pdat_table());
  EXPECT_TRUE(r) << r.error().display();
  return *r;
}

// Both words are needed: class 2 with another variant counts as an ordinary character.
void make_special(PlayerRecord& r) {
  r.set_i32(pf::kCharacter, 2);
  r.set_i32(pf::kVariant, pf::kSpecialVariant);
}

TEST(ProfileRecords, FreshRecordIsAResetLevelOneCharacter) {
  const PlayerRecord r = fresh(3);
  EXPECT_EQ(r.i32_at(pf::kNumber), 3);
  // The colour slot starts out equal to the player number.
  EXPECT_EQ(r.i32_at(pf::kColourSlot), 3);
  EXPECT_EQ(r.i32_at(pf::kPlayState), 2);
  EXPECT_EQ(r.u8_at(pf::kWorkingProfile + kSaveState), 255);
  EXPECT_EQ(r.i32_at(pf::kSaveSlot), -1);
  EXPECT_EQ(r.i32_at(pf::kLevel), 1);
  EXPECT_EQ(r.f32_at(pf::kHealth), 500.0F);
  EXPECT_EQ(r.i32_at(pf::kCharacter), kResetClass);
  EXPECT_EQ(r.i32_at(pf::kClassKind), kResetClass);
  EXPECT_EQ(r.f32_at(pf::kStats), 10.0F);
  // The potion slots count 0 to 3 and start over, so slot i holds i mod 4.
  const std::int32_t select[] = {0, 1, 2, 3, 0, 1, 2, 3, 0};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(r.i32_at(pf::kPotionSlots + 4 * i), select[i]);
  // A reset needs class 6's PDAT record.
  const auto failed = fresh_record(0, std::vector<ByteRecord>(6, pdat_record()));
  // Six records cover classes 0 to 5, so the lookup for class 6 is the first one past the end of
  // the table.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "no PDAT for class 6");
}

// The two flags take opposite values in the two cases, so an effect tied to the wrong flag shows
// up. Gold depends on starting_gold, while the play state and both profiles depend on
// clear_profiles.
TEST(ProfileRecords, ResetKeepsOrClearsTheProfiles) {
  struct Case {
    bool clear_profiles;
    bool starting_gold;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    PlayerRecord r;
    r.set_i32(pf::kPlayState, 1);
    r.set_i32(pf::kGold, 99);
    r.set_u32(pf::kInventory + 40, 7);
    r.set_u16(pf::kWorkingProfile + kClass, 4);
    r.set_f32(block(9) + kBlockBonuses + 12, 3.0F);  // speed bonus of class 9
    r.set_u8(pf::kSnapshotProfile + 100, 1);
    ASSERT_TRUE(reset_player_record(r, c.clear_profiles, c.starting_gold, pdat_table()));
    EXPECT_EQ(r.i32_at(pf::kGold), c.starting_gold ? 2500 : 0);
    EXPECT_EQ(r.u32_at(pf::kInventory + 40), 0U);
    // The class bonus lies inside the working profile, yet it is cleared in both cases. Keeping
    // the profiles therefore does not keep the bonuses.
    EXPECT_EQ(r.f32_at(block(9) + kBlockBonuses + 12), 0.0F);
    EXPECT_EQ(r.i32_at(pf::kPlayState), c.clear_profiles ? 0 : 1);
    EXPECT_EQ(r.u16_at(pf::kWorkingProfile + kClass), c.clear_profiles ? 0 : 4);
    EXPECT_EQ(r.u8_at(pf::kSnapshotProfile + 100), c.clear_profiles ? 0 : 1);
  }
}

// Stored health decides whether a class counts as played. Class 9 has experience, gold and potions
// but health 0.0, so these are ignored and the live words are reset.
TEST(ProfileApply, NeverPlayedClassIsResetThenTakesTheAskedClass) {
  PlayerRecord r = fresh();
  r.set_u16(pf::kWorkingProfile + kClass, 4);
  r.set_i32(block(9) + kBlockExperience, 50000);  // health stays 0.0: never played
  r.set_i32(progress(9) + kProgressGold, 777);
  r.set_i16(progress(9) + kProgressPotions, 3);
  r.set_i32(pf::kLevel, 40);
  r.set_i32(pf::kGold, 55);
  // The true flag makes the call use class 9 from the argument instead of class 4 from the working
  // profile. With false, as in the tests below, the stored class word is used.
  const auto options = apply_profile(r, true, 9, pdat_table(), class_tables());
  ASSERT_TRUE(options) << options.error().display();
  EXPECT_EQ(r.i32_at(pf::kLevel), 1);
  EXPECT_EQ(r.f32_at(pf::kHealth), 500.0F);
  EXPECT_EQ(r.i32_at(pf::kGold), 0);
  EXPECT_EQ(r.i32_at(pf::kPotions), 0);
  EXPECT_EQ(r.i32_at(pf::kCharacter), 9);
  // Class and kind are separate words: class 9 has kind 1 and class 11 has kind 3, eight less in
  // both cases, while class 6 is its own kind.
  EXPECT_EQ(r.i32_at(pf::kClassKind), 1);
  EXPECT_EQ(r.f32_at(pf::kStats), 10.0F);  // class 9's stats at level 1
}

TEST(ProfileApply, PlayedClassTakesItsProgress) {
  PlayerRecord r = fresh();
  r.set_u16(pf::kWorkingProfile + kClass, 11);
  r.set_u8(pf::kWorkingProfile + kColour, 0xFF);  // read as signed
  // 3360 experience points correspond to level 4. The level is derived from them and not stored in
  // the class block.
  r.set_i32(block(11) + kBlockExperience, 3360);
  // Any health other than 0.0 would do to mark the class as played; this one can also be
  // recognised in the live word.
  r.set_f32(block(11) + kBlockHealth, 640.0F);
  r.set_i32(progress(11) + kProgressGold, 4321);
  // Potions, keys and the word after the inventory are 16 bits wide in the profile and 32 bits in
  // the live record, so -2 and -3 check the sign extension.
  r.set_i16(progress(11) + kProgressPotions, -2);
  r.set_i16(progress(11) + kProgressKeys, 5);
  // The top bit is set to show that flag words are copied as unsigned bits.
  r.set_u16(progress(11) + kProgressFirstFlags, 0x8001);
  r.set_u16(progress(11) + kProgressFlags, 0x0F0F);
  r.set_i16(progress(11) + kProgressAfterInventory, -3);
  r.set_u32(progress(11) + kProgressInventory + 124, 0xABCD'EF01U);
  // The values are above 127, so reading the option bytes as signed would give -56 instead of 200.
  // The colour byte above is the opposite case: 0xFF becomes -1.
  for (std::size_t i = 0; i < 4; ++i) r.set_u8(pf::kWorkingProfile + kOptions + i, 200 + i);

  const auto options = apply_profile(r, false, 0, pdat_table(), class_tables());
  ASSERT_TRUE(options) << options.error().display();
  EXPECT_EQ(*options, (ControlOptions{200, 201, 202, 203}));
  EXPECT_EQ(r.i32_at(pf::kCharacter), 11);
  EXPECT_EQ(r.i32_at(pf::kClassKind), 3);
  EXPECT_EQ(r.i32_at(pf::kColourSlot), -1);
  EXPECT_EQ(r.i32_at(pf::kLevel), 4);
  EXPECT_EQ(r.i32_at(pf::kExperience), 3360);
  EXPECT_EQ(r.f32_at(pf::kHealth), 640.0F);
  EXPECT_EQ(r.i32_at(pf::kGold), 4321);
  EXPECT_EQ(r.i32_at(pf::kPotions), -2);
  EXPECT_EQ(r.i32_at(pf::kKeys), 5);
  EXPECT_EQ(r.u16_at(pf::kFirstFlags), 0x8001);
  EXPECT_EQ(r.u16_at(pf::kProgressFlags), 0x0F0F);
  EXPECT_EQ(r.i32_at(pf::kAfterInventory), -3);
  EXPECT_EQ(r.u32_at(pf::kInventory + 124), 0xABCD'EF01U);
  EXPECT_EQ(r.f32_at(pf::kStats), 25.0F);  // level 4: 10 + 15
}

TEST(ProfileApply, FailureKeepsTheWordsWrittenBefore) {
  PlayerRecord r = fresh();
  r.set_u16(pf::kWorkingProfile + kClass, 12);
  // Twelve records stop at class 11. The character word is written before the stats are computed,
  // so after an error the record is partly changed and can't be taken as untouched.
  const auto applied =
      apply_profile(r, false, 0, std::vector<ByteRecord>(12, pdat_record()), class_tables());
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "no PDAT for class 12");
  EXPECT_EQ(r.i32_at(pf::kCharacter), 12);
}

// The merge is a bitwise or of stored and live flags, for example 0x0F00 | 0x00F0 = 0x0FF0. In the
// second row the live word is 0 and the stored bits survive.
TEST(ProfileStore, FlagWordsAreMergedNeverCleared) {
  struct Case {
    std::uint16_t stored;
    std::uint16_t live;
    std::uint16_t merged;
  };
  const Case cases[] = {
      {0x0F00, 0x00F0, 0x0FF0}, {0x8001, 0x0000, 0x8001}, {0x0000, 0xFFFF, 0xFFFF}};
  for (const Case& c : cases) {
    PlayerRecord r;
    r.set_i32(pf::kCharacter, 7);
    r.set_u16(progress(7) + kProgressFirstFlags, c.stored);
    // The second flag word gets the complement, so mixing up the two words would fail. The cast is
    // needed because ~ works on int and sets the upper bits as well.
    r.set_u16(progress(7) + kProgressFlags, static_cast<std::uint16_t>(~c.stored));
    r.set_u16(pf::kFirstFlags, c.live);
    r.set_u16(pf::kProgressFlags, c.live);
    store_progress(r, 7, {});
    EXPECT_EQ(r.u16_at(progress(7) + kProgressFirstFlags), c.merged);
    EXPECT_EQ(r.u16_at(progress(7) + kProgressFlags),
              static_cast<std::uint16_t>(~c.stored | c.live));
  }
}

TEST(ProfileStore, LiveProgressGoesIntoTheWorkingProfile) {
  PlayerRecord r;
  r.set_i32(pf::kCharacter, 16);
  // The upper bytes are filled to show that the stored colour is just the low byte, 3.
  r.set_u32(pf::kColourSlot, 0x0102'0303U);
  r.set_i32(pf::kExperience, 3360);  // class 16 has no class block of its own
  r.set_i32(block(0) + kBlockExperience, 11700);
  r.set_i32(block(15) + kBlockExperience, 1060);
  r.set_i32(pf::kGold, 90000);
  r.set_u32(pf::kPotions, 0x0001'2345U);
  r.set_u32(pf::kKeys, 0xFFFF'0007U);
  r.set_u32(pf::kInventory, 0x1111'2222U);
  r.set_u32(pf::kAfterInventory, 0x0003'FFFEU);
  // Progress goes to slot 3 as the argument says, while the class word takes the live character,
  // 16. Potions, keys and the last word keep their low 16 bits: 0x00012345 is stored as 0x2345.
  // Gold is stored in 32 bits, so 90000 fits.
  store_progress(r, 3, {0x1FF, 2, -1, 0});
  const std::size_t p3 = progress(3);
  EXPECT_EQ(r.i32_at(p3 + kProgressGold), 90000);
  EXPECT_EQ(r.u16_at(p3 + kProgressPotions), 0x2345);
  EXPECT_EQ(r.u16_at(p3 + kProgressKeys), 0x0007);
  EXPECT_EQ(r.u32_at(p3 + kProgressInventory), 0x1111'2222U);
  EXPECT_EQ(r.u16_at(p3 + kProgressAfterInventory), 0xFFFE);
  EXPECT_EQ(r.u16_at(pf::kWorkingProfile + kClass), 16);
  EXPECT_EQ(r.u8_at(pf::kWorkingProfile + kColour), 3);
  // The total runs over 16 class blocks: 11700 points give level 10, 1060 give level 2, and the
  // other 14 blocks count as level 1, which makes 26. The live 3360 points are left out, since
  // class 16 has no block to put them in.
  EXPECT_EQ(r.u16_at(pf::kWorkingProfile + kTotalLevel), 10 + 2 + 14 * 1);
  // Options are cut to a byte, so 0x1FF and -1 are both stored as 0xFF.
  const std::uint8_t options[] = {0xFF, 2, 0xFF, 0};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(r.u8_at(pf::kWorkingProfile + kOptions + i), options[i]);
}

TEST(ProfileCommit, SpecialCharacterStoresItsLevelStartProgress) {
  PlayerRecord r = fresh();
  make_special(r);
  r.set_u16(pf::kWorkingProfile + kClass, 2);
  r.set_i32(block(2) + kBlockExperience, 3360);
  r.set_f32(block(2) + kBlockHealth, 640.0F);
  r.set_i32(progress(2) + kProgressGold, 1234);
  for (std::size_t i = 0; i < 4; ++i) r.set_u8(pf::kWorkingProfile + kOptions + i, 1 + i);

  // Applying comes first because it puts the special values into the live words: level 99, 5000
  // gold and full stats. The commit then has something it must not write over the stored progress.
  ASSERT_TRUE(apply_profile(r, false, 0, pdat_table(), class_tables()));
  EXPECT_EQ(r.i32_at(pf::kLevel), 99);
  EXPECT_EQ(r.i32_at(pf::kGold), 5000);
  EXPECT_EQ(r.f32_at(pf::kStats + 12), 999.0F);

  // The caller's zeros must be ignored here. For a special character the options come from the
  // working profile, which from_profile reports.
  const auto committed = commit_profile(r, {0, 0, 0, 0}, pdat_table(), class_tables());
  ASSERT_TRUE(committed) << committed.error().display();
  EXPECT_TRUE(committed->from_profile);
  EXPECT_EQ(committed->options, (ControlOptions{1, 2, 3, 4}));
  EXPECT_TRUE(is_special(r));
  // The stored 1234 gold, the experience and the health survive, although the live gold was 5000.
  EXPECT_EQ(r.i32_at(progress(2) + kProgressGold), 1234);
  EXPECT_EQ(r.i32_at(block(2) + kBlockExperience), 3360);
  EXPECT_EQ(r.f32_at(block(2) + kBlockHealth), 640.0F);
  // Class 2 counts with the level 4 of its stored points, not with 99, and the other 15 classes
  // add 1 each.
  EXPECT_EQ(r.u16_at(pf::kWorkingProfile + kTotalLevel), 4 + 15);

  // An ordinary character commits with the caller's options.
  PlayerRecord plain = fresh();
  const auto own = commit_profile(plain, {0, 2, 1, 1}, pdat_table(), class_tables());
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, (Committed{.from_profile = false, .options = {0, 2, 1, 1}}));
}

TEST(ProfileCapture, CopiesTheStoredProfileAndLeavesTheRecord) {
  PlayerRecord r = fresh();
  r.set_i32(pf::kGold, 321);
  // The copy lets the comparison below cover the whole record, including its working profile.
  const PlayerRecord before = r;
  const ProfileRecord captured = capture_profile(r, {1, 0, 0, 0});
  EXPECT_EQ(r, before);
  // Offsets start at the profile itself here, without pf::kWorkingProfile. The live gold shows up
  // under class 6, the class of a fresh record.
  EXPECT_EQ(captured.i32_at(kProgress + kProgressSize * 6 + kProgressGold), 321);
  EXPECT_EQ(captured.u8_at(kOptions), 1);
}

// Letters become upper case, and the space, 0x1F, 0x7F and 0xE9 are dropped, while '!' and '~'
// stay. Dropped bytes don't use up the limit of seven: "ab cdef12" leaves eight characters, of
// which the last is cut.
TEST(ProfileNew, NameClassAndColour) {
  struct Case {
    std::string name;
    std::string kept;
  };
  const Case cases[] = {
      {"ab cdef12", "ABCDEF1"},
      {"a\xE9z\x7F\x1F!", "AZ!"},
      {"~`{}", "~`{}"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> name(c.name.begin(), c.name.end());
    const auto r = new_player_record(1, name, 3, 2, pdat_table(), class_tables());
    ASSERT_TRUE(r) << r.error().display();
    const auto summary = summarize(working(*r));
    ASSERT_TRUE(summary) << c.name;
    EXPECT_EQ(summary->name, c.kept);
    // The name starts at byte 0 of the profile, so the byte after the kept text is its terminator.
    // For seven characters that is byte 7, and for an empty name byte 0.
    EXPECT_EQ(r->u8_at(pf::kWorkingProfile + c.kept.size()), 0) << c.name;
    EXPECT_EQ(r->i32_at(pf::kCharacter), 3);
    EXPECT_EQ(r->i32_at(pf::kColourSlot), 2);
    EXPECT_EQ(r->i32_at(pf::kLevel), 1);
  }
}

TEST(ProfileLoad, RefusesRegionsOfAnotherSizeOrWithoutAClass) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  std::vector<std::uint8_t> short_region = region(3);
  short_region.pop_back();
  std::vector<std::uint8_t> long_region = region(3);
  long_region.push_back(0);
  const Case cases[] = {
      {short_region, "save region is 4211 bytes, expected 4212"},
      {long_region, "save region is 4213 bytes, expected 4212"},
      {region(16), "save region has no valid class"},
      {region(0xFFFF), "save region has no valid class"},
      {region(0x0100), "save region has no valid class"},
  };
  for (const Case& c : cases) {
    const auto loaded = load_player_record(0, c.bytes, pdat_table(), class_tables());
    ASSERT_FALSE(loaded) << c.error;
    EXPECT_EQ(loaded.error().display(), c.error);
  }
}

TEST(ProfileLoad, LoadsAStoredCharacter) {
  std::vector<std::uint8_t> bytes = region(3);
  const std::uint8_t options[] = {1, 2, 0, 1};
  std::copy(std::begin(options), std::end(options), bytes.begin() + kOptions);
  // Setting every bit of the tail makes it visible below which bits loading changes.
  std::fill(bytes.begin() + kOptionTail, bytes.end(), 0xFF);
  bytes[0] = 'H';

  const auto loaded = load_player_record(2, bytes, pdat_table(), class_tables());
  ASSERT_TRUE(loaded) << loaded.error().display();
  const PlayerRecord& r = loaded->record;
  EXPECT_EQ(loaded->options, (ControlOptions{1, 2, 0, 1}));
  EXPECT_EQ(r.i32_at(pf::kNumber), 2);
  EXPECT_EQ(r.i32_at(pf::kCharacter), 3);
  EXPECT_EQ(r.i32_at(pf::kColourSlot), 1);
  EXPECT_EQ(r.i32_at(pf::kLevel), 4);
  EXPECT_EQ(r.i32_at(pf::kGold), 1234);
  // Loading writes 1 into the save state of both profiles, whereas a fresh record has 255.
  EXPECT_EQ(r.u8_at(pf::kWorkingProfile + kSaveState), 1);
  EXPECT_EQ(r.u8_at(pf::kSnapshotProfile + kSaveState), 1);
  // The two tail bytes checked in the working profile lose their low four bits, and the snapshot
  // keeps 0xFF. The profiles are therefore not identical after a load.
  EXPECT_EQ(r.u8_at(pf::kWorkingProfile + kOptionTail), 0xF0);
  EXPECT_EQ(r.u8_at(pf::kWorkingProfile + ProfileRecord::kSize - 1), 0xF0);
  EXPECT_EQ(r.u8_at(pf::kSnapshotProfile + kOptionTail), 0xFF);
  EXPECT_EQ(summarize(working(r))->name, "H");
}

TEST(ProfileBuilders, EqualInputsGiveByteEqualRecords) {
  const std::vector<std::uint8_t> name = {'z', 'e', 'd'};
  const auto a = new_player_record(1, name, 12, 3, pdat_table(), class_tables());
  const auto b = new_player_record(1, name, 12, 3, pdat_table(), class_tables());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->bytes().size(), PlayerRecord::kSize);
  // Comparing bytes rather than fields also covers gaps between the fields, which have to be
  // filled the same way on each run.
  EXPECT_TRUE(std::ranges::equal(a->bytes(), b->bytes()));

  // The working profile of a new record is itself a valid save region, so this also covers the way
  // from creation to loading.
  const auto c = load_player_record(0, working(*a), pdat_table(), class_tables());
  const auto d = load_player_record(0, working(*a), pdat_table(), class_tables());
  ASSERT_TRUE(c && d);
  EXPECT_TRUE(std::ranges::equal(c->record.bytes(), d->record.bytes()));
}

TEST(ProfileSwitch, StoresTheOldClassAndAppliesTheNewOne) {
  PlayerRecord r = fresh();
  r.set_i32(pf::kExperience, 2180);
  r.set_f32(pf::kHealth, 321.0F);
  const auto options = switch_class(r, 1, {0, 2, 1, 1}, pdat_table(), class_tables());
  ASSERT_TRUE(options) << options.error().display();
  // The old class is 6, from the fresh record. Its live experience and health have to be stored
  // before the new class overwrites them.
  EXPECT_EQ(r.i32_at(block(6) + kBlockExperience), 2180);
  EXPECT_EQ(r.f32_at(block(6) + kBlockHealth), 321.0F);
  EXPECT_EQ(r.i32_at(pf::kCharacter), 1);
  EXPECT_EQ(*options, (ControlOptions{0, 2, 1, 1}));
}

}  // namespace
}  // namespace zef::core::profile
