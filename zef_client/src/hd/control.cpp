/*
 * Runs the texture generator as a child process and turns its state into a status for the caller.
 * Repeated calls to control drive everything: they start the child, poll it without blocking, and
 * switch the finished pack on or off. A detached thread reads the child's output and stores the
 * counts in a mutex-guarded object shared with control. An error is kept in the state and reported
 * again until the setting is turned off, so a failed run is not restarted on each call.
 */
#include "zef/client/hd/control.hpp"

#include <array>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "zef/base/platform.hpp"
#include "zef/client/hd/cache.hpp"
#include "zef/client/hd/hd_check.hpp"
#include "zef/client/textures/texture_pack.hpp"

namespace zef::client::hd::generate {
namespace {

constexpr std::size_t kReadBuffer = 8192;

void log_to_stderr(std::string_view line) {
  // A string_view need not end in a null byte, so the length is passed explicitly.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

enhance::HdStatus progress_status(SharedProgress& progress) {
  const std::lock_guard lock(progress.mutex);
  return enhance::HdProgress{progress.done, progress.total};
}

// Ends the child and waits for it; errors are ignored.
void stop_child(engine::process::Child& child) {
  (void)child.kill();
  (void)child.wait();
}

enhance::HdStatus fail(HdGenerator& state, std::string text) {
  state.error = std::move(text);
  return enhance::HdFailed{*state.error};
}

// Starts the generator and its watcher; the status, or none when starting
// failed (the error shows from the next frame on).
std::optional<enhance::HdStatus> start(HdGenerator& state, const std::filesystem::path& config_path,
                                       const std::filesystem::path& folder,
                                       const ControlServices& services) {
  const auto executable = services.executable();
  if (!executable) {
    state.error = executable.error();
    return std::nullopt;
  }
  const std::vector<std::string> args = {"--hd-generate", path_to_utf8(config_path),
                                         path_to_utf8(folder)};
  auto child = engine::process::Child::spawn(*executable, args);
  if (!child) {
    state.error = std::move(child.error());
    return std::nullopt;
  }
  {
    // Reset before the watcher starts; done later, this could wipe out the first counts it reads.
    const std::lock_guard lock(state.progress->mutex);
    state.progress->done = 0;
    state.progress->total = 0;
  }
  try {
    // The detached thread shares ownership of the counters, so they outlive the state if need be.
    // Without a watcher nobody would read the child's output, hence the child is stopped when no
    // thread can be created.
    std::thread(watch_progress, state.progress, child->take_output()).detach();
  } catch (const std::system_error& e) {
    stop_child(*child);
    state.error = std::string("progress watcher: ") + e.what();
    return std::nullopt;
  }
  state.child = std::move(*child);
  services.log("HD textures: generator started (" + path_to_utf8(folder) + ")");
  return enhance::HdProgress{0, 0};
}

}  // namespace

ControlServices ControlServices::process() {
  ControlServices services;
  services.log = log_to_stderr;
  services.set_hd_texture_dir = [](const std::optional<std::filesystem::path>& folder) {
    texture_pack::set_hd_texture_dir(folder);
  };
  return services;
}

std::optional<enhance::HdStatus> control(HdGenerator& state, bool on,
                                         const std::filesystem::path& config_path,
                                         const ControlServices& services) {
  // The previous setting is needed below to tell a switch from off to on from a repeated call.
  const bool previous = std::exchange(state.last_setting, on);
  if (!on) {
    if (state.child) {
      engine::process::Child child = std::move(*state.child);
      state.child.reset();
      stop_child(child);
      services.log("HD textures: generator stopped");
    }
    if (state.in_use) {
      services.set_hd_texture_dir(std::nullopt);
      state.in_use = false;
      services.log("HD textures: off");
    }
    state.error.reset();
    return std::nullopt;
  }
  // Once the pack is in use, later calls end here and do not look at the manifest again.
  if (state.in_use) return enhance::HdReady{};
  if (!previous) state.error.reset();

  bool just_ended = false;
  if (state.child) {
    // Three outcomes: an error if polling failed, an empty value while the child runs, and an exit
    // status once it has ended.
    const auto polled = state.child->try_wait();
    if (!polled) {
      state.child.reset();
      state.error = polled.error();
    } else if (!*polled) {
      return progress_status(*state.progress);
    } else {
      state.child.reset();
      const std::string status = engine::process::describe(**polled);
      services.log("HD textures: generator ended (" + status + ")");
      if (!(*polled)->success()) state.error = "generator exit " + status;
      just_ended = true;
    }
  }
  // Comes before the manifest check and the start, so a stored error blocks both.
  if (state.error) return enhance::HdFailed{*state.error};

  const auto folder = hd_texture_dir();
  // This error is not stored, so the next call looks for the folder again.
  if (!folder) return enhance::HdFailed{folder.error().message};
  if (manifest_is_current(*folder)) {
    services.log("HD textures: in use (" + folder->string() + ")");
    services.set_hd_texture_dir(*folder);
    state.in_use = true;
    return enhance::HdReady{};
  }
  // The child exited with success but left no current manifest. Starting again here could loop
  // forever, so it becomes a lasting error.
  if (just_ended) return fail(state, "the pack is incomplete");
  return start(state, config_path, *folder, services);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> progress_numbers(std::string_view line) {
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t space = line.find(' ', start);
    // A fifth word ends the parse before it could be written past the array. "progress generate 12
    // 340" gives 12 and 340; the stage word is not checked.
    if (count == parts.size()) return std::nullopt;
    parts[count++] = line.substr(start, space == std::string_view::npos ? space : space - start);
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (count != parts.size() || parts[0] != "progress") return std::nullopt;
  const auto done = play::parse_limit(parts[2]);
  const auto total = play::parse_limit(parts[3]);
  if (!done || !total) return std::nullopt;
  return std::pair{*done, *total};
}

void watch_progress(std::shared_ptr<SharedProgress> progress, UniqueFd pipe) {
  std::array<std::uint8_t, kReadBuffer> buffer{};
  std::string pending;
  for (;;) {
    const auto n = read_some(pipe.get(), buffer);
    // A read error and the end of the pipe both end the thread; text without a final newline is
    // dropped.
    if (!n || *n == 0) return;
    pending.append(reinterpret_cast<const char*>(buffer.data()), *n);
    // A read can end in the middle of a line. After "progress gen" nothing is parsed; once "erate
    // 3 9" and a newline arrive, the joined line gives 3 and 9.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string_view line(pending.data(), end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (const auto numbers = progress_numbers(line)) {
        const std::lock_guard lock(progress->mutex);
        progress->done = numbers->first;
        progress->total = numbers->second;
      }
      // The line is a view into pending, so it may be erased only after parsing.
      pending.erase(0, end + 1);
    }
  }
}

}  // namespace zef::client::hd::generate
