// A temporary folder removed with everything in it when the object ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace zef::testkit {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "zef-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` is UTF-8 on every system.
  std::filesystem::path operator/(std::string_view name) const;

  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path write(std::string_view relative, std::span<const std::uint8_t> bytes) const;
  std::filesystem::path write_text(std::string_view relative, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

// Every regular file under `root` (none when it does not exist), by path
// relative to it, with its bytes as text.
std::map<std::string, std::string> file_tree(const std::filesystem::path& root);

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Whole-file helpers for tests.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

}  // namespace zef::testkit
