// Fuzzes the WDATA reader and its level audio lookups.
#include <cstddef>
#include <cstdint>

#include "zef/formats/wdata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zef::formats;
  const auto world = wdata::parse(Bytes(data, size));
  if (!world) return 0;
  // Every index a level holds must point inside its table.
  for (const LevelEntry& level : world->levels) {
    for (std::int16_t i : level.enemy_indexes) {
      if (i >= 0 && static_cast<std::size_t>(i) >= world->enemies.size()) __builtin_trap();
    }
    if (level.boss_camera_index >= 0 &&
        static_cast<std::size_t>(level.boss_camera_index) >= world->boss_cameras.size()) {
      __builtin_trap();
    }
  }
  for (std::int64_t level = -1; level <= static_cast<std::int64_t>(world->levels.size()); ++level) {
    (void)wdata::level_audio(*world, level);
  }
  return 0;
}
