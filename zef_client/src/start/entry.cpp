/*
 * Wraps the program's run so that a failure is reported to the player in last-error.txt and a
 * message box. Program faults and uncaught exceptions are turned into text and go through
 * crash_hook to report_fatal, then end the process with code 101; an error returned by the run
 * also reaches report_fatal but exits with 1. One atomic flag, shared with the signal handler,
 * lets the first reporter through and parks later ones, so reports never overlap. The hooks work
 * only after install_crash_hook, which program_main calls before the run.
 */
#include "zef/client/start/entry.hpp"

#include <cxxabi.h>
#include <fcntl.h>

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "entry_system.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/file_io.hpp"
#include "zef/client/config/paths.hpp"

namespace zef::play {
namespace {

// Set by the first fatal report and never cleared.
std::atomic<bool> g_reported{false};
std::atomic<MessageBox> g_message_box{&sdl_message_box};

using detail::park_forever;

// crash_report searches the failure's message for this text, so it has to match the renderer's
// wording.
constexpr std::string_view kGpuMissing = "Unable to find a GPU";

std::filesystem::path report_folder(const std::filesystem::path& appdata) {
  return appdata / "zef-native";
}

// zef::fault hands over "program fault: <what> (at <file>:<line>)".
void on_program_fault(std::string_view report) {
  // Cuts the report down to its middle: "program fault: bad index (at a.cpp:12)" leaves "bad
  // index". The last " (at " is the one cut, since the text before it may hold another.
  std::string_view what = report;
  constexpr std::string_view kPrefix = "program fault: ";
  if (what.starts_with(kPrefix)) what.remove_prefix(kPrefix.size());
  if (const auto at = what.rfind(" (at "); at != std::string_view::npos) what = what.substr(0, at);
  crash_hook(what, report);
}

// St13runtime_error becomes std::runtime_error; a name that cannot be demangled is kept as it is.
// The demangler allocates its buffer with malloc, hence free as the deleter.
std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

void on_terminate() {
  std::string message;
  std::string rendering = "terminate called without an active exception";
  if (const std::exception_ptr current = std::current_exception()) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    rendering = "uncaught exception of type " + demangled(type != nullptr ? type->name() : "?");
    try {
      // Throwing it again gives access to its value. Types not caught by name leave the message
      // empty, and the rendering then names the type alone.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (const std::string& text) {
      message = text;
    } catch (const char* text) {
      message = text;
    } catch (...) {
    }
    if (!message.empty()) rendering += ": " + message;
  }
  // What the runtime's own handler would have printed before aborting.
  std::fprintf(stderr, "%s\n", rendering.c_str());
  std::fflush(stderr);
  crash_hook(message, rendering);
}

}  // namespace

bool detail::claim_report() {
  // Setting the flag and reading its old value is one step, so two threads failing together cannot
  // both get true.
  return !g_reported.exchange(true);
}

void sdl_message_box(const std::string& text) {
  (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(kGameTitle).c_str(),
                                 text.c_str(), nullptr);
}

MessageBox set_message_box(MessageBox box) {
  return g_message_box.exchange(box);
}

void report_fatal(const std::string& text) {
  // A later caller stops here for good, so it cannot overwrite the file or end the process under
  // the first one's message box.
  if (!detail::claim_report()) park_forever();
  if (auto appdata = client::appdata_dir()) {
    const auto folder = report_folder(*appdata);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    UniqueFd fd(open_path(folder / "last-error.txt", O_WRONLY | O_CREAT | O_TRUNC));
    if (fd.valid()) {
      (void)write_all(fd.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
  }
  g_message_box.load()(text);
}

void redirect_stderr_if_closed() {
  if (detail::has_stderr()) return;
  auto appdata = client::appdata_dir();
  if (!appdata) return;
  const auto folder = report_folder(*appdata);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  (void)rename_path(folder / "log.txt", folder / "log-previous.txt");
  // The last log is moved aside first, because redirect_stderr creates the file anew and would
  // empty it.
  detail::redirect_stderr(folder / "log.txt");
}

std::string crash_report(std::string_view message, std::string_view rendering) {
  if (message.find(kGpuMissing) != std::string_view::npos) {
    return fmt::format(
        "No graphics card with Vulkan or DirectX 12 support was found.\n\nThe game needs one. "
        "Install or update the graphics card's driver, then start the game again.\n\n(The "
        "renderer reported: {})",
        message);
  }
  return fmt::format("{}{}", detail::kStoppedUnexpectedly, rendering);
}

void crash_hook(std::string_view message, std::string_view rendering) {
  report_fatal(crash_report(message, rendering));
  ::_exit(101);
}

void install_crash_hook() {
  // Worked out now because the signal handler may not build paths; without a per-user folder they
  // stay unset and the handler writes no file.
  std::optional<detail::ReportPaths> paths;
  if (auto appdata = client::appdata_dir()) {
    const auto folder = report_folder(*appdata);
    paths = detail::ReportPaths{*appdata, folder, folder / "last-error.txt"};
  }
  (void)set_fault_hook(&on_program_fault);
  (void)std::set_terminate(&on_terminate);
  detail::install_crash_handler(paths);
}

int program_main(const std::function<RunResult()>& run) {
  // Comes first, so that what the hooks and the run print has somewhere to go.
  redirect_stderr_if_closed();
  install_crash_hook();
  const RunResult result = run();
  if (result) return 0;
  std::fprintf(stderr, "%s\n", result.error().c_str());
  std::fflush(stderr);
  report_fatal("The game could not start:\n" + result.error());
  std::exit(1);
}

}  // namespace zef::play
