/*
 * Checks the test harness from its environment switches through to its output files. Switches fill
 * a TestHarness with scripts, actions and step limits; per step, scripts overwrite pad records,
 * due actions are picked from the list, and a finished tick adds a fingerprint that may end the
 * run. The harness keeps two clocks: the game's step, passed in by the caller, and menu_step,
 * which it counts itself outside play. Most tests set the TestHarness fields directly and call one
 * function at a time, so the order of calls within a test matters where menu_step or
 * disconnect_count moves on.
 */
#include "zef/client/app/harness.hpp"

#include <gtest/gtest.h>

#include "harness_fixture.hpp"
#include "zef/client/app/state_digest.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

using nlohmann::json;
using test::env_of;
using test::file_text;

// Positions in PadStatus::slots. The scripts below write the same buttons as plain numbers: 13 for
// cross, 20 for start, 12 for triangle.
constexpr auto kCross = static_cast<std::size_t>(core::pad::PadButton::kCross);
constexpr auto kStart = static_cast<std::size_t>(core::pad::PadButton::kStart);
constexpr auto kTriangle = static_cast<std::size_t>(core::pad::PadButton::kTriangle);

// Any nonzero flags value counts, so a digital press and an analog one both read as pressed.
bool pressed(const core::PadStatus& pad, std::size_t button) {
  return pad.slots[button].flags != 0;
}

TEST(HarnessSwitches, StepCountsTakeDigitsWithOneLeadingPlus) {
  // Both switches must follow the same rule, so one value is given to both. Trailing blanks, a
  // minus sign, letters, an empty text and a non-Unicode byte leave the count unset instead of
  // giving 0.
  const struct {
    const char* value;
    std::optional<std::uint64_t> steps;
  } cases[] = {{"+25", 25u},          {"25", 25u},           {"25 ", std::nullopt},
               {"-3", std::nullopt},  {"abc", std::nullopt}, {"", std::nullopt},
               {"\xff", std::nullopt}};
  for (const auto& c : cases) {
    const TestHarness h =
        read_harness_env(env_of({{"ZEF_EXIT_AFTER", c.value}, {"ZEF_FREEZE_AT", c.value}}));
    EXPECT_EQ(h.exit_after, c.steps) << c.value;
    EXPECT_EQ(h.freeze_at, c.steps) << c.value;
  }
}

TEST(HarnessSwitches, FilesFillScriptsAndActionsAndStateOutIsTakenRaw) {
  const testkit::TempDir dir;
  const auto script = dir.write_text("in.json", "[[0, 29, [13]], [10, 10, [20]]]\n");
  const auto menu = dir.write_text("menu.json", "[[1, 2, [0]]]");
  // The 7 is not an action object, yet it stays in the parsed list; sorting out unusable entries
  // is left to the selection.
  const auto actions = dir.write_text("actions.json", R"([{"at": 3, "gold": 1}, 7])");
  const TestHarness h = read_harness_env(env_of({{"ZEF_INPUT_SCRIPT", script.string()},
                                                 {"ZEF_MENU_SCRIPT", menu.string()},
                                                 {"ZEF_TEST_ACTIONS", actions.string()},
                                                 {"ZEF_STATE_OUT", "out/run.txt"}}));
  ASSERT_TRUE(h.input_script);
  EXPECT_EQ(h.input_script->size(), 2u);
  ASSERT_TRUE(h.menu_script);
  EXPECT_EQ(h.menu_script->front(), (ScriptEntry{1, 2, {0}}));
  EXPECT_EQ(h.actions, (std::vector<json>{json{{"at", 3}, {"gold", 1}}, json(7)}));
  EXPECT_EQ(h.state_out, std::filesystem::path("out/run.txt"));

  // Unreadable files are no error: the script stays unset and the action list empty, as if the
  // switch were absent.
  const TestHarness missing = read_harness_env(env_of(
      {{"ZEF_INPUT_SCRIPT", (dir / "none.json").string()}, {"ZEF_TEST_ACTIONS", "/no/such"}}));
  EXPECT_FALSE(missing.input_script);
  EXPECT_TRUE(missing.actions.empty());
  EXPECT_FALSE(missing.state_out);
}

// Scripts and actions that change the game make a run scripted (one fixed
// step a frame); dumps alone, which a run a person plays may take, do not.
TEST(HarnessSwitches, ScriptsAndActionsOtherThanDumpsMakeAScriptedRun) {
  const testkit::TempDir dir;
  const auto script = dir.write_text("in.json", "[[0, 29, [13]]]");
  // The stray 3 does not make the run scripted, since it is no action that changes the game.
  const auto dumps = dir.write_text("dumps.json", R"([{"at": 5, "dump": "a"}, 3])");
  // One action other than a dump is enough, even when a dump comes first in the list.
  const auto gold = dir.write_text("gold.json", R"([{"at": 5, "dump": "a"}, {"at": 9, "gold": 1}])");
  const struct {
    const char* name;
    std::string value;
    bool scripted;
  } cases[] = {{"ZEF_EXIT_AFTER", "25", false},
               {"ZEF_TEST_ACTIONS", dumps.string(), false},
               {"ZEF_TEST_ACTIONS", gold.string(), true},
               {"ZEF_INPUT_SCRIPT", script.string(), true},
               {"ZEF_MENU_SCRIPT", script.string(), true}};
  for (const auto& c : cases) {
    EXPECT_EQ(scripted_run(read_harness_env(env_of({{c.name, c.value}}))), c.scripted)
        << c.name << " " << c.value;
  }
}

TEST(HarnessScripts, ShapesThatFailTheWholeScript) {
  // One bad entry rejects the whole text. A range that ends before it starts ([5, 3]) and an
  // unknown button (40) do pass; they are dealt with when the pad is built. An empty list is a
  // valid script that presses nothing.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"[[0, 29, [13]], [10, 10, [20]]]", true},
      {"[[5, 3, [13]]]", true},
      {"[[0, 1, [40]]]", true},
      {"[]", true},
      {"[[0, 29]]", false},                // two elements
      {"[[0, 29, [13], 1]]", true},        // a port
      {"[[0, 29, [13], 4]]", false},       // a port past the players'
      {"[[0, 29, [13], 1, 2]]", false},    // five elements
      {"[[0, 29, [13]]] // note", false},  // trailing text
      {"[[0, 29, [13]]] []", false},       // a second document
      {"[[12.0, 29, [13]]]", false},       // a fraction
      {"[[0, 29, [-1]]]", false},          // a negative button
      {"{\"a\": 1}", false},
      {"[[0, 29, [13]]]\r\n\t ", true},  // trailing whitespace
  };
  for (const auto& c : cases) EXPECT_EQ(parse_script(c.text).has_value(), c.valid) << c.text;
}

TEST(HarnessScripts, PortZeroHoldsTheButtonsOfEveryCoveringEntry) {
  // Both ends of a range are included: [0, 29] still holds cross at step 29 and lets go at 30. At
  // step 10 the first two entries overlap, and their buttons add up.
  const auto script = *parse_script("[[0, 29, [13]], [10, 10, [20]], [5, 3, [1]], [0, 99, [40]]]");
  const struct {
    std::uint64_t step;
    bool cross;
    bool start;
  } cases[] = {
      {0, true, false}, {10, true, true}, {29, true, false}, {30, false, false}, {4, true, false}};
  for (const auto& c : cases) {
    const core::PadStatus pad = scripted_pad(script, c.step);
    // The pad counts as connected even at step 30, where no button is down.
    EXPECT_EQ(pad.connected, 1) << c.step;
    EXPECT_EQ(pressed(pad, kCross), c.cross) << c.step;
    EXPECT_EQ(pressed(pad, kStart), c.start) << c.step;
    // [5, 3] never matches; button 40 is ignored.
    EXPECT_FALSE(pressed(pad, 1)) << c.step;
    // Counts the pressed slots over the whole pad, so a press landing on some other button would
    // show up too.
    const auto down = std::ranges::count_if(pad.slots, [](const auto& s) { return s.flags != 0; });
    EXPECT_EQ(down, (c.cross ? 1 : 0) + (c.start ? 1 : 0)) << c.step;
  }
}

// A held stick direction reads as a full push of an analog stick; the
// d-pad and the buttons leave the pad digital.
TEST(HarnessScripts, AStickDirectionMakesThePadAnalog) {
  // Buttons 6 and 15 are stick directions, 2 is on the d-pad and 13 is a button. Step 30 lies past
  // all entries, so the pad must be digital again.
  const auto script = *parse_script("[[0, 9, [2, 13]], [10, 19, [6]], [20, 29, [15]]]");
  const struct {
    std::uint64_t step;
    bool analog;
  } cases[] = {{0, false}, {10, true}, {20, true}, {30, false}};
  for (const auto& c : cases) {
    const core::PadStatus pad = scripted_pad(script, c.step);
    EXPECT_EQ(pad.vectors_valid == 1, c.analog) << c.step;
    EXPECT_EQ(pad.levels_valid == 1, c.analog) << c.step;
  }
}

// The last two arguments of apply_scripts tell whether the step is in play and whether it is a
// network step.
TEST(HarnessScripts, PlayUsesTheStepCounterMenusTheirOwnCountAndNetworkStepsNeither) {
  TestHarness h;
  h.input_script = *parse_script("[[7, 7, [13]]]");
  h.menu_script = *parse_script("[[1, 1, [13]]]");
  std::array<core::PadStatus, core::kPorts> pads{};
  pads[1].connected = 1;

  // Step 7 matches the input script. A step in play must leave menu_step at 0, or the menu script
  // would start late.
  apply_scripts(h, pads, 7, true, false);
  EXPECT_TRUE(pressed(pads[0], kCross));
  EXPECT_EQ(pads[1].connected, 1);  // other ports keep their input
  EXPECT_EQ(h.menu_step, 0u);

  // The step passed in is still 7, but menus go by their own count, which is 0 here and outside
  // the [1, 1] range. Cross, left down by the call before, must be gone: the script replaces port
  // 0's record even when it presses nothing.
  apply_scripts(h, pads, 7, false, false);  // menu step 0
  EXPECT_FALSE(pressed(pads[0], kCross));
  apply_scripts(h, pads, 7, false, false);  // menu step 1
  EXPECT_TRUE(pressed(pads[0], kCross));
  EXPECT_EQ(h.menu_step, 2u);

  // Clears port 0 so that a write by either network call would show. Such steps do not advance
  // menu_step either.
  pads[0] = {};
  apply_scripts(h, pads, 7, true, true);
  apply_scripts(h, pads, 7, false, true);
  EXPECT_EQ(pads[0], core::PadStatus{});
  EXPECT_EQ(h.menu_step, 2u);
}

// Test ports 1 and 3 take the menu script's record with port 0; port 2,
// which is not one, keeps its own, and in play every test port keeps its.
TEST(HarnessScripts, TheMenuScriptAlsoDrivesTheTestPorts) {
  TestHarness h;
  h.input_script = *parse_script("[[0, 9, [13]]]");
  h.menu_script = *parse_script("[[0, 0, [13]]]");
  std::array<core::PadStatus, core::kPorts> pads{};
  for (core::PadStatus& pad : pads) pad.connected = 1;
  // Port 2 gets a press of its own, so being overwritten by the script would be noticed.
  core::pad::press_button(pads[2], core::pad::PadButton::kStart);
  const std::array<core::PadStatus, core::kPorts> own = pads;
  // Bits 0, 1 and 3 are set; bit 2 is clear, as are the bits from 4 up.
  constexpr std::uint32_t kTestPorts = 0b1011;  // bit 0 is player 0's own port

  apply_scripts(h, pads, 3, true, false, kTestPorts);
  EXPECT_TRUE(pressed(pads[0], kCross));
  for (std::size_t port = 1; port < core::kPorts; ++port) EXPECT_EQ(pads[port], own[port]) << port;

  // This is the first step outside play, so menu_step is 0 and the entry [0, 0] matches, although
  // the step passed in is 3.
  apply_scripts(h, pads, 3, false, false, kTestPorts);
  EXPECT_TRUE(pressed(pads[0], kCross));
  // Compares whole records, not just cross: a test port gets an exact copy of port 0's.
  EXPECT_EQ(pads[1], pads[0]);
  EXPECT_EQ(pads[2], own[2]);
  EXPECT_EQ(pads[3], pads[0]);
  EXPECT_EQ(pads[4], own[4]);
}

// A port of a script's own entries takes the menu script's outside play,
// the input script's in play.
TEST(HarnessScripts, TheScriptsEntriesOfAnotherPort) {
  TestHarness h;
  // The optional fourth element names the port, and an entry without one drives port 0.
  h.menu_script = *parse_script("[[0, 0, [13]], [0, 0, [20], 2]]");
  h.input_script = *parse_script("[[0, 0, [12], 3]]");
  std::array<core::PadStatus, core::kPorts> pads{};
  // In play the menu script is not consulted, so port 2 stays unconnected. The call also leaves
  // menu_step at 0, which the menu entries need for the second call.
  apply_scripts(h, pads, 0, true, false);
  EXPECT_EQ(pads[2].connected, 0);
  EXPECT_TRUE(pressed(pads[3], kTriangle));
  EXPECT_FALSE(pressed(pads[0], kTriangle));
  pads[3] = {};
  apply_scripts(h, pads, 0, false, false);
  EXPECT_TRUE(pressed(pads[0], kCross));
  EXPECT_FALSE(pressed(pads[0], kStart));
  EXPECT_EQ(pads[2].connected, 1);
  EXPECT_TRUE(pressed(pads[2], kStart));
  EXPECT_FALSE(pressed(pads[2], kCross));
  // Port 1 has no entry in either script and must not become connected.
  EXPECT_EQ(pads[1].connected, 0);
}

TEST(HarnessActions, SelectionByStepInListOrder) {
  TestHarness h;
  // Entries with a fractional, negative or missing "at", and the one that is no object, stay in
  // the list but are never due.
  h.actions = parse_actions(R"([
    {"at": 12, "gold": 1},
    {"at": 12.0, "gold": 2},
    {"at": -1, "gold": 3},
    {"gold": 4},
    {"at": 12, "gold": 5},
    {"at": 50, "dump": "x"},
    {"at": 50, "dump": "y", "gold": 6},
    [12]
  ])");
  // Reduces the due actions to one value apiece, "gold" if present and "dump" otherwise; the
  // action with both keys therefore shows as 6. The pointers refer into h.actions, so the harness
  // has to outlive them.
  const auto golds = [](const std::vector<const json*>& due) {
    std::vector<json> out;
    for (const json* a : due) out.push_back(a->contains("gold") ? (*a)["gold"] : (*a)["dump"]);
    return out;
  };
  EXPECT_EQ(golds(due_actions(h, 12, false)), (std::vector<json>{1, 5}));
  EXPECT_EQ(golds(due_actions(h, 50, false)), (std::vector<json>{"x", 6}));
  // A network step runs only objects of "at" and "dump".
  EXPECT_EQ(golds(due_actions(h, 50, true)), (std::vector<json>{"x"}));
  EXPECT_TRUE(due_actions(h, 12, true).empty());
  // A top level that is not an array gives an empty list, not a failure.
  EXPECT_TRUE(parse_actions("{\"at\": 1}").empty());
}

// Outside plain play only dumps run, at the menu script's step.
TEST(HarnessActions, MenuDumpsByTheMenuStep) {
  TestHarness h;
  // Only "a" qualifies at menu step 3: "b" goes by the game's step, "c" carries a key besides the
  // dump, and "d" is due a step later.
  h.actions = parse_actions(R"([
    {"menu_at": 3, "dump": "a"},
    {"at": 3, "dump": "b"},
    {"menu_at": 3, "dump": "c", "gold": 1},
    {"menu_at": 4, "dump": "d"}
  ])");
  h.menu_step = 3;
  const auto due = due_menu_dumps(h);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ((*due[0])["dump"], "a");
  EXPECT_TRUE(due_actions(h, 3, false).size() == 1 &&
              (*due_actions(h, 3, false)[0])["dump"] == "b");
}

TEST(HarnessDisconnect, CountsWaitForTheLossThenUnplugReturnAndPressStart) {
  TestHarness h;
  start_disconnect(h, 0, 120);
  std::array<core::PadStatus, core::kPorts> pads{};
  // Starts from freshly connected pads each time, as the real input would, so an unplugged port 0
  // is the work of this very call.
  const auto step = [&](std::uint32_t lost) {
    pads = {};
    for (auto& p : pads) p.connected = 1;
    run_disconnect(h, pads, lost);
  };
  // Until the game notices (a mask bit above the low four does not count),
  // the count stays 0 and the port is unplugged.
  for (const std::uint32_t lost : {0u, 0x10u, 0u}) {
    step(lost);
    EXPECT_EQ(h.disconnect_count, 0u);
    EXPECT_EQ(pads[0].connected, 0);
  }
  // With a length of 120, port 0 stays unplugged for counts 1 to 119 and is back from 120. Start
  // is held for the four counts 130 to 133, and at 134 the request is cleared.
  const struct {
    std::uint64_t count;
    bool plugged;
    bool start;
    bool running;
  } expected[] = {{1, false, false, true},  {119, false, false, true}, {120, true, false, true},
                  {129, true, false, true}, {130, true, true, true},   {133, true, true, true},
                  {134, true, false, false}};
  for (const auto& e : expected) {
    // The game shows the loss while the port is unplugged, not after.
    while (h.disconnect_count < e.count) step(h.disconnect_count < 120 ? 0x4u : 0u);
    EXPECT_EQ(pads[0].connected == 1, e.plugged) << e.count;
    EXPECT_EQ(pressed(pads[0], kStart), e.start) << e.count;
    EXPECT_EQ(h.pending_disconnect.has_value(), e.running) << e.count;
    EXPECT_EQ(pads[1].connected, 1);
  }
}

TEST(HarnessDisconnect, APortBeyondSevenDoesNothing) {
  TestHarness h;
  // Port 8 is out of range. The loss mask 1 would start the count for a valid port, but here the
  // count stays 0 and the request stays pending.
  start_disconnect(h, 8, 5);
  std::array<core::PadStatus, core::kPorts> pads{};
  run_disconnect(h, pads, 1);
  EXPECT_EQ(h.disconnect_count, 0u);
  EXPECT_TRUE(h.pending_disconnect);
}

TEST(HarnessRun, FreezeStopsTheTickAtItsStep) {
  TestHarness h;
  EXPECT_TRUE(tick_may_run(h, 1'000'000));
  // Step 99 is the last that may run; without a freeze step there is no limit.
  h.freeze_at = 100;
  EXPECT_TRUE(tick_may_run(h, 99));
  EXPECT_FALSE(tick_may_run(h, 100));
}

TEST(HarnessRun, FingerprintFileHoldsOneLinePerTickWithoutFinalLineFeed) {
  const testkit::TempDir dir;
  const core::Game game = testkit::make_game();
  const struct {
    std::optional<std::uint64_t> exit_after;
    bool state_out;
    std::uint64_t ends_at;  // 0: never within 5 ticks
    // Fingerprints are recorded only when an exit count above 0 is set. A count of 0 never ends
    // the run, and without state_out the run still ends and records but writes no file.
    std::size_t recorded;
  } cases[] = {{3u, true, 3, 3}, {0u, true, 0, 0}, {std::nullopt, true, 0, 0}, {2u, false, 2, 2}};
  for (const auto& c : cases) {
    TestHarness h;
    h.exit_after = c.exit_after;
    const auto out = dir / "run.txt";
    // The cases share one path, so a file left by the case before would be taken for this one's
    // output.
    std::filesystem::remove(out);
    if (c.state_out) h.state_out = out;
    std::uint64_t ended = 0;
    for (std::uint64_t step = 1; step <= 5 && ended == 0; ++step) {
      if (finish_tick(h, game, step, env_of({}))) ended = step;
    }
    EXPECT_EQ(ended, c.ends_at);
    EXPECT_EQ(h.fingerprints.size(), c.recorded);
    const auto text = file_text(out);
    EXPECT_EQ(text.has_value(), c.state_out && c.ends_at != 0);
    if (text) {
      const std::string line = state_fingerprint(game, env_of({}));
      // The game does not change between ticks, so the three lines are equal. Line feeds stand
      // between them, two for three lines.
      EXPECT_EQ(*text, line + "\n" + line + "\n" + line);
    }
  }
}

TEST(HarnessRun, AFailedFingerprintWriteStillEndsTheRun) {
  TestHarness h;
  h.exit_after = 1;
  h.state_out = "/no/such/folder/run.txt";
  // The write fails because the folder does not exist, yet the call must return true, or a run
  // with a bad path would never stop.
  EXPECT_TRUE(finish_tick(h, testkit::make_game(), 1, env_of({})));
}

TEST(HarnessRun, PeakMemoryLineJoinsItsFieldsWithSingleBlanks) {
  // VmPeak must not be mistaken for VmHWM, the mixed tab and blanks shrink to one blank, and the
  // first of two VmHWM lines wins.
  EXPECT_EQ(peak_memory_line("Name:\tzef\nVmPeak:\t  9 kB\nVmHWM:\t   12345 kB\nVmHWM: 1 kB\n"),
            "PERF VmHWM: 12345 kB");
  EXPECT_EQ(peak_memory_line("Name:\tzef\n"), std::nullopt);
  // Called without a text, it reports on the running process, so this needs a platform that offers
  // a VmHWM field, as Linux does.
  const auto own = peak_memory_line();
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->starts_with("PERF VmHWM: "));
}

TEST(HarnessRun, FramesFileEveryThirtiethFrame) {
  const testkit::TempDir dir;
  TestHarness h;
  write_frames_file(h, 30, 1.0);  // no state_out: nothing
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  h.state_out = dir / "run.txt";
  // Frame 29 is no multiple of 30, so no file appears yet.
  write_frames_file(h, 29, 1.0);
  EXPECT_FALSE(file_text(dir / "run.frames"));
  write_frames_file(h, 30, 1.5);
  EXPECT_EQ(file_text(dir / "run.frames"), "30 1.500\n");
  // The file is replaced, not extended, and the time is rounded to three decimals: 2.0004 becomes
  // 2.000. Its name is state_out with the extension changed to .frames.
  write_frames_file(h, 60, 2.0004);
  EXPECT_EQ(file_text(dir / "run.frames"), "60 2.000\n");
}

}  // namespace
}  // namespace zef::play
