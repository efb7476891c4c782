/*
 * Formats a NetStats as one line of named values.
 */
#include <fmt/format.h>

#include "zef/base/float_text.hpp"
#include "zef/client/app/resources.hpp"

namespace zef::play {

std::string debug_text(const NetStats& s) {
  // Doubled braces print as single ones. The arguments are matched to the names by position alone,
  // so a new value must go in at the same place in both lists.
  return fmt::format(
      "NetStats {{ seconds: {}, local_ticks: {}, play_seconds: {}, play_ticks: {}, "
      "play_stall_ms: {}, applied: {}, stalls: {}, stall_ms: {}, predicted_steps: {}, "
      "rebuilds: {}, mispredicted: {}, digest_mismatches: {}, depth_sum: {}, depth_frames: {}, "
      "depth_max: {}, slow_ticks: {} }}",
      debug_float(s.seconds), s.local_ticks, debug_float(s.play_seconds), s.play_ticks,
      debug_float(s.play_stall_ms), s.applied, s.stalls, debug_float(s.stall_ms), s.predicted_steps,
      s.rebuilds, s.mispredicted, s.digest_mismatches, s.depth_sum, s.depth_frames, s.depth_max,
      s.slow_ticks);
}

}  // namespace zef::play
