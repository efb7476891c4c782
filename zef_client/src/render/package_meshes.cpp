/*
 * Builds a mesh for each object part and pairs it with a material from PackageMaterials. A part
 * that needs a lightmap, a mip bias or lighting in place of vertex colours gets a modified copy of
 * its material, and parts with the same needs share that copy. Parts that fail to build are
 * reported in the errors and left out.
 */
#include "zef/client/render/package_meshes.hpp"

#include <optional>
#include <tuple>

#include "zef/base/fault.hpp"
#include "zef/client/render/part_mesh.hpp"

namespace zef::client::render {

PackageMeshes build_package_meshes(std::span<const ObjectInput> objects,
                                   const PackageMaterials& package, MaterialStore& materials,
                                   engine::MeshStore& meshes) {
  using VariantKey = std::tuple<std::optional<std::uint16_t>, std::uint16_t, bool, std::int16_t>;
  // Lives for one call, so variants are shared between the objects of that call but not across
  // calls.
  std::map<VariantKey, MaterialHandle> variants;
  PackageMeshes out;
  for (const ObjectInput& object : objects) {
    std::vector<std::pair<engine::MeshHandle, MaterialHandle>> parts;
    for (const PartInput& part : object.parts) {
      auto built = build_part_mesh(part.geometry);
      if (!built) {
        out.errors.push_back(std::to_string(object.number) + "/" + std::to_string(part.number) +
                             ": " + built.error());
        // The object keeps its other parts, so a position in its list need not equal the part
        // number. If all parts fail, the object still gets an empty list.
        continue;
      }
      const auto texture = static_cast<std::uint16_t>(part.texture);
      const auto found = package.materials.find(texture);
      const MaterialHandle material =
          found != package.materials.end() ? found->second : package.base_material;

      std::optional<std::uint16_t> lightmap_number;
      std::optional<engine::ImageHandle> lightmap;
      const auto lm = package.lightmaps.find(static_cast<std::uint16_t>(part.lightmap));
      // A lightmap needs both an image under its number and a second UV set in the mesh; without
      // either, the part is treated as having none.
      if (lm != package.lightmaps.end() && built->mesh.uv1.has_value()) {
        lightmap_number = lm->first;
        lightmap = lm->second;
      }
      const bool no_colour = !built->has_colours && !lightmap;
      const bool mipmapped = package.mipmapped.contains(texture);
      // Without mipmaps lod_k has no effect, so it is zeroed to let parts that differ only in it
      // share a variant.
      const std::int16_t k = mipmapped ? part.lod_k : std::int16_t{0};

      MaterialHandle chosen = material;
      if (lightmap || k != 0 || no_colour) {
        const VariantKey key{lightmap_number, texture, no_colour, k};
        const auto cached = variants.find(key);
        if (cached != variants.end()) {
          chosen = cached->second;
        } else {
          const GsMaterial* base = materials.get(material);
          ZEF_ASSERT(base != nullptr, "base material");
          // Changes go to a copy, because the original is shared with other parts.
          GsMaterial variant = *base;
          if (lightmap) {
            variant.lightmap_texture = lightmap;
            variant.params.options[1] = 1.0f;
          }
          if (mipmapped) {
            // lod_k counts in sixteenths: -24 becomes -1.5.
            variant.params.scale[2] = static_cast<float>(part.lod_k) / 16.0f;
            variant.params.scale[3] = 1.0f;
          }
          // With neither vertex colours nor a lightmap the part is lit; a base material that is
          // already lit stays so.
          variant.lit = variant.lit || no_colour;
          chosen = materials.add(std::move(variant));
          variants.emplace(key, chosen);
        }
      }
      parts.emplace_back(meshes.add(std::move(built->mesh)), chosen);
    }
    out.parts_by_object[object.number] = std::move(parts);
  }
  return out;
}

}  // namespace zef::client::render
