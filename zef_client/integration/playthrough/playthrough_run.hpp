// One run of the game program for the playthrough: started headless on the
// installed sample data with its scripts, watched while it runs, and what it
// left behind read back as a trace of steps (the test dumps, the UI trace,
// the frame log and standard error).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/types.h>

namespace zef::play::playthrough {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

// A UI trace line and the game step it was seen at.
struct UiLine {
  std::uint64_t frame = 0;
  std::uint64_t step = 0;
  std::string text;
};

// What a run left: its dumps in step order, the UI trace, the frame log's
// step of each displayed frame, the screenshots by frame and standard error.
struct Trace {
  std::vector<nlohmann::json> dumps;
  std::vector<UiLine> ui;
  std::map<std::uint64_t, std::uint64_t> frame_steps;
  std::map<std::uint64_t, fs::path> shots;
  std::string err;
  std::vector<std::string> fingerprints;

  // The step of the last dump, 0 without one.
  std::uint64_t last_step() const;
  // The last frame of the frame log, 0 before the first.
  std::uint64_t last_frame() const;
  // The first displayed frame at or after `step`, else the last one.
  std::optional<fs::path> shot_at(std::uint64_t step) const;
};

// The switches every run takes: dummy video and audio, Mesa's CPU Vulkan
// driver, a small window, no gamepads, the per-user folder in `dir`, and
// the output switches into `dir`.
Env headless_env(const fs::path& dir);

// A dump every `every` steps up to `last`, labelled by step.
nlohmann::json dump_actions(std::uint64_t every, std::uint64_t last);

// The screenshot frames: every `every` displayed frames up to `last`.
std::string shot_frames(std::uint64_t every, std::uint64_t last);

inline constexpr std::uint64_t kStallFrames = 6000;

class GameRun {
 public:
  // Starts the game program on `config` in `dir` with `env` added to the
  // headless switches.
  GameRun(const fs::path& dir, const fs::path& config, const Env& env);

  // Waits until the run ends by itself, `stop` says the trace is enough,
  // it stands still (no frame drawn for `stall`, or kStallFrames frames
  // drawn without a step: a screen the scripts cannot leave, counted in
  // frames as a loaded machine draws them slowly), or `limit` passed; then
  // kills it. The exit code, or -1 when it was stopped.
  int wait(std::chrono::seconds limit, std::chrono::seconds stall,
           const std::function<bool(const Trace&)>& stop);

  // The first standard-error line that starts with `prefix`, once written
  // within `limit`.
  std::optional<std::string> wait_line(const std::string& prefix, std::chrono::seconds limit);

  Trace trace() const;
  const fs::path& dir() const { return dir_; }
  // The process while it runs; 0 once it has ended (it is then reaped).
  pid_t pid() {
    (void)ended();
    return pid_ > 0 ? pid_ : 0;
  }

  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;
  ~GameRun();

 private:
  // The exit code once it ended, -1 for a signal; nothing while it runs.
  std::optional<int> ended();
  void kill();

  fs::path dir_;
  pid_t pid_ = -1;
  int code_ = -1;
};

// Reads the files of a run folder.
Trace read_trace(const fs::path& dir);

// A network game of `machines` on 127.0.0.1: the host in dir/m1, then each
// joiner in dir/m<n> on the port the host names. `env_for` gives a
// machine's switches from its folder and whether it hosts; the host and
// join switches are added. The runs, host first, or the host's standard
// error when it named no port.
std::vector<std::unique_ptr<GameRun>> start_network_game(
    const fs::path& dir, const fs::path& config, std::size_t machines,
    const std::function<Env(const fs::path&, bool host)>& env_for, std::string& error);

}  // namespace zef::play::playthrough
