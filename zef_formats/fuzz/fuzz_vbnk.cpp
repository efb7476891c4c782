// Fuzzes the VBNK bank reader and decodes every sample it finds.
#include <cstddef>
#include <cstdint>

#include "zef/formats/audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const Bytes bytes(data, size);
  auto bank = audio::parse_vbnk(bytes);
  if (!bank) return 0;
  for (std::uint32_t i = 0; i <= bank->samples.size(); ++i) {
    (void)audio::decode_sample(*bank, bytes, i);
  }
  return 0;
}
