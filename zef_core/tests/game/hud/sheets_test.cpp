/*
 * Checks how install_sprite_sheets turns sprite images and font files into the HUD's lookup state.
 * Each install replaces the images, the name map, the button sprites and the fonts as a whole.
 * Font i takes its sprite from the name at font_desc[i] and its space width from font_space[i],
 * both of which may be shorter than the font list. The text tests then go through push_text and
 * text_quads to see which frame a glyph is drawn from.
 */
#include <gtest/gtest.h>

#include "zef/core/game/hud/sheets.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core {
namespace {

// Each name is paired with a frame index inside this image; the image's own index comes from its
// position in the installed list.
HudImage image(std::string name, std::size_t frames,
               std::vector<std::pair<std::string, std::uint16_t>> names) {
  HudImage i;
  i.name = std::move(name);
  i.frames.assign(frames, HudFrame{.width = 8, .height = 8, .page_width = 64, .page_height = 64});
  i.sprite_names = std::move(names);
  return i;
}

formats::FntFont font(std::uint32_t height, std::vector<formats::FntGlyph> glyphs = {}) {
  return {.glyphs = std::move(glyphs), .glyph_height = height};
}

// The two lists are matched to fonts by index and need not be equally long; a font past the end of
// one gets space 0 or no sprite.
HudState with_fonts(std::vector<std::string> names, std::vector<std::uint32_t> spaces) {
  HudTables tables;
  tables.font_desc = std::move(names);
  tables.font_space = std::move(spaces);
  return hud::new_hud(std::move(tables));
}

// BUTTON_X is in both images, and the one in image 0, frame 1 is kept. The names and images set
// beforehand must be gone afterwards, or OLD would point into an image that has been replaced.
TEST(HudSheets, FirstImageWinsANameAndFontsTakeTheirSpritesAndSpaces) {
  HudState hud = with_fonts({"F0", "F1"}, {4});
  hud.images = {image("old", 1, {})};
  hud.sprite_names = {{"OLD", {0, 0}}};
  hud::install_sprite_sheets(
      hud,
      {image("a", 2, {{"BUTTON_X", 1}, {"F0", 0}}),
       image("b", 3, {{"BUTTON_X", 2}, {"BUTTON_TRI", 0}, {"F1", 2}})},
      {font(12, {{.code = 'A', .width = 7, .x = 3, .y = 5}}), font(20), font(30)});

  EXPECT_EQ(hud.images.size(), 2U);
  EXPECT_EQ(hud.button_x, (SpriteRef{.valid = 1, .image = 0, .frame = 1}));
  EXPECT_EQ(hud.button_tri, (SpriteRef{.valid = 1, .image = 1, .frame = 0}));
  EXPECT_EQ(hud::find_sprite(hud, "OLD").valid, 0);

  ASSERT_EQ(hud.fonts.size(), 3U);
  ASSERT_TRUE(hud.fonts[0] && hud.fonts[1] && hud.fonts[2]);
  EXPECT_EQ(*hud.fonts[0], (HudFont{.glyphs = {{.code = 'A', .width = 7, .u = 3, .v = 5}},
                                    .height = 12,
                                    .space_width = 4,
                                    .glyphs_per_frame = 128,
                                    .sprite = {.valid = 1, .image = 0, .frame = 0}}));
  EXPECT_EQ(hud.fonts[1]->sprite, (SpriteRef{.valid = 1, .image = 1, .frame = 2}));
  EXPECT_EQ(hud.fonts[1]->space_width, 0);  // past font_space
  EXPECT_EQ(hud.fonts[1]->height, 20);
  // More fonts than names: no sprite, nothing drawn.
  EXPECT_EQ(hud.fonts[2]->sprite, SpriteRef{});
  hud::push_text(hud, 1.0F, 0, 0, 2, 0xFFFFFF, "A");
  EXPECT_TRUE(hud::text_quads(hud, hud.texts.back()).empty());
}

// The second install brings neither F0 nor BUTTON_X. Both references must turn invalid, since the
// old ones would now point into image b, while the font itself survives with its new height of 9.
TEST(HudSheets, ReinstallingDropsTheOldNamesAndFonts) {
  HudState hud = with_fonts({"F0"}, {4});
  hud::install_sprite_sheets(hud, {image("a", 1, {{"F0", 0}, {"BUTTON_X", 0}})},
                             {font(8), font(8)});
  hud::install_sprite_sheets(hud, {image("b", 1, {{"OTHER", 0}})}, {font(9)});
  EXPECT_EQ(hud.images.size(), 1U);
  EXPECT_EQ(hud.images[0].name, "b");
  EXPECT_EQ(hud::find_sprite(hud, "F0").valid, 0);
  EXPECT_EQ(hud::find_sprite(hud, "OTHER"), (SpriteRef{.valid = 1, .image = 0, .frame = 0}));
  EXPECT_EQ(hud.button_x.valid, 0);
  ASSERT_EQ(hud.fonts.size(), 1U);
  EXPECT_EQ(hud.fonts[0]->sprite.valid, 0);
  EXPECT_EQ(hud.fonts[0]->height, 9);

  // The empty state has no tables: no spaces and no font sprites.
  HudState bare;
  hud::install_sprite_sheets(bare, {image("a", 1, {{"F0", 0}})}, {font(8)});
  EXPECT_EQ(bare.fonts[0]->space_width, 0);
  EXPECT_EQ(bare.fonts[0]->sprite.valid, 0);
}

// A glyph's frame is the font's base frame plus its index divided by the group size. For font 12
// with 100 per frame, A at index 99 stays on frame 1 and B at index 100 moves to frame 2.
TEST(HudSheets, FontsShareFramesInGroupsOfTheirGlyphsPerFrame) {
  struct Case {
    std::size_t font;
    std::int32_t per_frame;
  };
  const std::vector<Case> cases = {{0, 128}, {9, 128}, {10, 210}, {11, 210}, {12, 100}, {13, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(hud::glyphs_per_frame(c.font), c.per_frame) << c.font;

    // The last glyph of the first group is on the base frame, the next on the one after.
    std::vector<std::string> names(c.font + 1);
    names[c.font] = "SHEET";
    HudState hud = with_fonts(names, {});
    // One glyph more than a group holds. The fillers share code 1, so A and B are each found at
    // one index, on either side of the boundary.
    std::vector<formats::FntGlyph> glyphs(static_cast<std::size_t>(c.per_frame) + 1,
                                          {.code = 1, .width = 8});
    glyphs[static_cast<std::size_t>(c.per_frame) - 1].code = 'A';
    glyphs[static_cast<std::size_t>(c.per_frame)].code = 'B';
    std::vector<formats::FntFont> fonts(c.font + 1, font(8));
    fonts[c.font] = font(8, glyphs);
    // The sheet starts at frame 1, not 0, so a lookup that ignored the base frame would fail.
    hud::install_sprite_sheets(hud, {image("sheet", 4, {{"SHEET", 1}})}, fonts);
    hud::push_text(hud, 1.0F, 0, 0, static_cast<std::int32_t>(c.font), 0xFFFFFF, "AB");
    const std::vector<HudItem> quads = hud::text_quads(hud, hud.texts.back());
    ASSERT_EQ(quads.size(), 2U) << c.font;
    EXPECT_EQ(quads[0].sprite.frame, 1) << c.font;
    EXPECT_EQ(quads[1].sprite.frame, 2) << c.font;
  }
}

}  // namespace
}  // namespace zef::core
