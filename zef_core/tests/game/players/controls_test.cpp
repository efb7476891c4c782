/*
 * Covers two loaders that read tables from a level executable: the pad tables, with their derived
 * 7 by 7 stick lookup, and the player class tables, with action names and stat ranges. Each test
 * alters symbols of the synthetic level, builds and parses an executable from it and calls the
 * loader. The helpers pad_error and class_error reduce a failed load to its text, which is
 * compared because it tells which check stopped the load. Scaling a stat needs no executable and
 * is tested on a table filled in by hand.
 */
#include "zef/core/game/players/controls.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "zef/core/math/libm.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

// An executable with the synthetic level's tables, as changed by the test.
struct Executable {
  std::vector<std::uint8_t> bytes;
  formats::ElfFile file;
};

Executable executable(const testkit::SyntheticLevel& level) {
  Executable exe;
  // Stored in the result before parsing, so the buffer the parser works on is kept together with
  // the parsed file.
  exe.bytes = level.executable().build().bytes;
  exe.file = formats::elf::parse(exe.bytes).value();
  return exe;
}

std::string pad_error(const testkit::SyntheticLevel& level) {
  const Executable exe = executable(level);
  const std::expected<Controls, SetupError> controls = pad::load_pad_tables(exe.file);
  EXPECT_FALSE(controls.has_value());
  // An unexpected success has already been recorded as a failure above; the empty text just avoids
  // reading an error that is not there.
  return controls ? std::string() : pad::error_display(controls.error());
}

// Gives `count` little-endian 32-bit words, so words(80) is 320 bytes. Size tests only care about
// the length.
std::vector<std::uint8_t> words(std::size_t count, std::uint32_t value = 0) {
  return testkit::le_words(std::vector<std::uint32_t>(count, value));
}

TEST(PadTables, SynthesizedTablesLoad) {
  const Executable exe = executable(testkit::SyntheticLevel());
  const std::expected<Controls, SetupError> controls = pad::load_pad_tables(exe.file);
  ASSERT_TRUE(controls.has_value()) << controls.error().display();
  EXPECT_EQ(controls->special_moves.size(), 2600U);
  EXPECT_EQ(controls->repeat_delays[0], 20U);
  // Corner (x = -3, y = 3) and centre cells.
  EXPECT_EQ(controls->angle_table[0], libm::atan2f(3.0F, -3.0F).value());
  // The magnitude index is the distance from the centre, cut to a whole number: the root of 9 + 9
  // is about 4.24, which selects word 4.
  EXPECT_EQ(controls->magnitude_table[0], 1.0F);  // magval word 4
  EXPECT_EQ(controls->angle_table[24], 0.0F);
  EXPECT_EQ(controls->magnitude_table[24], 0.0F);  // magval word 0
  // Cell 7a + c holds x = a - 3, y = 3 - c.
  EXPECT_EQ(controls->angle_table[3 * 7 + 0], 1.5707964F);
  // The middle column and row give the four main directions: y = -3 is minus a quarter turn, x =
  // -3 is half a turn and x = 3 is zero.
  EXPECT_EQ(controls->angle_table[3 * 7 + 6], -1.5707964F);
  EXPECT_EQ(controls->angle_table[0 * 7 + 3], 3.1415927F);
  EXPECT_EQ(controls->angle_table[6 * 7 + 3], 0.0F);
  EXPECT_EQ(controls->magnitude_table[3 * 7 + 0], 0.8F);  // root 3
  // This cell is x = -1, y = 1. Its distance of about 1.41 is cut to 1, and word 1 holds 0.4.
  EXPECT_EQ(controls->magnitude_table[2 * 7 + 2], 0.4F);  // root 2 truncates to 1
}

TEST(PadTables, BadTablesFailWithTheirTexts) {
  const std::string sizes = "remap/rep_speed sizes differ from the supported executable";
  const std::string special = "SpecialData size differs from the supported executable";
  const std::string angidx_size = "angidx size differs from the supported executable";
  const std::string entry = "angidx entry outside the 7\u00D77 table";
  // Sixteen indexes that are valid except entry 9. The stick table has 7 cells a side, so 6 is the
  // largest index allowed and 7 is the first one outside.
  std::vector<std::uint32_t> seven(16, 3);
  seven[9] = 7;
  struct Case {
    std::string symbol;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  // The sizes sit one step either side of the accepted ones: 80 remap words, 14 rep_speed words,
  // 2600 SpecialData bytes and 16 angidx words. Four magval words fail differently, since the
  // stick corners need word 4.
  const std::vector<Case> cases = {
      {"remap", words(81), sizes},
      {"rep_speed", words(13), sizes},
      {"rep_speed", words(15), sizes},
      {"SpecialData", std::vector<std::uint8_t>(2599, 0), special},
      {"SpecialData", std::vector<std::uint8_t>(2601, 0), special},
      {"angidx", words(15, 3), angidx_size},
      {"angidx", words(17, 3), angidx_size},
      {"angidx", testkit::le_words(seven), entry},
      {"magval", words(4), "UnsupportedNumericDomain"},
  };
  for (const Case& c : cases) {
    testkit::SyntheticLevel level;
    level.symbols[c.symbol] = c.bytes;
    EXPECT_EQ(pad_error(level), c.error) << c.symbol << " of " << c.bytes.size() << " bytes";
  }
}

TEST(PadTables, ShortRemapFailsBeforeSpecialDataIsRead) {
  testkit::SyntheticLevel level;
  // Two things are wrong at once, a short remap and no SpecialData, so the error text shows which
  // is checked first. With remap corrected to 80 words, the load has to stop for another reason.
  level.symbols["remap"] = words(79);
  level.symbols.erase("SpecialData");
  EXPECT_EQ(pad_error(level), "remap/rep_speed sizes differ from the supported executable");
  level.symbols["remap"] = words(80);
  EXPECT_NE(pad_error(level), "remap/rep_speed sizes differ from the supported executable");
}

TEST(PadTables, MissingSymbolsReturnTheLookupError) {
  for (const char* symbol : {"remap", "rep_speed", "SpecialData", "magval", "angidx"}) {
    testkit::SyntheticLevel level;
    level.symbols.erase(symbol);
    const Executable exe = executable(level);
    const std::expected<Controls, SetupError> controls = pad::load_pad_tables(exe.file);
    ASSERT_FALSE(controls.has_value()) << symbol;
    // A missing symbol is passed on as the parser's own error, not turned into one of the size
    // texts.
    EXPECT_TRUE(std::holds_alternative<formats::ParseError>(controls.error().kind)) << symbol;
  }
}

TEST(PadTables, LongMagvalAndWordTailAreAccepted) {
  testkit::SyntheticLevel level;
  // The stick table uses words 0 to 4, so the sixth value, 9.0, is accepted and ignored.
  level.symbols["magval"] = testkit::le_floats({0.0F, 0.4F, 0.6F, 0.8F, 1.0F, 9.0F});
  std::vector<std::uint8_t> remap = words(80);
  // Three extra bytes do not make up a word, so remap still counts as 80 words. One full extra
  // word would be refused, as tested above.
  remap.insert(remap.end(), {1, 2, 3});
  level.symbols["remap"] = remap;
  const Executable exe = executable(level);
  const std::expected<Controls, SetupError> controls = pad::load_pad_tables(exe.file);
  ASSERT_TRUE(controls.has_value());
  EXPECT_EQ(controls->magnitude_table[0], 1.0F);
}

// --- Player class tables ---

std::string class_error(const testkit::SyntheticLevel& level) {
  const Executable exe = executable(level);
  const std::expected<PlayerClassTables, std::string> tables =
      player_class::load_class_tables(exe.file);
  EXPECT_FALSE(tables.has_value());
  return tables ? std::string() : tables.error();
}

TEST(ClassTables, SynthesizedTablesLoad) {
  const Executable exe = executable(testkit::SyntheticLevel());
  const auto tables = player_class::load_class_tables(exe.file);
  ASSERT_TRUE(tables.has_value()) << tables.error();
  ASSERT_EQ(tables->action_names.size(), 136U);
  EXPECT_EQ(tables->action_names[0], "IDLE");
  EXPECT_EQ(tables->action_names[1], "MOVE1");
  EXPECT_EQ(tables->action_names[17], "WALK");
  EXPECT_EQ(tables->action_names[19], "RUN");
  EXPECT_EQ(tables->action_names[92], "SWING1");
  EXPECT_EQ(tables->action_names[116], "STRIKEEND");
  EXPECT_EQ(tables->action_names[121], "GETUP");
  EXPECT_EQ(tables->ranges[3], std::make_pair(0.5F, 1.5F));
}

TEST(ClassTables, RangeOfWrongSizeFailsWithItsName) {
  // A range is two words, a lower and an upper bound, so both three words and one word must fail.
  // Naming the symbol in the error tells the six tables apart.
  for (const char* symbol : {"fight_range", "armor_range", "magic_range", "speed_range",
                             "missiledmg_range", "missilespd_range"}) {
    testkit::SyntheticLevel level;
    level.symbols[symbol] = words(3);
    EXPECT_EQ(class_error(level), std::string(symbol) + " size");
    level.symbols[symbol] = words(1);
    EXPECT_EQ(class_error(level), std::string(symbol) + " size");
  }
}

TEST(ClassTables, MissingSymbolOrUnreadableNameFails) {
  testkit::SyntheticLevel level;
  level.symbols.erase("PActionDesc");
  EXPECT_FALSE(class_error(level).empty());
  testkit::SyntheticLevel bad_name;
  // A single pointer to an address from which no name can be read. The symbol itself exists, so
  // the failure comes from following the pointer.
  bad_name.symbols["PActionDesc"] = testkit::le_words({0x0070'0000});
  EXPECT_FALSE(class_error(bad_name).empty());
}

TEST(ClassTables, NameListEndsAtZeroWordAndNamesAreDecoded) {
  testkit::SyntheticLevel level;
  const std::uint32_t base = 0x0031'0000;
  std::vector<std::uint8_t> names = testkit::ByteWriter().fixed("ONE", 32).take();
  // This name fills all 32 bytes and has no NUL, so reading must stop at the field's end.
  std::vector<std::uint8_t> full(32, 'x');
  full[0] = 0xFF;  // invalid UTF-8
  names.insert(names.end(), full.begin(), full.end());
  level.addressed[base] = names;
  // The zero word ends the list. The two pointers after it are valid, so reading on would give
  // four names instead of two.
  level.symbols["PActionDesc"] = testkit::le_words({base, base + 32, 0, base, base});
  const Executable exe = executable(level);
  const auto tables = player_class::load_class_tables(exe.file);
  ASSERT_TRUE(tables.has_value()) << tables.error();
  ASSERT_EQ(tables->action_names.size(), 2U);
  EXPECT_EQ(tables->action_names[0], "ONE");
  // The one invalid byte becomes one replacement character, and the 31 bytes after it are kept.
  EXPECT_EQ(tables->action_names[1], "\uFFFD" + std::string(31, 'x'));
}

TEST(ClassTables, ScaleStat) {
  PlayerClassTables tables;
  tables.ranges[2] = {2.0F, 10.0F};
  // A stat runs from 0 to 1000 across the range: 2 + (10 - 2) * 500 / 1000 = 6. A stat of 0 gives
  // the lower bound.
  EXPECT_EQ(player_class::scale_stat(tables, 2, 500.0F), (player_class::ScaledStat{false, 6.0F}));
  EXPECT_EQ(player_class::scale_stat(tables, 2, 0.0F), (player_class::ScaledStat{false, 2.0F}));
  // This bit pattern is a NaN, which must be reported as failed instead of being carried into the
  // result.
  EXPECT_TRUE(player_class::scale_stat(tables, 2, std::bit_cast<float>(0x7FC0'0000U)).failed);
  // Both bounds are finite, but their difference of 6.0e38 is above the largest IEEE single, about
  // 3.4e38. Scaling must fail here even for a harmless stat of 1.
  tables.ranges[0] = {-3.0e38F, 3.0e38F};
  EXPECT_TRUE(player_class::scale_stat(tables, 0, 1.0F).failed);
}

}  // namespace
}  // namespace zef::core
