/*
 * Brings the images in the store into line with the filter mode by changing their samplers and mip
 * levels. set_filter_mode stores the mode and walks the registry's entries; needs_update compares
 * an image with what its entry and the mode ask for, and apply_to_image makes the change. Marks in
 * an entry narrow this: an exempt image gets just a sampler, and one that keeps its levels gets no
 * generated ones. mark_images sets the marks, and forget_freed_images drops the entries of freed
 * images.
 */
#include "zef/client/textures/texfilter_images.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "zef/client/textures/decode_workers.hpp"

namespace zef::client::texfilter {
namespace {

constexpr std::uint16_t kClampU = 0x0004;
constexpr std::uint16_t kClampV = 0x0008;
// Cuts nothing off: sizes of 32 bits give at most 32 levels, the last of them numbered 31.
constexpr float kAllLevels = 32.0f;

bool exempt(std::uint64_t entry) {
  return (entry & kExemptMark) != 0;
}
bool keeps_levels(std::uint64_t entry) {
  return (entry & kKeepLevelsMark) != 0;
}
// An entry that says 0 levels still stands for the first one, so the size sums in apply_to_image
// never start from nothing.
std::uint32_t console_levels(std::uint64_t entry) {
  return std::max(1U, entry_levels(entry));
}

// Queues the Modified event and updates the image, when it needs it.
void update(engine::ImageStore& images, ImageId id, std::uint64_t entry, bool sharp,
            std::uint16_t anisotropy) {
  // Looks through get first and calls get_mut just when something differs, so that an image
  // already in order is not reported as modified.
  const engine::ImageAsset* image = images.get(to_handle(id));
  if (image == nullptr || !needs_update(*image, entry, sharp, anisotropy)) return;
  apply_to_image(*images.get_mut(to_handle(id)), entry, sharp, anisotropy);
}

}  // namespace

engine::ImageSampler sampler_for(std::uint64_t entry, bool sharp, std::uint16_t anisotropy) {
  const std::uint16_t flags = entry_flags(entry);
  const std::uint32_t levels = entry_levels(entry);
  engine::ImageSampler sampler;
  sampler.address_u = (flags & kClampU) != 0 ? engine::gpu::AddressMode::ClampToEdge
                                             : engine::gpu::AddressMode::Repeat;
  sampler.address_v = (flags & kClampV) != 0 ? engine::gpu::AddressMode::ClampToEdge
                                             : engine::gpu::AddressMode::Repeat;
  sampler.address_w = engine::gpu::AddressMode::ClampToEdge;
  sampler.mag_filter = engine::gpu::Filter::Linear;
  sampler.min_filter = engine::gpu::Filter::Linear;
  sampler.mipmap_filter = engine::gpu::Filter::Linear;
  sampler.lod_min_clamp = 0.0f;
  // Levels count from 0, so an entry with 4 levels is clamped at 3. Sharp mode leaves the range
  // open to let the generated levels be sampled.
  sampler.lod_max_clamp = !sharp && levels >= 2 ? static_cast<float>(levels - 1) : kAllLevels;
  sampler.anisotropy_clamp = sharp ? anisotropy : 1;
  return sampler;
}

bool needs_update(const engine::ImageAsset& image, std::uint64_t entry, bool sharp,
                  std::uint16_t anisotropy) {
  if (!image.sampler || *image.sampler != sampler_for(entry, sharp, anisotropy)) return true;
  // The level count of an exempt image is not compared, because apply_to_image leaves its data
  // alone and a difference there would ask for an update each time.
  if (exempt(entry)) return false;
  const std::uint32_t expected = sharp && !keeps_levels(entry)
                                     ? mip_level_count(image.width, image.height)
                                     : console_levels(entry);
  return image.mip_level_count != expected;
}

void apply_to_image(engine::ImageAsset& image, std::uint64_t entry, bool sharp,
                    std::uint16_t anisotropy) {
  if (!needs_update(image, entry, sharp, anisotropy)) return;
  if (!exempt(entry) && image.data) {
    std::vector<std::uint8_t>& data = *image.data;
    const std::uint32_t n = console_levels(entry);
    std::vector<std::size_t> sizes;
    for (std::uint32_t i = 0; i < n; ++i) {
      sizes.push_back(level_bytes(image.width, image.height, i));
    }
    std::size_t base = 0;
    // base is the length of the levels that the entry counts; generated levels come after it. For
    // 8x8 with 2 levels it is 256 + 64 = 320 bytes.
    for (const std::size_t size : sizes) base += size;
    // Data too short for its own entry leaves the image wholly as it was, sampler included.
    if (data.size() < base) return;
    const std::uint32_t chain = mip_level_count(image.width, image.height);
    if (sharp && !keeps_levels(entry)) {
      if (image.mip_level_count != chain) {
        std::vector<Level> levels;
        std::size_t at = 0;
        for (const std::size_t size : sizes) {
          levels.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(at + size));
          at += size;
        }
        // The entry's levels were copied out above. Cutting the tail before generating keeps an
        // older set of generated levels from staying in front of the new one.
        data.resize(base);
        const std::vector<Level> generated = filter_pixels(image.width, image.height, levels);
        for (const Level& level : generated) data.insert(data.end(), level.begin(), level.end());
        image.mip_level_count = n + static_cast<std::uint32_t>(generated.size());
      }
    } else if (image.mip_level_count != n) {
      // Generated levels are only ever appended, so cutting at base brings back the entry's own
      // levels byte for byte.
      data.resize(base);
      image.mip_level_count = n;
    }
  }
  image.sampler = sampler_for(entry, sharp, anisotropy);
}

void set_filter_mode(FilterRegistry& registry, engine::ImageStore& images, std::uint8_t mode,
                     std::uint16_t anisotropy) {
  // The mode is stored even when nothing was registered and with_entries then skips the walk, so
  // images that come later can still be made for it.
  registry.store_mode(mode);
  const bool sharp = mode != 0;
  registry.with_entries([&](FilterEntries& entries) {
    std::erase_if(entries,
                  [&](const auto& item) { return !images.contains(to_handle(item.first)); });
    for (const auto& [id, entry] : entries) update(images, id, entry, sharp, anisotropy);
  });
}

void set_filter_mode(engine::ImageStore& images, std::uint8_t mode) {
  set_filter_mode(registry(), images, mode, sharp_anisotropy());
}

void forget_freed_images(FilterRegistry& registry, engine::ImageStore& images) {
  // The callback holds a reference, so the registry has to live for as long as the store may call
  // it.
  images.on_freed([&registry](engine::ImageHandle image) { registry.forget(to_image_id(image)); });
}

void forget_freed_images(engine::ImageStore& images) {
  forget_freed_images(registry(), images);
}

void mark_images(FilterRegistry& registry, engine::ImageStore& images,
                 std::span<const ImageId> targets, std::span<const ImageId> frames,
                 std::uint16_t anisotropy) {
  const bool sharp = registry.mode() != 0;
  registry.with_entries([&](FilterEntries& entries) {
    // Targets go first, so an image named in both lists is already exempt when the second loop
    // reaches it and is not updated there.
    for (const ImageId target : targets) {
      if (const auto it = entries.find(target); it != entries.end()) it->second |= kExemptMark;
    }
    for (const ImageId frame : frames) {
      const auto it = entries.find(frame);
      if (it == entries.end()) continue;
      it->second |= kKeepLevelsMark;
      // In sharp mode the frame may already carry generated levels, which this update cuts off.
      // With the mode at 0 the new mark does not change what needs_update expects.
      if (sharp && !exempt(it->second)) update(images, frame, it->second, sharp, anisotropy);
    }
  });
}

void mark_images(engine::ImageStore& images, std::span<const ImageId> targets,
                 std::span<const ImageId> frames) {
  mark_images(registry(), images, targets, frames, sharp_anisotropy());
}

}  // namespace zef::client::texfilter
