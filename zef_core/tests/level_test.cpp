/*
 * Checks how a level's enemy list is built and how its tuning record is scaled by difficulty. The
 * list tests feed enemy definitions and six slot indexes to enemy_list and compare types, subtypes
 * and the reverse map. The scaling tests call apply_difficulty on hand-made records, then go
 * through scaled_level_record, which first fetches the multiplier from a table in a synthetic ELF
 * image. Floats whose last bit matters are compared as bit patterns, and the failure tests also
 * pin what a half-processed record looks like.
 */
#include "zef/core/level.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zef/testkit/elf_builder.hpp"

namespace zef::core {
namespace {

using formats::EnemyEntry;
using formats::LevelEntry;
using Types = std::array<std::int32_t, 8>;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Comparing bit patterns shows a difference of one unit in the last place and tells -0.0 from 0.0.
std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

// Both words are unsigned in the entry, so negative values are written in two's complement:
// 0xFFFFFFFE is type -2.
EnemyEntry enemy(std::uint32_t type, std::uint32_t subtype) {
  EnemyEntry e;
  e.u32_at_0 = type;
  e.u32_at_4 = subtype;
  return e;
}

// A boss_type of -1 means no boss. 0 already counts as one, which the case without a filler on a
// boss level relies on.
LevelEntry level_entry(std::array<std::int16_t, 6> indexes, std::int32_t boss_type = -1) {
  LevelEntry e;
  e.enemy_indexes = indexes;
  e.boss_type = static_cast<std::uint32_t>(boss_type);
  return e;
}

// A result of 0 means that the type has no default. enemy_list turns that into an error for type
// 26, but accepts type -1.
TEST(Level, DefaultSubtypes) {
  struct Case {
    std::int32_t type, subtype;
  };
  const Case cases[] = {{0, 1},  {1, 3},  {2, 4},  {16, 4}, {22, 1}, {26, 0}, {28, 0}, {29, 5},
                        {30, 6}, {31, 7}, {32, 8}, {33, 5}, {34, 9}, {44, 9}, {45, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(level::enemy_subtype(c.type), c.subtype) << c.type;
}

// An index of -1 leaves the slot empty, so this entry names no enemy at all.
constexpr std::array<std::int16_t, 6> kNone = {-1, -1, -1, -1, -1, -1};

// The expected list has eight slots, but a level entry fills only the first six, hence the shorter
// present array. type_by_subtype is indexed by subtype and holds a type, with -1 where no slot
// supplied one.
struct ListCase {
  const char* name;
  std::vector<EnemyEntry> enemies;
  LevelEntry entry;
  std::int32_t world;
  std::int32_t mode_950;
  Types types, subtypes, type_by_subtype;
  std::array<bool, 6> present;
};

// In the case with indexes {0, -1, 1}, slot 0 gets type 3 with its default subtype 1, slot 2 gets
// type 5 with subtype 2, and the filler, type 30 with subtype 6, takes free slot 1. The reverse
// map then holds 3 at 1 and 5 at 2, but nothing at 6 for the filler. With mode_950 at 0 the same
// input loses types 3 and 30, and subtype 2 becomes 4, while the map keeps its earlier contents.
TEST(Level, EnemyList) {
  const std::vector<EnemyEntry> two = {enemy(3, 0), enemy(5, 2)};
  const ListCase cases[] = {
      {"filler in the first free slot",
       {},
       level_entry(kNone),
       1,
       2,
       Types{30, -1, -1, -1, -1, -1, -1, -1},
       Types{6, 0, 0, 0, 0, 0, 0, 0},
       Types{-1, -1, -1, -1, -1, -1, -1, -1},
       {}},
      {"no filler in the tower",
       {},
       level_entry(kNone),
       13,
       2,
       Types{-1, -1, -1, -1, -1, -1, -1, -1},
       Types{},
       Types{-1, -1, -1, -1, -1, -1, -1, -1},
       {}},
      {"no filler on a boss level",
       {},
       level_entry(kNone, 0),
       1,
       2,
       Types{-1, -1, -1, -1, -1, -1, -1, -1},
       Types{},
       Types{-1, -1, -1, -1, -1, -1, -1, -1},
       {}},
      {"entries, default subtype and filler",
       two,
       level_entry({0, -1, 1, -1, -1, -1}),
       1,
       2,
       Types{3, 30, 5, -1, -1, -1, -1, -1},
       Types{1, 6, 2, 0, 0, 0, 0, 0},
       Types{-1, 3, 5, -1, -1, -1, -1, -1},
       {true, false, true, false, false, false}},
      {"filler in slot 6 when every slot is taken",
       two,
       level_entry({0, 0, 0, 1, 1, 1}),
       1,
       2,
       Types{3, 3, 3, 5, 5, 5, 30, -1},
       Types{1, 1, 1, 2, 2, 2, 6, 0},
       Types{-1, 3, 5, -1, -1, -1, -1, -1},
       {true, true, true, true, true, true}},
      {"a filler type from ENMY ends the filling",
       {enemy(30, 0), enemy(7, 0)},
       level_entry({1, 0, -1, -1, -1, -1}),
       1,
       2,
       Types{7, 30, -1, -1, -1, -1, -1, -1},
       Types{3, 6, 0, 0, 0, 0, 0, 0},
       Types{-1, -1, -1, 7, -1, -1, -1, -1},
       {true, true, false, false, false, false}},
      {"the later slot wins a subtype; subtype 0 maps to nothing",
       {enemy(3, 0), enemy(9, 1), enemy(0xFFFFFFFE, 0), enemy(12, 5)},
       level_entry({0, 1, 3, 3, 1, 2}, 4),
       1,
       2,
       Types{3, 9, 12, 12, 9, -2, -1, -1},
       Types{1, 1, 5, 5, 1, 0, 0, 0},
       Types{-1, 9, -1, -1, -1, 12, -1, -1},
       {true, true, true, true, true, true}},
      {"mode_950 below 2 keeps only subtype 2, as 4",
       two,
       level_entry({0, -1, 1, -1, -1, -1}),
       1,
       0,
       Types{-1, -1, 5, -1, -1, -1, -1, -1},
       Types{1, 6, 4, 0, 0, 0, 0, 0},
       Types{-1, 3, 5, -1, -1, -1, -1, -1},
       {true, false, true, false, false, false}},
      {"mode_950 below 2 clears slot 6",
       two,
       level_entry({0, 0, 0, 1, 1, 1}),
       1,
       1,
       Types{-1, -1, -1, 5, 5, 5, -1, -1},
       Types{1, 1, 1, 4, 4, 4, 6, 0},
       Types{-1, 3, 5, -1, -1, -1, -1, -1},
       {true, true, true, true, true, true}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = level::enemy_list(c.enemies, c.entry, c.world, c.mode_950);
    // ASSERT leaves the test on an error, so the list is not dereferenced below without a value.
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_EQ(list->types, c.types);
    EXPECT_EQ(list->subtypes, c.subtypes);
    EXPECT_EQ(list->type_by_subtype, c.type_by_subtype);
    for (std::size_t k = 0; k < 8; ++k) {
      // The test of k comes first because c.present has only six elements. Slots 6 and 7 must not
      // be marked present, even when slot 6 holds the filler.
      const bool present = k < 6 && c.present[k];
      EXPECT_EQ(list->slots[k].present, present) << k;
      // An absent slot has no ENMY index to compare. Where present is set the entry's index is not
      // negative, so the cast to unsigned keeps its value.
      if (present) {
        EXPECT_EQ(list->slots[k].enmy_index, static_cast<std::uint32_t>(c.entry.enemy_indexes[k]))
            << k;
      }
    }
  }
}

// Type 26 has no default subtype, so it fails with subtype 0 but passes with an explicit 3. Type
// -1 passes with subtype 0 and with 9. Subtypes are read as signed, so 0xFFFFFFFF is reported as
// -1.
TEST(Level, EnemyListErrors) {
  struct Case {
    std::vector<EnemyEntry> enemies;
    std::array<std::int16_t, 6> indexes;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {{enemy(1, 1), enemy(2, 2)}, {-1, 2, -1, -1, -1, -1}, "enemy index outside ENMY"},
      {{}, {0, -1, -1, -1, -1, -1}, "enemy index outside ENMY"},
      {{enemy(26, 0)}, {0, -1, -1, -1, -1, -1}, "enemy type 26 has no subtype"},
      {{enemy(26, 3)}, {0, -1, -1, -1, -1, -1}, ""},
      {{enemy(50, 0)}, {0, -1, -1, -1, -1, -1}, "enemy type 50 has no subtype"},
      {{enemy(5, 0xFFFFFFFC)}, {0, -1, -1, -1, -1, -1}, "enemy type 5 has no subtype"},
      {{enemy(0xFFFFFFFF, 0)}, {0, -1, -1, -1, -1, -1}, ""},
      {{enemy(0xFFFFFFFF, 9)}, {0, -1, -1, -1, -1, -1}, ""},
      {{enemy(0xFFFFFFFE, 0xFFFFFFFF)},
       {-1, -1, 0, -1, -1, -1},
       "enemy type -2 has negative subtype -1"},
  };
  for (const Case& c : cases) {
    auto list = level::enemy_list(c.enemies, level_entry(c.indexes), 1, 2);
    // Success is mapped to an empty string, so one comparison covers accepted and refused input
    // and prints the text of an unexpected error.
    EXPECT_EQ(list.has_value() ? std::string() : list.error(), c.error);
  }
}

// A level record with distinct tuning floats at 168 ... 220.
ByteRecord tuning_record(const std::vector<std::pair<std::size_t, float>>& floats) {
  // Offsets that are not listed read as zero, which is what makes apply_difficulty fill them with
  // defaults.
  ByteRecord r(formats::kLevelRecordSize);
  for (const auto& [at, value] : floats) r.set_f32(at, value);
  return r;
}

// A multiplier of 1.0 leaves the plain products unchanged and so isolates the fields stored as
// reciprocals: 184, 192, 200 and 216. For example 4.0 at 192 becomes 0.25.
TEST(Level, ApplyDifficultyMultipliesAndInverts) {
  ByteRecord r = tuning_record({{168, 2.0F},
                                {172, 3.0F},
                                {176, 4.0F},
                                {180, 5.0F},
                                {184, 2.0F},
                                {188, 7.0F},
                                {192, 4.0F},
                                {196, 9.0F},
                                {200, 0.5F},
                                {204, 10.0F},
                                {208, 11.0F},
                                {212, 12.0F},
                                {216, 3.0F},
                                {220, 14.0F}});
  // Bit 0 of the first byte must be cleared while the other bits stay, so 0x0F becomes 0x0E. The
  // halfword at 6 becomes 1 and marks the record as scaled.
  r.set_u8(0, 0x0F);
  ASSERT_TRUE(level::apply_difficulty(r, 1.0F).has_value());
  EXPECT_EQ(r.u8_at(0), 0x0EU);
  EXPECT_EQ(r.u16_at(6), 1U);
  struct Field {
    std::size_t at;
    std::uint32_t bits;
  };
  const Field fields[] = {{168, bits(2.0F)},  {172, bits(3.0F)},  {176, bits(4.0F)},
                          {180, bits(5.0F)},  {184, bits(0.5F)},  {188, bits(7.0F)},
                          {192, bits(0.25F)}, {196, bits(9.0F)},  {200, bits(2.0F)},
                          {204, bits(10.0F)}, {208, bits(11.0F)}, {212, bits(12.0F)},
                          {216, 0x3EAAAAABU},  // 1/3 rounded to nearest
                          {220, bits(14.0F)}};
  for (const Field& f : fields) EXPECT_EQ(bits(r.f32_at(f.at)), f.bits) << f.at;
}

// Defaults are taken from the base at 168 before it is scaled. With base 2.0 and multiplier 3.0,
// 172, 188 and 204 keep the plain 2.0, 176 becomes 2 * 3 = 6, and 184 becomes 1 / (2 * 3). Field
// 196 is the exception, with a default of 1.0. Filling after the scaling would put 6.0 at 172.
TEST(Level, ApplyDifficultyFillsZeroFieldsFirst) {
  ByteRecord r = tuning_record({{168, 2.0F}});
  ASSERT_TRUE(level::apply_difficulty(r, 3.0F).has_value());
  const std::uint32_t sixth = 0x3E2AAAABU;  // 1/6 rounded to nearest
  struct Field {
    std::size_t at;
    std::uint32_t bits;
  };
  const Field fields[] = {
      {168, bits(6.0F)}, {172, bits(2.0F)}, {176, bits(6.0F)}, {180, bits(6.0F)}, {184, sixth},
      {188, bits(2.0F)}, {192, sixth},      {196, bits(1.0F)}, {200, sixth},      {204, bits(2.0F)},
      {208, bits(6.0F)}, {212, bits(6.0F)}, {216, sixth},      {220, bits(6.0F)}};
  for (const Field& f : fields) EXPECT_EQ(bits(r.f32_at(f.at)), f.bits) << f.at;

  // A zero base becomes 1.0 and is the default of the others.
  ByteRecord zero = tuning_record({});
  ASSERT_TRUE(level::apply_difficulty(zero, 2.0F).has_value());
  EXPECT_EQ(zero.f32_at(168), 2.0F);
  EXPECT_EQ(zero.f32_at(172), 1.0F);
  EXPECT_EQ(zero.f32_at(184), 0.5F);
  // Negative zero counts as zero.
  ByteRecord negative_zero = tuning_record({{168, 4.0F}, {188, -0.0F}});
  ASSERT_TRUE(level::apply_difficulty(negative_zero, 1.0F).has_value());
  EXPECT_EQ(negative_zero.f32_at(188), 4.0F);
}

TEST(Level, ApplyDifficultyUsesConsoleArithmetic) {
  // (1 + 2^-23) * 1.75 = 1.75 + 1.75 * 2^-23: truncated, where rounding would give 1.75 + 2^-22.
  ByteRecord r = tuning_record({{168, std::bit_cast<float>(0x3F800001U)}, {184, 1.0F}});
  ASSERT_TRUE(level::apply_difficulty(r, 1.75F).has_value());
  EXPECT_EQ(bits(r.f32_at(168)), 0x3FE00001U);
}

// A nonzero halfword at 6 stops a second scaling. The multiplier 3.0 would show in any field that
// was still processed, and the zero fields must not be filled either. The marker itself stays 7
// and is not reset to 1.
TEST(Level, AlreadyScaledRecordOnlyLosesBitZero) {
  ByteRecord r = tuning_record({{168, 2.0F}, {184, 4.0F}});
  r.set_u8(0, 0xFF);
  r.set_u16(6, 7);
  ByteRecord expected = r;
  expected.set_u8(0, 0xFE);
  ASSERT_TRUE(level::apply_difficulty(r, 3.0F).has_value());
  EXPECT_EQ(r, expected);
}

// Fields are handled in order and written at once, so the value at 168 tells how far the call
// came. With -inf at 180 and multiplier 2.0, 168 has already gone from 2.0 to 4.0. In the overflow
// case 168 itself fails and keeps 3e38.
TEST(Level, ApplyDifficultyFailures) {
  struct Case {
    const char* name;
    ByteRecord record;
    float multiplier;
    float at_168_after;  // the processed fields stay changed
  };
  const Case cases[] = {
      {"infinite multiplier", tuning_record({{168, 2.0F}}), kInf, 2.0F},
      {"NaN multiplier", tuning_record({{168, 2.0F}}), std::bit_cast<float>(0xFFC00000U), 2.0F},
      // A subnormal multiplier is a zero: the first reciprocal divides by zero.
      {"subnormal multiplier", tuning_record({{168, 2.0F}}), std::bit_cast<float>(1U), 0.0F},
      {"infinite field", tuning_record({{168, 2.0F}, {180, -kInf}}), 2.0F, 4.0F},
      {"overflowing product", tuning_record({{168, 3e38F}}), 2.0F, 3e38F},
      {"zero product", tuning_record({{168, 1e-30F}, {184, 1e-30F}}), 1e-10F, 0.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // apply_difficulty changes its argument in place, so it works on a copy of the constant case.
    ByteRecord r = c.record;
    EXPECT_EQ(level::apply_difficulty(r, c.multiplier),
              std::unexpected(UnsupportedNumericDomain{}));
    EXPECT_EQ(r.f32_at(168), c.at_168_after);
    // The marker is set on failure too, so a record left half scaled carries the same mark as a
    // finished one.
    EXPECT_EQ(r.u16_at(6), 1U);
  }
}

// Holds the image next to the file parsed from it, so the bytes live as long as the parsed view.
struct Executable {
  testkit::ElfImage image;
  formats::ElfFile file;
};

// Multiplier i lies at this address plus 4 * i. The error texts below depend on it: index 2 gives
// 0x24a008.
constexpr std::uint32_t kTableAddress = 0x0024'A000;

Executable executable(testkit::ElfBuilder builder) {
  Executable exe{builder.build(), {}};
  auto parsed = formats::elf::parse(exe.image.bytes);
  EXPECT_TRUE(parsed.has_value()) << parsed.error().display();
  exe.file = std::move(*parsed);
  return exe;
}

TEST(Level, ScaledLevelRecord) {
  // Three multipliers, then a word that an index past the table reads.
  const Executable exe =
      executable(testkit::ElfBuilder()
                     .object_floats("diff_mul_tab.15", {0.5F, 1.0F, 1.5F}, kTableAddress)
                     .data(kTableAddress + 12, testkit::le_floats({4.0F})));
  LevelEntry entry;
  ByteRecord source = tuning_record({{168, 2.0F}, {208, 3.0F}});
  source.set_u8(0, 0x01);
  std::copy(source.bytes().begin(), source.bytes().end(), entry.raw.begin());

  struct Case {
    std::int32_t difficulty;
    float at_168, at_208;
  };
  // Index 3 is one past the three multipliers and reads the 4.0 placed right behind them, so 2.0
  // at 168 becomes 8.0 and 3.0 at 208 becomes 12.0. The index is not checked against the table's
  // length.
  for (const Case& c : {Case{0, 1.0F, 1.5F}, Case{2, 3.0F, 4.5F}, Case{3, 8.0F, 12.0F}}) {
    SCOPED_TRACE(c.difficulty);
    auto scaled = level::scaled_level_record(entry, exe.file, c.difficulty);
    ASSERT_TRUE(scaled.has_value()) << scaled.error();
    EXPECT_EQ(scaled->size(), formats::kLevelRecordSize);
    EXPECT_EQ(scaled->f32_at(168), c.at_168);
    EXPECT_EQ(scaled->f32_at(208), c.at_208);
    EXPECT_EQ(scaled->u8_at(0), 0U);
    EXPECT_EQ(scaled->u16_at(6), 1U);
  }
  EXPECT_EQ(entry.raw[0], 1U);  // the entry itself is not changed
}

TEST(Level, ScaledLevelRecordErrors) {
  const Executable exe = executable(
      testkit::ElfBuilder().object_floats("diff_mul_tab.15", {1.0F, kInf}, kTableAddress));
  // The symbol name has to match in full: a table called diff_mul_tab, without the suffix, is not
  // taken instead.
  const Executable without =
      executable(testkit::ElfBuilder().object_floats("diff_mul_tab", {1.0F}, kTableAddress));
  const LevelEntry entry;
  struct Case {
    const Executable* exe;
    std::int32_t difficulty;
    std::string error;
  };
  // The table here holds two floats, so index 2 points just past the file's data. Index 0x40000000
  // times 4 is 0x100000000, and the sum must be formed in more than 32 bits, or it would land on
  // the first multiplier again.
  const Case cases[] = {
      {&without, 0, "diff_mul_tab.15 symbol"},
      {&exe, -1, "difficulty index"},
      {&exe, 1, "reference arithmetic: non-finite, subnormal or overflowing value"},
      {&exe, 2, "data at 0x0, entry None: ELF: address 0x24a008 is not file-backed"},
      // An address past 32 bits does not wrap around into the image.
      {&exe, 0x4000'0000, "data at 0x0, entry None: ELF: address 0x10024a000 is not file-backed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    auto scaled = level::scaled_level_record(entry, c.exe->file, c.difficulty);
    ASSERT_FALSE(scaled.has_value());
    EXPECT_EQ(scaled.error(), c.error);
  }
}

TEST(Level, StartWords) {
  ByteRecord r(formats::kLevelRecordSize);
  for (std::size_t k = 0; k < 5; ++k) r.set_u32(204 + 4 * k, 0xA0 + static_cast<std::uint32_t>(k));
  // The words at 200 and 224 border the five start words at 204 to 220. Their values 1 and 2 would
  // show up if the range were shifted by one word.
  r.set_u32(200, 1);
  r.set_u32(224, 2);
  EXPECT_EQ(level::start_words(r), (std::array<std::uint32_t, 5>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4}));
}

// The last start word covers bytes 220 to 223, so a record needs 224 bytes. With 223 it is one
// byte short, and the read must end the process instead of returning an error.
TEST(LevelDeathTest, StartWordsOfAShortRecordAreAFault) {
  const ByteRecord r(223);
  EXPECT_DEATH((void)level::start_words(r), "outside a record of 223 bytes");
}

}  // namespace
}  // namespace zef::core
