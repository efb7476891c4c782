// Item collision: which items lie near a point, whether a moving body touches
// an item, and which item of the level carries a name.
//
// Items are chained per cell of a 64 x 64 grid over the level's larger extent
// through the grid link at byte 230 of each ItemInstance; the grid block is
// shared with the enemies, whose half the enemies fill. `collide_item` tests
// one item by the shape of its definition (cylinder, sphere, oriented box or
// the item's own triangles) with the special cases of some item kinds, and
// writes where the body must go instead. Every error is an owned text:
// arithmetic failures are `errors::numeric_domain`, plus "item grid cycle",
// "ItemObjectCol without triangles (FatalErrorC)" and "collision: " followed
// by the display of the item-object sweep's `UnsupportedCollision`.
// Instance, definition and cell indices outside their tables are program
// faults.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/collision/item_sweep.hpp"
#include "zef/core/game/collision/world.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;
struct ItemState;
class ByteRecord;

// The 64 x 64 cell grid of enemies and items over the level; the enemies
// hold it (EnemyState::grid), the item collision code fills its item half.
// Cells are x + 64 z; heads are instance indices, -1 = empty.
struct EnemyGrid {
  static constexpr std::size_t kSide = 64;
  static constexpr std::size_t kCells = kSide * kSide;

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
// a test of the item's byte 246 value (none answers no), and a player count.
struct ItemContext {
  std::function<bool(std::uint8_t value, CollisionWorld& world, const ItemContext& ctx)> test;
  std::int32_t count = 0;
};

// The edge distance (0 or more) of a contact, -1.0 for no contact, or an error text.
using ItemContact = std::expected<float, std::string>;

// What a name lookup answers: the item's place in its level item list, the
// two values of its collision part and its set byte (128 + list number).
struct ItemNameValue {
  std::uint64_t item_index = 0;
  float collision_value = 0.0F;
  std::uint16_t collision_half = 0;
  std::uint8_t set = 0;
  bool operator==(const ItemNameValue&) const = default;
};

// One entry of the level's item name table.
struct ItemNameEntry {
  std::string name;
  ItemNameValue value;
  bool operator==(const ItemNameEntry&) const = default;
};

// One record of a level item list as the client hands it: its name and the
// bytes of its optional collision part (an f32 at 52-55 and a u16 at 56-57
// are taken from it; a part too short for one reads it as 0).
struct LevelItem {
  std::string name;
  std::optional<std::vector<std::uint8_t>> collision_part;
};

namespace item_collision {

inline constexpr float kNoContact = -1.0F;

// The grid over the box [lo, hi] with the two query margins: square cells of
// 1/64 of the larger of the x and z extents.
std::expected<EnemyGrid, std::string> new_grid(const Vec3& lo, const Vec3& hi, float enemy_margin,
                                               float item_margin);

// The cell (0 to 63) of coordinate v along one axis.
std::expected<std::uint64_t, std::string> cell_range(float inv_cell_size, float v, float origin);

// Empties both halves of the grid and links every live item (status not
// 0xFFFF, definition kind not -1) into the cell of its position, later items
// first. A failing cell computation leaves the items before it linked.
std::expected<void, std::string> rebuild_item_grid(EnemyGrid& grid, ItemState& items);

// The items of the cells that the square of `radius` (plus the item margin
// when above 0; a radius of 0 or below counts as its magnitude) around
// `point` covers, cell row by cell row.
std::expected<std::vector<std::uint64_t>, std::string> items_in_radius(const EnemyGrid& grid,
                                                                       const Game& game,
                                                                       float radius,
                                                                       const Vec3& point);

// Whether a body of `body_radius` and `body_height` moving from `base` to
// `target` touches item `item`: its distance from the item's edge (0 inside)
// or -1.0. With `output`, where the body goes instead; a box push also moves
// `base`.
ItemContact collide_item(Game& game, CollisionWorld& world, const ItemContext& ctx,
                         std::uint64_t item, Vec3& base, const Vec3& target, Vec3* output,
                         float body_radius, float body_height);

// The sweep of an item instance's own triangles.
std::expected<std::optional<ItemObjectHit>, std::string> item_object_col(
    CollisionWorld& world, const ByteRecord& item, const Vec3& start, const Vec3& end,
    float radius);

// v made horizontal and of unit length (y +0.0; a zero vector stays zero);
// returns its former horizontal length.
std::expected<float, std::string> normalize_xz(Vec3& v);
// a·x + b·z.
std::expected<float, std::string> dot_xz(float x, float z, float a, float b);
// p + k·v.
std::expected<Vec3, std::string> add_scaled(const Vec3& p, float k, const Vec3& v);

// Appends the records of level item list `list` (0 or 1) to the name table.
void list_item_objects(Game& game, std::uint8_t list, std::span<const LevelItem> items);
// The first entry named `name`.
std::optional<ItemNameValue> find_item_def(const Game& game, std::string_view name);
// The first entry named `name` of world slot `slot`'s set; none for a slot
// of 2 or more or one without a set byte.
std::optional<ItemNameValue> find_item_def_in_set(const Game& game, std::size_t slot,
                                                  std::string_view name);

}  // namespace item_collision
}  // namespace zef::core
