/*
 * Checks the size limit and error texts of read_file_bounded, then the choice of the per-user data
 * folder from the environment. A regular file's size is known before reading, while a pipe can
 * only be counted as its data arrives, so the two exceed the limit with different messages. The
 * folder tests set all three variables for each case, since appdata_dir and default_saves_dir read
 * the process's environment.
 */
#include "zef/client/config/paths.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client {
namespace {

using testkit::ScopedEnv;

TEST(ReadFileBounded, CeilingAndSystemErrors) {
  testkit::TempDir dir;
  // Extends an empty file to the wanted size, so a file at the ceiling needs no buffer of that
  // size in the test.
  const auto sized = [&](const char* name, std::uintmax_t size) {
    const auto path = dir.write_text(name, "");
    std::filesystem::resize_file(path, size);
    return path;
  };
  const auto empty = sized("empty", 0);
  const auto at_ceiling = sized("at", kFileSizeCeiling);
  // The ceiling itself is allowed; one byte more is refused.
  const auto over = sized("over", kFileSizeCeiling + 1);

  auto bytes = read_file_bounded(empty);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->empty());

  bytes = read_file_bounded(at_ceiling);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), kFileSizeCeiling);

  bytes = read_file_bounded(over);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, over.string() + ": input exceeds policy");

  bytes = read_file_bounded(dir / "missing");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, (dir / "missing").string() + ": No such file or directory");
  EXPECT_EQ(bytes.error().code, ENOENT);
}

// A pipe has no size to check first: what arrives is bounded while it is read.
TEST(ReadFileBounded, PipesAreBoundedWhileRead) {
  testkit::TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer whose reader has gone gets EPIPE instead of the signal.
  const auto old_handler = ::signal(SIGPIPE, SIG_IGN);
  // The first size ends normally below the ceiling, the second goes past it while the pipe is
  // still being read.
  for (const std::uint64_t size : {std::uint64_t{1000}, kFileSizeCeiling + 4096}) {
    // Needs a thread of its own: opening a pipe for writing waits for a reader, and a pipe holds
    // only a limited amount before write blocks.
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      const std::vector<std::uint8_t> chunk(1 << 16, 0x5a);
      for (std::uint64_t sent = 0; sent < size;) {
        // The last chunk is cut to what is left, so a complete run sends exactly size bytes: 1000
        // for the first case, though the chunk holds 65536.
        const auto n =
            ::write(fd, chunk.data(), std::min<std::uint64_t>(chunk.size(), size - sent));
        if (n <= 0) break;  // the reader has stopped reading
        sent += static_cast<std::uint64_t>(n);
      }
      ::close(fd);
    });
    const auto bytes = read_file_bounded(fifo);
    // Joined before the assertions, because an early return with a running thread would end the
    // whole program.
    writer.join();
    if (size <= kFileSizeCeiling) {
      ASSERT_TRUE(bytes) << bytes.error().message;
      EXPECT_EQ(bytes->size(), size);
    } else {
      ASSERT_FALSE(bytes);
      EXPECT_EQ(bytes.error().message, fifo.string() + ": input grew beyond policy");
    }
  }
  ::signal(SIGPIPE, old_handler);
}

TEST(PerUserFolder, AppdataThenXdgThenHome) {
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: "APPDATA is not set"
  };
  // An empty APPDATA counts as unset and falls through to the next variable. HOME is the last
  // choice and gets "/.local/share" appended, while the other two are taken as they are.
  const Case cases[] = {
      {"/users/a/AppData", "/xdg", "/home/a", "/users/a/AppData"},
      {nullptr, "/xdg", "/home/a", "/xdg"},
      {"", "/xdg", "/home/a", "/xdg"},
      {nullptr, nullptr, "/home/a", "/home/a/.local/share"},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    ScopedEnv appdata("APPDATA", c.appdata);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    const auto dir = appdata_dir();
    const auto saves = default_saves_dir();
    if (c.expected == nullptr) {
      ASSERT_FALSE(dir);
      EXPECT_EQ(dir.error().message, "APPDATA is not set");
      ASSERT_FALSE(saves);
      EXPECT_EQ(saves.error().message, "APPDATA is not set");
      // The checks below dereference both results, which hold errors in this case.
      continue;
    }
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, std::filesystem::path(c.expected));
    ASSERT_TRUE(saves);
    // The saves folder is the same fixed tail below whichever base was chosen.
    EXPECT_EQ(*saves, std::filesystem::path(c.expected) / "zef-native" / "SLUS-39158" / "saves");
  }
}

}  // namespace
}  // namespace zef::client
