// The importer's event stream: everything the importer reports is one JSON
// object per line on standard output, read line by line by the installer
// (and by people running the importer by hand).
//
// Line format: compact JSON, keys in ascending byte order whatever order they
// were added in, strings escaped as JSON requires and otherwise raw UTF-8,
// whole numbers as integers, fractions as the shortest text that reads back
// to the same double (always with a fraction part or an exponent: 1.0,
// 0.25), ended by one line feed. Write errors (a reader that went away, a
// closed output) are dropped: the run goes on with its normal exit code.
//
// Progress events are thinned out: while a unit of work is unfinished, at
// most one is written per 100 ms; a call that completes its unit is always
// written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zef::install {

// An event: a JSON object with an "event" key naming its kind. nlohmann's
// default object keeps its keys in byte order.
using Event = nlohmann::json;

// The install's steps, in order.
enum class Step { Identify, Copy, Read, Extract, Config };

struct StepInfo {
  std::string_view id;
  std::string_view title;
  double low = 0.0;  // share of "overall" (identify has no progress events)
  double high = 0.0;
};

const StepInfo& step_info(Step step);

// Holds the monotonic time of the last written progress event. One reporter
// serves a whole run; its clock starts when it is made.
class ProgressReporter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit ProgressReporter(
      std::FILE* out = stdout, Clock clock = [] { return std::chrono::steady_clock::now(); });

  std::FILE* out() const { return out_; }
  // True when a progress event of (done, total) is to be written now; it
  // then counts as written.
  bool take(std::uint64_t done, std::uint64_t total);

 private:
  std::FILE* out_;
  Clock clock_;
  std::chrono::steady_clock::time_point last_;
};

inline constexpr std::chrono::milliseconds kProgressInterval{100};

namespace install {

// The event's line: compact JSON and one line feed.
std::string event_line(const Event& event);

// Writes one event line and flushes, holding the stream's lock. Never fails
// towards the caller.
void emit_event(Event event, std::FILE* out = stdout);

// {"event":"step","step":<id>,"title":<title>}
Event step_event(Step step);
// {"event":"error","message":<message>}
Event error_event(std::string_view message);

// Writes {"event":"progress","done":..,"overall":..,"step":..,"total":..}
// unless the unit is unfinished (done < total) and the last progress event is
// less than 100 ms old. overall = low + (high - low) * done / total, or high
// when total is 0, kept inside [low, high].
void emit_progress(ProgressReporter& reporter, std::string_view step, std::uint64_t done,
                   std::uint64_t total, double low, double high);

}  // namespace install
}  // namespace zef::install
