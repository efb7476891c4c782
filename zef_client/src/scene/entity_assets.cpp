#include "zef/client/scene/entity_assets.hpp"

#include <algorithm>
#include <vector>

#include "zef/engine/assets.hpp"
#include "zef/engine/meshes.hpp"

namespace zef::play {

void own_material(engine::World& world, engine::Entity owner,
                  client::render::MaterialHandle material) {
  world.init_resource<EntityAssets>().owners[owner].materials.push_back(material);
}

void own_mesh(engine::World& world, engine::Entity owner, engine::MeshHandle mesh) {
  world.init_resource<EntityAssets>().owners[owner].meshes.push_back(mesh);
}

void free_owned_material(engine::World& world, client::render::MaterialStore& materials,
                         engine::Entity owner, client::render::MaterialHandle material) {
  if (auto* owned = world.get_resource_mut<EntityAssets>()) {
    if (const auto entry = owned->owners.find(owner); entry != owned->owners.end()) {
      std::erase(entry->second.materials, material);
    }
  }
  materials.remove(material);
}

void free_gone_entity_assets(engine::World& world) {
  auto* materials = world.get_resource_mut<client::render::MaterialStore>();
  auto* owned = world.get_resource_mut<EntityAssets>();
  if (owned != nullptr) {
    auto* meshes = world.get_resource_mut<engine::MeshStore>();
    auto* images = world.get_resource_mut<engine::ImageStore>();
    for (auto entry = owned->owners.begin(); entry != owned->owners.end();) {
      if (world.contains(entry->first)) {
        ++entry;
        continue;
      }
      const OwnedAssets& assets = entry->second;
      if (meshes != nullptr) {
        for (engine::MeshHandle h : assets.meshes) meshes->remove(h);
      }
      if (materials != nullptr) {
        for (client::render::MaterialHandle h : assets.materials) materials->remove(h);
      }
      if (images != nullptr) {
        for (engine::ImageHandle h : assets.images) images->remove(h);
      }
      entry = owned->owners.erase(entry);
    }
  }
  auto* variants = world.get_resource_mut<MaterialVariants>();
  if (variants != nullptr && materials != nullptr) prune_material_variants(*variants, *materials);
}

void prune_material_variants(MaterialVariants& variants,
                             client::render::MaterialStore& materials) {
  // A variant of a variant goes on the next pass.
  for (bool removed = true; removed;) {
    removed = false;
    for (auto entry = variants.materials.begin(); entry != variants.materials.end();) {
      const client::render::MaterialHandle base = std::get<0>(entry->first);
      const client::render::MaterialHandle made = entry->second;
      if (materials.contains(base) && materials.contains(made)) {
        ++entry;
        continue;
      }
      if (made != base && materials.remove(made)) removed = true;
      entry = variants.materials.erase(entry);
    }
  }
}

}  // namespace zef::play
