// The texture filter's work on the engine's image store: the sampler of each
// mode, the per-image update, the mode switch and the flipbook marks.
//
// In the original mode an image keeps its console levels, its sampler has no
// anisotropy and stops at the last console level. In the sharp mode it gets
// the full mip chain (generated from the console levels) and an anisotropic
// sampler. Flipbook frames keep their console levels (keep-levels mark);
// flipbook targets are never re-filtered, only given the mode's sampler
// (exempt mark). Every image changed here gets a Modified event.
#pragma once

#include <cstdint>
#include <span>

#include "zef/client/textures/texfilter.hpp"
#include "zef/engine/assets.hpp"

namespace zef::client::texfilter {

constexpr ImageId to_image_id(engine::ImageHandle image) {
  return {image.slot, image.generation};
}
constexpr engine::ImageHandle to_handle(ImageId image) {
  return {image.slot, image.generation};
}

// The sampler of an image with this entry in this mode.
engine::ImageSampler sampler_for(std::uint64_t entry, bool sharp, std::uint16_t anisotropy);

// Whether the image's sampler or level count differs from the mode's.
bool needs_update(const engine::ImageAsset& image, std::uint64_t entry, bool sharp,
                  std::uint16_t anisotropy);
// Brings the image to the mode: levels generated from or cut back to the
// console levels, then the sampler. An image whose data is shorter than its
// console levels is left unchanged.
void apply_to_image(engine::ImageAsset& image, std::uint64_t entry, bool sharp,
                    std::uint16_t anisotropy);

// Stores the mode, counts the change and brings every registered image that
// still exists to it; entries of removed images are dropped.
void set_filter_mode(FilterRegistry& registry, engine::ImageStore& images, std::uint8_t mode,
                     std::uint16_t anisotropy);
void set_filter_mode(engine::ImageStore& images, std::uint8_t mode);

// From now on an image the store frees leaves the registry with it. The
// registry must outlive the store.
void forget_freed_images(FilterRegistry& registry, engine::ImageStore& images);
void forget_freed_images(engine::ImageStore& images);

// Marks flipbook targets exempt and frames keep-levels; in the sharp mode
// frames that are not targets get their console levels back.
void mark_images(FilterRegistry& registry, engine::ImageStore& images,
                 std::span<const ImageId> targets, std::span<const ImageId> frames,
                 std::uint16_t anisotropy);
void mark_images(engine::ImageStore& images, std::span<const ImageId> targets,
                 std::span<const ImageId> frames);

}  // namespace zef::client::texfilter
