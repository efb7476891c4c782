/*
 * Describes pixel formats and converts raw pixel data to 8-bit RGBA. to_rgba8 takes the pixel size
 * from bytes_per_pixel, checks that the data has exactly the expected length, then converts pixel
 * by pixel. Half floats are first widened by half_to_float, and float channels are clamped to the
 * range 0 to 1 before scaling to a byte.
 */
#include "zef/engine/gpu/format.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace zef::engine::gpu::format {

std::string_view name(Format format) {
  switch (format) {
    case Format::Undefined:
      return "Undefined";
    case Format::Rgba8Unorm:
      return "Rgba8Unorm";
    case Format::Rgba8Srgb:
      return "Rgba8Srgb";
    case Format::Bgra8Unorm:
      return "Bgra8Unorm";
    case Format::Bgra8Srgb:
      return "Bgra8Srgb";
    case Format::R8Unorm:
      return "R8Unorm";
    case Format::Rg8Unorm:
      return "Rg8Unorm";
    case Format::R16Float:
      return "R16Float";
    case Format::R32Float:
      return "R32Float";
    case Format::Rgba16Float:
      return "Rgba16Float";
    case Format::Rgba32Float:
      return "Rgba32Float";
    case Format::Depth32Float:
      return "Depth32Float";
    case Format::Depth32FloatStencil8:
      return "Depth32FloatStencil8";
  }
  return "?";
}

// A result of 0 means the format has no single pixel size, and to_rgba8 refuses such a format.
std::uint32_t bytes_per_pixel(Format format) {
  switch (format) {
    case Format::Undefined:
    case Format::Depth32FloatStencil8:
      return 0;
    case Format::R8Unorm:
      return 1;
    case Format::Rg8Unorm:
    case Format::R16Float:
      return 2;
    case Format::Rgba8Unorm:
    case Format::Rgba8Srgb:
    case Format::Bgra8Unorm:
    case Format::Bgra8Srgb:
    case Format::Depth32Float:
    case Format::R32Float:
      return 4;
    case Format::Rgba16Float:
      return 8;
    case Format::Rgba32Float:
      return 16;
  }
  return 0;
}

bool is_depth(Format format) {
  return format == Format::Depth32Float || format == Format::Depth32FloatStencil8;
}

bool has_stencil(Format format) {
  return format == Format::Depth32FloatStencil8;
}

bool is_srgb(Format format) {
  return format == Format::Rgba8Srgb || format == Format::Bgra8Srgb;
}

float half_to_float(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1fu;
  const std::uint32_t mantissa = half & 0x3ffu;
  if (exponent == 0x1f) {
    // Infinity and NaN keep an all-ones exponent, and the 10 mantissa bits move to the top of the
    // 23-bit field. 0x7c00 becomes 0x7f800000, positive infinity.
    return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
  }
  if (exponent == 0) {
    // Zero or subnormal: mantissa x 2^-24, exact in binary32.
    const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    // The sign is applied to the value here, so 0x8000 gives -0.0.
    return sign != 0 ? -magnitude : magnitude;
  }
  // The exponent bias changes from 15 to 127, hence the 112. For 0x3c00 the exponent is 15, which
  // becomes 127 and gives 1.0.
  return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

namespace {

std::uint8_t unit_to_byte(float value) {
  // The negated test is what catches NaN: it fails each comparison, so a plain value <= 0 would
  // let it through to the rounding.
  if (!(value > 0.0f)) return 0;  // negative, zero and NaN
  if (value >= 1.0f) return 255;
  // Rounds to the nearest byte, halves upwards: 0.5 gives 127.5 and so 128.
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// Channel `c` of a pixel of little-endian halves.
float half_at(const std::uint8_t* pixel, int c) {
  return half_to_float(static_cast<std::uint16_t>(pixel[2 * c] | (pixel[2 * c + 1] << 8)));
}

}  // namespace

GpuResult<Rgba8Image> to_rgba8(const ImageData& data) {
  const std::uint32_t bpp = bytes_per_pixel(data.format);
  if (bpp == 0 || is_depth(data.format)) {
    return std::unexpected(
        GpuError{fmt::format("cannot convert {} pixels to RGBA8", name(data.format))});
  }
  // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits.
  const std::uint64_t pixels = std::uint64_t{data.width} * data.height;
  // The loop reads bpp bytes for each pixel without further checks, so the length must match
  // exactly; padded rows are refused too.
  if (pixels * bpp != data.bytes.size()) {
    return std::unexpected(
        GpuError{fmt::format("{}x{} {} image needs {} bytes, got {}", data.width, data.height,
                             name(data.format), pixels * bpp, data.bytes.size())});
  }
  Rgba8Image image{data.width, data.height, std::vector<std::uint8_t>(pixels * 4)};
  const std::uint8_t* in = data.bytes.data();
  std::uint8_t* out = image.pixels.data();
  for (std::uint64_t i = 0; i < pixels; ++i, in += bpp, out += 4) {
    switch (data.format) {
      case Format::Rgba8Unorm:
      case Format::Rgba8Srgb:
        // Srgb bytes are copied as stored, with no conversion to linear values.
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = in[3];
        break;
      case Format::Bgra8Unorm:
      case Format::Bgra8Srgb:
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
        break;
      case Format::R8Unorm:
        // Channels the format lacks become 0 and alpha becomes opaque, so a single-channel image
        // comes out in shades of red.
        out[0] = in[0], out[1] = 0, out[2] = 0, out[3] = 255;
        break;
      case Format::Rg8Unorm:
        out[0] = in[0], out[1] = in[1], out[2] = 0, out[3] = 255;
        break;
      case Format::R16Float:
        out[0] = unit_to_byte(half_at(in, 0)), out[1] = 0, out[2] = 0, out[3] = 255;
        break;
      case Format::Rgba16Float:
        for (int c = 0; c < 4; ++c) out[c] = unit_to_byte(half_at(in, c));
        break;
      case Format::R32Float: {
        float value = 0.0f;
        // Copied rather than read through a float pointer, because the byte data need not be
        // aligned for float.
        std::memcpy(&value, in, 4);
        out[0] = unit_to_byte(value), out[1] = 0, out[2] = 0, out[3] = 255;
        break;
      }
      case Format::Rgba32Float:
        for (int c = 0; c < 4; ++c) {
          float value = 0.0f;
          std::memcpy(&value, in + 4 * c, 4);
          out[c] = unit_to_byte(value);
        }
        break;
      // Refused before the loop, so these cases are not reached; they keep the switch covering
      // each format.
      case Format::Undefined:
      case Format::Depth32Float:
      case Format::Depth32FloatStencil8:
        break;
    }
  }
  return image;
}

}  // namespace zef::engine::gpu::format
