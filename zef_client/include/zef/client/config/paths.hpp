// Files the game program reads whole, and the per-user folder.
//
// Every file read whole from the data folder or the configuration goes
// through `read_file_bounded`, so no outside file can make the program
// allocate without bound. The per-user folder holds the logs, the last error
// report, the saves, the settings and the HD textures.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zef::client {

// A path as messages show it: made absolute (against the current folder,
// links not resolved) when it can be, in UTF-8.
std::string shown_path(const std::filesystem::path& path);

// The size ceiling of a file read whole: 64 MiB.
inline constexpr std::uint64_t kFileSizeCeiling = 0x4000000;

// A failed read or lookup: the system's text, or the rule it broke.
struct FileError {
  std::string message;
  int code = 0;  // the errno value of a system failure, 0 for a broken rule
  bool operator==(const FileError&) const = default;
};

// Reads a whole file of at most 64 MiB. A larger file gives "input exceeds
// policy" unread; one that grows past the ceiling while it is read (or a pipe
// that delivers more) gives "input grew beyond policy"; an open or read
// failure gives the system's text and errno. Each text follows the path (made absolute)
// and ": " ("/data/config.json: No such file or directory").
std::expected<std::vector<std::uint8_t>, FileError> read_file_bounded(
    const std::filesystem::path& path);
// The same with another ceiling.
std::expected<std::vector<std::uint8_t>, FileError> read_file_bounded(
    const std::filesystem::path& path, std::uint64_t limit);

// The per-user folder: $APPDATA, else $XDG_DATA_HOME, else ~/.local/share
// (from $HOME); "APPDATA is not set" when none of them is set.
std::expected<std::filesystem::path, FileError> appdata_dir();

// The per-user folder / "zef-native" / "SLUS-39158" / "saves"; nothing is
// created or tested.
std::expected<std::filesystem::path, FileError> default_saves_dir();

}  // namespace zef::client
