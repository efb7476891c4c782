// The built zef_import as a process: its standard output, exit codes and
// behaviour with a closed or abandoned standard output.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/testkit/process.hpp"

namespace zef::install {
namespace {

using testkit::ChildOutput;
using testkit::run_capture;

// Compared byte for byte, with the final newline, so a change to the usage text or the key order
// has to be made here too.
const std::string kUsageLine =
    "{\"event\":\"error\",\"message\":\"usage: zef_import probe SOURCE | install SOURCE DEST | "
    "config DATA_DIR | verify DATA_DIR [--reference DIR]\"}\n";

std::vector<std::string> command(std::vector<std::string> args) {
  args.insert(args.begin(), ZEF_IMPORT_EXE);
  return args;
}

TEST(ImporterProcess, UsageErrorsWriteOneErrorLineAndExitOne) {
  // No command, a missing source, a command in the wrong case, too many arguments, an option
  // without a command, and a repeated option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"probe"},
      {"Probe", "S"},
      {"probe", "A", "B", "C"},
      {"--reference", "R"},
      {"probe", "--reference", "--reference", "R", "S"},
  };
  for (const auto& args : cases) {
    const testkit::ProcessOutput run = run_capture(command(args));
    EXPECT_EQ(run.exit_code, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, kUsageLine) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err, "") << ::testing::PrintToString(args);
  }
}

TEST(ImporterProcess, ArgumentsThatAreNotUtf8StillGiveAValidEvent) {
  // The byte 0xFF never occurs in UTF-8. The escape ends there because 'o' is not a hex digit.
  const testkit::ProcessOutput run = run_capture(command({"pr\xFFobe", "S"}));
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.out, kUsageLine);
  EXPECT_TRUE(nlohmann::json::accept(run.out));
}

TEST(ImporterProcess, ClosedOrAbandonedOutputKeepsTheExitCode) {
  for (const ChildOutput output : {ChildOutput::Closed, ChildOutput::ReaderGone}) {
    const testkit::ProcessOutput run = run_capture(command({"probe"}), output);
    // Writing to a pipe without a reader raises SIGPIPE, which kills a process by default. The run
    // must end by itself with the usage error's exit code.
    EXPECT_EQ(run.term_signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace zef::install
