// The entry's services whose form differs between POSIX systems and Windows
// (entry_posix.cpp, windows/entry_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>

namespace zef::play::detail {

// Sets the process's fatal-report flag: true for its first caller only.
bool claim_report();

// Blocks the calling thread for good.
[[noreturn]] void park_forever();

// True when the process has somewhere to write standard error.
bool has_stderr();

// Makes `file`, created anew, the process's standard error; every failure
// leaves standard error as it was.
void redirect_stderr(const std::filesystem::path& file);

// Where a crash report goes: "last-error.txt" in "zef-native" of the
// per-user folder, both folders made as needed.
struct ReportPaths {
  std::filesystem::path appdata;
  std::filesystem::path folder;
  std::filesystem::path last_error;
};

// Installs the handler of the crashes no C++ handler sees (fatal signals;
// unhandled exceptions on Windows): it prints the crash's rendering on
// standard error, writes the report to the paths when given and ends the
// process with exit code 101. Everything the handler needs is prepared here.
void install_crash_handler(const std::optional<ReportPaths>& paths);

// The text that opens the handler's report in "last-error.txt".
inline constexpr const char* kStoppedUnexpectedly = "The game stopped unexpectedly:\n";

}  // namespace zef::play::detail
