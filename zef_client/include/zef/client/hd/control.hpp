// HD texture control in the game: with the setting on, a current cache is
// handed to the texture pack; otherwise the generator is started as a child
// process (this program with "--hd-generate CONFIG FOLDER"), its progress
// lines read by a detached watcher thread, and the cache switched on once
// the child has ended and the cache is current. With the setting off the
// child is stopped and the cache switched off. A failure stays shown and is
// not retried until the setting goes off and on again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "zef/base/file_io.hpp"
#include "zef/client/settings/enhance.hpp"
#include "zef/engine/platform/process.hpp"

namespace zef::client::hd::generate {

// The child's latest progress numbers, shared with the watcher thread.
struct SharedProgress {
  std::mutex mutex;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// The control's state between frames.
struct HdGenerator {
  std::optional<engine::process::Child> child;
  std::optional<std::string> error;  // while set, nothing is retried
  std::shared_ptr<SharedProgress> progress = std::make_shared<SharedProgress>();
  bool in_use = false;
  bool last_setting = false;
};

// What the control reaches outside itself; tests replace them.
struct ControlServices {
  std::function<std::expected<std::filesystem::path, std::string>()> executable =
      engine::process::current_executable;
  // One log line (without its line break).
  std::function<void(std::string_view)> log;
  std::function<void(const std::optional<std::filesystem::path>&)> set_hd_texture_dir;

  // Standard error and the process's texture pack.
  static ControlServices process();
};

// One frame with the setting `on`; the status to show, or none when it stays.
std::optional<enhance::HdStatus> control(HdGenerator& state, bool on,
                                         const std::filesystem::path& config_path,
                                         const ControlServices& services);

// The watcher thread's body: reads "progress <stage> <done> <total>" lines
// from the pipe into `progress` until the pipe ends; other lines are ignored.
void watch_progress(std::shared_ptr<SharedProgress> progress, UniqueFd pipe);

// One line's numbers, when it is such a progress line.
std::optional<std::pair<std::uint64_t, std::uint64_t>> progress_numbers(std::string_view line);

}  // namespace zef::client::hd::generate
