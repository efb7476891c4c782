/*
 * Checks the 2D layer drawn over the game: console menu pages, their clock and gliding icon, side
 * bars, the character select flow, message boxes, the attract pictures and the inventory. The
 * first tests call the building blocks directly and look at the quads they return. The ComposeHud
 * tests fill a world with the resources that compose_hud reads, call it as a frame would, and
 * inspect the HudSprite entities and the MenuIcon it leaves behind. State such as the page clock
 * and the open message box carries over between calls, so the order of steps within a test
 * matters.
 */
#include "zef/client/present/compose_hud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "zef/client/app/message_box.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/client/app/tick_reactions.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/time.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/menu_hud.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::play {
namespace {

namespace page = client::menu::page;

// Seconds in one frame at 59.94 Hz. Clocks that count console frames grow by about 1.0 for a step
// of this length.
constexpr float kFrame = 1.0f / 59.94f;

namespace mt = testkit::menu_test;

// A front end with the small menu HUD, a menu style and one console page
// of entries "AB", "CD", "EF" (the second the quit item, id 38) that has a
// cursor.
FrontEnd page_front(const std::string& name, client::menu::ScreenKind screen) {
  FrontEnd front;
  front.hud = mt::menu_hud({}, {"empty_bar", "pink_bar", "marker_left", "marker_right", "slider",
                                "AAAWHITE", "BUTTON_U", "BUTTON_L", "BUTTON_R", "BUTTON_D"});
  core::MenuStyle style;
  style.font = 1;
  style.rgb_text = 0x204060;
  style.icon_time = 8;
  front.optmenu_layout = style;
  core::MenuLayout layout;
  layout.x = 100;
  // The list starts at y 40 and its rows are 16 high, so the entries are drawn at 40, 56 and 72.
  // The tests pick rows by these numbers.
  layout.y = 40;
  layout.scale = mt::bits(1.0f);
  layout.normal_rgb = {0x10, 0x20, 0x30};
  layout.aux_text = ">";
  layout.box_x = layout.box_y = layout.box_width = layout.box_height = -1;
  for (const char* label : {"AB", "CD", "EF"}) layout.entries.emplace_back().label = label;
  layout.entries[1].id = 38;
  front.rom_menus[name] = layout;
  front.menu.screen.kind = std::move(screen);
  return front;
}

// The stores and flags compose_hud reads, outside a level with no menu open.
void add_hud_resources(engine::World& world) {
  world.insert_resource(engine::ImageStore{});
  world.insert_resource(engine::MeshStore{});
  world.insert_resource(engine::AssetStore<client::render::BlitMaterial>{});
  world.insert_resource(InLevel{});
  world.insert_resource(MenuFlags{});
  world.insert_resource(HudWidth{});
}

std::vector<mt::Row> rows_at(const std::vector<core::HudItem>& quads, float y) {
  std::vector<mt::Row> out;
  for (const mt::Row& r : mt::rows(quads)) {
    // The exact float comparison holds because the row positions used here are small whole
    // numbers.
    if (r.y == y) out.push_back(r);
  }
  return out;
}

TEST(ConsolePage, ItemStatesComeFromTheMenu) {
  // The quit item of the level's pause page is dimmed while quitting is blocked.
  FrontEnd front = page_front("game_menu", page::Paused{.tower = false, .at = 0});
  // y 56 is the second entry, the quit item. The page is built twice from the same front end, with
  // just the blocked flag changed between.
  const auto open = rows_at(console_page(front, "game_menu", 0, 100).quads, 56.0f);
  front.menu.quit_level_blocked = true;
  const auto blocked = rows_at(console_page(front, "game_menu", 0, 100).quads, 56.0f);
  ASSERT_EQ(open.size(), 1u);
  ASSERT_EQ(blocked.size(), 1u);
  EXPECT_EQ(blocked[0].text, "CD");
  EXPECT_EQ(open[0].colour[3], 0x80) << "opaque";
  EXPECT_LT(blocked[0].colour[3], open[0].colour[3]) << "dimmed";

  // The audio page's first two rows carry the music and sound sliders.
  front = page_front("audio_options", page::Audio{});
  // The two ends of the range: 255 fills the slider to 264 units, and 0 still leaves a bar 1 unit
  // wide.
  front.menu.music = 255;
  front.menu.sound = 0;
  const auto audio = console_page(front, "audio_options", 0, 100).quads;
  const auto bars = mt::quads_of(front.hud, audio, "pink_bar");
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].width, 264.0f);
  EXPECT_EQ(bars[1].width, 1.0f);

  // The stereo switch (id 25): mono puts the arrow after the label, stereo
  // after the value.
  front = page_front("audio_options", page::Audio{});
  // The third entry, drawn at y 72. The tilde in the expected texts stands for the arrow.
  core::MenuEntry& stereo = front.rom_menus["audio_options"].entries[2];
  stereo.id = 25;
  stereo.value = "GH";
  for (const auto& [on, text] : {std::pair{0u, "EF~GH"}, std::pair{1u, "EFGH~"}}) {
    front.menu.options.stereo = on;
    const auto row = rows_at(console_page(front, "audio_options", 0, 100).quads, 72.0f);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].text, text) << on;
  }

  // An option page marks the option's current value.
  front =
      page_front("compass_options", page::Choice{.key = "compass_options", .at = 0, .back = {}});
  // Two entries are left, one for each value of the option. The cursor stays on entry 1 in both
  // rounds, so a mark on "AB" shows that it follows the option and not the cursor.
  front.rom_menus["compass_options"].entries.resize(2);
  for (const std::uint32_t compass : {0u, 1u}) {
    front.menu.options.compass = compass;
    std::vector<std::string> texts;
    for (const mt::Row& r : mt::rows(console_page(front, "compass_options", 1, 100).quads)) {
      texts.push_back(r.text);
    }
    const std::vector<std::string> expected = compass == 0 ? std::vector<std::string>{"AB~", "CD"}
                                                           : std::vector<std::string>{"AB", "CD~"};
    EXPECT_EQ(texts, expected) << compass;
  }

  // The screen page adds its corner marks and arrows; other pages do not.
  front = page_front("screen_options", page::Screen{});
  EXPECT_EQ(mt::quads_of(front.hud, console_page(front, "screen_options", 0, 100).quads, "BUTTON_U")
                .size(),
            1u);
  // The audio quads were built with an earlier front end, but page_front makes the same HUD each
  // time, so looking them up in the current one still works.
  EXPECT_TRUE(mt::quads_of(front.hud, audio, "BUTTON_U").empty());
}

TEST(ConsolePage, HintPageTitleAndTextAndTheIconPlace) {
  // List 0 has a fixed title and ignores hint_title. List 1 shows hint_title, and without one it
  // draws no title.
  struct Case {
    std::size_t list;
    std::optional<std::string> hint_title;
    std::string title;
  };
  for (const Case& c :
       {Case{0, "Other", "A Hint for You"}, Case{1, "Other", "Other"}, Case{1, std::nullopt, ""}}) {
    FrontEnd front = page_front("hint_general_menu", page::HintText{.list = c.list, .at = 0});
    mt::add_sprite_image(front.hud, "BACKDROP");
    core::MenuLayout& layout = front.rom_menus["hint_general_menu"];
    // With the entries gone, the rows that remain are the title and the hint's own lines. The line
    // break in "X\nYZ" makes two rows.
    layout.entries.clear();
    layout.backdrop = "BACKDROP";
    layout.box_y = 20;  // the title above the hint text
    front.menu.hint_lists = {{"X\nYZ"}, {"X\nYZ"}};
    front.menu.hint_title = c.hint_title;
    std::vector<std::string> texts;
    for (const mt::Row& r : mt::rows(console_page(front, "hint_general_menu", 0, 100).quads)) {
      texts.push_back(r.text);
    }
    std::vector<std::string> expected{"X", "YZ"};
    std::string title = c.title;
    std::erase(title, ' ');  // a blank draws no glyph
    if (!title.empty()) expected.insert(expected.begin(), title);
    EXPECT_EQ(texts, expected) << c.list;
  }

  // The icon stands at the cursor's entry: the list starts at y 40, rows 16 high.
  FrontEnd front = page_front("title_menu", page::Title{.at = 2});
  const auto icon = console_page(front, "title_menu", 2, 0).icon;
  ASSERT_TRUE(icon);
  // The second member is the y of the row's middle: 40 + 32 + 8 = 80 for entry 2.
  EXPECT_EQ(icon->second, 40 + 2 * 16 + 8);
  front.rom_menus["title_menu"].aux_text.reset();
  EXPECT_FALSE(console_page(front, "title_menu", 2, 0).icon) << "no cursor text, no icon";
  front.optmenu_layout.reset();
  EXPECT_TRUE(console_page(front, "title_menu", 2, 0).quads.empty()) << "no style, no menu";
}

TEST(PageClock, RestartsOnAPageChangeOnly) {
  FrontEnd front;
  struct Step {
    std::optional<std::string> page;
    float expected;  // console frames after the step
  };
  // A change of page sets the clock back before the frame is added, so the first reading is 1 and
  // not 0. Having no page counts as a page too: it restarts the clock once and then lets it run.
  const std::vector<Step> steps{{"title_menu", 1.0f}, {"title_menu", 2.0f}, {"title_options", 1.0f},
                                {std::nullopt, 1.0f}, {std::nullopt, 2.0f}, {"title_menu", 1.0f}};
  for (const Step& s : steps) {
    advance_page_clock(front, s.page, kFrame);
    EXPECT_NEAR(front.page_clock, s.expected, 1e-4f) << s.page.value_or("none");
    EXPECT_EQ(front.page_key, s.page);
  }
}

TEST(SideBars, BlackBarsBesideTheConsolePictureOnAWideView) {
  core::HudItem transition;
  transition.colours.fill({90, 80, 70, 100});
  transition.depth = 3.0f;
  transition.flags = 0x10;
  const core::SpriteRef white{1, 4, 2};
  // The picture is 512 wide, so a view of 682.7 leaves (682.7 - 512) / 2 = 85.35 on each side. One
  // bar ends at x 0 and the other starts at 512.
  const auto bars = side_bars(transition, 682.7f, white);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_NEAR(bars[0].width, 85.35f, 1e-3f);
  EXPECT_NEAR(bars[0].x, -85.35f, 1e-3f);
  EXPECT_EQ(bars[1].x, 512.0f);
  for (const core::HudItem& bar : bars) {
    EXPECT_EQ(bar.height, 384.0f);
    EXPECT_EQ(bar.y, 0.0f);
    EXPECT_EQ(bar.sprite, white);
    // The colour turns black but the alpha stays the transition's 100, so the bars are as strong
    // as the transition itself. Depth and flags are taken over in the same way.
    EXPECT_EQ(bar.colours[2], (core::HudColour{0, 0, 0, 100}));
    EXPECT_EQ(bar.depth, 3.0f);
    EXPECT_EQ(bar.flags, 0x10u);
    EXPECT_FALSE(bar.mask);
    EXPECT_EQ(std::tie(bar.u0, bar.u1, bar.v0, bar.v1), std::make_tuple(0.0f, 1.0f, 0.0f, 1.0f));
  }
  EXPECT_TRUE(side_bars(transition, 512.0f, white).empty()) << "no bars at 4:3";
  // The lowest flag bit suppresses the bars even on the wide view that had them above.
  transition.flags |= 1;
  EXPECT_TRUE(side_bars(transition, 682.7f, white).empty());
}

TEST(FrontQuads, ImageAndMaskNumbersRaisedBy100) {
  core::HudItem q;
  q.sprite = {1, 0, 3};
  q.mask = core::HudMask{2, 5, 0, 0, 1, 1};
  // The list already has an item, so the appended quad lands at index 1 and the earlier one must
  // stay. Image 0 becomes 100 and mask image 2 becomes 102, while the frame numbers 3 and 5 are
  // kept.
  std::vector<core::HudItem> out(1);
  append_front_quads(out, std::vector{q});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].sprite, (core::SpriteRef{1, 100, 3}));
  EXPECT_EQ(out[1].mask->image, 102);
  EXPECT_EQ(out[1].mask->frame, 5);

  // A quad whose mask-flag word is 2 ends the list.
  core::HudItem end;
  end.ends_list = true;
  append_front_quads(out, std::vector{q, end, q});
  // Two items plus the first q make 3. Neither the end marker nor the q behind it is appended.
  EXPECT_EQ(out.size(), 3u);
}

TEST(CloseInventory, BackToTheTowerPauseMenuAfterAbout15Frames) {
  FrontEnd front;
  front.menu.screen.kind = page::InventoryClose{};
  int frames = 0;
  // The limit of 100 turns a clock that stands still into a failed count instead of an endless
  // loop.
  while (std::holds_alternative<page::InventoryClose>(front.menu.screen.kind) && frames < 100) {
    // The last argument is empty outside network play, where the clock grows on each call. With a
    // value, it grows only when that value is true.
    close_inventory(front, kFrame, 1.0f, std::nullopt);
    ++frames;
  }
  EXPECT_EQ(frames, 16) << "the clock read before its growth passes 14 on the 16th frame";
  EXPECT_EQ(front.menu.screen.kind,
            (client::menu::ScreenKind{page::Paused{.tower = true, .at = 3}}));

  FrontEnd net;
  net.menu.screen.kind = page::InventoryClose{};
  close_inventory(net, kFrame, 1.0f, false);
  EXPECT_EQ(net.inventory_close, 0.0f) << "no growth on a network frame that did not step";
  close_inventory(net, kFrame, 1.0f, true);
  // The stepped call before this one and the growth in this call bring the clock to 2, and 2 x 3 =
  // 6.
  EXPECT_EQ(close_inventory(net, kFrame, 3.0f, true), 6.0f) << "the clock times the count";
}

TEST(MenuIconGlide, EightFramesToTheNextRowNeverPastIt) {
  MenuIcon icon;
  // The first call on a new page puts the icon straight at its target, y 100 and x 40, with no
  // glide. The last pair is handed through to icon.passed unchanged.
  glide_menu_icon(icon, "title_menu", 100, 40, 0, 8, kFrame, {7, 9});
  EXPECT_TRUE(icon.shown);
  EXPECT_EQ(std::tie(icon.x, icon.y, icon.step), std::make_tuple(40, 100, 0)) << "rests at first";
  EXPECT_EQ(icon.passed, (std::array<std::int32_t, 2>{7, 9}));

  // One row down (cursor 1, odd: the base angle is a half turn).
  std::vector<std::int32_t> rows;
  for (int f = 0; f < 10; ++f) {
    glide_menu_icon(icon, "title_menu", 116, 40, 1, 8, kFrame, {7, 9});
    rows.push_back(icon.y);
  }
  // The first frame starts the glide at the old row; the eighth reaches the new one.
  EXPECT_EQ(rows, (std::vector<std::int32_t>{100, 104, 106, 108, 110, 112, 114, 116, 116, 116}));
  EXPECT_FLOAT_EQ(icon.angle, 3.1415927f);

  // At a low frame rate the row jumps to the target and stays.
  glide_menu_icon(icon, "title_menu", 132, 40, 0, 8, kFrame, {});
  for (int f = 0; f < 3; ++f) {
    // Half a second is about 30 frames, far more than the 8 of the glide, so without a bound the
    // icon would run past y 132.
    glide_menu_icon(icon, "title_menu", 132, 40, 0, 8, 0.5f, {});
    EXPECT_LE(icon.y, 132);
  }
  EXPECT_EQ(icon.y, 132);

  // Another page restarts the glide.
  icon.seconds = 5.0f;
  glide_menu_icon(icon, "title_options", 50, 40, 0, 8, kFrame, {});
  EXPECT_EQ(icon.page, "title_options");
  EXPECT_EQ(icon.y, 50);
  EXPECT_FLOAT_EQ(icon.seconds, kFrame);
}

TEST(SelectFlow, DrawnOnTheSelectScreensOnlyAndOnlyWithItsMenu) {
  // The same menu is loaded for each screen, so the Title row is empty because of its screen and
  // not for want of a menu.
  struct Case {
    client::menu::ScreenKind screen;
    bool drawn;
  };
  const std::vector<Case> cases{{page::Select{.at = 0}, true},
                                {page::Class{.at = 1}, true},
                                {page::Colour{.klass = 1, .at = 2}, true},
                                {page::Name{.klass = 1, .colour = 2, .name = "AB"}, true},
                                {page::Title{}, false}};
  for (const Case& c : cases) {
    FrontEnd front = page_front("sel_def_menu", c.screen);
    EXPECT_EQ(!select_flow(front, 200).empty(), c.drawn) << c.screen.index();
    // Taking the menu away leaves nothing to draw, even on the select screens.
    front.rom_menus.clear();
    EXPECT_TRUE(select_flow(front, 200).empty()) << "no sel_def_menu: " << c.screen.index();
  }
}

TEST(ComposeHud, ConsolePageShowsTheMenuIconAtItsCursor) {
  engine::World world;
  add_hud_resources(world);
  world.insert_resource(MenuIcon{});
  world.insert_resource(page_front("title_menu", page::Title{.at = 1}));

  // No PlayState is inserted: outside a level compose_hud has to work from the front end alone.
  compose_hud(world);
  const MenuIcon& icon = world.resource<MenuIcon>();
  EXPECT_TRUE(icon.shown);
  EXPECT_EQ(icon.page, "title_menu");
  // Entry 1 is one row below the top, so the middle of its row is 40 + 16 + 8 = 64.
  EXPECT_EQ(std::tie(icon.x, icon.y), std::make_tuple(100, 40 + 16 + 8));

  // The screen changes in the same world, so this checks that an icon already shown is taken down
  // again.
  world.resource_mut<FrontEnd>().menu.screen.kind = page::Select{};
  compose_hud(world);
  EXPECT_FALSE(world.resource<MenuIcon>().shown) << "a page without a console menu";
}

// Negative values become 0, fractions are cut off, and a value too large for 32 bits stops at
// 2147483647. The bounds matter because converting an out-of-range float to an integer is
// undefined in C++.
TEST(WholeFrames, Saturates) {
  EXPECT_EQ(whole_frames(-3.0f), 0);
  EXPECT_EQ(whole_frames(14.9f), 14);
  EXPECT_EQ(whole_frames(1e12f), 2147483647);
}

// A package of `count` 1 x 1 bitmaps of the value 77: frames 0 to count - 1
// of every image.
client::LoadedPackage one_bitmap_package(std::size_t count = 1) {
  testkit::ObjectsFileBuilder objects;
  testkit::TexturesBuilder textures;
  for (std::size_t i = 0; i < count; ++i) {
    // textures.add stores the one-byte image and returns its offset, so each bitmap refers to data
    // of its own.
    objects.bitmap({.format = 130, .data_offset = textures.add({77}), .size_a = 1, .size_b = 1});
  }
  return {*formats::objects::parse(objects.build().bytes),
          *formats::texdef::parse(testkit::TexDefFileBuilder{}.build()),
          textures.bytes(),
          {},
          {}};
}

// The scales of the HUD quads shown, in slot order.
std::vector<engine::Vec3> shown_quads(engine::World& world) {
  // The query gives no promise about order, so the map sorts by slot. That lets the result be
  // compared item by item with a sorted list of quads.
  std::map<std::uint64_t, engine::Vec3> by_slot;
  for (auto [sprite, transform, visibility] :
       world.query<const HudSprite&, const engine::Transform&, const engine::Visibility&>()) {
    // Sprites can stay in the world while hidden, and counting those would report quads that are
    // not on screen.
    if (visibility != engine::Visibility::kHidden) by_slot.emplace(sprite.slot, transform.scale);
  }
  std::vector<engine::Vec3> out;
  for (const auto& [slot, scale] : by_slot) out.push_back(scale);
  return out;
}

// A scroll page that a tick asks for is drawn over the game: first through
// the ring, then as the parchment box with its text and the button prompt.
TEST(ComposeHud, AScrollPageOfATickIsDrawnInItsBox) {
  engine::World world;
  add_hud_resources(world);
  FrontEnd front;
  // The ring's images have 22 frames, so the package has to provide frames 0 to 21.
  front.front_packages.push_back(one_bitmap_package(22));
  front.attract_step = AttractStep{attract_step::Picture{}, nullptr, false};
  world.insert_resource(std::move(front));
  PlayState play;
  play.game = testkit::make_game();
  play.game.hud = mt::menu_hud({}, {"Scroll_A", "BUTTON_TRI"});
  mt::add_sprite_image(play.game.hud, "greenCircTrans", 22);
  mt::add_sprite_image(play.game.hud, "greenCircTransM", 22);
  formats::TextRom rom;
  rom.fonts = {"F"};
  // The name joins SCROLLS to the "FOREST" passed to react_to_events below, and the event selects
  // the line at index 1, "Go north".
  rom.definitions = {{.name = "SCROLLSFOREST", .lines = {"first", "Go north"}, .font_index = 0}};
  bool hints = false;
  std::string status;
  std::uint64_t total = 0;
  std::array<std::uint8_t, 4> flags{};
  // The reaction writes the new box through references into play, so play is moved into the world
  // only after this call.
  react_to_events(play.game, std::vector<core::GameEvent>{core::event::ScrollMessage{1, 1}},
                  {hints, status, play.error_line, total, flags, play.message_box},
                  {&rom, "FOREST"},
                  [](core::Game&, std::size_t) -> std::expected<void, std::string> { return {}; });
  ASSERT_TRUE(play.message_box);
  world.insert_resource(std::move(play));

  // The box's quads, with the line of the button's keys under its prompt
  // when `keys`.
  const auto expected_scales = [&world](bool keys = true) {
    // Built anew from the box's present state on each call, so the same helper serves before and
    // after the ticks. It needs an open box, since it dereferences message_box.
    const PlayState& p = world.resource<PlayState>();
    const core::hud::MessageBox view = message_box_view(*p.message_box);
    std::vector<core::HudItem> items = core::hud::message_box_items(p.game.hud, view);
    if (keys) {
      std::ranges::move(
          box_key_hint_items(p.game.hud, view, client::controls::default_bindings()),
          std::back_inserter(items));
    }
    std::vector<engine::Vec3> out;
    // sorted_quads puts the items in drawing order, which is the slot order that shown_quads
    // returns.
    for (const core::HudItem& q : sorted_quads(items)) out.emplace_back(q.width, q.height, 1.0f);
    return out;
  };
  compose_hud(world);
  const std::vector<engine::Vec3> ring = shown_quads(world);
  EXPECT_EQ(ring, expected_scales());
  // The box, seven glyphs of "Go north" and the ring; no prompt yet.
  EXPECT_EQ(ring.size(), 1u + 7u + 1u);
  // The button of the prompt is the 20 x 20 quad. It is absent while the ring is still opening and
  // appears once below.
  EXPECT_EQ(std::ranges::count(ring, engine::Vec3(20.0f, 20.0f, 1.0f)), 0);

  // A second of input ticks without a press: the ring has opened.
  const std::array<core::PadStatus, core::kPorts> no_pads{};
  run_input_ticks(world.resource_mut<PlayState>(), no_pads, 1.0f);
  // The box must still be open without a press, and expected_scales relies on it.
  ASSERT_TRUE(world.resource<PlayState>().message_box);
  compose_hud(world);
  const std::vector<engine::Vec3> open = shown_quads(world);
  EXPECT_EQ(open, expected_scales());
  EXPECT_EQ(std::ranges::count(open, engine::Vec3(20.0f, 20.0f, 1.0f)), 1) << "the button";
  EXPECT_GT(open.size(), ring.size()) << "the prompt's text";
  EXPECT_GT(open.size(), expected_scales(false).size()) << "the keys' line";

  // A gamepad's player reads the button alone.
  world.spawn(engine::Gamepad{});
  compose_hud(world);
  EXPECT_EQ(shown_quads(world), expected_scales(false));
}

// The attract script's title step shows the title picture and its prompt;
// another step without pictures of its own shows nothing.
TEST(ComposeHud, TheTitleStepDrawsTheTitleAndItsPrompt) {
  // Both rounds use the same images and the same PressStart screen. Only the attract step differs,
  // so it alone decides whether the title is drawn.
  for (const bool title : {true, false}) {
    engine::World world;
    add_hud_resources(world);
    FrontEnd front;
    front.hud = mt::menu_hud({}, {"TITLE00", "TITLE01", "TITLE02", "TITLE03"});
    for (int i = 0; i < 3; ++i) front.front_packages.push_back(one_bitmap_package());
    for (int i = 0; i < 2; ++i) front.screen_packages.push_back(one_bitmap_package());
    front.attract_step = title ? AttractStep{attract_step::FlybyStep{}, nullptr, false}
                               : AttractStep{attract_step::Picture{}, nullptr, false};
    front.menu.screen.kind = page::PressStart{};
    world.insert_resource(std::move(front));
    compose_hud(world);
    const std::size_t shown = shown_quads(world).size();
    if (title) {
      // A lower bound, because the prompt may add quads to the four of the picture.
      EXPECT_GE(shown, 4u) << "the picture's four quarters";
    } else {
      EXPECT_EQ(shown, 0u);
    }
  }
}

// The pause menu's inventory runs its swirl at the tables' SWIRL_RATE: at
// rate 2 the pieces have come to rest after about 1.2 s of the page, at
// rate 1 they still swirl in.
TEST(ComposeHud, TheInventorySwirlsAtItsRate) {
  for (const std::uint32_t rate : {2u, 1u}) {
    engine::World world;
    add_hud_resources(world);
    world.resource_mut<InLevel>().value = true;
    world.resource_mut<MenuFlags>().paused = true;
    core::HudTables tables;
    core::HudPiece bag;
    bag.name = "BAG";
    bag.words[0] = 10;  // x
    bag.words[1] = 20;  // y
    tables.i_pieces = {bag};
    tables.swirl_mult = 100;
    tables.swirl_rate = rate;
    FrontEnd front;
    front.hud = mt::menu_hud(std::move(tables), {"BAG"});
    for (int i = 0; i < 2; ++i) front.front_packages.push_back(one_bitmap_package());
    front.menu.screen.kind = page::Inventory{};
    world.insert_resource(std::move(front));
    PlayState play;
    play.game = testkit::make_game();
    // The inventory gives a column to a player in play, so this is set before the first frame.
    play.game.players[0].set_i32(252, 1);  // in play
    world.insert_resource(std::move(play));
    engine::Time time;
    // The time is advanced once and then left, so each of the five calls below reads the same 250
    // ms step. That is about 14.99 frames a call and 1.25 s in total.
    time.advance(std::chrono::milliseconds(250));
    world.insert_resource(time);
    for (int frame = 0; frame < 5; ++frame) compose_hud(world);  // 74 page frames

    bool at_rest = false;
    for (auto [sprite, transform, visibility] :
         world.query<const HudSprite&, const engine::Transform&, const engine::Visibility&>()) {
      if (visibility == engine::Visibility::kHidden) continue;
      // The bag's resting place: 16 x 8 at (10, 20) of player 1's column.
      at_rest = at_rest || (transform.scale == engine::Vec3(16.0f, 8.0f, 1.0f) &&
                            transform.translation.x == 10.0f + 8.0f - 256.0f &&
                            transform.translation.y == 192.0f - 20.0f - 4.0f);
    }
    // The same page time passes in both rounds. Rate 2 has brought the bag to its exact place, and
    // rate 1 must not have done so yet.
    EXPECT_EQ(at_rest, rate == 2) << rate;
  }
}

TEST(ComposeHud, AttractPictureDrawnFromTheFrontEndsImages) {
  engine::World world;
  add_hud_resources(world);
  // The icon starts shown, so the check at the end proves that compose_hud hid it.
  world.insert_resource(MenuIcon{.shown = true});
  FrontEnd front;
  front.front_packages.push_back(one_bitmap_package());
  front.attract_step = AttractStep{attract_step::Picture{}, nullptr, false};
  core::HudItem picture;
  picture.width = 512.0f;
  picture.height = 384.0f;
  picture.colours.fill({128, 128, 128, 128});
  // Image 0, frame 0 of the front end's own package, whose single bitmap holds the value 77.
  picture.sprite = {1, 0, 0};
  front.attract_items = {picture};
  world.insert_resource(std::move(front));

  compose_hud(world);

  int drawn = 0;
  for (auto [sprite, material, visibility] :
       world.query<const HudSprite&, const engine::MeshMaterial2d<client::render::BlitMaterial>&,
                   const engine::Visibility&>()) {
    ++drawn;
    EXPECT_EQ(visibility, engine::Visibility::kInherited);
    const auto& m =
        *world.resource<engine::AssetStore<client::render::BlitMaterial>>().get(material.material);
    ASSERT_TRUE(m.base_texture);
    // Byte 3 of the first pixel carries the bitmap's value, so the 77 shows that the texture
    // really came from the front end's package.
    EXPECT_EQ((*world.resource<engine::ImageStore>().get(*m.base_texture)->data)[3], 77);
  }
  EXPECT_EQ(drawn, 1);
  EXPECT_FALSE(world.resource<MenuIcon>().shown) << "no page: the icon rests hidden";
}

}  // namespace
}  // namespace zef::play
