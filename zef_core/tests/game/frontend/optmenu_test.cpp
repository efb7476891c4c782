/*
 * Builds small ELF images in memory and checks what the option menu readers make of them. A test
 * fills an ExecutableTables with symbols or with records at fixed addresses, turns it into a
 * BuiltExe, and passes exe.elf() to a loader. The tables have to be complete before the BuiltExe
 * is constructed from them. Broken input is made by erasing a symbol, shortening its bytes or
 * patching an address in a finished record. The colour packing and fade arithmetic are checked
 * directly, without an image.
 */
#include "zef/core/game/frontend/optmenu.hpp"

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

constexpr std::uint32_t kEntriesAlone = 0x0050'0000;  // a segment of its own
// The menu record sits apart from kEntriesAlone, so an entry list placed there can end without
// menu bytes following it.
constexpr std::uint32_t kMenuAt = 0x0060'0000;

// One 36-byte entry record with the given label and value addresses.
std::vector<std::uint8_t> raw_entry(std::uint32_t label, std::uint32_t value, std::uint32_t id) {
  // The words between the addresses are distinct so that a swapped field shows up in the MenuEntry
  // comparison: -2 at byte 8, the colour 0x123456 at 16, then 1 and -1 at 28 and 32. The eight
  // zero bytes at 20 match no field of the expected entry.
  return testkit::ByteWriter()
      .u32(label)
      .u32(id)
      .i32(-2)
      .u32(value)
      .i32(0x123456)
      .zeros(8)
      .i32(1)
      .i32(-1)
      .take();
}

// The menu record of `fields` at kMenuAt, its entry address replaced.
void add_menu_with_entries(const testkit::MenuFields& fields, std::uint32_t entries,
                           ExecutableTables& t) {
  // The record is built first and patched afterwards, because menu_record fills in an entry
  // address of its own.
  std::vector<std::uint8_t> record = testkit::menu_record(fields, t);
  // Bytes 28 to 31 hold the entry address, low byte first: 0x00500000 becomes 00 00 50 00.
  for (int i = 0; i < 4; ++i) record[28 + i] = static_cast<std::uint8_t>(entries >> (8 * i));
  t.addressed[kMenuAt] = record;
}

// Fields with a conversion or a sign get special values, and the others are compared with the
// fixture's own defaults.
TEST(OptMenu, MenuStyleReadsEveryWordAndClampsTheTextColour) {
  ExecutableTables t;
  testkit::MenuStyleFields f;
  f.fade = -16;
  // The field is a signed word but holds float bits, so the expected style carries the same 32
  // bits as 0xC2C80000 and no numeric conversion may happen.
  f.scroll_z = static_cast<std::int32_t>(0xC2C8'0000);  // -100.0
  // A value other than 0 and 1, to show that the loader reduces the word to a bool: 7 is read as
  // true.
  f.choice_twice = 7;
  // Clamping gives 255, 0 and 128, which pack to 0xFF0080.
  f.rgb_text = {300, -5, 128};
  f.icon_time = 45;
  testkit::add_menu_style(f, t);
  const BuiltExe exe(t);

  const auto style = optmenu::load_layout(exe.elf());
  ASSERT_TRUE(style) << style.error().display();
  MenuStyle want{-16,
                 f.fade_hold,
                 f.font,
                 f.margin_x,
                 f.margin_y,
                 f.margin_title,
                 f.margin_player,
                 0xC2C8'0000,
                 f.finish_frames,
                 true,
                 0xFF0080,
                 f.msg_scale,
                 f.optplyr_scale,
                 f.hilite_scale,
                 45,
                 f.icon_z};
  EXPECT_EQ(*style, want);
}

TEST(OptMenu, MenuStyleEndsAtTheFirstSymbolItCannotRead) {
  struct Case {
    const char* symbol;
    // An empty vector stands for removal, so a symbol that exists with zero bytes can't be
    // expressed in this table.
    std::vector<std::uint8_t> bytes;  // empty: the symbol is removed
    std::string error;
  };
  const std::vector<Case> cases = {
      {"OPTMENU_MARGIN_Y", {}, "ELF: missing symbol OPTMENU_MARGIN_Y"},
      {"optmenu_rgb_text", testkit::le_words({1, 2}),
       "ELF: optmenu_rgb_text is shorter than 12 bytes"},
      {"OPTMENU_FADE", {}, "ELF: missing symbol OPTMENU_FADE"},
  };
  for (const Case& c : cases) {
    ExecutableTables t;
    testkit::add_menu_style({}, t);
    if (c.bytes.empty()) {
      t.symbols.erase(c.symbol);
    } else {
      t.symbols[c.symbol] = c.bytes;
    }
    // A later symbol is missing too: the first one in load order is reported.
    t.symbols.erase("optmenu_icon_z");
    const BuiltExe exe(t);
    const auto style = optmenu::load_layout(exe.elf());
    ASSERT_FALSE(style) << c.symbol;
    EXPECT_EQ(style.error().reason, c.error);
  }
}

// Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Clamping has to come before the
// shifts: 256 masked to a byte would be 0, whereas the third row expects 255. The INT32 limits
// check that the clamp holds at the ends of the input range.
TEST(OptMenu, PackRgbClampsEachChannel) {
  struct Row {
    std::int32_t r, g, b;
    std::uint32_t packed;
  };
  for (const Row& row : {Row{300, -5, 128, 0xFF0080}, Row{0, 1, 255, 0x0001FF},
                         Row{256, 1000, -1, 0xFFFF00}, Row{INT32_MIN, INT32_MAX, 7, 0x00FF07}}) {
    EXPECT_EQ(optmenu::pack_rgb(row.r, row.g, row.b), row.packed) << row.r << " " << row.g;
  }
}

// The rows agree with a + ((b - a) * g + (n - 1)) / n, where a divisor of 0 is replaced by 1 and
// the result is clamped to 0..255. For 10 to 20 at 1/3 that is 10 + (10 + 2) / 3 = 14. Division
// truncates toward zero, so a falling fade behaves differently: 20 to 10 at 3/3 is 20 + (-30 + 2)
// / 3 = 20 - 9 = 11, one short of its target.
TEST(OptMenu, FadeColourRoundsUpBeforeTheTruncatingDivision) {
  struct Row {
    std::int32_t a, b, g, n;
    std::uint8_t value;
  };
  const Row rows[] = {
      {10, 20, 0, 3, 10},     {10, 20, 1, 3, 14}, {10, 20, 2, 3, 17},
      {10, 20, 3, 3, 20},     {20, 10, 1, 3, 18}, {20, 10, 3, 3, 11},  // not 10
      {10, 20, 1, 0, 19},      // n 0 divides by 1: 10 + (10 - 1)
      {200, 255, 10, 1, 255},  // clamped high
      {0, -50, 2, 1, 0},       // clamped low
  };
  for (const Row& row : rows) {
    MenuLayout m;
    m.highlight_rgb = {row.a, 0, 0};
    m.pulse_rgb = {row.b, 0, 0};
    // Component 0 is picked for all three outputs, so the zero channels of the two colours never
    // matter here.
    EXPECT_EQ(optmenu::fade_colour(m, row.g, row.n, {0, 0, 0})[0], row.value)
        << row.a << " -> " << row.b << " at " << row.g << "/" << row.n;
  }
  MenuLayout m;
  m.highlight_rgb = {1, 2, 3};
  m.pulse_rgb = {1, 2, 3};
  // With equal end colours the fade adds (0 + 8) / 9 = 0, which leaves just the component choice
  // visible: {2, 0, 1} takes the third, first and second channel and gives 3, 1, 2.
  EXPECT_EQ(optmenu::fade_colour(m, 5, 9, {2, 0, 1}), (std::array<std::uint8_t, 3>{3, 1, 2}));
  // Component indices run from 0 to 2. A larger one ends the process instead of returning a
  // colour, which is why this needs a death test.
  EXPECT_DEATH(optmenu::fade_colour(m, 0, 1, {0, 3, 1}), "component 3");
}

TEST(OptMenu, ReadMenuReadsTheRecordItsTextsAndEntries) {
  ExecutableTables t;
  testkit::MenuFields f;
  f.word_0 = -7;
  f.title = "Options";
  f.hint_y = 352;
  f.word_60 = 0x1234;
  f.aux_text = "CURSOR";
  f.backdrop = "BACK";
  f.icon = "ICON";
  f.x_offset = -12;
  // The -1 widths here and in the icon box have to come through as negative numbers.
  f.box_x = 1, f.box_y = 2, f.box_width = -1, f.box_height = 4;
  f.icon_x = 5, f.icon_y = 6, f.icon_width = -1, f.icon_height = 8;
  f.flags = 0x243;
  f.entries = {{"Sound", 1, 4, "On", 0xFF0000, 2, 1}, {"caf\xE9", 2, 0, std::nullopt, 0, 1, -1}};
  t.addressed[kMenuAt] = testkit::menu_record(f, t);
  const BuiltExe exe(t);

  const auto menu = optmenu::read_menu(exe.elf(), kMenuAt);
  ASSERT_TRUE(menu) << menu.error().display();
  MenuLayout want = testing::layout_of(f);
  // The file holds é as the single byte 0xE9, and the reader returns text in the encoding of this
  // literal, so the label taken over from the fields is replaced.
  want.entries[1].label = "café";  // Latin-1
  EXPECT_EQ(*menu, want);
}

// Two things end the list: a zero label address and the limit of 64 entries. The 64 and 63 cases
// have no terminator and differ by one record, which pins the limit from both sides.
TEST(OptMenu, ReadMenuStopsAtAZeroLabelOrAfterTheSixtyFourthEntry) {
  struct Case {
    std::size_t entries;
    bool terminated;
    std::optional<std::size_t> read;  // none: the read fails
  };
  const Case cases[] = {
      {0, true, 0},  // the first label address is 0
      {3, true, 3},
      {64, false, 64},            // no 65th record is read: it is not in the file
      {63, false, std::nullopt},  // the 64th record is not in the file
  };
  for (const Case& c : cases) {
    ExecutableTables t;
    std::vector<testkit::MenuEntryFields> list(c.entries, {"Item", 3, 0, std::nullopt, 0, 0, 0});
    // Having the block in its own segment makes a read past its end fail rather than return bytes
    // of a neighbouring table.
    t.addressed[kEntriesAlone] = testkit::menu_entries(list, t, c.terminated);
    add_menu_with_entries({}, kEntriesAlone, t);
    const BuiltExe exe(t);
    const auto menu = optmenu::read_menu(exe.elf(), kMenuAt);
    if (c.read) {
      ASSERT_TRUE(menu) << c.entries << ": " << menu.error().display();
      EXPECT_EQ(menu->entries.size(), *c.read);
    } else {
      ASSERT_FALSE(menu) << c.entries;
      // The failing read is the one for index 63, at 0x500000 + 2268 = 0x5008DC. Asking read_at
      // for the same range yields the expected error without copying its text.
      EXPECT_EQ(menu.error(),
                formats::elf::read_at(exe.elf(), kEntriesAlone + 36 * 63, 36).error());
    }
  }
}

TEST(OptMenu, UnreadableTextsAndColoursDoNotFailTheMenu) {
  ExecutableTables t;
  testkit::ByteWriter entries;
  // The first label address is unreadable but not zero, so it must give an empty label and let the
  // list go on. The 36 zero bytes form the third record, whose zero label ends it.
  entries.bytes(raw_entry(kUnmapped, kUnmapped, 1)).bytes(raw_entry(t.text("Ok"), 0, 2)).zeros(36);
  const std::uint32_t at = t.block(entries.take());
  std::vector<std::uint8_t> record = testkit::menu_record({}, t);
  testkit::ByteWriter patch;
  // title, then the three colour addresses, then aux text, backdrop and icon.
  const std::pair<std::size_t, std::uint32_t> fields[] = {
      {8, kUnmapped},  {28, at},        {40, kUnmapped}, {44, 0},
      {48, kUnmapped}, {56, kUnmapped}, {68, kUnmapped}, {88, kUnmapped}};
  for (const auto& [offset, value] : fields) {
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  t.addressed[kMenuAt] = record;
  const BuiltExe exe(t);

  const auto menu = optmenu::read_menu(exe.elf(), kMenuAt);
  ASSERT_TRUE(menu) << menu.error().display();
  EXPECT_EQ(menu->title, std::nullopt);
  EXPECT_EQ(menu->aux_text, std::nullopt);
  EXPECT_EQ(menu->backdrop, std::nullopt);
  EXPECT_EQ(menu->icon, std::nullopt);
  // A colour that can't be read falls back to white, whereas a text that can't be read becomes
  // nullopt.
  for (const ColourTriple& c : {menu->normal_rgb, menu->pulse_rgb, menu->highlight_rgb}) {
    EXPECT_EQ(c, (ColourTriple{255, 255, 255}));
  }
  ASSERT_EQ(menu->entries.size(), 2U);
  EXPECT_EQ(menu->entries[0], (MenuEntry{"", 1, -2, std::nullopt, 0x123456, 1, -1}));
  EXPECT_EQ(menu->entries[1].label, "Ok");

  // The tolerance covers what the record points to, not the record: if its own 232 bytes can't be
  // read, the whole call fails.
  const auto unmapped = optmenu::read_menu(exe.elf(), kUnmapped);
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error(), formats::elf::read_at(exe.elf(), kUnmapped, 232).error());
}

TEST(OptMenu, ControlsLayoutReadsThePage) {
  ExecutableTables t;
  testkit::ControlsLayoutFields f;
  f.label_pos[15] = {-1, 2, 3};
  // Clamps to 0, 128 and 255, hence 0x0080FF below.
  f.rgb = {-4, 128, 999};
  // A reader that relied on a terminator would run past the field here; the length of 16 has to
  // bound the text.
  f.descriptions[3] = "Sixteen bytes ok";  // fills its 16 bytes without a zero
  testkit::add_controls_layout(f, t);
  const BuiltExe exe(t);

  const auto page = optmenu::load_controls_layout(exe.elf());
  ASSERT_TRUE(page) << page.error().display();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(page->blits[i], (ControlBlit{f.blits[i].name, f.blits[i].values}));
  }
  EXPECT_EQ(page->label_pos, f.label_pos);
  EXPECT_EQ(page->rgb, 0x0080FFU);
  EXPECT_EQ(page->descriptions,
            (std::array<std::string, 4>{"Classic", "Modern", "Left", "Sixteen bytes ok"}));
  EXPECT_EQ(page->font, f.font);
  EXPECT_EQ(page->scale, f.scale);
  EXPECT_EQ(page->dy, f.dy);
}

TEST(OptMenu, ControlsLayoutFailsOnAnUnreadableBlitName) {
  ExecutableTables t;
  testkit::add_controls_layout({}, t);
  std::vector<std::uint8_t>& blits = t.symbols["opt_ctlblit"];
  // The four bytes at offset 24 are a name address. Unlike the menu's texts, a blit name is
  // required, so its failed 32-byte read becomes the error of the whole page.
  for (int i = 0; i < 4; ++i) blits[24 + i] = static_cast<std::uint8_t>(kUnmapped >> (8 * i));
  const BuiltExe exe(t);
  const auto page = optmenu::load_controls_layout(exe.elf());
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), formats::elf::read_at(exe.elf(), kUnmapped, 32).error());
}

}  // namespace
}  // namespace zef::core
