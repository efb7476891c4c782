// Animated model trees: the effect models (EffectTree) and the enemy slot
// models (Slot) posed each frame, their frame parts (OFrame) shown only on
// their row and frame, their texture modifiers evaluated, and the effect's
// fade, tint, brightness and depth offset filed in the frame's looks. These
// systems spawn nothing: a missing package, tree or pose skips the entity.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/present/texmod_eval.hpp"
#include "zef/client/scene/effect_trees.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Texture-modifier lists by (model name, tree index), made on first use and
// kept for the run (an engine resource).
struct TexmodCache {
  std::map<std::pair<std::string, std::size_t>, std::vector<TexmodItem>> lists;
};

const std::vector<TexmodItem>& cached_texmods(TexmodCache& cache, const std::string& model,
                                              std::size_t tree,
                                              const client::LoadedPackage& package);

// Places the children of `parent` that have a TreeNodeIdx inside the pose on
// their node's matrix, applies the frame-part rule (marking visibility
// changed), and returns the placed (child, node) pairs.
std::vector<TexmodTarget> pose_tree_children(engine::World& world, engine::Entity parent,
                                             std::span<const engine::Mat4> pose, std::uint64_t row,
                                             std::int32_t frame);

// One effect side entry as the effect models read it.
struct EffectLook {
  bool free = true;
  std::uint8_t fade_flag = 0;
  std::int32_t fade = 0;  // 0-255
  std::uint8_t tint_flag = 0;
  std::array<std::uint8_t, 4> tint{};
  std::uint8_t bright_flag = 0;
  std::int32_t brightness = 0;  // added / 255
  std::int16_t zmod = 0;        // 0: none
};

// An effect node's look: its alpha as the fade, its tint (0xRRGGBB, low byte
// first), its optional word as the brightness and its draw level
// as the depth offset.
EffectLook effect_look(const core::EffectNode& node);

// One look per effect slot; the slots never handed out read as free.
std::vector<EffectLook> effect_looks(const core::Game& game);

struct ModelTreeInputs {
  const PackageMap& packages;
  const PackageAssetMap& assets;
};

// Every shown EffectTree whose package has animation data, at animation
// clock `clock` (game seconds). `zmod_off`: ZEF_NO_ZMOD.
void update_effect_trees(engine::World& world, const ModelTreeInputs& in, float clock,
                         std::span<const EffectLook> looks_of, bool zmod_off, TexmodCache& cache,
                         LookOverrides& looks);

// Poses the models of the shown enemy slots from the game's enemy animation
// list: "T" model ":" tree keys pose their children and evaluate their
// texture modifiers; other models (frame sets) only evaluate the texture
// modifiers of the enemy type's tree, on every mesh below the slot.
void pose_slot_models(engine::World& world, const ModelTreeInputs& in, const core::Game& game,
                      const PackageStore& store, TexmodCache& cache, LookOverrides& looks);

}  // namespace zef::play
