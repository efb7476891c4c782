// The test harness: what an automated run asks of the program through the
// environment. So far the step count after which the program ends
// (ZEF_EXIT_AFTER) and the front end's once-only test autostart mark.
#pragma once

#include <cstdint>
#include <optional>

#include "zef/client/switches.hpp"

namespace zef::play {

struct TestHarness {
  // The fixed step after which the program ends with success; 0 never does.
  std::optional<std::uint64_t> exit_after;
  // Set once the front end has run its test autostart.
  bool autostart_done = false;
};

// ZEF_EXIT_AFTER: decimal digits with one optional leading "+" that fit in
// 64 bits; anything else (empty, "-3", "25 ") leaves the switch unset.
TestHarness read_harness_env(const EnvLookup& env = process_env);

}  // namespace zef::play
