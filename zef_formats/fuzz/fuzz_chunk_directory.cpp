// Fuzzes the chunk directory decoder and the table rule over every entry.
#include <cstddef>
#include <cstdint>

#include "zef/formats/binary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  ByteReader r(Bytes(data, size), "FUZZ");
  auto dir = r.chunk_directory(1 << 20, "size policy exceeded", 64);
  if (!dir) return 0;
  for (const ChunkEntry& e : *dir) {
    if (auto t = r.table(e.offset, e.count, 4, 8)) {
      for (std::uint64_t p = t->start; p < t->end; p += 4) (void)r.f32_at(p);
    }
    (void)find_chunk(*dir, e.tag, DuplicateTag::Last);
  }
  return 0;
}
