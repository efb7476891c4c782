// Fuzzes the PDATA reader.
#include <cstddef>
#include <cstdint>

#include "zef/formats/pdata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const auto player = pdata::parse(Bytes(data, size));
  if (!player) return 0;
  const PlayerChunk* pdat = pdata::find_chunk(*player, "PDAT");
  // An accepted file must hold a PDAT chunk of at least kPdatBlockSize bytes; the null test has to
  // come first.
  if (pdat == nullptr || pdat->data.size() < kPdatBlockSize) __builtin_trap();
  for (const PlayerChunk& c : player->chunks) {
    // A chunk may end exactly at the input's end.
    if (c.offset + c.data.size() > size) __builtin_trap();
  }
  return 0;
}
