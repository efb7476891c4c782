// Runs a reference program (a peer such as ffmpeg) for tests and benchmarks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zef::testkit {

// Starts argv[0] with the arguments as given (no shell), standard input and
// output from/to /dev/null, standard error to `error_log` (or /dev/null when
// empty), and waits for it. Returns the exit code, or -1 when the program
// could not be started or did not exit normally.
int run_process(const std::vector<std::string>& argv, const std::filesystem::path& error_log = {});

}  // namespace zef::testkit
