// Runs a reference program (a peer such as ffmpeg) for tests and benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zef::testkit {

// What a finished child used.
struct ProcessUsage {
  std::uint64_t peak_memory_bytes = 0;  // its largest resident set
};

// Starts argv[0] with the arguments as given (no shell), standard input and
// output from/to /dev/null, standard error to `error_log` (or /dev/null when
// empty), and waits for it. Returns the exit code, or -1 when the program
// could not be started or did not exit normally. Fills `usage` when given.
int run_process(const std::vector<std::string>& argv, const std::filesystem::path& error_log = {},
                ProcessUsage* usage = nullptr);

// Where a captured child's standard output goes.
enum class ChildOutput {
  Capture,     // a pipe read to the end
  Closed,      // no standard output at all
  ReaderGone,  // a pipe whose reading end is closed before the child starts
};

struct ProcessOutput {
  int exit_code = -1;   // -1 when the program did not start or did not exit normally
  int term_signal = 0;  // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// Starts argv[0] (looked up in PATH when it holds no "/") with the arguments
// as given (no shell) and standard input from /dev/null, collects its
// standard error and, per `output`, its standard output, and waits for it.
ProcessOutput run_capture(const std::vector<std::string>& argv,
                          ChildOutput output = ChildOutput::Capture);

// Starts argv[0] (no shell) in `dir` with exactly `environment` (NAME=value
// entries) and returns at once: its process id, or -1 when it could not be
// forked. Standard output and error go to `out_log` and `err_log`, each
// inherited when empty; the caller waits for or kills the child.
int start_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::filesystem::path& dir, const std::filesystem::path& out_log,
                  const std::filesystem::path& err_log);

// The program's path when PATH holds it.
std::optional<std::filesystem::path> find_program(const std::string& name);

}  // namespace zef::testkit
