// The entry's Windows side: the standard error handle, and unhandled
// exceptions (and abort) reported as crashes.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "start/entry_system.hpp"
#include "zef/base/file_io.hpp"

namespace zef::play::detail {
namespace {

// What the handler needs, made before any crash.
struct CrashReport {
  std::wstring appdata;
  std::wstring folder;
  std::wstring last_error;
  bool have_folder = false;
};
CrashReport g_crash_report;

void write_handle(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

// Prints the rendering, writes the report and ends the process.
[[noreturn]] void report_crash(std::string_view rendering) {
  if (!claim_report()) park_forever();
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    write_handle(err, rendering);
    write_handle(err, "\n");
  }
  if (g_crash_report.have_folder) {
    (void)::CreateDirectoryW(g_crash_report.appdata.c_str(), nullptr);
    (void)::CreateDirectoryW(g_crash_report.folder.c_str(), nullptr);
    const HANDLE file = ::CreateFileW(g_crash_report.last_error.c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      write_handle(file, kStoppedUnexpectedly);
      write_handle(file, rendering);
      ::CloseHandle(file);
    }
  }
  ::TerminateProcess(::GetCurrentProcess(), 101);
  park_forever();
}

const char* exception_rendering(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "fatal exception EXCEPTION_ACCESS_VIOLATION (invalid memory access)";
    case EXCEPTION_IN_PAGE_ERROR:
      return "fatal exception EXCEPTION_IN_PAGE_ERROR (invalid memory access)";
    case EXCEPTION_STACK_OVERFLOW:
      return "fatal exception EXCEPTION_STACK_OVERFLOW (stack overflow)";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "fatal exception EXCEPTION_ILLEGAL_INSTRUCTION (illegal instruction)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "fatal exception EXCEPTION_INT_DIVIDE_BY_ZERO (arithmetic exception)";
    default:
      return "fatal exception";
  }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  report_crash(exception_rendering(info->ExceptionRecord->ExceptionCode));
}

void on_abort(int) {
  report_crash("fatal signal SIGABRT (aborted)");
}

}  // namespace

void park_forever() {
  for (;;) ::Sleep(INFINITE);
}

bool has_stderr() {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  return err != nullptr && err != INVALID_HANDLE_VALUE;
}

void redirect_stderr(const std::filesystem::path& file) {
  UniqueFd fd(open_path(file, O_WRONLY | O_CREAT | O_TRUNC));
  if (!fd.valid() || ::_dup2(fd.get(), 2) != 0) return;
  // A process started without standard error has the C runtime's stream on
  // no descriptor at all, and freopen refuses such a stream: it takes
  // descriptor 2 itself (msvcrt's FILE is an open structure).
  if (::_fileno(stderr) < 0) stderr->_file = 2;
  (void)::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
}

void install_crash_handler(const std::optional<ReportPaths>& paths) {
  if (paths) {
    g_crash_report = {paths->appdata.wstring(), paths->folder.wstring(),
                      paths->last_error.wstring(), true};
  }
  // A stack overflow leaves the handler this much stack to run on.
  ULONG guarantee = 64 * 1024;
  (void)::SetThreadStackGuarantee(&guarantee);
  (void)::SetUnhandledExceptionFilter(&on_unhandled_exception);
  (void)std::signal(SIGABRT, &on_abort);
}

}  // namespace zef::play::detail
