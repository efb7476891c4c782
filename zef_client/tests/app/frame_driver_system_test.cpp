// The frame driver as the program schedules it: a windowless engine app at
// 30 fixed steps a second over the synthetic level's game, reading the
// keyboard, the gamepad entities, the menu, overlay and level resources and
// handing the tick's sounds to an audio output without a device.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "harness_fixture.hpp"
#include "zef/client/app/frame_driver.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/select_entry.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/time.hpp"
#include "zef/testkit/synthetic_level.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using namespace std::chrono_literals;
using engine::KeyCode;

// The synthetic level with player 0 in play on port 0.
core::Game synthetic_game() {
  auto built = core::setup::build_game(testkit::SyntheticLevel().input());
  ZEF_ASSERT(built.has_value(), "the synthetic level builds");
  core::Game game = std::move(*built);
  // No select screen runs in these tests, so the play state and the port are set by hand; the
  // first step then already has a player to move.
  game.players[0].set_i32(core::player_field::kPlayState, core::play_state::kInPlay);
  core::pad::assign_pad(game.player_state.pads, 0, 0);
  return game;
}

// An app that runs frame_driver in the fixed stage over the harness, the keyboard, an audio output
// and the PlayState. Other resources, such as MenuFlags, InLevel or LevelSession, are not there
// unless a test inserts them, and the driver has to run without them.
struct DriverApp {
  engine::App app;

  explicit DriverApp(TestHarness harness = {}) {
    app.insert_resource(engine::FixedClock::from_hz(30));
    app.insert_resource(std::move(harness));
    app.insert_resource(engine::KeyboardInput{});
    app.insert_resource(client::audio::AudioOutput{});
    PlayState play;
    play.game = synthetic_game();
    app.insert_resource(std::move(play));
    app.add_systems(engine::Stage::kFixedUpdate, engine::system(&frame_driver, "frame_driver"));
  }

  // `frames` frames of one fixed step each.
  std::optional<engine::AppExit> run(std::uint64_t frames) {
    // One second over 30 in whole nanoseconds. The result holds the exit if the app asked for one
    // within the given frames, and is empty otherwise.
    return engine::run_headless(app, frames, 33'333'333ns);
  }
  engine::World& world() { return app.world(); }
  // The reference points at the world's own resource, so changes made through it are what the next
  // step sees. It must not be used after the resource has been removed.
  PlayState& play() { return world().resource_mut<PlayState>(); }
  void gamepad() { world().spawn(engine::Gamepad{}); }
};

TEST(FrameDriverSystem, ARunOnTheSyntheticLevelWritesTheSameNinetyStateLinesTwice) {
  const testkit::TempDir dir;
  // The ranges 0 to 30, 31 to 60 and 61 to 89 cover the run's 90 ticks without a gap, and the
  // three actions at 5, 20 and 45 fall within them.
  std::ofstream(dir / "input.json") << "[[0, 30, [2]], [31, 60, [13, 1]], [61, 89, [4]]]";
  std::ofstream(dir / "actions.json")
      << R"([{"at": 5, "gold": 40}, {"at": 20, "teleport": [3, 0, 3]}, {"at": 45, "health": 10}])";
  std::vector<std::string> files;
  // Both runs start from a newly built app and the same scripts. Anything taken from the real
  // clock, from memory addresses or from the run before would make the two files differ.
  for (int run = 0; run < 2; ++run) {
    const auto out = dir / ("run" + std::to_string(run) + ".txt");
    DriverApp d(read_harness_env(test::env_of({
        {"ZEF_INPUT_SCRIPT", (dir / "input.json").string()},
        {"ZEF_TEST_ACTIONS", (dir / "actions.json").string()},
        {"ZEF_EXIT_AFTER", "90"},
        {"ZEF_STATE_OUT", out.string()},
    })));
    // 200 frames are just an upper bound; the exit has to come from ZEF_EXIT_AFTER at 90, which
    // the frame count below confirms.
    const auto exit = d.run(200);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->is_success());
    EXPECT_EQ(d.app.frame_count(), 90u);
    EXPECT_EQ(d.play().update_counter, 90u);
    EXPECT_EQ(d.play().error_line, std::nullopt);
    EXPECT_EQ(d.play().game.players[0].i32_at(6688), 40);  // the gold action ran
    const auto text = test::file_text(out);
    ASSERT_TRUE(text);
    // Ninety lines parted by newlines hold 89 of them.
    EXPECT_EQ(std::ranges::count(*text, '\n'), 89);
    files.push_back(*text);
  }
  EXPECT_EQ(files[0], files[1]);
}

TEST(FrameDriverSystem, GamepadEntitiesMakePortsTwoAndThreePresent) {
  // 2, 3 and 4 lie on both sides of the points where ports 2 and 3 become present; 0 shows that
  // port 1 does not depend on gamepads.
  for (const std::size_t count : {0u, 2u, 3u, 4u}) {
    DriverApp d;
    for (std::size_t i = 0; i < count; ++i) d.gamepad();
    d.run(3);
    EXPECT_EQ(d.play().update_counter, 3u) << count;
    const auto& ports = d.play().game.player_state.pads.ports;
    // A port without a controller counts each read of the pads.
    EXPECT_EQ(ports[1].disconnect_count, 0u) << count;
    // Port 2 needs the third gamepad and port 3 the fourth. After 3 steps a port without one has
    // counted up, so a count of 0 means present.
    EXPECT_EQ(ports[2].disconnect_count == 0, count >= 3) << count;
    EXPECT_EQ(ports[3].disconnect_count == 0, count >= 4) << count;
  }
}

TEST(FrameDriverSystem, WhatTheWorldsResourcesStop) {
  const struct {
    const char* what;
    std::function<void(engine::World&)> setup;
    // ticks says whether the game's steps run, pads_processed whether the pads are still read. The
    // second is seen from port 2, which has no controller here and counts up when it is read. The
    // in-game menu stops the ticks but not the pads; the other three stop both.
    bool ticks;
    bool pads_processed;
  } cases[] = {
      {"nothing", [](engine::World&) {}, true, true},
      {"the in-game menu", [](engine::World& w) { w.insert_resource(MenuFlags{.paused = true}); },
       false, true},
      {"the settings page",
       [](engine::World& w) {
         client::enhance::SettingsPage page;
         page.open = true;
         w.insert_resource(page);
       },
       false, false},
      {"the game screen down", [](engine::World& w) { w.insert_resource(InLevel{false}); }, false,
       false},
      {"a level load pending",
       [](engine::World& w) {
         LevelSession session;
         // Level number 0 is a pending load like any other: what matters is that a value is there,
         // not that it differs from zero.
         session.pending_load = 0;
         w.insert_resource(std::move(session));
       },
       false, false},
  };
  for (const auto& c : cases) {
    DriverApp d;
    // The resource is put in before the first frame, so all 3 steps run under it.
    c.setup(d.world());
    d.run(3);
    EXPECT_EQ(d.play().update_counter, c.ticks ? 3u : 0u) << c.what;
    EXPECT_EQ(d.play().game.player_state.pads.ports[2].disconnect_count > 0, c.pads_processed)
        << c.what;
  }
}

TEST(FrameDriverSystem, TheStepsSoundRequestsReachTheAudioOutputInOrder) {
  DriverApp d;
  // In order the two volumes leave 90, the other way round they would leave 40. The step also has
  // to empty the game's queue, or the same requests would be handed over again at the next step.
  d.play().game.events = {core::event::MusicVolume{40}, core::event::MusicVolume{90}};
  d.run(1);
  EXPECT_TRUE(d.play().game.events.empty());
  auto& audio = d.world().resource_mut<client::audio::AudioOutput>();
  std::lock_guard lock(audio.mixer->mutex);
  EXPECT_EQ(audio.mixer->state.music_volume, 90);
}

// Before a game exists the steps end a plain run at ZEF_EXIT_AFTER, but not
// a menu-scripted one, which counts the ticks of the game it starts.
TEST(FrameDriverSystem, ExitAfterCountsFrontEndStepsOnlyWithoutAMenuScript) {
  for (const bool scripted : {false, true}) {
    TestHarness harness;
    harness.exit_after = 3;
    if (scripted) harness.menu_script = std::vector<ScriptEntry>{{0, 1, {13}}};
    DriverApp d(std::move(harness));
    // Without a PlayState the driver has no game to step, which is the state the front end is in.
    d.world().remove_resource<PlayState>();
    // 10 frames are well past the limit of 3, so the scripted run does not lack an exit for want
    // of steps.
    const auto exit = d.run(10);
    EXPECT_EQ(exit.has_value(), !scripted) << scripted;
  }
}

TEST(FrameDriverSystem, AKeyTypesOneLetterIntoTheNameHoweverManyStepsItsFrameRuns) {
  DriverApp d;
  core::Game& g = d.play().game;
  g.globals.active_players = 1;
  // Player 0 is in play after synthetic_game, so they are set back to absent before entering the
  // select screen.
  g.players[0].set_i32(core::player_field::kPlayState, core::play_state::kAbsent);
  const std::vector<core::ByteRecord> pdat(16, core::ByteRecord(1024));
  auto entry = core::pad::enter_select(g, 0, pdat);
  ASSERT_TRUE(entry) << entry.error();
  d.play().select = std::move(*entry);
  namespace word = core::pselect::word;
  core::PlayerRecord& player = d.play().game.players[0];
  // The player's words are written directly to land in the name entry, instead of going through
  // the earlier select states with scripted input.
  player.set_i32(core::player_field::kPlayState, core::pselect::kChoosing);
  player.set_i32(word::kSelectState, 3);  // the name entry
  player.set_i32(word::kDialogProgress, 1);
  // A step without keys comes first, to show that the entry stays open by itself and the name is
  // still empty before the first letter.
  d.run(1);
  ASSERT_TRUE(d.play().select.has_value());
  ASSERT_EQ(player.i32_at(word::kSelectState), 3);
  ASSERT_EQ(player.i32_at(word::kNameLength), 0);
  auto& keys = d.world().resource_mut<engine::KeyboardInput>();
  // Runs one frame with at most one new key press. begin_frame ends the presses of the frame
  // before, and the release afterwards lets the next frame press the same key again.
  const auto frame = [&](std::optional<KeyCode> key, engine::Duration delta) {
    keys.begin_frame();
    if (key) keys.press(*key);
    (void)engine::run_headless(d.app, 1, delta);
    if (key) keys.release(*key);
  };
  // Frames of three fixed steps each; each press is one letter.
  frame(KeyCode::kKeyA, 100ms);
  // A frame without a key adds no letter. The two B frames below follow each other without such a
  // gap and still have to count as two presses.
  frame(std::nullopt, 100ms);
  frame(KeyCode::kKeyB, 100ms);
  frame(KeyCode::kKeyB, 100ms);
  const core::PlayerRecord& rec = d.play().game.players[0];
  // At 30 steps a second a frame of 100 ms runs 3 steps. Taking a letter at each step would give 9
  // from the three presses; taking one a press gives A, B, B.
  EXPECT_EQ(rec.i32_at(word::kNameLength), 3);
  EXPECT_EQ(rec.i32_at(word::kNameDone), 0) << "the entry goes on";
  EXPECT_EQ(rec.u8_at(core::player_field::kWorkingProfile + 0), 'A');
  EXPECT_EQ(rec.u8_at(core::player_field::kWorkingProfile + 1), 'B');
  EXPECT_EQ(rec.u8_at(core::player_field::kWorkingProfile + 2), 'B');
  // The byte after the last letter is still 0, so no fourth letter was written behind the three.
  EXPECT_EQ(rec.u8_at(core::player_field::kWorkingProfile + 3), 0);
  EXPECT_EQ(d.play().error_line, std::nullopt);
}

}  // namespace
}  // namespace zef::play
