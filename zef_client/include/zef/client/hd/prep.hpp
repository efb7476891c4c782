// Image preparation around the HD texture upscaler.
//
// prepare turns a texture's RGBA texels into the network's input: colour of
// visible texels bled into transparent ones, then three float planes padded
// by 12 texels on every side, read beyond the edges with the texture's own
// wrap or clamp mode (flag bits 4 and 8: clamp horizontally, vertically).
// A texture that is not opaque also gets its alpha as a grey image of three
// equal planes. assemble_rgba turns the network's outputs (4w x 4h, padding
// trimmed) back into RGBA bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zef::client::hd::prep {

inline constexpr std::uint32_t kPadding = 12;
inline constexpr std::uint16_t kClampHorizontal = 4;
inline constexpr std::uint16_t kClampVertical = 8;

struct PreparedImage {
  // Three planes (R, G, B) of (w + 24) x (h + 24) values in 0..1.
  std::vector<float> rgb{};
  // Present when the texture is not opaque: three planes laid out as rgb,
  // each holding alpha / 255.
  std::optional<std::vector<float>> alpha{};
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // Every alpha is 255.
  bool opaque = true;
  // Every alpha is 0, 1, 2 or 255.
  bool binary_alpha = true;
};

// Console alpha (128 = opaque) to 8-bit alpha: 255 from 128 on, else twice.
std::vector<std::uint8_t> expand_console_alpha_bytes(std::span<const std::uint8_t> rgba);
// R, G, B of every texel as byte / 255.
std::vector<float> rgb_floats(std::span<const std::uint8_t> rgba);
// The A byte of every texel.
std::vector<std::uint8_t> alpha_bytes(std::span<const std::uint8_t> rgba);

// The texels (after alpha expansion) of a width x height texture; bytes after
// the last whole texel are ignored, and there must be at least width x height
// texels. A texture of width or height 0 gives an image without planes.
PreparedImage prepare(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                      std::uint16_t flags);

// 16 w h RGBA texels from the colour planes and, unless the image is opaque,
// the alpha planes (each plane at least 16 w h values).
std::vector<std::uint8_t> assemble_rgba(const PreparedImage& image, std::span<const float> colour,
                                        std::span<const float> alpha);

}  // namespace zef::client::hd::prep
