/*
 * Checks the bounded file reader on both sides of its size ceiling, and the fallback order of the
 * environment variables that choose the per-user data folder. Files live in a temporary directory,
 * and the variables are replaced for one table row at a time, so what the shell has set does not
 * reach the results.
 */
#include "zef/client/paths.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "zef/testkit/scoped_env.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client {
namespace {

using testkit::ScopedEnv;

TEST(ReadFileBounded, CeilingAndSystemErrors) {
  testkit::TempDir dir;
  // resize_file gives the file its length without the test building that many bytes; the added
  // bytes read back as zeros.
  const auto sized = [&](const char* name, std::uintmax_t size) {
    const auto path = dir.write_text(name, "");
    std::filesystem::resize_file(path, size);
    return path;
  };
  const auto empty = sized("empty", 0);
  const auto at_ceiling = sized("at", kFileSizeCeiling);
  // The ceiling is inclusive: a file of exactly that size is read whole, and one more byte is
  // refused.
  const auto over = sized("over", kFileSizeCeiling + 1);

  auto bytes = read_file_bounded(empty);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->empty());

  bytes = read_file_bounded(at_ceiling);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), kFileSizeCeiling);

  bytes = read_file_bounded(over);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, "input exceeds policy");

  bytes = read_file_bounded(dir / "missing");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, "No such file or directory");
}

TEST(PerUserFolder, AppdataThenXdgThenHome) {
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: "APPDATA is not set"
  };
  const Case cases[] = {
      {"/users/a/AppData", "/xdg", "/home/a", "/users/a/AppData"},
      {nullptr, "/xdg", "/home/a", "/xdg"},
      {"", "/xdg", "/home/a", "/xdg"},
      {nullptr, nullptr, "/home/a", "/home/a/.local/share"},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The guards last until the end of the loop body, so both lookups below see the same row. An
    // empty APPDATA counts as unset and falls through to /xdg.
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
      continue;
    }
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, std::filesystem::path(c.expected));
    ASSERT_TRUE(saves);
    EXPECT_EQ(*saves, std::filesystem::path(c.expected) / "zef-native" / "SLUS-39158" / "saves");
  }
}

}  // namespace
}  // namespace zef::client
