// The scene build at game start: the mirror root, the level scene under it
// ("#LEVEL" in the package asset map), the players' rigs, the assets of
// every loaded package, the frame-set tables of the packages that need them
// and the texture animations of the scene's packages. Packages already in
// the maps are reused.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/level_data.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/engine/commands.hpp"

namespace zef::play {

struct FrameSetElement {
  std::int16_t param = 0;
  std::vector<std::string> objects;
  bool operator==(const FrameSetElement&) const = default;
};

// Tree name to the frame sets of its first frame node.
using FrameSetTables = std::map<std::string, std::vector<FrameSetElement>>;

// Package name to its tables (an engine resource).
struct FrameSetTableMap {
  std::map<std::string, FrameSetTables> packages;
};

FrameSetTables index_frame_sets(const client::LoadedPackage& package);

// The level's package names, then each player's model package, without
// repeats.
std::vector<std::string> scene_package_names(const LevelData& level,
                                             const PlayerCharacters& characters);

struct SceneInputs {
  std::uint64_t item_slots = 0;  // the game state's item instances
  const LevelData& level;
  const PlayerCharacters& characters;
  PackageStore& store;
  PackageAssetMap& assets;
  FrameSetTableMap& frame_sets;
  AssetStores& stores;
  // When given: files what each build adds, and frees the level and rig
  // assets of an earlier build once the new ones stand.
  SceneAssetOwners* owners = nullptr;
};

// Queues the whole scene; returns the mirror root.
engine::Entity build_scene(engine::Commands& commands, SceneInputs inputs);

}  // namespace zef::play
