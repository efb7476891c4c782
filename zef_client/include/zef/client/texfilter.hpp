// The texture filter's hook into texture decoding and its image registry.
//
// `apply_filter` appends the filter's generated levels to a decoded texture
// when the filter is on. The registry remembers each created image with its
// value (console level count << 16 | texture flags) so that a change of the
// filter mode can re-filter them. It names images by weak identifiers: it
// keeps no image alive, drops an entry when the image store frees its image,
// and visits only images that still exist.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace zef::client::texfilter {

using Level = std::vector<std::uint8_t>;

// The filter's level generator: the width, the height and a texture's levels;
// gives the further levels to append.
using FilterPixels = std::function<std::vector<Level>(std::uint32_t width, std::uint32_t height,
                                                      std::span<const Level> levels)>;

// The levels, followed by what `filter_pixels` generates for them when the
// filter is on and there is at least one level; otherwise unchanged.
std::vector<Level> apply_filter(std::uint32_t width, std::uint32_t height,
                                std::vector<Level> levels, bool filter,
                                const FilterPixels& filter_pixels);

// An image of the image store, named without keeping it alive: a slot and
// the slot's generation, so a reused slot is another image.
struct ImageId {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  bool operator==(const ImageId&) const = default;
};

struct ImageIdHash {
  std::size_t operator()(const ImageId& id) const {
    return std::hash<std::uint64_t>{}((std::uint64_t{id.generation} << 32) | id.slot);
  }
};

// What the registry asks of the image store.
class ImageLiveness {
 public:
  virtual ~ImageLiveness() = default;
  virtual bool alive(ImageId image) const = 0;
};

// The registry: image -> value, under a mutex.
class FilterRegistry {
 public:
  // Inserts the entry, replacing an earlier value of the same image.
  void register_images(ImageId image, std::uint32_t value);
  // The image store's hook for a freed image: its entry goes.
  void image_freed(ImageId image);
  // Drops every entry whose image is gone, then calls `visit` for each
  // remaining one, holding the lock: what a mode change re-filters.
  void visit_live(const ImageLiveness& images,
                  const std::function<void(ImageId image, std::uint32_t value)>& visit);

  std::optional<std::uint32_t> value(ImageId image) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<ImageId, std::uint32_t, ImageIdHash> entries_;
};

// The process's registry, created empty at first use.
FilterRegistry& registry();

// `registry().register_images(image, value)`.
void register_images(ImageId image, std::uint32_t value);

}  // namespace zef::client::texfilter
