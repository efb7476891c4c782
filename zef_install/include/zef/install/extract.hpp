// Archive extraction: the game archive is parsed within the importer's
// limits, every entry is decoded and proved against the reference catalog,
// written as a file of its own under the staging folder's "wad" folder, and
// recorded in "wad/manifest.json".
//
// The work runs while the archive is read (ArchiveExtractor): the table is
// parsed as soon as its bytes are in, each payload is gathered on its own
// and handed to worker threads once complete, which decode, check and write
// the entry. Only payloads and decoded entries in flight are held (within a
// byte budget), never the whole archive. Nothing of it is reported before
// the caller has proved the archive (finish): the results are then taken in
// table order, so the events and the first error are those of extracting
// the entries one by one.
//
// Entry files are named "<index, six digits>-<path hash, eight lower-case hex
// digits>.dat" and created as new files (never written through one by one).
// The manifest goes to "manifest.json.tmp", is written through to the disk,
// and is then renamed to "manifest.json", so it is never seen half-written.
// Nothing is written under "wad" before the table and the catalog agree;
// after a failure at entry k the files of the entries before k remain for
// the caller to remove with the staging folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "zef/install/error.hpp"
#include "zef/install/event.hpp"
#include "zef/install/reference.hpp"

namespace zef::install {

inline constexpr std::string_view kWadFolderName = "wad";

namespace install {

// True for a name of the form the extractor gives entry files: six or more
// decimal digits, "-", eight lower-case hexadecimal digits, ".dat". Readers
// of a manifest accept no other "output_file".
bool is_entry_file_name(std::string_view name);

// The extraction of an archive of `length` bytes that arrive piece by piece.
// The catalog is read when it is made (nothing of it is kept by reference).
// Its worker threads are stopped and joined when it is destroyed, on every
// path.
class ArchiveExtractor {
 public:
  // Bytes of payloads and decoded entries in flight, unless one entry alone
  // needs more.
  static constexpr std::uint64_t kDefaultBudget = std::uint64_t{96} << 20;

  ArchiveExtractor(std::uint64_t length, const ArchiveCatalog& catalog,
                   const std::filesystem::path& staging, std::uint64_t budget = kDefaultBudget);
  ~ArchiveExtractor();
  ArchiveExtractor(const ArchiveExtractor&) = delete;
  ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

  // The next bytes of the archive, in order. Waits while the budget is spent.
  void take(std::span<const std::uint8_t> chunk);

  // Once all `length` bytes were taken and the archive (whose SHA-256 is
  // `archive_sha256`) is proved: writes the "extract" step event, a progress
  // event after each entry (band 0.40 to 0.95) through `progress` and the
  // manifest, or gives the first failure. Called at most once.
  ImportResult<ExtractionManifest> finish(std::string_view archive_sha256,
                                          ProgressReporter& progress);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace install
}  // namespace zef::install
