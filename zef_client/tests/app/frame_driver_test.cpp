/*
 * Runs the client's frame step, drive_step, on small built games and checks which parts of a frame
 * ran and what they left behind. A DriverRun holds the play state, harness and devices; it packs
 * them into fresh StepInputs for each step and keeps each StepResult. FakeNet stands in for a
 * network session: it hands out released steps by number through a NetLink and records the digests
 * and flags the driver sends back. Tests set up state, run a number of steps, then read mostly
 * update_counter, which counts ticks, to tell a held game from a running one. A few tests call
 * helpers such as local_pads, net_step_may_continue and the log line builders directly.
 */
#include "zef/client/app/frame_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "harness_fixture.hpp"
#include "zef/client/app/memory_card.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/app/state_digest.hpp"
#include "zef/client/session/start_requests.hpp"
#include "zef/core/game/frontend/shopflow.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/select_entry.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using engine::KeyCode;
using test::env_of;

// A play state on a builder game, its harness and the step's inputs.
struct DriverRun {
  // A test changes these members between steps; the next step sees the change because its inputs
  // are built anew from them.
  PlayState play;
  TestHarness harness;
  engine::KeyboardInput keys;
  std::vector<engine::Gamepad> pads;
  client::controls::Bindings bindings = client::controls::default_bindings();
  bool overlay_open = false;
  bool captured = false;
  bool menu_open = false;
  formats::TextRom main_text;
  formats::TextRom scroll_text;
  std::optional<formats::TextDef> save_recovered;
  std::optional<core::SaveStore> saves;
  // Per-class player data for the select screens: zero records.
  std::vector<core::ByteRecord> pdat = std::vector<core::ByteRecord>(16, core::ByteRecord(1024));
  const core::MenuTemplate* select_menus = nullptr;
  std::optional<std::string> menu_page;
  EndingSequence ending;
  // An output without a device: its stream plays while one is pending.
  std::optional<client::audio::AudioOutput> audio;
  // Grows over the whole life of the run and is not cleared by steps(), so results[89] is the 90th
  // step however the calls were split.
  std::vector<StepResult> results;

  // The control tables are present but zeroed. They must exist: the player select ends with an
  // error text once a test resets them, and open_select_for_player_one writes into them without a
  // check.
  DriverRun() {
    play.game = testkit::GameBuilder().player(0, 1, {1.0F, 0.0F, 1.0F}).build();
    play.game.player_state.controls = core::Controls{};
  }

  // The list belongs to the caller and is refilled with the addresses of the current pads. Since
  // this happens on each call, a test may resize pads between steps; doing so between this call
  // and the step would leave the addresses dangling. The result also points into this run, so it
  // must not outlive it.
  StepInputs inputs(std::vector<const engine::Gamepad*>& list) const {
    list.clear();
    for (const auto& p : pads) list.push_back(&p);
    StepInputs in{
        keys, list, bindings, overlay_open, captured, menu_open, saves ? &*saves : nullptr};
    in.main_text = &main_text;
    in.scroll_text = &scroll_text;
    in.save_recovered = save_recovered ? &*save_recovered : nullptr;
    in.select_table = pdat;
    in.select_menus = select_menus;
    in.menu_page = menu_page;
    in.ending = ending;
    return in;
  }

  client::audio::AudioOutput* audio_output() { return audio ? &*audio : nullptr; }

  // Needs audio to be set first, as the optional is dereferenced without a check.
  void set_stream_playing(bool playing) { audio->mixer->state.stream_pending = playing ? 1 : 0; }

  // Nothing here releases a key or button, so one pressed by the test stays down for all n steps.
  // A test that needs separate presses must clear keys itself and step one at a time.
  void steps(int n, const std::map<std::string, std::string>& env = {}) {
    std::vector<const engine::Gamepad*> list;
    for (int i = 0; i < n; ++i) {
      results.push_back(drive_step(play, harness, inputs(list), audio_output(), env_of(env)));
    }
  }
};

// Ports 0 and 1 are present even without a gamepad; further gamepads add ports from 2 up. The
// captured row shows that the keyboard is shut out while the gamepads still count.
TEST(FrameDriverStep, PortsPresentByGamepadCountAndKeysOnlyWithoutOverlay) {
  const struct {
    std::size_t gamepads;
    bool captured;
    std::array<std::uint8_t, 4> present;
    bool key_pressed;
    // Bit p stands for port p and is added to the ports already present: 0b0110 without gamepads
    // adds port 2 to ports 0 and 1, and 0b1100 with two gamepads fills all four.
    std::uint32_t test_ports = 0;
  } cases[] = {{0, false, {1, 1, 0, 0}, true},
               {2, false, {1, 1, 0, 0}, true},
               {3, false, {1, 1, 1, 0}, true},
               {4, true, {1, 1, 1, 1}, false},
               // Test players' ports count as controllers.
               {0, false, {1, 1, 1, 0}, true, 0b0110},
               {2, false, {1, 1, 1, 1}, true, 0b1100}};
  for (const auto& c : cases) {
    engine::KeyboardInput keys;
    keys.press(KeyCode::kSpace);  // cross on slot 0
    std::vector<engine::Gamepad> pads(c.gamepads);
    // The gamepad button arrives in slot 12 and the key in slot 13, so the checks on port 0 can
    // tell which of the two devices got through.
    for (auto& p : pads) p.buttons.press(engine::GamepadButton::kNorth);
    std::vector<const engine::Gamepad*> list;
    for (const auto& p : pads) list.push_back(&p);
    const auto bindings = client::controls::default_bindings();
    const auto block =
        local_pads({keys, list, bindings, false, c.captured, false, nullptr}, c.test_ports);
    for (std::size_t port = 0; port < 4; ++port) {
      EXPECT_EQ(block[port].connected, c.present[port]) << c.gamepads << " port " << port;
    }
    EXPECT_EQ(block[0].slots[13].flags != 0, c.key_pressed) << c.gamepads;
    if (c.gamepads > 0) {
      EXPECT_NE(block[0].slots[12].flags, 0) << c.gamepads;  // the gamepad still counts
    }
    // The block has more ports than local devices can fill; the rest must stay equal to a default
    // PadStatus, whatever the mask or gamepad count.
    for (std::size_t port = 4; port < core::kPorts; ++port) {
      EXPECT_EQ(block[port], core::PadStatus{});
    }
  }
}

// Holding the tick and processing the pads are separate decisions, so each row states both. An
// open menu, a message box and an ending hold the game yet still read the pads, while an error
// text, the overlay and a shop leave the play pads untouched.
TEST(FrameDriverStep, WhatStopsTheTick) {
  const struct {
    const char* what;
    std::function<void(DriverRun&)> setup;
    std::uint64_t ticks;
    bool pads_processed;
  } cases[] = {
      {"nothing", [](DriverRun&) {}, 3, true},
      {"error text", [](DriverRun& r) { r.play.error_line = "controls: x"; }, 0, false},
      {"overlay open", [](DriverRun& r) { r.overlay_open = true; }, 0, false},
      {"menu open", [](DriverRun& r) { r.menu_open = true; }, 0, true},
      // The box's input clock processes the pads.
      {"message box", [](DriverRun& r) { r.play.message_box = ModalBox{}; }, 0, true},
      {"shop", [](DriverRun& r) { r.play.shop = 1; }, 0, false},
      {"ending finish running", [](DriverRun& r) { r.ending.finish = 2; }, 0, true},
      {"ending waiting to begin", [](DriverRun& r) { r.ending.burn = true; }, 0, true},
  };
  for (const auto& c : cases) {
    DriverRun r;
    r.keys.press(KeyCode::kSpace);
    c.setup(r);
    r.steps(3);
    // Three steps give either three ticks or none, as a cause set up before the first step lasts
    // through the run.
    EXPECT_EQ(r.play.update_counter, c.ticks) << c.what;
    // Port 2 has no controller: each processing of the pads counts it.
    EXPECT_EQ(r.play.game.player_state.pads.ports[2].disconnect_count > 0, c.pads_processed)
        << c.what;
  }
}

// Both endings hold the tick, so the counter cannot tell them apart; the hold word of pad 0 does.
// It is 2 only where burn is set, and stays 0 where the pads were merely processed.
TEST(FrameDriverStep, AnEndingWaitingToBeginBlanksThePadsAfterProcessingThem) {
  for (const bool burn : {false, true}) {
    DriverRun r;
    r.ending = EndingSequence{.finish = 1, .burn = burn};
    r.steps(1);
    EXPECT_EQ(r.play.update_counter, 0u) << burn;
    EXPECT_EQ(r.play.game.player_state.pads.records[0].i32_at(core::pad_word::kHold), burn ? 2 : 0)
        << burn;
    EXPECT_EQ(r.play.error_line, std::nullopt) << burn;
  }
}

TEST(FrameDriverStep, AnOpenMenuPageSetsTheMenuClock) {
  const struct {
    const char* what;
    bool menu_open;
    std::optional<std::string> page;
    // The game's time is set to 5 below, so -5 means a clock still at 0, one that the step did not
    // touch, while 0.1 means a clock at 5.1.
    float time;  // the clock's time less the game's
    float flag;
  } cases[] = {
      {"audio options: held at the game's time", true, "audio_options", 0.0F, 1.0F},
      {"another named page: a tenth ahead", true, "game_menu", 0.1F, 0.0F},
      {"a screen without a console page", true, std::nullopt, -5.0F, 0.0F},
      {"the menu closed", false, "audio_options", -5.0F, 0.0F},
  };
  for (const auto& c : cases) {
    DriverRun r;
    r.play.game.globals.time = 5.0F;
    r.menu_open = c.menu_open;
    r.menu_page = c.page;
    r.steps(1);
    const core::Game& game = r.play.game;
    // A tick advances the game's time; the clock is set only in menu frames.
    if (c.menu_open) {
      // Skipped for the closed menu, where the step ticks and the game's time moves on from 5.
      EXPECT_EQ(game.globals.time, 5.0F) << c.what;
    }
    EXPECT_EQ(game.menu_clock_time, 5.0F + c.time) << c.what;
    EXPECT_EQ(game.menu_clock_flag, c.flag) << c.what;
  }
}

// The loss is simulated by setting free_players directly, with no gamepad involved. The notice and
// the held ticks must come even without a box definition; only the box itself depends on it.
TEST(FrameDriverStep, ALostControllerShowsItsBoxUntilItReturns) {
  const struct {
    const char* what;
    bool definition;
    bool disconnect_pending;
    std::uint64_t ticks_on_return;
  } cases[] = {
      {"box", true, false, 1},
      {"no definition: no box", false, false, 1},
      {"a disconnect sequence pending: no tick", true, true, 0},
  };
  for (const auto& c : cases) {
    DriverRun r;
    if (c.definition) {
      r.main_text.definitions.push_back(
          {.name = "CONTROLLERMISSING", .lines = {"PLAYER %d", "PORT %d (%d)"}});
    }
    // Still pending when the player returns, so it holds the tick by itself after the box has
    // gone. That is why this row expects 0 ticks on return where the others expect 1.
    if (c.disconnect_pending) r.harness.pending_disconnect = PendingDisconnect{3, 100};
    // Two players are free at once, bits 2 and 3; the notice and the box name only the lower one,
    // counted from 1.
    r.play.game.player_state.pads.free_players = 0b1100;  // players 3 and 4
    r.steps(3);
    EXPECT_EQ(r.play.notice, "controller removed (player 3)") << c.what;
    EXPECT_TRUE(r.play.controller_missing) << c.what;
    EXPECT_EQ(r.play.update_counter, 0u) << c.what;
    EXPECT_EQ(r.play.message_box.has_value(), c.definition) << c.what;
    if (r.play.message_box) {
      // The definition's lines are joined by a newline into one page, and each %d receives the
      // same number, 3. The box's value is 0 for this single page; the two-page box of recovered
      // saves has 1.
      EXPECT_EQ(r.play.message_box->lines, std::vector<std::string>{"PLAYER 3\nPORT 3 (3)"});
      EXPECT_EQ(r.play.message_box->value, 0);
    }
    // With no free player left, one step reports the return, removes the box and, unless a
    // disconnect is pending, also ticks.
    r.play.game.player_state.pads.free_players = 0;
    r.steps(1);
    EXPECT_EQ(r.play.notice, "controller reassigned") << c.what;
    EXPECT_FALSE(r.play.controller_missing) << c.what;
    EXPECT_FALSE(r.play.message_box) << c.what;
    EXPECT_EQ(r.play.update_counter, c.ticks_on_return) << c.what;
  }
}

// A controller unplugged in play: its player is released on the 61st tick
// without it, which shows the box on the next step and holds the ticks
// until Start on a returned controller takes the player back. A test
// player's port needs no controller.
TEST(FrameDriverStep, AnUnpluggedControllerShowsItsBoxUntilStartTakesThePlayerBack) {
  const struct {
    const char* what;
    std::size_t gamepads_left;  // of three
    std::uint32_t test_ports;
    bool lost;
  } cases[] = {
      {"the third gamepad unplugged", 2, 0, true},
      {"every gamepad unplugged", 0, 0, true},
      {"a test player on port 2 without a gamepad", 0, 0b0100, false},
      {"nothing unplugged", 3, 0, false},
  };
  for (const auto& c : cases) {
    DriverRun r;
    r.main_text.definitions.push_back({.name = "CONTROLLERMISSING", .lines = {"PLAYER %d"}});
    r.pads.resize(3);
    // Binds player index 2 to port 2, the port of the third gamepad. Without a binding there would
    // be no player to release when the port goes away.
    core::pad::assign_pad(r.play.game.player_state.pads, 2, 2);
    r.play.test_ports = c.test_ports;
    r.steps(5);
    r.pads.resize(c.gamepads_left);
    r.steps(61);
    // 5 ticks with the gamepad and 61 without it make 66. The last of them has already released
    // the player, setting bit 2 of free_players, but controller_missing is raised only by the next
    // step.
    EXPECT_EQ(r.play.update_counter, 66u) << c.what;
    EXPECT_FALSE(r.play.controller_missing) << c.what;
    EXPECT_EQ(r.play.game.player_state.pads.free_players, c.lost ? 0b0100U : 0U) << c.what;
    // In the lost rows these three steps show the box and hold the counter at 66; in the others
    // they tick on to 69. With every gamepad gone still only player 3 is lost, since ports 0 and 1
    // stay present without one.
    r.steps(3);
    EXPECT_EQ(r.play.controller_missing, c.lost) << c.what;
    EXPECT_EQ(r.play.update_counter, c.lost ? 66u : 69u) << c.what;
    if (!c.lost) continue;
    EXPECT_EQ(r.play.notice, "controller removed (player 3)") << c.what;
    ASSERT_TRUE(r.play.message_box) << c.what;
    EXPECT_EQ(r.play.message_box->lines, std::vector<std::string>{"PLAYER 3"}) << c.what;
    EXPECT_EQ(r.play.game.player_state.pads.player_port[2], -1) << c.what;

    // Back, and Start pressed on it: the player is bound again.
    r.pads.resize(3);
    r.pads[2].buttons.press(engine::GamepadButton::kStart);
    // The return takes two steps. This one binds the player to the port again but is still held at
    // 66; the next one finds no free player, removes the box and ticks to 67. Start stays pressed
    // through both.
    r.steps(1);
    EXPECT_EQ(r.play.game.player_state.pads.player_port[2], 2) << c.what;
    EXPECT_EQ(r.play.update_counter, 66u) << c.what;
    r.steps(1);
    EXPECT_EQ(r.play.notice, "controller reassigned") << c.what;
    EXPECT_FALSE(r.play.controller_missing) << c.what;
    EXPECT_FALSE(r.play.message_box) << c.what;
    EXPECT_EQ(r.play.update_counter, 67u) << c.what;
  }
}

// The harness's disconnect action: the port stays unplugged until the game
// has lost it and then R more steps; Start dismisses the box and the ticks
// go on. (Port 1: the fixture's zero control tables fail port 0's special
// moves on a press.)
TEST(FrameDriverStep, TheDisconnectActionRunsThroughTheLostControllerBox) {
  DriverRun r;
  core::pad::assign_pad(r.play.game.player_state.pads, 1, 1);
  r.harness.actions = parse_actions(R"([{"at": 2, "disconnect": 1, "reconnect_after": 20}])");
  // Ticks 2 to 62 read port 1 unplugged; the 61st read releases player 2.
  r.steps(63);
  // The steps so far had counters 0 to 62, and 2 to 62 are 61 reads without the controller. The
  // last of them releases player index 1, bit 1, after which its tick completes. The reconnect
  // count stays at 0 until the loss is reported.
  EXPECT_EQ(r.play.update_counter, 63u);
  EXPECT_EQ(r.play.game.player_state.pads.free_players, 0b10U);
  EXPECT_EQ(r.harness.disconnect_count, 0u);
  r.steps(1);
  EXPECT_TRUE(r.play.controller_missing);
  EXPECT_EQ(r.play.notice, "controller removed (player 2)");
  EXPECT_EQ(r.harness.disconnect_count, 1u);
  // Back at count 20, Start at counts 30 to 33 takes the player back and
  // dismisses the box; the sequence ends at 34, and the ticks go on.
  r.steps(29);
  // One step brought the count to 1 and 29 more bring it to 30, the first with Start down. The
  // player is bound again, yet the counter is still 63 because the box goes later.
  EXPECT_EQ(r.play.game.player_state.pads.player_port[1], 1);
  EXPECT_EQ(r.play.update_counter, 63u);
  r.steps(4);
  EXPECT_FALSE(r.harness.pending_disconnect);
  EXPECT_FALSE(r.play.controller_missing);
  EXPECT_EQ(r.play.notice, "controller reassigned");
  EXPECT_EQ(r.play.error_line, std::nullopt);
  // The counter is read here instead of being given as a fixed number, so the check rests only on
  // the ticks running on afterwards, one a step, and not on the exact step at which the box went.
  const std::uint64_t resumed = r.play.update_counter;
  r.steps(5);
  EXPECT_EQ(r.play.update_counter, resumed + 5);
}

TEST(FrameDriverStep, TwoRecoveredSavesGiveATwoPageBox) {
  const testkit::TempDir dir;
  DriverRun r;
  r.saves.emplace(*core::SaveStore::open(dir.path()));
  r.scroll_text.fonts = {"SCROLL"};
  r.save_recovered = formats::TextDef{.name = "RECOVERED", .lines = {"x"}};
  ASSERT_TRUE(r.saves->notice({dir / "slot2.json.bak", 2, "truncated"}));
  ASSERT_TRUE(r.saves->notice({dir / "slot5.json.tmp", 5, "bad digest"}));
  r.steps(1);
  ASSERT_TRUE(r.play.message_box);
  // The expected pages are built with an empty reason although the saves were noted with one. The
  // pages therefore must not contain the reason, which appears only in the notice line.
  EXPECT_EQ(r.play.message_box->lines,
            (std::vector<std::string>{save_recovered_notice({dir / "slot2.json.bak", 2, ""}),
                                      save_recovered_notice({dir / "slot5.json.tmp", 5, ""})}));
  // Two pages give 1, where a box of one page has 0.
  EXPECT_EQ(r.play.message_box->value, 1);
  EXPECT_EQ(r.play.notice, "save recovered: slot 2 from " + (dir / "slot2.json.bak").string() +
                               " (truncated); slot 5 from " + (dir / "slot5.json.tmp").string() +
                               " (bad digest)");
  EXPECT_EQ(r.play.update_counter, 0u);  // the box holds the game

  // Without the box's definition the list is dropped.
  DriverRun dropped;
  dropped.saves.emplace(*core::SaveStore::open(dir.path()));
  ASSERT_TRUE(dropped.saves->notice({dir / "slot2.json.bak", 2, "truncated"}));
  dropped.steps(1);
  EXPECT_FALSE(dropped.play.message_box);
  EXPECT_EQ(dropped.play.notice, "");
  // The step must take the notices from the store even when it has no box to show them in;
  // otherwise they would wait there and turn up later.
  EXPECT_TRUE(dropped.saves->take_notices().empty());
  EXPECT_EQ(dropped.play.update_counter, 1u);
}

TEST(FrameDriverStep, AShownBoxRunsOnItsInputClockAndThePageEventsOfATickShowOne) {
  DriverRun r;
  r.scroll_text.definitions.push_back({.name = "SIGN", .lines = {"north"}});
  r.play.message_box = ModalBox{.lines = {"only"}, .value = 0};
  // The box's clock is not one tick a step: two steps give three. ticks_shown therefore has to be
  // compared with input ticks, not with steps.
  r.steps(2);  // two frames of 1/30 s: 3 input ticks
  ASSERT_TRUE(r.play.message_box);
  EXPECT_EQ(r.play.message_box->ticks_shown, 3);
  EXPECT_EQ(r.play.update_counter, 0u);
  r.play.message_box.reset();

  r.harness.actions.clear();
  // The page is found by its name among the scroll_text definitions. Unlike a box present at the
  // start of a step, it is shown from the events after the tick, so the counter is already 1 when
  // the box appears.
  r.play.game.events.push_back(core::event::ScrollNamed{1, 0, "SIGN", std::nullopt});
  r.steps(1);  // the tick's events include the page pushed before it
  ASSERT_TRUE(r.play.message_box);
  EXPECT_EQ(r.play.message_box->lines, std::vector<std::string>{"north"});
  EXPECT_EQ(r.play.update_counter, 1u);
}

// The latch depends on the mode or on a box: mode 0x10 refuses it alone and allows it as soon as a
// message box is up, even though the box holds the tick.
TEST(FrameDriverStep, ALongPressLatchesInThePlayModesAndUnderABox) {
  const struct {
    const char* what;
    std::uint32_t mode;
    bool box;
    std::uint8_t latched;
  } cases[] = {
      {"in play", core::game_mode::kInPlay, false, 1},
      {"another play mode", 0x4000, false, 1},
      {"outside play", 0x10, false, 0},
      {"outside play under a box", 0x10, true, 1},
  };
  for (const auto& c : cases) {
    DriverRun r;
    r.play.game.globals.game_mode = c.mode;
    if (c.box) r.play.message_box = ModalBox{.lines = {"a"}};
    // Seeded one above the threshold, so a single step is enough and the test need not hold two
    // buttons for the whole count.
    r.play.game.player_state.pads.ports[1].both_held_count = core::pad::kLongPressReads + 1;
    r.steps(1);
    EXPECT_EQ(r.play.game.long_press, c.latched) << c.what;
  }
}

TEST(FrameDriverStep, LoadTimeLineOnTheFirstTickUnderTheFrameLog) {
  EXPECT_EQ(load_time_line(1234.56), "PERF load_to_first_update_ms 1234.6");
  for (const bool logged : {false, true}) {
    DriverRun r;
    std::vector<const engine::Gamepad*> list;
    std::map<std::string, std::string> env;
    if (logged) env["ZEF_FRAME_LOG"] = "";
    // Does the work of steps() by hand because process_start has to be set on the inputs of each
    // step. It is set on all three, so the single expected line shows that the driver itself
    // limits it to the first tick.
    for (int i = 0; i < 3; ++i) {
      StepInputs in = r.inputs(list);
      in.process_start = std::chrono::steady_clock::now();
      r.results.push_back(drive_step(r.play, r.harness, in, nullptr, test::env_of(env)));
    }
    std::size_t perf = 0;
    for (const auto& result : r.results) {
      perf += std::ranges::count_if(result.lines, [](const std::string& line) {
        return line.starts_with("PERF load_to_first_update_ms ");
      });
    }
    EXPECT_EQ(perf, logged ? 1u : 0u);
  }
}

// Ticks run at counters 0 to 4 and the freeze stops the sixth step. Fingerprints stop with the
// ticks, giving five, and the exit due at 8 is never reached although ten steps are made.
TEST(FrameDriverStep, FreezeAtFiveKeepsTheCounterAtFive) {
  DriverRun r;
  r.harness.freeze_at = 5;
  r.harness.exit_after = 8;
  r.steps(10);
  EXPECT_EQ(r.play.update_counter, 5u);
  EXPECT_TRUE(r.play.frozen);
  EXPECT_TRUE(r.play.freeze_configured);
  EXPECT_EQ(r.harness.fingerprints.size(), 5u);
  EXPECT_TRUE(std::ranges::none_of(r.results, [](const StepResult& s) { return s.exit; }));
}

TEST(FrameDriverStep, ActionsRunBeforeTheTickOfTheirStep) {
  DriverRun r;
  r.harness.actions = parse_actions(R"([{"at": 2, "gold": 77}, {"at": 2, "health": 3}])");
  r.steps(2);
  // The two steps had counters 0 and 1, so the action at 2 has not run yet. The third step starts
  // at 2 and shows the gold after it. Offset 6688 is the word of the player record that the gold
  // action changes.
  EXPECT_EQ(r.play.game.players[0].i32_at(6688), 0);
  r.steps(1);
  EXPECT_EQ(r.play.game.players[0].i32_at(6688), 77);
}

// Guards determinism: two fresh runs with the same script and actions must write the same text.
// Any state that leaks in from outside the run, such as the wall clock or an uninitialised value,
// would make the files differ.
TEST(FrameDriverStep, AScriptedRunGivesTheSameFingerprintFileTwice) {
  const testkit::TempDir dir;
  std::vector<std::string> files;
  for (int run = 0; run < 2; ++run) {
    DriverRun r;
    r.harness.exit_after = 90;
    r.harness.state_out = dir / ("run" + std::to_string(run) + ".txt");
    r.harness.input_script = parse_script("[[0, 40, [13, 0]], [41, 89, [2]]]");
    r.harness.actions =
        parse_actions(R"([{"at": 10, "gold": 5}, {"at": 20, "teleport": [3, 0, 3]}])");
    r.steps(95);
    // The exit is only reported in the result; the driver does not stop by itself. The run goes on
    // to 95, and exit is set in exactly one result, the 90th, at index 89.
    EXPECT_EQ(r.play.update_counter, 95u);
    ASSERT_EQ(std::ranges::count_if(r.results, [](const StepResult& s) { return s.exit; }), 1);
    EXPECT_TRUE(r.results[89].exit);
    const auto text = test::file_text(*r.harness.state_out);
    ASSERT_TRUE(text);
    // One newline fewer than the 90 steps that led to the exit.
    EXPECT_EQ(std::ranges::count(*text, '\n'), 89);
    files.push_back(*text);
  }
  EXPECT_EQ(files[0], files[1]);
}

// A running network game fed by a fake session: the released steps by
// number, and the steps whose digests were sent.
struct FakeNet {
  NetPlay net;
  std::map<std::uint32_t, client::net::StepInputs> released;
  std::vector<std::uint32_t> digests;
  std::vector<std::uint8_t> flags_added;
  // Copied into each link when run() starts, so a test has to set it before calling run().
  bool host = false;

  FakeNet() {
    net.game.emplace();
    net.game->machine_count = 1;
  }

  // Steps [from, to), ports 0 and 1 present; port 0 holds cross.
  void release(std::uint32_t from, std::uint32_t to, std::vector<std::uint8_t> actions = {}) {
    for (std::uint32_t n = from; n < to; ++n) {
      // The outer braces make a list with one entry, the action bytes of the only machine. Passing
      // no bytes still gives one empty entry, not an empty list.
      client::net::StepInputs step{.step = n, .actions = {actions}};
      step.pads[0].connected = 1;
      step.pads[1].connected = 1;
      core::pad::press_button(step.pads[0], core::pad::PadButton::kCross);
      released[n] = step;
    }
  }

  // The callbacks capture this object and the link refers to its net, so the FakeNet must stay
  // alive and in place while a link is in use.
  NetLink link() {
    return NetLink{
        .net = net,
        .take_step = [this](std::uint32_t n) -> std::optional<client::net::StepInputs> {
          // Extracting removes the step, so a number can be handed out only once. A number that
          // was not released, or was already taken, comes back as nullopt, which the driver meets
          // as a missing step.
          const auto node = released.extract(n);
          if (node.empty()) return std::nullopt;
          return node.mapped();
        },
        .send_digest = [this](std::uint32_t n,
                              const client::net::Digest32&) { digests.push_back(n); },
        .timing = [] { return client::net::Timing{.rtt_ms = 12.5F, .early_ms = std::nullopt}; },
        .add_flags = [this](std::uint8_t bits) { flags_added.push_back(bits); },
        .host = host};
  }

  // `frames` frames of `per_frame` fixed steps each.
  void run(DriverRun& r, int frames, int per_frame = 1) {
    const NetLink l = link();
    std::vector<const engine::Gamepad*> list;
    for (int f = 0; f < frames; ++f) {
      // Stays set once a step has been taken in the frame and then holds back the next fixed step
      // unless plain play lets it follow. Without this reset the second frame would be held back
      // by the first.
      net.stepped = false;  // the frame's start
      for (int i = 0; i < per_frame; ++i) {
        r.results.push_back(drive_step(r.play, r.harness, r.inputs(list), r.audio_output(),
                                       test::env_of(std::map<std::string, std::string>{}), {}, &l));
      }
    }
  }
};

// Nothing is released, so take_step has nothing to give in any of the three frames. The action,
// the queued event and the pressed key are bait: each would show if the driver went on with the
// frame or fell back on local input.
TEST(FrameDriverNet, AMissingStepChangesAndPlaysNothing) {
  DriverRun r;
  FakeNet n;
  r.harness.actions = parse_actions(R"([{"at": 0, "gold": 77}])");
  r.play.game.events.push_back(core::event::Sound{});
  r.keys.press(KeyCode::kSpace);
  const std::vector<std::uint8_t> before = collect_state_bytes(r.play.game);
  n.run(r, 3);
  EXPECT_EQ(collect_state_bytes(r.play.game), before);
  EXPECT_EQ(r.play.game.events.size(), 1u);  // nothing handed over
  EXPECT_EQ(r.play.update_counter, 0u);
  EXPECT_EQ(r.play.game.players[0].i32_at(6688), 0);  // no action ran
  EXPECT_FALSE(n.net.stepped);
  EXPECT_EQ(n.net.game->predict.confirmed_steps, 0u);
}

TEST(FrameDriverNet, StepsApplyInOrderWithDigestsOnEveryThirtiethButTheFirst) {
  DriverRun r;
  FakeNet n;
  // The keys are step numbers. 0 and the local input for 1 lie among the 62 steps played below and
  // must be dropped, while 70 is still to come and must be kept.
  n.net.game->sent_inputs[0] = {};
  n.net.game->sent_inputs[70] = {};
  n.net.game->predict.local_inputs[1] = {};
  n.release(0, 62);
  // Eight frames more than there are steps: the last ones find nothing to take and must leave the
  // counter at 62.
  n.run(r, 70);
  EXPECT_EQ(r.play.update_counter, 62u);
  // Steps run from 0 to 61. Of the multiples of 30 among them, 0 sends no digest.
  EXPECT_EQ(n.digests, (std::vector<std::uint32_t>{30, 60}));
  const NetGame& game = *n.net.game;
  EXPECT_EQ(game.predict.confirmed_steps, 62u);
  EXPECT_EQ(game.stats.applied, 62u);
  ASSERT_EQ(game.predict.applied.size(), 62u);
  EXPECT_EQ(game.predict.applied[61].step, 61u);
  EXPECT_EQ(game.predict.applied[61].extras, 0);
  EXPECT_NE(game.last_pads[0].slots[13].flags, 0);  // the step's own pads
  EXPECT_EQ(game.predict.last_inputs, game.last_pads);
  EXPECT_EQ(game.sent_inputs.size(), 1u);  // only the step not yet played
  EXPECT_TRUE(game.predict.local_inputs.empty());
}

// Each frame makes two fixed steps, so the counts show whether the second one was allowed to take
// a network step as well. With a menu open a step is still taken and confirmed although the game
// does not tick: the step count and the tick count are separate.
TEST(FrameDriverNet, OneStepAFrameUnlessPlainPlayLetsTheNextFollow) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> actions;
    bool menu_open;
    std::uint64_t ticks;
    std::uint32_t taken;
  } cases[] = {
      {"no action bytes: both fixed steps take a step", {}, false, 2, 2},
      {"action bytes keep the gate shut", {3}, false, 1, 1},
      {"an open menu: one step and no tick", {}, true, 0, 1},
  };
  for (const auto& c : cases) {
    DriverRun r;
    FakeNet n;
    r.menu_open = c.menu_open;
    r.play.game.globals.game_mode = core::game_mode::kInPlay;
    // The mode and the player state together make up plain play; without them the second step
    // would be refused in every row, and the first row could not expect two.
    r.play.game.players[0].set_i32(core::player_field::kPlayState, core::play_state::kInPlay);
    n.release(0, 5, c.actions);
    n.run(r, 1, 2);
    EXPECT_EQ(r.play.update_counter, c.ticks) << c.what;
    EXPECT_EQ(n.net.game->predict.confirmed_steps, c.taken) << c.what;
    EXPECT_EQ(n.net.game->predict.applied.front().extras, c.actions.empty() ? 0 : 1) << c.what;
    // Holds the bytes of the last step taken, one list per machine, even when the list is empty.
    EXPECT_EQ(n.net.step_actions, std::vector<std::vector<std::uint8_t>>{c.actions}) << c.what;
  }
}

// The applied-step entry records whether its step ran a tick.
TEST(FrameDriverNet, TheAppliedStepRecordsItsTick) {
  // Freezing at 0 stops the very first tick, but the step is still taken from the session and
  // entered as applied, so the entry needs its own mark for the tick.
  for (const bool frozen : {false, true}) {
    DriverRun r;
    FakeNet n;
    if (frozen) r.harness.freeze_at = 0;
    n.release(0, 1);
    n.run(r, 1);
    ASSERT_EQ(n.net.game->predict.applied.size(), 1u) << frozen;
    EXPECT_EQ(n.net.game->predict.applied[0].ticked, frozen ? 0 : 1) << frozen;
  }
}

// The first row fulfils all the conditions and each later row breaks just one, so a failure points
// to the condition that was missed.
TEST(FrameDriverNet, TheNextStepFollowsOnlyInPlainPlay) {
  const struct {
    const char* what;
    // Session business is not part of PlayState, so the setter gets it as a separate reference
    // that is passed on to the check as its own argument.
    void (*set)(PlayState&, bool& session_busy);
    bool continues;
  } cases[] = {
      {"plain play", [](PlayState&, bool&) {}, true},
      {"save indicator", [](PlayState& p, bool&) { p.save_indicator = core::SaveIndicator{}; }, false},
      {"screen saver", [](PlayState& p, bool&) { p.game.saver.active = 1; }, false},
      {"level load pending", [](PlayState&, bool& busy) { busy = true; }, false},
      {"long press", [](PlayState& p, bool&) { p.game.long_press = 1; }, false},
  };
  for (const auto& c : cases) {
    PlayState play;
    play.game.globals.game_mode = core::game_mode::kInPlay;
    play.game.players[0].set_i32(core::player_field::kPlayState, core::play_state::kInPlay);
    bool busy = false;
    c.set(play, busy);
    EXPECT_EQ(net_step_may_continue(play, false, busy, EndingSequence{}), c.continues) << c.what;
  }
}

TEST(FrameDriverNet, TheLastStepOfATestRunWritesTheNetworkStatistics) {
  DriverRun r;
  FakeNet n;
  r.harness.exit_after = 2;
  n.net.game->machine_index = 1;
  n.net.game->machine_count = 2;
  n.net.game->input_delay = 3;
  n.release(0, 2);
  n.run(r, 2);
  ASSERT_TRUE(r.results[1].exit);
  ASSERT_FALSE(r.results[1].lines.empty());
  const std::string& line = r.results[1].lines.front();
  EXPECT_TRUE(line.starts_with("NETSTATS NetStats { seconds: 0.0, local_ticks: 0,")) << line;
  EXPECT_NE(line.find(", applied: 2, "), std::string::npos) << line;
  // The machine index is stored from 0 and printed from 1, so index 1 of 2 reads as machine 2 of
  // 2. The timing text comes from the fixed values that link() returns: 12.5 ms and no early
  // value.
  EXPECT_TRUE(line.ends_with(
      " } machine 2 of 2 delay 3 timing Timing { rtt_ms: Some(12.5), early_ms: None }"))
      << line;
}

// Without a network the local output decides when the stream has ended; in a network game the flag
// carried by the step decides, and the local output is ignored. This keeps the machines in
// agreement, as each one counts the end in the same step.
TEST(FrameDriverStep, TheEndOfTheAwaitedStreamIsCountedOnce) {
  const struct {
    const char* what;
    bool audio;
    bool playing;
    std::optional<std::uint8_t> net_flags;  // a network step's flags
    std::uint8_t wait;
    std::uint32_t count;  // after three steps
  } cases[] = {
      {"no audio output: never ends", false, false, std::nullopt, 1, 0},
      {"still playing", true, true, std::nullopt, 1, 0},
      {"ended", true, false, std::nullopt, 1, 1},
      {"ended, not awaited", true, false, std::nullopt, 0, 0},
      {"network: the host's end flag", false, false, 1, 1, 1},
      {"network: only the flag counts", true, false, 0, 1, 0},
      {"network: the movie flag is not the stream's", false, false, 2, 1, 0},
  };
  for (const auto& c : cases) {
    DriverRun r;
    if (c.audio) {
      r.audio.emplace();
      r.set_stream_playing(c.playing);
    }
    r.play.game.stream_wait = c.wait;
    if (c.net_flags) {
      FakeNet n;
      n.release(0, 3);
      // Set on the steps after their release and before run() takes them. Value 1 is the end of
      // the stream and 2 the end of the movie, so a step with 2 must leave the stream count alone.
      for (auto& [step, inputs] : n.released) inputs.flags = *c.net_flags;
      n.run(r, 3);
      EXPECT_EQ(r.play.update_counter, 3u) << c.what;
    } else {
      r.steps(3);
    }
    EXPECT_EQ(r.play.game.stream_end_count, c.count) << c.what;
    // Counting the end clears the wait. That is why the second and third steps, with the stream
    // still silent, do not count it again; in the other rows the wait keeps its first value.
    EXPECT_EQ(r.play.game.stream_wait, c.count == 0 ? c.wait : 0) << c.what;
  }
}

// The fake session does not put added flags back into its steps, so the game goes on waiting while
// its host has already told the end. Telling it in each of those steps would give three flags
// where one is expected.
TEST(FrameDriverStep, TheHostReportsTheEndOfItsStreamOncePerCount) {
  const struct {
    const char* what;
    bool host;
    bool playing;
    std::vector<std::uint8_t> flags;
  } cases[] = {
      {"host, ended", true, false, {1}},
      {"host, still playing", true, true, {}},
      {"joiner", false, false, {}},
  };
  for (const auto& c : cases) {
    DriverRun r;
    FakeNet n;
    n.host = c.host;
    r.audio.emplace();
    r.set_stream_playing(c.playing);
    r.play.game.stream_wait = 1;
    n.release(0, 6);
    // The flag comes back in a later step: the game still waits here.
    n.run(r, 3);
    EXPECT_EQ(n.flags_added, c.flags) << c.what;
    EXPECT_EQ(r.play.game.stream_end_count, 0u) << c.what;
    // A new count (the host's flag came back, a new stream is awaited) is told again.
    r.play.game.stream_end_count = 1;
    n.run(r, 3);
    // The second run adds the same again: the host that reported {1} now has {1, 1}, and the rows
    // with no flags still have none.
    std::vector<std::uint8_t> twice = c.flags;
    twice.insert(twice.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(n.flags_added, twice) << c.what;
  }
}

TEST(FrameDriverStep, SlowLines) {
  const std::vector<core::ProfileEntry> profile = {{"do_players", 1.5F}, {"do_camera", 9.25F}};
  const std::vector<core::GameEvent> events = {core::event::PlayerDied{2},
                                               core::event::MusicStop{}};
  EXPECT_EQ(slow_step_line(12.345, profile, events),
            "SLOWSTEP 12.3 ms phases [(\"do_players\", 1.5), (\"do_camera\", 9.25)] events "
            "[PlayerDied { player: 2 }, MusicStop]");
  static const std::string kLongName(200, 'x');
  const std::vector<core::GameEvent> long_event = {
      core::event::ScrollNamed{1, 2, kLongName, std::nullopt}};
  const std::string line = slow_step_line(9.0, {}, long_event);
  // The events text is cut to 80 characters, however long an event is: the 200 character name
  // leaves the fixed parts of the line plus 80.
  EXPECT_EQ(line.size(), std::string("SLOWSTEP 9.0 ms phases [] events []").size() + 80);
  const std::vector<StepMark> marks = {{"before_step", 0.25}, {"after_step", 9.0}};
  // The total is rounded to one decimal, 9.04 to 9.0, while the marks are printed with the digits
  // they need, such as 0.25.
  EXPECT_EQ(slow_sim_line(7, 9.04, marks),
            "SLOWSIM update 7 total 9.0 ms marks [(\"before_step\", 0.25), (\"after_step\", 9.0)]");
}

// The player select of a level start on the builder game: player 0 joined
// and not yet in play; `confirm` makes its first menu confirm it at once.
void open_select(DriverRun& r, bool confirm) {
  core::Game& g = r.play.game;
  g.globals.active_players = 1;
  g.players[0].set_i32(core::player_field::kPlayState, core::play_state::kAbsent);
  if (confirm) g.globals.aux_levels |= 4U;
  // May fail, with the reason in error(). The ASSERT leaves only this helper and not the test that
  // called it, so after a failure the caller goes on with select unset.
  auto entry = core::pad::enter_select(g, 0, r.pdat);
  ASSERT_TRUE(entry) << entry.error();
  r.play.select = std::move(*entry);
}

TEST(FrameDriverScreens, ThePlayerSelectRunsInPlaceOfTheTickUntilItsPlayersStart) {
  DriverRun r;
  open_select(r, true);
  int steps = 0;
  // The limit keeps a select that never ends from hanging the test; the checks after the loop then
  // report it.
  while (r.play.select && steps < 40) {
    r.steps(1);
    ++steps;
  }
  EXPECT_FALSE(r.play.select.has_value());
  EXPECT_TRUE(r.play.select_finished);
  EXPECT_EQ(r.play.select_exit, SelectExit::kNone);
  EXPECT_EQ(r.play.update_counter, 0u);
  EXPECT_GT(steps, 8);  // the players stay confirmed for a few frames first
  EXPECT_EQ(r.play.game.players[0].i32_at(core::player_field::kPlayState),
            core::pselect::kConfirmed);
  // The optional is dereferenced only when the check fails, which is when it holds a text, because
  // the message of an expectation is not evaluated on success.
  EXPECT_FALSE(r.play.error_line.has_value()) << *r.play.error_line;
}

// The select screen's menus: the first menu (new, load), the change menu
// and yes/no, as the executable's item tables give them.
core::MenuTemplate select_screen_menus() {
  core::PselectTables tables;
  const auto entry = [](std::string label, std::uint32_t id) {
    core::MenuEntry e;
    e.label = std::move(label);
    e.id = id;
    return e;
  };
  // Load has the id 1001 in the first list and in the second, so an id stands for the item and not
  // for its place in a menu.
  tables.entry_lists = {{{entry("New", 1000), entry("Load", 1001)},
                         {entry("Load", 1001), entry("Save", 1002), entry("Change", 1003),
                          entry("Quit", 1004), entry("Done", 1005)},
                         {entry("Yes", 1006), entry("No", 1007)}}};
  return select_menu_template(tables);
}

// Opens the select screen with `menus` for player 0 on port 0, with special
// moves that end at once, so that presses do not run them off their tables.
void open_select_for_player_one(DriverRun& r, const core::MenuTemplate& menus) {
  // Only the address is kept, so the template must outlive the run; the callers declare it before
  // their DriverRun.
  r.select_menus = &menus;
  auto& moves = r.play.game.player_state.controls->special_moves;
  for (std::size_t j = 0; j < core::kSpecialMoves; ++j) {
    moves[j * core::kSpecialMoveBytes + 8] = 0xFF;
    moves[j * core::kSpecialMoveBytes + 9] = 0x0F;
  }
  // Port 0 has to be bound to player 0, or the key presses on that port would not reach the
  // player's select screen.
  core::pad::assign_pad(r.play.game.player_state.pads, 0, 0);
  open_select(r, false);
}

TEST(FrameDriverScreens, CrossPressesTakeAPlayerThroughTheSelectScreen) {
  const core::MenuTemplate menus = select_screen_menus();
  DriverRun r;
  open_select_for_player_one(r, menus);
  // Port 0 is player 0's: cross chooses New, ends the name on its end mark
  // (a default name), then confirms the class; no tick runs meanwhile.
  int step = 0;
  // Cross is down at steps 10, 30, 50 and so on, for one step each, with 19 released steps
  // between. Clearing the keys first makes each of them a new press instead of one long hold. The
  // bound of 600 ends the loop if the screen never finishes.
  for (; step < 600 && r.play.select; ++step) {
    r.keys = {};
    if (step % 20 == 10) r.keys.press(KeyCode::kSpace);
    r.steps(1);
  }
  EXPECT_TRUE(r.play.select_finished) << "after " << step << " steps";
  EXPECT_EQ(r.play.game.players[0].i32_at(core::player_field::kPlayState),
            core::pselect::kConfirmed);
  EXPECT_EQ(r.play.update_counter, 0u);
  EXPECT_FALSE(r.play.error_line.has_value()) << *r.play.error_line;
}

TEST(FrameDriverScreens, ANewCharacterConfirmedOnTheSelectIsSavedToTheFirstEmptyCardSlot) {
  const core::MenuTemplate menus = select_screen_menus();
  const testkit::TempDir dir;
  auto store = core::SaveStore::open(dir.path());
  ASSERT_TRUE(store);
  LocalCard card(*store);
  DriverRun r;
  open_select_for_player_one(r, menus);
  namespace word = core::pselect::word;
  bool saved_while_choosing = false;
  int step = 0;
  for (; step < 600 && r.play.select; ++step) {
    r.keys = {};
    if (step % 20 == 10) r.keys.press(KeyCode::kSpace);
    std::vector<const engine::Gamepad*> list;
    // Built by hand because steps() does not set a card, and without the card there is nowhere for
    // the character to be saved.
    StepInputs in = r.inputs(list);
    in.card = &card;
    r.results.push_back(drive_step(r.play, r.harness, in, nullptr, env_of({})));
    const bool choosing = r.play.game.players[0].i32_at(core::player_field::kPlayState) ==
                          core::pselect::kChoosing;
    // Checked after each step and kept once true, so even a slot written early and valid for a
    // moment is caught. Looking only at the end could not tell when the save was made.
    saved_while_choosing = saved_while_choosing || (choosing && core::save::load_slot(*store, 1));
  }
  ASSERT_TRUE(r.play.select_finished) << "after " << step << " steps";
  EXPECT_FALSE(r.play.error_line.has_value()) << *r.play.error_line;
  EXPECT_FALSE(saved_while_choosing) << "written once the character is confirmed";
  const core::PlayerRecord& rec = r.play.game.players[0];
  EXPECT_EQ(rec.u8_at(word::kSavedFlag), 1);
  auto loaded = core::save::load_slot(*store, 1);
  ASSERT_TRUE(loaded) << "card slot 0, store slot 1";
  auto region = core::save::check_region(loaded->envelope);
  ASSERT_TRUE(region);
  ASSERT_EQ(region->size(), 4212u);
  const auto name = rec.range(core::player_field::kWorkingProfile, 8);
  // The saved region starts with the 8 name bytes of the working profile, so comparing them shows
  // that this player's character was written, and not just some valid save.
  EXPECT_TRUE(std::equal(name.begin(), name.end(), region->begin())) << "the character's name";
  EXPECT_TRUE(r.play.save_indicator) << "the save shows its indicator";
  EXPECT_EQ(core::save::list_slots(*store).size(), 1u) << "no other slot written";
}

TEST(FrameDriverScreens, HowThePlayerSelectEnds) {
  const struct {
    const char* what;
    std::function<void(DriverRun&)> setup;
    bool stays;
    SelectExit exit;
    std::optional<std::string> error;
  } cases[] = {
      {"a player choosing: it stays", [](DriverRun&) {}, true, SelectExit::kNone, std::nullopt},
      {"nobody joined: the session ends",
       [](DriverRun& r) { r.play.game.globals.active_players = 0; }, false, SelectExit::kEnded,
       std::nullopt},
      {"a pad error ends it with its text",
       [](DriverRun& r) { r.play.game.player_state.controls.reset(); }, false, SelectExit::kNone,
       "do_player_select: control tables not loaded"},
  };
  for (const auto& c : cases) {
    DriverRun r;
    open_select(r, false);
    // Runs after open_select, which sets active_players itself and would undo the row that has
    // nobody joined.
    c.setup(r);
    // Five steps each. With nobody joined the first step closes the select without a tick and the
    // other four tick, hence 4. While a player is choosing, or once an error text is up, no step
    // ticks.
    r.steps(5);
    EXPECT_EQ(r.play.select.has_value(), c.stays) << c.what;
    EXPECT_EQ(r.play.select_exit, c.exit) << c.what;
    EXPECT_EQ(r.play.error_line, c.error) << c.what;
    // Set only when the players start from the select; an ended session or an error closes the
    // screen without it.
    EXPECT_FALSE(r.play.select_finished) << c.what;
    // Play goes on after the session's end until the front end tears it down.
    EXPECT_EQ(r.play.update_counter, c.exit == SelectExit::kEnded ? 4u : 0u) << c.what;
  }
}

// The step that opens the select does not tick, so the counter separates the rows too. Start must
// come from port 1, which has no player in the game yet, and only the tower world answers to it.
TEST(FrameDriverScreens, StartPressedInTheTowerHubOpensThePlayerSelect) {
  const struct {
    const char* what;
    std::int32_t world;
    bool start;
    bool opens;
  } cases[] = {
      {"tower, Start on port 1", kTowerWorld, true, true},
      {"tower, no Start", kTowerWorld, false, false},
      {"another world, Start on port 1", 1, true, false},
  };
  for (const auto& c : cases) {
    DriverRun r;
    r.play.game.globals.cur_world = c.world;
    if (c.start) r.keys.press(KeyCode::kKeyU);  // Start of the second keyboard slot
    r.steps(1);
    EXPECT_EQ(r.play.select.has_value(), c.opens) << c.what;
    EXPECT_EQ(r.play.update_counter, c.opens ? 0u : 1u) << c.what;
    if (c.opens) {
      EXPECT_EQ(r.play.select->type, 1) << c.what;
      EXPECT_EQ(r.play.game.globals.game_mode, core::game_mode::kPlayerSelect) << c.what;
      // Bit 1 is player index 1, who pressed Start and has now joined.
      EXPECT_NE(r.play.game.globals.active_players & 2, 0) << c.what;
    }
  }
}

// The tower has to look at the pads before the tick to find a Start press. The same steps in
// another world give the count to compare with; processing the pads once more for that look would
// make the tower's count larger.
TEST(FrameDriverScreens, TheTowerCheckDoesNotProcessTheTicksPadsTwice) {
  // Port 2 has no controller: each processing of the pads counts it once.
  std::array<std::uint32_t, 2> counts{};
  for (std::size_t i = 0; i < counts.size(); ++i) {
    DriverRun r;
    r.play.game.globals.cur_world = i == 0 ? 1 : kTowerWorld;
    r.steps(3);
    // The counts can be compared only if both worlds ran the same number of ticks, so the tower
    // must not have opened a select.
    ASSERT_EQ(r.play.update_counter, 3u);
    counts[i] = r.play.game.player_state.pads.ports[2].disconnect_count;
  }
  EXPECT_EQ(counts[1], counts[0]);
}

// As with the stream, the local playback decides alone only outside a network game. The number
// stored with the movie, 4, must pass unchanged into shop_then, and the game stays at 0 ticks
// whether the movie has ended or not.
TEST(FrameDriverScreens, AFinishedTitleMovieAsksForWhatFollowsIt) {
  const struct {
    const char* what;
    bool played;
    std::optional<std::uint8_t> net_flags;  // a network step's flags
    bool ends;
  } cases[] = {
      {"played to its end", true, std::nullopt, true},
      {"still playing", false, std::nullopt, false},
      {"network: the host's end flag", false, 2, true},
      {"network: no flag, though played here", true, 0, false},
  };
  for (const auto& c : cases) {
    DriverRun r;
    r.play.movie = {MovieKind::kThenShop, 4};
    // Started but with no movie object counts as played to its end; not started counts as still
    // playing. No real movie file is needed.
    r.play.movie_request =
        GameMovieRequest{.folder = "MPEG", .name = "T", .started = c.played, .movie = nullptr};
    r.play.saver_movie.name = "T";
    if (c.net_flags) {
      FakeNet n;
      n.release(0, 1);
      n.released[0].flags = *c.net_flags;
      n.run(r, 1);
    } else {
      r.steps(1);
    }
    EXPECT_EQ(r.play.movie.first == MovieKind::kNone, c.ends) << c.what;
    EXPECT_EQ(r.play.shop_then.first == ShopThen::kShopThenLevel, c.ends) << c.what;
    if (c.ends) {
      EXPECT_EQ(r.play.shop_then.second, 4u) << c.what;
    }
    EXPECT_EQ(r.play.movie_request.has_value(), !c.ends) << "the playback goes with the movie";
    EXPECT_EQ(r.play.update_counter, 0u) << c.what;
  }
}

// The released steps carry no flags, so the host's movie remains in place for all three steps
// although it has finished. The flag must be added in the first and not repeated, and a joiner
// must not add it at all.
TEST(FrameDriverScreens, TheHostReportsTheEndOfItsMovieOnce) {
  for (const bool host : {true, false}) {
    DriverRun r;
    FakeNet n;
    n.host = host;
    r.play.movie = {MovieKind::kThenLevel, 1};
    r.play.movie_request =
        GameMovieRequest{.folder = "MPEG", .name = "T", .started = true, .movie = nullptr};
    r.play.saver_movie.name = "T";
    n.release(0, 3);
    n.run(r, 3);
    // The movie waits for the flag to come back in a step.
    EXPECT_NE(r.play.movie.first, MovieKind::kNone) << host;
    EXPECT_EQ(n.flags_added, host ? std::vector<std::uint8_t>{2} : std::vector<std::uint8_t>{})
        << host;
  }
}

TEST(FrameDriverScreens, AShopWithNobodyInPlayEndsAndAsksForItsLevel) {
  DriverRun r;
  // Done before init_shop, so that the shop is built with nobody in play and can end by itself.
  r.play.game.players[0].set_i32(core::player_field::kPlayState, core::play_state::kAbsent);
  r.play.shop_state = core::shopflow::init_shop(r.play.game, 0, {});
  r.play.shop = 5;
  r.steps(10);
  EXPECT_FALSE(r.play.shop.has_value());
  EXPECT_FALSE(r.play.shop_state.has_value());
  // The shop's number, 5, is handed on as the level to load; shop and shop_state are both cleared
  // by then.
  EXPECT_EQ(r.play.shop_then, (std::pair{ShopThen::kLevel, std::size_t{5}}));
  EXPECT_FALSE(r.play.error_line.has_value()) << *r.play.error_line;
}

TEST(FrameDriverScreens, TheExitTransitionShowsItsScreenBeforeTheTitle) {
  DriverRun r;
  // Besides returning the pair with its 240 units, this switches the mode to kTransition and
  // clears the active players. The driver needs the pair stored in exit_transition to run the
  // screen.
  r.play.exit_transition = begin_exit_transition(r.play.game);
  EXPECT_EQ(r.play.exit_transition, (std::pair{240, 0}));
  EXPECT_EQ(r.play.game.globals.game_mode, core::game_mode::kTransition);
  EXPECT_EQ(r.play.game.globals.active_players, 0);
  int ended = 0;
  // Stops at the first step that reports the end, with ended holding that step's number; at most
  // 200 steps, so a transition that never ends leaves ended at 0 and fails.
  for (int step = 1; step <= 200 && ended == 0; ++step) {
    r.steps(1);
    if (r.play.exit_done) ended = step;
    if (step == 1) {
      EXPECT_TRUE(std::ranges::any_of(r.play.game.hud.overlay, [](const core::HudItem& q) {
        return q.width == 512.0F && q.height == 320.0F;  // the backdrop
      }));
    }
  }
  // 240 units at 2 a step.
  EXPECT_EQ(ended, 120);
  EXPECT_FALSE(r.play.error_line.has_value()) << *r.play.error_line;
}

TEST(FrameDriverScreens, AnExitWithoutAScreenEndsAtOnce) {
  DriverRun r;
  // The pair is put in by hand, without begin_exit_transition, so the mode is not kTransition and
  // there is no screen to show. The step must end at once instead of counting down the 240 units.
  r.play.exit_transition = std::pair{240, 0};
  r.steps(1);
  EXPECT_TRUE(r.play.exit_done);
}

TEST(FrameDriverScreens, TheScreenSaverStartsAfterTheIdleTimeAndEndsOnAPad) {
  DriverRun r;
  // One short of the limit, so the first step reaches it. The saver then takes the place of the
  // tick in the step that starts it, in the one that shows it and in the one that ends it; the
  // fourth step is the first to tick.
  r.play.game.saver.idle = core::saver::kSaverIdleCounts - 1;
  r.steps(1);
  EXPECT_EQ(r.play.game.saver.active, 1);
  EXPECT_EQ(r.play.update_counter, 0u);
  r.steps(1);  // the saver's frame
  EXPECT_EQ(r.play.update_counter, 0u);
  r.play.game.saver.pads[1] = 1;  // a pad word other than the one seen
  r.steps(1);                     // the saver ends, still without a tick
  EXPECT_EQ(r.play.game.saver.active, 0);
  EXPECT_EQ(r.play.update_counter, 0u);
  r.steps(1);
  EXPECT_EQ(r.play.update_counter, 1u);
}

TEST(FrameDriverScreens, TheSaveIndicatorCountsDownAfterEachTick) {
  DriverRun r;
  // The end comes with the second tick: if each takes 2 from the countdown, 3 goes to 1 and then
  // below zero. The frames rise by the same vb_elapsed, so two ticks give twice that value.
  r.play.save_indicator = core::SaveIndicator{.countdown = 3, .frames = 0};
  r.steps(1);
  EXPECT_FALSE(r.play.save_indicator_done);
  r.steps(1);
  EXPECT_TRUE(r.play.save_indicator_done);
  ASSERT_TRUE(r.play.save_indicator.has_value());  // the slot keeps its value
  EXPECT_EQ(r.play.save_indicator->frames, 2 * r.play.game.globals.vb_elapsed);
}

// A harness save writes its slot and starts the indicator, which runs its
// course over the following ticks and then gives way.
TEST(FrameDriverScreens, AWrittenSaveShowsTheIndicatorUntilItRunsOut) {
  const testkit::TempDir dir;
  DriverRun r;
  r.saves = *core::SaveStore::open(dir.path());
  r.play.game.players[0].set_u8(core::player_field::kWorkingProfile, 'Z');
  r.harness.actions = parse_actions(R"([{"at": 1, "save": 2}])");
  // This step has counter 0 and the save is due at 1, so it must leave no indicator. The next one
  // writes the save; slot 2 of the action is slot 3 of the store, one higher.
  r.steps(1);
  EXPECT_FALSE(r.play.save_indicator) << "nothing saved yet";
  r.steps(1);
  ASSERT_TRUE(core::save::load_slot(*r.saves, 3));
  ASSERT_TRUE(r.play.save_indicator);
  const std::int32_t per_tick = r.play.game.globals.vb_elapsed;
  ASSERT_GT(per_tick, 0);
  EXPECT_EQ(r.play.save_indicator->frames, per_tick) << "counted from the save's own tick";
  EXPECT_FALSE(r.play.save_indicator_done);
  // Counts the ticks still needed, rounded up, after the one that the save's own step has used.
  // With a length of 121 and 2 a tick, for example, 119 remain and (119 + 1) / 2 gives 60. Adding
  // per_tick - 1 before the division does the rounding.
  const int ticks_left = (kSaveIndicatorFields - per_tick + per_tick - 1) / per_tick;
  r.steps(ticks_left - 1);
  EXPECT_FALSE(r.play.save_indicator_done);
  EXPECT_GT(r.play.save_indicator->frames, 59) << "past the frame of its sound";
  r.steps(1);
  EXPECT_TRUE(r.play.save_indicator_done);
  // The done mark lasts for one step. The following step removes the indicator and clears the
  // mark.
  r.steps(1);
  EXPECT_FALSE(r.play.save_indicator) << "gone, so the tower may open the select again";
  EXPECT_FALSE(r.play.save_indicator_done);
}

TEST(FrameDriverScreens, NoStepRunsWhileTheGameScreenIsDown) {
  DriverRun r;
  std::vector<const engine::Gamepad*> list;
  StepInputs in = r.inputs(list);
  in.screen_active = false;
  drive_step(r.play, r.harness, in, nullptr, test::env_of({}));
  EXPECT_EQ(r.play.update_counter, 0u);
  // Port 2 has no controller and would be counted by any processing of the pads, so 0 shows that
  // the step returned before reading them and did not merely skip the tick.
  EXPECT_EQ(r.play.game.player_state.pads.ports[2].disconnect_count, 0u);
}

TEST(FrameDriverScreens, NetworkTypedCharactersGoToTheRowOfEachMachinesFirstSlot) {
  core::Game game = testkit::GameBuilder().build();
  auto& ports = game.player_state.pads.player_port;
  const auto first_slot = [](std::size_t machine, std::size_t count) {
    return static_cast<std::int32_t>(client::net::machine_player_slots(
        static_cast<std::uint8_t>(machine), static_cast<std::uint8_t>(count))[0]);
  };
  // The rows are deliberately crossed: row 0 belongs to machine 1 and row 2 to machine 0. A lookup
  // that used the machine number as the row would put the characters in the wrong place.
  ports = {first_slot(1, 2), -1, first_slot(0, 2), -1};
  const std::uint32_t none = core::kNothingTyped;
  const struct {
    const char* what;
    std::vector<std::vector<std::uint8_t>> actions;
    // Indexed by row, not by machine. In a machine's bytes bit 7 marks a typed character and is
    // removed from the result: of 'A' and 'B', both marked, the later 'B' stays, and the unmarked
    // 5 and 7 between and after them change nothing.
    std::array<std::uint32_t, 4> typed;
  } cases[] = {
      {"no bytes", {{}, {}}, {none, none, none, none}},
      {"the last byte with bit 7 wins",
       {{0x80 | 'A', 5, 0x80 | 'B', 7}, {}},
       {none, none, 'B', none}},
      {"bytes without bit 7 type nothing", {{}, {'C', 3}}, {none, none, none, none}},
      {"each machine to its own row", {{0x80 | 'D'}, {0x80 | 'E'}}, {'E', none, 'D', none}},
      {"a machine beyond the count has no slot", {{}, {}, {0x80 | 'F'}}, {none, none, none, none}},
  };
  for (const auto& c : cases) {
    // The count of 2 limits which lists are read, so the bytes of a third machine are ignored even
    // though they are marked as typed.
    EXPECT_EQ(net_typed_characters(c.actions, game, 2), c.typed) << c.what;
  }
}

}  // namespace
}  // namespace zef::play
