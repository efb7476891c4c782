/*
 * Finds the per-user data and saves folders, and reads files up to a size limit. Failures come
 * back as FileError values; those from reading start with the absolute path. The folder functions
 * only compose paths and create nothing on disk.
 */
#include "zef/client/config/paths.hpp"

#include <fcntl.h>

#include <cerrno>

#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"

namespace zef::client {

std::string shown_path(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // If the path can't be made absolute, the text falls back to the path as given, so an error
  // message can still be built.
  return path_to_utf8(ec ? path : absolute);
}

std::expected<std::vector<std::uint8_t>, FileError> read_file_bounded(
    const std::filesystem::path& path) {
  return read_file_bounded(path, kFileSizeCeiling);
}

std::expected<std::vector<std::uint8_t>, FileError> read_file_bounded(
    const std::filesystem::path& path, std::uint64_t limit) {
  // The path leads the text, made absolute: a start-up fault names the file
  // at fault wherever the configuration's relative paths start.
  const auto named = [&](std::string_view text, int code) {
    return std::unexpected(FileError{shown_path(path) + ": " + std::string(text), code});
  };
  UniqueFd fd(open_path(path, O_RDONLY));
  if (!fd.valid()) return named(system_text(errno), errno);
  auto bytes = zef::read_fd_bounded(fd.get(), limit);
  if (!bytes) {
    // Both size failures carry code 0 instead of a system code; other failures keep the reader's
    // own text and code.
    if (bytes.error().too_large) {
      return named(bytes.error().grew ? "input grew beyond policy" : "input exceeds policy", 0);
    }
    return named(bytes.error().text, bytes.error().code);
  }
  return std::move(*bytes);
}

std::expected<std::filesystem::path, FileError> appdata_dir() {
  // The first variable found wins, and HOME is used only when both are absent.
  for (const char* name : {"APPDATA", "XDG_DATA_HOME"}) {
    if (auto folder = environment_path(name)) return std::move(*folder);
  }
  if (auto home = environment_path("HOME")) return *home / ".local" / "share";
  return std::unexpected(FileError{"APPDATA is not set"});
}

std::expected<std::filesystem::path, FileError> default_saves_dir() {
  auto base = appdata_dir();
  if (!base) {
    return std::unexpected(base.error());
  }
  return *base / "zef-native" / "SLUS-39158" / "saves";
}

}  // namespace zef::client
