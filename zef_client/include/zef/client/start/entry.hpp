// The game program's outermost layer: standard error into "log.txt" when the
// process has none, the crash handler, and the one fatal report that start-up
// failures, crashes and a lost graphics device share.
//
// Exit codes: 0 when the main routine succeeds, 1 when it returns an error
// ("The game could not start:"), 101 after a crash. The report goes to
// "last-error.txt" in the per-user folder's "zef-native" and to a message
// box; only the first report of a process is made, later reporters wait
// until the first one has ended the process.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace zef::play {

inline constexpr std::string_view kGameTitle = "Cairnwold: Ember Oath";

// The main routine's result: success or the error's display text.
using RunResult = std::expected<void, std::string>;

// Shows a report to the user and returns when it is dismissed.
using MessageBox = void (*)(const std::string& text);

// The SDL message box (its failure is ignored).
void sdl_message_box(const std::string& text);

// Replaces the message box (tests); returns the previous one.
MessageBox set_message_box(MessageBox box);

// Writes "last-error.txt" and shows the message box for the first caller of
// the process and returns; every later caller blocks for good.
void report_fatal(const std::string& text);

// When file descriptor 2 is not open: rotates "log.txt" to "log-previous.txt"
// in the per-user folder's "zef-native" and opens a fresh "log.txt" as
// standard error. Every failure leaves standard error as it was.
void redirect_stderr_if_closed();

// The report of a crash: the graphics-card text when the message says the
// renderer found no GPU, else "The game stopped unexpectedly:\n" + rendering.
std::string crash_report(std::string_view message, std::string_view rendering);

// Reports a crash and ends the process with exit code 101.
[[noreturn]] void crash_hook(std::string_view message, std::string_view rendering);

// Installs crash_hook for program faults, uncaught exceptions and fatal
// signals (SIGSEGV, SIGBUS, SIGFPE, SIGABRT).
void install_crash_hook();

// The process entry: redirection, crash handler, then `run`. Returns 0 on
// success; on an error prints it on standard error, reports it and exits
// with code 1.
int program_main(const std::function<RunResult()>& run);

}  // namespace zef::play
