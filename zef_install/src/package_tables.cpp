/*
 * Turns catalogue labels into paths within the data folder and arranges them in JSON tables for
 * packages, audio and movies. A lookup takes two steps: index_catalog maps a label to entry
 * numbers, and resolve_package uses such a number as a position in the output file list. That list
 * therefore needs one item per manifest entry, as manifest_output_files returns it. The package
 * and audio functions all resolve through resolve_package, while movies are mapped from their disc
 * paths alone.
 */
#include "zef/install/package_tables.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zef/base/file_io.hpp"
#include "zef/base/platform.hpp"
#include "zef/install/extract.hpp"

namespace zef::install::config {

namespace {

using nlohmann::json;

constexpr std::string_view kBankPrefix = "AUDIO/";
constexpr std::string_view kBankSuffix = ".VBK";
constexpr std::string_view kStreamPrefix = "STREAMS/";
constexpr std::string_view kStreamSuffix = ".ADS";
constexpr std::string_view kRomLabel = "AUDIO/AUDATPS2.ROM";
// Relative to the data folder, and also the value stored under "zrq".
constexpr std::string_view kSoundModule = "disc/IRX/ZRQ.IRX";
constexpr std::string_view kMovieSuffix = ".PSS";

}  // namespace

// Builds the label lookup. An entry without a valid index is an error, whereas one without a names
// array is just skipped, as are names that are not strings.
ImportResult<CatalogIndex> index_catalog(const ArchiveCatalog& catalog,
                                         std::vector<std::string> output_files) {
  const json* entries = nullptr;
  if (catalog.is_object()) {
    const auto it = catalog.find("entries");
    if (it != catalog.end() && it->is_array()) entries = &*it;
  }
  if (entries == nullptr) return import_error("catalog entries");

  CatalogIndex index;
  index.output_files = std::move(output_files);
  for (const json& entry : *entries) {
    std::optional<std::uint64_t> at;
    if (entry.is_object()) {
      const auto it = entry.find("index");
      if (it != entry.end()) at = install::non_negative_integer(*it);
    }
    if (!at) return import_error("catalog index");
    // The entry is known to be an object here, because the index is only set for objects.
    const auto names = entry.find("proposed_names");
    if (names == entry.end() || !names->is_array()) continue;
    for (const json& name : *names) {
      if (!name.is_string()) continue;
      // A label collects one number per mention. If entries 4 and 9 both propose it, it holds {4,
      // 9} and resolve_package refuses it; the same name twice in one entry has the same effect.
      index.labels[name.get<std::string>()].push_back(*at);
    }
  }
  return index;
}

// Succeeds only for a label with exactly one entry number, so an ambiguous label is never settled
// by picking the first. With number 7 and "x" as item 7 of the list, a name that passes the check
// below gives "wad/x".
ImportResult<std::string> resolve_package(const CatalogIndex& index, std::string_view label) {
  const auto it = index.labels.find(label);
  if (it == index.labels.end() || it->second.size() != 1) {
    return import_error(fmt::format("unknown/ambiguous package label: {}", label));
  }
  const std::uint64_t i = it->second.front();
  // Label numbers come from the catalogue and the list is supplied separately, so the two may not
  // match in length.
  if (i >= index.output_files.size()) return import_error("manifest index");
  const std::string& file = index.output_files[static_cast<std::size_t>(i)];
  // The name comes from the data folder's manifest: only the extractor's own
  // file names may go into paths that are read and handed to the game.
  if (!file.empty() && !install::is_entry_file_name(file)) {
    return import_error(fmt::format("manifest file name: {}", file));
  }
  return "wad/" + file;
}

// For ITEMS/LEVELA, "objects" becomes the path of ITEMS/LEVELA/OBJECTS.PS2, and so on for the
// other parts. The first part that does not resolve ends the call with its error, so no partial
// object is returned.
ImportResult<json> find_object_files(const CatalogIndex& index, std::string_view label,
                                     bool with_anim) {
  json object = json::object();
  const auto part = [&](const char* key, std::string_view file) -> ImportResult<> {
    ImportResult<std::string> path = resolve_package(index, fmt::format("{}/{}.PS2", label, file));
    if (!path) return std::unexpected(path.error());
    object[key] = std::move(*path);
    return {};
  };
  if (auto r = part("objects", "OBJECTS"); !r) return std::unexpected(r.error());
  if (auto r = part("texdef", "TEXDEF"); !r) return std::unexpected(r.error());
  if (auto r = part("textures", "TEXTURES"); !r) return std::unexpected(r.error());
  if (with_anim) {
    if (auto r = part("anim", "ANIM"); !r) return std::unexpected(r.error());
  }
  return object;
}

json monster_record(const MonsterType& monster) {
  return {{"type", monster.type}, {"package", monster.package}, {"prefix", monster.prefix}};
}

// The first call for a key decides its content; later calls return success without looking at the
// label. ANIM.PS2 is required here along with the other three files.
ImportResult<> add_package(ConfigContext& context, std::string_view key, std::string_view label) {
  if (context.packages.contains(key)) return {};
  ImportResult<json> object = find_object_files(context.index, label, true);
  if (!object) return std::unexpected(object.error());
  // Stored only after every part has resolved, so a failure adds nothing for this key.
  context.packages[std::string(key)] = std::move(*object);
  return {};
}

ImportResult<std::vector<std::string>> manifest_output_files(const json& manifest) {
  const json* entries = nullptr;
  if (manifest.is_object()) {
    const auto it = manifest.find("entries");
    if (it != manifest.end() && it->is_array()) entries = &*it;
  }
  if (entries == nullptr) return import_error("manifest entries");
  std::vector<std::string> output_files;
  output_files.reserve(entries->size());
  for (const json& entry : *entries) {
    const json* file = nullptr;
    if (entry.is_object()) {
      const auto it = entry.find("output_file");
      if (it != entry.end() && it->is_string()) file = &*it;
    }
    // An entry without a name still adds an empty string to hold its place. If the second of three
    // entries has none, the list is {"a", "", "c"} and index 2 still finds "c".
    output_files.push_back(file != nullptr ? file->get<std::string>() : std::string());
  }
  return output_files;
}

// Reads at most kDataFileLimit bytes. Exceeding the limit has its own message with the relative
// path; other failures are reported with the full path.
ImportResult<std::vector<std::uint8_t>> read_data_file(const std::filesystem::path& data_dir,
                                                       std::string_view relative) {
  auto bytes = read_file_bounded(data_dir / path_from_utf8(relative), kDataFileLimit);
  if (!bytes) {
    if (bytes.error().too_large) {
      return import_error(fmt::format("data file size policy exceeded: {}", relative));
    }
    return path_error(data_dir / path_from_utf8(relative), bytes.error().text);
  }
  return std::move(*bytes);
}

ImportResult<json> audio_table(const CatalogIndex& index, const std::filesystem::path& data_dir) {
  std::vector<std::string_view> labels;
  labels.reserve(index.labels.size());
  for (const auto& [label, entries] : index.labels) labels.push_back(label);
  // Sorting fixes the order of the walk, so which unresolvable label is reported first does not
  // depend on how the index stores them.
  std::sort(labels.begin(), labels.end());

  json banks = json::object();
  json streams = json::object();
  for (std::string_view label : labels) {
    // The size test ensures that the subtraction for the key below cannot wrap around.
    const bool bank = label.size() >= kBankPrefix.size() + kBankSuffix.size() &&
                      label.starts_with(kBankPrefix) && label.ends_with(kBankSuffix);
    const bool stream = label.size() >= kStreamPrefix.size() + kStreamSuffix.size() &&
                        label.starts_with(kStreamPrefix) && label.ends_with(kStreamSuffix);
    if (!bank && !stream) continue;
    // One matching label that is ambiguous fails the whole table, not just its own row.
    ImportResult<std::string> path = resolve_package(index, label);
    if (!path) return std::unexpected(path.error());
    if (bank) {
      // Bank keys lose prefix and suffix, so AUDIO/X.VBK becomes "X" with 11 - 6 - 4 = 1
      // character. Stream keys lose only the prefix: STREAMS/X.ADS becomes "X.ADS".
      const std::string_view key =
          label.substr(kBankPrefix.size(), label.size() - kBankPrefix.size() - kBankSuffix.size());
      banks[std::string(key)] = std::move(*path);
    } else {
      streams[std::string(label.substr(kStreamPrefix.size()))] = std::move(*path);
    }
  }

  json audio = json::object();
  audio["banks"] = std::move(banks);
  audio["streams"] = std::move(streams);
  // The ROM is required, unlike the sound module below.
  ImportResult<std::string> rom = resolve_package(index, kRomLabel);
  if (!rom) return std::unexpected(rom.error());
  audio["rom"] = std::move(*rom);
  std::error_code ec;
  // The error_code overload does not throw on a failed file query; the module then counts as
  // absent and "zrq" is left out.
  if (std::filesystem::exists(data_dir / kSoundModule, ec)) audio["zrq"] = kSoundModule;
  return audio;
}

// Maps MPEG/X.PSS to the key "MPEG/X" with the value "disc/MPEG/X.PSS". Paths without a folder or
// with another suffix are skipped, and the suffix test is case-sensitive.
json movie_table(std::span<const std::string> movies) {
  json table = json::object();
  for (const std::string& movie : movies) {
    // Splits at the first slash, so deeper folders stay in the key: MPEG/A/B.PSS gives "MPEG/A/B".
    const std::size_t slash = movie.find('/');
    if (slash == std::string::npos) continue;
    const std::string_view folder = std::string_view(movie).substr(0, slash);
    const std::string_view file = std::string_view(movie).substr(slash + 1);
    if (!file.ends_with(kMovieSuffix)) continue;
    const std::string_view stem = file.substr(0, file.size() - kMovieSuffix.size());
    table[fmt::format("{}/{}", folder, stem)] = fmt::format("disc/{}", movie);
  }
  return table;
}

}  // namespace zef::install::config
