// Pixel formats of GPU images, and the conversion of read-back pixels of any
// colour format to 8-bit RGBA.
//
// Conversion to RGBA8 follows what a shader sampling the image would see:
// unorm and sRGB bytes are passed through unchanged (sRGB stays encoded),
// BGRA is reordered, R8 becomes (r, 0, 0, 255), and 16-bit float channels are
// clamped to 0..1 and rounded to the nearest of the 256 levels. Channels a
// format lacks read as 0 (alpha as 255).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zef/base/image.hpp"
#include "zef/engine/gpu/error.hpp"

namespace zef::engine::gpu {

enum class Format : std::uint8_t {
  Undefined,
  Rgba8Unorm,
  Rgba8Srgb,
  Bgra8Unorm,
  Bgra8Srgb,
  R8Unorm,
  Rg8Unorm,
  R16Float,
  R32Float,
  Rgba16Float,
  Rgba32Float,
  Depth32Float,
  // Depth with an 8-bit stencil; its pixels cannot be written or read back
  // through the queue.
  Depth32FloatStencil8,
};

// The pixels of one image level as the GPU stores them: rows top to bottom,
// tightly packed.
struct ImageData {
  Format format = Format::Undefined;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes{};
};

namespace format {

std::string_view name(Format format);
// Bytes of one pixel as the queue writes and reads it; 0 for formats that it
// cannot carry (Undefined, depth with stencil).
std::uint32_t bytes_per_pixel(Format format);
// Depth formats, with or without stencil.
bool is_depth(Format format);
bool has_stencil(Format format);
bool is_srgb(Format format);

// IEEE 754 binary16 to binary32 (exact for every value, NaNs kept as NaNs).
float half_to_float(std::uint16_t half);

// Fails for depth formats and for a byte count that does not match the size.
GpuResult<Rgba8Image> to_rgba8(const ImageData& data);

}  // namespace format
}  // namespace zef::engine::gpu
