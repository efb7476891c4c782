/*
 * Follows the rune hunt's thermometer from level setup to drawing. setup_thermometer decides
 * whether the hunt is on and resets the column; rune_audio then turns the distance between camera
 * and rune into a column height and queues two spoken lines; draw_thermometer reads the stored
 * column. The order matters, since each stage works on state left in game.thermometer by the one
 * before. Each test starts from hunt_game, a state in which the hunt is on, and changes one thing.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../sound/sound_fixture.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/thermometer.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

constexpr std::size_t kClassProgress = 3312;
constexpr std::size_t kGameShards = 6692;
constexpr std::size_t kGameRunes = 6694;
constexpr std::size_t kRuneWorldWord = 3320;
constexpr std::int16_t kRuneBit = 3;
// The upper half of a handle picks the bank and the lower half the sound: 0x20033 is bank 2, entry
// 0x33. Both entries lie below the 0x40 sounds that speech_audio puts there.
constexpr std::int32_t kCloser = 0x20033;
constexpr std::int32_t kNear = 0x20034;

// Sound on with a speech bank holding both lines (one second each).
std::shared_ptr<const formats::AudioTable> speech_audio() {
  std::vector<std::vector<sound_test::NamedSound>> banks(3);
  for (int i = 0; i < 0x40; ++i) banks[2].push_back({"S" + std::to_string(i), 1.0F});
  return sound_test::make_audio(banks);
}

// World 3 in play with a rune item (bit 3) whose shard world (order entry 5)
// player 0 has done; setup points 10 apart (scale 1 / 7).
Game hunt_game() {
  Game game =
      testkit::GameBuilder().mode(0x4010).world(3).player(0, 1).player(1, 1).item(0).build();
  std::vector<ItemDef> defs(1);
  defs[0].set_i16(def_field::kValue, kRuneBit);
  game.items.defs = std::make_shared<const std::vector<ItemDef>>(defs);
  game.items.rune_item = 0;
  // The order maps each entry to its own number, so entry 5 is world 5 and the shard bit to set is
  // 1 << 5.
  game.world_order = {0, 1, 2, 3, 4, 5, 6};
  game.players[0].set_u16(kGameShards, 1U << 5);
  game.sound.tables = SoundTables{};
  game.sound.tables->audio_table = speech_audio();
  game.camera.state = CameraState{};
  return game;
}

// Call this after changing the game, because the hunt's active flag is decided here from the
// players, world and mode of that moment.
void set_up(Game& game) {
  thermometer::setup_thermometer(game, {0.0F, 0.0F, 0.0F}, {10.0F, 0.0F, 0.0F});
}

struct HuntCase {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(Game&);
  std::uint8_t active;
};

TEST(Thermometer, TheHuntIsOnOnlyForARuneNobodyHolds) {
  const std::vector<HuntCase> cases = {
      {"shard world done, rune missing", [](Game&) {}, 1},
      {"shard world done by player 1 in class 2",
       [](Game& g) {
         // Player 0's bit is cleared first so that the hunt can be on only through player 1. Class
         // blocks are 180 bytes apart, which puts class 2 at 3312 + 360 = 3672.
         g.players[0].set_u16(kGameShards, 0);
         g.players[1].set_i32(player_field::kCharacter, 2);
         g.players[1].set_u16(kClassProgress + 2 * 180, 1U << 5);
       },
       1},
      {"no rune in the level", [](Game& g) { g.items.rune_item.reset(); }, 0},
      {"rune held by player 1", [](Game& g) { g.players[1].set_u16(kGameRunes, 1U << kRuneBit); },
       0},
      {"shard world not done", [](Game& g) { g.players[0].set_u16(kGameShards, 1U << 4); }, 0},
      {"shard world done by an absent player",
       [](Game& g) { g.players[0].set_i32(player_field::kPlayState, 0); }, 0},
      {"not a level mode", [](Game& g) { g.globals.game_mode = 0x8008; }, 0},
      {"rune world, its rune bit set",
       [](Game& g) {
         // World 8 takes another path: the shard bit that hunt_game gave player 0 no longer
         // suffices, as the last case shows, and bit 12 of a player's rune world word decides.
         g.globals.cur_world = 8;
         g.players[1].set_u16(kRuneWorldWord, 0x1000);
       },
       1},
      {"rune world without it", [](Game& g) { g.globals.cur_world = 8; }, 0},
  };
  for (const HuntCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = hunt_game();
    c.change(game);
    set_up(game);
    EXPECT_EQ(game.thermometer.active, c.active);
    // The column is reset to empty whether or not the hunt is on; 0.7890625 is 101 / 128.
    EXPECT_EQ(game.thermometer.column_top, 102);
    EXPECT_EQ(game.thermometer.column_height, 27);
    EXPECT_EQ(game.thermometer.texture_top, 0.7890625F);
  }
}

struct ReadingCase {
  float distance;
  std::int32_t top;
  std::int32_t height;
  float texture_top;
};

TEST(Thermometer, TheColumnRisesAsTheCameraNearsTheRune) {
  const std::vector<ReadingCase> cases = {
      {3.0F, 29, 100, 28.0F / 128.0F},  // within 8 units: full
      {8.0F, 29, 100, 28.0F / 128.0F},
      {11.5F, 84, 45, (101.0F - 18.25F) / 128.0F},  // h 0.5: l 0.75, fill 18.25
      {500.0F, 102, 27, 101.0F / 128.0F},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.distance);
    Game game = hunt_game();
    set_up(game);
    game.items.rune_item_pos = {4.0F, 1.0F, -2.0F};
    // The eye differs from the rune along z alone, so the distance equals the case's number
    // exactly.
    game.camera.state->eye_point = {4.0F, 1.0F, -2.0F + c.distance};
    thermometer::rune_audio(game);
    EXPECT_EQ(game.thermometer.column_top, c.top);
    EXPECT_EQ(game.thermometer.column_height, c.height);
    EXPECT_FLOAT_EQ(game.thermometer.texture_top, c.texture_top);
  }
}

std::vector<std::int32_t> speech_handles(const Game& game) {
  std::vector<std::int32_t> out;
  for (const QueuedSound& s : game.sound.queue.rows[kSpeechRow]) out.push_back(s.handle);
  return out;
}

TEST(Thermometer, EachLineIsOfferedOncePerLevel) {
  Game game = hunt_game();
  set_up(game);
  // l = 1 - (1 - h)^2 with h = (D - 8) / 7: D 100 far, 10 gives l 0.49,
  // 9 gives 0.27, 8.5 gives 0.14, 8.05 gives 0.014.
  const std::vector<std::pair<float, std::vector<std::int32_t>>> walk = {
      {100.0F, {}},
      {10.0F, {}},
      {8.5F, {kCloser}},
      {9.0F, {kCloser}},
      {8.5F, {kCloser}},
      {8.05F, {kCloser, kNear}},
      {3.0F, {kCloser, kNear}},
  };
  for (const auto& [distance, lines] : walk) {
    SCOPED_TRACE(distance);
    game.camera.state->eye_point = {0.0F, 0.0F, distance};
    thermometer::rune_audio(game);
    EXPECT_EQ(speech_handles(game), lines);
  }
  const QueuedSound& line = game.sound.queue.rows[kSpeechRow][0];
  EXPECT_EQ((std::array{line.positional, line.volume, line.pan, line.priority}),
            (std::array{0, 224, 127, 2}));
  // The one-second sound becomes 60 because queue lengths count ticks at 60 a second.
  EXPECT_EQ(line.length, 60.0F);
}

TEST(Thermometer, ALineRefusedByAFullRowIsNotOfferedAgain) {
  Game game = hunt_game();
  set_up(game);
  // Filling the row to its capacity makes the queue turn the new line away.
  game.sound.queue.rows[kSpeechRow].assign(kRowCapacity, QueuedSound{.handle = 1, .length = 1.0F});
  game.camera.state->eye_point = {0.0F, 0.0F, 8.5F};
  thermometer::rune_audio(game);
  // The flag records the attempt, not the success, so clearing the row afterwards does not bring
  // the line back.
  EXPECT_EQ(game.thermometer.closer_said, 1);
  game.sound.queue.rows[kSpeechRow].clear();
  thermometer::rune_audio(game);
  EXPECT_TRUE(speech_handles(game).empty());
  // The near line has its own flag and is still offered once the camera is close enough.
  game.camera.state->eye_point = {0.0F, 0.0F, 1.0F};
  thermometer::rune_audio(game);
  EXPECT_EQ(speech_handles(game), std::vector<std::int32_t>{kNear});
}

TEST(Thermometer, TheRunesCollectionEndsTheHuntAndItsDrawing) {
  Game game = hunt_game();
  HudImage image;
  image.name = "therm";
  image.frames = {{.width = 40, .height = 130}, {.width = 12, .height = 128}};
  // The numbers are indexes into frames, so THERMBASE takes the 40 by 130 frame and THERMCOL the
  // 12 by 128 one.
  image.sprite_names = {{"THERMBASE", 0}, {"THERMCOL", 1}};
  hud::add_image(game.hud, image);
  set_up(game);
  game.camera.state->eye_point = {0.0F, 0.0F, 5.0F};
  // At 5 units the column is full; this call must come before drawing, which uses the stored
  // values.
  thermometer::rune_audio(game);

  const std::vector<HudItem> items = thermometer::draw_thermometer(game);
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ((std::array{items[0].x, items[0].y, items[0].width, items[0].height, items[0].depth}),
            (std::array{392.0F, -1.0F, 40.0F, 130.0F, 63912.0F}));
  EXPECT_EQ(items[0].flags, 0xC00U);
  // The texture runs from 28 / 128 to 1, which is 100 rows of the 128-high frame on 100 pixels, so
  // the column is cropped rather than stretched.
  EXPECT_EQ((std::array{items[1].x, items[1].y, items[1].width, items[1].height, items[1].v0,
                        items[1].v1, items[1].depth}),
            (std::array{392.0F, 29.0F, 12.0F, 100.0F, 28.0F / 128.0F, 1.0F, 63911.0F}));

  game.items.rune_item.reset();
  thermometer::rune_audio(game);
  EXPECT_EQ(game.thermometer.active, 0);
  // Putting the rune back must not revive the hunt: rune_audio can end it but does not start it.
  game.items.rune_item = 0;
  thermometer::rune_audio(game);
  EXPECT_TRUE(thermometer::draw_thermometer(game).empty());
}

}  // namespace
}  // namespace zef::core
