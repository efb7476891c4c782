/*
 * Checks do_camera as a whole: which camera a game mode leads to, what happens without a camera,
 * and how trigger camera, title banner and player camera take turns. Each test starts from the
 * synthetic level and calls init_level_camera before stepping. The globals cam_wait and
 * trig_cam_active decide who controls the view, and the tests set them to enter a given phase
 * directly. A tick here means one do_camera call with two elapsed blanks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "level.hpp"
#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core {
namespace {

namespace lvl = camera_level;

// The front-end modes fail in the same way even with a boss critter and boss state present, so the
// mode is tested first. Mode 0x400D needs the boss state in any case, while 0x4010 needs it only
// when a boss critter exists.
TEST(CameraStep, DispatchPerGameMode) {
  struct Case {
    std::uint32_t mode;
    bool boss_critter;
    bool boss_state;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {0x8009, true, true, "front-end fixed camera (MBCameraUpdate of 0x2a1e40)"},
      {0x4012, true, true, "front-end fixed camera (MBCameraUpdate of 0x2a1e40)"},
      {0x8001, false, true, "do_camera (game_mode & 0x8000)"},
      {0x400D, false, false, "no boss camera state"},
      {0x4010, true, false, "no boss camera state"},
      {0x400D, false, true, std::nullopt},
      {0x4010, true, true, "do_camera (boss level without BCAM)"},
      {0x4010, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Game game = lvl::game(2);
    ASSERT_EQ(camera::init_level_camera(game), std::nullopt);
    // The mode changes only after the camera was set up in normal play, so the result comes from
    // the dispatch and not from the setup.
    game.globals.game_mode = c.mode;
    game.extra.boss_crit_inst = c.boss_critter ? 1 : 0;
    if (!c.boss_state) game.camera.boss.reset();
    const CameraState before = *game.camera.state;
    EXPECT_EQ(camera::do_camera(game), c.error) << std::hex << c.mode;
    ASSERT_TRUE(game.camera.state.has_value());
    // Only this error promises that the camera is left untouched, so the comparison is limited to
    // it.
    if (c.error == "no boss camera state") {
      EXPECT_EQ(*game.camera.state, before);
    }
  }
}

TEST(CameraStep, NoCameraChangesNothing) {
  Game game = lvl::game(2);
  game.camera.state.reset();
  // A nonzero value here would reveal a call that resets camera globals before noticing that there
  // is no camera.
  game.globals.camera_90 = 3.0F;
  const Game before = game;
  EXPECT_EQ(camera::do_camera(game), std::nullopt);
  EXPECT_EQ(camera::init_level_camera(game), std::nullopt);
  EXPECT_TRUE(game == before);
}

TEST(TriggerCamera, StartDelayHoldAndHandBack) {
  Game game = lvl::game(2);
  ASSERT_EQ(camera::init_level_camera(game), std::nullopt);
  // Clearing the wait skips banner and zoom, so the player camera can take over as soon as the
  // trigger ends.
  game.globals.cam_wait = 0;
  game.globals.trig_cam_active = 1;
  game.globals.trig_cam_delay = 40;
  game.trigger_cam = TriggerCamRequest{.right = {1, 0, 0},
                                       .up = {0, 1, 0},
                                       .forward = {0, 0, 1},
                                       .eye = {5, 6, 7},
                                       .start_delay = 4,
                                       .hold_time = 0};
  int tick = 0;
  int first_held = 0;
  while (game.globals.trig_cam_active != 0 && tick < 100) {
    ++tick;
    ASSERT_EQ(camera::do_camera(game), std::nullopt);
    if (first_held == 0 && game.camera.state->eye_point == Vec3{5, 6, 7}) first_held = tick;
  }
  EXPECT_EQ(first_held, 3);                       // the delay counts 4, 2, 0
  EXPECT_EQ(tick, 3 + 20 - 1);                    // 40 at 2 a tick: 0 in the 20th tick of the pose
  EXPECT_EQ(game.camera.state->restore_view, 0);  // the player camera ran in the same tick
  EXPECT_NE(game.camera.state->view.eye, (Vec3{5, 6, 7}));
}

// The delay of 2 and the hold of 4 add up to 6, which at 2 a tick is three ticks: active stays 2
// after the first two and drops to 0 in the third.
TEST(TriggerCamera, HoldTimeKeepsItOn) {
  Game game = lvl::game(2);
  ASSERT_EQ(camera::init_level_camera(game), std::nullopt);
  game.globals.trig_cam_active = 2;
  game.globals.trig_cam_delay = 2;
  game.trigger_cam = TriggerCamRequest{.forward = {0, 0, 1}, .eye = {1, 1, 1}, .hold_time = 4};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(camera::do_camera(game), std::nullopt);
    EXPECT_EQ(game.globals.trig_cam_active, i < 2 ? 2 : 0) << i;
  }
}

// Left alone, the banner needs 20 ticks to reach full size. When the stage sets cam_wait to 1
// before tick 3, it jumps to full size in that same tick.
TEST(TitleBanner, GrowsToTwoAndQueuesTheLineOnce) {
  struct Case {
    std::int32_t cam_wait_at_tick3;  // the stage's word set before tick 3; 0 keeps it
    int ticks_to_full;
  };
  const Case cases[] = {{0, 20}, {1, 3}};
  for (const Case& c : cases) {
    testkit::GameBuilder builder;
    builder.sound_on();
    Game game = builder.build();
    Game level = lvl::game(2);
    // The sound state comes from a second game built with sound on, because the level helper does
    // not switch it on.
    level.sound = game.sound;
    level.level_record.set_u32(0, 1);  // a level with the kind text 175
    ASSERT_EQ(camera::init_level_camera(level), std::nullopt);
    EXPECT_EQ(level.banner_scale, 0.025F);
    EXPECT_EQ(level.banner_box, 1);
    int full_at = 0;
    for (int tick = 1; tick <= 30; ++tick) {
      if (tick == 3 && c.cam_wait_at_tick3 != 0) level.globals.cam_wait = c.cam_wait_at_tick3;
      ASSERT_EQ(camera::do_camera(level), std::nullopt);
      EXPECT_LE(level.globals.cam_wait, 2);
      if (full_at == 0 && level.banner_scale == 2.0F) full_at = tick;
    }
    EXPECT_EQ(full_at, c.ticks_to_full);
    // One queued line after 30 ticks shows that neither the growing nor the finished banner queues
    // it again.
    EXPECT_EQ(level.sound.queue.rows[1].size(), 1U);
    EXPECT_EQ(level.sound.queue.rows[1][0].handle, 0x10006);
  }
}

TEST(CameraStep, SixHundredTicksAreDeterministic) {
  Game start = lvl::game(4, {{-100, 50, 0}, {100, 50, 0}, {0, 80, 150}});
  ASSERT_EQ(camera::init_level_camera(start), std::nullopt);
  // Starting at 1 skips the banner, so the zoom runs first and following takes up the rest of the
  // 600 ticks.
  start.globals.cam_wait = 1;
  // Each run works on its own copy of the start, so the first cannot influence the second.
  auto run = [&start] {
    Game game = start;
    for (int tick = 0; tick < 600; ++tick) {
      for (std::size_t row = 0; row < 4; ++row) {
        // The row number shifts the phase, so the four players spread out and keep changing the
        // box that the camera must follow.
        const float t = static_cast<float>(tick) * 0.02F + static_cast<float>(row);
        lvl::place_player(game, row, {std::sin(t) * 120.0F, 0.0F, std::cos(t * 0.7F) * 90.0F});
      }
      // A fatal assertion returns without a value and would not compile in a lambda that returns a
      // Game, so this check is a non-fatal one.
      EXPECT_EQ(camera::do_camera(game), std::nullopt) << tick;
    }
    return game;
  };
  const Game a = run();
  const Game b = run();
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.globals.cam_wait, 0);
  EXPECT_NE(a.camera.state->cam, start.camera.state->cam);
}

}  // namespace
}  // namespace zef::core
