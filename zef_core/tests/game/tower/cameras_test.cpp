/*
 * Checks which camera slot the tower's rune, shard, lookout and crystal moves choose, which timers
 * they set, and what state remains when there is no game camera or the pose cannot be computed.
 * camera_game places transmitter i at x = i and lets each chosen slot name the transmitter of its
 * own number. After a move, moved_to can thus read the slot back from the x of the trigger
 * camera's eye. Every case builds its own game, so no move sees the timers of an earlier one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tower_fixture.hpp"
#include "zef/core/game/tower/tower.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace tower_test;
namespace tower_cam = tower::tower_cam;

// A tower with a game camera whose transmitter i stands at x = i; the given
// tower camera slots name transmitter `slot` each.
Game camera_game(std::initializer_list<std::size_t> slots) {
  Game game = tower_builder().build();
  game.camera.state = CameraState{};
  // Slot s names transmitter s, so a slot used in these tests has to be below 48.
  for (std::size_t i = 0; i < 48; ++i) {
    game.camera.state->transmitters.push_back(
        Transmitter{.pos = {static_cast<float>(i), 5.0F, 0.0F}, .pitch = 0.1F, .yaw = 0.2F});
  }
  for (const std::size_t s : slots) game.camera.tower_cams[s] = s;
  return game;
}

// The slot whose transmitter the last move went to; none when no move started.
std::optional<std::size_t> moved_to(const Game& game) {
  // The value 2 marks a started move. Without this check the eye's resting x would be taken for a
  // slot.
  if (game.globals.trig_cam_active != 2) return std::nullopt;
  // Small whole numbers are exact in a float, so the cast gives back the very slot: an eye at x =
  // 12.0 means slot 12.
  return static_cast<std::size_t>(game.trigger_cam.eye[0]);
}

// The three rune slots follow directly after kSlots, and the two shard slots come right behind
// them.
constexpr std::size_t kRune0 = tower_cam::kSlots;
constexpr std::size_t kRune1 = tower_cam::kSlots + 1;
constexpr std::size_t kRune2 = tower_cam::kSlots + 2;
constexpr std::size_t kShard3 = tower_cam::kSlots + 3;
constexpr std::size_t kShard4 = tower_cam::kSlots + 4;

TEST(TowerCameras, SlotChoice) {
  enum class Fn { Rune, Shard, Lookout };
  struct Case {
    Fn fn;
    std::int32_t choice;
    std::int32_t column;
    std::vector<std::size_t> slots;
    // Empty means that no move may start; delay and run are then expected to stay 0.
    std::optional<std::size_t> want;
    std::int32_t delay;  // trig_cam_delay when moved
    std::int32_t run;
  };
  // Each value is the first slot of a lookout row, and the column is added to it.
  const std::size_t row0 = tower_cam::kLookoutRows[0];
  const std::size_t row1 = tower_cam::kLookoutRows[1];
  const std::size_t row2 = tower_cam::kLookoutRows[2];
  // Runes and lookouts search downward from the choice and never upward: choice 2 tries 2, 1, 0,
  // while choice 1 skips a filled slot 2. Rune choice 7 acts like 2. For shards choice 1 prefers
  // the second slot, and choice 2 takes the first even when both are filled.
  const Case cases[] = {
      {Fn::Rune, 0, 0, {kRune0, kRune1, kRune2}, kRune0, 40, 300},
      {Fn::Rune, 2, 0, {kRune0}, kRune0, 40, 300},  // falls back to slot 0
      {Fn::Rune, 2, 0, {kRune0, kRune1}, kRune1, 40, 300},
      {Fn::Rune, 2, 0, {kRune0, kRune1, kRune2}, kRune2, 40, 300},
      {Fn::Rune, 1, 0, {kRune2}, std::nullopt, 0, 0},  // never slot 2: slot 0 is empty
      {Fn::Rune, 1, 0, {kRune0, kRune2}, kRune0, 40, 300},
      {Fn::Rune, 7, 0, {kRune2}, kRune2, 40, 300},
      {Fn::Shard, 1, 0, {kShard3, kShard4}, kShard4, 40, 300},
      {Fn::Shard, 1, 0, {kShard3}, kShard3, 40, 300},
      {Fn::Shard, 2, 0, {kShard3, kShard4}, kShard3, 40, 300},
      {Fn::Lookout, 2, 5, {row0 + 5, row1 + 5, row2 + 5}, row2 + 5, 1000000, 0},
      {Fn::Lookout, 2, 5, {row0 + 5, row1 + 5}, row1 + 5, 1000000, 0},
      {Fn::Lookout, 1, 5, {row0 + 5, row2 + 5}, row0 + 5, 1000000, 0},
      {Fn::Lookout, 0, 13, {row0 + 13}, row0 + 13, 1000000, 0},
      {Fn::Lookout, 0, 14, {row0 + 13}, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    Game game = camera_game({});
    for (const std::size_t s : c.slots) game.camera.tower_cams[s] = s;
    StepError e;
    if (c.fn == Fn::Rune) e = tower::rune_camera(game, c.choice);
    if (c.fn == Fn::Shard) e = tower::shard_camera(game, c.choice);
    if (c.fn == Fn::Lookout) e = tower::lookout_camera(game, c.choice, c.column);
    // An empty slot is no error for these three functions, so this must hold for the cases without
    // a move too.
    ASSERT_EQ(e, std::nullopt);
    const std::string what =
        std::to_string(static_cast<int>(c.fn)) + " choice " + std::to_string(c.choice);
    EXPECT_EQ(moved_to(game), c.want) << what;
    EXPECT_EQ(game.globals.trig_cam_delay, c.delay) << what;
    EXPECT_EQ(game.trigger_cam.hold_time, c.run) << what;
  }
}

// Both slots are filled, so the missing camera state is the one reason left for not moving. Even
// the crystal camera then returns without an error.
TEST(TowerCameras, NoGameCameraMovesNothing) {
  Game game = camera_game({kRune0, tower_cam::kCrystal});
  game.camera.state.reset();
  EXPECT_EQ(tower::rune_camera(game, 0), std::nullopt);
  EXPECT_EQ(tower::crystal_cam_activate(game), std::nullopt);
  EXPECT_EQ(game.globals.trig_cam_active, 0);
}

TEST(TowerCameras, CrystalCamera) {
  Game game = camera_game({tower_cam::kCrystal});
  ASSERT_EQ(tower::crystal_cam_activate(game), std::nullopt);
  EXPECT_EQ(moved_to(game), tower_cam::kCrystal);
  EXPECT_EQ(game.globals.trig_cam_delay, 300);
  // Unlike the other moves, the crystal camera reports an empty slot as an error when a game
  // camera exists.
  Game without = camera_game({});
  EXPECT_EQ(tower::crystal_cam_activate(without), "CrystalCamActivate without CrystalCam");
}

// The move sets its timer, its active mark and the input hold, and resets the pads, before the
// pose fails on the infinite yaw. None of this is rolled back, so a caller that gets the error
// still has the input locked.
TEST(TowerCameras, FailingPoseKeepsThePadLock) {
  Game game = camera_game({kRune0});
  game.camera.state->transmitters[kRune0].yaw = INFINITY;
  game.input_hold = 0;
  // A value other than 0 is planted here so that the zero checked at the end proves the reset.
  game.player_state.pads.records[0].set_i32(4, 9);
  const StepError e = tower::rune_camera(game, 0);
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->starts_with("numeric domain")) << *e;
  EXPECT_EQ(game.globals.trig_cam_delay, 40);
  EXPECT_EQ(game.globals.trig_cam_active, 2);
  EXPECT_EQ(game.input_hold, 1);
  EXPECT_EQ(game.player_state.pads.records[0].i32_at(0), 4);  // reset with hold 4
  EXPECT_EQ(game.player_state.pads.records[0].i32_at(4), 0);
}

TEST(TowerCameras, MoveStopsVibration) {
  Game game = camera_game({kShard3});
  game.vibrations[2] = Vibration{.active = 1, .countdown = 30};
  // Port 7 differs from player number 2, so the queued stop shows that the player was translated
  // to a port.
  game.player_state.pads.player_port[2] = 7;
  ASSERT_EQ(tower::shard_camera(game, 0), std::nullopt);
  EXPECT_EQ(game.vibrations[2], Vibration{});
  ASSERT_EQ(game.vibration_queue.size(), 1U);
  EXPECT_EQ(game.vibration_queue[0].port, 7);
  EXPECT_EQ(game.vibration_queue[0].on, 0);
}

}  // namespace
}  // namespace zef::core
