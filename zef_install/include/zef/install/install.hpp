// The install: "install SOURCE DEST" turns an opened disc folder or image
// into the game's data folder DEST/data. It checks the disc, copies the
// profile's "copy" files, extracts the archive while it is read (see
// extract.hpp; it is never held whole in memory), copies the two reference
// files, writes the configuration and only then swaps the result in for any
// earlier data folder.
//
// All work happens in the staging folder DEST/.zef-import-<pid>, removed
// again when the run fails. Before the swap every file of the staging folder
// is written through to the disk. The swap parks an earlier DEST/data as
// DEST/.zef-old-<pid>, renames the staging folder to DEST/data and removes
// the parked folder. The earlier data is never lost: when the second rename
// fails the parked folder is renamed back before the error is reported, and a
// run that finds parked data but no DEST/data (left by a run killed between
// the two renames) renames the newest parked folder back to DEST/data.
//
// Paths taken from the profile name files in the data folder only as plain
// relative paths (see install::is_plain_disc_path); a profile that lists any
// other "copy" path fails the run before anything is written. The archive
// is refused before it is read when its declared size is above the archive
// size limit, and its read stops as soon as more bytes arrive than declared.
//
// Events, in order: "step" identify, "log" (the disc check's verdict),
// "step" copy and its progress, "step" read and its progress, "step" extract
// and its progress, "step" config and one progress event, "done" with the
// data folder's path.
#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "zef/install/error.hpp"
#include "zef/install/event.hpp"
#include "zef/install/source.hpp"

namespace zef::install {

inline constexpr std::string_view kDataFolderName = "data";
inline constexpr std::string_view kStagingPrefix = ".zef-import-";
inline constexpr std::string_view kBackupPrefix = ".zef-old-";
inline constexpr std::string_view kDiscFolderName = "disc";
inline constexpr std::size_t kCopyBufferSize = 1'048'576;

// The file-system operations of the last steps, replaceable in tests.
struct InstallFileSystem {
  using Rename = std::function<std::expected<void, std::string>(const std::filesystem::path& from,
                                                                const std::filesystem::path& to)>;
  using Flush = std::function<std::expected<void, std::string>(const std::filesystem::path& file)>;

  Rename rename;  // rename(2); the error is the system's text
  Flush flush;    // writes a file through to the disk; the error is the system's text

  static InstallFileSystem system();
};

// Where a run writes its events, its clock for the progress rule and its
// file-system operations.
struct InstallEnv {
  std::FILE* out = stdout;
  ProgressReporter::Clock clock = [] { return std::chrono::steady_clock::now(); };
  InstallFileSystem files = InstallFileSystem::system();
};

namespace install {

// Clears DEST of what earlier runs left: when DEST has no "data" but parked
// ".zef-old-*" folders, the newest of them (by status change time, which the
// parking rename sets) is renamed back to "data"; then every ".zef-import-*"
// entry is removed, and every ".zef-old-*" entry while "data" exists.
// Failures are ignored.
void clean_up(const std::filesystem::path& dest, const InstallFileSystem& files);

// The install of the opened source into dest/"data" with the reference files
// of `reference`. On failure the error's text ends the run; dest/"data" is
// then as it was before.
ImportResult<> run_install(DiscSource& source, const std::filesystem::path& dest,
                           const std::filesystem::path& reference, const InstallEnv& env = {});

}  // namespace install
}  // namespace zef::install
