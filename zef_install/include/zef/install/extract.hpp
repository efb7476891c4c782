// Archive extraction: the game archive, already read into memory and proved
// to be the supported one, is parsed within the importer's limits, every
// entry is decoded and proved against the reference catalog, written as a
// file of its own under the staging folder's "wad" folder, and recorded in
// "wad/manifest.json".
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

// Extracts the archive (whose SHA-256 is `archive_sha256`) into
// staging/"wad": writes the "extract" step event and a progress event after
// each entry (band 0.40 to 0.95) through `progress`. Returns the manifest it
// wrote.
ImportResult<ExtractionManifest> extract_archive(std::span<const std::uint8_t> archive,
                                                 std::string_view archive_sha256,
                                                 const ArchiveCatalog& catalog,
                                                 const std::filesystem::path& staging,
                                                 ProgressReporter& progress);

}  // namespace install
}  // namespace zef::install
