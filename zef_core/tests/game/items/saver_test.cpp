/*
 * Checks movie requests, the transition out of play, the save indicator and the idle screen saver
 * with its four flyers. playing_game supplies a game with music on and speech queued, so that a
 * test can see both stopped, and the saver tests build on it. Those go through update_timers,
 * which counts idle time and starts the saver, and then run_saver_frame, which moves the flyers or
 * ends the saver when a pad changes. Sounds, music stops and player removals are read from
 * game.events, so tests depend on what was emitted before.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../hud/hud_fixture.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/saver.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace pf = player_field;

// Zeroed input for every port. Pad changes in the saver tests come from words written into the
// stored records or into saver.pads instead.
constexpr std::array<PadStatus, kPorts> kNoInput{};

template <typename T>
std::size_t count_events(const Game& game) {
  return static_cast<std::size_t>(std::ranges::count_if(
      game.events, [](const GameEvent& e) { return std::holds_alternative<T>(e); }));
}

// Keeps the order in which the sounds were emitted and leaves the events in the game, so a caller
// can compare the count before and after a step.
std::vector<event::Sound> sounds(const Game& game) {
  std::vector<event::Sound> out;
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::Sound>(&e)) out.push_back(*s);
  }
  return out;
}

// In play with music on and a line queued on each speech row.
Game playing_game() {
  // Players 0 and 2 are in the game and 1 and 3 are not; the button and removal tests depend on
  // that gap.
  Game game =
      testkit::GameBuilder().mode(game_mode::kInPlay).player(0, 1).player(2, 1).sound_on().build();
  game.music_enabled = 1;
  game.music_track = 4;
  game.sound.queue.rows[0].push_back(QueuedSound{.handle = 1, .length = 30.0F});
  game.sound.queue.rows[1].push_back(QueuedSound{.handle = 2, .length = 30.0F});
  // Row ends and a playing entry are filled as well as the rows, so equality with a default
  // AudioQueue shows that the whole queue was reset.
  game.sound.queue.row_end = {100.0F, 120.0F};
  game.sound.queue.playing.emplace_back(2, 150.0F);
  return game;
}

void expect_music_and_speech_stopped(const Game& game) {
  EXPECT_EQ(game.music_enabled, 0);
  EXPECT_EQ(game.music_track, -1);
  // Exactly one stop event: a second one would fail here too.
  EXPECT_EQ(count_events<event::MusicStop>(game), 1U);
  EXPECT_EQ(game.sound.queue, AudioQueue{});
}

struct MovieCase {
  const char* what;
  std::int32_t options;
  std::int32_t skip_wave;
  std::int32_t code;
  std::string name;
  // Empty when the request must carry no movie to play.
  std::optional<std::string> expect_name;
  std::uint8_t expect_kind;
};

TEST(Saver, AMovieRequestStopsMusicAndSpeechAndNamesTheMovie) {
  // Codes 43 and 44 choose a fixed name and kind 2, whatever name is passed in. Other codes use
  // the given name, which is dropped when it is empty or holds a path part such as "../", "/" or
  // "C:". With option 0x10 set, even code 43 gives no name and stays at kind 1.
  const std::vector<MovieCase> cases = {
      {"a level movie", 0, 0, 7, "intro_2-b", "intro_2-b", 1},
      {"the first special movie", 0, 0, 43, "other", "garm", 2},
      {"the second special movie", 0, 0, 44, "", "victory", 2},
      {"movies switched off", 0x10, 0, 43, "x", std::nullopt, 1},
      {"the wave was skipped", 0, 13, 7, "intro", std::nullopt, 1},
      {"an empty name", 0, 0, 7, "", std::nullopt, 1},
      {"a name leaving the folder", 0, 0, 7, "../x", std::nullopt, 1},
      {"a name with a separator", 0, 0, 7, "a/b", std::nullopt, 1},
      {"a name with a drive", 0, 0, 7, "C:x", std::nullopt, 1},
  };
  for (const MovieCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = playing_game();
    game.globals.options = c.options;
    game.globals.skip_wave = c.skip_wave;
    const MovieRequest r = saver::start_movie(game, c.code, c.name);
    EXPECT_EQ(r,
              (MovieRequest{
                  .name = c.expect_name, .folder = "MPEG", .kind = c.expect_kind, .done = false}));
    // The mode changes and the sound stops in every case, including those where no movie is named.
    EXPECT_EQ(game.globals.game_mode, game_mode::kMovie);
    expect_music_and_speech_stopped(game);
  }
}

struct PendingCase {
  const char* what;
  MovieRequest request;
  std::uint32_t pressed;  // player 0's newly pressed buttons
  bool still_playing;
  bool finished;
  // The request is changed in place, so its state after the call is part of the result.
  MovieRequest after;
};

TEST(Saver, APendingMovieEndsWhenSkippedOrNoLongerPlaying) {
  const MovieRequest level{.name = "m", .kind = 1};
  const MovieRequest special{.name = "garm", .kind = 2};
  // A finished request loses its name but keeps its kind. The done flag is set just for a skip,
  // which tells it from a movie that played out. Button 0x2000000 skips kind 1; kind 2 ignores it
  // and ends when playing stops.
  const std::vector<PendingCase> cases = {
      {"nothing to play", MovieRequest{}, 0, true, true, MovieRequest{}},
      {"playing", level, 0, true, false, level},
      {"played out", level, 0, false, true, MovieRequest{.kind = 1}},
      {"a level movie is skipped", level, 0x2000000, true, true,
       MovieRequest{.kind = 1, .done = true}},
      {"another button does not skip", level, 0x1000000, true, false, level},
      {"a special movie cannot be skipped", special, 0x2000000, true, false, special},
      {"a special movie ends", special, 0x2000000, false, true, MovieRequest{.kind = 2}},
  };
  for (const PendingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = playing_game();
    game.player_state.pads.records[0].set_u32(pad_word::kNewlyPressed, c.pressed);
    MovieRequest r = c.request;
    EXPECT_EQ(saver::clear_pending_request(game, r, c.still_playing), c.finished);
    EXPECT_EQ(r, c.after);
  }
}

TEST(Saver, OnlyPlayersInTheGameCanPress) {
  Game game = playing_game();
  // Nobody plays on port 1, so its press must not count.
  game.player_state.pads.records[1].set_u32(pad_word::kNewlyPressed, 0x2000000);
  EXPECT_FALSE(saver::any_player_pressed(game, 0x2000000));
  // One shared bit is enough: 0x2000001 matches the mask 0x2000000 despite the extra bit, while
  // 0x4 matches nothing.
  game.player_state.pads.records[2].set_u32(pad_word::kNewlyPressed, 0x2000001);
  EXPECT_TRUE(saver::any_player_pressed(game, 0x2000000));
  EXPECT_FALSE(saver::any_player_pressed(game, 0x4));
}

TEST(Saver, TheTransitionRemovesEveryPlayerInOrder) {
  Game game = playing_game();
  // Nonzero starting values, so that the zeros expected below must have been written by the call.
  game.globals.paused = 1;
  game.globals.active_players = 5;
  game.globals.tower_counter = 9;
  game.globals.trig_cam_active = 1;
  game.globals.trig_cam_delay = 30;
  saver::begin_transition(game);
  EXPECT_EQ(game.globals.game_mode, game_mode::kTransition);
  EXPECT_EQ(
      (std::array{game.globals.paused, game.globals.active_players, game.globals.tower_counter,
                  game.globals.trig_cam_active, game.globals.trig_cam_delay}),
      (std::array{0, 0, 0, 0, 0}));
  expect_music_and_speech_stopped(game);
  std::vector<std::size_t> removed;
  for (const GameEvent& e : game.events) {
    if (const auto* p = std::get_if<event::PlayerInactivated>(&e)) removed.push_back(p->player);
  }
  // All four player slots are reported in ascending order, although just 0 and 2 were in the game.
  EXPECT_EQ(removed, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// A HUD whose text entry 169 reads "Saving game" and a game with sound on.
Game indicator_game() {
  Game game = hud_test::hud_game();
  game.hud.text->definitions.resize(170);
  game.hud.text->definitions[169] = hud_test::text_def({"Saving game"}, 6);
  game.sound.tables = testkit::GameBuilder().sound_on().build().sound.tables;
  // Each tick moves the indicator by 2, so frame 60 comes on the 30th tick.
  game.globals.vb_elapsed = 2;
  return game;
}

TEST(Saver, TheSaveIndicatorSoundsOnceAndSpellsItsText) {
  Game game = indicator_game();
  SaveIndicator indicator{.countdown = 1000, .frames = 0};
  std::vector<std::pair<std::int32_t, std::size_t>> shown;  // frames, quads drawn
  std::size_t sounded_at = 0;
  for (int step = 0; step < 80; ++step) {
    // Emptied before each tick so that the overlay size counts the quads of this tick alone.
    game.hud.overlay.clear();
    const std::size_t before = sounds(game).size();
    EXPECT_FALSE(saver::tick_save_indicator(game, indicator));
    if (sounds(game).size() > before) sounded_at = static_cast<std::size_t>(indicator.frames);
    shown.emplace_back(indicator.frames, game.hud.overlay.size());
  }
  ASSERT_EQ(sounds(game).size(), 1U);
  EXPECT_EQ(
      sounds(game)[0],
      (event::Sound{
          .id = 0x1005A, .position = std::nullopt, .volume = 224, .priority = 20, .pan = 127}));
  EXPECT_EQ(sounded_at, 60U);
  for (const auto& [frames, quads] : shown) {
    SCOPED_TRACE(frames);
    // One more character appears every 8 frames: the first at 68, the second at 76, the ninth at
    // 132. The seventh character is the space, so 7 characters at frame 116 give 6 quads.
    const std::size_t expected =
        frames < 68 ? 0 : static_cast<std::size_t>(std::min((frames - 60) / 8, 9));
    // "Saving game": the space has no quad.
    EXPECT_EQ(quads, expected > 6 ? expected - 1 : expected);
  }
  // Frame 160 would allow 12 characters, but the limit of nine leaves "Saving ga", which is 8
  // quads without the space.
  EXPECT_EQ(shown.back().second, 8U);  // nine characters at most
}

TEST(Saver, TheSaveIndicatorCountsDownUnlessPaused) {
  Game game = indicator_game();
  SaveIndicator indicator{.countdown = 5, .frames = 0};
  // A pause holds the countdown at 5, yet the frame count still moves from 0 to 2.
  game.globals.paused = 1;
  EXPECT_FALSE(saver::tick_save_indicator(game, indicator));
  EXPECT_EQ(indicator, (SaveIndicator{.countdown = 5, .frames = 2}));
  game.globals.paused = 0;
  EXPECT_FALSE(saver::tick_save_indicator(game, indicator));
  EXPECT_FALSE(saver::tick_save_indicator(game, indicator));  // 1 left
  // The countdown runs 5, 3, 1, -1, and the tick that takes it below zero returns true.
  EXPECT_TRUE(saver::tick_save_indicator(game, indicator));
  EXPECT_EQ(indicator.countdown, -1);
}

// --- the screen saver ---

Game idle_game(std::uint32_t seed = 1234) {
  Game game = playing_game();
  // A saver frame reads the pads through the control tables and returns an error when they are
  // absent, as the last test shows.
  game.player_state.controls = Controls{};
  // The flyers draw from this seed, so a fixed value makes a run repeatable.
  game.rand_seed = seed;
  return game;
}

struct IdleCase {
  const char* what;
  std::uint32_t mode;
  std::int32_t idle;
  std::int32_t elapsed;
  bool pad_changed;
  bool started;
  std::int32_t expect_idle;
};

TEST(Saver, TheSaverStartsAfterThirtySixThousandUnchangedCounts) {
  // The saver starts on reaching 36,000: 35,990 + 9 falls one short and 35,990 + 10 starts it. In
  // the last three modes the count goes back to 0 instead of staying at 35,990.
  const std::vector<IdleCase> cases = {
      {"one count short", game_mode::kInPlay, 35'990, 9, false, false, 35'999},
      {"the last count", game_mode::kInPlay, 35'990, 10, false, true, 36'000},
      {"a pad change restarts the count", game_mode::kInPlay, 35'990, 10, true, false, 0},
      {"a movie holds the count", game_mode::kMovie, 35'990, 10, false, false, 0},
      {"so does mode 0x4015", 0x4015, 35'990, 10, false, false, 0},
      {"and the attract modes", game_mode::kAttract, 35'990, 10, false, false, 0},
  };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = idle_game();
    game.globals.game_mode = c.mode;
    game.saver.idle = c.idle;
    // Port 1 last held 7, so a current word of 7 counts as unchanged and 8 as a change.
    game.saver.pads = {0, 7, 0, 0};
    game.player_state.pads.records[1].set_u32(pad_word::kCurrent, c.pad_changed ? 8 : 7);
    const auto started = saver::update_timers(game, c.elapsed);
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(*started, c.started);
    EXPECT_EQ(game.saver.idle, c.expect_idle);
    EXPECT_EQ(game.saver.active, c.started ? 1 : 0);
    EXPECT_EQ(count_events<event::MusicStop>(game), c.started ? 1U : 0U);
    if (c.started) {
      EXPECT_EQ(game.sound.queue, AudioQueue{});
    }
    if (c.pad_changed) {
      // The new word is remembered, so holding the same button does not restart the count on the
      // next call.
      EXPECT_EQ(game.saver.pads, (std::array<std::uint32_t, 4>{0, 8, 0, 0}));
    }
  }
}

TEST(Saver, StartingSeedsTheFourFlyersAtTheirStartPoints) {
  Game game = idle_game();
  game.saver.idle = 35'999;
  ASSERT_EQ(saver::update_timers(game, 1), true);
  const std::array<Vec3, 4> starts{Vec3{20, 0, 1}, Vec3{-20, 0, 1}, Vec3{0, 20, 1},
                                   Vec3{0, -20, 1}};
  // Waits are spaced 30 apart and a random part below 15 is added, so flyer 0 appears within 1 to
  // 15 and flyer 1 within 31 to 45. The ranges cannot overlap, which keeps the flyers in order.
  const std::array<std::int32_t, 4> first_wait{1, 31, 61, 91};
  for (std::size_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const SaverFlyer& f = game.saver.flyers[n];
    EXPECT_EQ(f.position, starts[n]);
    EXPECT_EQ(f.started, 0);
    EXPECT_EQ(f.clock, 0);
    EXPECT_GE(f.appear_at, first_wait[n]);
    EXPECT_LT(f.appear_at, first_wait[n] + 15);
    EXPECT_GE(f.life, 300);
    EXPECT_LE(f.life, 900);
  }
}

// Starts the saver on `game` and runs `frames` frames of 2 counts.
void run_saver(Game& game, int frames) {
  game.saver.idle = 35'999;
  // One more count reaches 36,000. A failed ASSERT leaves just this helper, and the calling test
  // goes on.
  ASSERT_EQ(saver::update_timers(game, 1), true);
  for (int i = 0; i < frames; ++i) {
    const auto running = saver::run_saver_frame(game, 2, kNoInput);
    ASSERT_TRUE(running.has_value()) << running.error();
    ASSERT_TRUE(*running);
  }
}

TEST(Saver, EqualRunsGiveEqualFlyers) {
  Game a = idle_game(99);
  Game b = idle_game(99);
  Game other = idle_game(100);
  run_saver(a, 400);
  run_saver(b, 400);
  run_saver(other, 400);
  EXPECT_EQ(a.saver, b.saver);
  // The seeds must match too, so both runs left the generator in the same state.
  EXPECT_EQ(a.rand_seed, b.rand_seed);
  EXPECT_NE(a.saver.flyers, other.saver.flyers);
  // After 800 counts every flyer has appeared and flies in front of the camera.
  for (const SaverFlyer& f : a.saver.flyers) {
    // The last first appearance is at 91 + 14 = 105, well before count 800. A flyer past its life
    // can be reseeded and wait again, so another seed may not pass this check.
    EXPECT_EQ(f.started, 1);
    EXPECT_EQ(f.appear_at, 0);
    EXPECT_GT(f.age, 0);
    const float length = std::sqrt(f.velocity[0] * f.velocity[0] + f.velocity[1] * f.velocity[1] +
                                   f.velocity[2] * f.velocity[2]);
    // Steering must keep the velocity at unit length; the tolerance covers float rounding.
    EXPECT_NEAR(length, 1.0F, 1e-4F);
    // Angles are kept wrapped to the range above -pi up to pi.
    EXPECT_GT(f.angle, -3.1416F);
    EXPECT_LE(f.angle, 3.1416F);
  }
}

// Flyer 0 flying straight back at depth 39.9, steering, 100 frames old.
Game far_flyer_game(std::int32_t life) {
  Game game = idle_game();
  game.saver.active = 1;
  // Start times this late keep flyers 1 to 3 waiting, so the frames run here move flyer 0 alone.
  for (std::size_t n = 1; n < 4; ++n) game.saver.flyers[n].appear_at = 1'000'000;
  SaverFlyer& f = game.saver.flyers[0];
  // From depth 39.9 one step at speed 1 goes past 40, where a flyer turns back. With clock at 100,
  // a life of 50 is over and a life of 500 is not.
  f = SaverFlyer{.position = {3.0F, 2.0F, 39.9F},
                 .velocity = {0.0F, 0.0F, 1.0F},
                 .steer = 1,
                 .clock = 100,
                 .life = life,
                 .started = 1};
  return game;
}

TEST(Saver, AFlyerPastItsLifeIsReseededWhenItTurnsBack) {
  Game game = far_flyer_game(50);
  ASSERT_EQ(saver::run_saver_frame(game, 1, kNoInput), true);
  const SaverFlyer& f = game.saver.flyers[0];
  EXPECT_EQ(f.position, (Vec3{20.0F, 0.0F, 1.0F}));
  EXPECT_EQ(f.clock, 0);
  EXPECT_EQ(f.started, 0);
  EXPECT_GE(f.appear_at, 91);
  EXPECT_LE(f.appear_at, 271);
  // A copy is needed because f refers to the live flyer, which the next frame changes.
  const SaverFlyer waiting = f;
  ASSERT_EQ(saver::run_saver_frame(game, 1, kNoInput), true);
  EXPECT_EQ(game.saver.flyers[0].position, waiting.position);  // waits for its new time
  EXPECT_EQ(game.saver.flyers[0].clock, 1);
}

TEST(Saver, AFlyerWithinItsLifeTurnsBackFromTheFarDistance) {
  Game game = far_flyer_game(500);
  ASSERT_EQ(saver::run_saver_frame(game, 1, kNoInput), true);
  const SaverFlyer& f = game.saver.flyers[0];
  EXPECT_LT(f.velocity[2], 0.0F);
  EXPECT_EQ(f.steer, -10);
  EXPECT_EQ(f.clock, 101);
  // The step that crosses 40 is not undone; the new direction takes effect from the next step.
  EXPECT_GT(f.position[2], 40.0F);
  ASSERT_EQ(saver::run_saver_frame(game, 1, kNoInput), true);
  EXPECT_EQ(game.saver.flyers[0].steer, 1);  // cooled down to the elapsed count
}

TEST(Saver, APadChangeEndsTheSaver) {
  for (const std::uint32_t mode : {game_mode::kInPlay, game_mode::kPlayerSelect}) {
    SCOPED_TRACE(mode);
    Game game = idle_game();
    game.globals.game_mode = mode;
    run_saver(game, 3);
    // Drops what starting the saver emitted, so the sounds checked below come from ending it.
    game.events.clear();
    game.saver.pads = {0x10, 0, 0, 0};  // what the pads held when the saver started
    // The saver is made active again for a second ending, and still one greeting at most may be
    // heard.
    for (int twice = 0; twice < 2; ++twice) {
      game.saver.active = 1;
      const auto running = saver::run_saver_frame(game, 2, kNoInput);
      ASSERT_TRUE(running.has_value()) << running.error();
      EXPECT_FALSE(*running);
      EXPECT_EQ(game.saver.active, 0);
      EXPECT_EQ(game.saver.idle, 0);
      for (const SaverFlyer& f : game.saver.flyers) EXPECT_EQ(f.started, 0);
      EXPECT_EQ(game.player_state.pads.records[0].i32_at(pad_word::kHold), 2);
      game.saver.pads = {0x10, 0, 0, 0};
    }
    const std::vector<event::Sound> greeting{
        {.id = 0xC0000, .position = std::nullopt, .volume = 100, .priority = 1, .pan = 127}};
    EXPECT_EQ(sounds(game),
              mode == game_mode::kPlayerSelect ? greeting : std::vector<event::Sound>{});
  }
}

TEST(Saver, APadErrorEndsTheFrame) {
  Game game = idle_game();
  run_saver(game, 1);
  // The error must come back as an error and not as false, which would read as a normal end of the
  // saver.
  game.player_state.controls.reset();
  const auto running = saver::run_saver_frame(game, 2, kNoInput);
  ASSERT_FALSE(running.has_value());
  EXPECT_EQ(running.error(), "control tables not loaded");
}

}  // namespace
}  // namespace zef::core
