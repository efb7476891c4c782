/*
 * Checks that the transition backdrop lives in one HUD slot that is reused and not added again.
 * The first call takes a slot and records its number in the HUD; later calls restore that slot's
 * size, depth, flags and colour. Raised or lowered picks between two heights and depths.
 */
#include <gtest/gtest.h>

#include "zef/testkit/menu_hud.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core {

namespace menu_test = zef::testkit::menu_test;
namespace {

TEST(TransitionBackdrop, OneSlotShownLoweredOrRaised) {
  HudState hud = menu_test::menu_hud({}, {"TRANSITION_SCREEN"});
  // Filling slot 0 first proves that the backdrop's slot number is really recorded and not taken
  // to be 0.
  hud::add_sprite(hud, {}, 0, 0, 1, 1);  // an earlier slot
  hud::transition_backdrop(hud, false);
  ASSERT_EQ(hud.transition_item, std::optional<std::size_t>{1});
  ASSERT_EQ(hud.items.size(), 2U);
  HudItem& item = *hud.items[1];
  EXPECT_EQ(item.sprite, hud::find_sprite(hud, "TRANSITION_SCREEN"));
  EXPECT_EQ((std::array{item.x, item.y, item.width, item.height}),
            (std::array{0.0F, 0.0F, 512.0F, 320.0F}));
  EXPECT_EQ(item.depth, 64100.0F);

  // Hidden and faded by the game, then raised: the same slot, shown again.
  item.flags |= kHudItemHidden | kHudFourCorners;
  item.colours[0][3] = 3;
  // Raising resets what the game changed: the hidden and corner flags go, and the alpha 3 returns
  // to 0x80.
  hud::transition_backdrop(hud, true);
  ASSERT_EQ(hud.items.size(), 2U);
  EXPECT_EQ(hud.items[1]->height, 384.0F);
  EXPECT_EQ(hud.items[1]->width, 512.0F);
  EXPECT_EQ(hud.items[1]->depth, 100.0F);
  EXPECT_EQ(hud.items[1]->flags, 0U);
  EXPECT_EQ(hud.items[1]->colours[0][3], 0x80);

  // A freed slot stays freed.
  hud::free_slot(hud, 1);
  // The recorded number still names the freed slot, so the call neither refills it nor takes a new
  // one.
  hud::transition_backdrop(hud, false);
  EXPECT_EQ(hud.items.size(), 2U);
  EXPECT_FALSE(hud.items[1]);
}

TEST(TransitionBackdrop, MissingSpriteStillGivesTheSizedSlot) {
  HudState hud = menu_test::menu_hud();
  // The size is given outright, so a sprite that cannot be found does not shrink the slot to
  // nothing.
  hud::transition_backdrop(hud, false);
  ASSERT_TRUE(hud.transition_item);
  const HudItem& item = *hud.items[*hud.transition_item];
  EXPECT_EQ(item.sprite.valid, 0);
  EXPECT_EQ(item.height, 320.0F);
}

}  // namespace
}  // namespace zef::core
