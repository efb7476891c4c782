// Assets that the scene's frame systems make for single entities of the
// level (an emitter's mesh and particle material, the streak mesh and its
// material, the see-through copies): each is filed under its entity in
// EntityAssets (an engine resource) and freed once the entity is gone, so
// that they go with the level or the model they belong to.
// prune_material_variants keeps the shared variant cache in step with the
// store: a variant goes with its base.
#pragma once

#include <map>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// Entity to the assets made for it.
struct EntityAssets {
  std::map<engine::Entity, OwnedAssets> owners;
};

void own_material(engine::World& world, engine::Entity owner,
                  client::render::MaterialHandle material);
void own_mesh(engine::World& world, engine::Entity owner, engine::MeshHandle mesh);
// Frees one material filed under the entity now.
void free_owned_material(engine::World& world, client::render::MaterialStore& materials,
                         engine::Entity owner, client::render::MaterialHandle material);

// Frees what is filed under entities the world no longer holds, then
// prunes the world's MaterialVariants.
void free_gone_entity_assets(engine::World& world);

// Drops the entries whose base or variant the store no longer holds; the
// variant of a base that went is freed with it.
void prune_material_variants(MaterialVariants& variants, client::render::MaterialStore& materials);

}  // namespace zef::play
