/*
 * Checks the title screen's four-part pictures, the press-start glow and prompt, and the scrolling
 * credits against small hand-built HUD states. The pictures() helper registers images through
 * hud::add_image, and the tests look sprites up by name, so the expected sprites come from
 * hud::find_sprite instead of fixed image numbers. The credits tests set a start scroll, call
 * credits_layout, then read the lines left in hud.texts and the change in scroll. The
 * credits_items test goes one step further, to glyph items, and installs the credits font first.
 */
#include "zef/core/game/frontend/title.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core {
namespace {

constexpr std::uint16_t kQuarterSize = 256;

// Pictures of four 256 x 256 quarters, a glow of `glow_frames` frames and a
// credits sheet, each its own image.
HudState pictures(std::uint16_t glow_frames = 10) {
  HudState hud;
  hud.text_depth = 0.25F;
  for (const std::string name : {"TITLE", "CRED_ALL"}) {
    HudImage image;
    image.name = name;
    for (std::uint16_t q = 0; q < 4; ++q) {
      image.frames.push_back({.width = kQuarterSize, .height = kQuarterSize});
      // The number after the name is the frame within this image, so "TITLE02" leads to frame 2 of
      // the TITLE image.
      image.sprite_names.emplace_back(name + "0" + std::to_string(q), q);
    }
    hud::add_image(hud, image);
  }
  HudImage glow;
  glow.name = "GLOW";
  glow.frames.push_back({.width = 1, .height = 1});  // a frame before the glow's first
  for (std::uint16_t f = 0; f < glow_frames; ++f)
    glow.frames.push_back({.width = 64, .height = 64});
  // The glow starts at frame 1, so code that took the glow's step as the frame number itself would
  // be off by one. With the default of ten glow frames, the image holds 11 frames and the glow
  // uses 1 to 10.
  glow.sprite_names.emplace_back("GLOWCROP_00", 1);
  hud::add_image(hud, glow);
  HudImage sheet;
  sheet.name = "CREDITS";
  sheet.frames = {{.width = 256, .height = 256}};
  sheet.sprite_names.emplace_back("CREDITS", 0);
  hud::add_image(hud, sheet);
  return hud;
}

formats::FntFont credits_font() {
  formats::FntFont font;
  font.glyph_height = 18;
  // The 10 after 'A' is its advance: the items test expects 'B' at x 42 when 'A' stands at 32.
  font.glyphs = {{'A', 10, 0, 0}, {'B', 12, 10, 0}};
  return font;
}

// Names each line after its list and position, such as "L1.0" for the first line of the second
// list, so a test can tell which line landed where. The counts must not outnumber the lists in
// Credits, because lines is indexed by list directly.
Credits credits(std::vector<std::size_t> counts, std::int32_t scroll) {
  Credits c;
  for (std::size_t list = 0; list < counts.size(); ++list) {
    for (std::size_t i = 0; i < counts[list]; ++i) {
      c.lines[list].push_back("L" + std::to_string(list) + "." + std::to_string(i));
    }
  }
  c.scroll = scroll;
  return c;
}

TEST(Title, QuarterScreenPlacesFourNaturalSizeQuads) {
  const HudState hud = pictures();
  const std::vector<HudItem> items = attract::quarter_screen(hud, "TITLE");
  ASSERT_EQ(items.size(), 4U);
  // Quarters run left to right, then top to bottom, so quarter 2 is the lower left one at (0,
  // 256).
  const std::pair<float, float> at[] = {{0, 0}, {256, 0}, {0, 256}, {256, 256}};
  for (std::size_t q = 0; q < 4; ++q) {
    EXPECT_EQ(items[q].sprite, hud::find_sprite(hud, "TITLE0" + std::to_string(q)));
    EXPECT_EQ(items[q].flags, 0xC00U);
    EXPECT_EQ(std::pair(items[q].x, items[q].y), at[q]);
    EXPECT_EQ(items[q].width, 256.0F);
    EXPECT_EQ(items[q].depth, 524256.75F);
    EXPECT_EQ(items[q].colours[0], (HudColour{0x80, 0x80, 0x80, 0x80}));
  }
  // A picture that is not loaded still gives four quads, without sprites.
  for (const HudItem& item : attract::quarter_screen(hud, "SONY_SCREEN")) {
    EXPECT_EQ(item.sprite.valid, 0);
  }
}

TEST(Title, GlowFadesInAndCyclesTenFramesOfFourFields) {
  struct Row {
    std::int32_t t;
    std::uint8_t alpha;
    std::uint16_t frame;  // past the found frame
  };
  // The frame offset is t / 4 modulo 10: t = 39 gives 9, t = 40 wraps to 0 and t = 59 gives 14,
  // shown as 4. Alpha climbs from 1 to 128 at t = 60 and stays there.
  const Row rows[] = {{0, 1, 0},   {3, 7, 0},    {4, 9, 1},    {30, 64, 7},   {39, 83, 9},
                      {40, 86, 0}, {59, 126, 4}, {60, 128, 5}, {1000, 128, 0}};
  const HudState hud = pictures();
  const SpriteRef found = hud::find_sprite(hud, "GLOWCROP_00");
  for (const Row& row : rows) {
    const std::vector<HudItem> items = hud::press_start_items(hud, row.t, true, false);
    ASSERT_EQ(items.size(), 5U) << row.t;
    // Items 0 to 3 are the picture's quarters, so the glow comes fifth.
    const HudItem& glow = items[4];
    EXPECT_EQ(glow.colours[0][3], row.alpha) << row.t;
    EXPECT_EQ(glow.colours[1], (HudColour{0x80, 0x80, 0x80, 0x80})) << row.t;
    EXPECT_EQ(glow.sprite.frame, found.frame + row.frame) << row.t;
    EXPECT_EQ(glow.flags, 0U);
    EXPECT_EQ(std::tuple(glow.x, glow.y, glow.width, glow.height, glow.depth),
              std::tuple(192.0F, 0.0F, 128.0F, 128.0F, 1.0F));
  }
  // Frames the image does not hold show the found frame.
  const HudState short_glow = pictures(3);
  // At t = 12 the offset is 3, which would be frame 4 of an image holding frames 0 to 3, so the
  // found frame is shown. At t = 8 the offset is 2 and frame 3 still exists.
  EXPECT_EQ(hud::press_start_items(short_glow, 12, true, false)[4].sprite, found);
  EXPECT_EQ(hud::press_start_items(short_glow, 8, true, false)[4].sprite.frame, found.frame + 2);
  // No glow asked for, or none loaded.
  EXPECT_EQ(hud::press_start_items(hud, 10, false, false).size(), 4U);
  HudState without = pictures();
  // Erasing the name is enough to make the glow count as not loaded, though its image stays in the
  // state.
  without.sprite_names.erase("GLOWCROP_00");
  EXPECT_EQ(hud::press_start_items(without, 10, true, false).size(), 4U);
}

TEST(Title, PromptAddsTheGlowingTextAfterThePicture) {
  HudState hud = pictures();
  // The prompt draws with font entry 6, so the table needs at least seven entries before that one
  // is filled.
  hud.fonts.resize(7);
  HudFont font = {.glyphs = {{'P', 8, 0, 0}, {'r', 8, 0, 0}},
                  .height = 16,
                  .space_width = 4,
                  .glyphs_per_frame = 128,
                  .sprite = hud::find_sprite(hud, "CREDITS")};
  hud.fonts[6] = font;
  const std::vector<HudItem> items = hud::press_start_items(hud, 17, false, true);
  const std::vector<HudItem> text = hud::glow_text(hud, 1.0F, -256, 320, "Press Start", 17);
  // An empty text would make the comparison below pass without proving anything. The size check
  // after it also keeps std::equal inside items.
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(items.size(), 4 + text.size());
  EXPECT_TRUE(std::equal(text.begin(), text.end(), items.begin() + 4));
}

TEST(Credits, LinesRiseAndFadeAtTheEdges) {
  struct Case {
    std::int32_t scroll;
    std::size_t lines;
    std::vector<std::pair<std::int32_t, std::uint8_t>> shown;  // y and alpha
  };
  // A line's y is 383 minus its offset, and the offset is the scroll minus 21 for each line before
  // it. With scroll 42 the three lines have offsets 42, 21 and 0, giving y 341, 362 and 383. Alpha
  // grows by 8 a step from the bottom edge, so offset 15 gives 120. Near the top it is 8 * y + 9,
  // so y 14 gives 121.
  const Case cases[] = {
      {0, 3, {{383, 0}}},     // only the first line, a = 256
      {15, 1, {{368, 120}}},  // a = 16
      {16, 1, {{367, 0x80}}},
      {200, 1, {{183, 0x80}}},
      {368, 1, {{15, 0x80}}},
      {369, 1, {{14, 121}}},
      {383, 1, {{0, 9}}},  // a = 239
      {384, 1, {}},        // above the screen
      {404, 2, {{0, 9}}},  // the second line at offset 383
      {42, 3, {{341, 0x80}, {362, 0x80}, {383, 0}}},
  };
  for (const Case& c : cases) {
    HudState hud = pictures();
    Credits cr = credits({c.lines}, c.scroll);
    // Zero units keep the scroll still, so only the placement is tested.
    attract::credits_layout(cr, hud, 0);
    std::vector<std::pair<std::int32_t, std::uint8_t>> shown;
    for (const TextItem& t : hud.texts) {
      shown.emplace_back(t.y, t.colour[3]);
      EXPECT_EQ(std::tuple(t.x, t.font, t.scale_x, t.depth), std::tuple(32, 13U, 1.0F, 0.25F));
    }
    EXPECT_EQ(shown, c.shown) << "scroll " << c.scroll;
  }
}

TEST(Credits, ListsFollowEachOtherAndTheScrollSpeedsUp) {
  struct Case {
    const char* name;
    std::vector<std::size_t> counts;
    std::int32_t scroll;
    std::int32_t units;
    std::int32_t moved;
    bool finished;
  };
  // The step does not scale with the units: 8 units still move the scroll by 1. It becomes 2 once
  // the first list is gone or its 35th line is 193 up, and 3 in the same way for the second list.
  // Lines take 21 in the first list and 15 in the second, so the 16th second line after one first
  // line starts at 21 + 15 * 15 = 246.
  const Case cases[] = {
      {"no time passed", {3, 1, 1}, 100, 0, 0, false},
      {"first list on screen", {3, 1, 1}, 100, 8, 1, false},
      {"first list gone", {1, 1, 1}, 400, 1, 2, false},
      {"everything gone", {1, 1, 1}, 1000, 1, 3, true},
      {"35th line at 193", {35, 1, 1}, 34 * 21 + 193, 1, 2, false},
      {"35th line at 192", {35, 1, 1}, 34 * 21 + 192, 1, 1, false},
      {"16th second line at 193", {1, 16, 1}, 21 + 15 * 15 + 193, 1, 3, false},
      {"16th second line at 192", {1, 16, 1}, 21 + 15 * 15 + 192, 1, 2, false},
  };
  for (const Case& c : cases) {
    HudState hud = pictures();
    Credits cr = credits(c.counts, c.scroll);
    EXPECT_EQ(attract::credits_layout(cr, hud, c.units), c.finished) << c.name;
    EXPECT_EQ(cr.scroll - c.scroll, c.moved) << c.name;
  }
  // The second list starts right below the first, in its smaller scale.
  HudState hud = pictures();
  // The scroll is 172, so the second list starts at offset 172 - 42 = 130 and y 253. The third
  // list follows another 30 lower, at offset 100.
  Credits cr = credits({2, 2, 1}, 21 * 2 + 15 * 2 + 100);
  attract::credits_layout(cr, hud, 0);
  ASSERT_EQ(hud.texts.size(), 5U);
  EXPECT_EQ(hud.texts[2].text, "L1.0");
  EXPECT_EQ(hud.texts[2].y, 383 - (15 + 100 + 15));
  EXPECT_EQ(hud.texts[2].scale_x, 0.833F);
  EXPECT_EQ(hud.texts[4].y, 383 - 100);
}

TEST(Credits, ItemsAreTheBackdropAndTheLinesGlyphs) {
  HudState hud = pictures();
  attract::install_credits_font(hud, credits_font(), hud::find_sprite(hud, "CREDITS"));
  TextItem kept;
  kept.text = "kept";
  hud.texts.push_back(kept);
  Credits cr;
  cr.lines[0] = {"AB", "B"};
  cr.scroll = 221;
  // The glyphs are placed with the scroll from before the step: the first line is at 383 - 221 =
  // 162, although the scroll is 222 afterwards.
  const auto [items, finished] = attract::credits_items(hud, cr, 4);
  EXPECT_FALSE(finished);
  EXPECT_EQ(cr.scroll, 222);
  // The layout goes through hud.texts, so the caller's own texts must come back unchanged, and the
  // credits lines must not stay behind. The kept text adds no glyphs either: "AB" and "B" account
  // for all three.
  ASSERT_EQ(hud.texts.size(), 1U);
  EXPECT_EQ(hud.texts[0].text, "kept");
  ASSERT_EQ(items.size(), 4U + 3U);
  EXPECT_EQ(items[0].sprite, hud::find_sprite(hud, "CRED_ALL00"));
  EXPECT_EQ(std::tuple(items[4].x, items[4].y), std::tuple(32.0F, 162.0F));
  EXPECT_EQ(std::tuple(items[5].x, items[5].y), std::tuple(42.0F, 162.0F));
  EXPECT_EQ(std::tuple(items[6].x, items[6].y), std::tuple(32.0F, 183.0F));
}

TEST(Credits, InstallingTheFontFillsEntryThirteen) {
  HudState hud;
  const SpriteRef sheet{.valid = 1, .image = 2, .frame = 3};
  attract::install_credits_font(hud, credits_font(), sheet);
  ASSERT_EQ(hud.fonts.size(), 14U);
  // The entries below 13 stay empty when the table has to grow.
  for (std::size_t i = 0; i < 13; ++i) EXPECT_FALSE(hud.fonts[i]) << i;
  const HudFont want{.glyphs = {{'A', 10, 0, 0}, {'B', 12, 10, 0}},
                     .height = 18,
                     .space_width = 8,
                     .glyphs_per_frame = 128,
                     .sprite = sheet};
  EXPECT_EQ(hud.fonts[13], want);

  HudState more;
  HudFont other;
  other.height = 1;
  more.fonts.resize(20, other);
  attract::install_credits_font(more, credits_font(), sheet);
  // A table that is already larger keeps its size, and the neighbouring entry 14 is left alone.
  EXPECT_EQ(more.fonts.size(), 20U);
  EXPECT_EQ(more.fonts[13], want);
  EXPECT_EQ(more.fonts[14], other);
}

}  // namespace
}  // namespace zef::core
