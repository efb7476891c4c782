/*
 * Keeps image assets in a generational store and logs what happens to them. Each successful add,
 * mutable lookup or removal appends an event, and drain_events hands over the whole log and leaves
 * it empty. Removal also calls the freed listeners at once, without waiting for a drain.
 */
#include "zef/engine/assets.hpp"

#include <utility>

namespace zef::engine {

// Formats not listed count as 4 bytes, including Undefined, for which format::bytes_per_pixel
// gives 0.
std::uint32_t texel_bytes(gpu::Format format) {
  switch (format) {
    case gpu::Format::R8Unorm:
      return 1;
    case gpu::Format::Rg8Unorm:
    case gpu::Format::R16Float:
      return 2;
    case gpu::Format::Rgba16Float:
      return 8;
    case gpu::Format::Rgba32Float:
      return 16;
    default:
      return 4;
  }
}

ImageHandle ImageStore::add(ImageAsset image) {
  const AssetHandle<ImageAsset> added = store_.add(std::move(image));
  const ImageHandle handle{added.slot, added.generation};
  events_.push_back({AssetEvent::Added, handle});
  return handle;
}

bool ImageStore::contains(ImageHandle image) const {
  return store_.contains(key(image));
}

const ImageAsset* ImageStore::get(ImageHandle image) const {
  return store_.get(key(image));
}

ImageAsset* ImageStore::get_mut(ImageHandle image) {
  ImageAsset* found = store_.get_mut(key(image));
  // Logged when the pointer is handed out, whether or not the caller then writes through it.
  if (found != nullptr) events_.push_back({AssetEvent::Modified, image});
  return found;
}

std::optional<ImageAsset> ImageStore::remove(ImageHandle image) {
  std::optional<ImageAsset> taken = store_.remove(key(image));
  if (!taken) return std::nullopt;
  events_.push_back({AssetEvent::Removed, image});
  for (const auto& listener : freed_listeners_) listener(image);
  return taken;
}

std::vector<ImageEvent> ImageStore::drain_events() {
  return std::exchange(events_, {});
}

void ImageStore::on_freed(std::function<void(ImageHandle)> listener) {
  freed_listeners_.push_back(std::move(listener));
}

}  // namespace zef::engine
