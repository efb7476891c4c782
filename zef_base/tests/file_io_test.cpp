/*
 * Runs the file functions on real files, in a temporary directory that each test makes for itself.
 * Failures come back as values: a read error has a text and a too_large flag, while a rename error
 * is compared with the text directly.
 */
#include "zef/base/file_io.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "zef/testkit/temp_dir.hpp"

namespace zef {
namespace {

TEST(FileIo, BoundedReadAcceptsTheLimitAndRefusesMore) {
  testkit::TempDir dir;
  const std::vector<std::uint8_t> bytes(100, 7);
  const auto path = dir.write("f.bin", bytes);
  // The file has 100 bytes, so a limit of 100 is just met and 99 is one short. Only that second
  // case may set too_large; a missing file must not.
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
  // The second content is shorter, so a write that failed to truncate would show here as 9, 2, 3.
  EXPECT_EQ(testkit::read_file(dir / "a"), second);
  ASSERT_TRUE(rename_path(dir / "a", dir / "b").has_value());
  // The rename above has moved the source away, so using it again must fail.
  EXPECT_EQ(rename_path(dir / "a", dir / "c").error(), "No such file or directory");
  EXPECT_FALSE(write_file_synced(dir / "missing" / "x", first).has_value());
}

TEST(FileIo, NamesOutsideAsciiReachTheSystemUnchanged) {
  testkit::TempDir dir;
  using std::filesystem::path;
  const path from = dir.path() / path(u8"\u00dcbergang-\u65e5\u672c.tmp");
  const path to = dir.path() / path(u8"\u0394\u03b9\u03b1-\U0001F3F0.bin");
  const std::vector<std::uint8_t> old_bytes{1}, new_bytes{4, 5, 6};
  // The target starts with one byte, so the three bytes read at the end can only have come through
  // the rename.
  ASSERT_TRUE(write_file_synced(to, old_bytes).has_value());
  ASSERT_TRUE(write_file_synced(from, new_bytes).has_value());
  ASSERT_TRUE(flush_path(from).has_value());
  // The rename replaces the file already there.
  ASSERT_TRUE(rename_path(from, to).has_value());

  const auto bytes_of = [](const path& name) {
    const std::u8string text = name.u8string();
    return std::string(text.begin(), text.end());
  };
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(bytes_of(entry.path().filename()));
  }
  // A single entry shows both that the old name is gone and that the new one is listed as it was
  // given.
  EXPECT_EQ(names, std::vector<std::string>{bytes_of(to.filename())});
  const auto read = read_file_bounded(to, 3);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, new_bytes);

  struct stat info {};
  ASSERT_EQ(stat_path(to, &info), 0);
  EXPECT_EQ(info.st_size, 3);
  std::FILE* file = fopen_path(to, "rb");
  ASSERT_NE(file, nullptr);
  std::uint8_t first = 0;
  EXPECT_EQ(std::fread(&first, 1, 1, file), 1u);
  EXPECT_EQ(first, 4);
  std::fclose(file);
}

}  // namespace
}  // namespace zef
