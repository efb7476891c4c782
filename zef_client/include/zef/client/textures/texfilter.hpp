// The texture filter: the sharp mode's mip chain, its hook into texture
// decoding, the filter mode and its image registry.
//
// `filter_pixels` computes the missing levels of a texture: each new texel
// is the alpha-weighted mean of its 2 x 2 footprint in linear light. For a
// cut-out texture (alpha only below 2 or at least 0x80, some below 2) each
// generated level keeps level 0's share of opaque texels; an 8 x 8 Bayer
// ranking decides between texels of equal coverage. Alpha is on the
// console's scale (0x80 opaque). `apply_filter` appends these levels to a
// decoded texture when the filter is on. The registry remembers each created
// image with its entry (bits 0-15 the texture flags, 16-23 the console level
// count, bit 24 the keep-levels mark, bit 32 the exempt mark) so that a
// change of the filter mode can re-filter them. It names images by weak identifiers: it
// keeps no image alive, drops an entry when the image store frees its image,
// and visits only images that still exist.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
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

// The RGBA8 bytes of level `level`: max(1, width >> level) x max(1, height >> level) x 4.
std::size_t level_bytes(std::uint32_t width, std::uint32_t height, std::size_t level);

// The levels from index levels.size() up to the full chain's last one; empty
// when `levels` is empty or already full. Every given level must hold its
// max(1, width >> i) x max(1, height >> i) texels (a shorter one is a fault).
std::vector<Level> filter_pixels(std::uint32_t width, std::uint32_t height,
                                 std::span<const Level> levels);

// `apply_filter` with `filter_pixels`.
std::vector<Level> apply_filter(std::uint32_t width, std::uint32_t height,
                                std::vector<Level> levels, bool sharp);

// The coverage pass over one generated level of a cut-out texture: the
// round(n x opaque_fraction) texels of highest mean alpha (ties by Bayer rank,
// then index) among those with any coverage become opaque, all others
// transparent.
void dither_coverage(std::span<std::uint8_t> pixels, std::uint32_t width,
                     std::span<const float> means, double opaque_fraction);

// Entry v: the sRGB decode of v / 255.
std::array<float, 256> srgb_to_linear_table();

// The 8 x 8 ordered-dither ranks, [y][x].
extern const std::array<std::array<std::uint8_t, 8>, 8> kBayer8;

// Entry fields.
inline constexpr std::uint64_t kEntryFlagsMask = 0xFFFF;
inline constexpr unsigned kEntryLevelShift = 16;
inline constexpr std::uint64_t kKeepLevelsMark = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kExemptMark = std::uint64_t{1} << 32;

// The entry of a newly made image: both marks clear.
constexpr std::uint64_t make_entry(std::uint8_t console_levels, std::uint16_t flags) {
  return (std::uint64_t{console_levels} << kEntryLevelShift) | flags;
}
constexpr std::uint16_t entry_flags(std::uint64_t entry) {
  return static_cast<std::uint16_t>(entry & kEntryFlagsMask);
}
constexpr std::uint32_t entry_levels(std::uint64_t entry) {
  return static_cast<std::uint32_t>((entry >> kEntryLevelShift) & 0xFF);
}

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

using FilterEntries = std::unordered_map<ImageId, std::uint64_t, ImageIdHash>;

// The registry: the filter mode, its generation and image -> entry under a
// mutex. The entries exist from the first registration on.
class FilterRegistry {
 public:
  // Inserts the entry, replacing an earlier value of the same image.
  void register_images(ImageId image, std::uint64_t value);
  // Drops the entry of an image that is gone.
  void forget(ImageId image);
  // Calls `change` with the entries under the lock; false (and no call)
  // before the first registration.
  bool with_entries(const std::function<void(FilterEntries&)>& change);

  std::optional<std::uint64_t> value(ImageId image) const;
  std::size_t size() const;

  // 0 original, 1 sharp; read without locking.
  std::uint8_t mode() const { return mode_.load(std::memory_order_relaxed); }
  // Stores the mode, then counts one more mode change.
  void store_mode(std::uint8_t mode);
  std::uint32_t generation() const { return generation_.load(); }

 private:
  mutable std::mutex mutex_;
  bool created_ = false;
  FilterEntries entries_;
  std::atomic<std::uint8_t> mode_{0};
  std::atomic<std::uint32_t> generation_{0};
};

// The process's registry, created empty at first use.
FilterRegistry& registry();

// `registry().register_images(image, value)`.
void register_images(ImageId image, std::uint64_t value);
bool is_sharp();
std::uint32_t settings_generation();

// The sharp sampler's anisotropy from the text of ZEF_SHARP_ANISO: a decimal
// 0..65535 with an optional leading "+", raised to 1 and capped at 16; 16
// for anything else.
std::uint16_t anisotropy_from(std::optional<std::string_view> text);
// The process's value, read once.
std::uint16_t sharp_anisotropy();

}  // namespace zef::client::texfilter
