#include "zef/base/file_io.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zef/testkit/temp_dir.hpp"

namespace zef {
namespace {

TEST(FileIo, BoundedReadAcceptsTheLimitAndRefusesMore) {
  testkit::TempDir dir;
  const std::vector<std::uint8_t> bytes(100, 7);
  const auto path = dir.write("f.bin", bytes);
  auto exact = read_file_bounded(path, 100);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(*exact, bytes);
  auto over = read_file_bounded(path, 99);
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(over.error().too_large);
  auto missing = read_file_bounded(dir / "none", 10);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().too_large);
  EXPECT_EQ(missing.error().text, "No such file or directory");
}

TEST(FileIo, SyncedWriteReplacesContentAndRenameReportsErrors) {
  testkit::TempDir dir;
  const std::vector<std::uint8_t> first{1, 2, 3}, second{9};
  ASSERT_TRUE(write_file_synced(dir / "a", first).has_value());
  ASSERT_TRUE(write_file_synced(dir / "a", second).has_value());
  EXPECT_EQ(testkit::read_file(dir / "a"), second);
  ASSERT_TRUE(rename_path(dir / "a", dir / "b").has_value());
  EXPECT_EQ(rename_path(dir / "a", dir / "c").error(), "No such file or directory");
  EXPECT_FALSE(write_file_synced(dir / "missing" / "x", first).has_value());
}

}  // namespace
}  // namespace zef
