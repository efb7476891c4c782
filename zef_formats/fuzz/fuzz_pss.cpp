// Fuzzes the PSS demultiplexer and the movie sound track path.
#include <cstddef>
#include <cstdint>

#include "zef/formats/pss.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const Bytes bytes(data, size);
  (void)pss::demux(bytes);
  (void)pss::open_movie(bytes);
  return 0;
}
