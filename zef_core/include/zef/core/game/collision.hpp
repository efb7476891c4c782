// Collision and animation: the collision world, the item and enemy grid, the
// world object animations and the player animation clock.
//
// `CollisionState` is this subsystem's part of the Game. The collision world
// is built once per level from the level's WORLDS file; the "world_animation"
// and "dyn_grid" steps of the tick move its objects; every collision query of
// the players, critters, enemies, items and effects reads it.
//
// The collision world, its transforms, kernels, sweeps and probes are the
// collision module (collision/*.hpp, src/game/collision/); the world object
// animation is in animation/world_anim.hpp. The dynamic object grid with the
// sweep's dynamic pass and item collision are still stand-ins
// (src/game/standins/collision.cpp).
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
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/collision/world.hpp"
#include "zef/core/game/types.hpp"

namespace zef::formats {
struct World;
}  // namespace zef::formats

namespace zef::core {

struct Game;

// The 64 x 64 cell grid of enemies and items over the level; the enemies
// hold it (EnemyState::grid), the item collision code fills its item half.
struct EnemyGrid {
  static constexpr std::size_t kCells = 4096;

  std::array<std::int16_t, kCells> enemy_heads;
  std::array<std::int16_t, kCells> item_heads;
  float origin_x = 0.0F;
  float origin_z = 0.0F;
  float cell_size = 0.0F;
  float inv_cell_size = 0.0F;
  float enemy_margin = 0.0F;
  float item_margin = 0.0F;

  EnemyGrid() {
    enemy_heads.fill(-1);
    item_heads.fill(-1);
  }
  bool operator==(const EnemyGrid&) const = default;
};

// What a caller of `item_collision::collide_item` hands in besides the item:
// a test of the item's byte 246 value, and a player count.
struct ItemContext {
  std::function<bool(std::uint8_t value, CollisionWorld& world, const ItemContext& ctx)> test;
  std::int32_t count = 0;
};

// The edge distance (0 or more) of a contact, -1.0 for no contact, or an error text.
using ItemContact = std::expected<float, std::string>;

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
  std::vector<std::uint32_t> words_a;              // zeroed
  std::vector<std::uint32_t> words_b;              // zeroed
  std::vector<std::array<std::uint8_t, 2>> pairs;  // zeroed
  bool operator==(const WorldNodeLists&) const = default;
};

// This subsystem's part of the Game.
struct CollisionState {
  CollisionWorld world;
  WorldAnimSet world_anims;
  WorldNodeLists nodes;
  bool operator==(const CollisionState&) const = default;
};

namespace collision {

// Rebuilds the dynamic object grid from the objects' current positions.
StepError update_dyn_grid(CollisionWorld& world);

}  // namespace collision

namespace item_collision {

// The grid over the box [lo, hi] with the two query margins.
std::expected<EnemyGrid, std::string> new_grid(const Vec3& lo, const Vec3& hi, float enemy_margin,
                                               float item_margin);

// The item instances whose grid cells meet the circle of `radius` around `point`.
std::expected<std::vector<std::uint64_t>, std::string> items_in_radius(const EnemyGrid& grid,
                                                                       const Game& game,
                                                                       float radius,
                                                                       const Vec3& point);

// Whether a body moving from `base` to `target` touches item `item`.
ItemContact collide_item(Game& game, CollisionWorld& world, const ItemContext& ctx,
                         std::uint64_t item, Vec3& base, const Vec3& target, Vec3* output,
                         float body_radius, float body_height);

}  // namespace item_collision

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
