#include <gtest/gtest.h>

#include "hud_fixture.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core {
namespace {

using hud_test::hud_game;
using hud_test::text_def;

TEST(HudText, MeasuresAdvancesAndCentresOnNegativeX) {
  Game game = hud_game();
  const hud::Fonts& fonts = game.hud.fonts;
  struct Case {
    std::string text;
    float k;
    std::int32_t width;
  };
  const std::vector<Case> cases = {
      {"ABC", 1.0F, 24},
      {"A B", 1.0F, 20},
      {"A\x01"
       "B",
       1.0F, 16},
      {"AB", 1.5F, 24},
      {"A B", 0.667F, 12}};  // trunc(5.336) + trunc(2.668) + trunc(5.336)
  for (const Case& c : cases) EXPECT_EQ(hud::text_width(fonts, 1, c.k, c.text), c.width) << c.text;
  EXPECT_EQ(hud::text_width(fonts, 40, 1.0F, "ABC"), 0);

  const std::string hundred(12, 'A');  // 96 wide
  auto item = hud::make_text(fonts, 1.0F, 1.0F, -256, 10, 1, {}, 0.25F, 0, hundred);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->x, 256 - 48);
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

TEST(HudText, FormatPutsArgumentsIntoPlaceholders) {
  using Args = std::vector<hud::TextArg>;
  struct Case {
    std::string text;
    Args args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"%d of %s", {3, std::string("ten")}, "3 of ten"},
      {"%d of %s", {}, " of "},
      {"100%", {}, "100%"},
      {"%% %x %d", {-7}, "% %x -7"},
      {"%s|%d", {5, std::string("t")}, "|t"},  // a number for %s is used up
  };
  for (const Case& c : cases) EXPECT_EQ(hud::format_text(c.text, c.args), c.out) << c.text;
}

TEST(HudText, EntryWidthsAndHeightsCountNewlinePieces) {
  Game game = hud_game();
  game.hud.text->definitions = {text_def({"AB\nABCD", "A"}), text_def({std::string(20, '\n')})};
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, 0), 32);
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, -1), 32);
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, 1), 8);
  EXPECT_EQ(hud::entry_width(game.hud, 1.0F, 0, 2), 0);
  EXPECT_EQ(hud::entry_height(game.hud, 1.0F, 0, 0, 2), 2 * 18);
  EXPECT_EQ(hud::entry_height(game.hud, 1.0F, 0, -1, 2), 3 * 18);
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
  const std::vector<Case> cases = {{0, 3, 3}, {0, 12, 2}, {1, 3, 11}, {0, -1, 2}, {2, -1, 0}};
  for (const Case& c : cases) {
    game.hud.texts.clear();
    hud::draw_line_args(game.hud, 0, 10, c.font, 0xFFFFFF, c.entry, 0, {});
    ASSERT_EQ(game.hud.texts.size(), 1U);
    EXPECT_EQ(game.hud.texts[0].font, c.drawn) << c.entry << " " << c.font;
  }
}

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
  const std::vector<Case> cases = {{40, 0x80}, {83, 0x41}, {0, 0x41}, {85 + 40, 0x80}};
  for (const Case& c : cases) {
    const std::vector<HudItem> quads = hud::glow_text(game.hud, 1.0F, 10, 20, "AB", c.pulse);
    ASSERT_EQ(quads.size(), 4U);
    EXPECT_EQ(quads[0].colours[0][3], c.alpha) << c.pulse;
    EXPECT_EQ(quads[0].flags, kHudGlow);
    EXPECT_EQ(quads[0].x, 8.0F);
    EXPECT_EQ(quads[2].colours[0], (HudColour{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(quads[3].x, 18.0F);
  }
}

}  // namespace
}  // namespace zef::core
