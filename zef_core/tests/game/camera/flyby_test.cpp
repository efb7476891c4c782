/*
 * Exercises the fly-by camera of attract mode from its angle helpers up to whole frames. The path
 * tests call choose_transmitters and path_step directly, some on a hand-built FlyBy. The frame
 * tests first call init_flyby on a Game and then run_flyby_frame, with the other game systems
 * replaced by stubs, some of which count their calls. State lives in the FlyBy, in the Game and in
 * the transmitter list, whose word_02 is cleared when a transmitter has been visited.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../hud/hud_fixture.hpp"
#include "level.hpp"
#include "zef/core/game/camera/flyby.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

namespace lvl = camera_level;
using flyby::FlyBy;

// A level for attract mode: the fly-by start (kind 3) at the origin and
// candidate transmitters (flag 1) at the given places.
Game attract_level(const std::vector<Vec3>& candidates) {
  // Index 0 is the start transmitter and the candidates follow from index 1, so the pair (1, 2)
  // passed to init_flyby names the first two candidates. The last two arguments of
  // lvl::transmitter are pitch and yaw.
  Game g = lvl::game(2);
  g.hud = hud_test::hud_game().hud;  // fonts for "Press Start"
  CameraState& s = *g.camera.state;
  s.transmitters.clear();
  s.transmitters.push_back(lvl::transmitter(3, {0, 10, 0}, 0.1F, 0.2F));
  for (const Vec3& p : candidates) s.transmitters.push_back(lvl::transmitter(1, p, 0.3F, -1.0F));
  s.flyby_transmitter = 0;
  s.attract_cam_mode = -1;
  g.globals.vb_elapsed = 2;
  return g;
}

const std::vector<Vec3> kPath = {{0, 10, 30}, {10, 12, 80}, {-20, 15, 140}, {30, 10, 200}};

struct Counts {
  int effects = 0;
  int items = 0;
  int enemies = 0;
  int world = 0;
};
// The stub steps capture nothing and count here, so a test that reads the counts has to clear them
// first.
Counts counts;

// std::nullopt means a step succeeded, so an error text found after a frame does not come from
// these stubs.
flyby::FlyBySteps counting_steps() {
  flyby::FlyBySteps s;
  s.track_started = [](AudioQueue&, float, const formats::AudioTable*) {};
  s.emit_due = [](Game&) { return false; };
  s.world_animation = [](Game&) -> StepError {
    ++counts.world;
    return std::nullopt;
  };
  s.sync_collision = [](Game&, CollisionWorld&) {};
  s.dyn_grid = [](Game&) -> StepError { return std::nullopt; };
  s.update_lighting = [](Game&) -> StepError { return std::nullopt; };
  s.do_items = [](Game&) -> StepError {
    ++counts.items;
    return std::nullopt;
  };
  s.do_enemies = [](Game&, const EnemyVisibilityTest*) -> StepError {
    ++counts.enemies;
    return std::nullopt;
  };
  s.process_effects = [](Game&) -> StepError {
    ++counts.effects;
    return std::nullopt;
  };
  return s;
}

// Joins only the texts and drops the counts, so an error repeated over several frames appears
// once.
std::string errors_text(const Game& g) {
  std::string out;
  for (const auto& [text, n] : g.step_errors) out += text + ";";
  return out;
}

TEST(FlyByMath, ApproachRateAndWrapAngle) {
  struct Rate {
    float target, current, want;
  };
  // The rate moves towards the target by at most one step and never beyond the maximum. From
  // 0.0100 a full step would give about 0.01087, so it stops at 0.010471976. From 0.0042 the
  // target 0.0040 is less than a step away and is hit exactly.
  const Rate rates[] = {
      {0.3F, 0.0F, 0.0008726647F},
      {0.3F, 0.0100F, 0.010471976F},  // within one step of the maximum
      {0.0F, 0.005F, *ps2fpu::add(0.005F, -0.0008726647F)},
      {0.0040F, 0.0042F, 0.0040F},
  };
  for (const Rate& r : rates) {
    EXPECT_EQ(*flyby::approach_rate(r.target, r.current, 0.010471976F, 0.0008726647F), r.want)
        << r.target << " " << r.current;
  }
  // The result range is above -pi up to and including pi, so -pi itself is moved to the top end.
  // Only one turn is taken off: 10 becomes about 3.717, still above pi. The expected sums use
  // ps2fpu::add because the comparison is exact and host addition may round differently.
  const std::pair<float, float> wraps[] = {
      {3.2F, *ps2fpu::add(3.2F, -6.2831855F)},
      {-3.1415927F, *ps2fpu::add(-3.1415927F, 6.2831855F)},
      {3.1415927F, 3.1415927F},
      {10.0F, *ps2fpu::add(10.0F, -6.2831855F)},  // one step only
  };
  for (const auto& [in, out] : wraps) EXPECT_EQ(*flyby::wrap_angle(in), out) << in;
  EXPECT_EQ(*flyby::distance({1, 2, 3}, {3, 5, 9}), 7.0F);
  EXPECT_NEAR(*flyby::pitch_to({0, 0, 0}, {0, 10, 10}), M_PI / 4, 1e-6);  // up is positive
  EXPECT_NEAR(*flyby::pitch_to({0, 0, 0}, {0, -10, 10}), -M_PI / 4, 1e-6);
}

TEST(FlyByPath, YawTurnAcrossPi) {
  struct Case {
    float target;
    float want_yaw;
    std::int32_t want_direction;
  };
  // 3.13 + 0.02 = 3.15 lies past pi and wraps to about -3.1332. The target -3.14 is below that, so
  // the turn has passed it and the yaw snaps to it. The target -3.0 is above it, so the turn goes
  // on.
  const float passed = *flyby::wrap_angle(*ps2fpu::add(3.13F, 0.02F));
  const Case cases[] = {
      {-3.14F, -3.14F, 0},  // the target lies at or below the new yaw: arrived
      {-3.0F, passed, 1},   // still ahead
  };
  for (const Case& c : cases) {
    FlyBy fly;
    // Sets the fly-by past its two start frames, so that this step already turns the camera.
    fly.start_frames = 2;
    fly.yaw = 3.13F;
    fly.target_yaw = c.target;
    fly.turn_direction = 1;
    fly.yaw_speed = 0.02F;
    fly.aim_distance = 20.0F;
    std::vector<Transmitter> none;
    ASSERT_EQ(flyby::path_step(fly, none, 1), std::nullopt);
    EXPECT_EQ(fly.yaw, c.want_yaw) << c.target;
    EXPECT_EQ(fly.turn_direction, c.want_direction) << c.target;
    // The history holds the yaw from before the step.
    EXPECT_EQ(fly.yaw_history[0], 3.13F);
  }
  EXPECT_NEAR(passed, -3.1332F, 1e-4F);
}

// With a single candidate, near and next are the same transmitter and there is no path between
// them. The camera holds its place, and the unpaired count grows by the frame count of 2 in two
// places, 4 in all.
TEST(FlyByPath, OneCandidateStopsTravel) {
  Game g = attract_level({{0, 10, 30}});
  auto fly = flyby::init_flyby(g, 0, 0, 0.0F);
  ASSERT_TRUE(fly.has_value()) << fly.error();
  fly->start_frames = 2;
  const Vec3 before = fly->position;
  const std::int32_t unpaired = fly->unpaired_frames;
  ASSERT_EQ(flyby::path_step(*fly, g.camera.state->transmitters, 2), std::nullopt);
  EXPECT_EQ(fly->next_index, fly->near_index);
  EXPECT_EQ(fly->position, before);
  EXPECT_EQ(fly->unpaired_frames, unpaired + 4);  // counted by the choice and by the path
  // Standing still must not mark a transmitter as visited.
  for (const Transmitter& t : g.camera.state->transmitters) EXPECT_NE(t.word_02, 0);
}

TEST(FlyByPath, TheCameraClosesOnItsNextTransmitter) {
  Game g = attract_level(kPath);
  auto fly = flyby::init_flyby(g, 0, 0, 0.0F);
  ASSERT_TRUE(fly.has_value()) << fly.error();
  fly->start_frames = 2;
  std::vector<Transmitter>& list = g.camera.state->transmitters;
  ASSERT_EQ(flyby::path_step(*fly, list, 2), std::nullopt);
  const std::int32_t next = fly->next_index;
  ASSERT_GE(next, 0);
  ASSERT_NE(next, fly->near_index);
  // Copied before the loop, so the distance is still measured to this place once the camera has
  // gone on to another transmitter.
  const Vec3 goal = list[static_cast<std::size_t>(next)].pos;
  const float first = *flyby::distance(fly->position, goal);
  int steps = 0;
  // Runs until the camera picks a new next transmitter; the limit of 100 keeps a camera that never
  // arrives from hanging the test.
  while (fly->next_index == next && steps < 100) {
    ASSERT_EQ(flyby::path_step(*fly, list, 2), std::nullopt) << steps;
    ++steps;
  }
  EXPECT_LT(*flyby::distance(fly->position, goal), first) << "after " << steps << " steps";
}

TEST(FlyByPath, NearTransmitterDropsOutWhenPassed) {
  // Near at 10, next at 30 on a line through the camera: J is 0, the view
  // turns to the near one's angles.
  FlyBy fly;
  fly.start_frames = 2;
  fly.aim_distance = 20.0F;
  fly.near_index = -1;
  // The nearer transmitter is stored second, so the expected near index 1 proves that the choice
  // goes by distance and not by list order.
  std::vector<Transmitter> list = {lvl::transmitter(1, {0, 0, 30}, 0.1F, 1.5F),
                                   lvl::transmitter(1, {0, 0, 10}, 0.2F, 0.5F)};
  ASSERT_EQ(flyby::choose_transmitters(fly, list, 1), std::nullopt);
  EXPECT_EQ(fly.near_index, 1);
  EXPECT_EQ(fly.next_index, 0);
  EXPECT_EQ(fly.view_target_index, 1);
  EXPECT_EQ(fly.target_yaw, 0.5F);
  EXPECT_EQ(fly.target_pitch, 0.2F);
  // The turn speed is set when the view target changes. Setting it anew each frame would restart
  // the turn, so an unchanged choice must leave it alone.
  const float speed = fly.yaw_speed;
  EXPECT_GT(speed, 0.0F);
  // The same choice next frame keeps the speeds.
  ASSERT_EQ(flyby::choose_transmitters(fly, list, 1), std::nullopt);
  EXPECT_EQ(fly.yaw_speed, speed);
  // The camera moves past the near one: it is marked visited.
  fly.position = {0, 0, 25};
  ASSERT_EQ(flyby::choose_transmitters(fly, list, 1), std::nullopt);
  EXPECT_EQ(fly.near_index, 0);
  EXPECT_EQ(fly.next_index, 1);
  EXPECT_EQ(list[1].word_02, 0);
}

TEST(FlyByStart, Refusals) {
  Game no_camera = attract_level(kPath);
  no_camera.camera.state.reset();
  EXPECT_EQ(flyby::init_flyby(no_camera, 1, 2, 0.0F).error(), "init_flyby without a camera");

  Game mode3 = attract_level(kPath);
  mode3.camera.state->attract_cam_mode = 3;
  EXPECT_EQ(flyby::init_flyby(mode3, 1, 2, 0.0F).error(),
            "flyby attract_cam_mode 3 (no disc attract level uses it)");

  // No candidate on the level: the given pair is read as it is, and it is stale.
  Game stale = attract_level({});
  EXPECT_EQ(flyby::init_flyby(stale, 40, 41, 0.0F).error(), flyby::kStaleIndex);
  // Index 5 is also outside this list of one entry, yet equal indices are accepted here; a bad
  // index shows only when the pair differs.
  Game fine = attract_level({});
  EXPECT_TRUE(flyby::init_flyby(fine, 5, 5, 0.0F).has_value());  // no read: near = next
}

TEST(FlyByFrame, StartFramesRunWithCountOne) {
  Game g = attract_level(kPath);
  auto fly = flyby::init_flyby(g, 1, 2, 0.0F);
  ASSERT_TRUE(fly.has_value()) << fly.error();
  EXPECT_EQ(g.globals.game_mode, 0x8008U);
  EXPECT_EQ(g.camera.state->window.margin_bottom, 0.0F);
  EXPECT_EQ(g.camera.state->window.view_height, 448.0F);
  const Vec3 start = fly->position;
  std::vector<Vec3> seen;
  for (int frame = 0; frame < 3; ++frame) {
    // Set again for each frame because the first two frames overwrite it with 1. The third must
    // leave the 2 alone.
    g.globals.vb_elapsed = 2;
    EXPECT_FALSE(flyby::run_flyby_frame(g, *fly, counting_steps()));
    EXPECT_EQ(g.globals.vb_elapsed, frame < 2 ? 1 : 2) << frame;
    seen.push_back(fly->position);
  }
  EXPECT_EQ(seen[0], start);  // the first frame does not move
  EXPECT_NE(seen[1], start);
  EXPECT_EQ(fly->eye, fly->position);
  EXPECT_EQ(g.camera.state->view.eye, fly->position);
  EXPECT_EQ(errors_text(g), "");
}

// The time-out takes two frames. The frame that reaches the limit sets `ending`, still runs the
// effects and returns false, but draws no "Press Start". The next one returns true before any
// effects run, so their count stays at 2.
TEST(FlyByFrame, TimeOutEndsOnTheNextFrame) {
  Game g = attract_level(kPath);
  auto fly = flyby::init_flyby(g, 1, 2, 0.0F);
  ASSERT_TRUE(fly.has_value());
  counts = {};
  ASSERT_FALSE(flyby::run_flyby_frame(g, *fly, counting_steps()));
  const std::size_t press_start = g.hud.overlay.size();

  fly->elapsed = 3599;
  g.globals.vb_elapsed = 2;
  // Something has to be queued, or the check for an empty row after the end would prove nothing.
  g.sound.queue.rows[0].push_back(QueuedSound{.handle = 5});
  ASSERT_FALSE(flyby::run_flyby_frame(g, *fly, counting_steps()));
  EXPECT_EQ(fly->ending, 1);
  EXPECT_EQ(counts.effects, 2);  // the effects still ran
  EXPECT_GT(press_start, 0U);    // "Press Start" on an ordinary frame
  EXPECT_EQ(g.hud.overlay.size(), 0U);

  g.globals.vb_elapsed = 2;
  EXPECT_TRUE(flyby::run_flyby_frame(g, *fly, counting_steps()));
  EXPECT_TRUE(g.sound.queue.rows[0].empty());
  EXPECT_EQ(counts.effects, 2);
}

TEST(FlyByFrame, EndButtonFreezesElapsedAndPausedSkipsTheTest) {
  struct Case {
    std::uint32_t buttons;
    std::int32_t paused;
    std::uint8_t ending;
    bool ends;
    std::int32_t elapsed_after;
  };
  // A press with `ending` at 0 does not end the fly-by in that frame, but holds the clock at 100.
  // Without a press it goes to 100 + 2 = 102. The paused row has `ending` set and still must not
  // end.
  const Case cases[] = {
      {0x0010'0000U, 0, 0, false, 100},
      {0x0020'0000U, 0, 1, true, 100},  // pressed while ending: over at once
      {0, 0, 0, false, 102},
      {0, 1, 1, false, 100},  // paused: no counting, no test
  };
  for (const Case& c : cases) {
    Game g = attract_level(kPath);
    auto fly = flyby::init_flyby(g, 1, 2, 0.0F);
    ASSERT_TRUE(fly.has_value());
    fly->elapsed = 100;
    fly->ending = c.ending;
    g.globals.paused = c.paused;
    g.globals.vb_elapsed = 2;
    g.player_state.pads.ports[0].current = c.buttons;
    counts = {};
    EXPECT_EQ(flyby::run_flyby_frame(g, *fly, counting_steps()), c.ends) << c.buttons;
    EXPECT_EQ(fly->elapsed, c.elapsed_after) << c.buttons;
    // A paused frame still runs the items and enemies but skips world animation and effects.
    // start_frames at 0 shows that the path was not stepped.
    if (c.paused != 0) {
      EXPECT_EQ(counts.world, 0);
      EXPECT_EQ(counts.effects, 0);
      EXPECT_EQ(counts.items, 1);
      EXPECT_EQ(counts.enemies, 1);
      EXPECT_EQ(fly->start_frames, 0);  // no path step
    }
  }
}

TEST(FlyByFrame, StaleNextIndexIsRecordedAndTheCameraKept) {
  Game g = attract_level({});
  // The equal pair (3, 3) gets through init_flyby; changing next_index afterwards makes the pair
  // differ and forces the bad read during a frame.
  auto fly = flyby::init_flyby(g, 3, 3, 0.0F);
  ASSERT_TRUE(fly.has_value());
  fly->next_index = 9;  // a pair left by another level
  const CameraView before = g.camera.state->view;
  // The error does not end the fly-by. It is recorded under the same text in both frames, and the
  // view stays as it was.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(flyby::run_flyby_frame(g, *fly, counting_steps()));
  }
  EXPECT_EQ(errors_text(g),
            "flyby camera: flyby transmitter index outside the level's transmitters;");
  EXPECT_EQ(g.camera.state->view, before);
}

// Takes the Game by value, so both runs start from the same untouched state. 600 frames at 2 each
// come to 1200, well short of the time-out.
Game flyby_run(Game g) {
  auto fly = flyby::init_flyby(g, 1, 2, 0.5F);
  EXPECT_TRUE(fly.has_value());
  for (int frame = 0; frame < 600; ++frame) {
    g.globals.vb_elapsed = 2;
    if (flyby::run_flyby_frame(g, *fly, counting_steps())) break;
  }
  EXPECT_EQ(errors_text(g), "");
  return g;
}

TEST(FlyByFrame, LongRunIsRepeatable) {
  const Game start = attract_level(kPath);
  const Game a = flyby_run(start);
  const Game b = flyby_run(start);
  EXPECT_TRUE(a == b);
  // Two runs that never moved would be equal as well, so the eye must have left the start
  // transmitter's place.
  EXPECT_NE(a.camera.state->view.eye, (Vec3{0, 10, 0}));
}

}  // namespace
}  // namespace zef::core
