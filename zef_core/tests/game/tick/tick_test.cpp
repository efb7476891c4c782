/*
 * These tests drive the per-frame update with most of its steps replaced by recorders, then check
 * the step order, the gating conditions and the game state left behind. The recorders write to one
 * script that the running fixture publishes through a global pointer, and that script also decides
 * which steps fail. Further tests call the time scale, fade and music updates directly on a small
 * prepared game and compare exact results, down to float bits in one case. The last test runs two
 * equal games through the default steps and requires them to stay equal.
 */
#include "zef/core/game/tick/tick.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/base/numeric.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

// What the recording steps saw, and what they answer.
struct Script {
  std::vector<std::string> calls;
  // A call without an entry here succeeds. The key must be the full recorded text, arguments
  // included, such as "quit_level 1" or "do_enemies in in".
  std::map<std::string, std::string, std::less<>> errors;  // call -> error text it returns
  // The answer of the emit_due step. While it is true, a finished end-of-stage fade does not move
  // the stage on.
  bool emit_due = false;
  // Hints are kept apart from the calls, so a help message does not disturb the expected step
  // order.
  std::vector<std::uint32_t> helps;
};

// The running test's script (the steps are plain function pointers).
Script* script = nullptr;

// Records the call before looking up its error, so a failing step still shows in the order. Steps
// that return nothing, such as sync_collision or hub_messages, drop the result, and an error
// scripted for them would have no effect.
StepError step(std::string call) {
  script->calls.push_back(call);
  const auto it = script->errors.find(call);
  if (it == script->errors.end()) return std::nullopt;
  return it->second;
}

// The lambdas capture nothing, which lets them convert to plain function pointers; the state they
// need comes through the global script. That pointer must be set before any of them runs.
mod::TickSteps recording_steps() {
  mod::TickSteps s;
  s.track_started = [](AudioQueue&, float, const formats::AudioTable*) { step("track_started"); };
  s.emit_due = [](Game&) {
    step("emit_due");
    return script->emit_due;
  };
  s.quit_level = [](Game&, std::size_t row) { return step("quit_level " + std::to_string(row)); };
  s.world_animation = [](Game&) { return step("world_animation"); };
  s.sync_collision = [](Game&, CollisionWorld&) { step("sync_collision"); };
  s.dyn_grid = [](Game&) { return step("dyn_grid"); };
  s.update_good_wizard = [](Game&) { return step("update_good_wizard"); };
  s.update_quest_item = [](Game&) { return step("update_quest_item"); };
  s.update_stage_start = [](Game&) { return step("update_stage_start"); };
  s.update_lighting = [](Game&) { return step("update_lighting"); };
  // This step belongs to the end of a stage, so all_calls leaves it out and the tests concerned
  // count it themselves.
  s.transition_backdrop = [](HudState&, bool) { step("transition_backdrop"); };
  s.do_items = [](Game&) { return step("do_items"); };
  // Runs the visibility test on enemy 0 and puts both answers into the call name. A pair of
  // {false, true} is recorded as "do_enemies out in", which shows which test the frame passed
  // down. The pointer is dereferenced unchecked, so the frame must supply a default when its
  // caller gives null.
  s.do_enemies = [](Game& game, const EnemyVisibilityTest* view) {
    const auto [a, b] = (*view)(game, 0);
    return step(std::string("do_enemies ") + (a ? "in" : "out") + (b ? " in" : " out"));
  };
  s.hub_messages = [](Game&) { step("hub_messages"); };
  s.do_tower = [](Game&, bool setup) { return step(setup ? "do_tower setup" : "do_tower"); };
  s.process_effects = [](Game&) { return step("process_effects"); };
  // The hint is expected with the largest row value and no position; any other arguments fail the
  // test from inside the step.
  s.new_help = [](Game&, std::uint32_t help, std::uint64_t row, std::optional<Vec3> at) {
    EXPECT_EQ(row, std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(at.has_value());
    script->helps.push_back(help);
  };
  s.do_camera = [](Game&) { return step("do_camera"); };
  s.do_wave_timer = [](Game&) { return step("do_wave_timer"); };
  s.rune_audio = [](Game&) { step("rune_audio"); };
  return s;
}

const std::vector<std::string> kWorldSteps = {
    "world_animation",   "sync_collision",     "dyn_grid",       "update_good_wizard",
    "update_quest_item", "update_stage_start", "update_lighting"};

// Builds the expected order of one plain frame. Without the world update the seven entries of
// kWorldSteps drop out and the rest keep their order. Conditional calls (quit_level,
// transition_backdrop) are not included.
std::vector<std::string> all_calls(bool world_update) {
  std::vector<std::string> calls = {"track_started", "emit_due"};
  if (world_update) calls.insert(calls.end(), kWorldSteps.begin(), kWorldSteps.end());
  // "in in" is what the default visibility test gives in these games, and "players" comes from the
  // separate players callback, not from the step table.
  for (const char* c : {"do_items", "do_enemies in in", "hub_messages", "do_tower", "players",
                        "process_effects", "do_camera", "do_wave_timer", "rune_audio"}) {
    calls.emplace_back(c);
  }
  return calls;
}

std::vector<std::string_view> names(const std::vector<ProfileEntry>& profile) {
  std::vector<std::string_view> out;
  for (const ProfileEntry& e : profile) out.push_back(e.step);
  return out;
}

class Tick : public ::testing::Test {
 protected:
  // Each test gets its own fixture object, so the script starts empty. Clearing the pointer
  // afterwards keeps it from outliving the object it points to.
  void SetUp() override { script = &script_; }
  void TearDown() override { script = nullptr; }

  // The null argument selects the default enemy visibility test.
  const std::vector<ProfileEntry>& tick(Game& game) {
    return mod::do_frame(game, nullptr, players_, steps_);
  }

  Script script_;
  mod::TickSteps steps_ = recording_steps();
  PlayersCallback players_ = [](Game&) { return step("players"); };
};

TEST_F(Tick, RunsEveryStepInOrderAndProfilesEachGroup) {
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
  // A leftover entry from an earlier frame must be gone after the tick, since the profile
  // describes one frame only.
  game.profile = {{"stale", 9.0F}};
  const std::vector<ProfileEntry>& profile = tick(game);

  EXPECT_EQ(&profile, &game.profile);
  EXPECT_EQ(script_.calls, all_calls(true));
  // There are fewer entries than steps because several steps share one mark: do_tower and the
  // players callback both fall under "do_players", for instance.
  EXPECT_EQ(names(profile), (std::vector<std::string_view>{
                                "audio_lighting_hud", "world_animation", "sync_collision",
                                "dyn_grid", "world_update", "process_items", "do_enemies",
                                "do_players", "process_effects", "camera", "end"}));
  // The times are cumulative, not per-step durations, so no entry may be lower than the one before
  // it.
  for (std::size_t i = 1; i < profile.size(); ++i) {
    EXPECT_GE(profile[i].ms, profile[i - 1].ms) << profile[i].step;
  }
  EXPECT_GE(profile.front().ms, 0.0F);
  EXPECT_TRUE(game.step_errors.empty());
}

TEST_F(Tick, PausedOrHelpSkipsTheWorldUpdateAndTheExitCountdown) {
  struct Case {
    std::int32_t paused;
    std::int32_t help;
  };
  for (const Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
    // Assigning to the member keeps the global pointer valid, because it still refers to the same
    // object. Without the reset, calls from the previous case would add up.
    script_ = {};
    Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
    game.globals.paused = c.paused;
    game.globals.help = c.help;
    game.exit_countdown = 10;
    game.globals.end_of_stage = 1;
    tick(game);
    EXPECT_EQ(script_.calls, all_calls(false)) << c.paused << c.help;
    // The "world_update" mark stays even when the update is skipped; only the three marks inside
    // it disappear.
    EXPECT_EQ(names(game.profile),
              (std::vector<std::string_view>{"audio_lighting_hud", "world_update", "process_items",
                                             "do_enemies", "do_players", "process_effects",
                                             "camera", "end"}));
    // An unheld frame would have taken vb_elapsed, 2 by default, off the countdown and left 8.
    EXPECT_EQ(game.exit_countdown, 10);
    EXPECT_EQ(game.stage_end_start, 0.0F);  // no end-of-stage fade either
  }
}

TEST_F(Tick, CountsEveryStepErrorUnderItsTagAndGoesOn) {
  for (const char* call :
       {"quit_level 0", "world_animation", "dyn_grid", "update_good_wizard", "update_quest_item",
        "update_stage_start", "update_lighting", "do_items", "do_enemies in in", "do_tower",
        "players", "process_effects", "do_camera", "do_wave_timer"}) {
    // The list holds only steps that return an error. The text repeats the call name, so each
    // failure can be told apart in the counts below.
    script_.errors[call] = std::string("failed ") + call;
  }
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
  game.globals.quit_level = 1;
  tick(game);
  tick(game);

  // Errors are counted by tag plus text, so two ticks give 2 for each line. Steps may share a tag:
  // do_tower and the players callback are both reported under do_players, yet counted separately
  // because their texts differ.
  const StepErrors expected = {
      {"ProcessEffects: failed process_effects", 2},
      {"camera: failed do_camera", 2},
      {"do_enemies: failed do_enemies in in", 2},
      {"do_items: failed do_items", 2},
      {"do_players: failed do_tower", 2},
      {"do_players: failed players", 2},
      {"do_wave_timer: failed do_wave_timer", 2},
      {"quit_level: failed quit_level 0", 2},
      {"world_update: failed dyn_grid", 2},
      {"world_update: failed update_good_wizard", 2},
      {"world_update: failed update_lighting", 2},
      {"world_update: failed update_quest_item", 2},
      {"world_update: failed update_stage_start", 2},
      {"world_update: failed world_animation", 2},
  };
  EXPECT_EQ(game.step_errors, expected);
  // The first quit error stops the quit step only; every later step still ran.
  std::vector<std::string> once = {"track_started", "emit_due", "quit_level 0"};
  const std::vector<std::string> rest = all_calls(true);
  // The quit step runs between emit_due and the world update, so the first two entries of the
  // plain order are skipped here; they already stand in front of "quit_level 0".
  once.insert(once.end(), rest.begin() + 2, rest.end());
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(script_.calls, twice);
  EXPECT_EQ(game.profile.back().step, "end");
}

TEST_F(Tick, HandsTheViewTestToTheEnemiesOrTheDefaultOne) {
  Game game = testkit::make_game();
  // The two answers differ on purpose: a swapped pair would be recorded as "in out" and not be
  // counted.
  const EnemyVisibilityTest hidden = [](const Game&, std::size_t) {
    return std::pair{false, true};
  };
  mod::do_frame(game, &hidden, players_, steps_);
  mod::do_frame(game, nullptr, players_, steps_);
  // Without a camera snapshot the default test finds every enemy in view.
  EXPECT_EQ(std::count(script_.calls.begin(), script_.calls.end(), "do_enemies out in"), 1);
  EXPECT_EQ(std::count(script_.calls.begin(), script_.calls.end(), "do_enemies in in"), 1);
}

// In play and outside the tower, the quit step is called for rows 0 to 3 and stops at the first
// error. The request flag stays 1 there, whether or not a row fails. In the tower or in the other
// two modes tested, no row is called and the flag is cleared to 0.
TEST_F(Tick, QuitIsHandledOnlyInPlayOutsideTheTower) {
  struct Case {
    std::uint32_t mode;
    std::int32_t world;
    const char* failing;  // quit call that fails, or nullptr
    std::vector<std::string> quit_calls;
    std::int32_t quit_after;
  };
  const std::vector<Case> cases = {
      {game_mode::kInPlay,
       1,
       nullptr,
       {"quit_level 0", "quit_level 1", "quit_level 2", "quit_level 3"},
       1},
      {game_mode::kInPlay, 1, "quit_level 1", {"quit_level 0", "quit_level 1"}, 1},
      {game_mode::kInPlay, kTowerWorld, nullptr, {}, 0},
      {game_mode::kInLevel, 1, nullptr, {}, 0},
      {game_mode::kTransition, 1, nullptr, {}, 0},
  };
  for (const Case& c : cases) {
    script_ = {};
    if (c.failing) script_.errors[c.failing] = "no";
    Game game = testkit::GameBuilder().mode(c.mode).world(c.world).build();
    game.globals.quit_level = 1;
    tick(game);
    std::vector<std::string> quits;
    // Other steps are filtered out, so a case states only the quit calls it expects.
    std::copy_if(script_.calls.begin(), script_.calls.end(), std::back_inserter(quits),
                 [](const std::string& s) { return s.starts_with("quit_level"); });
    EXPECT_EQ(quits, c.quit_calls) << c.mode << " " << c.world;
    EXPECT_EQ(game.globals.quit_level, c.quit_after);
    // A failing row adds one error, and the rows after it are not tried.
    EXPECT_EQ(game.step_errors.size(), c.failing ? 1U : 0U);
  }
}

TEST_F(Tick, AdvancesTheClocksAndCounters) {
  Game game = testkit::make_game();
  Globals& g = game.globals;
  g.time = 1.5F;
  g.atime = 7.25F;
  const float spf = g.spf;
  // The frame counter is unsigned and starts at its maximum, so one tick must wrap it to 0.
  game.frame_count = std::numeric_limits<std::uint32_t>::max();
  game.extra.vb_counter = 100;
  game.vibration_started = {1, 1, 0, 1};
  game.activity_flag = 1;
  game.hud.overlay.resize(3);
  game.hud.texts.push_back(TextItem{.text = "old", .glyph_sprite = std::nullopt});
  tick(game);

  EXPECT_EQ(g.time, 1.5F + spf);
  EXPECT_EQ(g.atime, 7.25F + spf);
  // itime is the time in whole thousandths, taken after the clock has moved: the old time of 1.5
  // would give 1500.
  EXPECT_EQ(g.itime, 1533);
  EXPECT_EQ(game.frame_count, 0U);
  EXPECT_EQ(game.extra.vb_counter, 102U);
  // These are per-frame values. The tick must clear what the last frame left in them, or old
  // vibration marks, overlays and texts would carry over.
  EXPECT_EQ(game.vibration_started, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(game.activity_flag, 0);
  EXPECT_TRUE(game.hud.overlay.empty());
  EXPECT_TRUE(game.hud.texts.empty());

  // vb_elapsed of 0 or below adds nothing; itime saturates.
  for (const std::int32_t vb : {0, -3}) {
    Game other = testkit::make_game();
    other.globals.vb_elapsed = vb;
    // 3.0e7 x 1000 is 3.0e10, far above the 32-bit maximum of 2147483647, so the conversion has to
    // clamp.
    other.globals.time = 3.0e7F;
    other.extra.vb_counter = 100;
    other.activity_flag = 1;
    other.globals.game_mode = game_mode::kTransition;
    tick(other);
    EXPECT_EQ(other.extra.vb_counter, 100U) << vb;
    EXPECT_EQ(other.globals.itime, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(other.activity_flag, 1);  // cleared only in play
  }
}

// With nothing holding the game, a tick takes 2 off the countdown and raises the exit flag once
// the result is 0 or less: 5 becomes 3 without the flag, 2 becomes 0 and 1 becomes -1 with it. A
// countdown already at 0 is not running and raises nothing. Help, pause or a camera wait each
// freeze it.
TEST_F(Tick, ExitCountdownRunsOnlyWhileNothingHoldsTheGame) {
  struct Case {
    std::int32_t help, paused, cam_wait, countdown;
    std::int32_t countdown_after, auto_exit;
  };
  const Case cases[] = {
      {0, 0, 0, 5, 3, 0}, {0, 0, 0, 2, 0, 1}, {0, 0, 0, 1, -1, 1}, {0, 0, 0, 0, 0, 0},
      {1, 0, 0, 5, 5, 0}, {0, 1, 0, 5, 5, 0}, {0, 0, 3, 5, 5, 0},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();  // vb_elapsed 2
    game.globals.help = c.help;
    game.globals.paused = c.paused;
    game.globals.cam_wait = c.cam_wait;
    game.exit_countdown = c.countdown;
    tick(game);
    EXPECT_EQ(game.exit_countdown, c.countdown_after) << c.countdown;
    EXPECT_EQ(game.globals.auto_exit_flag, c.auto_exit) << c.countdown;
  }
}

// With start_of_stage at 1 the result depends on the word at offset 72 of the level record: 5
// gives 1, while 0 gives 0. A value of 0 for start_of_stage gives 1 even when that word is 0.
TEST_F(Tick, StartEnemyInfoFollowsTheStageStart) {
  struct Case {
    std::int32_t start_of_stage;
    std::size_t record_size;
    std::uint32_t word72;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {0, kLevelRecordSize, 0, 1},
      {1, kLevelRecordSize, 0, 0},
      {2, kLevelRecordSize, 5, 1},
      {1, 76, 5, 1},
      {1, 75, 0, 0},
  };
  for (const Case& c : cases) {
    ByteRecord level(c.record_size);
    // The word covers bytes 72 to 75, so 76 is the smallest record that holds it. The 75-byte case
    // checks that a record too short for the word gives the same result as a zero word.
    if (c.record_size >= 76) level.set_u32(72, c.word72);
    Game game = testkit::GameBuilder().level_record(level).build();
    game.globals.start_of_stage = c.start_of_stage;
    tick(game);
    EXPECT_EQ(game.start_enemyinfo, c.expected) << c.start_of_stage << " " << c.record_size;
  }
}

// Flag 0x200 slows enemies and 0x8 stops time, but only for a player in state 1. Each slowing
// player multiplies the enemy scale by 0.667, so one gives 0.667 and two give about 0.4449. With
// boss_type 0 the scale stays 1.0 (0x3F800000).
TEST(TimeScale, CountsPlayersAndSlowsEnemiesOnlyOutsideBossLevels) {
  struct Case {
    std::array<std::int32_t, 4> states;
    std::array<std::uint32_t, 4> flags;
    std::int32_t boss_type;
    // With this at 3, the virtual player count is 3 although only two players are active; at 0 the
    // two counts agree in these cases.
    std::int32_t globals_954;
    std::int32_t active, in_game, virtual_players;
    std::uint32_t mask;
    std::int32_t stop_time;
    std::uint32_t shrink_bits;
  };
  const Case cases[] = {
      // Two slowing players: the console's truncated 0.667 x 0.667.
      {{1, 1, 0, 0}, {0x200, 0x200, 0, 0}, -1, 0, 2, 2, 2, 0b0011, 0, 0x3EE3C87D},
      {{1, 0, 0, 0}, {0x200, 0, 0, 0}, -1, 0, 1, 1, 1, 0b0001, 0, 0x3F2AC083},
      {{1, 1, 0, 0}, {0x200, 0x200, 0, 0}, 0, 0, 2, 2, 2, 0b0011, 0, 0x3F800000},
      // Only players in play stop time or slow enemies; state 5 counts in the mask.
      {{2, 3, 5, 11}, {0x208, 0x208, 0x208, 0x208}, -1, 0, 4, 2, 4, 0b0100, 0, 0x3F800000},
      {{0, 1, 0, 4}, {0, 0x8, 0, 0}, -1, 3, 2, 2, 3, 0b0010, 1, 0x3F800000},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    game.globals.boss_type = c.boss_type;
    game.globals.enemy_shrink = 0.5F;
    game.extra.globals_954 = c.globals_954;
    for (std::size_t i = 0; i < 4; ++i) {
      game.players[i].set_i32(player_field::kPlayState, c.states[i]);
      game.players[i].set_u32(player_field::kFlags, c.flags[i]);
      // Starts with all bits set so that the check at the end proves the latch is cleared for all
      // four players, whatever their state.
      game.players[i].set_u16(player_field::kLatch, 0xFFFF);
    }
    mod::update_time_scale(game);
    EXPECT_EQ(game.globals.num_active_players, c.active);
    EXPECT_EQ(game.globals.num_in_game_players, c.in_game);
    EXPECT_EQ(game.globals.num_virtual_players, c.virtual_players);
    EXPECT_EQ(game.in_play_mask, c.mask);
    EXPECT_EQ(game.extra.stop_time, c.stop_time);
    // Compares bits, not values, because the rounding of the repeated product must match exactly.
    EXPECT_EQ(float_bits(game.globals.enemy_shrink), c.shrink_bits);
    // The scale from before the update is saved, here the 0.5 set above, which lets a change be
    // noticed.
    EXPECT_EQ(game.prev_enemy_shrink, 0.5F);
    for (const PlayerRecord& p : game.players) EXPECT_EQ(p.u16_at(player_field::kLatch), 0);
  }
}

// The cue belongs to the change from slowed back to normal, so it takes two ticks to provoke: the
// first with flag 0x200 set, the second without it. It needs both sound tables and play mode;
// lacking either, the scale still returns to 1.0 but silently.
TEST_F(Tick, SlowDownEndCueNeedsPlayAndSoundTables) {
  const event::Sound cue{
      .id = 85, .position = std::nullopt, .volume = 224, .priority = 40, .pan = 127};
  struct Case {
    bool sound;
    std::uint32_t mode;
    std::size_t cues;
  };
  for (const Case c : {Case{true, game_mode::kInPlay, 1}, Case{false, game_mode::kInPlay, 0},
                       Case{true, game_mode::kInLevel, 0}}) {
    testkit::GameBuilder builder;
    builder.mode(c.mode).player(0, play_state::kInPlay);
    if (c.sound) builder.sound_on();
    Game game = builder.build();
    game.players[0].set_u32(player_field::kFlags, 0x200);
    tick(game);  // the slow-down starts: no cue
    EXPECT_TRUE(game.events.empty());
    game.players[0].set_u32(player_field::kFlags, 0);
    tick(game);  // it ends
    EXPECT_EQ(game.globals.enemy_shrink, 1.0F);
    EXPECT_EQ(std::count(game.events.begin(), game.events.end(), GameEvent{cue}),
              static_cast<std::ptrdiff_t>(c.cues));
  }
}

TEST_F(Tick, EndOfStageFadesTheBackdropInThenEndsTheStage) {
  Game game = testkit::make_game();
  game.globals.spf = 0.5F;
  game.globals.time = 10.0F;
  game.globals.end_of_stage = 1;
  HudItem backdrop;
  // Bit 0x10 must be cleared by the fade while bit 0x01 survives, leaving 0x01.
  backdrop.flags = 0x11;
  // Slot 0 is empty and the backdrop sits in slot 1, matching the index set on the next line.
  game.hud.items = {std::nullopt, backdrop};
  game.hud.transition_item = 1;

  struct Step {
    std::uint8_t alpha;
    float stage_end_fade;
    std::int32_t end_of_stage;
  };
  // The fade lasts two seconds from its first tick. Opacity follows 1 - elapsed / 2: at 0.5 s that
  // is 0.75, 0.75 x 255 truncates to 191, half of it is 95, and 128 - 95 gives 33. Meanwhile
  // stage_end_fade is 1 - elapsed, except on the starting tick, where it is still 0. Only at -1
  // may end_of_stage move to 2.
  const Step steps[] = {
      {1, 0.0F, 1},     // the fade starts at time 10.5
      {33, 0.5F, 1},    // 0.5 s: 128 - ((0.75 x 255) >> 1)
      {65, 0.0F, 1},    // 1.0 s
      {97, -0.5F, 1},   // 1.5 s
      {128, -1.0F, 2},  // 2.0 s: opaque, and no speech queued
  };
  for (const Step& s : steps) {
    tick(game);
    const HudItem& item = *game.hud.items[1];
    EXPECT_EQ(item.colours[0][3], s.alpha) << game.globals.time;
    EXPECT_EQ(item.flags, 0x01U);
    EXPECT_EQ(game.stage_end_fade, s.stage_end_fade) << game.globals.time;
    EXPECT_EQ(game.globals.end_of_stage, s.end_of_stage);
  }
  EXPECT_EQ(game.stage_end_start, 10.5F);
  // Five ticks but a single call: the backdrop is set up when the fade starts, not on each frame
  // of it.
  EXPECT_EQ(std::count(script_.calls.begin(), script_.calls.end(), "transition_backdrop"), 1);
}

TEST_F(Tick, EndOfStageWaitsForSpeechAndSkipsTheBackdropOfBoss44) {
  Game game = testkit::make_game();
  game.globals.spf = 1.5F;
  game.globals.end_of_stage = 1;
  game.globals.boss_type = 44;
  game.hud.transition_item = 3;  // outside the slot table: never written
  script_.emit_due = true;
  // The first tick starts the fade and three more add 4.5 s, well past its two seconds. Unclamped,
  // the fade value would be 1 - 4.5 = -3.5, so the -1 below also checks the lower limit.
  for (int i = 0; i < 4; ++i) tick(game);
  EXPECT_EQ(game.stage_end_fade, -1.0F);
  EXPECT_EQ(game.globals.end_of_stage, 1);
  EXPECT_EQ(std::count(script_.calls.begin(), script_.calls.end(), "transition_backdrop"), 0);

  script_.emit_due = false;
  // The fade is already complete, so a single tick without pending speech is enough to end the
  // stage.
  tick(game);
  EXPECT_EQ(game.globals.end_of_stage, 2);
}

// Ticks with vb_elapsed 2 from a help clock already past its idle time; the
// players callback reports activity in ticks [active_from, active_to).
std::vector<int> hint_ticks(Game game, const mod::TickSteps& steps, int ticks, int active_from,
                            int active_to) {
  // The callback captures this by reference, so it sees the tick number that the loop below sets.
  int now = 0;
  const PlayersCallback players = [&](Game& g) -> StepError {
    if (now >= active_from && now < active_to) g.activity_flag = 1;
    return std::nullopt;
  };
  std::vector<int> shown;
  for (now = 1; now <= ticks; ++now) {
    // The script keeps hints from earlier runs in the same test, so a new hint is detected by
    // growth of the list and not by its size alone.
    const std::size_t before = script->helps.size();
    mod::do_frame(game, nullptr, players, steps);
    if (script->helps.size() > before) shown.push_back(now);
  }
  return shown;
}

TEST_F(Tick, HelpHintComesOnceAfterAnIdlePeriod) {
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).build();
  game.milestones.push_back({0, 0, 0});
  // 1200 is the idle time after which the periods begin, so they start with the first tick.
  game.help_clock = 1200;
  // First period 600 (300 ticks): arms; second: the hint; then periods of
  // 420 (210 ticks). Activity from tick 1001 to 1500 re-arms it; the hint
  // comes again after the first whole idle period that follows.
  EXPECT_EQ(hint_ticks(game, steps_, 2000, 1001, 1501), (std::vector<int>{600, 1860}));
  EXPECT_EQ(script_.helps, (std::vector<std::uint32_t>{29, 29}));

  // The helper takes its game by value, so the run above left this one unchanged and the copies
  // here begin from the same prepared state.
  Game boss = game;
  boss.globals.boss_type = 0;
  EXPECT_TRUE(hint_ticks(boss, steps_, 1000, 0, 0).empty());

  Game no_milestones = game;
  no_milestones.milestones.clear();
  EXPECT_TRUE(hint_ticks(no_milestones, steps_, 1000, 0, 0).empty());

  Game idle_clock = game;
  idle_clock.help_clock = 0;  // reaches 1200 at tick 600; the periods start there
  // The period starting at tick 600 includes that tick, so the two periods of 300 ticks end at 899
  // and 1199.
  EXPECT_EQ(hint_ticks(idle_clock, steps_, 1300, 0, 0), (std::vector<int>{1199}));
}

TEST(Fade, TargetDecaysAndTheLevelFollowsWithinItsSteps) {
  struct Case {
    const char* what;
    float target, start, time, level, scale, end_fade;
    std::uint8_t level_byte0;
    float target_after, level_after, out_after;
  };
  const float decayed = bits_float(0x3F19999A);  // 1.0 x 0.6
  const Case cases[] = {
      {"decays, level rises 0.05", 1.0F, 0.0F, 5.0F, 0.0F, 0.0F, 0.0F, 0, decayed, 0.05F, 0.05F},
      {"not before flash_end", 1.0F, 5.0F, 5.0F, 0.5F, 0.0F, 0.0F, 0, 1.0F, 0.55F, 0.55F},
      {"below 0.05 becomes 0", 0.08F, 0.0F, 5.0F, 0.0F, 0.0F, 0.0F, 0, 0.0F, 0.0F, 0.0F},
      {"level falls 0.25", 0.0F, 0.0F, 5.0F, 1.0F, 0.0F, 0.0F, 0, 0.0F, 0.75F, 0.75F},
      {"level record fades out", 0.5F, 0.0F, 5.0F, 0.3F, 0.0F, 0.0F, 0x08, -1.0F, -1.0F, 0.0F},
      {"out clamps to 1", 0.0F, 0.0F, 5.0F, 0.5F, 1.0F, 1.0F, 0, 0.0F, 0.25F, 1.0F},
      {"stage end fade scales", 0.0F, 0.0F, 5.0F, 0.0F, 0.5F, 0.5F, 0, 0.0F, 0.0F, 0.25F},
  };
  for (const Case& c : cases) {
    Game game = testkit::make_game();
    game.lighting.flash_intensity = c.target;
    // The case field called start is the time at which the flash ends, after which the decay
    // begins.
    game.lighting.flash_end = c.start;
    game.globals.time = c.time;
    game.fade_level = c.level;
    game.fade_scale = c.scale;
    game.stage_end_fade = c.end_fade;
    // Bit 0x08 in the first byte of the level record overrides the flash: target and level both go
    // to -1, and the output is held at 0.
    game.level_record.set_u8(0, c.level_byte0);
    mod::update_fade(game);
    EXPECT_EQ(game.lighting.flash_intensity, c.target_after) << c.what;
    EXPECT_EQ(game.fade_level, c.level_after) << c.what;
    EXPECT_EQ(game.fade_out, c.out_after) << c.what;
    // This copy keeps the level without the limit, so it is -1 in the case where the output is 0.
    EXPECT_EQ(game.fade_out_level, c.level_after) << c.what;
  }
}

class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = testkit::GameBuilder().sound_on().build();
    // Three tracks with 2, 1 and 3 parts. A stream loops only when it is the last part of its
    // track, so part 0 of track 1 loops while part 0 of track 0 does not.
    game_.sound.music = MusicTable{.base = "M", .sections = 3, .variants = {2, 1, 3}};
    game_.music_enabled = 1;
    game_.music_volume_target = 100;
    // The level's own music factor. Volumes sent out are multiplied by it and truncated, while
    // music_volume keeps the unscaled value; 8 is sent as 4.
    game_.level_record.set_f32(148, 0.5F);
  }

  GameEvent stream(std::int32_t track, std::int32_t part, std::int32_t volume, bool last) const {
    return event::Music{.name = sound::music_file_name(*game_.sound.music, track, part),
                        .volume = volume,
                        .looping = last};
  }

  Game game_;
};

TEST_F(Music, StartsTheFirstTrackThenRaisesTheVolumeByEight) {
  mod::update_music_volume(game_);
  // The order matters: the track starts at the old volume of 0, and only then does the volume rise
  // to 8 and go out as 4.
  EXPECT_EQ(game_.events,
            (std::vector<GameEvent>{stream(0, 0, 0, false), event::MusicVolume{.volume = 4}}));
  EXPECT_EQ(game_.music_started, 1);
  EXPECT_EQ(game_.music_volume, 8);
}

TEST_F(Music, KindOneChangeFadesByThreeThenSwitches) {
  game_.music_started = 1;
  game_.music_volume = 10;
  game_.music_request = 2;
  game_.music_change = 1;
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;  // (volume, track)
  for (int i = 0; i < 4; ++i) {
    mod::update_music_volume(game_);
    seen.emplace_back(game_.music_volume, game_.music_track);
  }
  // The old track loses 3 per call until another step would bring it to 0 or below. The fourth
  // call switches at volume 1 and then raises it by the usual 8, giving 9. The new stream itself
  // starts at 0, because 1 x 0.5 truncates.
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{7, 0}, {4, 0}, {1, 0}, {9, 2}}));
  EXPECT_EQ(std::count(game_.events.begin(), game_.events.end(), stream(2, 0, 0, false)), 1);
}

TEST_F(Music, OtherChangesSwitchAtOnce) {
  game_.music_started = 1;
  game_.music_volume = 50;
  // The table has three tracks, so a request of 9 is limited to index 2.
  game_.music_request = 9;  // past the last track
  game_.music_change = 2;
  mod::update_music_volume(game_);
  EXPECT_EQ(game_.music_track, 2);
  EXPECT_EQ(game_.music_change, 0);
  // No fade comes first: the new track starts at the current volume, 50 x 0.5 = 25.
  EXPECT_EQ(game_.events.front(), stream(2, 0, 25, false));
}

// Calls the track update alone, so the only possible event is a new stream. Restarting the same
// part raises its repeat count from 4 to 5, while a different part sets it back to 0. A pending
// change of kind 1 is left untouched here, since the volume update performs it after fading out.
TEST_F(Music, TrackSwitchRules) {
  struct Case {
    const char* what;
    std::uint8_t started;
    std::int32_t track, request, change, part, last_part, repeat;
    std::uint16_t sections;
    std::size_t events;
    std::int32_t track_after, repeat_after, request_after, change_after;
    bool last;
  };
  const Case cases[] = {
      {"same part again", 1, 1, 1, 0, 0, 0, 4, 3, 0, 1, 4, 1, 0, false},
      {"restart counts repeats", 0, 1, 1, 0, 0, 0, 4, 3, 1, 1, 5, 1, 0, true},
      {"new part resets repeats", 0, 2, 2, 0, 1, 0, 4, 3, 1, 2, 0, 2, 0, false},
      {"one-track table drops the request", 1, 0, 2, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, false},
      {"pending kind 1 waits for the volume", 1, 0, 2, 1, 0, 0, 0, 3, 0, 0, 0, 2, 1, false},
  };
  for (const Case& c : cases) {
    // Rebuilds the game for each row, so events and music fields from the previous row cannot leak
    // in.
    SetUp();
    game_.music_started = c.started;
    game_.music_track = c.track;
    game_.music_request = c.request;
    game_.music_change = c.change;
    game_.music_part = c.part;
    game_.music_last_part = c.last_part;
    game_.music_part_repeat = c.repeat;
    game_.music_volume = 100;
    game_.sound.music->sections = c.sections;
    mod::update_music_track(game_);
    EXPECT_EQ(game_.events.size(), c.events) << c.what;
    EXPECT_EQ(game_.music_track, c.track_after) << c.what;
    EXPECT_EQ(game_.music_part_repeat, c.repeat_after) << c.what;
    EXPECT_EQ(game_.music_request, c.request_after) << c.what;
    EXPECT_EQ(game_.music_change, c.change_after) << c.what;
    if (c.events == 1) {
      EXPECT_EQ(std::get<event::Music>(game_.events[0]).looping, c.last) << c.what;
    }
  }
}

TEST_F(Music, VolumeMovesAtMostEightTowardItsTarget) {
  struct Case {
    std::int32_t volume, target;
    float dip_until, dip_factor;
    std::int32_t after;
  };
  // The last step stops at the target, so 95 goes to 100 and not 103. While the time is before
  // dip_until, the target is multiplied by the dip factor: 100 x 0.5 = 50, so 60 falls to 52 and
  // 46 rises to 50.
  const Case cases[] = {
      {95, 100, 0.0F, 0.0F, 100},  {0, 100, 0.0F, 0.0F, 8},   {20, 0, 0.0F, 0.0F, 12},
      {100, 100, 0.0F, 0.0F, 100}, {60, 100, 9.0F, 0.5F, 52}, {46, 100, 9.0F, 0.5F, 50},
  };
  for (const Case& c : cases) {
    SetUp();
    game_.music_started = 1;
    game_.music_volume = c.volume;
    game_.music_volume_target = c.target;
    game_.music_dip_until = c.dip_until;
    game_.music_dip_factor = c.dip_factor;
    game_.globals.time = 1.0F;
    mod::update_music_volume(game_);
    EXPECT_EQ(game_.music_volume, c.after) << c.volume << " " << c.target;
    // A volume event is sent only when the volume changes. Halving matches the level factor of 0.5
    // from the fixture.
    const std::vector<GameEvent> expected =
        c.after == c.volume ? std::vector<GameEvent>{}
                            : std::vector<GameEvent>{event::MusicVolume{.volume = c.after / 2}};
    EXPECT_EQ(game_.events, expected);
  }
}

TEST_F(Music, NothingWithoutSoundTablesOrWhenDisabled) {
  Game no_tables = game_;
  // The music table itself stays in place, so this shows that the sound tables are required as
  // well.
  no_tables.sound.tables.reset();
  mod::update_music_volume(no_tables);
  Game disabled = game_;
  disabled.music_enabled = 0;
  mod::update_music_volume(disabled);
  for (const Game* g : {&no_tables, &disabled}) {
    EXPECT_TRUE(g->events.empty());
    EXPECT_EQ(g->music_started, 0);
    EXPECT_EQ(g->music_volume, 0);
  }
}

// Runs outside the Tick fixture, where the script pointer is null, so the frames must use the
// default steps and not the recording ones.
TEST(Determinism, TicksFromEqualStatesGiveEqualStates) {
  testkit::GameBuilder builder;
  builder.sound_on().player(0, play_state::kInPlay).player(2, 5).item(0, {1, 2, 3});
  Game a = builder.build();
  a.players[0].set_u32(player_field::kFlags, 0x208);
  a.sound.music = MusicTable{.base = "M", .sections = 2, .variants = {1, 2}};
  a.music_enabled = 1;
  a.music_volume_target = 90;
  a.level_record.set_f32(148, 1.0F);
  a.globals.start_of_stage = 1;
  a.globals.end_of_stage = 1;
  a.globals.time = std::numeric_limits<float>::infinity();  // stage code fails each tick
  a.exit_countdown = 40;
  a.milestones.push_back({1, 1, 1});
  a.help_clock = 1190;
  // The copy is taken after the whole setup, so both games start equal, the infinite time
  // included.
  Game b = a;

  const PlayersCallback players = [](Game& g) -> StepError {
    // Activity depends only on the game's own frame counter, so the callback adds no difference
    // between the two runs.
    g.activity_flag = static_cast<std::uint8_t>(g.frame_count % 7 == 0);
    return std::nullopt;
  };
  for (int i = 0; i < 50; ++i) {
    mod::do_frame(a, nullptr, players);
    mod::do_frame(b, nullptr, players);
  }
  // These guards make sure the run really produced errors and events; otherwise the equality below
  // would say little about them.
  ASSERT_FALSE(a.step_errors.empty());
  ASSERT_FALSE(a.events.empty());
  // Only the profile's times come from the host clock.
  for (Game* g : {&a, &b}) {
    for (ProfileEntry& e : g->profile) e.ms = 0.0F;
  }
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace zef::core
