// Fuzzes the ANIM reader: the trees, the texture-modifier table, the entries
// that kind-3 nodes name, and the initial channels of every tree.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zef/formats/animation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const Bytes input(data, size);
  (void)animation::parse_texmods(input);
  auto file = animation::parse(input);
  if (!file) return 0;
  for (const AnimTree& tree : file->trees) {
    (void)animation::read_initial_channels(tree, input);
    std::uint32_t sequences = 0;
    std::memcpy(&sequences, tree.tree_raw.data(), 4);
    for (const AnimNode& node : tree.nodes) {
      if (node.kind != 3 || node.info_offset < 0) continue;
      const std::uint64_t at =
          std::uint64_t{tree.offset} + sequences + static_cast<std::uint64_t>(node.info_offset);
      (void)animation::parse_texmod(input, at);
    }
  }
  return 0;
}
