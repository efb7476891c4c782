// The importer's JSON documents: the reference files that tie it to the one
// supported release, and the manifest an install writes.
//
// - "supported-disc.json" (the profile): title, serial and, for every file the
//   importer needs, its path, size, SHA-256 and use ("copy", "extract", or
//   anything else: checked for presence only). Written indented, keys sorted
//   at every level, no final line break.
// - "catalog.json": the archive's digest and, per archive entry, its index,
//   path hash, decoded digest and proposed names. Written compact, keys
//   sorted, no final line break.
// - "wad/manifest.json": every extracted entry. Written indented with its
//   members in a fixed order, ending with one line break.
//
// The profile and the catalog are kept as parsed JSON values; readers look
// members up by key and accept any order and layout. Digests are 64
// lower-case hexadecimal digits compared as exact text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/install/error.hpp"

namespace zef::install {

using SupportedDiscProfile = nlohmann::json;
using ArchiveCatalog = nlohmann::json;

inline constexpr std::string_view kDefaultTitle = "Cairnwold: Ember Oath";
inline constexpr std::string_view kDefaultSerial = "SLUS_391.58";

inline constexpr std::string_view kProfileFileName = "supported-disc.json";
inline constexpr std::string_view kCatalogFileName = "catalog.json";
inline constexpr std::string_view kManifestFileName = "manifest.json";

// One valid record of the profile's "files".
struct DiscFile {
  std::string path;  // relative to the disc's root, "/" between folders
  std::string sha256;
  std::uint64_t size = 0;
  std::string use;  // "copy", "extract", or presence only
  bool operator==(const DiscFile&) const = default;
};

// One entry of the manifest. Change the layout of the manifest: bump
// kManifestSchemaVersion.
struct ManifestEntry {
  std::uint32_t index = 0;
  std::uint32_t decoded_size = 0;
  std::uint32_t file_offset = 0;
  std::uint32_t path_hash = 0;
  std::int32_t raw_compressed_size = 0;  // -1: stored uncompressed
  std::string identity;                  // see install::entry_identity
  std::string stored_sha256;
  std::optional<std::string> decoded_sha256;
  std::optional<std::string> output_file;
  std::optional<std::string> error;
  bool operator==(const ManifestEntry&) const = default;
};

inline constexpr std::uint32_t kManifestSchemaVersion = 1;
inline constexpr std::string_view kConverterVersion = "1.3.2";

struct ExtractionManifest {
  std::uint32_t schema_version = kManifestSchemaVersion;
  std::string converter_version{kConverterVersion};
  std::string source_sha256;
  std::uint64_t declared_decoded_bytes = 0;
  // Path hash -> indices of the entries sharing it, in table order.
  std::map<std::uint32_t, std::vector<std::uint32_t>> duplicate_hashes;
  std::vector<ManifestEntry> entries;  // entry i describes archive entry i
  bool operator==(const ExtractionManifest&) const = default;
};

namespace install {

// The JSON text, parsed without exceptions. The error is the JSON reader's
// own text.
ImportResult<nlohmann::json> parse_json(std::string_view text);

// The file's bytes, or the system's error text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

// The whole file, parsed. A read failure gives the path, ": " and the
// system's text; a parse failure the JSON reader's text alone.
ImportResult<nlohmann::json> read_json_file(const std::filesystem::path& path);

// A JSON integer of zero or more.
std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value);

// The profile's valid file records, in order. Records without a string
// "path", "sha256" and "use" and a non-negative integer "size" are skipped,
// as are elements that are not objects; no "files" array gives none.
std::vector<DiscFile> disc_file_list(const SupportedDiscProfile& profile);

// True for a disc path that can only name a place under the folder it is
// joined to: components separated by single "/", none empty, "." or "..",
// and no "\\", ":", NUL or other control character anywhere. Every path
// written into a profile or taken from one to name a data folder file must
// pass.
bool is_plain_disc_path(std::string_view path);

// The profile's "title" and "serial" when they are strings, else the defaults.
std::string profile_title(const SupportedDiscProfile& profile);
std::string profile_serial(const SupportedDiscProfile& profile);

// The catalog's usable entries: index -> "decoded_sha256", for every element
// of "entries" with a non-negative integer "index" and a string
// "decoded_sha256" (a later element with the same index replaces an earlier
// one). Fails with "catalog entries" when "entries" is not an array.
ImportResult<std::map<std::uint64_t, std::string>> catalog_index(const ArchiveCatalog& catalog);

// "<archive digest>:<index>:<path hash as eight lower-case hex digits>"
std::string entry_identity(std::string_view archive_sha256, std::uint32_t index,
                           std::uint32_t path_hash);

// The serialised documents.
std::string profile_text(const SupportedDiscProfile& profile);
std::string catalog_text(const ArchiveCatalog& catalog);
std::string manifest_text(const ExtractionManifest& manifest);

}  // namespace install
}  // namespace zef::install
