/*
 * Adds filter-generated levels to a texture's level chain, and keeps a mutex-guarded table from
 * image to a 32-bit value. Entries leave the table through image_freed or when visit_live finds
 * their image dead.
 */
#include "zef/client/texfilter.hpp"

#include <iterator>
#include <utility>

namespace zef::client::texfilter {

std::vector<Level> apply_filter(std::uint32_t width, std::uint32_t height,
                                std::vector<Level> levels, bool filter,
                                const FilterPixels& filter_pixels) {
  if (!filter || levels.empty()) return levels;
  // The callback sees the source levels before anything is appended. Its results go after them, so
  // the original levels keep their indices.
  std::vector<Level> generated = filter_pixels(width, height, levels);
  levels.insert(levels.end(), std::make_move_iterator(generated.begin()),
                std::make_move_iterator(generated.end()));
  return levels;
}

void FilterRegistry::register_images(ImageId image, std::uint32_t value) {
  const std::lock_guard lock(mutex_);
  // Registering an image again replaces its value, so each image has one entry.
  entries_.insert_or_assign(image, value);
}

void FilterRegistry::image_freed(ImageId image) {
  const std::lock_guard lock(mutex_);
  entries_.erase(image);
}

void FilterRegistry::visit_live(
    const ImageLiveness& images,
    const std::function<void(ImageId image, std::uint32_t value)>& visit) {
  // Dead entries are dropped before the first visit, under the same lock. The callbacks run with
  // the mutex held, so they must not call back into this registry.
  const std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return !images.alive(entry.first); });
  for (const auto& [image, value] : entries_) visit(image, value);
}

std::optional<std::uint32_t> FilterRegistry::value(ImageId image) const {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(image);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::size_t FilterRegistry::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

FilterRegistry& registry() {
  static FilterRegistry process_registry;
  return process_registry;
}

void register_images(ImageId image, std::uint32_t value) {
  registry().register_images(image, value);
}

}  // namespace zef::client::texfilter
