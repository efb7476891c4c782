// The console's shadow models under enemies and critters, and the shared
// spawn of a model's meshes under an entity.
//
// `sync_enemy_shadows` keeps one EnemyShadowNode per enemy slot whose shadow
// entry is in use: it spawns missing ones under the mirror root, moves,
// shows and shades the kept ones, and despawns those whose enemy is gone or
// changed type or shadow size. `sync_critter_shadows` keeps one
// CritterShadow per critter slot with its shadow flag. Both hide their
// shadows while the shadow maps are on, and a missing package or object only
// postpones a spawn to a later frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/commands.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Option word and parameter of the shadow models' material copies.
inline constexpr std::uint32_t kShadowOptions = 0x880;
inline constexpr std::uint16_t kShadowParam = 0xFFE0;

struct EnemyShadowNode {
  std::uint64_t slot = 0;
  std::int32_t type = 0;  // the enemy's type at spawn
  std::uint8_t size = 0;  // the shadow size number at spawn
};

struct CritterShadow {
  std::uint64_t slot = 0;
};

// "SHADOW", the size number, "L1".
std::string shadow_object_name(std::uint64_t size);

// Queues one child of `parent` per mesh, with an identity transform and the
// material `material_of` gives for the mesh's own.
template <class MaterialOf>
void spawn_mesh_children(engine::Commands& commands, engine::Entity parent,
                         std::span<const MeshPart> parts, MaterialOf&& material_of);

// The first entity with MirrorRoot, and whether it is the only one.
struct AnchorLookup {
  std::optional<engine::Entity> first;
  bool single = false;
};
AnchorLookup find_anchor(engine::World& world);

struct EnemyShadowInputs {
  const core::Game& game;
  const PackageStore& store;  // the enemy-type map
  const PackageAssetMap& assets;
  bool shadow_maps = false;   // the shadows setting
  bool switched_off = false;  // ZEF_NO_ENEMY_SHADOWS
};

void sync_enemy_shadows(engine::World& world, const EnemyShadowInputs& in,
                        client::render::MaterialStore& materials, MaterialVariants& variants,
                        LookOverrides& looks);

// One critter slot as the shadow system reads it.
struct CritterShadowView {
  bool empty = true;
  std::uint8_t flag = 0;  // bit 0 keeps a shadow; any bit lets one spawn
  std::uint64_t size = 0;
  Float3 position{};
  float scale = 1.0F;
  std::uint64_t type = 0;              // the critter type
  std::optional<std::string> package;  // the type's model package, if any
};

// The critter table as views: the shadow is the anchor point (mode 1 a
// valid one), its size number and scale the slot's, the package the caption
// of the critter's model tree.
std::vector<CritterShadowView> critter_shadow_views(const core::Game& game);

struct CritterShadowInputs {
  std::span<const CritterShadowView> critters;
  // Per critter type, the package the level names for it.
  std::span<const std::optional<std::string>> level_packages;
  const PackageAssetMap& assets;
  bool shadow_maps = false;
};

void sync_critter_shadows(engine::World& world, const CritterShadowInputs& in,
                          client::render::MaterialStore& materials, MaterialVariants& variants);

template <class MaterialOf>
void spawn_mesh_children(engine::Commands& commands, engine::Entity parent,
                         std::span<const MeshPart> parts, MaterialOf&& material_of) {
  for (const MeshPart& part : parts) {
    commands
        .spawn(engine::Mesh3d{part.mesh},
               engine::MeshMaterial3d<client::render::GsMaterial>{material_of(part.material)},
               engine::Transform{}, engine::Visibility::kInherited,
               engine::VisibilityClass::of<engine::Mesh3d>())
        .set_parent(parent);
  }
}

}  // namespace zef::play
