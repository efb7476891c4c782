// The image store: images held by typed handles with generations.
//
// A handle names a slot and the slot's generation; removing an image bumps
// the generation, so a handle to a removed image never reaches the slot's next
// image. An image keeps all its mip levels back to back (or none when the
// pixels live only on the GPU), its level count and its sampler: an explicit
// descriptor, or none for the engine's default sampler. Every mutable access
// queues a Modified event, which the renderer drains to upload again; a
// removal queues Removed and tells the freed-image listeners. The store is a
// plain value: a program keeps it as a resource of its world.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zef/engine/asset_store.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::engine {

struct ImageHandle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool operator==(const ImageHandle&) const = default;
};

enum class BorderColour : std::uint8_t { TransparentBlack, OpaqueBlack, OpaqueWhite };

// An image's sampler, as the image asks for it.
struct ImageSampler {
  std::optional<std::string> label;
  gpu::AddressMode address_u = gpu::AddressMode::ClampToEdge;
  gpu::AddressMode address_v = gpu::AddressMode::ClampToEdge;
  gpu::AddressMode address_w = gpu::AddressMode::ClampToEdge;
  gpu::Filter mag_filter = gpu::Filter::Nearest;
  gpu::Filter min_filter = gpu::Filter::Nearest;
  gpu::Filter mipmap_filter = gpu::Filter::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::uint16_t anisotropy_clamp = 1;
  std::optional<gpu::CompareOp> compare;
  std::optional<BorderColour> border_colour;
  bool operator==(const ImageSampler&) const = default;
};

struct ImageAsset {
  // Levels of `format` back to back, level 0 first; none when only the GPU
  // has them.
  std::optional<std::vector<std::uint8_t>> data{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mip_level_count = 1;
  std::optional<ImageSampler> sampler{};  // none: the default sampler
  // Rgba8Unorm, Rgba8Srgb or R8Unorm.
  gpu::Format format = gpu::Format::Rgba8Unorm;
  // Drawn into by cameras (ImageTarget::asset): made on the GPU without data.
  bool render_target = false;
};

// Bytes of one texel of an image asset's format.
std::uint32_t texel_bytes(gpu::Format format);

enum class AssetEvent : std::uint8_t { Added, Modified, Removed };

struct ImageEvent {
  AssetEvent kind = AssetEvent::Added;
  ImageHandle image;
  bool operator==(const ImageEvent&) const = default;
};

class ImageStore {
 public:
  ImageHandle add(ImageAsset image);
  bool contains(ImageHandle image) const;
  // None for a handle of no image.
  const ImageAsset* get(ImageHandle image) const;
  // Queues a Modified event when the image exists.
  ImageAsset* get_mut(ImageHandle image);
  // Takes the image out, queues Removed and tells the listeners.
  std::optional<ImageAsset> remove(ImageHandle image);
  std::size_t size() const { return store_.size(); }
  // Calls f(handle) for every image, in slot order.
  template <class F>
  void for_each_handle(F&& f) const {
    store_.for_each([&](AssetHandle<ImageAsset> h, const ImageAsset&) {
      f(ImageHandle{h.slot, h.generation});
    });
  }

  // The events since the last drain, in order.
  std::vector<ImageEvent> drain_events();
  // Called with every removed image's handle.
  void on_freed(std::function<void(ImageHandle)> listener);

 private:
  static AssetHandle<ImageAsset> key(ImageHandle image) { return {image.slot, image.generation}; }

  AssetStore<ImageAsset> store_;
  std::vector<ImageEvent> events_;
  std::vector<std::function<void(ImageHandle)>> freed_listeners_;
};

}  // namespace zef::engine
