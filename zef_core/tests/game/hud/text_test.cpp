/*
 * Checks how HUD text is measured, placed and turned into quads. Text requests go onto the HUD's
 * list or come back as quads, and both follow the same conventions: a negative x centres on its
 * magnitude, and each glyph's advance is cut to a whole number before it is added. Most tests use
 * the fixture's fixed-width fonts, while a hand-made font covers texture coordinates, frames and
 * zero-width glyphs. The list keeps growing across calls, so looping tests clear it before each
 * case.
 */
#include <gtest/gtest.h>

#include "hud_fixture.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core {
namespace {

using hud_test::hud_game;
using hud_test::text_def;

// Widths are sums of truncated advances, not a truncated sum: at 0.667 the three parts give 5 + 2
// + 5 = 12, where 13.34 cut once would give 13.
TEST(HudText, MeasuresAdvancesAndCentresOnNegativeX) {
  Game game = hud_game();
  const hud::Fonts& fonts = game.hud.fonts;
  struct Case {
    std::string text;
    float k;
    std::int32_t width;
  };
  // Font 1 has glyphs 8 wide and a space 4 wide, so "A B" is 20. Byte 0x01 adds nothing. Its
  // literal is split in two because a B straight after \x01 would be read as another hex digit.
  const std::vector<Case> cases = {
      {"ABC", 1.0F, 24},
      {"A B", 1.0F, 20},
      {"A\x01"
       "B",
       1.0F, 16},
      {"AB", 1.5F, 24},
      {"A B", 0.667F, 12}};  // trunc(5.336) + trunc(2.668) + trunc(5.336)
  for (const Case& c : cases) EXPECT_EQ(hud::text_width(fonts, 1, c.k, c.text), c.width) << c.text;
  // An unknown font number measures as 0 and is not an error.
  EXPECT_EQ(hud::text_width(fonts, 40, 1.0F, "ABC"), 0);

  const std::string hundred(12, 'A');  // 96 wide
  auto item = hud::make_text(fonts, 1.0F, 1.0F, -256, 10, 1, {}, 0.25F, 0, hundred);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->x, 256 - 48);
  // Rows 384 and -1 lie just outside the screen, and no item is made for either.
  EXPECT_FALSE(hud::make_text(fonts, 1.0F, 1.0F, 0, 384, 1, {}, 0.25F, 0, "A"));
  EXPECT_FALSE(hud::make_text(fonts, 1.0F, 1.0F, 0, -1, 1, {}, 0.25F, 0, "A"));
}

TEST(HudText, AddTextTakesItsAdvanceFromTheSpacingAndCentresOnBit12) {
  Game game = hud_game();
  struct Case {
    float scale;
    float spacing;
    std::int32_t y;
    float advance;
    std::int32_t placed_y;
  };
  // In the last case bit 12 asks for vertical centring and is removed from the row: 100 - 16 / 2 =
  // 92.
  const std::vector<Case> cases = {
      {2.0F, 0.0F, 10, 1.0F, 10},
      {2.0F, -2.0F, 10, 2.0F, 10},
      {2.0F, 0.5F, 10, 1.0F, 10},
      {1.0F, 0.0F, 0x1000 + 100, 1.0F, 92},  // font 16 high: half a line up
  };
  for (const Case& c : cases) {
    game.hud.texts.clear();
    hud::add_text(game.hud, c.scale, c.spacing, 5, c.y, 1, 0xFFFFFF, "A");
    ASSERT_EQ(game.hud.texts.size(), 1U);
    EXPECT_EQ(game.hud.texts[0].advance_scale, c.advance);
    EXPECT_EQ(game.hud.texts[0].y, c.placed_y);
    EXPECT_EQ(game.hud.texts[0].depth, 0.25F);
  }
}

// Arguments are taken in order, one for each %d or %s. A placeholder with no argument left becomes
// empty, %% gives one percent sign, and an unknown one such as %x stays as written and takes no
// argument.
TEST(HudText, FormatPutsArgumentsIntoPlaceholders) {
  using Args = std::vector<hud::TextArg>;
  struct Case {
    std::string text;
    Args args;
    std::string out;
  };
  // In the last case %s takes the number 5 and prints nothing, and %d then prints the string that
  // follows.
  const std::vector<Case> cases = {
      {"%d of %s", {3, std::string("ten")}, "3 of ten"},
      {"%d of %s", {}, " of "},
      {"100%", {}, "100%"},
      {"%% %x %d", {-7}, "% %x -7"},
      {"%s|%d", {5, std::string("t")}, "|t"},  // a number for %s is used up
  };
  for (const Case& c : cases) EXPECT_EQ(hud::format_text(c.text, c.args), c.out) << c.text;
}

// Line -1 stands for all lines of an entry. Width is that of the widest newline piece, here "ABCD"
// at 4 x 8 = 32, and height counts every piece.
TEST(HudText, EntryWidthsAndHeightsCountNewlinePieces) {
  Game game = hud_game();
  game.hud.text->definitions = {text_def({"AB\nABCD", "A"}), text_def({std::string(20, '\n')})};
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, 0), 32);
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, -1), 32);
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, 1), 8);
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, 2), 0);
  // Each piece adds 16 plus the gap of 2, the last piece included, so two pieces give 36 and not
  // 34.
  EXPECT_EQ(hud::entry_height(game.hud, 1.0F, 0, 0, 2), 2 * 18);
  EXPECT_EQ(hud::entry_height(game.hud, 1.0F, 0, -1, 2), 3 * 18);
  // Twenty newlines make 21 pieces, but the count stops at 16. A missing entry or line measures 0,
  // as entry 7 does below.
  EXPECT_EQ(hud::entry_height(game.hud, 1.0F, 1, 0, 0), 16 * 16);
  EXPECT_EQ(hud::entry_height(game.hud, 1.0F, 7, 0, 0), 0);
}

TEST(HudText, DrawLineArgsChoosesTheFont) {
  Game game = hud_game();
  game.hud.text->definitions = {text_def({"X"}, 2), text_def({"X"}, 11)};
  game.hud.text->fonts.push_back("UNKNOWN");
  game.hud.text->definitions.push_back(text_def({"X"}, 12));
  struct Case {
    std::int32_t entry;
    std::int32_t font;
    std::uint32_t drawn;
  };
  // A request for font 3 is followed for entry 0 but not for entry 1, whose own font 11 wins.
  // Requests of 12 and -1 fall back to the entry's font 2, and entry 2, whose own font is 12, ends
  // up in font 0.
  const std::vector<Case> cases = {{0, 3, 3}, {0, 12, 2}, {1, 3, 11}, {0, -1, 2}, {2, -1, 0}};
  for (const Case& c : cases) {
    game.hud.texts.clear();
    hud::draw_line_args(game.hud, 0, 10, c.font, 0xFFFFFF, c.entry, 0, {});
    ASSERT_EQ(game.hud.texts.size(), 1U);
    EXPECT_EQ(game.hud.texts[0].font, c.drawn) << c.entry << " " << c.font;
  }
}

// One argument position is shared by all lines: the first line takes 1, so the second starts at
// "two" and then takes 3. Of the 20 lines only 16 are drawn.
TEST(HudText, DrawEntryArgsDrawsSixteenLinesAcrossWhichArgumentsRun) {
  Game game = hud_game();
  std::vector<std::string> lines(20, "L");
  lines[0] = "%d";
  lines[1] = "%s%d";
  game.hud.text->definitions = {text_def(lines)};
  const std::vector<hud::TextArg> args{1, std::string("two"), 3};
  hud::draw_entry_args(game.hud, 0, 10, 2, 0xFFFFFF, 0, args);
  ASSERT_EQ(game.hud.texts.size(), 16U);
  EXPECT_EQ(game.hud.texts[0].text, "1");
  EXPECT_EQ(game.hud.texts[1].text, "two3");
  EXPECT_EQ(game.hud.texts[1].y, 10 + 18);
}

TEST(HudText, GlowTextPulsesItsAlphaAndDrawsTwoPasses) {
  Game game = hud_game();
  struct Case {
    std::uint32_t pulse;
    std::uint8_t alpha;
  };
  // Alpha peaks at 0x80 for pulse 40 and is 0x41 near both ends of the cycle. Pulse 125 matches
  // pulse 40 because the cycle has wrapped after 85.
  const std::vector<Case> cases = {{40, 0x80}, {83, 0x41}, {0, 0x41}, {85 + 40, 0x80}};
  for (const Case& c : cases) {
    const std::vector<HudItem> quads = hud::glow_text(game.hud, 1.0F, 10, 20, "AB", c.pulse);
    // Two glyphs drawn twice make four quads: the glow pass comes first, widened 2 to the left,
    // then the plain pass at the true position.
    ASSERT_EQ(quads.size(), 4U);
    EXPECT_EQ(quads[0].colours[0][3], c.alpha) << c.pulse;
    EXPECT_EQ(quads[0].flags, kHudGlow);
    EXPECT_EQ(quads[0].x, 8.0F);
    EXPECT_EQ(quads[2].colours[0], (HudColour{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(quads[3].x, 18.0F);
  }
}

// A font of height 20 whose glyph 'A' is 10 wide at (16, 32) on a 128 x 64
// page, with a zero-width 'B' before a drawable one and a 'C' on the next frame.
HudFont layout_font() {
  HudFont font;
  font.height = 20;
  font.space_width = 6;
  font.glyphs_per_frame = 3;
  font.sprite = {.valid = 1, .image = 1, .frame = 0};
  font.glyphs = {{.code = 'A', .width = 10, .u = 16, .v = 32},
                 {.code = 'B', .width = 0, .u = 0, .v = 0},
                 {.code = 'B', .width = 4, .u = 40, .v = 0},
                 {.code = 'C', .width = 5, .u = 0, .v = 8}};
  return font;
}

// The font points at image 1, so the sheet has to be the second image registered. Its second frame
// exists only for 'C'.
Game layout_game() {
  Game game = hud_game();
  HudImage sheet;
  sheet.frames = {{.width = 128, .height = 64, .page_width = 128, .page_height = 64},
                  {.width = 128, .height = 64, .page_width = 0, .page_height = 0}};
  hud::add_image(game.hud, sheet);
  game.hud.fonts[3] = layout_font();
  return game;
}

// Scale and advance are separate: scale_x makes 'A' 20 wide, yet the pen moves by 10 x 1.5 = 15
// and not by 30.
TEST(HudText, GlyphQuadsFollowThePenAndSkipZeroWidthGlyphs) {
  Game game = layout_game();
  TextItem request{.text = "AB\x01 C",
                   .font = 3,
                   .x = 10,
                   .y = 20,
                   .colour = {1, 2, 3, 4},
                   .scale_x = 2.0F,
                   .scale_y = 0.5F,
                   .advance_scale = 1.5F,
                   .depth = 0.25F,
                   .flags = 0,
                   .glyph_sprite = std::nullopt};
  // Measuring stops at the zero-width 'B' (no advance); layout passes over it.
  EXPECT_EQ(hud::text_width(game.hud.fonts, 3, 1.5F, "AB"), 15);
  const std::vector<HudItem> quads = hud::text_quads(game.hud, request);
  ASSERT_EQ(quads.size(), 3U);
  const HudItem& a = quads[0];
  EXPECT_EQ(a.x, 10.0F);
  EXPECT_EQ(a.y, 20.0F);
  EXPECT_EQ(a.width, 20.0F);
  EXPECT_EQ(a.height, 10.0F);
  // Texture coordinates are the glyph's unscaled box divided by the page size, 10 by 20 here,
  // whatever the drawn size.
  EXPECT_EQ(a.u0, 16.0F / 128.0F);
  EXPECT_EQ(a.u1, 26.0F / 128.0F);
  EXPECT_EQ(a.v0, 32.0F / 64.0F);
  EXPECT_EQ(a.v1, 52.0F / 64.0F);
  // The request's colour goes to the first corner, while the second stays at the neutral 0x80.
  EXPECT_EQ(a.colours[0], (HudColour{1, 2, 3, 4}));
  EXPECT_EQ(a.colours[1], (HudColour{0x80, 0x80, 0x80, 0x80}));
  EXPECT_EQ(a.sprite, (SpriteRef{.valid = 1, .image = 1, .frame = 0}));
  EXPECT_EQ(quads[1].x, 25.0F);  // 10 + trunc(10 * 1.5)
  EXPECT_EQ(quads[1].u0, 40.0F / 128.0F);
  // 0x01 neither draws nor advances; the space advances trunc(6 * 1.5).
  EXPECT_EQ(quads[2].x, 25.0F + 6.0F + 9.0F);
  EXPECT_EQ(quads[2].sprite.frame, 1);  // glyph 3 of 3 per frame

  request.flags = kHudGlow;
  const HudItem glow = hud::text_quads(game.hud, request)[0];
  // A glow quad grows on both sides, so the size rises by twice the shift: 2 to the left makes 20
  // + 4 = 24 wide. Vertically, 1.9821429 up adds 3.9642859.
  EXPECT_EQ(glow.x, 8.0F);
  EXPECT_EQ(glow.y, 20.0F - 1.9821429F);
  EXPECT_EQ(glow.width, 24.0F);
  EXPECT_EQ(glow.height, 10.0F + 3.9642859F);
  EXPECT_EQ(glow.flags, kHudGlow);

  // A glyph past the image's frames is skipped; so is a font placing no glyph.
  game.hud.images[1].frames.pop_back();
  EXPECT_EQ(hud::text_quads(game.hud, request).size(), 2U);
  game.hud.fonts[3]->glyphs_per_frame = 0;
  EXPECT_TRUE(hud::text_quads(game.hud, request).empty());
}

// Both centrings use the font's real sizes: 256 - 100 / 2 = 206 across, and 100 - 20 / 2 = 90 down
// for a font 20 high.
TEST(HudText, CentringAndVerticalCentringUseTheTextAndLineSizes) {
  Game game = layout_game();
  // "AAAAAAAAAA" at factor 1.0: 100 wide.
  auto item =
      hud::make_text(game.hud.fonts, 1.0F, 1.0F, -256, 10, 3, {}, 0.25F, 0, std::string(10, 'A'));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->x, 206);
  hud::add_text(game.hud, 1.0F, 0.0F, 0, 0x1000 + 100, 3, 0xFFFFFF, "A");
  ASSERT_EQ(game.hud.texts.size(), 1U);
  EXPECT_EQ(game.hud.texts[0].y, 90);
}

// The return value says whether the budget reached the end of the text. What is on the list is the
// part typed so far, each line as a shadow followed by the line itself.
TEST(HudText, TypewriterSpendsItsBudgetPerCharacter) {
  Game game = hud_game();  // glyphs 8 wide, font 1
  struct Case {
    std::string text;
    std::int32_t budget;
    bool whole;
    std::vector<std::pair<std::string, std::int32_t>> lines;  // text, y
  };
  // An empty text is whole even with no budget, while "Hi." with none shows nothing and is
  // unfinished. Rows are 64 apart, so a blank line puts "B" at 100 + 2 x 64 = 228.
  const std::vector<Case> cases = {
      {"Hi.", 2, false, {{"Hi", 100}}},
      {"Hi.", 4, true, {{"Hi.", 100}}},
      {"Hi.", 0, false, {}},
      {"", 0, true, {}},
      {"", 5, true, {}},
      {"A\nB", 9, true, {{"A", 100}, {"B", 164}}},  // lines 32 x 2 apart
      {"A\n\nB", 9, true, {{"A", 100}, {"B", 228}}},
      {"A\tB", 3, false, {{"A", 100}}},       // the tab spends 5
      {"AB\r\nC", 40, true, {{"C", 100}}},    // the page is cleared; y stays
      {"AB\r\nC", 30, false, {{"AB", 100}}},  // the page pause outlasts the budget
  };
  for (const Case& c : cases) {
    game.hud.texts.clear();
    EXPECT_EQ(hud::typewriter_text(game.hud, 2.0F, c.text, 1, c.budget, 100), c.whole) << c.text;
    // Two items per line fix the indexing below: the shadow at 2i is added before its line at 2i +
    // 1, which puts it earlier in the list.
    ASSERT_EQ(game.hud.texts.size(), 2 * c.lines.size()) << c.text << " " << c.budget;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const TextItem& shadow = game.hud.texts[2 * i];
      const TextItem& line = game.hud.texts[2 * i + 1];
      // Glyphs are 8 wide at scale 2, so each character takes 16 and half of that is the shift
      // from the centre at 256.
      const auto half = static_cast<std::int32_t>(c.lines[i].first.size()) * 16 / 2;
      EXPECT_EQ(line.text, c.lines[i].first) << c.text;
      EXPECT_EQ(line.y, c.lines[i].second) << c.text;
      EXPECT_EQ(line.x, 256 - half) << c.text;
      EXPECT_EQ(line.colour, (HudColour{0x80, 0x80, 0x80, 0x80}));
      EXPECT_EQ(shadow.x, 254 - half) << c.text;
      EXPECT_EQ(shadow.y, c.lines[i].second - 2) << c.text;
      EXPECT_EQ(shadow.colour, (HudColour{1, 1, 1, 0x80}));
      EXPECT_EQ(line.advance_scale, 2.0F);
    }
  }
  // Lines at or below the screen's foot are not shown, nor is a shadow above its top.
  game.hud.texts.clear();
  // The shadow would be at row 1 - 2 = -1 and is dropped, leaving the line alone. The text still
  // counts as whole, since that depends on the budget and not on what is visible.
  EXPECT_TRUE(hud::typewriter_text(game.hud, 1.0F, "A", 1, 9, 1));
  EXPECT_EQ(game.hud.texts.size(), 1U);
  game.hud.texts.clear();
  EXPECT_TRUE(hud::typewriter_text(game.hud, 1.0F, "A\nB", 1, 9, 360));
  EXPECT_EQ(game.hud.texts.size(), 2U);  // "B" at 392 is off the screen
}

TEST(HudText, GlowBlocksAndColumnsStackTheirLines) {
  Game game = hud_game();  // font 6 is 16 high, glyphs 8 wide
  // A negative y centres the block on its magnitude: two rows of 16 start at 100 - 16 = 84. The
  // quads go line by line, so index 2 is the glow of "B" and not the plain "A".
  std::vector<HudItem> block = hud::glow_text_block(game.hud, 1.0F, 10, -100, "A\nBC", 40);
  ASSERT_EQ(block.size(), 2U + 4U);  // each line twice: glow then plain
  EXPECT_EQ(block[1].y, 100.0F - 16.0F);
  EXPECT_EQ(block[2].y, 100.0F - 16.0F + 16.0F - 1.9821429F);
  // A newline at the end adds no quads, and a positive y is the top of the block.
  block = hud::glow_text_block(game.hud, 1.0F, 10, 50, "A\n", 40);
  ASSERT_EQ(block.size(), 2U);
  EXPECT_EQ(block[1].y, 50.0F);

  const std::vector<std::string> texts{"AB", "ABCD", "A"};
  // Each text is centred on 256 by its own width: "AB" is 16 wide and starts at 248, "ABCD" is 32
  // wide and starts at 240. With 2 + 4 + 1 quads, the rows begin at indexes 0, 2 and 6.
  const std::vector<HudItem> column = hud::text_column(game.hud, 1.0F, 200, 1, 0xFFFFFF, texts, 4);
  ASSERT_EQ(column.size(), 7U);
  // Three rows of 16 with gaps of 4: 56 high, the top at 200 - 28.
  EXPECT_EQ(column[0].y, 172.0F);
  EXPECT_EQ(column[0].x, 248.0F);
  EXPECT_EQ(column[2].y, 192.0F);
  EXPECT_EQ(column[2].x, 240.0F);
  EXPECT_EQ(column[6].y, 212.0F);
  EXPECT_EQ(column[6].colours[0], (HudColour{0x80, 0x80, 0x80, 0x80}));
  EXPECT_EQ(column[6].depth, 0.25F);
  EXPECT_TRUE(hud::text_column(game.hud, 1.0F, 200, 1, 0xFFFFFF, {}, 4).empty());
}

// The definition's first four extra bytes hold the scale and the next four the spacing, both as
// floats. They are copied in byte by byte, since the array is not float storage.
TEST(HudText, EntriesTakeScaleAndSpacingFromTheirDefinition) {
  Game game = hud_game();
  formats::TextDef def = text_def({"AB\nC"});
  const float scale = 2.0F;
  const float spacing = -3.0F;
  std::memcpy(def.extra_bytes.data(), &scale, 4);
  std::memcpy(def.extra_bytes.data() + 4, &spacing, 4);
  game.hud.text->definitions = {def};

  // The newline does not split the request here: the whole line stays one item, carrying the
  // entry's scale and the magnitude of its spacing.
  hud::draw_entry(game.hud, 10, 20, 0, 0xFFFFFF, 0);
  ASSERT_EQ(game.hud.texts.size(), 1U);
  EXPECT_EQ(game.hud.texts[0].scale_x, 2.0F);
  EXPECT_EQ(game.hud.texts[0].advance_scale, 3.0F);

  // Scale 0.5 times the entry's 2.0; spacing -3 gives the advance 3; rows 16 + 4 apart.
  std::vector<HudItem> quads = hud::layout_line(game.hud, 10, 20, 1, 0xFFFFFF, 0, 0, 4, 0.5F);
  ASSERT_EQ(quads.size(), 3U);
  EXPECT_EQ(quads[0].width, 8.0F);
  EXPECT_EQ(quads[1].x, 34.0F);  // 10 + trunc(8 * 3)
  EXPECT_EQ(quads[2].y, 40.0F);
  EXPECT_EQ(quads[2].depth, 0.25F);
  EXPECT_TRUE(hud::layout_line(game.hud, 10, 20, 1, 0xFFFFFF, 0, 1, 4, 0.5F).empty());

  // Centred as the whole first piece, then cut to its first byte.
  quads = hud::layout_line_limited(game.hud, -100, 20, 1, 0xFFFFFF, 0, 0, 0.5F, 1);
  ASSERT_EQ(quads.size(), 1U);
  EXPECT_EQ(quads[0].x, 100.0F - 24.0F);
  // A limit past the end gives the first piece alone, two quads; the "C" after the newline is left
  // out.
  EXPECT_EQ(hud::layout_line_limited(game.hud, 10, 20, 1, 0xFFFFFF, 0, 0, 0.5F, 9).size(), 2U);
  EXPECT_TRUE(hud::layout_line_limited(game.hud, 10, 400, 1, 0xFFFFFF, 0, 0, 0.5F, 9).empty());
  EXPECT_TRUE(hud::layout_line_limited(game.hud, 10, 20, 1, 0xFFFFFF, 3, 0, 0.5F, 9).empty());
}

}  // namespace
}  // namespace zef::core
