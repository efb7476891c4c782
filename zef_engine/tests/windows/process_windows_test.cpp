/*
 * Starts a small child program through Child::spawn and checks what reaches it and what comes
 * back: arguments, standard handles, exit codes and error text. The child's output arrives on a
 * descriptor that take_output hands over, and its end through wait, which blocks, or try_wait,
 * which does not. Tests that read the output do so before waiting, since a child that fills its
 * pipe cannot finish until someone reads.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zef/base/platform.hpp"
#include "zef/engine/platform/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::engine::process {
namespace {

// Takes ownership of the descriptor and blocks until the stream ends. A read error also ends the
// loop, so the caller gets whatever arrived before it.
std::string read_all(UniqueFd fd) {
  std::string out;
  std::array<std::uint8_t, 256> buffer{};
  for (;;) {
    const auto n = read_some(fd.get(), buffer);
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

// The test child, built beside this program.
std::filesystem::path child_program() {
  return program_path().value().parent_path() / "zef_process_child.exe";
}

// The outer optional of try_wait tells whether the call worked, and the inner one is empty while
// the child runs. Polls for about ten seconds; a failed call and a timeout both return nullopt.
std::optional<ExitStatus> poll_until_ended(Child& child) {
  for (int i = 0; i < 1000; ++i) {
    const auto status = child.try_wait();
    if (!status) return std::nullopt;
    if (*status) return *status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// The output is read as bytes: line ends and ^Z pass unchanged.
TEST(WindowsProcess, ArgumentsReachTheChildAsGiven) {
  // A Windows process receives a single command line, so each argument must survive being quoted
  // and split again. Empty text, inner quotes and backslashes before a closing quote are the hard
  // cases.
  const std::vector<std::string> args = {"echo",          "line\r\nend\x1A",
                                         "a b",           "",
                                         "say \"hi\"",    "trailing\\",
                                         "two\\\\",       "\\\"",
                                         "$(touch x); y", "*",
                                         "tab\there",     "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"};
  auto child = Child::spawn(child_program(), args);
  ASSERT_TRUE(child) << child.error();
  std::string expected;
  // Starts at 1 because the child does not print its mode. "a b" comes back as "a b|" and the
  // empty argument as a bare "|".
  for (std::size_t i = 1; i < args.size(); ++i) expected += args[i] + "|";
  EXPECT_EQ(read_all(child->take_output()), expected);
  EXPECT_EQ(child->wait(), (ExitStatus{ExitStatus::Kind::Code, 0}));
}

TEST(WindowsProcess, InputAndErrorAreTheNullDeviceAndThereIsNoWindow) {
  const std::vector<std::string> args = {"handles"};
  auto child = Child::spawn(child_program(), args);
  ASSERT_TRUE(child) << child.error();
  // The child also writes "lost" to its error handle; its absence here shows that errors are not
  // mixed into the output.
  EXPECT_EQ(read_all(child->take_output()), "input empty\nerror is a device\nno console window\n");
  EXPECT_TRUE(child->wait()->success());
}

TEST(WindowsProcess, PollingSeesTheExitCode) {
  const std::vector<std::string> args = {"exit", "3"};
  auto child = Child::spawn(child_program(), args);
  ASSERT_TRUE(child) << child.error();
  const auto status = poll_until_ended(*child);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{ExitStatus::Kind::Code, 3}));
  // The status stays available once the child has ended: polling again, killing and waiting all
  // succeed and leave code 3 in place.
  EXPECT_EQ(child->try_wait().value(), std::optional(*status));
  EXPECT_TRUE(child->kill());
  EXPECT_EQ(child->wait(), *status);
}

TEST(WindowsProcess, KillEndsARunningChild) {
  const std::vector<std::string> args = {"wait"};
  auto child = Child::spawn(child_program(), args);
  ASSERT_TRUE(child) << child.error();
  UniqueFd out = child->take_output();
  std::array<std::uint8_t, 8> first{};
  // "started" and its newline are 8 bytes. Reading them first proves the child is running before
  // it is polled and killed.
  ASSERT_EQ(read_some(out.get(), first), 8U);
  EXPECT_EQ(child->try_wait().value(), std::optional<ExitStatus>{});
  ASSERT_TRUE(child->kill());
  // A killed child reports exit code 1, not the 0 it would return after its sleep.
  EXPECT_EQ(child->wait(), (ExitStatus{ExitStatus::Kind::Code, 1}));
  EXPECT_EQ(read_all(std::move(out)), "");
}

TEST(WindowsProcess, ProgramsInFoldersNamedOutsideAsciiStart) {
  testkit::TempDir dir;
  const std::filesystem::path copy = dir / "dossier-\xC3\xA9t\xC3\xA9/child.exe";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(child_program(), copy);
  const std::vector<std::string> args = {"echo", "ok"};
  auto child = Child::spawn(copy, args);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(read_all(child->take_output()), "ok|");
  EXPECT_TRUE(child->wait()->success());
}

TEST(WindowsProcess, StartFailuresAreTheSystemsText) {
  const auto child = Child::spawn(child_program().parent_path() / "missing.exe", {});
  ASSERT_FALSE(child);
  // The match is exact, so the error must be the bare text without the path or a code.
  EXPECT_EQ(child.error(), "No such file or directory");
}

}  // namespace
}  // namespace zef::engine::process
