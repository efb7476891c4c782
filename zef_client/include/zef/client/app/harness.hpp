// The test harness: what an automated run asks of the program through the
// environment. Six switches, read once at start-up, fill `TestHarness`:
// scripted pad input for play and for the menus, timed test actions, the
// step after which the program ends, the step at which the game stops
// advancing, and the output path of fingerprints and dumps. The frame driver
// calls the functions here at its steps; every problem with a switch or a
// file is silent and leaves that feature off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/client/start/switches.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::play {

// One scripted input span: the listed buttons are held from `first_step`
// through `last_step`, both inclusive.
struct ScriptEntry {
  std::uint64_t first_step = 0;
  std::uint64_t last_step = 0;
  std::vector<std::uint64_t> buttons;
  // The port whose pad holds the buttons.
  std::uint64_t port = 0;
  bool operator==(const ScriptEntry&) const = default;
};

// A running disconnect sequence: the port unplugged and for how many steps.
struct PendingDisconnect {
  std::uint64_t port = 0;
  std::uint64_t reconnect_after = 0;
  bool operator==(const PendingDisconnect&) const = default;
};

struct TestHarness {
  // The step count after which the program ends with success; 0 never does.
  std::optional<std::uint64_t> exit_after;
  // The step count at which the game tick stops running.
  std::optional<std::uint64_t> freeze_at;
  std::optional<PendingDisconnect> pending_disconnect;
  // One state fingerprint per game tick while exit_after is set.
  std::vector<std::string> fingerprints;
  std::vector<nlohmann::json> actions;
  std::optional<std::vector<ScriptEntry>> input_script;
  // Path of the fingerprint file; dump and frames files are named after it.
  std::optional<std::filesystem::path> state_out;
  std::optional<std::vector<ScriptEntry>> menu_script;
  // Steps on which the menu script was applied, over the whole run.
  std::uint64_t menu_step = 0;
  std::uint64_t disconnect_count = 0;
  // Set once the front end has run its test autostart.
  bool autostart_done = false;
  // The level code a test action sends the players to, for the level flow.
  std::optional<std::int32_t> enter;
};

// A run that a script or test actions drive (dumps alone do not: a run a
// person plays may take them): it takes one fixed step a frame whatever the
// frames' times (see engine::fixed_step_runner), so its steps are the same
// on a quiet and on a loaded machine.
bool scripted_run(const TestHarness& harness);

// The eight ports' input of one step.
using PadInputs = std::span<core::PadStatus, core::kPorts>;

// A switch's value when it is set and valid UTF-8.
std::optional<std::string> text_switch(const EnvLookup& env, const char* name);
// The whole file that a text switch names; none when unset or unreadable.
std::optional<std::string> switch_file(const EnvLookup& env, const char* name);

// Creates or replaces the file with `text` in one write; a failure is
// ignored (the harness's output files are optional).
void replace_file(const std::filesystem::path& path, std::string_view text);

// Reads ZEF_INPUT_SCRIPT, ZEF_EXIT_AFTER, ZEF_FREEZE_AT, ZEF_STATE_OUT,
// ZEF_TEST_ACTIONS and ZEF_MENU_SCRIPT. The step switches take decimal
// digits with one optional leading "+" that fit in 64 bits; the scripts and
// the action list name files of one JSON document each.
TestHarness read_harness_env(const EnvLookup& env = process_env);

// A script document: an array of [first, last, [buttons...]] entries of
// non-negative integers, each with an optional fourth, its port (0 to 3);
// anything else is none.
std::optional<std::vector<ScriptEntry>> parse_script(std::string_view text);
// An action document: a JSON array; anything else is an empty list.
std::vector<nlohmann::json> parse_actions(std::string_view text);

// Port `port` present with the buttons below 22 of its every entry covering `step`.
core::PadStatus scripted_pad(std::span<const ScriptEntry> script, std::uint64_t step,
                             std::uint64_t port = 0);

// Replaces port 0's input by the input script while playing (matched against
// `step_counter`) or by the menu script otherwise (matched against
// `menu_step`, which then rises). Network steps keep their input. The menu
// script also drives the ports of `test_ports` (bits 1-3): in the screens
// between levels each player answers for itself, and a test player answers
// as player 0 does; in play those ports keep their input. Another port
// that a script has entries of takes them: the input script's in play, the
// menu script's outside it.
void apply_scripts(TestHarness& harness, PadInputs pads, std::uint64_t step_counter, bool playing,
                   bool net_step, std::uint32_t test_ports = 0);

// The actions due at `step_counter`, in list order: objects whose "at" is a
// non-negative integer equal to it; on a network step only those whose
// members are all "at" or "dump".
std::vector<const nlohmann::json*> due_actions(const TestHarness& harness,
                                               std::uint64_t step_counter, bool net_step);

// The dumps due at the menu script's next step, outside plain play: objects
// of only "menu_at" and "dump" whose "menu_at" equals `menu_step`.
std::vector<const nlohmann::json*> due_menu_dumps(const TestHarness& harness);

// Starts the disconnect sequence of `port`: unplugged for `reconnect_after`
// steps once the game notices.
void start_disconnect(TestHarness& harness, std::uint64_t port, std::uint64_t reconnect_after);

// One step of the running disconnect sequence on a non-network step, after
// the actions and the scripts. `controller_lost` is the game's
// controller-lost mask: the count waits at 0 until its low four bits show a
// loss.
void run_disconnect(TestHarness& harness, PadInputs pads, std::uint32_t controller_lost);

// Whether the game tick may run: not once `step_counter` reached freeze_at.
bool tick_may_run(const TestHarness& harness, std::uint64_t step_counter);

// After a game tick (`step_counter` already raised): records the fingerprint
// while exit_after is set (and not 0), and at exit_after writes the
// fingerprint file when state_out is set. True when the run ends here.
bool finish_tick(TestHarness& harness, const core::Game& game, std::uint64_t step_counter,
                 const EnvLookup& env = process_env);

// On every 30th frame while state_out is set, rewrites state_out with the
// extension "frames": the frame count, a blank, the seconds since the first
// frame with three decimals and a line feed. A failed write is ignored.
void write_frames_file(const TestHarness& harness, std::uint64_t frame, double seconds);

// "PERF " and the first "VmHWM" line of a /proc/self/status text with its
// whitespace runs made single blanks; none without such a line.
std::optional<std::string> peak_memory_line(std::string_view status);
// The same for this process, none when the status file cannot be read (and
// on Windows, which has none).
std::optional<std::string> peak_memory_line();

}  // namespace zef::play
