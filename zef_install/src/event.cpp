/*
 * Turns events into JSON lines and decides when progress is worth reporting. emit_progress asks
 * the reporter's take first, maps the step's own count onto its share of the overall range, and
 * passes the event to emit_event, which writes and flushes one line under the stream's lock.
 * write_value walks the JSON tree itself so that floating-point numbers get their own format, and
 * leaves the other scalars to the library.
 */
#include "zef/install/event.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zef::install {

namespace {

// Indexed by the value of Step, so the rows must keep the enum's order. Each range starts where
// the one before ends, which keeps the overall progress from jumping back between steps.
constexpr std::array<StepInfo, 5> kSteps = {{
    {"identify", "Checking the disc", 0.0, 0.0},
    {"copy", "Copying the game's files", 0.00, 0.15},
    {"read", "Reading the game archive", 0.15, 0.40},
    {"extract", "Extracting the game data", 0.40, 0.95},
    {"config", "Configuring the game", 0.95, 1.00},
}};

void write_plain(std::string& out, const nlohmann::json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Shortest text that reads back to the same double, with a fraction part or
// an exponent.
void write_double(std::string& out, double value) {
  // JSON has no infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 64> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  out += text;
  // Keeps whole values recognisable as floating point: 1 is written as "1.0", while "0.15" and
  // "1e+22" stay as they are.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_value(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        write_plain(out, key);
        out += ':';
        write_value(out, member);
      }
      out += '}';
      break;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const nlohmann::json& element : value) {
        if (!first) out += ',';
        first = false;
        write_value(out, element);
      }
      out += ']';
      break;
    }
    case nlohmann::json::value_t::number_float:
      write_double(out, value.get<double>());
      break;
    default:
      write_plain(out, value);
  }
}

}  // namespace

const StepInfo& step_info(Step step) {
  return kSteps[static_cast<std::size_t>(step)];
}

ProgressReporter::ProgressReporter(std::FILE* out, Clock clock)
    : out_(out), clock_(std::move(clock)), last_(clock_()) {}

bool ProgressReporter::take(std::uint64_t done, std::uint64_t total) {
  const auto now = clock_();
  // The last report (done at or past total) passes whatever the time, so the end of a step is not
  // lost. Earlier ones must wait out the interval since the last accepted report, or since
  // construction for the first.
  if (done < total &&
      std::chrono::duration_cast<std::chrono::milliseconds>(now - last_) < kProgressInterval) {
    return false;
  }
  last_ = now;
  return true;
}

namespace install {

std::string event_line(const Event& event) {
  std::string line;
  write_value(line, event);
  line += '\n';
  return line;
}

void emit_event(Event event, std::FILE* out) {
  const std::string line = event_line(event);
  // Frees the event's tree before the write, which may block.
  event = nullptr;
#ifdef _WIN32
  ::_lock_file(out);
#else
  // Held over write, flush and clear, so that lines from several threads do not mix.
  flockfile(out);
#endif
  // A reader that went away or a closed stream: the line is dropped.
  (void)std::fwrite(line.data(), 1, line.size(), out);
  (void)std::fflush(out);
  // Clears the stream's error mark, so one failed write does not show up as a failure of later
  // ones.
  std::clearerr(out);
#ifdef _WIN32
  ::_unlock_file(out);
#else
  funlockfile(out);
#endif
}

Event step_event(Step step) {
  const StepInfo& info = step_info(step);
  return {{"event", "step"}, {"step", info.id}, {"title", info.title}};
}

Event error_event(std::string_view message) {
  return {{"event", "error"}, {"message", message}};
}

void emit_progress(ProgressReporter& reporter, std::string_view step, std::uint64_t done,
                   std::uint64_t total, double low, double high) {
  if (!reporter.take(done, total)) return;
  double overall = high;
  if (total != 0) {
    // Halfway through "read" (0.15 to 0.40) this gives 0.275. The clamp holds the result in the
    // range when done exceeds total; a total of 0 counts as complete and gives high.
    overall = low + (high - low) * static_cast<double>(done) / static_cast<double>(total);
    overall = std::clamp(overall, std::min(low, high), std::max(low, high));
  }
  emit_event({{"event", "progress"},
              {"step", step},
              {"done", done},
              {"total", total},
              {"overall", overall}},
             reporter.out());
}

}  // namespace install
}  // namespace zef::install
