/*
 * Runs the game through program_main and turns a failed start, a program fault, an uncaught
 * exception or a fatal signal into a report. program_main makes stderr usable, installs the hooks,
 * then calls run. Faults and exceptions go through crash_hook to report_fatal, which writes
 * last-error.txt and shows a message box; signals take a separate path that uses only data
 * prepared beforehand. Both paths claim g_reported first, so one report is made per process. A
 * crash ends with exit code 101, a failed start with 1.
 */
#include "zef/client/entry.hpp"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "zef/base/fault.hpp"
#include "zef/base/file_io.hpp"
#include "zef/client/paths.hpp"

namespace zef::play {
namespace {

// Set by the first fatal report and never cleared.
std::atomic<bool> g_reported{false};
// Atomic, so the box can be swapped while another thread is reporting.
std::atomic<MessageBox> g_message_box{&sdl_message_box};

// Searched for as an exact substring of the crash message, so its spelling and case decide which
// text crash_report gives.
constexpr std::string_view kGpuMissing = "Unable to find a GPU";

// pause returns after each handled signal, hence the loop. A thread that finds g_reported already
// set waits here, so it neither runs on in a broken state nor ends the process under the thread
// that is reporting.
[[noreturn]] void park_forever() {
  for (;;) ::pause();
}

std::filesystem::path report_folder(const std::filesystem::path& appdata) {
  return appdata / "zef-native";
}

// What the signal handler needs, made before any signal can arrive.
struct SignalReport {
  // Fixed buffers, because the handler must not allocate memory or build path objects.
  std::array<char, 4096> appdata{};
  std::array<char, 4096> folder{};
  std::array<char, 4096> last_error{};
  // True only when all three paths were copied whole.
  bool have_folder = false;
};
SignalReport g_signal_report;

// False when the path does not fit (the handler then writes no file).
bool copy_path(std::array<char, 4096>& out, const std::string& path) {
  // An equal size is refused too, to leave room for the closing zero: 4095 characters fit, 4096 do
  // not.
  if (path.size() >= out.size()) return false;
  std::memcpy(out.data(), path.data(), path.size());
  out[path.size()] = '\0';
  return true;
}

// write(2) until done or failed; safe inside a signal handler.
void write_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A result of zero also ends the loop, which would otherwise spin without progress.
    if (n <= 0) return;
    // write may take only part of the text; the next turn sends the rest.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

const char* signal_rendering(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "fatal signal SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "fatal signal SIGBUS (bus error)";
    case SIGFPE:
      return "fatal signal SIGFPE (arithmetic exception)";
    case SIGABRT:
      return "fatal signal SIGABRT (aborted)";
    default:
      return "fatal signal";
  }
}

// Only async-signal-safe calls: write, open, mkdir, _exit.
void on_fatal_signal(int signal) {
  if (g_reported.exchange(true)) park_forever();
  const std::string_view rendering = signal_rendering(signal);
  write_text(STDERR_FILENO, rendering);
  write_text(STDERR_FILENO, "\n");
  // mkdir makes one level at a time, so the parent comes first. Its failures are ignored because
  // the folders usually exist; open decides whether a file can be written.
  if (g_signal_report.have_folder) {
    (void)::mkdir(g_signal_report.appdata.data(), 0755);
    (void)::mkdir(g_signal_report.folder.data(), 0755);
    const int fd =
        ::open(g_signal_report.last_error.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      write_text(fd, "The game stopped unexpectedly:\n");
      write_text(fd, rendering);
      ::close(fd);
    }
  }
  ::_exit(101);
}

// zef::fault hands over "program fault: <what> (at <file>:<line>)".
void on_program_fault(std::string_view report) {
  std::string_view what = report;
  constexpr std::string_view kPrefix = "program fault: ";
  if (what.starts_with(kPrefix)) what.remove_prefix(kPrefix.size());
  // The last " (at " is cut, so the same words inside the message survive: "program fault: bad
  // index (at a.cpp:12)" becomes "bad index".
  if (const auto at = what.rfind(" (at "); at != std::string_view::npos) what = what.substr(0, at);
  crash_hook(what, report);
}

std::string demangled(const char* name) {
  int status = 0;
  // The demangler returns a malloc buffer, so it is released with free. A name it can't read is
  // returned unchanged.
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
    // Rethrowing is the way to reach the value behind an exception_ptr. Types other than these
    // three leave the message empty and are reported by type name alone. A std::runtime_error("no
    // disk") gives "uncaught exception of type std::runtime_error: no disk".
    try {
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

void sdl_message_box(const std::string& text) {
  (void)SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(kGameTitle).c_str(),
                                 text.c_str(), nullptr);
}

// Returns the box that was set before, so a caller can put it back. The new one must point to a
// function, since report_fatal calls it as it stands.
MessageBox set_message_box(MessageBox box) {
  return g_message_box.exchange(box);
}

void report_fatal(const std::string& text) {
  // Only the first caller gets past this line and returns; later ones stay parked.
  if (g_reported.exchange(true)) park_forever();
  // The file is written before the box is shown, because the box waits for the user. If the folder
  // or file can't be made, the box still appears.
  if (auto appdata = client::appdata_dir()) {
    const auto folder = report_folder(*appdata);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    UniqueFd fd(::open((folder / "last-error.txt").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.valid()) write_text(fd.get(), text);
  }
  g_message_box.load()(text);
}

void redirect_stderr_if_closed() {
  // F_GETFD fails on a closed descriptor, so an stderr that is already open is left alone.
  if (::fcntl(STDERR_FILENO, F_GETFD) != -1) return;
  auto appdata = client::appdata_dir();
  if (!appdata) return;
  const auto folder = report_folder(*appdata);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  (void)::rename((folder / "log.txt").c_str(), (folder / "log-previous.txt").c_str());
  const int fd = ::open((folder / "log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // open takes the lowest free number, which can be stderr's own; the log is then already in
  // place, and the close below would shut it again.
  if (fd < 0 || fd == STDERR_FILENO) return;
  (void)::dup2(fd, STDERR_FILENO);
  ::close(fd);
}

std::string crash_report(std::string_view message, std::string_view rendering) {
  if (message.find(kGpuMissing) != std::string_view::npos) {
    return fmt::format(
        "No graphics card with Vulkan or DirectX 12 support was found.\n\nThe game needs one. "
        "Install or update the graphics card's driver, then start the game again.\n\n(The "
        "renderer reported: {})",
        message);
  }
  return fmt::format("The game stopped unexpectedly:\n{}", rendering);
}

void crash_hook(std::string_view message, std::string_view rendering) {
  report_fatal(crash_report(message, rendering));
  ::_exit(101);
}

void install_crash_hook() {
  if (auto appdata = client::appdata_dir()) {
    const auto folder = report_folder(*appdata);
    // Filled before the handlers are installed below, so a signal never finds half-copied paths.
    g_signal_report.have_folder =
        copy_path(g_signal_report.appdata, appdata->string()) &&
        copy_path(g_signal_report.folder, folder.string()) &&
        copy_path(g_signal_report.last_error, (folder / "last-error.txt").string());
  }
  (void)set_fault_hook(&on_program_fault);
  (void)std::set_terminate(&on_terminate);

  // A stack of its own for the handler, so a stack overflow is reported too.
  static std::array<std::uint8_t, 64 * 1024> alternate_stack;
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  (void)::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = &on_fatal_signal;
  // Without SA_ONSTACK the handler would run on the very stack that overflowed. sigaltstack
  // registers the spare stack for the calling thread only.
  action.sa_flags = SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
    (void)::sigaction(signal, &action, nullptr);
  }
}

int program_main(const std::function<RunResult()>& run) {
  // Comes first so that what the hooks and the failure branch print to stderr ends up in the log.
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
