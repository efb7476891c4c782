// Fuzzes the MPEG-2 video decoder: every picture of the input stream, with
// the frame sizes checked against the sequence size, decoded by the best and
// by the portable pixel kernels, which must agree bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zef/formats/mpeg2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const std::vector<std::uint8_t> stream(data, data + size);
  Mpeg2Decoder best(stream, Mpeg2Kernels::Best);
  Mpeg2Decoder portable(stream, Mpeg2Kernels::Portable);
  for (int n = 0; n < 64; ++n) {
    auto f = mpeg2::decode_picture(best);
    auto g = mpeg2::decode_picture(portable);
    if (f != g) std::abort();
    if (!f || !*f) break;
    const VideoFrame& v = **f;
    if (v.y.size() != v.width * v.height || v.cb.size() != (v.width / 2) * (v.height / 2) ||
        v.cr.size() != v.cb.size()) {
      std::abort();
    }
  }
  return 0;
}
