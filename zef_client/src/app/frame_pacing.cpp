/*
 * Holds the frame rate to a cap by sleeping until a deadline, and reports the frame count and
 * elapsed time to the test harness. pace_frame takes the rate from the render_fps text when that
 * parses and from fps_cap otherwise, turns it into a period, and keeps the next deadline in
 * FramePacing between calls.
 */
#include "zef/client/app/frame_pacing.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zef::play {

std::optional<double> parse_render_fps(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // from_chars takes no leading plus, so one is stripped above; without this test "+-5" would
    // then read as -5.
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Beyond the double range: infinity or zero, as strtod rounds it.
  if (ec == std::errc::result_out_of_range && ptr == end) {
    return std::strtod(std::string(text).c_str(), nullptr);
  }
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<std::chrono::nanoseconds> pacing_period(double rate, PacingInstant now) {
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(rate > 0.0)) return std::nullopt;
  const double nanos = 1e9 / rate;
  const auto room = (PacingInstant::max() - now).count();
  // A longer period would overflow when added to now. A rate of 60 gives 16,666,666 ns after
  // truncation.
  if (!(nanos < static_cast<double>(room))) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanos));
}

void pace_frame(FramePacing& state, const TestHarness& harness, std::uint32_t fps_cap,
                std::optional<std::string_view> render_fps, const PacingClock& clock) {
  const PacingInstant now = clock.now();
  if (!state.first) state.first = now;
  state.frames += 1;
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *state.first);
  const auto whole = since.count() / 1'000'000'000;
  const auto rest = since.count() % 1'000'000'000;
  write_frames_file(harness, state.frames,
                    static_cast<double>(whole) + static_cast<double>(rest) / 1e9);

  std::optional<double> rate;
  if (render_fps) rate = parse_render_fps(*render_fps);
  // A switch that is not a number leaves the settings' cap.
  if (rate && std::isnan(*rate)) rate.reset();
  const auto period = pacing_period(rate.value_or(static_cast<double>(fps_cap)), now);
  if (!period) return;
  PacingInstant end = now;
  const PacingInstant deadline = state.next_deadline.value_or(now + *period);
  if (now < deadline) {
    clock.sleep(deadline - now);
    // Counting from the deadline keeps sleep overshoot from adding up; a late frame counts from
    // now instead, so lost time is not caught up.
    end = deadline;
  }
  state.next_deadline = end + *period;
}

}  // namespace zef::play
