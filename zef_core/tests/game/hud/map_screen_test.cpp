/*
 * Tests the level map screen, from the data that selects a map to the quads it draws. A level
 * record holds an index into the map records, map_layout turns a map record into a layout, and
 * start_map_screen puts that into a TransitionScreen together with its sounds. transition_screen
 * then draws one step, finding pictures by sprite name among the images that register_map_package
 * has filed. The last tests cover the buttons and texts that set_transition_screen keeps in the
 * HUD.
 */
#include "zef/core/game/hud/map_screen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/transition.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/menu_hud.hpp"

namespace zef::core::hud {
namespace {

namespace menu_test = zef::testkit::menu_test;

// Glow at (300, 40), dashes 1-3 at (10k, 20k), the fourth ending them.
formats::MapRecord map_record(float glow_x = 300.0F) {
  formats::MapRecord r{};
  r[0] = glow_x;
  r[1] = 40.0F;
  // Eight x, y pairs follow the two glow floats, pair i at 2 + 2i and 3 + 2i. x is -1 from the
  // fourth pair on, but y is still filled, so the layout test can tell a copied pair from a
  // skipped one.
  for (std::size_t i = 0; i < 8; ++i) {
    r[2 + 2 * i] = i < 3 ? 10.0F * static_cast<float>(i + 1) : -1.0F;
    r[3 + 2 * i] = 20.0F * static_cast<float>(i + 1);
  }
  return r;
}

formats::LevelEntry levl(std::uint16_t map_index) {
  formats::LevelEntry e;
  // Low byte first: 0x8001 is stored as 0x01 then 0x80.
  e.raw[92] = static_cast<std::uint8_t>(map_index & 0xFF);
  e.raw[93] = static_cast<std::uint8_t>(map_index >> 8);
  return e;
}

Game map_game() {
  Game game = testkit::GameBuilder().build();
  game.globals.vb_elapsed = 2;
  game.hud = menu_test::menu_hud();
  return game;
}

TEST(MapScreen, TheLevelRecordSelectsItsMapEntry) {
  formats::WorldData data;
  data.maps = {map_record(1.0F), map_record(2.0F)};
  // 0x8001 gives no map although its low bits would name entry 1. Index 2 is past the two maps and
  // level 5 past the five levels. Index 0 is a real entry, not a mark for none.
  data.levels = {levl(1), levl(0x8001), levl(2), levl(0), levl(0xFFFF)};
  const struct {
    const char* what;
    std::size_t level;
    std::optional<float> glow_x;
  } cases[] = {
      {"entry 1", 0, 2.0F},          {"top bit set", 1, std::nullopt},
      {"past MAPS", 2, std::nullopt}, {"entry 0", 3, 1.0F},
      {"all bits set", 4, std::nullopt}, {"past LEVL", 5, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entry = level_map_entry(data, c.level);
    ASSERT_EQ(entry.has_value(), c.glow_x.has_value());
    if (entry) {
      EXPECT_EQ((*entry)[0], *c.glow_x);
    }
  }
}

TEST(MapScreen, TheEntryBecomesTheLayout) {
  const MapLayout layout = map_layout(map_record());
  EXPECT_EQ(layout.kind, 1);
  EXPECT_EQ(layout.glow_x, 300.0F);
  EXPECT_EQ(layout.glow_y, 40.0F);
  EXPECT_EQ(layout.dashes[0], (std::pair{10.0F, 20.0F}));
  EXPECT_EQ(layout.dashes[2], (std::pair{30.0F, 60.0F}));
  EXPECT_EQ(layout.dashes[3], (std::pair{-1.0F, 80.0F}));
  // All eight pairs are carried over, end marks included; the layout is not cut at the first -1.
  EXPECT_EQ(layout.dashes[7], (std::pair{-1.0F, 160.0F}));
}

TEST(MapScreen, StartTakesTheEntryTheFlagAndTheSounds) {
  // The no-map flag sets plain and kind 0, yet the dashes still come from the entry. Without
  // sounds the speech stays at kind 0 with zeros, while the cue is passed on in each case.
  const struct {
    const char* what;
    bool entry;
    bool no_map_entry;
    MapSounds sounds;
    std::int32_t kind;
    TransitionSpeech speech;
  } cases[] = {
      {"map with sounds", true, false, std::pair{7, 9}, 1, {.kind = 1, .first = 7, .second = 9}},
      {"no-map flag", true, true, std::pair{7, 9}, 0, {.kind = 1, .first = 7, .second = 9}},
      {"no entry", false, false, std::nullopt, 0, {.kind = 0, .first = 0, .second = 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = map_game();
    const std::optional<formats::MapRecord> entry =
        c.entry ? std::optional(map_record()) : std::nullopt;
    const TransitionScreen s =
        start_map_screen(game, kMapScreenDuration, c.no_map_entry, "A1", entry, c.sounds, 4);
    EXPECT_EQ(game.globals.game_mode, game_mode::kLevelMap);
    EXPECT_EQ(s.map_name, "A1");
    EXPECT_EQ(s.countdown, kMapScreenDuration);
    EXPECT_EQ(s.plain, c.no_map_entry);
    EXPECT_EQ(s.layout.kind, c.kind);
    EXPECT_EQ(s.audio.speech, c.speech);
    EXPECT_EQ(s.audio.cue, 4);
    if (c.entry) {
      EXPECT_EQ(s.layout.dashes, map_layout(map_record()).dashes);
    }
  }
}

TEST(MapScreen, APackageIsFiledOnceAndItsPicturesFound) {
  Game game = map_game();
  HudImage pictures;
  pictures.name = "MAPS/levelA1";
  pictures.frames = {{.width = 256, .height = 256}, {.width = 32, .height = 16}};
  pictures.sprite_names = {{"map_A1_00", 0}, {"dash_A1_1", 1}};
  const std::size_t before = game.hud.images.size();

  // The result is the package's index in hud.images, equal to the image count before the call.
  // Filing the same package again returns that index and adds no second copy.
  const std::uint32_t image = register_map_package(game, pictures);
  EXPECT_EQ(image, before);
  EXPECT_EQ(find_sprite(game.hud, "dash_A1_1"), (SpriteRef{.valid = 1, .image = 1, .frame = 1}));
  EXPECT_EQ(register_map_package(game, pictures), image);
  EXPECT_EQ(game.hud.images.size(), before + 1);
}

TEST(MapScreen, AMapScreenDrawsTheFiledPictures) {
  Game game = map_game();
  HudImage pictures;
  pictures.name = "MAPS/levelA1";
  pictures.frames = {{.width = 256, .height = 256}};
  // The "A1" in the sprite name matches the map name given to start_map_screen; picture 02 is
  // drawn at (0, 256).
  pictures.sprite_names = {{"map_A1_02", 0}};
  register_map_package(game, pictures);
  TransitionScreen s = start_map_screen(game, kMapScreenDuration, false, "A1", map_record(),
                                        std::nullopt, 0);
  // Emptied so that the quads found below come from this one step.
  game.hud.overlay.clear();
  transition_screen(game, s);
  const auto quads = menu_test::quads_of(game.hud, game.hud.overlay, "map_A1_02");
  ASSERT_EQ(quads.size(), 1U);
  EXPECT_EQ(quads[0].x, 0.0F);
  EXPECT_EQ(quads[0].y, 256.0F);
  EXPECT_EQ(quads[0].width, 256.0F);
}

std::vector<TextItem> go_text() {
  TextItem go;
  go.text = "Go";
  go.x = 60;
  go.y = 24;
  return {go};
}

TEST(TransitionRecord, SettingAScreenReplacesItsButtonsAndTexts) {
  Game game = map_game();
  menu_test::add_sprite_image(game.hud, "BUTTON_X");
  menu_test::add_sprite_image(game.hud, "BUTTON_TRI");
  TransitionScreen first;
  first.map_name = "first";
  const std::vector<TransitionButton> two = {{"BUTTON_X", 10, 20}, {"BUTTON_TRI", 40, 20}};
  const std::vector<TextItem> texts = go_text();
  set_transition_screen(game, first, two, texts);
  ASSERT_EQ(game.hud.transition, first);
  ASSERT_EQ(game.hud.transition_buttons.size(), 2U);
  const HudItem* x = slot_item(game.hud, game.hud.transition_buttons[0]);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->sprite, find_sprite(game.hud, "BUTTON_X"));
  EXPECT_EQ(x->x, 10.0F);
  EXPECT_EQ(x->width, 32.0F);  // natural, doubled
  // Copied because the second call overwrites the list. The old slots must be empty afterwards, so
  // the new button may not reuse one of them.
  const std::vector<std::size_t> old = game.hud.transition_buttons;

  TransitionScreen second;
  second.map_name = "second";
  const std::vector<TransitionButton> one = {{"BUTTON_TRI", 5, 6}};
  set_transition_screen(game, second, one, {});
  EXPECT_EQ(game.hud.transition, second);
  for (const std::size_t slot : old) EXPECT_EQ(slot_item(game.hud, slot), nullptr);
  ASSERT_EQ(game.hud.transition_buttons.size(), 1U);
  EXPECT_EQ(slot_item(game.hud, game.hud.transition_buttons[0])->y, 6.0F);
  EXPECT_TRUE(game.hud.transition_texts.empty());
}

TEST(TransitionRecord, EveryStepShowsTheRecordsTexts) {
  Game game = map_game();
  const std::vector<TextItem> texts = go_text();
  set_transition_screen(game, TransitionScreen{}, {}, texts);
  TransitionScreen screen = start_transition(game, 120, true, "A1", MapLayout{}, {});
  for (int step = 0; step < 2; ++step) {
    // Clearing before each step means the text must be added anew every time. It is looked for at
    // the back because the stored texts follow whatever the screen itself writes.
    game.hud.texts.clear();
    transition_screen(game, screen);
    ASSERT_FALSE(game.hud.texts.empty());
    EXPECT_EQ(game.hud.texts.back(), texts.back());
  }
}

}  // namespace
}  // namespace zef::core::hud
