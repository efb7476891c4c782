// Frame pacing: the frame rate capped by sleeping until a deadline one
// period after the previous frame ended, and the harness's frames file
// every 30th frame. The rate is ZEF_RENDER_FPS, read every frame, when its
// whole text is a decimal number other than "nan" (an optional "+", no
// blanks, no hex; "inf" counts), else the settings' fps_cap. A rate of 0 or
// below sleeps never; a period too long for the clock counts as no cap. The
// clock and the sleep are passed in, so tests never sleep.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "zef/client/app/harness.hpp"

namespace zef::play {

using PacingInstant = std::chrono::steady_clock::time_point;

// The system's memory between frames.
struct FramePacing {
  std::optional<PacingInstant> next_deadline;
  std::uint64_t frames = 0;
  std::optional<PacingInstant> first;
};

struct PacingClock {
  std::function<PacingInstant()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::nanoseconds)> sleep = [](std::chrono::nanoseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// ZEF_RENDER_FPS's number: the whole text as a decimal float; none otherwise.
std::optional<double> parse_render_fps(std::string_view text);

// The period of `rate` frames a second at nanosecond resolution; none for a
// rate that paces nothing (0, below 0, not a number, or a period past the
// clock's range from `now`).
std::optional<std::chrono::nanoseconds> pacing_period(double rate, PacingInstant now);

// One frame's pacing with the rate switch's text (none when unset).
void pace_frame(FramePacing& state, const TestHarness& harness, std::uint32_t fps_cap,
                std::optional<std::string_view> render_fps, const PacingClock& clock);

}  // namespace zef::play
