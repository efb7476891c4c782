// Little-endian patches of bytes already built: a record's fields beyond the
// ones a builder names, or a deliberately broken field of a finished file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zef::testkit {

// Bytes to write at an offset inside a record or file.
struct BytePatch {
  std::size_t offset = 0;
  std::vector<std::uint8_t> bytes;

  static BytePatch u8(std::size_t offset, std::uint8_t v);
  static BytePatch u16(std::size_t offset, std::uint16_t v);
  static BytePatch i16(std::size_t offset, std::int16_t v);
  static BytePatch u32(std::size_t offset, std::uint32_t v);
  static BytePatch i32(std::size_t offset, std::int32_t v);
  static BytePatch f32(std::size_t offset, float v);
  // The text in a zero-padded field of `width` bytes.
  static BytePatch text(std::size_t offset, std::string_view s, std::size_t width);
};

// Writes the patches in order; a patch reaching outside `target` is a fault of the test.
void apply(std::span<std::uint8_t> target, std::span<const BytePatch> patches);
void apply(std::span<std::uint8_t> target, const BytePatch& patch);

// One field of a whole file, for breaking it; a field outside `data` is a fault of the test.
void patch_u8(std::vector<std::uint8_t>& data, std::size_t offset, std::uint8_t v);
void patch_u16(std::vector<std::uint8_t>& data, std::size_t offset, std::uint16_t v);
void patch_u32(std::vector<std::uint8_t>& data, std::size_t offset, std::uint32_t v);
void patch_f32(std::vector<std::uint8_t>& data, std::size_t offset, float v);

}  // namespace zef::testkit
