// Labels, package objects and the audio and movie tables of "config.json".
//
// The archive's entries are numbered; the catalog proposes names ("labels",
// such as "AUDIO/AUDATPS2.ROM") for them, and the extraction manifest gives
// each entry's file under "wad/". The catalog index joins the two: a label
// resolves to "wad/<file>" when exactly one catalog entry proposes it. A label
// proposed by several entries is present (presence tests succeed) but does
// not resolve.
//
// A package object names one package's extracted files: "objects",
// "texdef", "textures" and, when asked for, "anim", each the path of the
// entry "<label>/OBJECTS.PS2" and so on. While the document is built, the
// build context collects the packages (each key made once, by its first
// caller) and the monster type records that the levels bring.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/formats/elf.hpp"
#include "zef/formats/wad.hpp"
#include "zef/install/error.hpp"
#include "zef/install/reference.hpp"

namespace zef::install {

struct LabelHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct CatalogIndex {
  // The manifest's "output_file" per element, in array order ("" when absent).
  std::vector<std::string> output_files;
  // Label -> the catalog entry indices that propose it, in catalog order.
  std::unordered_map<std::string, std::vector<std::uint64_t>, LabelHash, std::equal_to<>> labels;

  // True when some catalog entry proposes the label (whether or not it resolves).
  bool has(std::string_view label) const { return labels.find(label) != labels.end(); }
};

// A monster type record of the document, ordered by type, package, prefix.
struct MonsterType {
  std::int32_t type = 0;
  std::string package;
  std::string prefix;
  auto operator<=>(const MonsterType&) const = default;
};

// One row of the executable's monster type table.
struct MonsterRow {
  std::string name;
  std::string prefix;
  bool operator==(const MonsterRow&) const = default;
};

using MonsterTable = std::map<std::int32_t, MonsterRow>;

// What the document's parts share while it is built.
struct ConfigContext {
  ConfigContext(const CatalogIndex& index, std::filesystem::path data_dir,
                const formats::ElfFile& executable)
      : index(index), data_dir(std::move(data_dir)), executable(executable) {}

  const CatalogIndex& index;
  std::filesystem::path data_dir;
  const formats::ElfFile& executable;
  nlohmann::json packages = nlohmann::json::object();  // key -> package object
  std::set<MonsterType> monsters;
  std::optional<MonsterTable> monster_table;  // read from the executable once, by the first level
};

namespace config {

// The manifest's "output_file" of every element of its "entries", in order
// ("" where an element has none). Fails with "manifest entries" when the
// manifest has no "entries" array.
ImportResult<std::vector<std::string>> manifest_output_files(const nlohmann::json& manifest);

// The index of the catalog's labels. Fails with "catalog entries" when the
// catalog has no "entries" array and with "catalog index" when an element's
// "index" is not a non-negative integer. Non-string names are skipped.
ImportResult<CatalogIndex> index_catalog(const ArchiveCatalog& catalog,
                                         std::vector<std::string> output_files);

// "wad/<output file>" of the one entry proposing the label. Errors:
// "unknown/ambiguous package label: <label>", "manifest index" (the entry has
// no manifest element), "manifest file name: <name>" (the manifest names a
// file that is not an entry file of "wad").
ImportResult<std::string> resolve_package(const CatalogIndex& index, std::string_view label);

// The package object of a label; the first missing part fails.
ImportResult<nlohmann::json> find_object_files(const CatalogIndex& index, std::string_view label,
                                               bool with_anim);

// {"package", "prefix", "type"} of a monster type record.
nlohmann::json monster_record(const MonsterType& monster);

// Creates the package object (with "anim") under the key, unless the key exists.
ImportResult<> add_package(ConfigContext& context, std::string_view key, std::string_view label);

// The largest file of the data folder that the document's build reads: the
// largest archive entry the extraction writes (the executable's reader
// refuses larger files as well).
inline constexpr std::uint64_t kDataFileLimit = formats::kImporterWadPolicy.max_entry_output;

// A whole file of the data folder; the error is the system's text, or
// "data file size policy exceeded: <path>" above kDataFileLimit.
ImportResult<std::vector<std::uint8_t>> read_data_file(const std::filesystem::path& data_dir,
                                                       std::string_view relative);

// The "audio" object: "banks", "streams", "rom" and, when the data folder
// holds "disc/IRX/ZRQ.IRX", "zrq".
ImportResult<nlohmann::json> audio_table(const CatalogIndex& index,
                                         const std::filesystem::path& data_dir);

// The "movies" object of movie texts such as "MPEG/INTRO.PSS".
nlohmann::json movie_table(std::span<const std::string> movies);

}  // namespace config
}  // namespace zef::install
