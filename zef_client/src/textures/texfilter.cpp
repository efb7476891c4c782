/*
 * Builds the missing mip levels of a texture and keeps the process-wide record of the images that
 * the filter deals with. filter_pixels carries on from the last given level, averaging 2x2 blocks
 * in linear light, and for cutout textures passes each new level to dither_coverage to settle its
 * alpha. apply_filter appends the outcome to the levels it was given. FilterRegistry holds the
 * mode, a generation number and a map from image to entry value, the map being guarded by a mutex;
 * the free functions work on one shared registry.
 */
#include "zef/client/textures/texfilter.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <utility>

#include "zef/base/fault.hpp"
#include "zef/client/textures/decode_workers.hpp"

namespace zef::client::texfilter {

// dither_coverage reads this as [row % 8][column % 8] to order texels of equal mean alpha. The
// smaller value goes first, which spreads the chosen texels over the level instead of filling it
// from the top row down.
const std::array<std::array<std::uint8_t, 8>, 8> kBayer8 = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

namespace {

// Alpha below this is transparent (the alpha test passes above 1).
constexpr std::uint8_t kVisibleAlpha = 2;
// Alpha from here up counts as opaque, and dither_coverage writes this value, not 0xFF, for an
// opaque texel.
constexpr std::uint8_t kOpaqueAlpha = 0x80;

// Undoes srgb_to_linear_table and rounds to the nearest byte: a linear 0.5 becomes 188, not 128.
std::uint8_t encode_srgb(float linear) {
  const float v = std::clamp(linear, 0.0f, 1.0f);
  constexpr float kExponent = static_cast<float>(1.0 / 2.4);
  const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, kExponent) - 0.055f;
  return static_cast<std::uint8_t>(std::clamp(std::floor(e * 255.0f + 0.5f), 0.0f, 255.0f));
}

}  // namespace

std::size_t level_bytes(std::uint32_t width, std::uint32_t height, std::size_t level) {
  // Each side stops at 1 while the other goes on shrinking: 8x2 at level 2 is 2x1, so 8 bytes.
  return std::size_t{std::max(1U, width >> level)} * std::max(1U, height >> level) * 4;
}

std::array<float, 256> srgb_to_linear_table() {
  std::array<float, 256> table{};
  for (std::size_t v = 0; v < table.size(); ++v) {
    const double c = static_cast<double>(v) / 255.0;
    table[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return table;
}

// Makes alpha fully on or off while holding the share of opaque texels near opaque_fraction. The k
// texels with the highest means become opaque: 16 texels at a fraction of 0.3 give round(4.8) = 5.
// A texel with a mean of 0 is not a candidate, so fewer than k may be chosen.
void dither_coverage(std::span<std::uint8_t> pixels, std::uint32_t width,
                     std::span<const float> means, double opaque_fraction) {
  const std::size_t n = means.size();
  ZEF_ASSERT(pixels.size() >= n * 4 && width > 0, "coverage pass over a short level");
  const double rounded = std::round(static_cast<double>(n) * opaque_fraction);
  // The cap comes before the cast because converting a double that does not fit the integer type
  // is undefined.
  const std::size_t k =
      rounded <= 0.0 ? 0 : std::min(n, static_cast<std::size_t>(std::min(rounded, 1e18)));
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < n; ++i) {
    if (means[i] > 0.0f) candidates.push_back(i);
  }
  const auto rank = [&](std::size_t i) { return kBayer8[(i / width) % 8][(i % width) % 8]; };
  // The means are compared in swapped order to put the highest first. strong_order is a total
  // order over floats, and the stable sort leaves full ties in row order, so equal input gives
  // equal output.
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    const auto order = std::strong_order(means[b], means[a]);
    if (order != 0) return order < 0;
    return rank(a) < rank(b);
  });
  std::vector<std::uint8_t> opaque(n, 0);
  for (std::size_t c = 0; c < std::min(k, candidates.size()); ++c) opaque[candidates[c]] = 1;
  for (std::size_t i = 0; i < n; ++i) pixels[i * 4 + 3] = opaque[i] != 0 ? kOpaqueAlpha : 0;
}

std::vector<Level> filter_pixels(std::uint32_t width, std::uint32_t height,
                                 std::span<const Level> levels) {
  if (levels.empty()) return {};
  const std::size_t chain = mip_level_count(width, height);
  // A full chain needs nothing more: 8x8 has 4 levels, so one given level leads to three new ones
  // and four lead to none.
  if (levels.size() >= chain) return {};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    ZEF_ASSERT(levels[i].size() >= level_bytes(width, height, i), "texture level too short");
  }

  const Level& base = levels.front();
  std::size_t transparent = 0;
  bool two_valued = true;
  for (std::size_t i = 3; i < base.size(); i += 4) {
    if (base[i] < kVisibleAlpha) {
      ++transparent;
    } else if (base[i] < kOpaqueAlpha) {
      two_valued = false;
    }
  }
  // A cutout has some transparent texels and no others below kOpaqueAlpha. A single alpha of 0x40
  // makes the texture translucent instead, and its alpha is then averaged without dithering.
  const bool cutout = transparent > 0 && two_valued;
  const double opaque_fraction =
      1.0 - static_cast<double>(transparent) /
                static_cast<double>(std::max<std::size_t>(1, base.size() / 4));
  const std::array<float, 256> lin = srgb_to_linear_table();
  // Colour is weighted by alpha so that the colour stored under transparent texels does not bleed
  // into visible edges. A cutout counts its visible texels equally.
  const auto weight = [&](std::uint8_t alpha) {
    if (cutout) return alpha >= kVisibleAlpha ? 1.0f : 0.0f;
    return static_cast<float>(alpha);
  };

  std::vector<Level> generated;
  const Level* source = &levels.back();
  for (std::size_t level = levels.size(); level < chain; ++level) {
    const std::uint32_t pw = std::max(1U, width >> (level - 1));
    const std::uint32_t ph = std::max(1U, height >> (level - 1));
    const std::uint32_t w = std::max(1U, width >> level);
    const std::uint32_t h = std::max(1U, height >> level);
    Level out(std::size_t{w} * h * 4, 0);
    std::vector<float> means;
    means.reserve(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        // The clamps repeat the only row or column when the source is one texel across: for a 4x1
        // source r0 and r1 are both 0.
        const std::uint32_t c0 = std::min(2 * x, pw - 1);
        const std::uint32_t c1 = std::min(2 * x + 1, pw - 1);
        const std::uint32_t r0 = std::min(2 * y, ph - 1);
        const std::uint32_t r1 = std::min(2 * y + 1, ph - 1);
        const std::array<const std::uint8_t*, 4> texels = {
            source->data() + (std::size_t{r0} * pw + c0) * 4,
            source->data() + (std::size_t{r0} * pw + c1) * 4,
            source->data() + (std::size_t{r1} * pw + c0) * 4,
            source->data() + (std::size_t{r1} * pw + c1) * 4};
        std::array<float, 4> weights{};
        float total = 0.0f;
        for (std::size_t t = 0; t < 4; ++t) {
          weights[t] = weight(texels[t][3]);
          total += weights[t];
        }
        std::uint8_t* texel = out.data() + (std::size_t{y} * w + x) * 4;
        for (std::size_t channel = 0; channel < 3; ++channel) {
          float sum = 0.0f;
          float mean = 0.0f;
          if (total > 0.0f) {
            for (std::size_t t = 0; t < 4; ++t) sum += weights[t] * lin[texels[t][channel]];
            mean = sum / total;
          } else {
            // With all four weights at zero, dividing by total would give NaN, so the plain
            // average is taken.
            for (std::size_t t = 0; t < 4; ++t) sum += lin[texels[t][channel]];
            mean = sum / 4.0f;
          }
          texel[channel] = encode_srgb(mean);
        }
        const float alpha =
            static_cast<float>(texels[0][3] + texels[1][3] + texels[2][3] + texels[3][3]) * 0.25f;
        texel[3] = static_cast<std::uint8_t>(std::clamp(std::floor(alpha + 0.5f), 0.0f, 255.0f));
        means.push_back(alpha);
      }
    }
    // This changes the alpha of out before it becomes the next source, so the following level
    // averages values of 0 and 0x80. The fraction stays that of the first level, which keeps
    // coverage from drifting down the chain.
    if (cutout) dither_coverage(out, w, means, opaque_fraction);
    generated.push_back(std::move(out));
    // push_back may move the elements of generated, so source is pointed at the new last element
    // before it is read again.
    source = &generated.back();
  }
  return generated;
}

std::vector<Level> apply_filter(std::uint32_t width, std::uint32_t height,
                                std::vector<Level> levels, bool sharp) {
  return apply_filter(width, height, std::move(levels), sharp, filter_pixels);
}

std::vector<Level> apply_filter(std::uint32_t width, std::uint32_t height,
                                std::vector<Level> levels, bool filter,
                                const FilterPixels& filter_pixels) {
  if (!filter || levels.empty()) return levels;
  std::vector<Level> generated = filter_pixels(width, height, levels);
  levels.insert(levels.end(), std::make_move_iterator(generated.begin()),
                std::make_move_iterator(generated.end()));
  return levels;
}

void FilterRegistry::register_images(ImageId image, std::uint64_t value) {
  const std::lock_guard lock(mutex_);
  // forget leaves this set, so with_entries can tell a registry that was never filled from one
  // that has become empty.
  created_ = true;
  entries_.insert_or_assign(image, value);
}

void FilterRegistry::forget(ImageId image) {
  const std::lock_guard lock(mutex_);
  entries_.erase(image);
}

bool FilterRegistry::with_entries(const std::function<void(FilterEntries&)>& change) {
  const std::lock_guard lock(mutex_);
  if (!created_) return false;
  // Runs with the mutex held, so change must work on the map it receives; register_images, forget,
  // value and size would lock the same mutex again.
  change(entries_);
  return true;
}

void FilterRegistry::store_mode(std::uint8_t mode) {
  // The mode is stored before the generation rises, so that the new number does not announce a
  // mode still to come. Storing the same mode again raises the number too.
  mode_.store(mode, std::memory_order_relaxed);
  generation_.fetch_add(1);
}

std::optional<std::uint64_t> FilterRegistry::value(ImageId image) const {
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

void register_images(ImageId image, std::uint64_t value) {
  registry().register_images(image, value);
}

bool is_sharp() {
  return registry().mode() == 1;
}

std::uint32_t settings_generation() {
  return registry().generation();
}

// Absent, empty or non-digit text gives 16, and so does a number above 16. "+8" gives 8, and "0"
// is raised to 1.
std::uint16_t anisotropy_from(std::optional<std::string_view> text) {
  constexpr std::uint16_t kMost = 16;
  if (!text) return kMost;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return kMost;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return kMost;
    // value is at most 0xFFFF before this step, so the product and sum fit in 32 bits however long
    // the text is.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xFFFF) return kMost;
  }
  return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(value, 1, kMost));
}

std::uint16_t sharp_anisotropy() {
  // The environment is read at the first call and the result kept, so a later change of the
  // variable has no effect.
  static const std::uint16_t anisotropy = [] {
    const char* text = std::getenv("ZEF_SHARP_ANISO");
    return anisotropy_from(text == nullptr ? std::nullopt : std::optional<std::string_view>(text));
  }();
  return anisotropy;
}

}  // namespace zef::client::texfilter
