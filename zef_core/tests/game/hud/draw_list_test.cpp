/*
 * Tests how HUD state becomes a list of items to draw and how glowing items change colour over
 * time. The first tests fill a HudState by hand and read it back through collect_items and
 * transition_item, which must skip hidden and empty slots. The later ones give a position and a
 * frame number to the sheen and shimmer code, whose cycle is 150 frames long.
 */
#include <gtest/gtest.h>

#include "hud_fixture.hpp"
#include "zef/core/game/hud/draw_list.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core {
namespace {

HudItem item_at(float x, std::uint32_t flags = 0) {
  HudItem item;
  item.x = x;
  item.flags = flags;
  return item;
}

TEST(HudDrawList, CollectsShownSlotsThenSpritesThenGlyphs) {
  Game game = hud_test::hud_game();
  HudState& hud = game.hud;
  // Slot 1 is hidden and slot 2 is empty, so x 1 and x 3 come out, in slot order.
  hud.items = {item_at(1), item_at(2, kHudItemHidden), std::nullopt, item_at(3)};
  hud.items[3]->mask = HudMask{.image = 4, .frame = 5, .x = 1, .y = 2, .width = 3, .height = 4};
  hud.overlay = {item_at(4, kHudItemHidden), item_at(5)};
  hud::push_text(hud, 1.0F, 100, 10, 1, 0xFFFFFF, "A B");
  // Copied after push_text, so the comparison below shows that collecting changes neither slots,
  // overlay nor texts.
  const HudState before = hud;

  const std::vector<HudItem> list = hud::collect_items(hud);
  std::vector<float> xs;
  for (const HudItem& item : list) xs.push_back(item.x);
  EXPECT_EQ(xs, (std::vector<float>{1, 3, 5, 100, 112}));  // the space advances 4
  EXPECT_EQ(list[1], *hud.items[3]);
  EXPECT_EQ(hud, before);

  EXPECT_TRUE(hud::collect_items(HudState{}).empty());
}

TEST(HudDrawList, TheTransitionItemIsItsShownSlot) {
  HudState hud;
  hud.items = {item_at(1), item_at(2, kHudItemHidden), std::nullopt};
  // Slot 9 lies past the three slots and must give null, just like a hidden, empty or unset one.
  const struct {
    std::optional<std::size_t> slot;
    std::optional<float> x;
  } cases[] = {{0, 1.0F},
               {1, std::nullopt},
               {2, std::nullopt},
               {9, std::nullopt},
               {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    hud.transition_item = c.slot;
    const HudItem* item = hud::transition_item(hud);
    EXPECT_EQ(item != nullptr, c.x.has_value());
    if (item != nullptr) {
      EXPECT_EQ(item->x, *c.x);
    }
  }
}

TEST(HudDrawList, SheenFollowsThePhaseAcrossTheScreen) {
  struct Case {
    std::int32_t s;
    std::uint32_t t;  // frame within the cycle
    std::int32_t sheen;
  };
  const std::vector<Case> cases = {
      {0, 0, 0},        // e 0: the band has not started
      {0, 10, 59},      // e < 1 on the left
      {0, 30, 127},     // 1 <= e < 2: full on the left, clamped
      {272, 54, 63},    // 2 <= e < 3
      {272, 75, 31},    // 3 <= e < 4
      {816, 38, 0},     // right half, e < 2: nothing yet
      {600, 54, 39},    // right half, 2 <= e < 3
      {600, 75, 107},   // right half, 3 <= e < 4
      {600, 96, 65},    // right half, 4 <= e < 5
      {816, 112, 49},   // right half, 5 <= e < 6
      {1088, 139, 65},  // right edge, e >= 6
      {816, 149, 0},    // e >= 6, negative: clamped to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hud::sheen(c.s, static_cast<float>(c.t) / 150.0F), c.sheen) << c.s << " " << c.t;
  }
}

TEST(HudDrawList, OnlyFourCornerGlowItemsShimmer) {
  HudItem item;
  item.x = 100;
  item.y = 0;
  item.width = 80;
  item.height = 96;
  item.colours = {HudColour{0x10, 0x20, 0x30, 0x40}, HudColour{1, 2, 3, 4}, HudColour{5, 6, 7, 8},
                  HudColour{0x80, 0x80, 0x80, 0x80}};
  EXPECT_FALSE(hud::shimmer_colours(item, 75));
  item.flags = kHudFourCorners;
  EXPECT_EQ(hud::shimmer_colours(item, 75), item.colours);

  // On a 640 x 448 screen: left 125, right 225, top 448, bottom 336.
  item.flags = kHudFourCorners | kHudGlow;
  // The number beside each corner is screen x plus screen y, 125 + 448 = 573 for the first. x is
  // scaled by 640/512 (100 becomes 125) and y is counted up from the bottom, so height 96 becomes
  // 112 and 448 - 112 = 336. The sheen is added to the first three bytes; the fourth stays.
  const std::array<HudColour, 4> shimmered{
      HudColour{0x10 + 116, 0x20 + 116, 0x30 + 116, 0x40},  // 573
      HudColour{1 + 81, 2 + 81, 3 + 81, 4},                 // 673
      HudColour{5 + 97, 6 + 97, 7 + 97, 8},                 // 461
      HudColour{0x80 + 121, 0x80 + 121, 0x80 + 121, 0x80},  // 561
  };
  EXPECT_EQ(hud::shimmer_colours(item, 75), shimmered);
  EXPECT_EQ(hud::shimmer_colours(item, 75 + 150 * 3), shimmered);  // the cycle repeats
}

}  // namespace
}  // namespace zef::core
