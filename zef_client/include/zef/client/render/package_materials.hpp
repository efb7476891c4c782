// A package's textures as engine images and console-style materials.
//
// Lightmap entries (format 146) become lightmap images; every other entry is
// decoded (on worker threads) into an image and one material, or gets the
// magenta placeholder when it cannot be decoded. Store work runs afterwards
// on the calling thread, in entry order. Bad data never fails the call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "zef/client/textures/decode_workers.hpp"
#include "zef/client/render/gs_material.hpp"
#include "zef/engine/asset_store.hpp"
#include "zef/formats/animation.hpp"

namespace zef::client::render {

using MaterialStore = engine::AssetStore<GsMaterial>;
using MaterialHandle = engine::AssetHandle<GsMaterial>;

inline constexpr std::uint8_t kLightmapFormat = 146;

struct PackageMaterials {
  std::vector<std::uint32_t> missing;
  MaterialHandle base_material{};
  std::map<std::uint16_t, MaterialHandle> materials;
  std::map<std::string, engine::ImageHandle> images_by_name;
  std::map<std::string, std::uint16_t> numbers_by_name;
  std::map<std::uint16_t, engine::ImageHandle> images;
  std::map<std::uint16_t, engine::ImageHandle> lightmaps;
  std::set<std::uint16_t> mipmapped;
};

struct PackageTextures {
  std::span<const TextureEntry> entries;
  std::span<const formats::TexDef> records;
  std::span<const std::uint8_t> textures;
  std::span<const formats::TexmodEntry> texmods;
};

// What the process's state gives by default.
struct MaterialBuildOptions {
  bool sharp = false;
  std::uint16_t anisotropy = 1;
  // None or 1: decode on the calling thread.
  std::optional<std::size_t> threads;
  std::shared_ptr<engine::gpu::Buffer> lights;
  DecodeTexture decode;
  bool no_dither = false;
  bool frame_log = false;
};

// With the process's filter mode, texture pack, threads, switches and
// point-light buffer (a fault when it does not exist yet).
PackageMaterials build_package_materials(const PackageTextures& package, engine::ImageStore& images,
                                         MaterialStore& materials);
PackageMaterials build_package_materials(const PackageTextures& package, engine::ImageStore& images,
                                         MaterialStore& materials,
                                         const MaterialBuildOptions& options);

}  // namespace zef::client::render
