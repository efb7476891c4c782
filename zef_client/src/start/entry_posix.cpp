// The entry's POSIX side: fatal signals on an alternate stack, standard error
// by file descriptor.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "entry_system.hpp"
#include "zef/client/start/entry.hpp"

namespace zef::play::detail {
namespace {

// What the signal handler needs, made before any signal can arrive.
struct SignalReport {
  std::array<char, 4096> appdata{};
  std::array<char, 4096> folder{};
  std::array<char, 4096> last_error{};
  bool have_folder = false;
};
SignalReport g_signal_report;

// False when the path does not fit (the handler then writes no file).
bool copy_path(std::array<char, 4096>& out, const std::string& path) {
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
    if (n <= 0) return;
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
  if (!claim_report()) park_forever();
  const std::string_view rendering = signal_rendering(signal);
  write_text(STDERR_FILENO, rendering);
  write_text(STDERR_FILENO, "\n");
  if (g_signal_report.have_folder) {
    (void)::mkdir(g_signal_report.appdata.data(), 0755);
    (void)::mkdir(g_signal_report.folder.data(), 0755);
    const int fd =
        ::open(g_signal_report.last_error.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      write_text(fd, kStoppedUnexpectedly);
      write_text(fd, rendering);
      ::close(fd);
    }
  }
  ::_exit(101);
}

}  // namespace

void park_forever() {
  for (;;) ::pause();
}

bool has_stderr() {
  return ::fcntl(STDERR_FILENO, F_GETFD) != -1;
}

void redirect_stderr(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || fd == STDERR_FILENO) return;
  (void)::dup2(fd, STDERR_FILENO);
  ::close(fd);
}

void install_crash_handler(const std::optional<ReportPaths>& paths) {
  if (paths) {
    g_signal_report.have_folder = copy_path(g_signal_report.appdata, paths->appdata.string()) &&
                                  copy_path(g_signal_report.folder, paths->folder.string()) &&
                                  copy_path(g_signal_report.last_error, paths->last_error.string());
  }
  // A stack of its own for the handler, so a stack overflow is reported too.
  static std::array<std::uint8_t, 64 * 1024> alternate_stack;
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  (void)::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = &on_fatal_signal;
  action.sa_flags = SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
    (void)::sigaction(signal, &action, nullptr);
  }
}

}  // namespace zef::play::detail
