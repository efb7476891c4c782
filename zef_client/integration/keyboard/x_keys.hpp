// A player's keys sent to the game's window on an X server (xdotool).
#pragma once

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "zef/testkit/process.hpp"

namespace zef::play::xkeys {

// The id of the window titled exactly `title` once it is mapped (waiting
// up to `limit`), given the keyboard focus.
inline std::optional<std::string> focus_window(const std::string& title,
                                               std::chrono::seconds limit) {
  const auto found = testkit::run_capture({"timeout", std::to_string(limit.count()), "xdotool",
                                           "search", "--sync", "--name", "^" + title + "$"});
  if (found.exit_code != 0) return std::nullopt;
  std::string window = found.out.substr(0, found.out.find('\n'));
  testkit::run_capture({"xdotool", "windowfocus", "--sync", window});
  return window;
}

// A key tapped as a person taps it: down, about 80 ms, up.
inline void tap(const std::string& key) {
  testkit::run_capture({"xdotool", "keydown", key, "sleep", "0.08", "keyup", key});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

inline void hold(const std::string& key, std::chrono::milliseconds length) {
  std::ostringstream secs;
  secs << static_cast<double>(length.count()) / 1000.0;
  testkit::run_capture({"xdotool", "keydown", key, "sleep", secs.str(), "keyup", key});
}

}  // namespace zef::play::xkeys
