// Critter figures: each CritterSlot entity shows the animated model of the
// critter in its slot of the game's critter table.
//
// A slot whose critter is gone or hidden is hidden (its parts stay), and so
// is a chain member's: the chain shares its head's model, whose figure draws
// the members' nodes too. The
// parts (figure_parts.hpp) are built again only when the slot holds another
// model (critter set and TYPE record) or the critter's list of broken nodes
// changed length; a change of its left-out nodes alone keeps them. Each
// part's meshes take the material copy of its node's parameter. The
// package is the level's own for the critter set, else the tree's model
// name; a package that is not loaded leaves the figure without parts until
// the model changes. Each game step the parts are posed once from the
// critter's node matrices over its record's matrix (the axes times its
// scale); several frames within one step leave them untouched. The model's
// texture modifiers (kept per set and tree) run every frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zef/client/present/texmod_eval.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The texture modifiers of each (critter set, tree index), made on first
// use and kept for the run (an engine resource).
struct CritterTexmods {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<TexmodItem>> lists;
};

// The critter's model: its set, the tree its TYPE record links to (the
// tree's caption names the model's package) and that tree's index.
struct CritterModel {
  const core::CritterType& set;
  const formats::AnimTree& tree;
  std::uint64_t tree_index = 0;
};

// None when the critter's TYPE record links no tree.
std::optional<CritterModel> model_of(const core::Game& game, const core::CritterInstance& c);

struct CritterFigureInputs {
  const core::Game& game;
  std::uint64_t step = 0;  // game steps run
  // Per critter set, the level's own package for it.
  std::span<const std::optional<std::string>> set_packages;
  const PackageAssetMap& assets;
  LookOverrides& looks;
  CritterTexmods& texmods;
  // The parts' material copies with their nodes' parameters.
  client::render::MaterialStore& materials;
  MaterialVariants& variants;
};

// The material parameter of each node of the critter's model: the TYPE
// record's count (i16 at 280) of NODE records from its first (i16 at 282);
// each NODE record gives its parameter (u16 at 22) to its start node (i16 at
// 20) and that node's subtree, later records over earlier ones. A start node
// that is negative or not in the tree gives nothing.
std::map<std::uint64_t, std::uint16_t> critter_material_params(const CritterModel& model,
                                                               const core::CritterInstance& c);

void sync_critter_slots(engine::World& world, const CritterFigureInputs& in);

}  // namespace zef::play
