// The frame driver's debug switches: environment variables, read anew after
// every game tick, that put the game into a chosen state at a chosen step or
// trace a part of it (help texts, pickup notices, experience, shields,
// power-ups, the screen saver, a weapon power-up, killing the boss,
// teleporting, the hints page, the live effects). An unset, non-Unicode or
// unparsable value does nothing on that step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/client/app/harness_ops.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::play {

// The value forms: decimal with an optional "+" (and "-" for i32),
// hexadecimal u32 with an optional "+" and at most eight significant
// digits, and f32 in decimal or exponent notation. No blanks anywhere.
std::optional<std::uint64_t> parse_debug_u64(std::string_view text);
std::optional<std::uint32_t> parse_debug_u32(std::string_view text);
std::optional<std::int32_t> parse_debug_i32(std::string_view text);
std::optional<std::uint32_t> parse_debug_hex(std::string_view text);
std::optional<float> parse_debug_float(std::string_view text);

// What the switches change in the play state besides the game.
struct DebugTargets {
  bool& hint_request;
  std::optional<std::string>& error_line;
};

// Looks at every switch for step `n` (the step counter after the tick) and
// returns the lines to write to standard error, without line feeds.
std::vector<std::string> run_debug_switches(core::Game& game, std::uint64_t n, DebugTargets targets,
                                            const EnvLookup& env = process_env,
                                            const HarnessOps& ops = {});

}  // namespace zef::play
