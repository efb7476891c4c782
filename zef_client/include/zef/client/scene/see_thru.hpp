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
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct SeeThruView {
  std::optional<std::string> name;  // the content model built under the view
  std::uint64_t player = 0;
};
struct SeeThruFrame {
  std::uint64_t player = 0;
};
// A mesh showing a see-through copy of its material: the handle to put
// back, and the copy, which goes when it is put back.
struct ThroughChest {
  client::render::MaterialHandle saved{};
  std::optional<client::render::MaterialHandle> made;
};

// (chest item index, content model name) of a player's see-through record
// in the game state; none without content.
std::optional<std::pair<std::uint64_t, std::string>> see_thru_content(const core::Game& game,
                                                                      std::uint64_t player);

struct SeeThruInputs {
  const core::Game& game;
  const PackageMap& packages;
  const PackageAssetMap& assets;
  std::span<const std::string> level_packages;
};

void place_see_thru(engine::World& world, const SeeThruInputs& in, SpawnStores stores);

}  // namespace zef::play
