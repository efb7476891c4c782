/*
 * Runs the per-frame control of the HD texture generator against a small shell script, and tests
 * the parser and the pipe reader behind its progress numbers. Each frame passes the same state_ to
 * control, which uses a current cache, starts a child or reports on the one it has. The services
 * record log lines and folder changes, so a test can see what a frame did besides its status. The
 * setting going off ends the child or the use of the folder and clears a stored failure.
 */
#include "zef/client/hd/control.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "zef/client/hd/cache.hpp"
#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::hd::generate {
namespace {

using enhance::HdFailed;
using enhance::HdProgress;
using enhance::HdReady;
using enhance::HdStatus;
using ::testing::ElementsAre;

// The control over a scripted child: a shell script in place of the
// program, which gets the generator's arguments.
class HdControl : public ::testing::Test {
 protected:
  // dir_ is declared before env_, so the folder exists when its path is put into the variable. The
  // variable must be set before the body calls hd_texture_dir, which reads it.
  HdControl() : env_("ZEF_HD_DIR", (dir_ / "hd").c_str()) {
    folder_ = *hd_texture_dir();
    // Looks at executable_error_ on each call, so a test can change the outcome between two
    // frames.
    services_.executable = [this]() -> std::expected<std::filesystem::path, std::string> {
      if (executable_error_) return std::unexpected(*executable_error_);
      return dir_ / "child.sh";
    };
    services_.log = [this](std::string_view line) { log_.emplace_back(line); };
    services_.set_hd_texture_dir = [this](const std::optional<std::filesystem::path>& folder) {
      folders_.push_back(folder);
    };
  }

  // The child: `body` after the shell line.
  void script(const std::string& body) {
    // The file is rewritten by each call and needs the execute bit, or the child could not be
    // started.
    const auto path = dir_.write_text("child.sh", "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }

  // A manifest that makes the cache current.
  std::string current_manifest() const {
    // Both fields matter: the generator id has to match this build's, and the pack has to be
    // marked complete.
    Manifest manifest;
    manifest.generator = generator_id();
    manifest.complete = true;
    return manifest_json(manifest);
  }

  std::optional<HdStatus> frame(bool on) {
    return control(state_, on, "/games/config.json", services_);
  }

  // Frames until the status is `wanted` (ten seconds at most); false when
  // it never came.
  bool frames_until(const HdStatus& wanted) {
    // 1000 rounds of 10 ms make the ten seconds; polling is needed because the child and its
    // reader run beside the test.
    for (int i = 0; i < 1000; ++i) {
      if (frame(true) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  testkit::TempDir dir_;
  testkit::ScopedEnv env_;
  std::filesystem::path folder_;
  ControlServices services_;
  std::optional<std::string> executable_error_;
  std::vector<std::string> log_;
  std::vector<std::optional<std::filesystem::path>> folders_;
  HdGenerator state_;
};

TEST_F(HdControl, ACurrentCacheIsUsedWithoutAChild) {
  // A start attempt would now end in a failure status, so the two ready frames show that none was
  // made.
  executable_error_ = "no child expected";
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "manifest.json") << current_manifest();
  EXPECT_EQ(frame(true), HdStatus(HdReady{}));
  EXPECT_EQ(frame(true), HdStatus(HdReady{}));
  // Two frames, yet one log line and one folder change: both belong to the switch into use, not to
  // each frame.
  EXPECT_THAT(log_, ElementsAre("HD textures: in use (" + folder_.string() + ")"));
  EXPECT_THAT(folders_, ElementsAre(folder_));
  EXPECT_FALSE(state_.child);

  // Off while in use: the folder is cleared.
  EXPECT_EQ(frame(false), std::nullopt);
  EXPECT_EQ(log_.back(), "HD textures: off");
  EXPECT_THAT(folders_, ElementsAre(folder_, std::nullopt));
  // A second frame with the setting off finds nothing to end and logs nothing.
  EXPECT_EQ(frame(false), std::nullopt);
  EXPECT_EQ(log_.size(), 2U);
}

TEST_F(HdControl, ProgressLinesAndStoppingTheChild) {
  // The script saves its arguments one per line, prints one good progress line after the scan line
  // and then two malformed ones. The file "sent" marks that all were printed. With exec, sleep
  // takes over the shell's process, so the pid read below is the process that has to be stopped.
  script("printf '%s\\n' \"$@\" > \"" + (dir_ / "args").string() +
         "\"\n"
         "echo 'progress scan 0 0'\n"
         "echo 'progress generate 5 10'\n"
         "echo 'progress generate 6'\n"
         "echo 'progress  generate 7 10'\n"
         "touch '" +
         (dir_ / "sent").string() +
         "'\n"
         "exec sleep 30");
  EXPECT_EQ(frame(true), HdStatus(HdProgress{0, 0}));
  EXPECT_THAT(log_, ElementsAre("HD textures: generator started (" + folder_.string() + ")"));
  ASSERT_TRUE(state_.child);
  const pid_t pid = state_.child->id();
  ASSERT_TRUE(frames_until(HdProgress{5, 10}));
  // The lines after it are ignored.
  for (int i = 0; i < 1000 && !std::filesystem::exists(dir_ / "sent"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // "sent" shows that the lines were written, not that they were read; the pause gives the reader
  // time to take in the bad ones.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(frame(true), HdStatus(HdProgress{5, 10}));
  // The folder is the third argument, which the script in the next test relies on as $3.
  EXPECT_EQ(testkit::read_text(dir_ / "args"),
            "--hd-generate\n/games/config.json\n" + folder_.string() + "\n");

  EXPECT_EQ(frame(false), std::nullopt);
  EXPECT_EQ(log_.back(), "HD textures: generator stopped");
  EXPECT_FALSE(state_.child);
  // Signal 0 delivers nothing and just asks whether the pid exists. ESRCH means that the child has
  // ended and was also waited for, as a zombie would still be found.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  // The cache was not in use yet, so stopping has no folder to clear.
  EXPECT_THAT(folders_, ::testing::IsEmpty());
}

TEST_F(HdControl, AChildThatMadeTheCacheCurrentPutsItInUse) {
  const auto manifest = dir_.write_text("manifest.json", current_manifest());
  // Stands in for a full run: the child puts a current manifest into the folder it was given. The
  // folder is created beforehand because cp would not create it.
  script("cp '" + manifest.string() + "' \"$3/manifest.json\"");
  std::filesystem::create_directories(folder_);
  EXPECT_EQ(frame(true), HdStatus(HdProgress{0, 0}));
  ASSERT_TRUE(frames_until(HdReady{}));
  EXPECT_EQ(frame(true), HdStatus(HdReady{}));
  EXPECT_THAT(log_, ElementsAre("HD textures: generator started (" + folder_.string() + ")",
                                "HD textures: generator ended (exit code: 0)",
                                "HD textures: in use (" + folder_.string() + ")"));
  EXPECT_THAT(folders_, ElementsAre(folder_));
}

TEST_F(HdControl, FailuresStayUntilTheSettingGoesOffAndOn) {
  // An exit code of 0 is not enough: without a current manifest the pack counts as incomplete. In
  // the other cases the failure is "generator exit " followed by the same text as the log line,
  // hence the doubled "exit exit code: 1". The last script kills its own shell through $$.
  const struct {
    std::string body;
    std::string ended;
    std::string failure;
  } cases[] = {
      {"exit 0", "exit code: 0", "the pack is incomplete"},
      {"exit 1", "exit code: 1", "generator exit exit code: 1"},
      {"kill -9 $$", "signal: 9", "generator exit signal: 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    script(c.body);
    log_.clear();
    EXPECT_EQ(frame(true), HdStatus(HdProgress{0, 0}));
    ASSERT_TRUE(frames_until(HdFailed{c.failure}));
    EXPECT_THAT(log_, ElementsAre("HD textures: generator started (" + folder_.string() + ")",
                                  "HD textures: generator ended (" + c.ended + ")"));
    // With a failure stored, further frames repeat it without a new child or log line.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(true), HdStatus(HdFailed{c.failure}));
    EXPECT_EQ(log_.size(), 2U);
    EXPECT_FALSE(state_.child);
    // Off clears the failure without a status; on starts again.
    EXPECT_EQ(frame(false), std::nullopt);
    EXPECT_FALSE(state_.error);
  }
  script("exit 1");
  log_.clear();
  // After the off frame of the last round, the next on frame starts a child again and reports 0 of
  // 0.
  EXPECT_EQ(frame(true), HdStatus(HdProgress{0, 0}));
  EXPECT_EQ(log_.size(), 1U);
}

TEST_F(HdControl, StartFailuresShowFromTheNextFrame) {
  executable_error_ = "no such program";
  // The frame that fails to start a child returns no status and keeps the error in the state; the
  // following frame turns it into HdFailed.
  EXPECT_EQ(frame(true), std::nullopt);
  EXPECT_EQ(frame(true), HdStatus(HdFailed{"no such program"}));
  EXPECT_EQ(frame(false), std::nullopt);

  // The off frame above dropped the first error, so this start is a new attempt and fails with the
  // system's own message.
  executable_error_.reset();  // the script is not there
  EXPECT_EQ(frame(true), std::nullopt);
  EXPECT_EQ(frame(true), HdStatus(HdFailed{"No such file or directory"}));
  EXPECT_THAT(log_, ::testing::IsEmpty());
}

TEST_F(HdControl, WithoutAFolderTheErrorShowsEveryFrameAndIsRetried) {
  // Without these four variables hd_texture_dir has no place to name and returns an error. Each
  // guard lasts until the end of the test.
  const testkit::ScopedEnv no_dir("ZEF_HD_DIR", nullptr);
  const testkit::ScopedEnv no_appdata("APPDATA", nullptr);
  const testkit::ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  const testkit::ScopedEnv no_home("HOME", nullptr);
  const auto expected = hd_texture_dir();
  ASSERT_FALSE(expected);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(frame(true), HdStatus(HdFailed{expected.error().message}));
    // The error is not stored, so each frame asks for the folder again and could go on as soon as
    // there is one.
    EXPECT_FALSE(state_.error);
  }
}

TEST(HdProgressLine, OnlyFourSingleSpacedPartsWithNumbers) {
  using Numbers = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // Splitting at single spaces explains most rejections: a double or trailing space adds an empty
  // part. "progress generate  10" does have four parts, but the third is empty and no number. The
  // second word is free, a plus sign is allowed, and 18446744073709551616 is one more than 64 bits
  // hold.
  const std::pair<std::string_view, Numbers> cases[] = {
      {"progress generate 5 10", std::pair{5, 10}},
      {"progress scan 0 0", std::pair{0, 0}},
      {"progress anything +5 +10", std::pair{5, 10}},
      {"progress generate 18446744073709551615 1", std::pair{UINT64_MAX, 1}},
      {"progress generate 18446744073709551616 1", std::nullopt},
      {"progress generate 5", std::nullopt},
      {"progress  generate 5 10", std::nullopt},
      {"progress generate 5 10 ", std::nullopt},
      {"progress generate -5 10", std::nullopt},
      {"progress generate 5 1x", std::nullopt},
      {"progress generate  10", std::nullopt},
      {"Progress generate 5 10", std::nullopt},
      {"done /x complete true generated 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(progress_numbers(line), expected) << line;
}

TEST(HdWatcher, ReadsLinesUntilThePipeEnds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto progress = std::make_shared<SharedProgress>();
  // The thread owns the read end through UniqueFd, so the test closes just the write end. That
  // close ends the reading and lets join return.
  std::thread watcher(watch_progress, progress, UniqueFd(fds[0]));
  const std::string text =
      "progress generate 1 9\r\nprogress gen 2 9\nnoise\nprogress generate 3 9 x\nprogr";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Continues the "progr" of the first write; with the next one the line becomes "progress scan 4
  // 9", so a line may arrive in three pieces.
  ASSERT_EQ(::write(fds[1], "ess scan 4", 10), 10);
  ASSERT_EQ(::write(fds[1], " 9\nprogress scan 5 9", 20), 20);  // no line end: not read
  ::close(fds[1]);
  watcher.join();
  // 4 of 9 is the last complete valid line; the five-part line and the unfinished "5 9" left no
  // trace.
  EXPECT_EQ(progress->done, 4U);
  EXPECT_EQ(progress->total, 9U);
}

}  // namespace
}  // namespace zef::client::hd::generate
