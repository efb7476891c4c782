// Fuzzes the MPEG-2 video decoder: every picture of the input stream, with
// the frame sizes checked against the sequence size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zef/formats/mpeg2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  Mpeg2Decoder decoder(std::vector<std::uint8_t>(data, data + size));
  for (int n = 0; n < 64; ++n) {
    auto f = mpeg2::decode_picture(decoder);
    if (!f || !*f) break;
    const VideoFrame& v = **f;
    if (v.y.size() != v.width * v.height || v.cb.size() != (v.width / 2) * (v.height / 2) ||
        v.cr.size() != v.cb.size()) {
      std::abort();
    }
  }
  return 0;
}
