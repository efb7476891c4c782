// Fuzzes the WORLDS reader and the node graph check of every world it accepts.
#include <cstddef>
#include <cstdint>

#include "zef/formats/world.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  auto world = world::parse(Bytes(data, size));
  if (!world) return 0;
  (void)world::check_graph(*world);
  return 0;
}
