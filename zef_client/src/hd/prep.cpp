/*
 * Converts RGBA textures into padded float planes for a network and turns its output, four times
 * larger each way, back into bytes. prepare separates colour from alpha, fills in colour under
 * transparent texels, then pads the edges by wrapping or clamping. assemble_rgba depends on the
 * opaque and binary_alpha marks that prepare left in the image. Alpha is expected on a 0 to 255
 * scale, so data on the 0 to 128 scale has to go through expand_console_alpha_bytes first.
 */
#include "zef/client/hd/prep.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "zef/base/fault.hpp"

namespace zef::client::hd::prep {
namespace {

constexpr std::uint8_t kOpaque = 255;
// Has to agree with the a <= 2 test in prepare: in a binary image alphas 0 to 2 count as clear.
constexpr std::uint8_t kFirstVisibleBinary = 3;

// A texel coordinate beyond the edge, mapped into 0..size-1.
std::int64_t map_coord(std::int64_t at, std::int64_t size, bool clamp) {
  if (clamp) return std::clamp<std::int64_t>(at, 0, size - 1);
  // The remainder keeps the sign of the dividend, hence the correction below. For size 4, -1 gives
  // 3 and 4 gives 0, and a step of several sizes also works: -9 gives 3. The size must not be
  // zero.
  const std::int64_t wrapped = at % size;
  return wrapped < 0 ? wrapped + size : wrapped;
}

struct Grid {
  std::int64_t w;
  std::int64_t h;
  bool clamp_x;
  bool clamp_y;

  // With clamping, a neighbour beyond the edge can be the texel itself: at (0, 0) the step (-1,
  // -1) leads back to (0, 0). With wrapping it leads to the opposite corner.
  std::size_t neighbour(std::int64_t x, std::int64_t y, int dx, int dy) const {
    return static_cast<std::size_t>(map_coord(y + dy, h, clamp_y) * w +
                                    map_coord(x + dx, w, clamp_x));
  }
};

constexpr std::array<std::array<int, 2>, 8> kNeighbours{
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// Gives every unknown texel, pass by pass, the mean colour of its known
// neighbours. Each pass looks only at the unknown texels next to a known one
// (the frontier), so every texel is visited a bounded number of times.
void bleed(std::vector<float>& colour, std::vector<std::uint8_t>& known, const Grid& grid) {
  const std::size_t count = known.size();
  // Marks are never cleared, so a texel enters a frontier at most once and the passes must come to
  // an end.
  std::vector<std::uint8_t> queued(count, 0);
  std::vector<std::size_t> frontier;
  const auto queue_unknown_neighbours = [&](std::size_t at, std::vector<std::size_t>& into) {
    const auto x = static_cast<std::int64_t>(at % static_cast<std::size_t>(grid.w));
    const auto y = static_cast<std::int64_t>(at / static_cast<std::size_t>(grid.w));
    for (const auto& [dx, dy] : kNeighbours) {
      const std::size_t n = grid.neighbour(x, y, dx, dy);
      if (!known[n] && !queued[n]) {
        queued[n] = 1;
        into.push_back(n);
      }
    }
  };
  // The first frontier is the ring of unknown texels around the known ones. If nothing is known it
  // stays empty and the colours are left untouched.
  for (std::size_t i = 0; i < count; ++i) {
    if (known[i]) queue_unknown_neighbours(i, frontier);
  }
  // Within a pass every new colour is made from the state before it.
  std::vector<std::array<float, 3>> made;
  std::vector<std::size_t> next;
  while (!frontier.empty()) {
    made.assign(frontier.size(), {});
    for (std::size_t f = 0; f < frontier.size(); ++f) {
      const std::size_t at = frontier[f];
      const auto x = static_cast<std::int64_t>(at % static_cast<std::size_t>(grid.w));
      const auto y = static_cast<std::int64_t>(at / static_cast<std::size_t>(grid.w));
      std::array<float, 3> sum{};
      std::uint32_t hits = 0;
      for (const auto& [dx, dy] : kNeighbours) {
        const std::size_t n = grid.neighbour(x, y, dx, dy);
        if (!known[n]) continue;
        // On a clamped edge the same texel can be added several times and then weighs more in the
        // mean. In a one-row clamped image each side neighbour counts three times.
        for (int c = 0; c < 3; ++c) sum[c] += colour[n * 3 + c];
        ++hits;
      }
      // Neighbourhoods are symmetric: a queued texel has a known neighbour.
      ZEF_ASSERT(hits > 0, "bleeding: a frontier texel without a known neighbour");
      for (int c = 0; c < 3; ++c) made[f][c] = sum[c] / static_cast<float>(hits);
    }
    // Colours and known marks are written after the whole frontier has been averaged, so the
    // result does not depend on the order of texels within it.
    for (std::size_t f = 0; f < frontier.size(); ++f) {
      const std::size_t at = frontier[f];
      for (int c = 0; c < 3; ++c) colour[at * 3 + c] = made[f][c];
      known[at] = 1;
    }
    next.clear();
    for (const std::size_t at : frontier) queue_unknown_neighbours(at, next);
    frontier.swap(next);
  }
}

std::uint8_t to_byte(float value) {
  // The clamp absorbs network output outside 0 to 1. In the default rounding mode 0.5 scales to
  // 127.5 and becomes 128.
  const float scaled = std::clamp(value, 0.0f, 1.0f) * 255.0f;
  return static_cast<std::uint8_t>(std::clamp(std::nearbyint(scaled), 0.0f, 255.0f));
}

}  // namespace

std::vector<std::uint8_t> expand_console_alpha_bytes(std::span<const std::uint8_t> rgba) {
  // A trailing group of fewer than four bytes is cut off.
  std::vector<std::uint8_t> out(rgba.begin(),
                                rgba.begin() + static_cast<std::ptrdiff_t>(rgba.size() / 4 * 4));
  for (std::size_t i = 3; i < out.size(); i += 4) {
    // Values from 128 up become 255 and lower ones double, so 64 gives 128 and 127 gives 254.
    // Doubling stops below 128 and therefore cannot overflow the byte.
    out[i] = out[i] >= 128 ? kOpaque : static_cast<std::uint8_t>(out[i] * 2);
  }
  return out;
}

std::vector<float> rgb_floats(std::span<const std::uint8_t> rgba) {
  std::vector<float> out;
  out.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) out.push_back(static_cast<float>(rgba[i + c]) / 255.0f);
  }
  return out;
}

std::vector<std::uint8_t> alpha_bytes(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  out.reserve(rgba.size() / 4);
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) out.push_back(rgba[i + 3]);
  return out;
}

PreparedImage prepare(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                      std::uint16_t flags) {
  PreparedImage image;
  image.width = width;
  image.height = height;
  // Must come before any coordinate mapping, which would divide by a size of zero.
  if (width == 0 || height == 0) return image;
  const std::size_t texels = std::size_t{width} * height;
  ZEF_ASSERT(rgba.size() / 4 >= texels, "prepare: fewer texels than width x height");
  rgba = rgba.first(texels * 4);

  const std::vector<std::uint8_t> alpha = alpha_bytes(rgba);
  std::vector<float> colour = rgb_floats(rgba);
  image.opaque = std::ranges::all_of(alpha, [](std::uint8_t a) { return a == kOpaque; });
  // Also true for a fully opaque image. A single alpha between 3 and 254 makes it false and keeps
  // graded alpha in the output.
  image.binary_alpha =
      std::ranges::all_of(alpha, [](std::uint8_t a) { return a == kOpaque || a <= 2; });

  const Grid grid{width, height, (flags & kClampHorizontal) != 0, (flags & kClampVertical) != 0};
  if (!image.opaque) {
    // In a graded image even alpha 1 is visible and its colour is trusted as a source; in a binary
    // one alphas 1 and 2 are treated as clear and get a bled colour instead.
    const std::uint8_t first_known = image.binary_alpha ? kFirstVisibleBinary : 1;
    std::vector<std::uint8_t> known(texels);
    for (std::size_t i = 0; i < texels; ++i) known[i] = alpha[i] >= first_known ? 1 : 0;
    if (std::ranges::any_of(known, [](std::uint8_t k) { return k != 0; })) {
      bleed(colour, known, grid);
    }
  }

  const std::size_t pw = std::size_t{width} + 2 * kPadding;
  const std::size_t ph = std::size_t{height} + 2 * kPadding;
  const std::size_t plane = pw * ph;
  image.rgb.resize(plane * 3);
  // Left empty for opaque images, and the copy loop below uses that as its test.
  if (!image.opaque) image.alpha.emplace(plane * 3);
  for (std::size_t y = 0; y < ph; ++y) {
    // The cast to a signed type comes before the subtraction, so the padding before the first row
    // gives negative coordinates. Padding follows the bleed so that the border repeats filled
    // colours.
    const auto sy = map_coord(static_cast<std::int64_t>(y) - kPadding, grid.h, grid.clamp_y);
    for (std::size_t x = 0; x < pw; ++x) {
      const auto sx = map_coord(static_cast<std::int64_t>(x) - kPadding, grid.w, grid.clamp_x);
      const auto source = static_cast<std::size_t>(sy * grid.w + sx);
      const std::size_t at = y * pw + x;
      // Planar layout: all of one channel, then the next, so channel c of a texel lies c * plane
      // further on.
      for (std::size_t c = 0; c < 3; ++c) image.rgb[c * plane + at] = colour[source * 3 + c];
      if (image.alpha) {
        const float a = static_cast<float>(alpha[source]) / 255.0f;
        for (std::size_t c = 0; c < 3; ++c) (*image.alpha)[c * plane + at] = a;
      }
    }
  }
  return image;
}

// Expects planes of exactly 4 x width by 4 x height, with the padding already removed, because the
// channels are read count values apart. A 64x32 image has a count of 32768 and returns 131072
// bytes.
std::vector<std::uint8_t> assemble_rgba(const PreparedImage& image, std::span<const float> colour,
                                        std::span<const float> alpha) {
  const std::size_t count = static_cast<std::size_t>(image.width * image.height * 16);
  ZEF_ASSERT(colour.size() >= count * 3, "assemble_rgba: colour planes too small");
  ZEF_ASSERT(image.opaque || alpha.size() >= count * 3, "assemble_rgba: alpha planes too small");
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t d = 0; d < count; ++d) {
    float a = 1.0f;
    if (!image.opaque) {
      // Merges the three alpha planes into one value. The weights add up to 1, so planes that
      // agree keep their value.
      a = (0.299f * alpha[d] + 0.587f * alpha[count + d]) + 0.114f * alpha[2 * count + d];
      // Restores a hard edge after upscaling: 0.5 and above becomes 255 and anything lower becomes
      // 0.
      if (image.binary_alpha) a = a >= 0.5f ? 1.0f : 0.0f;
    }
    for (std::size_t c = 0; c < 3; ++c) out[d * 4 + c] = to_byte(colour[c * count + d]);
    out[d * 4 + 3] = to_byte(a);
  }
  return out;
}

}  // namespace zef::client::hd::prep
