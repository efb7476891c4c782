// "config.json": the one file through which the game finds the imported data.
//
// It is derived from the data folder alone (the extraction manifest, the
// catalog, the console executable "disc/SLUS_391.58", the movie folders and
// the extracted level and critter data), so it can be rebuilt at any time
// from an installed data folder. The document holds exactly the keys "audio",
// "base", "catalog", "elf", "levels", "monsters", "movies" and "packages";
// every path in it is relative to the data folder, with "/" between names.
//
// Layout: UTF-8 JSON indented by two blanks, members of every object in
// ascending byte order of their keys, integers only, "/" and non-ASCII text
// written unescaped, no line break after the closing brace. The file is
// written to "config.json.tmp", written through to the disk, then renamed
// over "config.json", so the same data folder always gives the same bytes and
// a failed run leaves any earlier "config.json" in place.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zef/formats/elf.hpp"
#include "zef/install/error.hpp"
#include "zef/install/package_tables.hpp"
#include "zef/install/reference.hpp"

namespace zef::install {

inline constexpr std::string_view kConfigFileName = "config.json";
inline constexpr std::string_view kConfigTempName = "config.json.tmp";
inline constexpr std::string_view kExecutablePath = "disc/SLUS_391.58";

namespace config {

// The realms in the order of the document's levels.
inline constexpr std::string_view kRealmOrder = "LABCDEFGHIJKS";

// The movie texts ("MPEG/INTRO.PSS") of "disc/MPEG" and then "disc/MPEG2",
// each folder's sorted in byte order. Folders that cannot be listed give none.
std::vector<std::string> movie_list(const std::filesystem::path& data_dir);

// The document. The first error ends the build and is returned unchanged.
ImportResult<nlohmann::json> build_config(const std::filesystem::path& data_dir,
                                          const CatalogIndex& index,
                                          const formats::ElfFile& executable,
                                          std::span<const std::string> movies);

// The document's bytes.
std::string config_text(const nlohmann::json& document);

// The document of the data folder, built from its manifest, catalog,
// executable and movies.
ImportResult<nlohmann::json> data_folder_config(const std::filesystem::path& data_dir,
                                                const ArchiveCatalog& catalog);

// Builds the document of the data folder (during an install, the staging
// folder) and writes "config.json" there.
ImportResult<> write_config(const std::filesystem::path& data_dir, const ArchiveCatalog& catalog);

}  // namespace config
}  // namespace zef::install
