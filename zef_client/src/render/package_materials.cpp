/*
 * Turns a package's texture entries into images and materials, keyed by texture number for
 * build_package_meshes to look up. The short build_package_materials gathers its options from
 * process-wide state and the environment, so the point-light buffer must exist before it runs. The
 * full one pairs entries with records, decodes them in one batch, then adds an image and a
 * material for each entry that is not a lightmap. A last pass raises the alpha mode of texmod base
 * textures, which has to happen before build_package_meshes copies those materials into variants.
 */
#include "zef/client/render/package_materials.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "zef/client/textures/decode_texture.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/client/textures/texfilter.hpp"
#include "zef/client/textures/texfilter_images.hpp"
#include "zef/client/textures/texture_pack.hpp"
#include "zef/formats/objects.hpp"

namespace zef::client::render {

namespace {

// Offset, format and both dimensions must all agree. Several records can match one entry, which is
// why the caller collects a list.
bool matches(const formats::TexDef& record, const TextureEntry& entry) {
  return record.payload_offset == entry.data_offset && record.format == entry.format &&
         record.size_a == entry.width && record.size_b == entry.height;
}

engine::ImageSampler lightmap_sampler() {
  engine::ImageSampler s;
  s.address_u = s.address_v = s.address_w = engine::gpu::AddressMode::Repeat;
  s.mag_filter = s.min_filter = s.mipmap_filter = engine::gpu::Filter::Linear;
  s.lod_min_clamp = 0.0f;
  s.lod_max_clamp = 32.0f;
  s.anisotropy_clamp = 1;
  return s;
}

// The 4-bit values as v x 8 in one channel.
engine::ImageAsset lightmap_image(const TextureEntry& entry, std::span<const std::uint8_t> values) {
  std::vector<std::uint8_t> levels;
  levels.reserve(values.size());
  // The largest 4-bit value, 15, becomes 120, which an R8Unorm sample reads as about 0.47, not 1.
  for (std::uint8_t v : values) levels.push_back(static_cast<std::uint8_t>(v * 8));
  return {.data = std::move(levels),
          .width = entry.width,
          .height = entry.height,
          .mip_level_count = 1,
          .sampler = lightmap_sampler(),
          .format = engine::gpu::Format::R8Unorm};
}

// Borrows the object bitmap reader by copying the entry's fields into an ObjectBitmap. A failed
// read loses its error text here. The caller then leaves the number out of the lightmaps, without
// a placeholder and without listing it as missing.
std::optional<std::vector<std::uint8_t>> read_lightmap(const TextureEntry& entry,
                                                       std::span<const std::uint8_t> textures) {
  formats::ObjectBitmap bitmap;
  bitmap.data_offset = entry.data_offset;
  bitmap.size_a = entry.width;
  bitmap.size_b = entry.height;
  bitmap.format = entry.format;
  auto values = formats::objects::read_bitmap(bitmap, textures);
  if (!values) return std::nullopt;
  return std::move(*values);
}

GsMaterial textured(const std::shared_ptr<engine::gpu::Buffer>& lights, engine::ImageHandle image,
                    AlphaMode mode) {
  GsMaterial m = GsMaterial::create({1, 1, 1, 1}, mode, lights);
  // The first option goes with the base texture, just as build_package_meshes sets the second one
  // when it adds a lightmap.
  m.params.options = {1, 0, 0, 0};
  m.base_texture = image;
  m.key.cull_back = true;
  return m;
}

AlphaMode mode_of(AlphaClass alpha) {
  switch (alpha) {
    case AlphaClass::Cutout:
      return {AlphaModeKind::Mask, 0.5f};
    case AlphaClass::Translucent:
      return {AlphaModeKind::Blend};
    default:
      return {AlphaModeKind::Opaque};
  }
}

}  // namespace

PackageMaterials build_package_materials(const PackageTextures& package, engine::ImageStore& images,
                                         MaterialStore& materials) {
  MaterialBuildOptions options;
  options.sharp = texfilter::is_sharp();
  options.anisotropy = texfilter::sharp_anisotropy();
  // A texture dump forces decoding onto one thread; otherwise usable_threads() decides.
  options.threads = texture_pack::dump_active() ? std::optional<std::size_t>(1) : usable_threads();
  options.lights = point_light_buffer();
  options.decode = texture_decoder();
  // Only the presence of these variables counts, so ZEF_NO_DITHER=0 turns dithering off as well.
  options.no_dither = std::getenv("ZEF_NO_DITHER") != nullptr;
  options.frame_log = std::getenv("ZEF_FRAME_LOG") != nullptr;
  return build_package_materials(package, images, materials, options);
}

PackageMaterials build_package_materials(const PackageTextures& package, engine::ImageStore& images,
                                         MaterialStore& materials,
                                         const MaterialBuildOptions& options) {
  const auto entries = package.entries;
  // Holds pointers into package.records, so the records must stay where they are until this
  // function returns.
  std::vector<std::vector<const formats::TexDef*>> matched(entries.size());
  std::vector<std::optional<std::string>> labels(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Lightmaps are read by read_lightmap further down, so they get no match and no label.
    if (entries[i].format == kLightmapFormat) continue;
    for (const formats::TexDef& record : package.records) {
      if (matches(record, entries[i])) matched[i].push_back(&record);
    }
    // With several matches the first record's name serves as the label.
    if (!matched[i].empty()) labels[i] = matched[i].front()->name;
  }

  const auto start = std::chrono::steady_clock::now();
  const DecodeJob job{package.records, package.textures, entries, labels, options.sharp};
  std::vector<DecodeResult> decoded = decode_textures(job, options.decode, options.threads);
  if (options.frame_log) {
    // The time covers decoding only, not the matching above or the image creation below. The count
    // includes lightmap entries.
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "PERF materials_for records %zu ms %.1f\n", entries.size(), ms.count());
  }

  PackageMaterials out;
  std::map<std::uint16_t, AlphaClass> classes;
  const float dither = options.no_dither ? 0.0f : 1.0f;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TextureEntry& entry = entries[i];
    // Maps are keyed by the low 16 bits of the number. If a number repeats, the later entry
    // replaces the earlier one in the number maps, while the name maps keep the first because they
    // use try_emplace.
    const auto number = static_cast<std::uint16_t>(entry.number);
    if (entry.format == kLightmapFormat) {
      if (auto values = read_lightmap(entry, package.textures)) {
        out.lightmaps[number] = images.add(lightmap_image(entry, *values));
      }
      continue;
    }
    // A name leads to a number only when exactly one record matches. This comes before the decode
    // check, so an entry that fails to decode can still be found by name.
    if (matched[i].size() == 1) out.numbers_by_name.try_emplace(matched[i].front()->name, number);
    if (decoded[i]) {
      DecodedTexture& texture = *decoded[i];
      const std::uint64_t value = texfilter::make_entry(texture.source_levels, entry.flags);
      std::vector<std::uint8_t> data;
      // The mip levels lie back to back in one byte vector, in decode order, and the level count
      // passed below has to agree with them.
      for (const auto& level : texture.levels) data.insert(data.end(), level.begin(), level.end());
      const engine::ImageHandle image =
          images.add({std::move(data), texture.width, texture.height,
                      static_cast<std::uint32_t>(texture.levels.size()),
                      texfilter::sampler_for(value, options.sharp, options.anisotropy)});
      // The value registered for the image is the same one its sampler was built from, so the two
      // must be changed together.
      texfilter::register_images(texfilter::to_image_id(image), value);
      classes[number] = texture.alpha_class;
      // build_package_meshes applies a part's lod_k only to numbers in this set.
      if (texture.source_levels > 1) out.mipmapped.insert(number);
      out.images_by_name.try_emplace(matched[i].front()->name, image);
      out.images[number] = image;
      GsMaterial material = textured(options.lights, image, mode_of(texture.alpha_class));
      material.params.extra[3] = dither;
      out.materials[number] = materials.add(std::move(material));
    } else {
      // An entry that failed to decode still gets a 1x1 image and a blended material, so its
      // number resolves like the others. It gets no alpha class, so the texmod pass below ignores
      // it both as a base and as a frame.
      out.missing.push_back(entry.number);
      const std::uint64_t value = texfilter::make_entry(1, entry.flags);
      const engine::ImageHandle image =
          images.add({std::vector<std::uint8_t>{0xFF, 0x00, 0xCC, 0x80}, 1, 1, 1,
                      texfilter::sampler_for(value, options.sharp, options.anisotropy)});
      texfilter::register_images(texfilter::to_image_id(image), value);
      out.images[number] = image;
      out.materials[number] =
          materials.add(textured(options.lights, image, {AlphaModeKind::Blend}));
    }
  }

  // Gives a base texture the highest alpha class found among its frames. With base 10, first 20
  // and pair[0] of -3, textures 20, 21 and 22 are examined; if the highest of them ranks above the
  // class of 10, material 10 takes that mode. A frame count of 0 changes nothing.
  for (const formats::TexmodEntry& texmod : package.texmods) {
    const std::int32_t base = texmod.values[0];
    const std::int32_t first = texmod.values[1];
    // Numbers outside 16 bits are skipped, since the casts below would wrap them onto unrelated
    // textures. The loop bound on first + k guards the same limit.
    if (base < 0 || base > 0xFFFF || first < 0 || first > 0xFFFF) continue;
    const int frames = std::abs(static_cast<int>(texmod.pair[0]));
    std::optional<AlphaClass> highest;
    for (int k = 0; k < frames && first + k <= 0xFFFF; ++k) {
      const auto found = classes.find(static_cast<std::uint16_t>(first + k));
      if (found != classes.end() && (!highest || found->second > *highest)) highest = found->second;
    }
    const auto base_class = classes.find(static_cast<std::uint16_t>(base));
    const auto base_material = out.materials.find(static_cast<std::uint16_t>(base));
    if (!highest || base_class == classes.end() || *highest <= base_class->second ||
        base_material == out.materials.end()) {
      continue;
    }
    // Edited in place, so handles already stored in out.materials see the new mode.
    GsMaterial* material = materials.get_mut(base_material->second);
    if (material == nullptr) continue;
    material->alpha_mode = mode_of(*highest);
    // Written back so that a later texmod compares against the raised class. Repeated entries for
    // one base can therefore only raise it, never lower it.
    base_class->second = *highest;
  }

  // Untextured stand-by for parts whose texture number has no material.
  GsMaterial base = GsMaterial::create({1.0f, 0.0f, 0.8f, 1.0f}, {}, options.lights);
  base.key.cull_back = true;
  out.base_material = materials.add(std::move(base));
  return out;
}

}  // namespace zef::client::render
