/*
 * Starts real programs through Child and checks their output, their exit status and the text of
 * failures. Most tests spawn, read the output to its end and only then wait; in the other order a
 * child could block on a full pipe and never end.
 */
#include "zef/engine/platform/process.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zef::engine::process {
namespace {

// Owns the descriptor and closes it on return. A read of 0 bytes means that every writer has
// closed the pipe; a read error also ends the loop, with the text so far.
std::string read_all(UniqueFd fd) {
  std::string out;
  std::array<std::uint8_t, 256> buffer{};
  for (;;) {
    const auto n = read_some(fd.get(), buffer);
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

// Polls until the child has ended (at most ten seconds).
std::optional<ExitStatus> poll_until_ended(Child& child) {
  for (int i = 0; i < 1000; ++i) {
    // The outer value is missing when the poll itself failed, the inner one while the child still
    // runs; only the second is worth another round.
    const auto status = child.try_wait();
    if (!status) return std::nullopt;
    if (*status) return *status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

TEST(Process, ArgumentsReachTheChildAsGiven) {
  // printf repeats its format for each further argument, so each ends in a bar and the empty one
  // adds only the last bar. A shell in between would have split or expanded them.
  const std::vector<std::string> args = {"%s|", "a b", "$(touch x); y", "*", ""};
  auto child = Child::spawn("/usr/bin/printf", args);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(read_all(child->take_output()), "a b|$(touch x); y|*||");
  EXPECT_EQ(child->wait(), (ExitStatus{ExitStatus::Kind::Code, 0}));
}

TEST(Process, InputAndErrorAreTheNullDevice) {
  const std::vector<std::string> args = {
      "-c", "readlink /proc/self/fd/0; readlink /proc/self/fd/2; echo lost >&2; cat; echo end"};
  auto child = Child::spawn("/bin/sh", args);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(read_all(child->take_output()), "/dev/null\n/dev/null\nend\n");
  EXPECT_TRUE(child->wait()->success());
}

TEST(Process, PollingSeesTheExitCode) {
  const std::vector<std::string> args = {"-c", "read line < /dev/null; exit 3"};
  auto child = Child::spawn("/bin/sh", args);
  ASSERT_TRUE(child) << child.error();
  const auto status = poll_until_ended(*child);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{ExitStatus::Kind::Code, 3}));
  EXPECT_FALSE(status->success());
  // Reaped once: later calls keep the status and signal nothing.
  EXPECT_EQ(child->try_wait().value(), std::optional(*status));
  EXPECT_TRUE(child->kill());
  EXPECT_EQ(child->wait(), *status);
}

TEST(Process, KillEndsARunningChild) {
  // exec puts sleep in the shell's place, so the kill hits the process that holds the pipe. A
  // separate sleep would keep it open and hold up the last read_all.
  const std::vector<std::string> args = {"-c", "echo started; exec sleep 30"};
  auto child = Child::spawn("/bin/sh", args);
  ASSERT_TRUE(child) << child.error();
  UniqueFd out = child->take_output();
  EXPECT_FALSE(child->take_output().valid());
  std::array<std::uint8_t, 8> first{};
  // "started" and its newline are 8 bytes; having them proves that the child runs before it is
  // polled.
  ASSERT_EQ(read_some(out.get(), first), 8U);
  EXPECT_EQ(child->try_wait().value(), std::optional<ExitStatus>{});
  ASSERT_TRUE(child->kill());
  EXPECT_EQ(child->wait(), (ExitStatus{ExitStatus::Kind::Signal, SIGKILL}));
  EXPECT_EQ(read_all(std::move(out)), "");
}

TEST(Process, StartFailuresAreTheSystemsText) {
  const auto child = Child::spawn("/nonexistent/program", {});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "No such file or directory");
}

TEST(Process, StatusTexts) {
  EXPECT_EQ(describe({ExitStatus::Kind::Code, 0}), "exit code: 0");
  EXPECT_EQ(describe({ExitStatus::Kind::Code, 1}), "exit code: 1");
  EXPECT_EQ(describe({ExitStatus::Kind::Signal, 9}), "signal: 9");
}

TEST(Process, OwnExecutable) {
  const auto path = current_executable();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "zef_engine_tests");
}

}  // namespace
}  // namespace zef::engine::process
