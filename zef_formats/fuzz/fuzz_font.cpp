// Fuzzes the FNT font reader.
#include <cstddef>
#include <cstdint>

#include "zef/formats/objects.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)zef::formats::objects::parse_font(zef::formats::Bytes(data, size));
  return 0;
}
