#include "zef/core/game/frontend/shop_screen.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "zef/testkit/menu_hud.hpp"

namespace zef::core {

namespace menu_test = zef::testkit::menu_test;
namespace {

using menu_test::menu_hud;
using menu_test::Row;
using menu_test::rows;

namespace pf = player_field;

HudTables shop_tables(std::uint32_t dim = 20) {
  HudTables t;
  t.shop_lx = {0, 128, 256, 384};
  t.shop_rx = {120, 248, 376, 504};
  t.shop_cx = {64, 192, 320, 448};
  t.shop_topy = 100;
  t.shop_boty = 300;
  t.shop_dim_dy = dim;
  t.pcol = {"RED", "BLU"};
  t.shop_misctab = {
      {"M0", {}}, {"M1", {}}, {"M2", {}}, {"FRAME_A", {5, 6, -100}}, {"FRAME_B", {7, 8, 1}}};
  return t;
}

// Description "Dn" (a scale word of 1: lines 8 high), no icon and no price: 24 high.
ShopItem item(int n, std::string icon = "", std::string text = "", std::int32_t price = 0) {
  ShopItem it;
  it.first_text = std::move(icon);
  it.second_text = text.empty() ? "D" + std::to_string(n) : std::move(text);
  it.words = {std::bit_cast<std::uint32_t>(1.0F), 0, static_cast<std::uint32_t>(price), 0};
  return it;
}

std::vector<ShopItem> goods(int count) {
  std::vector<ShopItem> out;
  for (int i = 0; i < count; ++i) out.push_back(item(i));
  return out;
}

// The y of each drawn description, by its text.
std::map<std::string, float> description_rows(const std::vector<HudItem>& items) {
  std::map<std::string, float> out;
  for (const Row& r : rows(items)) {
    if (r.text[0] == 'D' && r.flags == 0) out[r.text] = r.y - 12;  // the item's y
  }
  return out;
}

bool has_sprite(const HudState& hud, const std::vector<HudItem>& items, std::string_view name) {
  return !menu_test::quads_of(hud, items, name).empty();
}

TEST(ShopList, ListsPlaceTheSelectionAndClampToTheWindow) {
  const HudState hud = menu_hud(shop_tables(), {"MORE_UP", "MORE_DOWN"});
  struct Case {
    int count;
    std::size_t selected;
    std::map<std::string, float> ys;  // of some drawn items
    bool up, down;
  };
  const std::vector<Case> cases = {
      // A short list: the first at the top would leave the last above the bottom.
      {3, 0, {{"D0", 252}, {"D1", 276}, {"D2", 300}}, false, false},
      // A long one: the first at the top, items past 320 are left out.
      {20, 0, {{"D0", 100}, {"D9", 316}}, false, true},
      // The selection at the middle (200).
      {20, 10, {{"D10", 200}, {"D6", 104}}, true, true},
      // Past the end: the last item, whose top then sits at the bottom.
      {20, 99, {{"D19", 300}}, true, false},
  };
  for (const Case& c : cases) {
    const std::vector<HudItem> items =
        select::shop_list_items(hud, goods(c.count), 0, c.selected, 0).items;
    const auto drawn = description_rows(items);
    for (const auto& [text, y] : c.ys) {
      // The selected item glows: its plain pass comes after the glow pass.
      const auto it = drawn.find(text);
      ASSERT_NE(it, drawn.end()) << c.count << " " << text;
      EXPECT_EQ(it->second, y) << c.count << " " << text;
    }
    EXPECT_EQ(has_sprite(hud, items, "MORE_UP"), c.up) << c.count << " " << c.selected;
    EXPECT_EQ(has_sprite(hud, items, "MORE_DOWN"), c.down) << c.count << " " << c.selected;
  }
  // The selected item's price and description glow.
  const std::vector<Row> text = rows(select::shop_list_items(hud, goods(20), 0, 99, 0).items);
  EXPECT_TRUE(std::ranges::any_of(
      text, [](const Row& r) { return r.text == "D19" && (r.flags & kHudGlow) != 0; }));
}

TEST(ShopList, SmoothScrollMovesBySpeedTimesStepAndStopsNearTheTarget) {
  const HudState hud = menu_hud(shop_tables());
  // Targets of a short list: 252, 276, 300.
  select::ShopScroll scroll{.positions = {232, 277, 300}};
  select::ShopList list = select::shop_list_items(hud, goods(3), 0, 0, 0, &scroll, 1, 4);
  EXPECT_EQ(scroll.positions, (std::vector<std::int32_t>{240, 277, 300}));
  EXPECT_EQ(list.speed, 2);
  EXPECT_EQ(description_rows(list.items).at("D0"), 240.0F);
  for (int i = 0; i < 2; ++i) list = select::shop_list_items(hud, goods(3), 0, 0, 0, &scroll, 1, 4);
  EXPECT_EQ(scroll.positions, (std::vector<std::int32_t>{252, 277, 300}));  // not past the target
  EXPECT_EQ(list.speed, 2);
  list = select::shop_list_items(hud, goods(3), 0, 0, 0, &scroll, 1, 4);
  EXPECT_EQ(list.speed, 0);

  // A negative speed jumps; so does a new item count, which resets the positions.
  scroll.positions = {0, 0, 0};
  list = select::shop_list_items(hud, goods(3), 0, 0, 0, &scroll, -1, 4);
  EXPECT_EQ(scroll.positions, (std::vector<std::int32_t>{252, 276, 300}));
  EXPECT_EQ(list.speed, 0);
  scroll.positions = {5, 5};
  list = select::shop_list_items(hud, goods(3), 0, 0, 0, &scroll, 3, 4);
  EXPECT_EQ(scroll.positions, (std::vector<std::int32_t>{252, 276, 300}));
  EXPECT_EQ(list.speed, 0);
}

TEST(ShopList, FlashesDimmedItemsAndEdgeFades) {
  const HudState hud = menu_hud(shop_tables(), {"MORE_UP", "MORE_DOWN"});
  // Flash timers drop by the step and colour the item red while above 0.
  select::ShopScroll scroll{.positions = {252, 276, 300}, .flashes = {5}, .dimmed = {0, 2}};
  std::vector<std::uint8_t> red;
  for (int i = 0; i < 3; ++i) {
    const auto list = select::shop_list_items(hud, goods(3), 0, 1, 0, &scroll, 1, 4);
    const std::vector<Row> text = rows(list.items);
    red.push_back(text.front().colour[0]);
    if (i == 0) {
      EXPECT_EQ(text.front(), (Row{60, 264, "D0", HudColour{0x80, 1, 1, 0x80}, 4, 0}));
    }
  }
  EXPECT_EQ(red, (std::vector<std::uint8_t>{0x80, 0x80, 0x01}));
  EXPECT_EQ(scroll.flashes, (std::vector<std::int32_t>{0}));

  struct Case {
    std::uint32_t dim;
    std::int32_t y0;  // item 0's stored place, kept while one unit off its target (100)
    std::vector<std::uint8_t> dimmed;
    bool drawn;
    std::uint8_t alpha;  // of its icon
    bool up;
  };
  const std::vector<Case> cases = {
      {0, 99, {}, false, 0, true},    // one above the top with no fade zone
      {1, 99, {}, true, 1, true},     // 510 capped at 255
      {20, 99, {}, true, 116, true},  // 1 x 510 / 20 = 25
      {20, 99, {1}, true, 116, false}, {20, 99, {2}, true, 116, true},
      {20, 100, {2}, true, 48, false},  // inside: dimmed
  };
  for (const Case& c : cases) {
    const HudState edge = menu_hud(shop_tables(c.dim), {"MORE_UP", "MORE_DOWN", "ICON"});
    // Item 0 (selected, with an icon: 48 high) at the top, the others at their places.
    std::vector<ShopItem> items = goods(20);
    items[0].first_text = "ICON";
    std::vector<std::int32_t> places(20);
    for (int i = 0; i < 20; ++i) places[i] = 124 + 24 * i;
    places[0] = c.y0;
    select::ShopScroll s{.positions = places, .dimmed = c.dimmed};
    const auto list = select::shop_list_items(edge, items, 0, 0, 0, &s, 1, 4);
    const auto icon = menu_test::quads_of(edge, list.items, "ICON");
    EXPECT_EQ(!icon.empty(), c.drawn) << c.dim << " " << c.y0;
    if (!icon.empty()) {
      EXPECT_EQ(icon[0].colours[0][3], c.alpha) << c.dim << " " << c.y0;
    }
    EXPECT_EQ(has_sprite(edge, list.items, "MORE_UP"), c.up) << c.dim << " " << c.y0;
  }
}

TEST(ShopList, IconPriceDescriptionAndFramePieces) {
  const HudState hud = menu_hud(shop_tables(), {"ICON", "FRAME_A"});
  const std::vector<ShopItem> items = {item(0, "ICON", "AB\nCD\n", 30), item(1)};
  const std::vector<HudItem> out = select::shop_list_items(hud, items, 1, 1, 0).items;
  // Frame pieces at column 128: A found, B kept with an invalid sprite.
  ASSERT_GE(out.size(), 2U);
  EXPECT_EQ(out[0].sprite, hud::find_sprite(hud, "FRAME_A"));
  EXPECT_EQ((std::array{out[0].x, out[0].y, out[0].depth}), (std::array{133.0F, 6.0F, 63900.0F}));
  EXPECT_EQ(out[1].sprite.valid, 0);
  EXPECT_EQ(out[1].flags, kHudNaturalWidth | kHudNaturalHeight);
  // Item 0 is 24 + 3 x 8 + 16 = 64 high: the trailing newline counts a line.
  // The short list puts item 1 (selected) at the bottom (300), item 0 at 236.
  const auto icon = menu_test::quads_of(hud, out, "ICON");
  ASSERT_EQ(icon.size(), 1U);
  EXPECT_EQ((std::array{icon[0].x, icon[0].y}), (std::array{148.0F, 236.0F}));
  EXPECT_EQ(icon[0].flags, kHudNaturalWidth | kHudNaturalHeight);
  const HudColour ink{1, 1, 1, 0x80};
  const std::vector<Row> text = rows(out);
    // The price at shop_rx - 64 and 12 down; the description 32 below the icon,
  // each line centred on shop_cx.
  EXPECT_EQ(text[0], (Row{184, 248, "30", ink, 4, 0}));
  EXPECT_EQ(text[1], (Row{188, 268, "AB", ink, 4, 0}));
  EXPECT_EQ(text[2], (Row{188, 276, "CD", ink, 4, 0}));
  // Item 1, selected and without an icon: its description 12 down, glowing.
  ASSERT_EQ(text.size(), 5U);
  EXPECT_EQ(text[3].flags, kHudGlow);
  EXPECT_EQ(text[4].text, "D1");
  EXPECT_EQ(text[4].y, 312.0F);
}

TEST(ShopTop, PanelsBordersAndColourPlates) {
  const HudState hud = menu_hud(shop_tables(), {"S1_PLYR2", "S1_BORDER", "SHOP_TOP_BLU"});
  std::array<PlayerRecord, 4> players{};
  players[1].set_i32(pf::kPlayState, 1);
  players[1].set_i32(pf::kColourSlot, 1);
  players[2].set_i32(pf::kPlayState, 1);
  players[2].set_i32(pf::kColourSlot, 7);
  const std::vector<HudItem> out = select::shop_top_items(hud, players);
  ASSERT_EQ(out.size(), 18U);  // four per column and two plates
  const HudItem& panel = out[4];
  EXPECT_EQ(panel.sprite, hud::find_sprite(hud, "S1_PLYR2"));
  EXPECT_EQ((std::array{panel.x, panel.y, panel.width, panel.height}),
            (std::array{128.0F, 0.0F, 128.0F, 16.0F}));
  EXPECT_EQ(panel.flags, kHudNaturalHeight);
  EXPECT_EQ(panel.depth, 64000.0F);
  EXPECT_EQ(out[5].y, 256.0F);
  EXPECT_EQ(out[5].height, 0.0F);  // "S2_PLYR2" is missing
  EXPECT_EQ(out[6].flags, 0x4810U);
  EXPECT_EQ(out[6].depth, 63900.0F);
  const HudItem& plate = out[8];
  EXPECT_EQ(plate.sprite, hud::find_sprite(hud, "SHOP_TOP_BLU"));
  EXPECT_EQ((std::array{plate.x, plate.width}), (std::array{160.0F, 32.0F}));
  EXPECT_EQ(plate.depth, 63800.0F);
  EXPECT_EQ(out[13].sprite.valid, 0);  // colour 7 is past the table: "SHOP_TOP_"
  EXPECT_EQ(out[13].x, 288.0F);

  const std::vector<HudItem> page = select::shop_items(hud, goods(3), players, 0, 0, 0);
  EXPECT_EQ(page.size(), out.size() + select::shop_list_items(hud, goods(3), 0, 0, 0).items.size());
}

}  // namespace
}  // namespace zef::core
