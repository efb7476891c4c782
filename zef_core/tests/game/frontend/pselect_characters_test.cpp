/*
 * Checks the select screen's profile loading and saving, name codes, choice confirmation and panel
 * portraits by calling the pselect functions directly on a small game. Most tests walk a table of
 * cases, build a fresh game for each one, make one call, then compare words of the player record,
 * the screen sprites and the recorded operations. Tests that pass fake_ops() replace the profile
 * and power-up steps with recorders, which write to the Calls that g_calls points at, so the
 * pointer must be set before the call. The others run the default operations with the tables from
 * the Profiles fixture. Panel sprites lie in one array, eleven to a player, so player 1's sprite 3
 * is at index 14.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "profile_fixtures.hpp"
#include "pselect_fixture.hpp"
#include "zef/core/game/frontend/pselect.hpp"

namespace zef::core {
namespace {

using namespace pselect_test;
namespace pf = player_field;
namespace w = pselect::word;

// Offsets of the two profile copies inside a player record. A load fills both from the same bytes,
// but the copy at kSaved gets its option tail masked while the one at kLive stays exact. The name
// tests also type into the first bytes at kSaved.
constexpr std::size_t kSaved = pf::kWorkingProfile;
constexpr std::size_t kLive = pf::kSnapshotProfile;
constexpr std::size_t kSize = ProfileRecord::kSize;

// Copies the range into a vector so that it can be compared with stored bytes in one EXPECT_EQ.
std::vector<std::uint8_t> bytes_at(const PlayerRecord& r, std::size_t at, std::size_t n) {
  const auto b = r.range(at, n);
  return {b.begin(), b.end()};
}

// ---------------------------------------------------------------- loading

struct Profiles : ::testing::Test {
  // Members are initialised in the order they are declared, and input is built from pdat and
  // store, so these two must stay above it.
  std::vector<ByteRecord> pdat = profile::test::pdat_table();
  MemoryStore store;
  SelectInput input{.pdat = pdat, .store = store};
  Game game = select_game();

  // Runs before each test, and the tests then copy this game for each case, so every copy carries
  // the class tables.
  void SetUp() override { game.player_state.class_tables = profile::test::class_tables(); }
};

// A load that finds nothing usable is a false result, not an error. The save slot word is still
// written, even with -1, and the rest of the record must stay as it was.
TEST_F(Profiles, ABadSlotOrRecordLoadsNothingButTheSlotWord) {
  struct Case {
    const char* name;
    std::int32_t slot;
    std::optional<std::vector<std::uint8_t>> stored;
    // The slots the store was asked for. The negative slot expects an empty list, so it has to be
    // turned down before the store is reached.
    std::vector<std::int32_t> loads;
  };
  // Valid stored data is exactly 4,212 bytes with a class that exists. Each of these three vectors
  // breaks one of those rules: a class of 40, one byte too few, one byte too many.
  std::vector<std::uint8_t> class_40 = profile::test::region(3);
  class_40[profile::kClass] = 40;
  std::vector<std::uint8_t> short_one = profile::test::region(3);
  short_one.pop_back();
  std::vector<std::uint8_t> long_one = profile::test::region(3);
  long_one.push_back(0);
  const std::vector<Case> cases = {
      {"negative slot", -1, profile::test::region(3), {}},
      {"empty slot", 2, std::nullopt, {2}},
      {"4,211 bytes", 2, short_one, {2}},
      {"4,213 bytes", 2, long_one, {2}},
      {"class 40", 2, class_40, {2}},
  };
  for (const Case& c : cases) {
    Game g = game;
    MemoryStore s;
    // The negative case really has data stored under -1, so a missing entry cannot be what makes
    // it fail.
    if (c.stored) s.slots[c.slot] = *c.stored;
    const SelectInput in{.pdat = pdat, .store = s};
    // Differs from the class 3 of the stored data, so a load that gave up after writing the class
    // would show in the record comparison.
    g.players[1].set_i32(pf::kCharacter, 4);
    PlayerRecord expected = g.players[1];
    expected.set_i32(w::kSaveSlot, c.slot);
    auto loaded = pselect::load_profile(g, 1, c.slot, in);
    ASSERT_TRUE(loaded) << c.name;
    EXPECT_FALSE(*loaded) << c.name;
    EXPECT_TRUE(g.players[1] == expected) << c.name;
    EXPECT_EQ(s.loads, c.loads) << c.name;
  }
}

// The two copies are compared byte by byte because they differ on purpose: from kOptionTail on,
// the copy at kSaved keeps just the high four bits. A stored 0x5A reads 0x50 there and 0x5A in the
// copy at kLive.
TEST_F(Profiles, ALoadMasksTheSavedTailAndKeepsTheLiveCopyExact) {
  std::vector<std::uint8_t> stored = profile::test::region(3);
  std::memcpy(stored.data(), "HILDA", 5);
  // A varying pattern puts bits in both halves of the bytes, so a missing mask or a shifted copy
  // shows up.
  for (std::size_t i = profile::kOptionTail; i < kSize; ++i)
    stored[i] = static_cast<std::uint8_t>(i * 7 + 3);
  stored[profile::kOptions] = 2;  // control style
  store.slots[5] = stored;

  auto loaded = pselect::load_profile(game, 2, 5, input);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(*loaded);
  const PlayerRecord& r = game.players[2];
  EXPECT_EQ(r.i32_at(w::kSaveSlot), 5);
  EXPECT_EQ(r.u8_at(w::kSavedFlag), 1);
  EXPECT_EQ(r.i32_at(pf::kCharacter), 3);
  // The option byte also reaches the player's own row of controller_options, with its low bits
  // intact.
  EXPECT_EQ(game.controller_options[2][0], 2);
  for (std::size_t i = profile::kOptionTail; i < kSize; ++i)
    ASSERT_EQ(r.u8_at(kSaved + i), stored[i] & 0xF0) << i;
  EXPECT_EQ(bytes_at(r, kLive, kSize), stored);
  EXPECT_EQ(bytes_at(r, kSaved, 5), (std::vector<std::uint8_t>{'H', 'I', 'L', 'D', 'A'}));
}

TEST_F(Profiles, ProfileErrorsOfALoadBecomeStepErrors) {
  store.slots[0] = profile::test::region(3);
  // A failing step ends the load with text: a plain message gets "profile: " in front, a
  // numeric-domain error "profile numeric: ". The fake apply logs "apply 0" without a class
  // because a load gives none.
  for (const auto& [fail, numeric, text] : std::vector<std::tuple<std::string, bool, std::string>>{
           {"apply 0", false, "profile: refused"},
           {"commit 0", true,
            "profile numeric: reference arithmetic: non-finite, subnormal or overflowing value"},
       }) {
    Calls calls{.fail = fail, .numeric = numeric};
    // The fake operations write through this global, so it must point at a live Calls before
    // load_profile runs.
    g_calls = &calls;
    Game g = game;
    auto loaded = pselect::load_profile(g, 0, 0, input, fake_ops());
    ASSERT_FALSE(loaded) << fail;
    EXPECT_EQ(loaded.error(), text);
  }
}

// ---------------------------------------------------------------- saving

TEST_F(Profiles, ASaveStoresTheSavedFlagAsItWasBefore) {
  struct Case {
    const char* name;
    std::int32_t slot;
    bool refuse;
    bool result;
    // The flag turns to 1 only once the store has taken the bytes. A refused save and a negative
    // slot leave it at 0xFF.
    std::uint8_t flag_after;
  };
  const std::vector<Case> cases = {
      {"stored", 6, false, true, 1},
      {"refused by the store", 6, true, false, 0xFF},
      {"negative slot", -1, false, false, 0xFF},
  };
  for (const Case& c : cases) {
    Calls calls;
    g_calls = &calls;
    Game g = game;
    MemoryStore s;
    s.refuse_saves = c.refuse;
    const SelectInput in{.pdat = pdat, .store = s};
    SelectState state = pselect::new_select_state();
    ASSERT_EQ(pselect::join_player(g, state, 0, pdat), std::nullopt);
    // Changes just the character word, not the profile bytes. Finding class 1 in the stored data
    // below therefore proves that the save refreshes the profile before writing it.
    g.players[0].set_i32(pf::kCharacter, 1);
    auto saved = pselect::save_profile(g, 0, c.slot, in);
    // A store that refuses is reported as false, so even the failing cases must return a value
    // here.
    ASSERT_TRUE(saved) << c.name << ": " << saved.error();
    EXPECT_EQ(*saved, c.result) << c.name;
    // The slot word takes the requested slot whatever the outcome, so it alone does not tell that
    // something was saved.
    EXPECT_EQ(g.players[0].i32_at(w::kSaveSlot), c.slot) << c.name;
    EXPECT_EQ(g.players[0].u8_at(w::kSavedFlag), c.flag_after) << c.name;
    if (c.result) {
      ASSERT_EQ(s.slots.at(c.slot).size(), kSize);
      // The stored bytes were taken before the flag changed: the slot holds 0xFF while the record
      // now reads 1.
      EXPECT_EQ(s.slots.at(c.slot)[profile::kSaveState], 0xFF);
      EXPECT_EQ(s.slots.at(c.slot)[profile::kClass], 1);  // brought up to date first
    } else {
      EXPECT_TRUE(s.slots.empty()) << c.name;
    }
  }
}

// ---------------------------------------------------------------- name check

PselectRecord code(std::string name, std::int32_t a, std::int32_t b, std::int32_t c) {
  // The three words are the colour slot, the class and a flag. With ("ABC", 2, 9, 0) the name ABC
  // gives colour 2 and class 9; a flag of 1 makes the code wait until codes_enabled is 2.
  return {std::move(name), {a, b, c}};
}

// The value travels as the bits of a float in an integer word, so a reader must reinterpret it,
// not convert it. Kinds 1, 2 and 4 set gold, keys and potions; kind 9 goes to the power-up
// operation, with extra as its flags.
PselectRecord bonus(std::string name, std::int32_t kind, float value, std::int32_t extra = 0) {
  return {std::move(name), {kind, std::bit_cast<std::int32_t>(value), extra}};
}

// One typed name with the code tables it is checked against. The defaults describe a name that
// matches nothing: no calls, no gold, and colour 1, which the test writes beforehand.
struct NameCase {
  const char* name;
  std::string typed;
  std::vector<PselectRecord> characters;
  std::vector<PselectRecord> bonuses = {};
  std::int32_t codes_enabled = 0;
  std::int32_t demo = 0;
  std::int32_t variant = 0;
  std::int32_t character = 5;
  std::uint16_t mask = 0;
  // Confirmed with this class, or the class choice starting at `browsed`.
  std::optional<std::int32_t> confirmed = std::nullopt;
  std::int32_t browsed = 0;
  std::int32_t colour = 1;
  std::vector<std::string> calls = {};
  std::array<std::int32_t, 3> gold_keys_potions = {0, 0, 0};
};

TEST(PselectCheckName, CharacterAndBonusCodes) {
  // In the RICH case the bonuses run in table order and gold is assigned, not added: 100 and then
  // 250.7 leaves 250. Fractions are cut towards zero, so 3.9 keys become 3 and -1.5 potions become
  // -1. RICHER is skipped because the whole name has to match. In the BAD case, class 40 and
  // colour 9 are both out of range, so neither entry is taken and the class choice opens as usual.
  const std::vector<NameCase> cases = {
      {.name = "a three-letter code matches exactly that name",
       .typed = "ABC",
       .characters = {code("XYZ", 0, 1, 0), code("ABC", 2, 9, 0)},
       .confirmed = 9,
       .colour = 2,
       .calls = {"commit 0", "apply 0 class 9"}},
      {.name = "a three-letter code does not match a longer name",
       .typed = "ABCD",
       .characters = {code("ABC", 2, 9, 0)},
       .browsed = 5},
      {.name = "a code longer than six letters is cut",
       .typed = "ABCDEF",
       .characters = {code("ABCDEFGH", 3, 4, 0)},
       .confirmed = 4,
       .colour = 3,
       .calls = {"commit 0", "apply 0 class 4"}},
      {.name = "upper and lower case differ",
       .typed = "abc",
       .characters = {code("ABC", 2, 9, 0)},
       .browsed = 5},
      {.name = "a flagged code waits for codes_enabled 2",
       .typed = "SECRET",
       .characters = {code("SECRET", 0, 12, 1)},
       .codes_enabled = 1,
       .browsed = 5},
      {.name = "codes_enabled 2 takes flagged codes",
       .typed = "SECRET",
       .characters = {code("SECRET", 0, 12, 1)},
       .codes_enabled = 2,
       .confirmed = 12,
       .colour = 0,
       .calls = {"commit 0", "apply 0 class 12"}},
      {.name = "a code outside the tables is passed over",
       .typed = "BAD",
       .characters = {code("BAD", 0, 40, 0), code("BAD", 9, 1, 0)},
       .browsed = 5},
      {.name = "every matching bonus code in order",
       .typed = "RICH",
       .characters = {code("POOR", 0, 1, 0)},
       .bonuses = {bonus("RICH", 1, 100.0F), bonus("RICH", 2, 3.9F), bonus("RICHER", 4, 9.0F),
                   bonus("RICH", 9, 2.0F, 5), bonus("RICH", 1, 250.7F), bonus("RICH", 4, -1.5F)},
       .browsed = 5,
       .calls = {"power 0 kind 9 level 2 time -1 flags 5"},
       .gold_keys_potions = {250, 3, -1}},
      {.name = "a huge coin value saturates",
       .typed = "RICH",
       .characters = {},
       .bonuses = {bonus("RICH", 1, 1e20F)},
       .browsed = 5,
       .gold_keys_potions = {2147483647, 0, 0}},
      {.name = "a marked character confirms its class",
       .typed = "ABC",
       .characters = {code("ABC", 2, 9, 0)},
       .variant = 0x221038,
       .character = 11,
       .confirmed = 11,
       .calls = {"commit 0", "apply 0 class 11"}},
      {.name = "the summoner chooses from class 2",
       .typed = "ABC",
       .characters = {code("ABC", 2, 9, 0)},
       .variant = pf::kSpecialVariant,
       .character = 16,
       .mask = 0x100,
       .browsed = 2},
  };
  for (const NameCase& c : cases) {
    Calls calls;
    g_calls = &calls;
    Game game = select_game();
    game.globals.codes_enabled = c.codes_enabled;
    game.globals.demo_mode = c.demo;
    PlayerRecord& r = game.players[0];
    // Copies the full length of the typed name, so a case must not type more than the eight bytes
    // of this range.
    std::memcpy(r.range_mut(kSaved, 8).data(), c.typed.data(), c.typed.size());
    // A variant is looked at before the typed codes. With 0x221038 and character 11, the name ABC
    // does not give its class 9 and colour 2: class 11 is confirmed and the colour stays 1. The
    // summoner's variant opens the class choice at 2, although its character is 16.
    r.set_i32(pf::kVariant, c.variant);
    r.set_i32(pf::kCharacter, c.character);
    r.set_i32(pf::kColourSlot, 1);
    r.set_u16(w::kUnlockMask, c.mask);
    MenuTemplate menus;
    menus.character_codes = c.characters;
    menus.bonus_codes = c.bonuses;
    SelectState state = pselect::new_select_state();

    EXPECT_EQ(pselect::check_name(game, state, 0, menus, {}, fake_ops()), std::nullopt) << c.name;
    // The order counts too: a confirmed code commits the old profile before it applies the one for
    // the new class.
    EXPECT_EQ(calls.log, c.calls) << c.name;
    EXPECT_EQ(r.i32_at(pf::kColourSlot), c.colour) << c.name;
    EXPECT_EQ((std::array{r.i32_at(pf::kGold), r.i32_at(pf::kKeys), r.i32_at(pf::kPotions)}),
              c.gold_keys_potions)
        << c.name;
    // A check ends in one of two ways: the player is confirmed and the variant cleared, or the
    // class choice opens as select state 4 with a class to start browsing from.
    if (c.confirmed) {
      EXPECT_EQ(r.i32_at(pf::kPlayState), pselect::kConfirmed) << c.name;
      EXPECT_EQ(r.i32_at(pf::kCharacter), *c.confirmed) << c.name;
      EXPECT_EQ(r.i32_at(pf::kVariant), 0) << c.name;
      const SelectSprite& weapon = state.sprites[2];
      EXPECT_EQ(weapon.anim_mode, 5);
      EXPECT_EQ(weapon.fade, 255);
      EXPECT_EQ(weapon.hidden, 0);
      EXPECT_EQ(state.sprites[3].anim_mode, 7);
      EXPECT_EQ(state.sprites[5].anim_mode, 1);
      EXPECT_EQ(state.sprites[6].anim_mode, 1);
    } else {
      EXPECT_EQ(r.i32_at(w::kSelectState), 4) << c.name;
      EXPECT_EQ(r.i32_at(w::kBrowsedClass), c.browsed) << c.name;
    }
  }
}

// In demo mode the start is kept within classes 4 to 7: anything below 4 gives 7 and anything
// above 7 gives 4. Otherwise the range is 0 to 16, so 17 wraps to 0 and -3 to 16. Class 16 needs
// mask bit 0x100 and falls back to 0 without it.
TEST(PselectCheckName, WhereTheClassChoiceStarts) {
  struct Case {
    std::int32_t demo;
    std::int32_t character;
    std::uint16_t mask;
    std::int32_t browsed;
  };
  const std::vector<Case> cases = {
      {1, 0, 0, 7},  {1, 3, 0, 7},  {1, -2, 0, 7},      {1, 4, 0, 4},      {1, 7, 0, 7},
      {1, 8, 0, 4},  {1, 16, 0, 4}, {0, 5, 0, 5},       {0, 17, 0x100, 0}, {0, 16, 0x100, 16},
      {0, 16, 0, 0}, {0, -3, 0, 0}, {0, -3, 0x100, 16},
  };
  for (const Case& c : cases) {
    Calls calls;
    g_calls = &calls;
    Game game = select_game();
    game.globals.demo_mode = c.demo;
    game.players[0].set_i32(pf::kCharacter, c.character);
    game.players[0].set_u16(w::kUnlockMask, c.mask);
    SelectState state = pselect::new_select_state();
    EXPECT_EQ(pselect::check_name(game, state, 0, MenuTemplate{}, {}, fake_ops()), std::nullopt);
    EXPECT_EQ(game.players[0].i32_at(w::kBrowsedClass), c.browsed)
        << "demo " << c.demo << " character " << c.character << " mask " << c.mask;
  }
}

TEST(PselectCheckName, APowerUpErrorEndsTheCheck) {
  // The text must equal the whole recorded call, including the level cut to an integer, or nothing
  // fails.
  Calls calls{.fail = "power 0 kind 9 level 1 time -1 flags 0"};
  g_calls = &calls;
  Game game = select_game();
  std::memcpy(game.players[0].range_mut(kSaved, 4).data(), "RICH", 4);
  MenuTemplate menus;
  // The failing bonus stands first, so gold still at 0 shows that the second entry was never
  // reached.
  menus.bonus_codes = {bonus("RICH", 9, 1.0F), bonus("RICH", 1, 50.0F)};
  SelectState state = pselect::new_select_state();
  // Returned as the power-up gives it.
  EXPECT_EQ(pselect::check_name(game, state, 0, menus, {}, fake_ops()), "refused");
  EXPECT_EQ(game.players[0].i32_at(pf::kGold), 0);
  EXPECT_EQ(game.players[0].i32_at(w::kSelectState), 0);
}

// ---------------------------------------------------------------- confirming

TEST(PselectFinishChoice, TakesACompanionsLocationAndSpeaks) {
  struct Case {
    std::int32_t experience;
    std::int32_t klass;
    std::int32_t first_line;
    std::int32_t variant_after;
    std::string weapon;
  };
  const std::vector<Case> cases = {
      {0, 3, 0xC0083, 0, "S12_WEAP_arc"},
      {500, 11, 0xC0084, 0, "S12_WEAP_arc"},
      {500, 16, 0xC0084, pf::kSpecialVariant, "S12_WEAP_war"},
  };
  for (const Case& c : cases) {
    Calls calls;
    g_calls = &calls;
    Game game = select_game();
    game.sound.tables->player_pan = {10, 20, 30, 40};
    // Player 0 comes first but is in play state 2, and its 0x0D00 must not be taken. Player 1, in
    // play state 5, supplies 0x0302, which replaces player 2's own 0x0D01.
    game.players[0].set_i32(pf::kPlayState, 2);
    game.players[0].set_i32(w::kLocation, 0x0D00);
    game.players[1].set_i32(pf::kPlayState, 5);
    game.players[1].set_i32(w::kLocation, 0x0302);
    game.players[2].set_i32(w::kLocation, 0x0D01);
    game.players[2].set_i32(pf::kExperience, c.experience);
    game.players[2].set_i32(pf::kColourSlot, 3);
    SelectState state = pselect::new_select_state();
    EXPECT_EQ(pselect::finish_choice(game, state, 2, c.klass, {}, fake_ops()), std::nullopt);
    const PlayerRecord& r = game.players[2];
    EXPECT_EQ(r.i32_at(pf::kPlayState), 3);
    EXPECT_EQ(r.i32_at(w::kLocation), 0x0302);
    EXPECT_EQ(r.i32_at(pf::kColourSlot), 3);
    EXPECT_EQ(r.i32_at(pf::kVariant), c.variant_after);
    EXPECT_EQ(r.i32_at(pf::kCharacter), c.klass == 16 ? 2 : c.klass);
    EXPECT_EQ(r.i32_at(pf::kClassKind), c.klass == 16 ? 2 : c.klass % 8);
    EXPECT_EQ(state.sprites[22 + 2].name, c.weapon);
    ASSERT_EQ(game.events.size(), 1U);
    EXPECT_EQ(std::get<event::PlayerModel>(game.events[0]).player, 2U);
    const auto& row = game.sound.queue.rows[kSpeechRow];
    ASSERT_FALSE(row.empty()) << c.klass;
    EXPECT_EQ(row[0].handle, c.first_line);
    // The pan is the third entry of player_pan, the one for player 2.
    EXPECT_EQ(row[0].pan, 30);
  }
}

// The commit passes and the apply fails. By then play state 3 is written and stays, but the
// location keeps its 77 and no model event is sent, so a caller that gets the error holds a
// half-finished confirmation.
TEST(PselectFinishChoice, AProfileErrorLeavesTheConfirmationWritten) {
  Calls calls{.fail = "apply 1 class 4"};
  g_calls = &calls;
  Game game = select_game();
  game.players[1].set_i32(pf::kColourSlot, 2);
  game.players[1].set_i32(w::kLocation, 77);
  SelectState state = pselect::new_select_state();
  EXPECT_EQ(pselect::finish_choice(game, state, 1, 4, {}, fake_ops()), "profile: refused");
  EXPECT_EQ(game.players[1].i32_at(pf::kPlayState), 3);
  EXPECT_EQ(game.players[1].i32_at(w::kLocation), 77);
  EXPECT_TRUE(game.events.empty());
}

// ---------------------------------------------------------------- portraits

TEST(PselectPortraits, PanelSpritesFollowTheChoice) {
  struct Case {
    const char* name;
    std::int32_t select_state;
    std::int32_t character;
    std::int32_t browsed;
    std::uint16_t mask;
    std::int32_t variant = 0;
    std::optional<std::string> portrait;
    std::optional<std::string> class_name;  // shown sprite 8
    bool question = false;
  };
  // The name sprite goes by the full class, so 13 gives UNI_NAME where class 5 has a name of its
  // own. Mask 0x2 opens class 9 and 0x100 the summoner, which 0xFF leaves locked. A locked class
  // still shows a portrait, with a question mark in place of its name.
  const std::vector<Case> cases = {
      {"an available class", 4, 1, 9, 0x2, 0, "S12_FAL_RED", "FAL_NAME"},
      {"a locked class", 4, 1, 9, 0, 0, "S12_FAL_shadw", std::nullopt, true},
      {"the available summoner", 4, 1, 16, 0x100, 0, "S12_SUM", "SUM_NAME"},
      {"the locked summoner", 4, 1, 16, 0xFF, 0, "S12_SUM", std::nullopt, true},
      {"the name entry of the summoner", 1, 2, 0, 0, pf::kSpecialVariant, std::nullopt, "SUM_NAME"},
      {"the name entry", 1, 13, 0, 0, 0, std::nullopt, "UNI_NAME"},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    PlayerRecord& r = game.players[1];
    r.set_i32(pf::kPlayState, 2);
    r.set_i32(w::kSelectState, c.select_state);
    r.set_i32(pf::kCharacter, c.character);
    r.set_i32(w::kBrowsedClass, c.browsed);
    r.set_u16(w::kUnlockMask, c.mask);
    r.set_i32(pf::kVariant, c.variant);
    r.set_i32(pf::kColourSlot, 2);
    SelectState state = pselect::new_select_state();
    // A value other than 0, so that the check on the question mark's timer proves a reset.
    for (SelectSprite& s : state.sprites) s.anim_timer = 9;
    pselect::class_portraits(game, state, 1);
    // Indexes from the start of player 1's panel.
    const auto sprite = [&state](std::size_t k) -> const SelectSprite& {
      return state.sprites[11 + k];
    };
    if (c.portrait) {
      EXPECT_EQ(sprite(3).name, c.portrait) << c.name;
      EXPECT_EQ(sprite(3).hidden, 0) << c.name;
      EXPECT_EQ(sprite(2).hidden, 1) << c.name;
    }
    EXPECT_EQ(sprite(8).hidden, c.class_name ? 0 : 1) << c.name;
    if (c.class_name) {
      EXPECT_EQ(sprite(8).name, c.class_name) << c.name;
    }
    EXPECT_EQ(sprite(7).hidden, c.question ? 0 : 1) << c.name;
    if (c.question) {
      EXPECT_EQ(sprite(7).name, "selscrn_questmark");
      EXPECT_EQ(sprite(7).anim_mode, 3);
      EXPECT_EQ(sprite(7).anim_timer, 0);
    }
  }
}

// The panel is reset on the select screen while the player has not joined, or is choosing in a
// state such as 0 or 3. A confirmed player, or another game mode, keeps the panel and shows the
// weapon instead.
TEST(PselectPortraits, OtherStatesResetThePanel) {
  struct Case {
    std::uint32_t mode;
    std::int32_t play_state;
    std::int32_t select_state;
    bool reset;
  };
  const std::vector<Case> cases = {
      {game_mode::kPlayerSelect, 2, 0, true}, {game_mode::kPlayerSelect, 2, 3, true},
      {game_mode::kPlayerSelect, 0, 4, true}, {game_mode::kPlayerSelect, 3, 0, false},
      {game_mode::kInPlay, 2, 0, false},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    game.globals.game_mode = c.mode;
    game.players[0].set_i32(pf::kPlayState, c.play_state);
    game.players[0].set_i32(w::kSelectState, c.select_state);
    game.players[0].set_i32(pf::kCharacter, 10);
    SelectState state = pselect::new_select_state();
    // Starts with every sprite hidden and in mode 4, so both a reset and an untouched sprite can
    // be told apart.
    for (SelectSprite& s : state.sprites) {
      s.hidden = 1;
      s.anim_mode = 4;
    }
    pselect::class_portraits(game, state, 0);
    // The weapon sprite is named in every case, even when the reset leaves it hidden.
    EXPECT_EQ(state.sprites[2].name, "S12_WEAP_wiz");  // class 10 mod 8
    EXPECT_EQ(state.sprites[0].hidden, c.reset ? 0 : 1);
    EXPECT_EQ(state.sprites[9].hidden, c.reset ? 0 : 1);
    EXPECT_EQ(state.sprites[2].hidden, c.reset ? 1 : 0);
    EXPECT_EQ(state.sprites[0].anim_mode, c.reset ? 0 : 4);
    EXPECT_EQ(state.sprites[11].anim_mode, 4);  // another player's panel
  }
}

// Classes 0 to 7 need no unlocking. A class from 8 to 16 needs mask bit class - 8: class 15 needs
// 0x80 and class 16 needs 0x100. A number past 16 is refused even with every bit set.
TEST(PselectPortraits, ClassAvailability) {
  struct Case {
    std::int32_t browsed;
    std::uint16_t mask;
    bool available;
  };
  for (const Case& c : std::vector<Case>{{0, 0, true},
                                         {7, 0, true},
                                         {8, 0, false},
                                         {8, 1, true},
                                         {15, 0x80, true},
                                         {16, 0xFF, false},
                                         {16, 0x100, true},
                                         {40, 0xFFFF, false}}) {
    Game game = select_game();
    game.players[3].set_i32(w::kBrowsedClass, c.browsed);
    game.players[3].set_u16(w::kUnlockMask, c.mask);
    EXPECT_EQ(pselect::class_available(game, 3), c.available) << c.browsed;
  }
}

}  // namespace
}  // namespace zef::core
