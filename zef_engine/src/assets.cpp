#include "zef/engine/assets.hpp"

#include <utility>

namespace zef::engine {

ImageHandle ImageStore::add(ImageAsset image) {
  std::uint32_t slot = 0;
  if (free_.empty()) {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    slot = free_.back();
    free_.pop_back();
  }
  slots_[slot].image = std::move(image);
  ++count_;
  const ImageHandle handle{slot, slots_[slot].generation};
  events_.push_back({AssetEvent::Added, handle});
  return handle;
}

ImageStore::Slot* ImageStore::find(ImageHandle image) {
  if (image.slot >= slots_.size()) return nullptr;
  Slot& slot = slots_[image.slot];
  if (slot.generation != image.generation || !slot.image) return nullptr;
  return &slot;
}

const ImageStore::Slot* ImageStore::find(ImageHandle image) const {
  return const_cast<ImageStore*>(this)->find(image);
}

bool ImageStore::contains(ImageHandle image) const {
  return find(image) != nullptr;
}

const ImageAsset* ImageStore::get(ImageHandle image) const {
  const Slot* slot = find(image);
  return slot == nullptr ? nullptr : &*slot->image;
}

ImageAsset* ImageStore::get_mut(ImageHandle image) {
  Slot* slot = find(image);
  if (slot == nullptr) return nullptr;
  events_.push_back({AssetEvent::Modified, image});
  return &*slot->image;
}

std::optional<ImageAsset> ImageStore::remove(ImageHandle image) {
  Slot* slot = find(image);
  if (slot == nullptr) return std::nullopt;
  std::optional<ImageAsset> taken = std::move(slot->image);
  slot->image.reset();
  ++slot->generation;
  free_.push_back(image.slot);
  --count_;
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
