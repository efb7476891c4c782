/*
 * Checks the helpers that decide things from saved player records and that fill the model tables
 * during setup. Player records travel as hexadecimal text: player_text builds one, and the checks
 * decode it, test its size and play state, then read a value at an offset that depends on the
 * player's level. The crystal limit comes from a symbol in a small ELF image built for the test.
 * The remaining tests cover which model wins when names collide and how packed item rows are cut
 * up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zef/core/game/players.hpp"
#include "zef/core/game/setup_checks.hpp"
#include "zef/core/save.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DecodeHex, PairsOfDigitsOrPlusAndDigit) {
  struct Case {
    const char* text;
    std::expected<Bytes, std::string> expected;
  };
  const auto bad = [](const char* text) { return std::unexpected(std::string(text)); };
  // Text is read two characters at a time, and a plus may take the place of the first digit:
  // "+F00" splits into "+F" and "00", giving 0x0F and 0x00. The length is judged before the
  // digits, so a lone "+" reports its length. The two bytes of the last case are an even count,
  // yet they are refused for length as well.
  const Case cases[] = {
      {"", Bytes{}},
      {"0aFF", Bytes{0x0A, 0xFF}},
      {"+F00", Bytes{0x0F, 0x00}},
      {"7f+a", Bytes{0x7F, 0x0A}},
      {"0g", bad("invalid digit found in string")},
      {"00g0", bad("invalid digit found in string")},
      {"++", bad("invalid digit found in string")},
      {"1+", bad("invalid digit found in string")},
      {"+g", bad("invalid digit found in string")},
      {" 1", bad("invalid digit found in string")},
      {"abc", bad("bad hex length")},
      {"+", bad("bad hex length")},
      {"\xC3\xA9", bad("bad hex length")},  // one character outside ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(setup::decode_hex(c.text), c.expected) << c.text;
}

// The hexadecimal text of a player record: play state, level index and the
// crystal count and quest byte of that level.
std::string player_text(std::int32_t play_state, std::uint32_t level, std::int16_t crystals,
                        std::uint8_t quest = 0, std::size_t size = PlayerRecord::kSize) {
  ByteRecord rec(size);
  rec.set_i32(player_field::kPlayState, play_state);
  rec.set_u32(player_field::kCurrentLevel, level);
  // Level 3 has its block at 3316 + 540 = 3856 and its crystal count at 3880. The level is widened
  // before the multiplication: in 32 bits, level 0xFFFFFFFF would wrap round to offset 3136 and
  // pass the size test below.
  const std::size_t progress = 3316 + 180 * std::size_t{level};
  if (progress + 26 <= size) rec.set_i16(progress + 24, crystals);
  const std::size_t entry = 6196 + 14 * std::size_t{level};
  // A level whose entry lies past the end is left unwritten, so a record can carry an impossible
  // level index without the helper itself failing.
  if (entry < size) rec.set_u8(entry, quest);
  return save::hex_encode(rec.bytes());
}

// Holds the image next to the file parsed from its bytes, so the bytes live as long as the parsed
// file does.
struct Exe {
  testkit::ElfImage image;
  formats::ElfFile file;
};

Exe exe_with_max_crystals(std::vector<std::uint32_t> words) {
  testkit::ElfBuilder b;
  // An empty list leaves the symbol out altogether, which is a different failure from a symbol
  // that is too short. OTHER is added either way, so the file still has a symbol.
  if (!words.empty()) b.object_words("MAX_CRYSTALS", words);
  b.object_words("OTHER", {1, 2});
  Exe exe{b.build(), {}};
  exe.file = formats::elf::parse(exe.image.bytes).value();
  return exe;
}

TEST(CrystalCheck, CountsOfThePlayersInPlayAgainstTheMaximum) {
  const Exe exe = exe_with_max_crystals({0, 5});
  const std::string absent_full = player_text(0, 0, 5);
  struct Case {
    const char* name;
    std::vector<std::string> players;
    bool expected;
  };
  // The limit is the second word, 5. Counts of 3 and 4 fail although they add up to 7, so one
  // player has to reach the limit alone. A negative count passes too. The case with level 3 holds
  // its 5 only in that level's block, so reading level 0 would find zero.
  const Case cases[] = {
      {"3 and 4", {player_text(1, 0, 3), player_text(1, 0, 4)}, false},
      {"3 and 5", {player_text(1, 0, 3), player_text(1, 0, 5)}, true},
      {"a negative count", {player_text(1, 0, -1)}, true},
      {"above the maximum", {player_text(1, 0, 6)}, true},
      {"the count of the player's level", {player_text(2, 3, 5)}, true},
      {"an absent player is not read", {absent_full, player_text(1, 0, 4)}, false},
      {"nobody in play", {absent_full, absent_full}, false},
      {"a longer record", {player_text(1, 0, 5, 0, PlayerRecord::kSize + 3)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = setup::crystal_check(c.players, exe.file, 0);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(*result, c.expected);
  }
  const Exe zero = exe_with_max_crystals({0, 0});
  // With a limit of 0 the check holds even for an empty list of players.
  EXPECT_EQ(setup::crystal_check(std::vector<std::string>{}, zero.file, 0), true);
}

TEST(CrystalCheck, Errors) {
  const Exe exe = exe_with_max_crystals({0, 5});
  const Exe missing = exe_with_max_crystals({});
  const Exe short_symbol = exe_with_max_crystals({5});
  const std::string good = player_text(1, 0, 1);

  // Demo mode reads nothing.
  EXPECT_EQ(setup::crystal_check(std::vector<std::string>{"zz"}, missing.file, 1), true);

  const auto lookup = setup::crystal_check(std::vector<std::string>{good}, missing.file, 0);
  ASSERT_FALSE(lookup.has_value());
  // A failed symbol lookup keeps the parser's own error type, while the cases below carry plain
  // text.
  EXPECT_TRUE(std::holds_alternative<formats::ParseError>(lookup.error().kind));

  struct Case {
    const char* name;
    const Exe* exe;
    std::vector<std::string> players;
    std::string text;
  };
  // One word is too short because the limit sits in the second. The record size is tested before
  // the play state, so a short record is an error even for an absent player.
  const Case cases[] = {
      {"short symbol", &short_symbol, {good}, "MAX_CRYSTALS"},
      {"bad text", &exe, {good, "0x"}, "invalid digit found in string"},
      {"short record of an absent player",
       &exe,
       {player_text(0, 0, 0, 0, PlayerRecord::kSize - 1), good},
       "player record size"},
      {"level index beyond the record",
       &exe,
       {player_text(1, 0xFFFF'FFFF, 0)},
       "player level index beyond the player record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = setup::crystal_check(c.players, c.exe->file, 0);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), SetupError{c.text});
  }
  // Players after the deciding one are not decoded.
  EXPECT_EQ(setup::crystal_check(std::vector<std::string>{player_text(1, 0, 5), "zz"}, exe.file, 0),
            true);
}

TEST(QuestFlagCheck, TheFlagOfAPlayerInPlayAtItsLevel) {
  struct Case {
    const char* name;
    std::vector<std::string> players;
    bool expected;
  };
  // Bit 0 alone counts: 0x01 passes and 0xFE, with the other seven bits set, does not. Unlike the
  // crystal check, which accepts a longer record, this one skips a record of another length
  // without an error.
  const Case cases[] = {
      {"flag set", {player_text(0, 0, 0), player_text(1, 2, 0, 0x01)}, true},
      {"other bits only", {player_text(1, 2, 0, 0xFE)}, false},
      {"absent player's flag is ignored", {player_text(0, 2, 0, 0x01)}, false},
      {"a record of another length is passed over",
       {player_text(1, 2, 0, 0x01, PlayerRecord::kSize + 1), player_text(1, 0, 0, 0x00)},
       false},
      {"no players", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setup::quest_flag_check(c.players), c.expected);
  }
  EXPECT_EQ(setup::quest_flag_check(std::vector<std::string>{player_text(0, 0, 0), "+"}),
            std::unexpected(std::string("bad hex length")));
  // Level 344 would have its entry at 6196 + 14 * 344 = 11012, outside the record.
  EXPECT_EQ(setup::quest_flag_check(std::vector<std::string>{player_text(1, 344, 0)}),
            std::unexpected(std::string("player level index beyond the player record")));
}

TEST(RegisterGenerators, FirstOfANameByTypeThenBytesWins) {
  EnemyModels models;
  // The frame number marks which model was taken, and more than one node makes the model skeletal.
  const auto entry = [](std::int16_t frames, std::int32_t nodes) {
    return ModelEntry{.words = {{frames, 1, 0, 0}}, .has_skeletal = nodes > 1, .node_count = nodes};
  };
  // Type 5 goes in first on purpose: GEN_B must still come from type 3, since the order of the
  // keys decides and not the order of insertion. GEN_A already has an entry and keeps it.
  models.generator_models[{5, "GEN_B"}] = entry(5, 1);
  models.generator_models[{3, "GEN_B"}] = entry(3, 2);
  models.generator_models[{3, "GEN_A"}] = entry(9, 1);
  models.generator_models[{4, "GEN_AB"}] = entry(4, 3);
  TreeWords words{{"GEN_A", {{1, 1, 1, 1}}}};
  TreeEntries entries{{"GEN_A", {7, false, 2}}};
  setup::register_generators(words, entries, models);
  EXPECT_EQ(words,
            (TreeWords{
                {"GEN_A", {{1, 1, 1, 1}}}, {"GEN_AB", {{4, 1, 0, 0}}}, {"GEN_B", {{3, 1, 0, 0}}}}));
  EXPECT_EQ(
      entries,
      (TreeEntries{{"GEN_A", {7, false, 2}}, {"GEN_AB", {3, true, -1}}, {"GEN_B", {2, true, -1}}}));
}

TEST(RegisterTree, ReplacesBothMaps) {
  TreeWords words{{"GAR_STATUE", {}}};
  TreeEntries entries{{"GAR_STATUE", {1, false, 0}}};
  const ModelEntry statue{.words = {{2, 3, 4, 5}}, .has_skeletal = true, .node_count = 6};
  // Here an existing name is overwritten, whereas register_generators leaves it alone.
  setup::register_tree(words, entries, "GAR_STATUE", statue);
  EXPECT_EQ(words.at("GAR_STATUE"), statue.words);
  EXPECT_EQ(entries.at("GAR_STATUE"), (TreeEntry{6, true, -1}));

  EnemyModels models;
  models.statue_models[{30, "DEATHSTATUE1"}] = statue;
  EXPECT_EQ(setup::statue_entry(models, 30, "DEATHSTATUE1"), statue);
  // Type and name must both match, so a neighbouring type or a similar name finds nothing.
  EXPECT_EQ(setup::statue_entry(models, 29, "DEATHSTATUE1"), std::nullopt);
  EXPECT_EQ(setup::statue_entry(models, 30, "DEATHSTATUE2"), std::nullopt);
}

TEST(BossItemRows, WholeRecordsOnly) {
  // A record takes 28 bytes: a name of 16, a 64-bit word at 16 and a signed 32-bit number at 24.
  // Sixty bytes hold two records, and the 4 left over are dropped.
  Bytes bytes(60, 0);
  const char first[] = "AXE";
  std::copy(first, first + 3, bytes.begin());
  // The bytes 0x11 to 0x88 are stored lowest first, so they read back as 0x8877665544332211. In
  // the same order FE FF FF FF becomes -2.
  for (std::size_t i = 0; i < 8; ++i) bytes[16 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  bytes[24] = 0xFE;
  bytes[25] = 0xFF;
  bytes[26] = 0xFF;
  bytes[27] = 0xFF;
  for (std::size_t i = 28; i < 44; ++i) bytes[i] = 'K';  // a name of 16 bytes without a zero
  bytes[52] = 7;
  const auto rows = setup::boss_item_rows(bytes);
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0], (BossItemRow{Bytes{'A', 'X', 'E'}, 0x8877'6655'4433'2211ULL, -2}));
  EXPECT_EQ(rows[1], (BossItemRow{Bytes(16, 'K'), 0, 7}));
  // One byte short of a record gives no rows at all.
  EXPECT_TRUE(setup::boss_item_rows(Bytes(27, 1)).empty());
}

}  // namespace
}  // namespace zef::core
