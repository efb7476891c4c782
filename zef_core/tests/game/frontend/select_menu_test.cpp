/*
 * Checks the quads that the menu drawing code emits for a given style, layout and view. The tests
 * share one style and one three-entry layout, change a few fields, call the drawing function and
 * then look at the result either as rows of text or as the quads of a named sprite. Expected
 * positions follow from glyphs 8 wide and 16 high at scale 1 and from the screen centre at (256,
 * 192). Because the rows come back in drawing order, many checks index them directly, so an extra
 * or missing run of text shifts the later indices.
 */
#include "zef/core/game/frontend/select_menu.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "zef/testkit/menu_hud.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core {

namespace menu_test = zef::testkit::menu_test;
namespace {

using menu_test::bits;
using menu_test::menu_hud;
using menu_test::Row;
using menu_test::rows;

// The pulse tests depend on fade and fade_hold: 10 frames up, 10 down and 5 at rest give a period
// of 25. The fade tests depend on finish_frames, and the box tests on margin_x and margin_y, which
// are added on both sides.
MenuStyle style() {
  MenuStyle s;
  s.font = 1;
  s.margin_x = 10;
  s.margin_y = 6;
  s.margin_title = 4;
  s.margin_player = 30;
  s.fade = 10;
  s.fade_hold = 5;
  s.finish_frames = 30;
  s.scroll_z = bits(2.0F);
  s.rgb_text = 0x204060;
  s.msg_scale = bits(1.0F);
  s.optplyr_scale = bits(1.0F);
  s.hilite_scale = bits(0.5F);
  return s;
}

// Entries "AB", "CD", "EF" centred on 256, 20 high at scale 1.25.
MenuLayout layout(std::uint32_t flags = 0) {
  MenuLayout m;
  // A negative x centres the text on its absolute value. "AB" is 2 x 8 x 1.25 = 20 wide, so it
  // starts at 256 - 10 = 246.
  m.x = -256;
  // -1 asks for vertical centring on 192, while a value such as 40 is taken as the top of the
  // first entry.
  m.y = -1;
  m.scale = bits(1.25F);
  m.flags = flags;
  m.hint_y = 330;
  m.normal_rgb = {0x10, 0x20, 0x30};
  m.pulse_rgb = {0xF0, 0xE0, 0xD0};
  m.highlight_rgb = {0x00, 0x00, 0x00};
  // Negative box values are computed from the entries and margins. Zero counts as a given value,
  // so it cannot stand in for -1 here.
  m.box_x = m.box_y = m.box_width = m.box_height = -1;
  for (const char* label : {"AB", "CD", "EF"}) m.entries.emplace_back().label = label;
  return m;
}

// The view with the cursor away from every entry.
select::MenuView idle(std::int32_t clock = 100) {
  return {.cursor = 99, .clock = clock};
}

HudColour faded(std::uint32_t rgb, std::uint8_t alpha) {
  HudColour c = hud::console_colour(rgb);
  // Replaces only the alpha. 0x80 is the full strength in these tests, and a disabled entry gets
  // half of it, 64.
  c[3] = alpha;
  return c;
}

TEST(MenuList, EntriesCentreOnTheScreenAndStepByTheirHeight) {
  const HudState hud = menu_hud();
  MenuLayout m = layout();
  // The extra space goes below the entry that carries it, so entry 1 stays 20 under entry 0 and
  // only entry 2 moves down by 5.
  m.entries[1].extra = 5;
  const std::vector<Row> text = rows(select::menu_list_items(hud, style(), m, idle()));
  // H = 65: R = 192 - 32 = 160; entry 0 at 160, entry 1 at 180, entry 2 at 205.
  ASSERT_EQ(text.size(), 3U);
  const HudColour normal = faded(0x102030, 0x80);
  EXPECT_EQ(text[0], (Row{246, 160, "AB", normal, 10, 0}));
  EXPECT_EQ(text[1].y, 180.0F);
  EXPECT_EQ(text[2].y, 205.0F);

  const std::vector<Row> plain = rows(select::menu_list_items(hud, style(), layout(), idle()));
  EXPECT_EQ(plain[0].y, 162.0F);  // three entries of 20: 192 - 30
  m = layout();
  m.y = 40;
  EXPECT_EQ(rows(select::menu_list_items(hud, style(), m, idle()))[0].y, 40.0F);
}

TEST(MenuList, HintsShareTheBarInTheirOrder) {
  const HudState hud = menu_hud({}, {"BUTTON_TRI", "BUTTON_X", "BUTTON_L", "BUTTON_R"});
  struct Case {
    std::uint32_t flags;
    std::vector<std::pair<float, std::string>> labels;  // x centre, text
  };
  // The centres divide a width of 512 into one more part than there are hints: 512 / 3 = 170 for
  // two hints and 512 / 5 = 102 for four. kAccept adds no hint of its own, it changes the word
  // "Select" to "Accept".
  const std::vector<Case> cases = {
      {select::kHintBack | select::kHintSelect, {{170, "Back"}, {340, "Select"}}},
      {select::kHintBack | select::kHintSelect | select::kAccept, {{170, "Back"}, {340, "Accept"}}},
      {0xF, {{102, "Back"}, {204, "Change"}, {306, "Select"}, {408, "Center"}}},
  };
  for (const Case& c : cases) {
    MenuLayout m = layout(c.flags);
    // Without entries the only rows left are the hint labels, so their indices match the expected
    // list.
    m.entries.clear();
    const std::vector<HudItem> items = select::menu_list_items(hud, style(), m, idle());
    const std::vector<Row> text = rows(items);
    ASSERT_EQ(text.size(), c.labels.size()) << c.flags;
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(text[i].text, c.labels[i].second);
      const float half = static_cast<float>(c.labels[i].second.size() * 8 / 2);
      EXPECT_EQ(text[i].x, c.labels[i].first - half);
      EXPECT_EQ(text[i].y, 330.0F);
      EXPECT_EQ(text[i].colour, faded(0x204060, 0x80));
    }
    // The hints disappear from the first closing frame on, without waiting for a fade to end.
    const auto closing = select::menu_list_items(hud, style(), m, {.closing = 1});
    EXPECT_TRUE(closing.empty()) << c.flags;
  }
  // Icons of 32 right to left before the label: Back at 170 is 32 wide.
  MenuLayout m = layout(select::kHintBack | select::kHintChange);
  m.entries.clear();
  const std::vector<HudItem> items = select::menu_list_items(hud, style(), m, idle());
  const auto tri = menu_test::quads_of(hud, items, "BUTTON_TRI");
  ASSERT_EQ(tri.size(), 1U);
  // From the centre 170, take half the label (16), the icon (32) and a gap of 4, which gives 118.
  EXPECT_EQ(tri[0].x, 170.0F - 16 - 32 - 4);
  EXPECT_EQ(tri[0].y, 330.0F);
  EXPECT_EQ(tri[0].width, 32.0F);
  // "Change" at 340 counts only its first six bytes: l = -24.
  const auto left = menu_test::quads_of(hud, items, "BUTTON_L");
  const auto right = menu_test::quads_of(hud, items, "BUTTON_R");
  ASSERT_EQ(left.size(), 1U);
  ASSERT_EQ(right.size(), 1U);
  EXPECT_EQ(right[0].x, 340.0F - 24 - 32 - 4);
  // The icon nearest the label is placed first, so "BUTTON_R" stands at 280 and "BUTTON_L"
  // directly to its left at 248, with no gap between them.
  EXPECT_EQ(left[0].x, right[0].x - 32);
}

TEST(MenuList, FadesInWhenOpeningAndOutWhenClosing) {
  const HudState hud = menu_hud();
  struct Case {
    std::int32_t clock;
    std::int32_t closing;
    std::uint8_t alpha;  // 128 - fade / 2
  };
  // The fade runs from 255 to 0 over the 30 finish frames. At clock 15 it is 127, and 128 - 127 /
  // 2 = 65. The alpha bottoms out at 1, not 0, and a closing clock of 90, far past the end, still
  // gives 1.
  const std::vector<Case> cases = {{0, 0, 1},     {15, 0, 65},  {30, 0, 128}, {500, 0, 128},
                                   {500, 15, 65}, {500, 30, 1}, {0, 90, 1}};
  for (const Case& c : cases) {
    const select::MenuView view{.cursor = 99, .clock = c.clock, .closing = c.closing};
    const std::vector<Row> text =
        rows(select::menu_list_items(hud, style(), layout(select::kFades), view));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0].colour[3], c.alpha) << c.clock << " " << c.closing;
  }
  // Without the flag nothing fades.
  EXPECT_EQ(rows(select::menu_list_items(hud, style(), layout(), idle(0)))[0].colour[3], 0x80);
}

TEST(MenuList, SliderBarFollowsTheValueAndFadesUnlessHighlighted) {
  const HudState hud =
      menu_hud({}, {"empty_bar", "pink_bar", "marker_left", "marker_right", "slider"});
  struct Case {
    std::uint8_t value;
    std::size_t cursor;
    float pink;
    std::uint8_t empty_alpha;
    std::uint8_t marker_alpha;
  };
  // The bar is 264 wide at the full value 255. For 128 the share is 128 x 264 / 255 = 132.5,
  // expected as 132, and the value 0 still leaves a bar of width 1. The last case puts the cursor
  // on entry 1, which lifts both alphas to 128.
  for (const Case& c :
       std::vector<Case>{{0, 99, 1, 53, 78}, {255, 99, 264, 53, 78}, {128, 1, 132, 128, 128}}) {
    MenuLayout m = layout();
    m.x = 100;
    // Both sliders carry the same first number, yet a single pink bar is expected below, with the
    // width that belongs to the first one's value.
    const select::MenuView view{
        .sliders = {{1, c.value}, {1, 7}}, .cursor = c.cursor, .clock = 100};
    const std::vector<HudItem> items = select::menu_list_items(hud, style(), m, view);
    // Entry 1 at R = 182: the slider line is 20 below.
    const auto pink = menu_test::quads_of(hud, items, "pink_bar");
    const auto empty = menu_test::quads_of(hud, items, "empty_bar");
    const auto marker = menu_test::quads_of(hud, items, "marker_left");
    const auto knob = menu_test::quads_of(hud, items, "slider");
    ASSERT_EQ(pink.size(), 1U);
    ASSERT_EQ(empty.size(), 1U);
    EXPECT_EQ(pink[0].width, c.pink) << int{c.value};
    EXPECT_EQ(pink[0].y, 182.0F + 20 + 15);
    EXPECT_EQ(empty[0].width, 264.0F);
    EXPECT_EQ(empty[0].colours[0][3], c.empty_alpha);
    EXPECT_EQ(marker[0].x, 48.0F);
    EXPECT_EQ(marker[0].colours[0][3], c.marker_alpha);
    EXPECT_EQ(marker[0].width, 32.0F);  // natural
    // The left marker covers 48 to 80, and the knob sits at 80 plus the pink width, so it moves
    // with the end of the bar.
    EXPECT_EQ(knob[0].x, 80.0F + c.pink);
  }
}

TEST(MenuList, IconAdvancesEveryEightFramesAndWrapsAfterFive) {
  HudState hud = menu_hud();
  menu_test::add_sprite_image(hud, "ICON", 6);
  menu_test::add_sprite_image(hud, "SHORT", 2);
  struct Case {
    const char* icon;
    std::int32_t clock;
    std::uint16_t frame;
  };
  // The frame is the clock divided by 8. "ICON" has six images but returns to frame 0 at clock 40,
  // so its sixth is not reached. "SHORT" has two, and at clock 16 step 2 lies past its last image,
  // which gives frame 0 again.
  for (const Case& c : std::vector<Case>{{"ICON", 0, 0},
                                         {"ICON", 7, 0},
                                         {"ICON", 8, 1},
                                         {"ICON", 39, 4},
                                         {"ICON", 40, 0},
                                         {"SHORT", 8, 1},
                                         {"SHORT", 16, 0}}) {
    MenuLayout m = layout();
    m.icon = c.icon;
    m.icon_x = 5;
    m.icon_y = 6;
    m.icon_width = -1;
    m.icon_height = 12;
    const std::vector<HudItem> items = select::menu_list_items(hud, style(), m, idle(c.clock));
    const auto icon = menu_test::quads_of(hud, items, c.icon);
    ASSERT_EQ(icon.size(), 1U);
    EXPECT_EQ(icon[0].sprite.frame, c.frame) << c.icon << " " << c.clock;
    EXPECT_EQ(icon[0].height, 12.0F);
    EXPECT_EQ(icon[0].depth, 1.0F);
    EXPECT_TRUE(
        menu_test::quads_of(
            hud, select::menu_list_items(hud, style(), m, {.clock = c.clock, .hide_decor = true}),
            c.icon)
            .empty());
  }
}

TEST(MenuList, HighlightPulsesInScaleAndColour) {
  const HudState hud = menu_hud();
  struct Case {
    std::int32_t fade;
    std::int32_t clock;
    float width;  // of a glyph: 8 x 1.25 grown by a / U x 0.5
    HudColour colour;
  };
  const HudColour black = faded(0, 0x80);
  const HudColour pulse = faded(0xF0E0D0, 0x80);
  // With a the height of the pulse, the width is 10 x (1 + a / 10 x 0.5): 15 at a = 10 and 12.5 at
  // a = 5. The colour moves by the same share from highlight_rgb to pulse_rgb, so at a = 5 the red
  // part is half of 0xF0, 0x78.
  const std::vector<Case> cases = {
      {10, 0, 10, black},
      {10, 10, 15, pulse},                     // the top of the pulse
      {10, 15, 12.5F, faded(0x787068, 0x80)},  // a = 5: half way, rounded up
      {10, 22, 10, black},                     // resting
      {10, 25, 10, black},                     // a new period (T = 25)
      {0, 3, 10, black},                       // no pulse: finite scales
  };
  for (const Case& c : cases) {
    MenuStyle s = style();
    s.fade = c.fade;
    const std::vector<Row> text =
        rows(select::menu_list_items(hud, s, layout(), {.cursor = 1, .clock = c.clock}));
    ASSERT_EQ(text.size(), 3U);
    // With a fade of 0 the share a / U has a zero divisor, so this row must show that no infinity
    // or NaN reaches the glyph size.
    EXPECT_TRUE(std::isfinite(text[1].width));
    EXPECT_EQ(text[1].width, c.width) << c.fade << " " << c.clock;
    EXPECT_EQ(text[1].colour, c.colour) << c.fade << " " << c.clock;
    EXPECT_EQ(text[0].width, 10.0F);
  }
}

TEST(MenuList, DisabledEntryUnderTheCursorIsDrawnDimmed) {
  const HudState hud = menu_hud();
  MenuLayout m = layout();
  m.entries[1].mode = -1;
  m.entries[1].value = "V";
  // Clock 10 is the top of the pulse, where an enabled entry would be 15 wide. The width of 10
  // expected below therefore proves that a disabled entry does not pulse.
  const std::vector<Row> text =
      rows(select::menu_list_items(hud, style(), m, {.cursor = 1, .clock = 10}));
  ASSERT_EQ(text.size(), 4U);
  EXPECT_EQ(text[1].text, "CD");
  EXPECT_EQ(text[1].width, 10.0F);
  EXPECT_EQ(text[1].colour, faded(0x102030, 64));
  EXPECT_EQ(text[2].text, "V");  // the value keeps the menu fade
  EXPECT_EQ(text[2].colour, faded(0x102030, 0x80));
}

TEST(MenuList, ValuesAndArrowsFollowTheLabel) {
  const HudState hud = menu_hud();
  // After the start at 100 come the label (16), a gap of 4, the room of one glyph for the arrow
  // (8) and another gap of 4, giving 132. The centred case adds the same 32 to its own start, 256
  // - 8 = 248.
  EXPECT_EQ(select::value_x(1, 1.0F, hud.fonts, 100, "AB"), 100 + 16 + 4 + 8 + 4);
  EXPECT_EQ(select::value_x(1, 1.0F, hud.fonts, -256, "AB"), 248 + 32);
  // For font 40 the result is the bare centre, with neither a label width nor gaps added.
  EXPECT_EQ(select::value_x(40, 1.0F, hud.fonts, -256, "AB"), 256);

  MenuLayout m = layout();
  m.x = 100;
  m.scale = bits(1.0F);
  m.entries[0].kind = 1;
  m.entries[1].kind = 2;
  m.entries[1].value = "CD";
  m.entries[1].mode = 1;
  // Three entries of 16 make 48, so the first stands at 192 - 24 = 168. The arrow is part of the
  // run it follows: kind 1 puts it after the label, and kind 2 after the value.
  const std::vector<Row> text =
      rows(select::menu_list_items(hud, style(), m, {.cursor = 1, .clock = 0}));
  const HudColour normal = faded(0x102030, 0x80);
  const HudColour pulse = faded(0xF0E0D0, 0x80);
  const std::vector<Row> expected = {
      {100, 168, "AB~", normal, 8, 0},         // label and arrow: " ~" after 16
      {100, 184, "CD", faded(0, 0x80), 8, 0},  // highlighted at a = 0
      {132, 184, "CD~", pulse, 8, 0},          // the value at 132, its arrow after it
      {100, 200, "EF", normal, 8, 0},
  };
  EXPECT_EQ(text, expected);
}

TEST(MenuList, ChoiceTwiceGlowsTheSelectablePartFirst) {
  HudState hud = menu_hud({}, {"FONT32_GLOW"});
  MenuStyle s = style();
  s.choice_twice = true;
  MenuLayout m = layout();
  m.entries[1].value = "V";
  struct Case {
    std::int32_t mode;
    float glow_x;
    HudColour label;
  };
  // In mode 0 the label glows and takes the pulse colour; in mode 1 the glow moves to the value
  // and the label stays normal. The value starts at 286 because the label is 20 wide and the
  // spacing of 16 behind it grows to 20 at scale 1.25. The glow starts 2 further left.
  for (const Case& c : std::vector<Case>{{0, 246 - 2, faded(0xF0E0D0, 0x80)},
                                         {1, 286 - 2, faded(0x102030, 0x80)}}) {
    m.entries[1].mode = c.mode;
    const std::vector<HudItem> items =
        select::menu_list_items(hud, s, m, {.cursor = 1, .clock = 0});
    const std::vector<Row> text = rows(items);
    // Three labels, one value and one glow run make five. The glow comes before the label and the
    // value of its entry, so that both are drawn over it.
    ASSERT_EQ(text.size(), 5U);
    EXPECT_EQ(text[1].flags, kHudGlow);
    EXPECT_EQ(text[1].x, c.glow_x) << c.mode;
    // a = 0: q = 9 / 10 = 0, glow fade 127.
    EXPECT_EQ(text[1].colour, faded(0, 65));
    EXPECT_EQ(text[2].text, "CD");
    EXPECT_EQ(text[2].colour, c.label);
  }
}

TEST(MenuList, BackdropTitleAndCaption) {
  const HudState hud = menu_hud({}, {"BACKDROP", "FONT32_PARCH"});
  MenuLayout m = layout(select::kPlayerCaption | select::kParchment);
  m.backdrop = "BACKDROP";
  m.title = "T";
  m.title_scale = bits(1.0F);
  const std::vector<HudItem> items =
      select::menu_list_items(hud, style(), m, {.player = 2, .cursor = 99, .clock = 100});
  // Box: width 20 + 20, height 60 + 12, centred.
  EXPECT_EQ(select::menu_box(hud, style(), m), (hud::HudRect{236, 156, 40, 72}));
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].sprite, hud::find_sprite(hud, "BACKDROP"));
  EXPECT_EQ((std::array{items[0].x, items[0].y, items[0].width, items[0].height}),
            (std::array{236.0F, 156.0F, 32.0F, 16.0F}));  // natural size on negative box values
  EXPECT_EQ(items[0].depth, 1.0F);
  const std::vector<Row> text = rows(items);
  ASSERT_EQ(text.size(), 5U);
  // The title is centred like an entry, 256 - 4 = 252, and stands margin_title below the top of
  // the box, 156 + 4 = 160.
  EXPECT_EQ(text[0], (Row{252, 160, "T", faded(0x204060, 0x80), 8, 0}));
  EXPECT_EQ(text[1].colour, faded(0xFFFFFF, 0x80));  // entries on the parchment sheet are white
  // The player number in the view starts at 0, the one in the caption at 1.
  EXPECT_EQ(text[4].text, "Player3");
  EXPECT_EQ(text[4].x, 306.0F - 30);
  EXPECT_EQ(text[4].y, 186.0F);
  for (const HudItem& item : items) {
    if (menu_test::is_glyph(item)) {
      EXPECT_EQ(item.sprite, hud::find_sprite(hud, "FONT32_PARCH"));
    }
  }

  // Hidden decor keeps the title, drops the backdrop.
  const std::vector<HudItem> hidden =
      select::menu_list_items(hud, style(), m, {.cursor = 99, .clock = 100, .hide_decor = true});
  EXPECT_TRUE(menu_test::quads_of(hud, hidden, "BACKDROP").empty());
  EXPECT_EQ(rows(hidden)[0].text, "T");
}

TEST(MenuList, MenuBoxFromGivenOrComputedValues) {
  const HudState hud = menu_hud();
  struct Case {
    std::int32_t box_x, box_y, box_w, box_h, width, height;
    hud::HudRect box;
  };
  // A given width of 100 and height of 10 replace the measured size of the entries but still get
  // the margins: 120 by 22, centred at (196, 181). Box values that are not negative are used as
  // they stand, so a size of 0 gives an empty box on the centre.
  for (const Case& c : std::vector<Case>{
           {-1, -1, -1, -1, 0, 0, {236, 156, 40, 72}},
           {5, 6, 7, 8, 0, 0, {5, 6, 7, 8}},
           {-1, -1, -1, -1, 100, 10, {196, 181, 120, 22}},
           {-1, -1, 0, 0, 0, 0, {256, 192, 0, 0}},
       }) {
    MenuLayout m = layout();
    m.box_x = c.box_x;
    m.box_y = c.box_y;
    m.box_width = c.box_w;
    m.box_height = c.box_h;
    m.width = c.width;
    m.height = c.height;
    EXPECT_EQ(select::menu_box(hud, style(), m), c.box) << c.box_x << " " << c.width;
  }
}

TEST(MenuList, PlayerSelectMenuDrawsTheSlotsItemsWithThePrototype) {
  const HudState hud = menu_hud();
  SelectSlot slot;
  slot.cursor = 1;
  slot.input_timer = 100;
  MenuState menu;
  menu.layout.x = 40;
  menu.layout.y = 50;
  menu.layout.scale = bits(1.0F);
  menu.items = {{.text = "NEW"}, {.text = "OLD", .enabled = -1}};
  MenuState drawing;
  // Only the prototype sets the text colours, while position, scale and items come from the slot's
  // own menu. The expected rows therefore mix the two: x, y and glyph width from menu, colour from
  // drawing.
  drawing.layout = layout();
  const std::vector<Row> text =
      rows(select::player_select_items(hud, style(), slot, menu, drawing));
  ASSERT_EQ(text.size(), 2U);
  EXPECT_EQ(text[0], (Row{40, 50, "NEW", faded(0x102030, 0x80), 8, 0}));
  EXPECT_EQ(text[1].colour, faded(0x102030, 64));  // disabled under the cursor
}

}  // namespace
}  // namespace zef::core
