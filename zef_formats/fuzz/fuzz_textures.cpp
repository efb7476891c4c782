// Fuzzes the two decoders of TEXTURES data with any record. The input starts
// with the record's fields, the rest is the TEXTURES file:
//   0 u8 format, 1 u8 mip level, 2 u16 side a, 4 u16 side b, 8 u32 data offset,
//   12 u32 payload length.
#include <cstddef>
#include <cstdint>

#include "zef/formats/objects.hpp"
#include "zef/formats/texdef.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  constexpr std::size_t kFields = 16;
  if (size < kFields) return 0;
  const ByteReader fields(Bytes(data, kFields), "FUZZ");
  const Bytes textures(data + kFields, size - kFields);

  ObjectBitmap bitmap;
  bitmap.format = fields.u8_at(0);
  bitmap.size_a = fields.u16_at(2);
  bitmap.size_b = fields.u16_at(4);
  bitmap.data_offset = fields.u32_at(8);
  if (auto pixels = objects::read_bitmap(bitmap, textures)) {
    if (pixels->size() != std::size_t{bitmap.size_a} * bitmap.size_b) __builtin_trap();
  }

  TexDef texture;
  texture.format = bitmap.format;
  texture.mip_count = 255;
  texture.size_a = bitmap.size_a;
  texture.size_b = bitmap.size_b;
  texture.payload_offset = bitmap.data_offset;
  texture.payload_length = fields.u32_at(12);
  if (auto image = texdef::decode(texture, textures, fields.u8_at(1))) {
    if (image->pixels.size() != std::size_t{image->width} * image->height * 4) __builtin_trap();
  }
  return 0;
}
