// Collision and animation: the collision world, the item and enemy grid, the
// world object animations and the player animation clock.
//
// `CollisionState` is this subsystem's part of the Game. The collision world
// is built once per level from the level's WORLDS file; the "world_animation"
// and "dyn_grid" steps of the tick move its objects; every collision query of
// the players, critters, enemies, items and effects reads it.
//
// The collision world, its transforms, kernels, sweeps and probes, the
// dynamic object grid, the item-object sweep and item collision are the
// collision module (collision/*.hpp, src/game/collision/); the world object
// animation is in animation/world_anim.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/core/errors.hpp"
#include "zef/core/game/collision/dyn_grid.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/collision/item_sweep.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/collision/world.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::formats {
struct World;
}  // namespace zef::formats

namespace zef::core {

struct Game;

// One world animation of the level (an animated scenery object).
struct WorldAnim {
  std::uint64_t node = 0;
  std::uint64_t key_offset = 0;
  float frame = 0.0F;
  std::int16_t frame_count = 0;
  std::uint16_t play_flags = 0;
  std::uint16_t channel_mask = 0;
  std::uint16_t channel_count = 0;
  bool enabled = false;
  bool operator==(const WorldAnim&) const = default;
};

// One 20-byte world animation record of the level's animation table.
struct WorldAnimRecord {
  std::int32_t frames = 0;
  std::uint32_t key_offset = 0;
  std::int16_t node = 0;
  std::int16_t frame_count = 0;
  std::uint16_t channel_mask = 0;
  std::uint16_t channel_count = 0;
  bool operator==(const WorldAnimRecord&) const = default;
};

// The level's world animation table.
struct WorldAnimTable {
  std::uint32_t key_base_offset = 0;
  std::array<std::uint32_t, 3> delta_offsets{};
  std::vector<WorldAnimRecord> records;
};

// The world animation set: its entries, the shared animation data and the
// three delta table offsets of that data.
struct WorldAnimSet {
  std::vector<WorldAnim> entries;
  SharedBytes data;
  std::array<std::uint32_t, 3> delta_offsets{};
  bool operator==(const WorldAnimSet&) const = default;
};

// The per-node lists of the world's nodes, in node order.
struct WorldNodeLists {
  std::vector<std::string> names;
  std::vector<std::uint32_t> words_a;              // set masks, zeroed
  std::vector<std::uint32_t> words_b;              // clear masks, zeroed
  std::vector<std::array<std::uint8_t, 2>> pairs;  // zeroed
  std::uint32_t changes = 0;                       // raised at every mask change
  bool operator==(const WorldNodeLists&) const = default;
};

// This subsystem's part of the Game.
struct CollisionState {
  CollisionWorld world;
  WorldAnimSet world_anims;
  WorldNodeLists nodes;
  // The level's item name table (filled at level load) and the set byte of
  // each of the two world slots, which `item_collision::find_item_def_in_set` compares.
  std::vector<ItemNameEntry> item_names;
  std::array<std::optional<std::uint8_t>, 2> world_sets{};
  bool operator==(const CollisionState&) const = default;
};

namespace world_anim {

// The tick step: advances every enabled world animation by one tick.
StepError world_animation(Game& game);

// Advances entry `index` by one tick and poses its node; answers the node
// when a loop wrap asks for its world matrix to be refreshed. Entries whose
// node has no state word are left alone.
std::expected<std::optional<std::uint64_t>, std::string> animate_object(
    WorldAnimSet& set, std::size_t index, std::span<std::uint64_t> node_words,
    CollisionWorld& world, float spf, bool stop);

// The set of the level's world animation table over the shared animation
// data: every entry at frame 0, looping forward.
WorldAnimSet build_set(SharedBytes data, const WorldAnimTable& table);

}  // namespace world_anim

}  // namespace zef::core
