// See-through chest views: while a player holds the x-ray power, the chest
// the game picked turns see-through, a copy of its content model at 0.65 of
// the chest's scale stands in it, and a camera-facing "SEETHRU" frame stands
// at the chest. One view and one frame per player, under the mirror root.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "zef/client/render/package_materials.hpp"
#include "zef/client/scene/slot_models.hpp"
#include "zef/core/game/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct SeeThruView {
  std::optional<std::string> name;  // the content model built under the view
  std::uint64_t player = 0;
};
struct SeeThruFrame {
  std::uint64_t player = 0;
};
// A mesh showing a see-through copy of its material, and the handle to put
// back.
struct ThroughChest {
  client::render::MaterialHandle saved{};
};

// A player's see-through record: active, the chest's item index, the
// content kind (0 death icon, 1 key ring, 2 item definition, 3 nothing) and
// the definition index.
struct SeeThruRecord {
  bool active = false;
  std::uint64_t chest = 0;
  std::uint32_t kind = 3;
  std::uint64_t definition = 0;
};
// The players' records (an engine resource); the game state keeps none yet.
struct SeeThruRecords {
  std::array<SeeThruRecord, 4> players{};
};

// (chest item index, content model name); none without content.
std::optional<std::pair<std::uint64_t, std::string>> see_thru_content(const core::Game& game,
                                                                      const SeeThruRecords& records,
                                                                      std::uint64_t player);

struct SeeThruInputs {
  const core::Game& game;
  const SeeThruRecords& records;
  const PackageMap& packages;
  const PackageAssetMap& assets;
  std::span<const std::string> level_packages;
};

void place_see_thru(engine::World& world, const SeeThruInputs& in, SpawnStores stores);

}  // namespace zef::play
