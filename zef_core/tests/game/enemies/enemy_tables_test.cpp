/*
 * Checks how the enemy tables are read from the symbols of an ELF image. tables_exe builds an
 * image with one object per table, load parses it and passes it to load_enemy_tables, and the
 * tests look at either the error or the decoded arrays. Both ends have to agree on the symbol
 * names and on the size of each object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/formats/elf.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::core {
namespace {

// The defaults describe an image that loads, so a case changes a single member and any error comes
// from that one change.
struct TableSizes {
  std::size_t height = 34;
  std::size_t logic = 34;
  std::size_t rand_words = 4;
  // One 36-byte entry record, all zero.
  std::vector<std::uint8_t> entries = std::vector<std::uint8_t>(36, 0);
  bool without_armor = false;
};

std::vector<std::uint8_t> tables_exe(const TableSizes& s) {
  testkit::ElfBuilder b;
  const auto floats = [&](const char* name, std::size_t n) {
    // 0x3F800000 is 1.0F. The integer tables use other constants, so most mix-ups between tables
    // would show in the values.
    b.object_words(name, std::vector<std::uint32_t>(n, 0x3F800000U));
  };
  floats("ene_height", s.height);
  for (const char* name : {"ene_width", "ene_attn", "ene_coll", "enemy_speed", "enemy_fight"})
    floats(name, 34);
  if (!s.without_armor) floats("enemy_armor", 34);
  floats("enemy_health", 34);
  b.object_words("enemy_logic_num", std::vector<std::uint32_t>(s.logic, 7));
  b.object_words("enemy_damagetype", std::vector<std::uint32_t>(34, 1));
  b.object_words("enemy_armortype", std::vector<std::uint32_t>(34, 2));
  floats("enemy_turnval", 34);
  b.object_words("cathedral_rand_enemy", std::vector<std::uint32_t>(s.rand_words, 3));
  for (const char* name : {"cathedral_rand_ai", "hell_rand_enemy", "hell_rand_ai"})
    b.object_words(name, {1, 2, 3, 4});
  b.object("enemy_table", s.entries);
  return b.build().bytes;
}

std::expected<EnemyTables, std::string> load(const TableSizes& s) {
  const std::vector<std::uint8_t> bytes = tables_exe(s);
  const auto exe = formats::elf::parse(bytes);
  EXPECT_TRUE(exe.has_value());
  return enemies::load_enemy_tables(*exe);
}

TEST(EnemyTables, SizeRules) {
  struct Case {
    const char* what;
    TableSizes sizes;
    std::string error;
  };
  // The tuned tables must have exactly 34 entries, so one too many fails just like one too few.
  // The random tables take four words, and their error gives the symbol's name.
  const std::vector<Case> cases = {
      {"height 33", {.height = 33}, "enemy table size"},
      {"height 35", {.height = 35}, "enemy table size"},
      {"logic 35", {.logic = 35}, "enemy table size"},
      {"rand table of five words", {.rand_words = 5}, "cathedral_rand_enemy size"},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.sizes).error(), c.error) << c.what;
  const auto missing = load({.without_armor = true});
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("enemy_armor"), std::string::npos) << missing.error();
}

TEST(EnemyTables, ArraysAndEntryRecords) {
  // One byte more than a record: 37 / 36 leaves one whole entry and the odd byte is ignored.
  std::vector<std::uint8_t> one(37, 0);
  one[0] = 0x2A;
  const char name[] = "ABCDEFGHIJKLMNOP";  // all sixteen bytes used
  // The name fills bytes 20 to 35 with no terminating zero, so the reader has to stop at sixteen
  // bytes by itself.
  for (std::size_t k = 0; k < 16; ++k) one[20 + k] = static_cast<std::uint8_t>(name[k]);
  const auto t = load({.entries = one});
  ASSERT_TRUE(t.has_value()) << t.error();
  ASSERT_EQ(t->entries.size(), 1U);
  EXPECT_EQ(t->entries[0].id, 42);
  EXPECT_EQ(t->entries[0].name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(t->height.size(), 34U);
  EXPECT_EQ(t->height[0], 1.0F);
  EXPECT_EQ(t->logic_num[33], 7);
  EXPECT_EQ(t->armor_type[0], 2);
  EXPECT_EQ(t->hell_rand_ai, (std::vector<std::int32_t>{1, 2, 3, 4}));

  // Fifty records are offered and 44 are kept. The name byte 0xE9 is read as Latin-1 and comes out
  // as the two UTF-8 bytes C3 A9; the zero after the x ends the name.
  std::vector<std::uint8_t> many(36 * 50, 0);
  many[20] = 0xE9;
  many[21] = 'x';
  const auto capped = load({.entries = many});
  ASSERT_TRUE(capped.has_value());
  EXPECT_EQ(capped->entries.size(), 44U);
  EXPECT_EQ(capped->entries[0].name, "\xC3\xA9x");
}

}  // namespace
}  // namespace zef::core
