// Fuzzes the ADS header reader, the interleaved decoder and the block decoder.
#include <cstddef>
#include <cstdint>

#include "zef/formats/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const Bytes bytes(data, size);
  if (auto header = audio::parse_ads(bytes)) (void)audio::decode_ads(*header, bytes);
  AdpcmHistory history;
  (void)audio::decode_adpcm(bytes, history, true);
  return 0;
}
