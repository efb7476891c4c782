// Slot models: what the level's enemy, item and effect slots show. Every
// frame each slot is hidden, or placed and given a model key; the model
// under the slot is rebuilt only when its key changes, so a steady slot
// costs a transform and a visibility write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zef/client/scene/build_scene.hpp"
#include "zef/client/scene/character_model.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/client/scene/tree_systems.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// One effect slot as the scene reads it.
struct EffectView {
  bool free = true;         // side entry word 0 is 2
  float end_time = 0.0F;    // shown while above 0
  std::uint64_t flags = 0;  // bit 0: placed relative to the parent effect
  std::uint64_t parent = 0;
  std::uint8_t visual = 0;  // 0-4
  std::uint8_t variant = 0;
  std::int32_t monster_type = 0;
  std::uint64_t word = 0;    // player slot, template index or tree index
  std::uint64_t packed = 0;  // rate in bits 16-31, package selector in 48-55
  std::array<std::array<float, 3>, 3> rows{};
  std::array<float, 3> translation{};
  float scale = 1.0F;
  std::array<float, 3> axis_scale{1.0F, 1.0F, 1.0F};
  std::uint32_t start = 0;  // the start time's bits
};

struct EffectTemplate {
  bool valid = false;
  std::uint64_t tree = 0;
  std::uint64_t packed = 0;
};

// How a key's model is found once the key changes.
struct NoModel {};
struct MeshModel {  // the first of the names among the package's meshes
  std::string package;
  std::vector<std::string> names;
};
struct TreeModel {  // tree_node_records of the named tree
  std::string package;
  std::string tree;
};
struct FoundModel {  // find_tree_records over the level's packages
  std::string name;
  bool hide_null1 = false;
};
struct IndexedTree {  // the tree at this index, an empty model without it
  std::string package;
  std::size_t tree = 0;
};
using ModelSource = std::variant<NoModel, MeshModel, TreeModel, FoundModel, IndexedTree>;

struct AttachTree {
  std::string package;
  std::string tree;
  std::uint32_t start = 0;
};

struct SlotModel {
  engine::Transform transform;
  std::optional<std::string> key;
  ModelSource model;
  // On a key change: nothing, attach_effect_tree, or this EffectTree.
  std::variant<std::monostate, AttachTree, EffectTree> tree;
};

struct SlotContext {
  const core::Game& game;
  const PackageStore& store;
  const PlayerCharacters& characters;
  const PackageAssetMap& assets;
  const FrameSetTableMap& frame_sets;
  const ItemAttachments& attachments;
  std::span<const std::string> level_packages;
  std::span<const std::optional<std::string>> monster_packages;
  std::span<const EffectView> effects;
  std::span<const EffectTemplate> templates;
  std::span<const std::string> effect_suffixes;  // three entries
};

// A tree's frames, timing, repeat and package source as one word: bits
// 0-15, 16-31 (the rate), 32-47 and 48-55 (the package selector).
std::uint64_t packed_tree_word(std::uint16_t frames, std::uint16_t timing, std::uint16_t repeat,
                               std::uint8_t source);

// One effect slot's record and node as the slot models read them: what it
// draws (its source) as visual kind 0-4 with its words, its world placement
// and the start time's bits.
EffectView effect_view(const core::EffectSlot& record, const core::EffectNode& node);

// One view per effect slot; the slots never handed out read as free.
std::vector<EffectView> effect_views(const core::Game& game);

// The effect headers as templates (an absent header is not valid).
std::vector<EffectTemplate> effect_templates(const core::Game& game);

// The package a selector (bits 48-55 of a packed tree word) names.
std::optional<std::string> selector_package(const SlotContext& ctx, std::uint8_t selector);

// None: the slot is hidden.
std::optional<SlotModel> enemy_slot_model(const SlotContext& ctx, std::size_t index);
std::optional<SlotModel> item_slot_model(const SlotContext& ctx, std::size_t index);
std::optional<SlotModel> effect_slot_model(const SlotContext& ctx, std::size_t index);

struct SpawnStores {
  client::render::MaterialStore& materials;
  MaterialVariants& variants;
  PendingEmitters& pending;
};

void update_slot_models(engine::World& world, const SlotContext& ctx, SpawnStores spawn);

}  // namespace zef::play
