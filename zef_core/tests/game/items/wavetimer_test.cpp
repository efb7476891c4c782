/*
 * Checks a level's countdown from the moment the level record arms it until it ends the wave,
 * along with the sounds and HUD items it yields. Each test builds a game, lets init_wave_timer
 * read the time limit, then calls do_wave_timer once per frame; that order matters because init
 * overwrites the timer and wave_complete. The step reads its inputs from the globals and answers
 * through the same game object: timer fields, skip_wave and queued sound events. The sand glass
 * tests skip the countdown and set the fields that draw_sand_timer reads.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <tuple>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/items/wavetimer.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

// Byte offsets into the level record. The time is a 4-byte word at 12, so it ends at byte 16, the
// shortest record the timer code accepts.
constexpr std::size_t kLevelFlags = 0;
constexpr std::size_t kWaveTime = 12;
constexpr float kFrame = 1.0F / 60.0F;

// A level of `seconds` with the wave-timer flag, in play, sound on.
Game timed_game(std::int32_t seconds, bool timed = true) {
  Game game = testkit::GameBuilder().sound_on().build();
  // Bit 0x4 arms the timer. The untimed value 0x3 sets both lower bits instead of being zero, so a
  // check for any nonzero flag would be caught.
  game.level_record.set_u32(kLevelFlags, timed ? 0x4U : 0x3U);
  game.level_record.set_i32(kWaveTime, seconds);
  game.globals.spf = kFrame;
  return game;
}

// Keeps the queue order, which the comparisons rely on: a tick comes before the voice line of the
// same step. Other kinds of event are dropped.
std::vector<event::Sound> sounds(const Game& game) {
  std::vector<event::Sound> out;
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::Sound>(&e)) out.push_back(*s);
  }
  return out;
}

event::Sound centred(std::int32_t id, std::int32_t volume, std::int32_t priority) {
  return {.id = id, .position = std::nullopt, .volume = volume, .priority = priority, .pan = 127};
}

TEST(WaveTimer, LevelStartArmsATimedLevelOnly) {
  Game game = timed_game(30);
  // Stale values from an earlier wave, so that the zeros expected below prove init clears them.
  game.globals.wave_complete = 1;
  game.wave_timer.running = 1;
  ASSERT_FALSE(wavetimer::init_wave_timer(game));
  // Added with the same PS2 float routine the timer uses, because the comparisons below are exact.
  // The extra 0.99 makes a 30-second level start inside whole second 30, so the first tick comes
  // on the change to 29.
  const float start = *ps2fpu::add(30.0F, 0.99F);
  EXPECT_EQ(game.globals.wave_timer, start);
  EXPECT_EQ(game.wave_timer.full_time, start);
  EXPECT_EQ(game.wave_timer.enabled, 1);
  EXPECT_EQ(game.wave_timer.running, 0);
  EXPECT_EQ(game.globals.wave_complete, 0);

  Game untimed = timed_game(30, false);
  // A marker value: an untimed level must leave the shared timer as it was, not set it to zero.
  untimed.globals.wave_timer = 7.0F;
  ASSERT_FALSE(wavetimer::init_wave_timer(untimed));
  EXPECT_EQ(untimed.wave_timer.enabled, 0);
  EXPECT_EQ(untimed.globals.wave_timer, 7.0F);
}

// One step from `before` to `before - 0.5`, with the sounds it plays.
struct StepCase {
  const char* what;
  float before;
  std::int32_t wave_complete;
  std::int32_t skip_wave;
  std::vector<event::Sound> expected;
};

TEST(WaveTimer, EachWholeSecondTicksAndTheLastSecondsSpeak) {
  // A tick needs the whole-second part to change: 30.99 to 30.49 stays at 30 and is silent, 30.2
  // to 29.7 goes from 30 to 29. An odd new second plays 24, an even one 23, and zero plays 25.
  // From five down, the voice id is 0x2000B minus the seconds left and its priority 21 plus them,
  // so four gives 0x20007 at 25. The line at eight plays even with skip_wave 5, while at four a
  // set skip_wave leaves only the tick.
  const std::vector<StepCase> cases = {
      {"within a second", 30.99F, 0, 0, {}},
      {"first tick at 30 left", 30.2F, 0, 0, {centred(24, 127, 4)}},
      {"seven: tick only", 8.3F, 0, 0, {centred(24, 127, 4)}},
      {"eight: the line", 9.1F, 0, 0, {centred(23, 127, 4), centred(0xC0085, 224, 20)}},
      {"eight with a skip", 9.1F, 0, 5, {centred(23, 127, 4), centred(0xC0085, 224, 20)}},
      {"five", 6.1F, 0, 0, {centred(24, 127, 4), centred(0x20006, 224, 26)}},
      {"four", 5.2F, 0, 0, {centred(23, 127, 4), centred(0x20007, 224, 25)}},
      {"zero", 1.2F, 0, 0, {centred(25, 127, 4), centred(0x2000B, 224, 21)}},
      {"skipped wave: no voice", 5.2F, 0, 3, {centred(23, 127, 4)}},
      {"wave complete: silent", 5.2F, 1, 0, {}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = timed_game(30);
    ASSERT_FALSE(wavetimer::init_wave_timer(game));
    game.globals.spf = 0.5F;
    // These must follow init, which would otherwise reset the timer to 30.99 and wave_complete to
    // 0.
    game.globals.wave_timer = c.before;
    game.globals.wave_complete = c.wave_complete;
    game.globals.skip_wave = c.skip_wave;
    ASSERT_FALSE(wavetimer::do_wave_timer(game));
    EXPECT_EQ(game.globals.wave_timer, *ps2fpu::add(c.before, -0.5F));
    EXPECT_EQ(sounds(game), c.expected);
  }
}

// Runs a 30-second level from its start to the end of the wave.
std::vector<event::Sound> run_out(Game& game) {
  // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions that
  // return void.
  EXPECT_FALSE(wavetimer::init_wave_timer(game));
  // A nonzero skip_wave marks the end of the wave. The bound of 2400 frames is 40 seconds, more
  // than the 30.99 the timer needs, so a timer that never ends fails the checks instead of hanging
  // the test.
  for (int frame = 0; frame < 60 * 40 && game.globals.skip_wave == 0; ++frame) {
    EXPECT_FALSE(wavetimer::do_wave_timer(game));
  }
  return sounds(game);
}

TEST(WaveTimer, AThirtySecondLevelTicksThirtyTimesAndEndsTheWave) {
  Game game = timed_game(30);
  const std::vector<event::Sound> played = run_out(game);
  std::vector<std::int32_t> ticks;
  std::vector<std::int32_t> voices;
  // Volume separates the two kinds: ticks play at 127, voice lines at 224.
  for (const event::Sound& s : played) (s.volume == 127 ? ticks : voices).push_back(s.id);
  // One tick for each new whole second from 29 down to 0. The zero tick sounds when the timer
  // drops below 1.0, almost a second before the wave ends.
  ASSERT_EQ(ticks.size(), 30U);
  EXPECT_EQ(ticks.front(), 24);  // 29 whole seconds left
  EXPECT_EQ(ticks[1], 23);
  EXPECT_EQ(ticks.back(), 25);
  EXPECT_EQ(voices, (std::vector<std::int32_t>{0xC0085, 0x20006, 0x20007, 0x20008, 0x20009, 0x2000A,
                                               0x2000B}));
  // Running out sets skip_wave to 13, stops the timer at exactly 0 instead of slightly below it,
  // and disarms it so that later frames draw no glass.
  EXPECT_EQ(game.globals.skip_wave, 13);
  EXPECT_EQ(game.globals.wave_timer, 0.0F);
  EXPECT_EQ(game.wave_timer.enabled, 0);
  EXPECT_EQ(game.wave_timer.running, 0);
  EXPECT_EQ(wavetimer::draw_sand_timer(game), std::vector<HudItem>{});
}

TEST(WaveTimer, ACompletedWaveRunsOutSilently) {
  Game game = timed_game(30);
  ASSERT_FALSE(wavetimer::init_wave_timer(game));
  // Three notices in a non-default state. The end of the wave must return each to its default and
  // keep the list at three entries, even if the wave was already complete.
  game.hud.notices.resize(3, PickupNotice{.state = 3});
  game.globals.wave_complete = 1;
  for (int frame = 0; frame < 60 * 40 && game.globals.skip_wave == 0; ++frame) {
    ASSERT_FALSE(wavetimer::do_wave_timer(game));
  }
  EXPECT_TRUE(sounds(game).empty());
  EXPECT_EQ(game.globals.skip_wave, 13);
  EXPECT_EQ(game.hud.notices, std::vector<PickupNotice>(3));
}

TEST(WaveTimer, StandsStillWhilePausedOrBeforeTheStage) {
  for (const auto& [paused, help, start] : {std::tuple{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
    Game game = timed_game(30);
    ASSERT_FALSE(wavetimer::init_wave_timer(game));
    game.globals.paused = paused;
    game.globals.help = help;
    game.globals.start_of_stage = start;
    const float before = game.globals.wave_timer;
    ASSERT_FALSE(wavetimer::do_wave_timer(game));
    EXPECT_EQ(game.globals.wave_timer, before);
    // Pause and help hold the time but still mark the timer as running. Only the start of the
    // stage keeps it from being started at all.
    EXPECT_EQ(game.wave_timer.running, start == 0 ? 1 : 0);
  }
}

TEST(WaveTimer, ATimerAboveTheLevelsLimitIsCutToFiveSeconds) {
  Game game = timed_game(30);
  ASSERT_FALSE(wavetimer::init_wave_timer(game));
  // Just over the limit of 30.99. The cut applies even while paused, and the pause keeps the frame
  // time from being subtracted, so exactly 5.0 can be expected.
  game.globals.wave_timer = 31.0F;
  game.globals.paused = 1;
  ASSERT_FALSE(wavetimer::do_wave_timer(game));
  EXPECT_EQ(game.globals.wave_timer, 5.0F);
  EXPECT_EQ(game.wave_timer.full_time, 5.0F);

  game.globals.paused = 0;
  game.globals.wave_timer = *ps2fpu::add(30.0F, 0.99F);  // at the limit: kept
  ASSERT_FALSE(wavetimer::do_wave_timer(game));
  // The 5.0 left from the first cut shows that no new cut happened: the timer must be above the
  // limit, not equal to it. One frame then takes it from 30.99 to about 30.97.
  EXPECT_EQ(game.wave_timer.full_time, 5.0F);
  EXPECT_GT(game.globals.wave_timer, 30.0F);
}

TEST(WaveTimer, AFloatFaultIsANumericDomainError) {
  Game game = timed_game(30);
  ASSERT_FALSE(wavetimer::init_wave_timer(game));
  // An infinite frame time makes the subtraction fail. The step must report that and leave the
  // timer at its old value, not store a broken one.
  game.globals.spf = std::numeric_limits<float>::infinity();
  const float before = game.globals.wave_timer;
  const StepError e = wavetimer::do_wave_timer(game);
  ASSERT_TRUE(e);
  EXPECT_NE(e->find("numeric"), std::string::npos) << *e;
  EXPECT_EQ(game.globals.wave_timer, before);
}

TEST(WaveTimer, ALevelRecordShorterThanSixteenBytesIsAProgramFault) {
  Game game = timed_game(30);
  // Sixteen bytes just hold the time word at 12 to 15, so both calls work. With 14 bytes the word
  // is cut in half, and the program stops instead of returning a StepError.
  ByteRecord shortest(16);
  shortest.set_u32(kLevelFlags, 0x4U);
  shortest.set_i32(kWaveTime, 3);
  game.level_record = shortest;
  ASSERT_FALSE(wavetimer::init_wave_timer(game));
  ASSERT_FALSE(wavetimer::do_wave_timer(game));
  EXPECT_EQ(game.wave_timer.enabled, 1);

  game.level_record = ByteRecord(14);
  // The death assertion runs the call in a child process, so the abort does not end the test run.
  // Init and step are tested apart because each must check the record length.
  EXPECT_DEATH((void)wavetimer::init_wave_timer(game), "level record of 14 bytes");
  EXPECT_DEATH((void)wavetimer::do_wave_timer(game), "level record of 14 bytes");
}

// A HUD with the sand glass's three sprites.
void add_glass(Game& game) {
  HudImage image;
  image.name = "timer";
  image.frames = {{.width = 62, .height = 130},
                  {.width = 62, .height = 128},
                  {.width = 8, .height = 8, .frame_flags = 1}};
  // Sprite names map to frame indexes: the 62 by 130 glass, the 62 by 128 sand texture, and the 8
  // by 8 falling sand, which is drawn at 16 by 16.
  image.sprite_names = {{"TIMER", 0}, {"TIMER_SAND", 1}, {"SAND_ANIM", 2}};
  hud::add_image(game.hud, image);
}

// Expected place of the two sand areas at elapsed fraction `a`. Their bottom edges stay fixed, y
// plus height being 65 for the upper and 129 for the lower, so only the top edges move.
struct GlassCase {
  float a;
  float upper_y, upper_h, upper_v0;
  float lower_y, lower_h, lower_v0;
};

TEST(WaveTimer, TheSandGlassFollowsTheElapsedFraction) {
  // The upper top moves down 39 pixels and the lower top rises 38. At 0.5 the upper one is at 24 +
  // 20 = 44 with height 41 - 20 = 21. Texture rows are not rounded: the upper start is 23 + 41 *
  // 0.5 = 43.5, the lower 105 - 38 * 0.5 = 86, both over the texture height of 128.
  const std::vector<GlassCase> cases = {
      {0.0F, 24, 41, 23.0F / 128, 106, 23, 105.0F / 128},
      {0.5F, 44, 21, 43.5F / 128, 87, 42, 86.0F / 128},  // 19.5 rounds away to 20
      {1.0F, 63, 2, 0.5F, 68, 61, 67.0F / 128},
  };
  for (const GlassCase& c : cases) {
    SCOPED_TRACE(c.a);
    Game game = timed_game(30);
    add_glass(game);
    game.wave_timer.enabled = 1;
    game.wave_timer.running = 1;
    game.wave_timer.elapsed_fraction = c.a;
    const std::vector<HudItem> items = wavetimer::draw_sand_timer(game);
    // The order is fixed: glass, upper sand, lower sand, falling sand. The checks below index into
    // it.
    ASSERT_EQ(items.size(), 4U);
    const HudItem& glass = items[0];
    EXPECT_EQ(glass.flags, 0xC00U);
    EXPECT_EQ((std::array{glass.x, glass.y, glass.width, glass.height, glass.depth}),
              (std::array{1.0F, 1.0F, 62.0F, 130.0F, 63913.0F}));
    const HudItem& upper = items[1];
    EXPECT_EQ(upper.flags, 0x400U);
    EXPECT_EQ(
        (std::array{upper.x, upper.y, upper.width, upper.height, upper.v0, upper.v1, upper.depth}),
        (std::array{1.0F, c.upper_y, 62.0F, c.upper_h, c.upper_v0, 0.5F, 63911.0F}));
    const HudItem& lower = items[2];
    EXPECT_EQ(lower.flags, 0x400U);
    EXPECT_EQ(
        (std::array{lower.x, lower.y, lower.width, lower.height, lower.v0, lower.v1, lower.depth}),
        (std::array{1.0F, c.lower_y, 62.0F, c.lower_h, c.lower_v0, 1.0F, 63911.0F}));
    const HudItem& anim = items[3];
    EXPECT_EQ((std::array{anim.x, anim.y, anim.width, anim.height, anim.depth}),
              (std::array{63.0F, 58.0F, 16.0F, 16.0F, 63912.0F}));
    for (const HudItem& item : items) {
      EXPECT_EQ(item.colours[0], (HudColour{0x80, 0x80, 0x80, 0x80}));
      EXPECT_EQ(item.u0, 0.0F);
      EXPECT_EQ(item.u1, 1.0F);
    }
  }
}

TEST(WaveTimer, TheFallingSandShowsOnlyWhileRunning) {
  Game game = timed_game(30);
  add_glass(game);
  game.wave_timer.enabled = 1;
  EXPECT_EQ(wavetimer::draw_sand_timer(game).size(), 3U);
  // Enabled decides whether anything is drawn, so a set running flag alone gives an empty list.
  game.wave_timer.enabled = 0;
  game.wave_timer.running = 1;
  EXPECT_TRUE(wavetimer::draw_sand_timer(game).empty());
}

}  // namespace
}  // namespace zef::core
