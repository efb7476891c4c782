/*
 * Checks how a sound request becomes an event: its pan comes from the listener's pose and its
 * volume from the distance to the nearest player in play. Each test builds a game, may place the
 * listener with listen_at, calls into sound and compares the returned value and the game's event
 * list. An empty StepError means the call went through, even when it stayed silent, so the event
 * list has to be checked as well. Loops also keep their ids in active_loops, which makes the order
 * of start and stop calls matter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "sound_fixture.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core {
namespace {

using namespace sound_test;

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SoundPan, FollowsTheListenersRightRow) {
  struct Case {
    Vec3 right;
    Vec3 at;
    std::int32_t pan;
  };
  const std::vector<Case> cases = {
      {{1, 0, 0}, {3, 50, -2}, 127},   // at the listener's x and z, any height
      {{1, 0, 0}, {13, 0, -2}, 255},   // full right
      {{1, 0, 0}, {-7, 0, -2}, 0},     // full left
      {{1, 0, 0}, {3, 0, 8}, 127},     // +z
      {{1, 0, 0}, {3, 0, -12}, -127},  // -z: the far side of the right axis
      {{0, 0, 1}, {3, 0, 8}, 255},     // another right row
      {{0, 0, 1}, {3, 0, -12}, 0},
  };
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder().sound_on().build();
    // The listener stands off the origin, so pan must use offsets and not world coordinates: {13,
    // 0, -2} is 10 units along the right row {1, 0, 0}, giving 255.
    listen_at(game, {3, 0, -2}, c.right);
    EXPECT_EQ(sound::pan_for(game, sound::request_at(c.at)), c.pan)
        << c.at[0] << "," << c.at[2] << " right " << c.right[0] << "," << c.right[2];
  }
}

TEST(SoundPan, IsCentredWithoutPositionCameraOrPose) {
  Game game = testkit::GameBuilder().sound_on().build();
  // The first field marks the request as positional; the other three are x, y and z. With that
  // field at 0 the coordinates are ignored, so x = 50 still gives 127.
  const SoundRequest to_the_right{1, 10, 0, 0};
  EXPECT_EQ(sound::pan_for(game, to_the_right), 127);  // no camera
  game.camera.state = CameraState{};
  EXPECT_EQ(sound::pan_for(game, to_the_right), 127);  // no pose
  listen_at(game, {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(sound::pan_for(game, SoundRequest{0, 50, 0, 0}), 127);  // not positional
  EXPECT_EQ(sound::pan_for(game, to_the_right), 255);
}

TEST(SoundPan, ANonFiniteRequestIsANumericError) {
  Game game = testkit::GameBuilder().sound_on().build();
  listen_at(game, {0, 0, 0}, {1, 0, 0});
  const auto pan = sound::pan_for(game, SoundRequest{1, kInf, 0, 0});
  ASSERT_FALSE(pan.has_value());
  EXPECT_NE(pan.error().find("numeric domain"), std::string::npos) << pan.error();
}

// Between 20 and 70 units the volume falls linearly and the fraction is dropped: at 45, 127 * (70
// - 45) / 50 = 63.5 becomes 63, and at 69, 2.54 becomes 2. At exactly 70 no event is sent at all.
TEST(SoundGain, FadesFromTwentyToSeventyUnitsFromTheNearestPlayer) {
  struct Case {
    float distance;
    std::optional<std::int32_t> volume;  // nothing: no event
  };
  const std::vector<Case> cases = {
      {0.0F, 127}, {20.0F, 127},          {45.0F, 63},
      {69.0F, 2},  {70.0F, std::nullopt}, {500.0F, std::nullopt},
  };
  for (const Case& c : cases) {
    // Player 1 at the origin sets the distance, as player 0 is always farther away. Player 2
    // stands half a unit from the sound, so counting it would give full volume in every case.
    Game game = testkit::GameBuilder()
                    .sound_on()
                    .player(0, 1, {-100, 0, 0})
                    .player(1, 1, {0, 0, 0})
                    .player(2, 2, {c.distance, 0, 0.5F})  // not in play: does not count
                    .build();
    const Vec3 at{c.distance, 0, 0};
    EXPECT_EQ(sound::play_at(game, 9, at, 127, 30), std::nullopt);
    if (!c.volume) {
      EXPECT_TRUE(game.events.empty()) << c.distance;
      continue;
    }
    // No camera: centred.
    EXPECT_EQ(game.events, std::vector<GameEvent>{one_shot(9, at, *c.volume, 30, 127)})
        << c.distance;
  }
}

TEST(SoundGain, NoPlayerInPlayMeansTooFarAndTheCameraStillPans) {
  Game alone = testkit::GameBuilder().sound_on().build();
  EXPECT_EQ(sound::play_at(alone, 9, {0, 0, 0}, 127, 30), std::nullopt);
  EXPECT_TRUE(alone.events.empty());

  // The sound is 10 units from the player, inside the 20 unit range, so 224 passes through
  // unchanged while the pan goes fully right.
  Game game = testkit::GameBuilder().sound_on().player(3, 1, {0, 0, 0}).build();
  listen_at(game, {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(sound::play_at(game, 9, {10, 0, 0}, 224, 30), std::nullopt);
  EXPECT_EQ(game.events, std::vector<GameEvent>{one_shot(9, Vec3{10, 0, 0}, 224, 30, 255)});
}

// The checks for audio and for a negative id come before the point is used, so infinity goes
// unnoticed there. Only a call that could sound reports the numeric error, and it adds no event.
TEST(SoundGain, SilentCallsReportNothingEvenForANonFinitePoint) {
  Game no_audio = testkit::GameBuilder().player(0, 1).build();
  EXPECT_EQ(sound::play_at(no_audio, 9, {kInf, 0, 0}, 127, 30), std::nullopt);
  Game negative = testkit::GameBuilder().sound_on().player(0, 1).build();
  EXPECT_EQ(sound::play_at(negative, -1, {kInf, 0, 0}, 127, 30), std::nullopt);
  EXPECT_TRUE(no_audio.events.empty());
  EXPECT_TRUE(negative.events.empty());

  Game sounding = testkit::GameBuilder().sound_on().player(0, 1).build();
  const StepError e = sound::play_at(sounding, 9, {kInf, 0, 0}, 127, 30);
  ASSERT_TRUE(e.has_value());
  EXPECT_NE(e->find("numeric domain"), std::string::npos) << *e;
  EXPECT_TRUE(sounding.events.empty());
}

TEST(SoundPlay, PannedWithoutPositionAndCentred) {
  Game game = testkit::GameBuilder().sound_on().build();
  listen_at(game, {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(sound::play_panned(game, 4, SoundRequest{0, 50, 0, 0}, 200, 7), std::nullopt);
  // Volume stays 200 at 50 units with no player in the game: play_panned applies pan but no
  // distance fade.
  EXPECT_EQ(sound::play_panned(game, 4, SoundRequest{1, -50, 0, 0}, 200, 7), std::nullopt);
  sound::play_centered(game, 5, 100, 3);
  const std::vector<GameEvent> expected{one_shot(4, std::nullopt, 200, 7, 127),
                                        one_shot(4, Vec3{-50, 0, 0}, 200, 7, 0),
                                        one_shot(5, std::nullopt, 100, 3, 127)};
  EXPECT_EQ(game.events, expected);
}

// Six calls leave three events. A repeated start, a second stop and a stop of an unknown id all do
// nothing, and after a real stop the same id can start again.
TEST(SoundLoop, StartsOnceUntilStopped) {
  Game game = testkit::GameBuilder().sound_on().build();
  const SoundRequest here{1, 1, 2, 3};
  EXPECT_EQ(sound::start_loop(game, 40, here, 224, 30), std::nullopt);
  EXPECT_EQ(sound::start_loop(game, 40, here, 224, 30), std::nullopt);
  sound::stop_loop(game, 40);
  sound::stop_loop(game, 40);  // no longer playing
  sound::stop_loop(game, 41);  // never started
  EXPECT_EQ(sound::start_loop(game, 40, here, 224, 30), std::nullopt);
  const std::vector<GameEvent> expected{looping(40, Vec3{1, 2, 3}, 224, 30, 127),
                                        event::StopSound{.id = 40},
                                        looping(40, Vec3{1, 2, 3}, 224, 30, 127)};
  EXPECT_EQ(game.events, expected);
}

TEST(SoundLoop, APanErrorLeavesTheLoopFreeToStartLater) {
  Game game = testkit::GameBuilder().sound_on().build();
  listen_at(game, {0, 0, 0}, {1, 0, 0});
  EXPECT_TRUE(sound::start_loop(game, 40, SoundRequest{1, kInf, 0, 0}, 224, 30).has_value());
  EXPECT_TRUE(game.events.empty());
  // The id must not be recorded when the pan fails, or the valid start below would be taken for a
  // repeat and send nothing.
  EXPECT_FALSE(game.sound.tables->active_loops.contains(40));
  EXPECT_EQ(sound::start_loop(game, 40, SoundRequest{1, 5, 0, 0}, 224, 30), std::nullopt);
  EXPECT_EQ(game.events, std::vector<GameEvent>{looping(40, Vec3{5, 0, 0}, 224, 30, 255)});
}

TEST(SoundLoop, SilentWithoutAnAudioTable) {
  Game game = testkit::make_game();
  // The tables exist but hold no audio table, so active_loops can be read below and must stay
  // empty after the silent start.
  game.sound.tables = SoundTables{};
  EXPECT_EQ(sound::start_loop(game, 40, SoundRequest{}, 224, 30), std::nullopt);
  EXPECT_TRUE(game.events.empty());
  EXPECT_TRUE(game.sound.tables->active_loops.empty());
}

}  // namespace
}  // namespace zef::core
