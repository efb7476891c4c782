/*
 * Builds a label-to-file index from two JSON files, one proposing names and one listing extracted
 * files, and reads packages through it. index_catalog keeps a label only if it was proposed
 * exactly once, so lookups never have to choose between files. find_package returns the path
 * alone, while read_package also checks the contents against the digest recorded in the index.
 */
#include "zef/client/config/catalog.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "zef/base/platform.hpp"
#include "zef/base/sha256.hpp"
#include "zef/client/config/json_file.hpp"

namespace zef::client {
namespace {

std::unexpected<FileError> fail(std::string text) {
  return std::unexpected(FileError{std::move(text)});
}

// A missing key and a non-object both yield the shared null, so calls can be chained and the type
// checked once at the end. The reference otherwise points into the given object, which must
// outlive it.
const nlohmann::json& member(const nlohmann::json& object, const char* key) {
  static const nlohmann::json null;
  if (!object.is_object()) return null;
  const auto it = object.find(key);
  return it == object.end() ? null : *it;
}

// The pointer refers into the index and is good only while the index lives unchanged.
std::expected<const CatalogEntry*, FileError> lookup(const CatalogIndex& index,
                                                     std::string_view label) {
  const auto it = index.labels.find(label);
  if (it == index.labels.end()) {
    return fail("unknown/ambiguous package label: " + std::string(label));
  }
  return &it->second;
}

// A manifest's file name stays inside the extraction folder: relative, with
// no ".." step and no root.
bool inside_root(const std::filesystem::path& file) {
  // Whole steps are compared, so a name like "..a" passes, while "a/../b" is refused even though
  // it would end up inside the folder.
  if (file.empty() || file.has_root_path()) return false;
  for (const std::filesystem::path& step : file) {
    if (step == "..") return false;
  }
  return true;
}

}  // namespace

std::expected<CatalogIndex, FileError> index_catalog(const std::filesystem::path& names,
                                                     const std::filesystem::path& archive,
                                                     const std::filesystem::path& root) {
  auto candidates = read_json_file(names);
  if (!candidates) return std::unexpected(candidates.error());
  auto manifest = read_json_file(archive);
  if (!manifest) return std::unexpected(manifest.error());
  if (!same_json(member(*candidates, "source_sha256"), member(*manifest, "source_sha256"))) {
    return fail("name candidates and extraction refer to different archives");
  }
  const nlohmann::json& files = member(*manifest, "entries");
  if (!files.is_array()) return fail("manifest entries");
  const nlohmann::json& entries = member(*candidates, "entries");
  if (!entries.is_array()) return fail("name entries");

  CatalogIndex index;
  // The keys are views of strings held in candidates, which must stay alive and unmodified until
  // the counting is done.
  std::unordered_map<std::string_view, std::uint32_t> proposals;
  for (const nlohmann::json& entry : entries) {
    const nlohmann::json& position = member(entry, "index");
    // Rejects negative and fractional numbers, so the range check below is enough before indexing
    // files.
    if (!position.is_number_unsigned()) return fail("entry index");
    const nlohmann::json& sha = member(entry, "decoded_sha256");
    if (!sha.is_string()) return fail("entry sha");
    const std::uint64_t at = position.get<std::uint64_t>();
    if (at >= files.size()) return fail("manifest output file");
    const nlohmann::json& output = member(files[at], "output_file");
    if (!output.is_string()) return fail("manifest output file");
    const std::filesystem::path file = path_from_utf8(output.get_ref<const std::string&>());
    if (!inside_root(file)) return fail("manifest output file");
    const nlohmann::json& proposed = member(entry, "proposed_names");
    // An entry without a name list adds no labels, but its index, digest and file were already
    // checked, so bad ones still fail the whole catalog.
    if (!proposed.is_array()) continue;
    for (const nlohmann::json& name : proposed) {
      if (!name.is_string()) continue;
      const std::string& label = name.get_ref<const std::string&>();
      // Each occurrence counts, even a repeat within one entry. If entries 4 and 9 both propose
      // "A", the count is 2 and the loop below removes it; lookup then reports it as
      // unknown/ambiguous.
      ++proposals[label];
      index.labels.insert_or_assign(label, CatalogEntry{root / file, sha.get<std::string>()});
    }
  }
  for (const auto& [label, count] : proposals) {
    // The find cannot miss, because the label was stored in the same step that counted it.
    if (count != 1) index.labels.erase(index.labels.find(label));
  }
  return index;
}

std::expected<std::filesystem::path, FileError> find_package(const CatalogIndex& index,
                                                             std::string_view label) {
  auto entry = lookup(index, label);
  if (!entry) return std::unexpected(entry.error());
  return (*entry)->path;
}

std::expected<std::vector<std::uint8_t>, FileError> read_package(const CatalogIndex& index,
                                                                 std::string_view label) {
  auto entry = lookup(index, label);
  if (!entry) return std::unexpected(entry.error());
  auto bytes = read_file_bounded((*entry)->path);
  if (!bytes) return std::unexpected(bytes.error());
  Sha256 digest;
  digest.update(*bytes);
  // Catches a file that no longer matches its index entry. The comparison is on text, so the
  // recorded digest must use the same letter case as hex_digest.
  if (digest.hex_digest() != (*entry)->decoded_sha256) {
    return fail("decoded source identity differs: " + std::string(label));
  }
  return std::move(*bytes);
}

}  // namespace zef::client
