/*
 * Tests the builders that turn menu descriptions into HUD items: text pages, the cursor position,
 * letterbox bars, a menu's backdrop and ring, and the screen position marks. Each reads a HUD and
 * returns its result, so the tests compare plain numbers on a 512 x 384 screen centred on (256,
 * 192). Glyphs are 8 wide and 16 high, and a space is 4 wide.
 */
#include "zef/core/game/hud/menu_pages.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "zef/testkit/menu_hud.hpp"

namespace zef::core {

namespace menu_test = zef::testkit::menu_test;
namespace {

using menu_test::menu_hud;
using menu_test::Row;
using menu_test::rows;

formats::TextDef def(std::vector<std::string> lines) {
  formats::TextDef d;
  d.lines = std::move(lines);
  d.font_index = 1;
  const float one = 1.0F;
  std::memcpy(d.extra_bytes.data(), &one, 4);
  return d;
}

// A text resource whose fourth list names entry 1 for page 0.
HudState page_hud(std::size_t lists = 4) {
  HudTables tables;
  tables.font_desc = {"F0", "F1"};
  HudState hud = menu_hud(tables, {"PIC"});
  formats::TextRom rom;
  rom.fonts = {"F0", "F1"};
  rom.definitions = {def({"X"}), def({"AAA AAAA", "B", "C"})};
  rom.lists.resize(lists);
  // Page n uses member n of list 3, here text entry 1 for page 0; with fewer lists there is no
  // page list at all.
  if (lists > 3) rom.lists[3].members = {1};
  hud.text = rom;
  return hud;
}

hud::MenuPage page_of_three() {
  // Width -1 asks for the natural width, shown as 32. A text holds alignment, x and y: 2 ends at
  // x, 1 is centred on it, 0 starts at it. x counts from the screen centre, so 100 means 356.
  return hud::MenuPage{.sprites = {{"PIC", 4, 5, -1, 30}, {"NONE", 0, 0, 10, 10}},
                       .texts = {{2, 100, 200}, {1, 100, 240}, {0, 100, 280}},
                       .font = 1,
                       .colour = 0xFFFFFF};
}

TEST(MenuPage, SpritesThenEachTextAlignedOnItsLine) {
  const HudState hud = page_hud();
  const std::vector<HudItem> items = hud::page_items(hud, page_of_three(), 0);
  ASSERT_GE(items.size(), 2U);
  EXPECT_EQ(items[0].sprite, hud::find_sprite(hud, "PIC"));
  EXPECT_EQ(items[0].width, 32.0F);
  EXPECT_EQ(items[0].height, 30.0F);
  EXPECT_EQ(items[0].flags, kHudNaturalWidth);
  EXPECT_EQ(items[1].sprite.valid, 0);  // a missing sprite keeps its quad
  EXPECT_EQ(items[1].width, 10.0F);

  const std::vector<Row> text = rows(items);
  ASSERT_EQ(text.size(), 3U);
  // Line 0 is 60 wide: right-aligned it ends at 356; rows are centred on y.
  EXPECT_EQ(text[0].text, "AAAAAAA");
  // "AAA AAAA" is 7 * 8 + 4 = 60 wide and 356 - 60 = 296. y 200 less half a row gives 192.
  EXPECT_EQ(text[0].x, 296.0F);
  EXPECT_EQ(text[0].y, 192.0F);
  EXPECT_EQ(text[1].x, 352.0F);  // "B" centred on 356
  EXPECT_EQ(text[1].y, 232.0F);
  EXPECT_EQ(text[2].x, 356.0F);  // "C" starts at 356
}

TEST(MenuPage, PageNumberOrTextResourceWithoutThePageListGivesSpritesOnly) {
  struct Case {
    std::size_t lists;
    std::uint32_t page;
    std::size_t glyphs;
  };
  // The nine glyphs are 7 + 1 + 1 over three lines. Page 1 is past the list's one member; the two
  // sprites remain in each case.
  for (const Case& c : std::vector<Case>{{4, 0, 9}, {4, 1, 0}, {3, 0, 0}, {0, 0, 0}}) {
    const std::vector<HudItem> items = hud::page_items(page_hud(c.lists), page_of_three(), c.page);
    EXPECT_EQ(items.size(), 2 + c.glyphs) << c.lists << " " << c.page;
  }
}

MenuLayout three_entries() {
  MenuLayout m;
  m.aux_text = "cursor";
  // A negative x is a centre: -256 centres the menu on 256. For y, -1 centres it on 192 and -100
  // on 100.
  m.x = -256;
  m.y = -1;
  m.x_offset = 5;
  m.scale = std::bit_cast<std::uint32_t>(1.0F);
  for (const char* label : {"AB", "ABCD", "A"}) m.entries.emplace_back().label = label;
  return m;
}

TEST(MenuCursor, StandsBesideTheSelectedEntry) {
  const HudState hud = menu_hud();
  struct Case {
    std::int32_t y;
    std::size_t selected;
    std::int32_t expect_y;
  };
  // Three entries 16 high: H = 48, T = 168.
  for (const Case& c :
       std::vector<Case>{{-1, 0, 176}, {-1, 2, 208}, {-1, 9, 224}, {-100, 1, 100}, {40, 1, 64}}) {
    MenuLayout m = three_entries();
    m.y = c.y;
    const auto at = hud::menu_cursor(hud, 1, m, c.selected);
    ASSERT_TRUE(at) << c.y;
    // y is the top, plus the rows before the selected one, plus 8 for half a row: entry 2 gives
    // 168 + 32 + 8 = 208. Index 9 stands after the last entry, at 168 + 48 + 8 = 224.
    EXPECT_EQ(at->second, c.expect_y) << c.y << " " << c.selected;
    EXPECT_EQ(at->first, 256 - 16 + 5);  // the widest label is 32
  }
  MenuLayout fixed = three_entries();
  fixed.x = 30;
  fixed.width = 100;
  fixed.height = 10;
  // The given height replaces the measured 48, so the top is 192 - 5 = 187; extra makes entry 0 16
  // + 4 = 20 high. x 30 is a left edge, so width plays no part.
  fixed.entries[0].extra = 4;
  EXPECT_EQ(hud::menu_cursor(hud, 1, fixed, 1), (std::pair{35, 192 - 5 + 20 + 8}));
  // A missing font measures nothing.
  EXPECT_EQ(hud::menu_cursor(hud, 40, three_entries(), 2), (std::pair{261, 192}));

  MenuLayout no_cursor = three_entries();
  no_cursor.aux_text.reset();
  EXPECT_FALSE(hud::menu_cursor(hud, 1, no_cursor, 0));
  MenuLayout empty = three_entries();
  empty.entries.clear();
  EXPECT_FALSE(hud::menu_cursor(hud, 1, empty, 0));
}

TEST(MenuPage, LetterboxBarsAreBlackWithOrWithoutTheWhiteSprite) {
  for (const bool white : {true, false}) {
    const HudState hud = white ? menu_hud({}, {"AAAWHITE"}) : menu_hud();
    const std::vector<HudItem> bars = hud::letterbox_bars(hud);
    ASSERT_EQ(bars.size(), 2U);
    // The bars leave y 48 to 304 open, and the lower one ends at 304 + 80 = 384.
    const std::array<std::pair<float, float>, 2> places{{{0, 48}, {304, 80}}};
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(bars[i].sprite.valid, white ? 1 : 0);
      EXPECT_EQ(bars[i].x, 0.0F);
      EXPECT_EQ(bars[i].y, places[i].first);
      EXPECT_EQ(bars[i].width, 512.0F);
      EXPECT_EQ(bars[i].height, places[i].second);
      EXPECT_EQ(bars[i].colours[0], (HudColour{1, 1, 1, 0x80}));
      EXPECT_EQ(bars[i].colours[3], (HudColour{0x80, 0x80, 0x80, 0x80}));
      EXPECT_EQ(bars[i].flags, 0U);
      EXPECT_EQ(bars[i].depth, 0.5F);
    }
  }
}

TEST(MenuPage, MenuItemsPutTheBackdropFirstAndTheRingLast) {
  HudState hud = menu_hud({}, {"BACK"});
  menu_test::add_sprite_image(hud, "greenCircTrans", 22);
  menu_test::add_sprite_image(hud, "greenCircTransM", 22);
  HudItem item;
  item.x = 3.0F;
  const std::vector<HudItem> out = hud::menu_items(hud, 0.75F, "BACK", {10, 20, 30, 40}, 4, {item});
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[0].sprite, hud::find_sprite(hud, "BACK"));
  EXPECT_EQ(out[0].depth, -0.25F);
  EXPECT_EQ(out[0].width, 30.0F);
  EXPECT_EQ(out[1].x, 3.0F);
  // The caller's item and the ring both come back with a mask; the ring's names the backdrop's
  // image.
  EXPECT_TRUE(out[1].mask);
  EXPECT_EQ(out[2].depth, 0.125F);
  EXPECT_EQ(out[2].mask->image, hud::find_sprite(hud, "BACK").image);
}

TEST(ScreenPosition, MarksAndArrows) {
  const HudState hud = menu_hud({}, {"BUTTON_U", "BUTTON_D"});
  const std::vector<HudItem> items = hud::screen_position_items(hud);
  ASSERT_EQ(items.size(), 14U);
  struct Case {
    std::size_t i;
    float x, y, w, h;
    bool valid;
  };
  // Item 9 is centred on the screen: 255 + 1 = 256 and 176 + 16 = 192. Item 11 has no sprite in
  // this HUD but keeps its 32 x 32 quad.
  for (const Case& c : std::vector<Case>{{0, 1, 1, 16, 2, false},
                                         {7, 509, 367, 2, 16, false},
                                         {9, 255, 176, 2, 32, false},
                                         {10, 240, 144, 32, 32, true},
                                         {11, 208, 176, 32, 32, false},
                                         {13, 240, 208, 32, 32, true}}) {
    const HudItem& q = items[c.i];
    EXPECT_EQ((std::array{q.x, q.y, q.width, q.height}), (std::array{c.x, c.y, c.w, c.h})) << c.i;
    EXPECT_EQ(q.sprite.valid != 0, c.valid) << c.i;
    EXPECT_EQ(q.flags, 0U);
    EXPECT_EQ(q.depth, 1.0F);
  }
}

}  // namespace
}  // namespace zef::core
