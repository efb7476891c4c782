#include <gtest/gtest.h>

#include <vector>

#include "sound_fixture.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core {
namespace {

using namespace sound_test;

QueuedSound line(std::int32_t handle, float length) {
  return {.handle = handle, .volume = 224, .pan = 127, .priority = 2, .length = length};
}

// A game with sound on whose bank 0 has sounds of 1, 2 and 0.5 seconds.
Game speaking_game() {
  Game game = testkit::GameBuilder().build();
  game.sound.tables = SoundTables{};
  game.sound.tables->audio_table = make_audio({{{"A", 1.0F}, {"B", 2.0F}, {"C", 0.5F}}});
  return game;
}

// Runs the row step at each clock value and records which handles each step emitted.
std::vector<std::pair<std::uint32_t, std::int32_t>> run_until(Game& game, std::uint32_t last) {
  std::vector<std::pair<std::uint32_t, std::int32_t>> started;
  for (; game.extra.vb_counter <= last; game.extra.vb_counter += 2) {
    game.events.clear();
    audio_queue::emit_due(game);
    for (const GameEvent& e : game.events) {
      started.emplace_back(game.extra.vb_counter, std::get<event::Sound>(e).id);
    }
  }
  return started;
}

TEST(SpeechQueue, RefusesALineThatWouldStartTooLate) {
  // A line of 120 playing since clock 100 and two more of 60 queued: the
  // row is busy until 340, 210 after the push at 130.
  for (const auto& [wait, accepted] :
       std::vector<std::pair<float, bool>>{{3.0F, false}, {4.0F, true}, {-1.0F, true}}) {
    AudioQueue q;
    for (float length : {120.0F, 60.0F, 60.0F})
      audio_queue::push(q, 100.0F, -1.0F, 1, line(5, length));
    audio_queue::take_due(q, 100.0F);
    ASSERT_EQ(q.row_end[1], 220.0F);
    const AudioQueue before = q;
    EXPECT_EQ(audio_queue::push(q, 130.0F, wait, 1, line(6, 45.0F)), accepted ? 45.0F : 0.0F)
        << wait;
    EXPECT_EQ(q.rows[1].size(), accepted ? 4U : 3U);
    if (!accepted) {
      EXPECT_EQ(q, before);
    }
  }
}

TEST(SpeechQueue, AnEmptyRowAcceptsAndAFullRowRefusesWhateverTheWait) {
  AudioQueue q;
  EXPECT_EQ(audio_queue::push(q, 0.0F, 0.0F, 0, line(1, 600.0F)),
            600.0F);  // no wait allowed, but empty
  for (int i = 1; i < 16; ++i) EXPECT_EQ(audio_queue::push(q, 0.0F, -1.0F, 0, line(1, 1.0F)), 1.0F);
  EXPECT_EQ(audio_queue::push(q, 0.0F, -1.0F, 0, line(2, 1.0F)), 0.0F);
  EXPECT_EQ(q.rows[0].size(), 16U);
  EXPECT_TRUE(q.rows[1].empty());
}

TEST(SpeechQueue, LinesOfARowPlayOneTickApartAndPlaceholdersKeepTheirTime) {
  Game game = speaking_game();
  game.extra.vb_counter = 100;
  // Handle 0 lasts 60 units; the placeholder 30; handle 2 lasts 30.
  audio_queue::push(game, 1, line(0, 60.0F), -1.0F);
  audio_queue::push(game, 1, line(-1, 30.0F), -1.0F);
  audio_queue::push(game, 1, line(2, 30.0F), -1.0F);
  // Starts at 100 (ends 160, removed at 160), the placeholder starts at 162
  // (ends 192, removed at 192) and handle 2 starts at 194.
  const std::vector<std::pair<std::uint32_t, std::int32_t>> expected{{100, 0}, {194, 2}};
  EXPECT_EQ(run_until(game, 230), expected);
  EXPECT_TRUE(game.sound.queue.rows[1].empty());
  EXPECT_EQ(game.sound.queue.row_end[1], 0.0F);
}

TEST(SpeechQueue, RowZeroStartsFirstWithItsPositionRowOneWithout) {
  Game game = speaking_game();
  QueuedSound voice = line(1, 10.0F);
  voice.positional = 1;
  voice.x = 1;
  voice.y = 2;
  voice.z = 3;
  voice.volume = 192;
  voice.priority = 66;
  QueuedSound speech = line(2, 10.0F);
  speech.x = 9;  // ignored without a position
  audio_queue::push(game, 1, speech, -1.0F);
  audio_queue::push(game, 0, voice, -1.0F);
  EXPECT_TRUE(audio_queue::emit_due(game));
  const std::vector<GameEvent> expected{one_shot(1, Vec3{1, 2, 3}, 192, 66, 127),
                                        one_shot(2, std::nullopt, 224, 2, 127)};
  EXPECT_EQ(game.events, expected);
  EXPECT_EQ(game.sound.queue.started, (std::vector<std::int32_t>{1, 2}));
}

TEST(SpeechQueue, WithoutAnAudioTableNothingStarts) {
  Game game = testkit::make_game();
  game.sound.tables = SoundTables{};
  audio_queue::push(game, 1, line(2, 10.0F), -1.0F);
  const AudioQueue before = game.sound.queue;
  EXPECT_FALSE(audio_queue::emit_due(game));
  EXPECT_TRUE(game.events.empty());
  EXPECT_EQ(game.sound.queue, before);
}

TEST(SpeechQueue, EmitReportsWhetherARowHeldALine) {
  Game game = speaking_game();
  EXPECT_FALSE(audio_queue::emit_due(game));
  audio_queue::push(game, 0, line(-1, 4.0F), -1.0F);
  EXPECT_TRUE(audio_queue::emit_due(game));  // started (silently)
  game.extra.vb_counter = 4;
  EXPECT_TRUE(audio_queue::emit_due(game));  // removed in this step
  EXPECT_FALSE(audio_queue::emit_due(game));
  EXPECT_TRUE(game.events.empty());
}

TEST(SpeechQueue, PlayingKeepsTwelveAndDropsTheOldest) {
  const auto audio = make_audio({{{"A", 1.0F}, {"B", 2.0F}}});
  AudioQueue q;
  q.playing = {{7, 50.0F}, {8, 100.0F}};  // 7 has ended at 50
  for (std::int32_t h = 0; h < 12; ++h) q.started.push_back(h % 2);
  q.started.push_back(-3);    // a placeholder: no length
  q.started.push_back(0x20);  // does not resolve: no length
  audio_queue::track_started(q, 50.0F, audio.get());
  EXPECT_TRUE(q.started.empty());
  // 7 had ended; 8 and then the first start gave way to the 12th and 13th
  // starts; the placeholder (end 50) had ended when 0x20 started.
  std::vector<std::pair<std::int32_t, float>> expected;
  for (std::int32_t i = 1; i < 12; ++i) expected.emplace_back(i % 2, i % 2 == 1 ? 170.0F : 110.0F);
  expected.emplace_back(0x20, 50.0F);
  EXPECT_EQ(q.playing, expected);
}

TEST(SpeechQueue, IsPlayingUntilTheEndTime) {
  Game game = speaking_game();
  game.sound.queue.playing = {{4, 120.0F}};
  for (const auto& [clock, playing] :
       std::vector<std::pair<std::uint32_t, bool>>{{118, true}, {120, false}, {122, false}}) {
    game.extra.vb_counter = clock;
    EXPECT_EQ(audio_queue::is_playing(game, 4), playing) << clock;
  }
  game.extra.vb_counter = 0;
  EXPECT_FALSE(audio_queue::is_playing(game, 5));
}

TEST(SpeechQueue, PushSpeechLooksTheLengthUpAndKeepsQuietWhenItMust) {
  struct Case {
    std::int32_t good_wizard;
    std::uint32_t mode;
    bool audio;
    float length;  // 0: refused
  };
  const std::vector<Case> cases = {
      {0, game_mode::kInPlay, true, 120.0F}, {2, game_mode::kInPlay, true, 120.0F},
      {3, game_mode::kInPlay, true, 0.0F},   {0, game_mode::kAttract, true, 0.0F},
      {0, game_mode::kInPlay, false, 0.0F},
  };
  for (const Case& c : cases) {
    Game game = speaking_game();
    if (!c.audio) game.sound.tables->audio_table = nullptr;
    game.globals.good_wizard = c.good_wizard;
    game.globals.game_mode = c.mode;
    EXPECT_EQ(audio_queue::push_speech(game, -1.0F, line(1, 5.0F)), c.length) << c.good_wizard;
    EXPECT_EQ(game.sound.queue.rows[1].size(), c.length != 0.0F ? 1U : 0U);
  }
}

TEST(SpeechQueue, AdvanceMovesTheClockAndClearEmptiesTheQueue) {
  Game game = speaking_game();
  audio_queue::push(game, 1, line(0, 60.0F), -1.0F);
  audio_queue::advance(game, 0);
  EXPECT_EQ(game.extra.vb_counter, 0U);
  EXPECT_EQ(game.events.size(), 1U);  // started at clock 0
  audio_queue::advance(game, 2);      // tracks the start: playing until 62
  EXPECT_EQ(game.extra.vb_counter, 2U);
  EXPECT_TRUE(audio_queue::is_playing(game, 0));
  EXPECT_EQ(audio_queue::status(game),
            (QueueStatus{.row_end = {0.0F, 60.0F}, .clock = 2, .lines = 1}));

  audio_queue::clear(game);
  EXPECT_EQ(game.sound.queue, AudioQueue{});
  EXPECT_EQ(game.sound.queue.rows[1].capacity(), 0U);
}

}  // namespace
}  // namespace zef::core
