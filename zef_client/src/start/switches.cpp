/*
 * Reads the client's launch and debug switches from an environment lookup and keeps each parsed
 * answer for the life of its SwitchCells. Every accessor of that class goes through once(), so the
 * first call reads and parses, and later calls return the stored value even if the environment has
 * changed since. process_switches() holds the instance bound to the real environment, and the free
 * functions with the accessors' names forward to it. Malformed input is not reported: a switch
 * then reads as unset, or the bad item is dropped.
 */
#include "zef/client/start/switches.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "zef/base/text.hpp"
#include "zef/client/config/paths.hpp"

namespace zef::play {
namespace {

using nlohmann::json;

// A lazily filled slot: value stays default-constructed until once() has run its compute function,
// so it should be read only through once().
template <class T>
struct Cell {
  std::once_flag once;
  T value{};
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The value when it is valid UTF-8 text.
std::optional<std::string> as_text(std::optional<std::string> raw) {
  if (!raw || !utf8_valid(bytes_of(*raw))) return std::nullopt;
  return raw;
}

// Takes a whole code point, not a byte, because 0x85 and 0xA0 also occur as continuation bytes
// inside other characters.
bool unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `text[at]` of valid UTF-8, and its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  // There are no bounds checks, so `at` must be the lead byte of a complete sequence. For C2 A0
  // the lead gives length 2 and the bits 0x02, and the loop makes (0x02 << 6) | 0x20 = 0xA0.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  char32_t c = lead;
  if (lead >= 0xF0) {
    length = 4;
    c = lead & 0x07U;
  } else if (lead >= 0xE0) {
    length = 3;
    c = lead & 0x0FU;
  } else if (lead >= 0xC0) {
    length = 2;
    c = lead & 0x1FU;
  }
  for (std::size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3FU);
  }
  return {c, length};
}

// Trims Unicode white space from both ends of valid UTF-8.
std::string_view trim_unicode(std::string_view text) {
  while (!text.empty()) {
    const auto [c, length] = code_point_at(text, 0);
    if (!unicode_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Continuation bytes have the form 10xxxxxx, so this walks back to the lead byte of the last
    // character. For E3 80 80 it steps back twice, decodes U+3000 and removes all three bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0U) == 0x80U) --start;
    const auto [c, length] = code_point_at(text, start);
    if (!unicode_white_space(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

// Accepts decimal digits with at most one leading plus: "+7" gives 7, while "+", "-1", "7a" and an
// empty piece give nothing.
std::optional<std::uint64_t> parse_u64(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char ch : piece) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Tests before multiplying, because unsigned overflow would wrap silently. With value
    // 1844674407370955161, a digit of 5 passes and gives the largest 64-bit number, while a digit
    // of 6 is rejected.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Keeps empty pieces, so "a,,b" gives three and an empty text gives one. The pieces are views into
// the caller's text and must not outlive it.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto comma = text.find(',');
    pieces.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

// The nearest f32 of a JSON number; beyond the f32 range an infinity.
float nearest_f32(const json& number) {
  // Integers convert straight to float, because going through double first could round twice.
  if (number.is_number_unsigned()) return static_cast<float>(number.get<std::uint64_t>());
  if (number.is_number_integer()) return static_cast<float>(number.get<std::int64_t>());
  const double d = number.get<double>();
  // Half a unit in the last place above the largest float rounds up to infinity.
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;
  // Handled apart because converting a double beyond float's range is undefined behaviour in C++.
  if (std::fabs(d) >= kRoundsToInfinity) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return d > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(d);
}

// The member `key` as exactly three numbers; a missing member, or an object
// that is none, reads as null and fails.
std::optional<std::array<float, 3>> vec3_member(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != 3) return std::nullopt;
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const json& element = (*it)[i];
    if (!element.is_number()) return std::nullopt;
    out[i] = nearest_f32(element);
  }
  return out;
}

// Needs both the list switch and ZEF_SHOT_DIR. A list with no valid number still gives a plan,
// only with no frames in it. The directory skips the UTF-8 test since a path may hold other bytes.
std::optional<FramePlan> frame_plan(const EnvLookup& env, const char* list_switch,
                                    const char* boxes_switch = nullptr) {
  const auto list = as_text(env(list_switch));
  if (!list) return std::nullopt;
  auto frames = parse_frame_list(*list);
  auto dir = env("ZEF_SHOT_DIR");
  if (!dir) return std::nullopt;
  return FramePlan{std::move(frames), std::filesystem::path(std::move(*dir)),
                   boxes_switch != nullptr && env(boxes_switch) == "1"};
}

void write_stderr(std::string_view line) {
  (void)write_all(STDERR_FILENO, bytes_of(line));
}

}  // namespace

struct SwitchCells::Cells {
  Cell<bool> no_enemy_shadows;
  Cell<bool> no_zmod;
  Cell<bool> net_predict_disabled;
  Cell<std::optional<std::string>> gamepad_only;
  Cell<std::unique_ptr<LogFile>> sound_log;
  Cell<std::optional<DebugCamera>> debug_camera;
  Cell<std::optional<FramePlan>> shot_plan;
  Cell<std::optional<FramePlan>> scene_dump_plan;
  Cell<std::vector<std::string>> debug_hide_names;
  Cell<AttractLog> attract_log;
};

namespace {

// Concurrent first callers wait until one of them has filled the cell. If compute throws, the flag
// stays unset and the next call tries again. compute must not ask for the same cell, or it would
// wait on itself. The reference stays valid as long as the cell does.
template <class T, class Compute>
const T& once(Cell<T>& cell, Compute compute) {
  std::call_once(cell.once, [&] { cell.value = compute(); });
  return cell.value;
}

}  // namespace

// A variable set to nothing comes back as an empty string, distinct from an unset one. The copy
// matters because a later change to the environment may invalidate the pointer from getenv.
std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Keeps what the file already holds and creates it if needed; O_APPEND puts every write at the
// current end. Gives null when the file can't be opened.
std::unique_ptr<LogFile> LogFile::open_append(const std::filesystem::path& path) {
  UniqueFd fd(open_path(path, O_WRONLY | O_APPEND | O_CREAT));
  if (!fd.valid()) return nullptr;
  return std::unique_ptr<LogFile>(new LogFile(std::move(fd)));
}

void LogFile::write_line(std::string_view text) {
  // The newline is joined on first, so text and line end go out in one write_all under the lock
  // and lines from different threads don't mix. A failed write is ignored.
  std::string line(text);
  line.push_back('\n');
  const std::lock_guard lock(mutex_);
  (void)write_all(fd_.get(), bytes_of(line));
}

SwitchCells::SwitchCells(EnvLookup env) : env_(std::move(env)), cells_(std::make_unique<Cells>()) {}

// Defaulted here, where Cells is a complete type, as destroying it through a unique_ptr requires.
SwitchCells::~SwitchCells() = default;

bool SwitchCells::no_enemy_shadows() const {
  return once(cells_->no_enemy_shadows, [&] { return env_("ZEF_NO_ENEMY_SHADOWS") == "1"; });
}

bool SwitchCells::no_zmod() const {
  return once(cells_->no_zmod, [&] { return env_("ZEF_NO_ZMOD") == "1"; });
}

bool SwitchCells::net_predict_disabled() const {
  // Prediction is off only for exactly "0"; an unset or invalid value compares unequal and leaves
  // it on.
  return once(cells_->net_predict_disabled,
              [&] { return as_text(env_("ZEF_NET_PREDICT")) == "0"; });
}

const std::optional<std::string>& SwitchCells::gamepad_only() const {
  return once(cells_->gamepad_only, [&] { return as_text(env_("ZEF_GAMEPAD_ONLY")); });
}

// Null when the switch is unset or the file failed to open. That null is stored too, so a failed
// open is not tried again. The cell keeps ownership of the file.
LogFile* SwitchCells::sound_log() const {
  return once(cells_->sound_log,
              [&]() -> std::unique_ptr<LogFile> {
                const auto path = env_("ZEF_SOUND_LOG");
                if (!path) return nullptr;
                return LogFile::open_append(*path);
              })
      .get();
}

const std::optional<DebugCamera>& SwitchCells::debug_camera() const {
  return once(cells_->debug_camera, [&]() -> std::optional<DebugCamera> {
    const auto path = as_text(env_("ZEF_DEBUG_CAMERA"));
    if (!path) return std::nullopt;
    return read_debug_camera(*path);
  });
}

const std::optional<FramePlan>& SwitchCells::shot_plan() const {
  return once(cells_->shot_plan,
              [&] { return frame_plan(env_, "ZEF_SHOT_FRAMES", "ZEF_SHOT_BOXES"); });
}

const std::optional<FramePlan>& SwitchCells::scene_dump_plan() const {
  return once(cells_->scene_dump_plan, [&] { return frame_plan(env_, "ZEF_SCENE_DUMP"); });
}

const std::vector<std::string>& SwitchCells::debug_hide_names() const {
  return once(cells_->debug_hide_names, [&] {
    std::vector<std::string> names;
    const auto text = as_text(env_("ZEF_DEBUG_HIDE"));
    if (!text) return names;
    // Copies each piece, because the views point into the local text. Names are not trimmed, so a
    // space after a comma stays part of the name.
    for (const std::string_view piece : split_commas(*text)) names.emplace_back(piece);
    return names;
  });
}

const AttractLog& SwitchCells::attract_log() const {
  return once(cells_->attract_log, [&] {
    // The clock starts at the first use of this cell, not at program start. A null file, from an
    // unset switch, the value "1" or a failed open, sends the trace to stderr.
    AttractLog log{std::chrono::steady_clock::now(), nullptr};
    const auto path = env_("ZEF_DEBUG_ATTRACT");
    if (path && *path != "1") log.file = LogFile::open_append(*path);
    return log;
  });
}

const SwitchCells& process_switches() {
  static const SwitchCells cells(process_env);
  return cells;
}

bool no_enemy_shadows() {
  return process_switches().no_enemy_shadows();
}
bool no_zmod() {
  return process_switches().no_zmod();
}
bool net_predict_disabled() {
  return process_switches().net_predict_disabled();
}
const std::optional<std::string>& gamepad_only() {
  return process_switches().gamepad_only();
}
LogFile* sound_log() {
  return process_switches().sound_log();
}
const std::optional<DebugCamera>& debug_camera() {
  return process_switches().debug_camera();
}
const std::optional<FramePlan>& shot_plan() {
  return process_switches().shot_plan();
}
const std::optional<FramePlan>& scene_dump_plan() {
  return process_switches().scene_dump_plan();
}
const std::vector<std::string>& debug_hide_names() {
  return process_switches().debug_hide_names();
}
const AttractLog& attract_log() {
  return process_switches().attract_log();
}

// Expects valid UTF-8, which frame_plan ensures through as_text. Order and duplicates are kept:
// "10, x,+20,10" gives 10, 20, 10.
std::vector<std::uint64_t> parse_frame_list(std::string_view text) {
  std::vector<std::uint64_t> frames;
  for (const std::string_view piece : split_commas(text)) {
    if (const auto frame = parse_u64(trim_unicode(piece))) frames.push_back(*frame);
  }
  return frames;
}

std::optional<DebugCamera> read_debug_camera(const std::filesystem::path& path) {
  const auto bytes = client::read_file_bounded(path);
  if (!bytes || !utf8_valid(*bytes)) return std::nullopt;
  // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
  const json document = json::parse(*bytes, nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  const auto eye = vec3_member(document, "eye");
  if (!eye) return std::nullopt;
  const auto up = vec3_member(document, "up");
  if (!up) return std::nullopt;
  const auto forward = vec3_member(document, "forward");
  if (!forward) return std::nullopt;
  return DebugCamera{*eye, *up, *forward};
}

// Without a filter every pad is admitted, even one with no name. With a filter, the name must
// contain it, matching case, and a nameless pad is refused.
bool gamepad_admitted(const std::optional<std::string>& only,
                      const std::optional<std::string>& name) {
  if (!only) return true;
  return name && name->find(*only) != std::string::npos;
}

bool gamepad_admitted(const std::optional<std::string>& name) {
  return gamepad_admitted(gamepad_only(), name);
}

std::optional<std::string> sound_log_line(
    const core::GameEvent& event,
    const std::function<std::optional<std::string>(std::uint32_t handle)>& sound_name) {
  return std::visit(
      [&](const auto& e) -> std::optional<std::string> {
        using E = std::decay_t<decltype(e)>;
        // The branch is chosen at compile time, so only the two sound events need the fields read
        // here; any other event gives no line.
        if constexpr (std::is_same_v<E, core::event::Sound> ||
                      std::is_same_v<E, core::event::LoopSound>) {
          // Goes through the unsigned type so that a negative value is written as its 32-bit
          // pattern: -1 reaches hex as 0xFFFFFFFF.
          const auto word = [](std::int32_t v) { return hex(static_cast<std::uint32_t>(v)); };
          const auto handle = static_cast<std::uint32_t>(e.id);
          const auto name = sound_name(handle);
          return word(e.id) + " " + (name ? *name : std::string("?")) + " " + word(e.volume) + " " +
                 word(e.pan) + " " + word(e.priority);
        } else {
          return std::nullopt;
        }
      },
      event);
}

void trace_line(const AttractLog& log, std::string_view text) {
  // The steady clock keeps these times from jumping when the system time is changed. A line traced
  // 1.5 seconds after the start begins with "1.500".
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - log.start;
  std::array<char, 32> seconds{};
  std::snprintf(seconds.data(), seconds.size(), "%.3f", since.count());
  std::string line = std::string(seconds.data()) + " " + std::string(text);
  if (log.file) {
    log.file->write_line(line);
  } else {
    // Only this branch adds the newline, since write_line appends its own.
    line.push_back('\n');
    write_stderr(line);
  }
}

void trace_line(std::string_view text) {
  trace_line(attract_log(), text);
}

}  // namespace zef::play
