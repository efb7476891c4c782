// Diagnostic and debug switches read once per process.
//
// Each switch lives in a once-cell: the first use reads the environment (and
// for some a file), every later use from any thread returns that result, and
// a later change of the environment has no effect. Every switch defaults to
// the game's ordinary behaviour; an unset value, a value that is not UTF-8
// where text is read, or one that does not parse reads as unset, silently.
//
// `SwitchCells` takes the environment as a lookup so that tests run the rules
// on a fake one; the free accessors are the process's cells over the real
// environment.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/file_io.hpp"
#include "zef/core/game/state/event.hpp"

namespace zef::play {

// One environment variable's bytes, or none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's environment.
std::optional<std::string> process_env(const char* name);

// A camera given by a file: three vectors in the game camera's system.
struct DebugCamera {
  std::array<float, 3> eye{};
  std::array<float, 3> up{};
  std::array<float, 3> forward{};
  bool operator==(const DebugCamera&) const = default;
};

// The displayed frames (counted from 1) at which a frame-end system acts.
struct FramePlan {
  std::vector<std::uint64_t> frames;  // in the given order, duplicates kept
  std::filesystem::path dir;          // ZEF_SHOT_DIR, taken raw
  // Screenshots only (ZEF_SHOT_BOXES=1): also every frame a message box
  // shows, which a slow frame may close within a few frames.
  bool boxes = false;
  bool operator==(const FramePlan&) const = default;
};

// A log file opened for appending that threads share: each line is written
// whole under its mutex; write errors are ignored.
class LogFile {
 public:
  // Creates the file when missing and keeps earlier contents; none when it
  // cannot be opened.
  static std::unique_ptr<LogFile> open_append(const std::filesystem::path& path);

  // Writes the text and "\n".
  void write_line(std::string_view text);

 private:
  explicit LogFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
  std::mutex mutex_;
};

struct AttractLog {
  std::chrono::steady_clock::time_point start;
  std::unique_ptr<LogFile> file;  // none: lines go to standard error
};

// The ten cells of the eleven switches over one environment lookup.
class SwitchCells {
 public:
  explicit SwitchCells(EnvLookup env);
  ~SwitchCells();
  SwitchCells(const SwitchCells&) = delete;
  SwitchCells& operator=(const SwitchCells&) = delete;

  // ZEF_NO_ENEMY_SHADOWS and ZEF_NO_ZMOD: on only when exactly "1".
  bool no_enemy_shadows() const;
  bool no_zmod() const;
  // ZEF_NET_PREDICT: prediction is off only when the value is exactly "0".
  bool net_predict_disabled() const;
  // ZEF_GAMEPAD_ONLY: the text a gamepad's name must contain.
  const std::optional<std::string>& gamepad_only() const;
  // ZEF_SOUND_LOG: the log file at that path; null when unset or unopenable.
  LogFile* sound_log() const;
  // ZEF_DEBUG_CAMERA: the JSON file it names, with "eye", "up" and "forward"
  // each an array of three numbers.
  const std::optional<DebugCamera>& debug_camera() const;
  // ZEF_SHOT_FRAMES and ZEF_SCENE_DUMP, each with ZEF_SHOT_DIR.
  const std::optional<FramePlan>& shot_plan() const;
  const std::optional<FramePlan>& scene_dump_plan() const;
  // ZEF_DEBUG_HIDE split at every ",", pieces as they are.
  const std::vector<std::string>& debug_hide_names() const;
  // ZEF_DEBUG_ATTRACT: the start instant and the log file it names.
  const AttractLog& attract_log() const;

 private:
  struct Cells;
  EnvLookup env_;
  std::unique_ptr<Cells> cells_;
};

// The process's cells over the real environment, made at first use.
const SwitchCells& process_switches();

bool no_enemy_shadows();
bool no_zmod();
bool net_predict_disabled();
const std::optional<std::string>& gamepad_only();
LogFile* sound_log();
const std::optional<DebugCamera>& debug_camera();
const std::optional<FramePlan>& shot_plan();
const std::optional<FramePlan>& scene_dump_plan();
const std::vector<std::string>& debug_hide_names();
const AttractLog& attract_log();

// The frame-list rule: pieces split at "," and trimmed of Unicode white
// space; each an optional "+" and decimal digits within 64 bits, others
// skipped.
std::vector<std::uint64_t> parse_frame_list(std::string_view text);

// The camera file rule; none for any failure.
std::optional<DebugCamera> read_debug_camera(const std::filesystem::path& path);

// Whether a gamepad listing admits a pad: every pad when `only` is none,
// else only a named pad whose name contains `only` (bytes, case-sensitive).
bool gamepad_admitted(const std::optional<std::string>& only,
                      const std::optional<std::string>& name);
// The same under the process's ZEF_GAMEPAD_ONLY; every gamepad listing uses it.
bool gamepad_admitted(const std::optional<std::string>& name);

// The sound log's line of a PlaySound or PlayLoop event, none for any other:
// handle, name ("?" when `sound_name` gives none), volume, pan and priority,
// the numbers as "0x" and lower-case hexadecimal (`LogFile::write_line`
// ends it).
std::optional<std::string> sound_log_line(
    const core::GameEvent& event,
    const std::function<std::optional<std::string>(std::uint32_t handle)>& sound_name);

// "<seconds since start, three decimals> <text>" to the attract log's file,
// else to standard error.
void trace_line(const AttractLog& log, std::string_view text);
// The same with the process's attract log, computed at the first line.
void trace_line(std::string_view text);

}  // namespace zef::play
