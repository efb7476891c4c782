/*
 * Builds small executables in memory and checks that the select screen's tables, menu items and
 * texts are read from the right addresses. A test fills an `ExecutableTables`, may damage it, and
 * then makes a `BuiltExe` from it, whose `elf()` the readers take. Changes must come before that
 * step to have any effect. Missing tables end the read with an error, while an unreadable text
 * inside a menu item is tolerated.
 */
#include "zef/core/game/frontend/pselect_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exe_fixture.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::core {
namespace {

using testing::BuiltExe;
using testing::kUnmapped;
using testkit::ExecutableTables;

// Nothing follows the list in this segment, so a read beyond its last record fails instead of
// finding other data.
constexpr std::uint32_t kItemsAlone = 0x0050'0000;  // a segment of its own

TEST(PselectTables, ReadTablesReadsEveryTableAtItsAddress) {
  ExecutableTables t;
  testkit::PselectFields f;
  // Eight letters fill the field completely, so the reader has to stop at the field's width and
  // not look for a zero.
  f.records_36[1].name = "VALKYRIE";  // 8 bytes, no zero
  f.records_20[0].name = "ORANGE12";
  f.names[15] = "TENLETTERS";  // only 8 bytes are read
  testkit::add_pselect_tables(f, t);
  testkit::MenuStyleFields style;
  style.margin_x = 99;
  testkit::add_menu_style(style, t);
  const BuiltExe exe(t);

  const auto tables = pselect::read_tables(exe.elf());
  ASSERT_TRUE(tables) << tables.error().display();
  ASSERT_EQ(tables->records_36.size(), pselect::kRecordCount);
  EXPECT_EQ(tables->records_36[0], (PselectRecord{"WARRIOR", {1, 2, 3}}));
  EXPECT_EQ(tables->records_36[1], (PselectRecord{"VALKYRIE", {4, 5, 6}}));
  EXPECT_EQ(tables->records_36[26], PselectRecord{});
  ASSERT_EQ(tables->records_20.size(), pselect::kRecordCount);
  EXPECT_EQ(tables->records_20[0], (PselectRecord{"ORANGE12", {7, 8, 9}}));
  EXPECT_EQ(tables->records_20[1], (PselectRecord{"BLUE", {10, 11, 12}}));
  ASSERT_EQ(tables->names.size(), pselect::kNameCount);
  EXPECT_EQ(tables->names[0], "WAR");
  // Names are cut at eight bytes, so the last two letters of "TENLETTERS" are lost.
  EXPECT_EQ(tables->names[15], "TENLETTE");
  EXPECT_EQ(tables->style.margin_x, 99);
  // The expected layout and lists are derived from the same fields that were written into the
  // image.
  EXPECT_EQ(tables->menu, testing::layout_of(f.menu));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tables->entry_lists[i], testing::entries_of(f.entry_lists[i])) << i;
  }
}

TEST(PselectTables, ReadTablesEndsWithTheFirstReadError) {
  struct Case {
    const char* name;
    void (*breaks)(ExecutableTables&);
    // The address and size of the first read that can't succeed. The expected error comes from
    // making that read directly, so the test doesn't depend on the wording of the message.
    std::uint32_t address, size;  // the read that fails
  };
  const Case cases[] = {
      {"records", [](ExecutableTables& t) { t.addressed.erase(pselect::kRecords36); },
       pselect::kRecords36, 36},
      {"name address",
       [](ExecutableTables& t) {
         // Bytes 12 to 15 are the fourth address in the name table, written low byte first. The
         // table itself stays readable and the failure comes when the address is followed.
         auto& names = t.addressed[pselect::kNames];
         for (int i = 0; i < 4; ++i)
           names[12 + i] = static_cast<std::uint8_t>(kUnmapped >> (8 * i));
       },
       kUnmapped, 8},
      {"menu", [](ExecutableTables& t) { t.addressed.erase(pselect::kMenu); }, pselect::kMenu, 232},
      {"first item table", [](ExecutableTables& t) { t.addressed.erase(pselect::kItemTables[0]); },
       pselect::kItemTables[0], 36},
  };
  for (const Case& c : cases) {
    ExecutableTables t;
    testkit::add_pselect_tables({}, t);
    testkit::add_menu_style({}, t);
    c.breaks(t);
    const BuiltExe exe(t);
    const auto tables = pselect::read_tables(exe.elf());
    ASSERT_FALSE(tables) << c.name;
    EXPECT_EQ(tables.error(), formats::elf::read_at(exe.elf(), c.address, c.size).error())
        << c.name;
  }
  // Here the tables are complete but the menu style was never added, so the lookup of its symbol
  // fails.
  ExecutableTables t;
  testkit::add_pselect_tables({}, t);
  const BuiltExe exe(t);
  const auto no_style = pselect::read_tables(exe.elf());
  ASSERT_FALSE(no_style);
  EXPECT_EQ(no_style.error().reason, "ELF: missing symbol OPTMENU_FADE");
}

// Sixteen records without an end mark are accepted, which shows that the reader stops at the limit
// without looking for a 17th. Fifteen without an end mark fail, because the reader goes on to the
// record at offset 36 * 15 = 540.
TEST(PselectTables, ItemTablesEndAtAZeroLabelOrAfterSixteenRecords) {
  struct Case {
    std::size_t items;
    bool terminated;
    std::optional<std::size_t> read;  // none: the call fails
  };
  const Case cases[] = {
      {0, true, 0},
      {5, true, 5},
      {16, false, 16},            // the 17th record is not in the file and is not read
      {15, false, std::nullopt},  // the 16th record is not in the file
  };
  for (const Case& c : cases) {
    ExecutableTables t;
    std::vector<testkit::MenuEntryFields> list(c.items, {"Item", 1, 0, "v", 0, 0, 0});
    t.addressed[kItemsAlone] = testkit::menu_entries(list, t, c.terminated);
    const BuiltExe exe(t);
    const auto items = pselect::read_menu_items(exe.elf(), kItemsAlone);
    if (c.read) {
      ASSERT_TRUE(items) << c.items << ": " << items.error().display();
      EXPECT_EQ(items->size(), *c.read);
    } else {
      ASSERT_FALSE(items) << c.items;
      EXPECT_EQ(items.error(), formats::elf::read_at(exe.elf(), kItemsAlone + 36 * 15, 36).error());
    }
  }
}

TEST(PselectTables, UnreadableLabelsAndValuesAreKeptEmpty) {
  ExecutableTables t;
  // One 36-byte item record with two addresses, the label first and the value as the fourth word.
  // The other fields are fixed, so the three items differ just in their texts.
  const auto entry = [](std::uint32_t label, std::uint32_t value) {
    return testkit::ByteWriter()
        .u32(label)
        .u32(8)
        .i32(-3)
        .u32(value)
        .i32(0xABCDEF)
        .zeros(8)
        .i32(2)
        .i32(1)
        .take();
  };
  testkit::ByteWriter w;
  // An address that is set but unreadable gives an empty label and doesn't end the list, which
  // only a zero label does. A missing value and an unreadable one both become `nullopt`.
  w.bytes(entry(kUnmapped, kUnmapped)).bytes(entry(t.text("Name"), 0));
  // The byte 0xFF can't occur in UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The 36 zeros
  // are the record that ends the list.
  w.bytes(entry(t.text("Bad \xFF byte"), t.text("ok"))).zeros(36);
  t.addressed[kItemsAlone] = w.take();
  const BuiltExe exe(t);

  const auto items = pselect::read_menu_items(exe.elf(), kItemsAlone);
  ASSERT_TRUE(items) << items.error().display();
  const std::vector<MenuEntry> want = {
      {"", 8, -3, std::nullopt, 0xABCDEF, 2, 1},
      {"Name", 8, -3, std::nullopt, 0xABCDEF, 2, 1},
      {"Bad \xEF\xBF\xBD byte", 8, -3, "ok", 0xABCDEF, 2, 1},
  };
  EXPECT_EQ(*items, want);

  // An unreadable table is an error, unlike an unreadable text within it.
  const auto unmapped = pselect::read_menu_items(exe.elf(), kUnmapped);
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error(), formats::elf::read_at(exe.elf(), kUnmapped, 36).error());
}

TEST(PselectTables, Text32CutsAtZeroOrAfterThirtyTwoBytes) {
  ExecutableTables t;
  const std::string long_text(40, 'x');
  const std::uint32_t at_long = t.text(long_text);
  const std::uint32_t at_short = t.text("Short");
  // 0xC3 begins a two-byte character, but '(' can't continue it. Just the one byte is replaced and
  // '(' is kept.
  const std::uint32_t at_bad = t.text("a\xC3(b");
  const BuiltExe exe(t);
  EXPECT_EQ(pselect::read_text32(exe.elf(), at_long), std::string(32, 'x'));
  EXPECT_EQ(pselect::read_text32(exe.elf(), at_short), "Short");
  EXPECT_EQ(pselect::read_text32(exe.elf(), at_bad), "a\xEF\xBF\xBD(b");
  EXPECT_EQ(pselect::read_text32(exe.elf(), kUnmapped), std::nullopt);
}

}  // namespace
}  // namespace zef::core
