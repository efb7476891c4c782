#include "zef/core/game/hud/message_box.hpp"

#include <gtest/gtest.h>

#include <set>

#include "zef/testkit/menu_hud.hpp"

namespace zef::core {

namespace menu_test = zef::testkit::menu_test;
namespace {

using menu_test::menu_hud;
using menu_test::Row;
using menu_test::rows;

HudState box_hud() {
  return menu_hud({}, {"Scroll_A", "BUTTON_TRI"});
}

TEST(MessageBox, ThreeLinesAtScaleOneLayOutBoxLinesAndPrompt) {
  const HudState hud = box_hud();
  const hud::MessageBox box{.pages = {"AB\nCD\nEF"}, .font = 1};
  const std::vector<HudItem> items = hud::message_box_items(hud, box);
  ASSERT_FALSE(items.empty());
  // m = 16, prompt width 32 + 68, W = 112; h = 20, H = 156.
  const HudItem& scroll = items.front();
  EXPECT_EQ(scroll.sprite, hud::find_sprite(hud, "Scroll_A"));
  EXPECT_EQ(scroll.x, 200.0F);
  EXPECT_EQ(scroll.y, 82.0F);
  EXPECT_EQ(scroll.width, 112.0F);
  EXPECT_EQ(scroll.height, 156.0F);
  EXPECT_EQ(scroll.depth, 1.0F);

  const std::vector<Row> text = rows(items);
  ASSERT_GE(text.size(), 4U);
  const HudColour ink{0x0C, 0x07, 0x02, 0x80};
  const std::vector<Row> lines = {
      {248, 114, "AB", ink, 8, 0}, {248, 134, "CD", ink, 8, 0}, {248, 154, "EF", ink, 8, 0}};
  EXPECT_EQ(std::vector<Row>(text.begin(), text.begin() + 3), lines);

  const auto button = menu_test::quads_of(hud, items, "BUTTON_TRI");
  ASSERT_EQ(button.size(), 1U);
  EXPECT_EQ(button[0].x, 223.0F);
  EXPECT_EQ(button[0].y, 182.0F);
  EXPECT_EQ(button[0].width, 20.0F);
  // The prompt's plain pass, centred on 256 at the button's height.
  EXPECT_EQ(text.back().text, "Presswhendone.");
  EXPECT_EQ(text.back().y, 182.0F);

  hud::MessageBox quiet = box;
  quiet.no_prompt = true;
  EXPECT_EQ(hud::message_box_items(hud, quiet).size(), 7U);  // the box and six glyphs
}

TEST(MessageBox, PagesAndLineLimit) {
  const HudState hud = box_hud();
  EXPECT_TRUE(hud::message_box_items(hud, {.no_prompt = true}).empty());

  std::string twenty;
  for (int i = 0; i < 20; ++i)
    twenty += (i == 0 ? "" : "\n") + std::string(1, static_cast<char>('a' + i));
  struct Case {
    std::vector<std::string> pages;
    std::size_t page;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{twenty},
       0,
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "pqrst"}},
      {{"A", "BB\nCC"}, 5, {"BB", "CC"}},
      {{"A", "BB\nCC"}, 0, {"A"}},
  };
  for (const Case& c : cases) {
    // Scale 0.5: h = 12, so sixteen lines still fit on the screen.
    const hud::MessageBox box{
        .pages = c.pages, .font = 1, .page = c.page, .scale = 0.5F, .no_prompt = true};
    const std::vector<Row> text = rows(hud::message_box_items(hud, box));
    std::vector<std::string> lines;
    std::set<float> ys;
    for (const Row& r : text) {
      lines.push_back(r.text);
      ys.insert(r.y);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(ys.size(), c.lines.size());
  }
}

TEST(MessageBox, WidthIsCappedOnlyWhileTheTextOutgrowsThePrompt) {
  struct Case {
    std::int32_t prompt_advance;  // of font 6
    std::size_t glyphs;           // of the line, 8 wide each
    float width;
  };
  const std::vector<Case> cases = {
      {8, 1, 104},      // 8 + 96 against a prompt of 100
      {8, 0, 100},      // an empty line: the prompt's width
      {8, 60, 512},     // 576 capped
      {100, 1, 744},    // the prompt (32 + 14 x 50 + 6 x 2) is wider: not capped
      {100, 100, 512},  // 896 reaches the prompt: capped
  };
  for (const Case& c : cases) {
    HudState hud = box_hud();
    hud.fonts[6] = menu_test::font(c.prompt_advance);
    const hud::MessageBox box{.pages = {std::string(c.glyphs, 'A')}, .font = 1};
    const std::vector<HudItem> items = hud::message_box_items(hud, box);
    EXPECT_EQ(items.front().width, c.width) << c.prompt_advance << " " << c.glyphs;
    EXPECT_EQ(items.front().x, static_cast<float>(256 - static_cast<std::int32_t>(c.width) / 2));
  }
}


// The box measures a byte by the first glyph of its code that has a width:
// a zero-width glyph of the code ahead of it is passed over.
TEST(MessageBox, WidthSkipsZeroWidthGlyphsOfTheCode) {
  HudState hud = box_hud();
  HudFont& f = *hud.fonts[1];
  f.glyphs.insert(f.glyphs.begin(), Glyph{.code = 'A', .width = 0});
  f.glyphs.push_back(Glyph{.code = 'A', .width = 40});
  const hud::MessageBox box{.pages = {"AAA"}, .font = 1};
  // Three 'A' of the 8-wide glyph: m = 24, W = 24 + 96.
  EXPECT_EQ(hud::message_box_items(hud, box).front().width, 120.0F);
}
HudState ring_hud(std::size_t mask_frames) {
  HudState hud = box_hud();
  menu_test::add_sprite_image(hud, "greenCircTrans", 22);
  menu_test::add_sprite_image(hud, "greenCircTransM", mask_frames);
  return hud;
}

TEST(CircleWipe, RingFrameFollowsTheTimeAndMasksTheItems) {
  const HudState hud = ring_hud(22);
  const SpriteRef ring = hud::find_sprite(hud, "greenCircTrans");
  const SpriteRef mask = hud::find_sprite(hud, "greenCircTransM");
  const SpriteRef frame = hud::find_sprite(hud, "Scroll_A");
  struct Case {
    std::int32_t t;
    std::uint16_t k;
  };
  for (const Case& c :
       std::vector<Case>{{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {39, 19}, {40, 20}, {1000, 20}}) {
    HudItem a;
    a.x = 7.0F;
    const std::vector<HudItem> out =
        hud::circle_wipe(hud, pack_sprite(frame), {10, 20, 100, 50}, c.t, {a, a});
    ASSERT_EQ(out.size(), 3U) << c.t;
    const HudMask revealed{
        mask.image, static_cast<std::uint16_t>(mask.frame + c.k + 1), 10, 20, 100, 50};
    EXPECT_EQ(out[0].mask, revealed) << c.t;
    EXPECT_EQ(out[1].mask, revealed);
    EXPECT_EQ(out[0].x, 7.0F);
    const HudItem& r = out[2];
    EXPECT_EQ(r.sprite.frame, ring.frame + c.k + 1) << c.t;
    EXPECT_EQ(r.sprite.valid, 1);
    EXPECT_EQ(r.depth, 0.125F);
    EXPECT_EQ(r.mask, (HudMask{frame.image, frame.frame, 10, 20, 100, 50}));
  }
}

TEST(CircleWipe, AboveTheScreenMissingMaskAndNoFrameSprite) {
  // The mask image lacks frame first + 21: the items are dropped, the ring stays.
  const HudState short_mask = ring_hud(5);
  std::vector<HudItem> out = hud::circle_wipe(short_mask, 0, {0, -10, 100, 50}, 40, {HudItem{}});
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].y, 0.0F);
  EXPECT_EQ(out[0].height, 72.0F);  // 50 + (-10 + 32)
  EXPECT_FALSE(out[0].mask);        // an invalid frame sprite: no mask on the ring

  // Without any ring sprite, a negative size is natural (0) and flagged.
  const HudState bare = box_hud();
  out = hud::circle_wipe(bare, 0, {5, 5, -1, 30}, 0, {});
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].sprite.valid, 0);
  EXPECT_EQ(out[0].flags, kHudNaturalWidth);
  EXPECT_EQ(out[0].width, 0.0F);
}

TEST(MessageBox, RingRevealsTheBoxAndLinesWithoutPrompt) {
  const HudState hud = ring_hud(22);
  const hud::MessageBox box{.pages = {"AB"}, .ring = true, .ring_time = 6, .font = 1};
  const std::vector<HudItem> items = hud::message_box_items(hud, box);
  // The box, two glyphs and the ring; no button, no prompt.
  ASSERT_EQ(items.size(), 4U);
  EXPECT_TRUE(menu_test::quads_of(hud, items, "BUTTON_TRI").empty());
  const SpriteRef scroll = hud::find_sprite(hud, "Scroll_A");
  const HudItem& ring = items.back();
  ASSERT_TRUE(ring.mask);
  EXPECT_EQ(ring.mask->image, scroll.image);
  EXPECT_EQ(ring.x, items.front().x);
  EXPECT_EQ(ring.width, items.front().width);
  for (std::size_t i = 0; i + 1 < items.size(); ++i) EXPECT_TRUE(items[i].mask) << i;
}

}  // namespace
}  // namespace zef::core
