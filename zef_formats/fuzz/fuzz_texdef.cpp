// Fuzzes the texture definition reader, then decodes every level of every
// record with the input itself as the TEXTURES file.
#include <cstddef>
#include <cstdint>

#include "zef/formats/texdef.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const Bytes input(data, size);
  auto file = texdef::parse(input);
  if (!file) return 0;
  for (const TexDef& t : file->records) {
    for (unsigned level = 0; level <= t.mip_count; ++level) {
      auto image = texdef::decode(t, input, static_cast<std::uint8_t>(level));
      if (!image) break;
      if (image->pixels.size() != std::size_t{image->width} * image->height * 4) __builtin_trap();
    }
  }
  return 0;
}
