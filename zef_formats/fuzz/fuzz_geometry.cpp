// Fuzzes the packet decoder with the input as one part's container.
#include <cstddef>
#include <cstdint>

#include "zef/formats/objects.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  ObjectPart part;
  part.container.assign(data, data + size);
  auto batches = objects::decode_geometry(part);
  if (!batches) return 0;
  for (const GeometryBatch& b : *batches) {
    for (std::uint32_t index : b.triangles) {
      if (index >= b.positions.size()) __builtin_trap();
    }
  }
  return 0;
}
