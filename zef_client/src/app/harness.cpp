/*
 * Lets a run be driven and recorded by test switches: scripted pads, timed actions, a simulated
 * loss of a controller, and state fingerprints. read_harness_env fills the TestHarness that the
 * other functions share. For a step, apply_scripts overwrites the pads, due_actions picks the
 * actions for that step number, run_disconnect alters one pad, and finish_tick records the result
 * and says when to stop. A switch or file that cannot be read counts as not set.
 */
#include "zef/client/app/harness.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "zef/base/float_text.hpp"
#include "zef/base/text.hpp"
#include "zef/client/app/state_digest.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/core/game/players/pad.hpp"

namespace zef::play {

namespace {

using nlohmann::json;

// The frames file is rewritten every this many frames.
constexpr std::uint64_t kFramesEvery = 30;
// Steps after the reconnect on which start is held: counts R + 10 to R + 13.
constexpr std::uint64_t kStartFrom = 10;
constexpr std::uint64_t kSequenceEnd = 14;
// The game's controller-lost mask covers ports 0 to 3.
constexpr std::uint32_t kLostPorts = 0xF;
// The players' ports: 0 to 3, the test players' among them from 1.
constexpr std::size_t kPlayerPorts = 4;

std::optional<std::uint64_t> step_switch(const EnvLookup& env, const char* name) {
  const auto value = text_switch(env, name);
  return value ? parse_limit(*value) : std::nullopt;
}

std::optional<json> parse_document(std::string_view text) {
  // With exceptions turned off, bad JSON gives a discarded value, which becomes nullopt below.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// An entry is the first step, the last step, a list of buttons and an optional port: [10, 20, [3],
// 1] holds button 3 on port 1 from step 10 to step 20. Negative and fractional numbers are
// refused.
std::optional<ScriptEntry> script_entry(const json& entry) {
  if (!entry.is_array() || entry.size() < 3 || entry.size() > 4) return std::nullopt;
  if (!entry[0].is_number_unsigned() || !entry[1].is_number_unsigned() || !entry[2].is_array()) {
    return std::nullopt;
  }
  ScriptEntry out{entry[0].get<std::uint64_t>(), entry[1].get<std::uint64_t>(), {}};
  if (entry.size() == 4) {
    if (!entry[3].is_number_unsigned() || entry[3].get<std::uint64_t>() >= kPlayerPorts) {
      return std::nullopt;
    }
    out.port = entry[3].get<std::uint64_t>();
  }
  for (const json& button : entry[2]) {
    if (!button.is_number_unsigned()) return std::nullopt;
    out.buttons.push_back(button.get<std::uint64_t>());
  }
  return out;
}

// An object member that is a non-negative integer.
std::optional<std::uint64_t> unsigned_member(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// Whether the action holds only its step (under `step_key`) and a dump.
bool only_step_and_dump(const json& action, std::string_view step_key = "at") {
  return std::ranges::all_of(action.items(), [&](const auto& member) {
    return member.key() == step_key || member.key() == "dump";
  });
}

}  // namespace

std::optional<std::string> text_switch(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value ||
      !utf8_valid(std::span(reinterpret_cast<const std::uint8_t*>(value->data()), value->size()))) {
    return std::nullopt;
  }
  return value;
}

// The switch holds a path and the result is the file's content. A file that cannot be read looks
// the same as a switch that is not set.
std::optional<std::string> switch_file(const EnvLookup& env, const char* name) {
  const auto value = text_switch(env, name);
  if (!value) return std::nullopt;
  const auto bytes = client::read_file_bounded(std::filesystem::path(*value));
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void replace_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

TestHarness read_harness_env(const EnvLookup& env) {
  TestHarness harness;
  if (const auto text = switch_file(env, "ZEF_INPUT_SCRIPT"))
    harness.input_script = parse_script(*text);
  harness.exit_after = step_switch(env, "ZEF_EXIT_AFTER");
  harness.freeze_at = step_switch(env, "ZEF_FREEZE_AT");
  if (const auto out = env("ZEF_STATE_OUT")) harness.state_out = std::filesystem::path(*out);
  if (const auto text = switch_file(env, "ZEF_TEST_ACTIONS"))
    harness.actions = parse_actions(*text);
  if (const auto text = switch_file(env, "ZEF_MENU_SCRIPT"))
    harness.menu_script = parse_script(*text);
  return harness;
}

// One bad entry discards the whole script. An empty array is still a script: it takes over port 0
// and presses nothing.
std::optional<std::vector<ScriptEntry>> parse_script(std::string_view text) {
  const auto doc = parse_document(text);
  if (!doc || !doc->is_array()) return std::nullopt;
  std::vector<ScriptEntry> entries;
  for (const json& element : *doc) {
    auto entry = script_entry(element);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// Elements are not checked here, so users of the list must test is_object first, as due_actions
// does.
std::vector<json> parse_actions(std::string_view text) {
  const auto doc = parse_document(text);
  if (!doc || !doc->is_array()) return {};
  return doc->get<std::vector<json>>();
}

// A scripted push of a stick's direction is a full push of an analog stick.
bool is_stick(core::pad::PadButton b) {
  using core::pad::PadButton;
  return (b >= PadButton::kLeftStickLeft && b <= PadButton::kLeftStickDown) ||
         (b >= PadButton::kRightStickLeft && b <= PadButton::kRightStickDown);
}

core::PadStatus scripted_pad(std::span<const ScriptEntry> script, std::uint64_t step,
                             std::uint64_t port) {
  core::PadStatus pad;
  // Reported as connected even when no entry is due, so a gap in the script is not a lost
  // controller.
  pad.connected = 1;
  for (const ScriptEntry& entry : script) {
    // Both ends are inclusive, and entries that overlap add their buttons together.
    if (entry.port != port || step < entry.first_step || step > entry.last_step) continue;
    for (const std::uint64_t button : entry.buttons) {
      // Checked before the cast to 32 bits, which would otherwise turn 4294967297 into button 1.
      if (button >= core::pad::kPadButtons) continue;
      if (const auto b = core::pad::pad_button(static_cast<std::uint32_t>(button))) {
        core::pad::press_button(pad, *b);
        if (is_stick(*b)) {
          pad.vectors_valid = 1;
          pad.levels_valid = 1;
        }
      }
    }
  }
  return pad;
}

// Replaces pads with scripted ones, by step_counter in a level and by the harness's own menu_step
// in the menus. Networked steps are left alone.
void apply_scripts(TestHarness& harness, PadInputs pads, std::uint64_t step_counter, bool playing,
                   bool net_step, std::uint32_t test_ports) {
  if (net_step) return;
  // The other ports that a script has entries of.
  const auto own_ports = [&](const std::vector<ScriptEntry>& script, std::uint64_t step,
                             std::uint32_t skipped) {
    for (std::size_t port = 1; port < kPlayerPorts; ++port) {
      // test_ports is a bit mask: 0b0010 skips port 1. In a level a skipped pad keeps its input;
      // in the menus it mirrors port 0.
      if ((skipped >> port & 1U) != 0) continue;
      if (std::ranges::any_of(script, [&](const ScriptEntry& e) { return e.port == port; })) {
        pads[port] = scripted_pad(script, step, port);
      }
    }
  };
  if (playing) {
    if (harness.input_script) {
      pads[0] = scripted_pad(*harness.input_script, step_counter);
      own_ports(*harness.input_script, step_counter, test_ports);
    }
  } else if (harness.menu_script) {
    pads[0] = scripted_pad(*harness.menu_script, harness.menu_step);
    for (std::size_t port = 1; port < kPlayerPorts; ++port) {
      if ((test_ports >> port & 1U) != 0) pads[port] = pads[0];
    }
    own_ports(*harness.menu_script, harness.menu_step, test_ports);
    // Advances only when the menu script is applied, so the count stands still during a level and
    // goes on afterwards.
    ++harness.menu_step;
  }
}

bool scripted_run(const TestHarness& harness) {
  return harness.input_script || harness.menu_script ||
         std::ranges::any_of(harness.actions, [](const json& action) {
           return action.is_object() && !only_step_and_dump(action);
         });
}

// The pointers refer into harness.actions and hold only while that list is unchanged.
std::vector<const json*> due_actions(const TestHarness& harness, std::uint64_t step_counter,
                                     bool net_step) {
  std::vector<const json*> due;
  for (const json& action : harness.actions) {
    // An action with no usable "at" compares as nullopt and is never due.
    if (!action.is_object() || unsigned_member(action, "at") != step_counter) continue;
    if (net_step && !only_step_and_dump(action)) continue;
    due.push_back(&action);
  }
  return due;
}

// Matches against menu_step, which apply_scripts has already advanced if it ran first, so the
// order of the two calls shifts the dump by one.
std::vector<const json*> due_menu_dumps(const TestHarness& harness) {
  std::vector<const json*> due;
  for (const json& action : harness.actions) {
    if (!action.is_object() || unsigned_member(action, "menu_at") != harness.menu_step) continue;
    if (only_step_and_dump(action, "menu_at")) due.push_back(&action);
  }
  return due;
}

// Replaces any sequence still running and counts from zero.
void start_disconnect(TestHarness& harness, std::uint64_t port, std::uint64_t reconnect_after) {
  harness.pending_disconnect = PendingDisconnect{port, reconnect_after};
  harness.disconnect_count = 0;
}

// Must follow apply_scripts, which would otherwise overwrite the changed pad.
void run_disconnect(TestHarness& harness, PadInputs pads, std::uint32_t controller_lost) {
  if (!harness.pending_disconnect || harness.pending_disconnect->port >= pads.size()) return;
  const auto [port, after] = *harness.pending_disconnect;
  // Until the reconnect the count rises only while the game reports a lost port; afterwards it
  // rises on each call. With after = 5, counts 0 to 4 keep the pad unplugged, 5 to 14 leave it
  // alone, 15 to 18 hold start, and 19 ends the sequence.
  if ((controller_lost & kLostPorts) != 0 || harness.disconnect_count >= after) {
    ++harness.disconnect_count;
  }
  const std::uint64_t count = harness.disconnect_count;
  if (count < after) {
    pads[port].connected = 0;
  } else if (count - after >= kSequenceEnd) {
    harness.pending_disconnect.reset();
  } else if (count - after >= kStartFrom) {
    core::pad::press_button(pads[port], core::pad::PadButton::kStart);
  }
}

bool tick_may_run(const TestHarness& harness, std::uint64_t step_counter) {
  // A freeze at 100 lets step 99 run last; a freeze at 0 lets none run.
  return !harness.freeze_at || step_counter < *harness.freeze_at;
}

bool finish_tick(TestHarness& harness, const core::Game& game, std::uint64_t step_counter,
                 const EnvLookup& env) {
  // A limit of 0 never ends the run, so it records nothing either.
  if (!harness.exit_after || *harness.exit_after == 0) return false;
  harness.fingerprints.push_back(state_fingerprint(game, env));
  // Fingerprints gather in memory on each tick, and the file is written once, at the exact exit
  // step.
  if (step_counter != *harness.exit_after) return false;
  if (harness.state_out) write_fingerprint_file(*harness.state_out, harness.fingerprints);
  return true;
}

void write_frames_file(const TestHarness& harness, std::uint64_t frame, double seconds) {
  // Frame 0 needs its own test, because 0 is also a multiple of 30.
  if (!harness.state_out || frame == 0 || frame % kFramesEvery != 0) return;
  std::filesystem::path path = *harness.state_out;
  // Sits beside the state file: run.txt gives run.frames, holding a line such as "30 0.500".
  path.replace_extension("frames");
  replace_file(path, std::to_string(frame) + " " + fixed_float(seconds, 3) + "\n");
}

std::optional<std::string> peak_memory_line(std::string_view status) {
  std::istringstream lines{std::string(status)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("VmHWM")) continue;
    std::istringstream words(line);
    std::string out = "PERF";
    // Reading by words collapses tabs and padding, so "VmHWM:    1234 kB" becomes "PERF VmHWM:
    // 1234 kB".
    for (std::string word; words >> word;) out += " " + word;
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> peak_memory_line() {
#ifdef _WIN32
  // Windows has no /proc; under Wine the path reaches the host's and reads another process.
  return std::nullopt;
#else
  std::ifstream file("/proc/self/status");
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return peak_memory_line(text.str());
#endif
}

}  // namespace zef::play
