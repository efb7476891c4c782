// Systems that keep animated scene models in step with the game state:
// rebuild_select_rigs reloads a player's character while the in-level
// character select changes its look, and pose_item_trees poses the item
// models of the item slots on their animation trees, shows the frame of
// each frame node and publishes each item's attachment matrix.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zef/client/present/texmod_eval.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/level_data.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Item-instance index to the matrix of its model's "NULL1" node (a
// resource; refilled every frame).
struct ItemAttachments {
  std::map<std::size_t, engine::Mat4> matrices;
};

// The item models' tree and texture-modifier lookups by model name, misses
// included. They hold only while the package map keeps the names they were
// made with: a package loaded later may hold a model that was missed.
struct ItemTreeCache {
  std::set<std::string> packages;
  std::map<std::string, std::optional<std::pair<std::string, std::size_t>>> trees;
  std::map<std::string, std::vector<TexmodItem>> texmods;
};

// The OFrame frame of an item at frame position `t` of `sequence`: t + 0.5
// saturated to 32 bits (not-a-number gives 0), counted from the end in a
// reversed sequence.
std::int32_t item_frame(const formats::AnimTree& tree, std::uint32_t sequence, float t);

struct ItemPoseInputs {
  std::span<const std::optional<core::ItemAnimEntry>> anims;  // per item slot
  std::span<const std::string> level_packages;
  const PackageMap& packages;
  const PackageAssetMap& assets;
  client::render::MaterialStore& materials;
  LookOverrides& looks;
};

void pose_item_trees(engine::World& world, const ItemPoseInputs& in, ItemTreeCache& cache,
                     ItemAttachments& attachments);

// (player slot, appearance) pairs whose load failed; never retried.
struct SelectRigFailures {
  std::vector<std::pair<std::size_t, Appearance>> failed;
};

struct RigRebuildInputs {
  const LevelData& level;
  PlayerCharacters& characters;
  PackageStore& store;
  PackageAssetMap& assets;
  AssetStores& stores;
};

// Rebuilds the character of every player whose look changed while the
// select is open; `message` gets "player {} model: {}" on a failed load.
void rebuild_select_rigs(engine::World& world, core::Game& game, bool select_open,
                         std::string& message, RigRebuildInputs in, SelectRigFailures& failures);

}  // namespace zef::play
