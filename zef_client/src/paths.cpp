/*
 * Reads files up to a size limit and works out the folder for saved games. The folder functions
 * only build paths from environment variables; they create nothing on disk.
 */
#include "zef/client/paths.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

#include "zef/base/file_io.hpp"

namespace zef::client {

std::expected<std::vector<std::uint8_t>, FileError> read_file_bounded(
    const std::filesystem::path& path) {
  return read_file_bounded(path, kFileSizeCeiling);
}

std::expected<std::vector<std::uint8_t>, FileError> read_file_bounded(
    const std::filesystem::path& path, std::uint64_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // errno goes along as the code, so callers can tell a missing file from one they may not open.
  if (!fd.valid()) return std::unexpected(FileError{system_text(errno), errno});
  auto bytes = zef::read_fd_bounded(fd.get(), limit);
  if (!bytes) {
    if (bytes.error().too_large) {
      // The file was over the limit from the start, or it grew past it during the read. Neither is
      // a system error, so no code is given.
      return std::unexpected(FileError{bytes.error().grew ? "input grew beyond policy"
                                                          : "input exceeds policy"});
    }
    return std::unexpected(FileError{bytes.error().text, bytes.error().code});
  }
  return std::move(*bytes);
}

namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset; otherwise it would give a relative path.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::expected<std::filesystem::path, FileError> appdata_dir() {
  if (const char* appdata = non_empty_env("APPDATA")) {
    return std::filesystem::path(appdata);
  }
  if (const char* xdg = non_empty_env("XDG_DATA_HOME")) {
    return std::filesystem::path(xdg);
  }
  if (const char* home = non_empty_env("HOME")) {
    // With HOME=/home/u this gives /home/u/.local/share, the XDG default.
    return std::filesystem::path(home) / ".local" / "share";
  }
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
