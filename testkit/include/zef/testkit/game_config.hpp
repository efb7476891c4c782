// A data folder as the game program reads it, laid out like an install
// leaves it: "config.json" with "base" "config", the catalog copy
// "catalog.json", the extracted entries under "wad/" with "wad/manifest.json",
// the executable under "disc/", one WDATA file per realm (the tower's level
// record names the movie "INTRO"), a worlds file, the audio table and the
// monster package's animation.
#pragma once

#include <cstddef>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace zef::testkit {

// Writes the folder's files except "config.json" and returns the document:
// `levels` levels, the first in the tower (world 13), the others spread over
// realms of ten levels that share one WDATA file each.
nlohmann::json write_game_data(const std::filesystem::path& dir, std::size_t levels = 2);

// Writes the document as "config.json" (indented like the importer's) and
// returns its path.
std::filesystem::path write_config(const std::filesystem::path& dir,
                                   const nlohmann::json& document);

}  // namespace zef::testkit
