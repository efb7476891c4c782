// PNG files in and out of 8-bit RGBA images.
//
// Encoding always writes 8-bit RGBA. Decoding accepts every PNG colour type
// and bit depth and returns 8-bit RGBA: grey and palette images are expanded,
// transparency chunks applied, low bit depths scaled up and 16-bit channels
// reduced to 8 bits. The decoder refuses images whose RGBA8 form would exceed
// a memory limit before it allocates them. Failures are values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "zef/base/image.hpp"

namespace zef {

struct PngError {
  std::string text;

  // "PNG: <text>"
  std::string display() const;
  bool operator==(const PngError&) const = default;
};

// Default limit on the decoded RGBA8 bytes of one image (64 MiB).
inline constexpr std::size_t kPngDecodeLimit = 0x4000000;

namespace png {

// Encodes the image as an 8-bit RGBA PNG. Fails for an empty side or a pixel
// buffer whose size is not width x height x 4.
std::expected<std::vector<std::uint8_t>, PngError> encode(const Rgba8Image& image);

// Decodes a whole PNG file held in memory.
std::expected<Rgba8Image, PngError> decode(std::span<const std::uint8_t> bytes,
                                           std::size_t max_decoded_bytes = kPngDecodeLimit);

// Encodes the image and writes it to `path`, replacing any file there.
std::expected<void, PngError> write_file(const std::filesystem::path& path,
                                         const Rgba8Image& image);

// Reads and decodes the PNG file at `path`.
std::expected<Rgba8Image, PngError> read_file(const std::filesystem::path& path,
                                              std::size_t max_decoded_bytes = kPngDecodeLimit);

}  // namespace png
}  // namespace zef
