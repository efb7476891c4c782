/*
 * Checks the camera that follows the players: when it may run, how the level start hands over to
 * it, which transmitter it picks and how it smooths its motion. Most tests build a synthetic
 * two-player game, let init_level_camera aim the camera, then step either the whole camera through
 * do_camera or one stage of it. State carries over between calls, so the order of calls within a
 * test is part of what is checked. Functions return nullopt or a value on success, and the tests
 * read a value only where success is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "level.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/follow.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core {
namespace {

namespace lvl = camera_level;
namespace cf = cam_field;

// Each case breaks one condition for play: another game mode, a pause, or no elapsed vertical
// blanks. The other two inputs stay valid, so each condition must stop the update by itself.
TEST(PlayerCamera, OutsidePlayNothingChanges) {
  struct Case {
    std::uint32_t mode;
    std::int32_t paused;
    std::int32_t vb;
  };
  const Case cases[] = {{0x4011, 0, 2}, {0x4010, 1, 2}, {0x4010, 0, 0}};
  for (const Case& c : cases) {
    Game game = lvl::game(2);
    ASSERT_EQ(camera::init_level_camera(game), std::nullopt);
    game.globals.cam_wait = 0;
    PlayerCamInput input = camera::player_cam_input(game);
    input.game_mode = c.mode;
    input.paused = c.paused;
    input.vb_elapsed = c.vb;
    const CameraState before = *game.camera.state;
    // The locals hold recognisable values and stand in for the game's own words, so a write
    // through either reference would show.
    std::int32_t wait = 5;
    std::int32_t start = 1;
    EXPECT_EQ(camera::player_camera_update(*game.camera.state, input, wait, start), std::nullopt);
    EXPECT_EQ(*game.camera.state, before) << c.mode;
    EXPECT_EQ(wait, 5);
    EXPECT_EQ(start, 1);
  }
}

TEST(PlayerCamera, LevelStartWaitBannerAndTheZoom) {
  Game game = lvl::game(2);
  ASSERT_EQ(camera::init_level_camera(game), std::nullopt);
  EXPECT_EQ(game.globals.cam_wait, 91);
  EXPECT_EQ(game.globals.start_of_stage, 1);
  EXPECT_EQ(game.camera.state->zoom_frames_left, 30);

  ASSERT_EQ(camera::do_camera(game), std::nullopt);
  EXPECT_EQ(game.globals.cam_wait, 2);  // the banner holds the camera still
  const CamRecord held = game.camera.state->cam;
  ASSERT_EQ(camera::do_camera(game), std::nullopt);
  EXPECT_EQ(game.camera.state->cam, held);

  // Only the value 1 lets the zoom run; at 2 the camera record above stayed equal from tick to
  // tick. The limit of 100 stops the loop if the wait never clears, and the frame count then
  // fails.
  game.globals.cam_wait = 1;  // the stage ends the banner: the zoom runs
  int frames = 0;
  while (game.globals.cam_wait == 1 && frames < 100) {
    ASSERT_EQ(camera::do_camera(game), std::nullopt);
    ++frames;
  }
  EXPECT_EQ(frames, 31);
  EXPECT_EQ(game.globals.cam_wait, 0);
  EXPECT_EQ(game.globals.start_of_stage, 0);
  EXPECT_EQ(game.camera.state->zoom_frames_left, -2);
  EXPECT_GE(game.globals.cur3d_transmitter, 1);  // following picked an ordinary transmitter
}

TEST(ChooseTransmitter, HysteresisKeepsTheCurrentOne) {
  struct Case {
    float other_distance_sq;
    std::int32_t chosen;
  };
  // The current transmitter at squared distance 100: kept while 100 x 4/9 is below the other's.
  const Case cases[] = {{50.0F, 0}, {45.0F, 0}, {40.0F, 1}};
  // For 45 the other transmitter is nearer than 100, yet 100 x 4/9 = 44.4 is below 45, so index 0
  // stays. For 40 the scaled value is larger and the choice moves to index 1.
  for (const Case& c : cases) {
    CameraState s;
    // The square root places the second transmitter so that its squared distance from the origin
    // is the case's number.
    s.transmitters = {lvl::transmitter(0, {10.0F, 0.0F, 0.0F}, 0, 0),
                      lvl::transmitter(0, {0.0F, 0.0F, std::sqrt(c.other_distance_sq)}, 0, 0)};
    s.cur3d_transmitter = 0;
    auto r = camera::choose_transmitter(s, {0.0F, 0.0F, 0.0F});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->index, c.chosen) << c.other_distance_sq;
    EXPECT_EQ(s.cur3d_transmitter, c.chosen);
  }
}

// The transmitter with flag 3 is never chosen, although it stands exactly at the queried point.
// That leaves index 1 as the sole candidate, and repeated calls on the same state swing between it
// and -1.
TEST(ChooseTransmitter, ALoneTransmitterAlternatesWithTheDefault) {
  CameraState s;
  s.transmitters = {lvl::transmitter(3, {0, 0, 0}, 0, 0), lvl::transmitter(0, {5, 0, 0}, 0, 0)};
  const std::int32_t expected[] = {1, -1, 1, -1};
  for (const std::int32_t index : expected) {
    auto r = camera::choose_transmitter(s, {0.0F, 0.0F, 0.0F});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->present);
    EXPECT_EQ(r->index, index);
  }
  // Index -1 names no list entry but still yields angles. Neighbouring floats near 100000 lie
  // about 0.008 apart, so the tolerance of 0.01 allows roughly one step.
  auto angles = camera::transmitter_angles(s, {.present = true, .index = -1}, 1);
  ASSERT_TRUE(angles.has_value());
  EXPECT_NEAR(angles->first, -99996.86F, 0.01F);
  EXPECT_TRUE(s.transmitters.size() == 2);
  EXPECT_TRUE(camera::choose_transmitter(s, {0, 0, 0}).has_value());
  CameraState none;
  EXPECT_EQ(*camera::choose_transmitter(none, {0, 0, 0}), camera::TransmitterChoice{});
}

// Both rates give a turn of one second: 30 steps of 1/30 s or 15 steps of 1/15 s.
TEST(PlayerFollow, ATurnTakesThirtyStepsOrFifteenAtHalfTheRate) {
  struct Case {
    float spf;
    int steps;
  };
  const Case cases[] = {{1.0F / 30.0F, 30}, {1.0F / 15.0F, 15}};
  for (const Case& c : cases) {
    Game game = lvl::game(2);
    ASSERT_EQ(camera::init_level_camera(game), std::nullopt);
    game.globals.spf = c.spf;
    CameraState& s = *game.camera.state;
    const PlayerCamInput input = camera::player_cam_input(game);
    CamRecord cam = s.cam;
    int turning = 0;
    float last_frames = -1.0F;
    for (int i = 0; i < 80; ++i) {
      const auto step = camera::player_follow_step(s, input, cam);
      ASSERT_TRUE(step.has_value()) << step.error() << " at step " << i;
      ASSERT_EQ(camera::update_view(s.view, s.window), std::nullopt);
      ASSERT_EQ(cam.i32_at(cf::kRotationTarget), 1);  // the nearer transmitter, kept
      const float frames = cam.f32_at(cf::kRotationFrames);
      // A changed frame counter marks a step that was still turning. Starting from -1 makes the
      // first value count, and once the turn ends the counter stands still, so the rest of the 80
      // steps add nothing.
      if (frames != last_frames) ++turning;
      last_frames = frames;
    }
    EXPECT_EQ(turning, c.steps) << c.spf;
  }
}

TEST(CameraHistory, OrderStartsAtTheIndexAndWraps) {
  EXPECT_EQ(camera::history_order(9, 7), (std::vector<std::size_t>{7, 8, 0, 1, 2, 3, 4, 5, 6}));
  // A negative index wraps from the end: -1 in a ring of 3 starts at slot 2.
  EXPECT_EQ(camera::history_order(3, -1), (std::vector<std::size_t>{2, 0, 1}));
}

// The nine slots average 18, and the current distance of 9 has no share in that mean, since
// including it would give 17.1. The returned flag says whether the distance changed, so a second
// call reports false.
TEST(CameraHistory, SmoothingMovesToTheMean) {
  CamRecord cam;
  for (std::size_t slot = 0; slot < 9; ++slot) cam.set_f32(cf::kDistanceHistory + slot * 4, 18.0F);
  cam.set_f32(cf::kDistance, 9.0F);
  auto moved = camera::smooth_distance(9, cam);
  ASSERT_TRUE(moved.has_value());
  EXPECT_TRUE(*moved);
  EXPECT_EQ(cam.f32_at(cf::kDistance), 18.0F);
  EXPECT_FALSE(*camera::smooth_distance(9, cam));
}

// The level sets no bounds of its own, so they come from the world box: x and z shrink by 8 on
// each side, the floor stays and the ceiling rises by 4, as in 20 to 24.
TEST(NewCamera, BoundsFromTheWorldBoxAndErrors) {
  LevelCamera level{.record = std::vector<std::uint8_t>(40, 0)};
  // Bytes 38 and 39 form a little-endian signed 16-bit value, here -2, which must arrive as
  // attract_cam_mode.
  level.record[38] = 0xFE;
  level.record[39] = 0xFF;
  auto s = camera::new_camera(lvl::consts(), lvl::transmitters({{1, 2, 3}}), level,
                              {-100, -10, -50}, {100, 20, 50});
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->bounds, (std::array<float, 6>{-92, -10, -42, 92, 24, 42}));
  EXPECT_EQ(s->attract_cam_mode, -2);
  EXPECT_EQ(s->current_transmitter, 0U);
  EXPECT_EQ(s->transmitters[0].word_02, 0);
  EXPECT_EQ(s->transmitters[1].word_02, 1);
  EXPECT_EQ(s->cur3d_transmitter, -1);
  EXPECT_EQ(s->cam, CamRecord{});
  EXPECT_FALSE(camera::new_camera(lvl::consts(), lvl::transmitters({}), level, {},
                                  {std::numeric_limits<float>::infinity(), 0, 0})
                   .has_value());
}

}  // namespace
}  // namespace zef::core
