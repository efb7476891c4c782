/*
 * Checks how the item tables are read out of a level executable by symbol name. Each test takes
 * the synthetic level, swaps or removes some symbols through exe_with, parses the resulting ELF
 * image and hands it to the readers. read_world_tables is strict and returns an error for a
 * missing symbol or wrong size, whereas read_named_i32_tables gives an empty table for a name it
 * cannot find.
 */
#include "zef/core/game/items/world_tables.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/items/items.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

// The synthetic level's executable with `symbols` replaced (an empty byte
// list removes the symbol), kept with its bytes.
struct Exe {
  std::vector<std::uint8_t> bytes;
  formats::ElfFile file;
};

std::unique_ptr<Exe> exe_with(std::map<std::string, std::vector<std::uint8_t>> changes) {
  testkit::SyntheticLevel level;
  for (auto& [name, bytes] : changes) {
    if (bytes.empty()) {
      level.symbols.erase(name);
    } else {
      level.symbols[name] = std::move(bytes);
    }
  }
  // Allocated first and filled in place, so the buffer given to the parser lives exactly as long
  // as the parsed file and does not move when the pointer is returned.
  auto out = std::make_unique<Exe>();
  out->bytes = level.executable().build().bytes;
  auto parsed = formats::elf::parse(out->bytes);
  EXPECT_TRUE(parsed.has_value());
  out->file = std::move(*parsed);
  return out;
}

TEST(ItemWorldTables, TheSyntheticLevelsTablesAreRead) {
  // One enemy name of 16 bytes with no NUL, one empty name.
  testkit::ByteWriter enemies;
  // An entry is 36 bytes: a signed number and two 16-byte fields, of which only the first is kept
  // as the name. The "tail" right after a name without a NUL would show up if reading ran past 16
  // bytes.
  enemies.i32(7).fixed("ABCDEFGHIJKLMNOP", 16).fixed("tail", 16);
  enemies.i32(-3).zeros(32);
  // Fills the table up to 44 entries, the count the reader expects.
  for (int i = 2; i < 44; ++i) enemies.i32(i).fixed("N", 16).zeros(16);
  auto exe = exe_with({{"enemy_table", enemies.take()},
                       {"crystal_order", testkit::ByteWriter().i32(4).i32(5).u16(9).take()}});
  auto t = items::read_world_tables(exe->file);
  ASSERT_TRUE(t.has_value()) << t.error().display();
  ASSERT_EQ(t->enemy_table.size(), 44U);
  EXPECT_EQ(t->enemy_table[0], (EnemyTableEntry{7, "ABCDEFGHIJKLMNOP"}));
  EXPECT_EQ(t->enemy_table[1], (EnemyTableEntry{-3, ""}));
  EXPECT_EQ(t->crystal_order, (std::vector<std::int32_t>{4, 5})) << "10 bytes give two values";
  ASSERT_EQ(t->worlddatas.size(), 14U);
  // This and the checks below it use the synthetic level's own data, as exe_with replaced only two
  // symbols.
  EXPECT_EQ(t->worlddatas[2], (WorldDataEntry{0x300, 'C'}));
  EXPECT_EQ(t->gen_maxenemies, (std::array<std::int32_t, 3>{4, 6, 8}));
  EXPECT_EQ(t->gen_mininterval, (std::array<std::int32_t, 3>{30, 20, 10}));
  EXPECT_EQ(t->world5_generator_word, 0x55U);
  EXPECT_EQ(t->world6_generator_word, 0x66U);
  EXPECT_EQ(t->max_garg_items, (std::vector<std::int32_t>{0, 3}));
}

TEST(ItemWorldTables, SizesAndMissingSymbolsFail) {
  struct Case {
    std::string symbol;
    std::vector<std::uint8_t> bytes;  // empty: removed
    std::string want;
  };
  // Wrong sizes in both directions: one enemy entry instead of 44, 13 worlds instead of 14, then
  // two and four words where three are needed. The error must name the table concerned.
  const Case cases[] = {
      {"enemy_table", std::vector<std::uint8_t>(36, 0), "enemy_table size"},
      {"worlddatas", std::vector<std::uint8_t>(44 * 13, 0), "worlddatas size"},
      {"gen_maxenemies", std::vector<std::uint8_t>(8, 0), "gen_maxenemies size"},
      {"gen_mininterval", std::vector<std::uint8_t>(16, 0), "gen_mininterval size"},
      {"max_garg_items", {}, "missing symbol max_garg_items"},
  };
  for (const Case& c : cases) {
    auto exe = exe_with({{c.symbol, c.bytes}});
    auto t = items::read_world_tables(exe->file);
    ASSERT_FALSE(t.has_value()) << c.symbol;
    EXPECT_NE(t.error().display().find(c.want), std::string::npos) << t.error().display();
  }
}

TEST(ItemWorldTables, NamedTables) {
  auto exe = exe_with({});
  std::map<std::string, std::vector<std::int32_t>, std::less<>> tables;
  const std::string_view names[] = {"garg_sidx", "no_such_table"};
  items::read_named_i32_tables(exe->file, names, tables);
  EXPECT_EQ(tables["garg_sidx"], (std::vector<std::int32_t>{201, 202, 203}));
  // Has to come before the lookup with [], which would itself insert an empty entry and hide a
  // missing one.
  EXPECT_TRUE(tables.contains("no_such_table"));
  EXPECT_TRUE(tables["no_such_table"].empty());
}

}  // namespace
}  // namespace zef::core
