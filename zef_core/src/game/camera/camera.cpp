/*
 * Builds a transmitter table in which the level's entries come first, old entries keep their
 * indexes after them, and remaining slots are value-initialised; a level list beyond
 * kTransmitterTableSize enlarges the table.
 */
#include <algorithm>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

std::vector<Transmitter> build_transmitter_table(std::span<const Transmitter> old_table,
                                                 std::span<const Transmitter> level) {
  const std::size_t kept_old = std::min(old_table.size(), kTransmitterTableSize);
  std::vector<Transmitter> table(std::max(kTransmitterTableSize, level.size()));
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i < level.size()) {
      table[i] = level[i];
    } else if (i < kept_old) {
      table[i] = old_table[i];
    }
  }
  return table;
}

}  // namespace zef::core::camera
