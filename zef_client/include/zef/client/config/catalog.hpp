// The catalog index: the console's package labels ("TEXT/ENGLISH.ROM") joined
// to the files the importer extracted and the digests their contents must
// have. The name-candidates document ("catalog.json") proposes labels for the
// archive's entries; the extraction manifest ("wad/manifest.json") names the
// file of each entry. Both must describe the same archive. A label proposed
// more than once is ambiguous and left out. Every read by label hashes the
// file again and compares it with the catalog's digest.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zef/client/config/paths.hpp"

namespace zef::client {

struct CatalogEntry {
  std::filesystem::path path;  // the extraction root joined with the entry's file
  std::string decoded_sha256;  // lower-case hexadecimal as the catalog gives it
};

struct CatalogIndex {
  struct LabelHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, CatalogEntry, LabelHash, std::equal_to<>> labels;
};

// Joins the two documents. Errors: the bounded read's or the JSON reader's,
// "name candidates and extraction refer to different archives", "manifest
// entries", "name entries", "entry index", "entry sha", "manifest output file".
std::expected<CatalogIndex, FileError> index_catalog(const std::filesystem::path& names,
                                                     const std::filesystem::path& archive,
                                                     const std::filesystem::path& root);

// The label's file, or "unknown/ambiguous package label: <label>".
std::expected<std::filesystem::path, FileError> find_package(const CatalogIndex& index,
                                                             std::string_view label);

// The label's bytes once their SHA-256 matches the catalog; otherwise "decoded
// source identity differs: <label>" (or the lookup's or the read's error).
std::expected<std::vector<std::uint8_t>, FileError> read_package(const CatalogIndex& index,
                                                                 std::string_view label);

}  // namespace zef::client
