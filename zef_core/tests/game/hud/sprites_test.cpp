/*
 * Checks how HUD sprites are looked up by name, sized, changed and packed. The slot tests start
 * from one shared two-image state, resolve a name to an image and frame, place that reference in a
 * slot or on the overlay, then read back its size and flags. A negative size takes the frame's
 * natural size, and a slot keeps a flag per axis so that later frame changes resize that axis
 * alone.
 */
#include <gtest/gtest.h>

#include "zef/core/game/hud/sprites.hpp"

namespace zef::core {
namespace {

// Both images register SAME, at frame 1 in the first and frame 0 in the second, so a lookup shows
// which registration wins. The order of the add_image calls fixes the image numbers 0 and 1 that
// the tests write as literals.
HudState two_images() {
  HudState hud = hud::new_hud({});
  HudImage a;
  a.frames = {{.width = 4, .height = 4}, {.width = 16, .height = 8, .frame_flags = 1}};
  a.sprite_names = {{"SAME", 1}, {"A", 0}};
  HudImage b;
  b.frames = {{.width = 2, .height = 2},
              {.width = 2, .height = 2},
              {.width = 2, .height = 2},
              {.width = 10, .height = 6},
              {.width = 12, .height = 7}};
  b.sprite_names = {{"SAME", 0}, {"B3", 3}};
  hud::add_image(hud, a);
  hud::add_image(hud, b);
  return hud;
}

TEST(HudSprites, LookupKeepsTheFirstRegistrationAndNotesMisses) {
  HudState hud = two_images();
  EXPECT_EQ(hud::find_sprite(hud, "SAME"), (SpriteRef{.valid = 1, .image = 0, .frame = 1}));
  EXPECT_EQ(hud::find_sprite(hud, "NONE").valid, 0);
  // The plain lookup must leave no trace of a miss; the noting variant alone adds the name to the
  // set.
  EXPECT_TRUE(hud.missing_sprites.empty());
  EXPECT_EQ(hud::find_sprite_or_note(hud, "NONE").valid, 0);
  EXPECT_EQ(hud.missing_sprites, (std::set<std::string>{"NONE"}));
  EXPECT_EQ(hud.text_depth, 0.25F);
}

TEST(HudSprites, QuadsTakeNaturalSizesOnNegativeAxes) {
  HudState hud = two_images();
  const SpriteRef same = hud::find_sprite(hud, "SAME");  // 16 x 8, double size
  // Width -1 becomes 16 x 2 = 32 because the frame carries flag 1, while the height 20 is kept
  // although the frame is 8 high.
  const std::size_t slot = hud::add_sprite(hud, same, 3, 4, -1, 20);
  const HudItem& item = *hud.items[slot];
  EXPECT_EQ(item.width, 32.0F);
  EXPECT_EQ(item.height, 20.0F);
  EXPECT_EQ(item.flags, kHudNaturalWidth);
  EXPECT_EQ(item.colours[3], (HudColour{0x80, 0x80, 0x80, 0x80}));
  // The overlay quad gets the same natural width but no natural-size flag, unlike the slot above.
  const std::size_t over = hud::add_overlay_sprite(hud, same, 3, 4, -1, 20);
  EXPECT_EQ(hud.overlay[over].width, 32.0F);
  EXPECT_EQ(hud.overlay[over].flags, 0U);
}

TEST(HudSprites, FrameChangesFollowNaturalAxesOnly) {
  HudState hud = two_images();
  const std::size_t slot =
      hud::add_sprite(hud, SpriteRef{.valid = 1, .image = 1, .frame = 3}, 0, 0, -1, 5);
  hud::set_item_sprite(hud, slot, SpriteRef{}, 1);  // invalid ref: offset from its own frame
  EXPECT_EQ(hud.items[slot]->sprite, (SpriteRef{.valid = 1, .image = 1, .frame = 4}));
  EXPECT_EQ(hud.items[slot]->width, 12.0F);
  EXPECT_EQ(hud.items[slot]->height, 5.0F);
  hud::set_item_sprite(hud, slot, SpriteRef{}, 1);  // frame 5 does not exist
  EXPECT_EQ(hud.items[slot]->sprite.valid, 0);
  EXPECT_EQ(hud.items[slot]->width, 0.0F);
  // A zero leaves its axis as it is and a negative size makes it natural, so the width flag
  // survives here and the height flag joins it. The next call gives a real width, which clears
  // only the width flag.
  hud::set_item_size(hud, slot, 0, -1);
  EXPECT_EQ(hud.items[slot]->flags, kHudNaturalWidth | kHudNaturalHeight);
  hud::set_item_size(hud, slot, 9, 0);
  EXPECT_EQ(hud.items[slot]->flags, kHudNaturalHeight);
  EXPECT_EQ(hud.items[slot]->width, 9.0F);

  // Once the slot is free, resizing it or giving it a sprite does nothing and must not refill it;
  // slot 99, past the end, is ignored too.
  hud::free_slot(hud, slot);
  hud::set_item_size(hud, slot, 1, 1);
  hud::set_item_sprite(hud, slot, hud::find_sprite(hud, "A"), 0);
  hud::set_item_size(hud, 99, 1, 1);
  EXPECT_FALSE(hud.items[slot].has_value());
}

// Bit 0 holds validity, bits 16-31 the image and bits 32-47 the frame: image 2 and frame 3 pack to
// 0x0003'0002'0001. An invalid reference still keeps its image and frame.
TEST(HudSprites, PackedReferencesKeepImageAndFrameAndOnlyBitZeroIsValidity) {
  const struct {
    std::uint64_t word;
    SpriteRef ref;
  } cases[] = {
      {0x0000'1234'0056'0001, {.valid = 1, .image = 0x56, .frame = 0x1234}},
      {0x0000'FFFF'FFFF'0001, {.valid = 1, .image = 0xFFFF, .frame = 0xFFFF}},
      {0x0000'0003'0002'0000, {.valid = 0, .image = 2, .frame = 3}},
      {0x0000'0003'0002'FFFE, {.valid = 0, .image = 2, .frame = 3}},  // bits 1-15 say nothing
      {0xFFFF'0000'0000'0001, {.valid = 1, .image = 0, .frame = 0}},  // bits 48-63 unused
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unpack_sprite(c.word), c.ref) << std::hex << c.word;
    EXPECT_EQ(unpack_sprite(pack_sprite(c.ref)), c.ref);
  }
  EXPECT_EQ(pack_sprite({.valid = 1, .image = 2, .frame = 3}), 0x0000'0003'0002'0001U);
}

// Each channel becomes half its value, rounded down, plus 1, so black gives 1 and 0xFF gives 127 +
// 1 = 0x80. For 0x160C03 that is 22 / 2 + 1 = 12, then 7, then 2, with the high byte first.
TEST(HudSprites, ConsoleColourHalvesEachChannel) {
  EXPECT_EQ(hud::console_colour(0xFFFFFF), (HudColour{0x80, 0x80, 0x80, 0x80}));
  EXPECT_EQ(hud::console_colour(0x000000), (HudColour{1, 1, 1, 0x80}));
  EXPECT_EQ(hud::console_colour(0x160C03), (HudColour{12, 7, 2, 0x80}));
}

}  // namespace
}  // namespace zef::core
