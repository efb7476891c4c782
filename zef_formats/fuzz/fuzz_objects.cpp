// Fuzzes the OBJECTS reader, then decodes every part's packets and reads every
// bitmap with the input itself as the TEXTURES file.
#include <cstddef>
#include <cstdint>

#include "zef/formats/objects.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const Bytes input(data, size);
  auto file = objects::parse(input);
  if (!file) return 0;
  for (const ObjectRecord& object : file->objects) {
    for (const ObjectPart& part : object.parts) (void)objects::decode_geometry(part);
  }
  for (const ObjectBitmap& bitmap : file->bitmaps) (void)objects::read_bitmap(bitmap, input);
  return 0;
}
