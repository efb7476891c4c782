// A package's model parts as engine meshes, each paired with a material.
//
// A part uses its texture's material (or the package's base material), or a
// variant of it when it needs a lightmap, a level-of-detail constant or the
// console's vertex lighting. Variants are shared within one call. Parts that
// fail are left out and reported as "object/part: message".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zef/client/render/package_materials.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/formats/objects.hpp"

namespace zef::client::render {

struct PartInput {
  std::uint32_t number = 0;
  std::int16_t texture = 0;
  std::int16_t lightmap = 0;
  std::int16_t lod_k = 0;  // the texture LOD constant K in sixteenths
  formats::ObjectPart geometry;
};

struct ObjectInput {
  std::uint32_t number = 0;
  std::vector<PartInput> parts;
};

struct PackageMeshes {
  std::map<std::uint32_t, std::vector<std::pair<engine::MeshHandle, MaterialHandle>>>
      parts_by_object;
  std::vector<std::string> errors;
};

// A material handle of `package` missing from `materials` is a fault.
PackageMeshes build_package_meshes(std::span<const ObjectInput> objects,
                                   const PackageMaterials& package, MaterialStore& materials,
                                   engine::MeshStore& meshes);

}  // namespace zef::client::render
