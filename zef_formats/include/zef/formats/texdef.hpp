// Texture definition files (TEXDEF) and the decoding of their textures.
//
// A TEXDEF file lists a package's textures: name, pixel format, two
// power-of-two sides, the highest mip level and the position of the texture
// data in the package's TEXTURES file. `parse` checks the file (label
// "TEXDEF"); `decode` turns one record and one mip level into an RGBA8 image,
// resolving palettes and 16-bit colours. size_a is the image width (the
// length of a stored row) and size_b its height. Alpha keeps the console's
// scale: 16-bit colours give 0 or 255, 32-bit colours pass unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/base/image.hpp"
#include "zef/formats/binary.hpp"

namespace zef::formats {

// Version word required at the start of every texture definition record.
inline constexpr std::uint32_t kTexDefVersion = 0xF00B0017;

// Pixel formats of texture definition records.
enum class TexFormat : std::uint8_t {
  Colour16 = 0,         // 16-bit colour
  Colour32 = 2,         // 32-bit colour
  Index4Colour16 = 16,  // 4-bit index, 16 entries of 16-bit colour
  Index4Colour32 = 34,  // 4-bit index, 16 entries of 32-bit colour
  Index8Colour16 = 48,  // 8-bit index, 256 entries of 16-bit colour
  Index8Colour32 = 66,  // 8-bit index, 256 entries of 32-bit colour
};

// One texture definition: a 36-byte name entry and a 64-byte record.
struct TexDef {
  std::string name;
  std::array<std::uint8_t, 36> name_entry{};
  std::array<std::uint8_t, 64> record{};
  std::uint32_t index = 0;  // position in the file
  std::uint32_t version = 0;
  std::uint32_t payload_offset = 0;  // in the TEXTURES file
  std::uint32_t payload_length = 0;
  std::array<std::int16_t, 3> name_words{};  // the i16 at 30, 32 and 34 of the name entry
  std::int16_t word_4 = 0;
  std::uint16_t size_a = 0;
  std::uint16_t size_b = 0;
  std::uint8_t format = 0;
  std::uint8_t mip_count = 0;  // highest level that may be decoded
  std::uint8_t byte_11 = 0;
  bool operator==(const TexDef&) const = default;
};

struct TexDefFile {
  std::vector<TexDef> records;  // in file order
  std::uint32_t name_table_offset = 0;
  std::uint32_t record_table_offset = 0;
  bool operator==(const TexDefFile&) const = default;
};

namespace texdef {

ParseResult<TexDefFile> parse(Bytes data);

// Decodes mip level `level` of the texture from the TEXTURES file's bytes:
// max(1, size_a >> level) x max(1, size_b >> level) pixels in stored order.
// Errors carry the record's index and its payload_offset.
ParseResult<Rgba8Image> decode(const TexDef& texture, Bytes textures, std::uint8_t level);

ParseResult<Rgba8Image> decode_base_level(const TexDef& texture, Bytes textures);

}  // namespace texdef
}  // namespace zef::formats
