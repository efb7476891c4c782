// The level data record: what level-data loading reads for one level and the
// scene building reads back (catalog, executable, WORLDS file, the level's
// package, the per-class missile descriptions and class data blocks).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/client/config/catalog.hpp"
#include "zef/client/hd/packages.hpp"
#include "zef/formats/world.hpp"

namespace zef::play {

struct LevelData {
  client::CatalogIndex catalog;
  std::vector<std::uint8_t> executable;
  std::optional<formats::World> world;  // absent when the level has none
  std::vector<std::uint8_t> world_bytes;
  client::LoadedPackage package;
  std::vector<std::string> package_names;  // the level's packages, in order
  // One byte string per class number.
  std::vector<std::vector<std::uint8_t>> missile_descs;
  // Per class: its PDAT block and its two extra data blocks.
  std::vector<std::vector<std::uint8_t>> pdat_blocks;
  std::vector<std::array<std::vector<std::uint8_t>, 2>> extra_blocks;
  std::vector<std::string> player_clip_names;
};

}  // namespace zef::play
