// The collision world: the level's world nodes, their triangles, the static
// triangle grid and the per-node state the game changes while the level runs.
//
// `collision::build_world` makes it once per level from the parsed WORLDS
// file. The node, triangle and grid tables are shared read-only by every copy
// of the world (a Game snapshot copies none of them); everything else belongs
// to the world alone. Queries mark the triangles they test with a stamp of 1
// to 255 and the moving objects with a dynamic stamp; triangle marks are
// never cleared, object marks are reset by each rebuild of the dynamic grid.
//
// The collision operations fail with short static texts ("numeric domain",
// "grid walk policy exceeded", ...) that the calling tick step counts; a few
// return owned texts.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/core/game/collision/sparse_table.hpp"
#include "zef/core/game/state/types.hpp"

namespace zef::formats {
struct World;
struct WorldNode;
struct WorldCollision;
struct CollisionGrid;
}  // namespace zef::formats

namespace zef::core {

// A read-only value shared by every copy that holds it. A default one reads as
// the empty value. Two are equal when their values are.
template <class T>
class SharedConst {
 public:
  SharedConst() = default;
  explicit SharedConst(T value) : ptr_(std::make_shared<const T>(std::move(value))) {}

  const T& operator*() const { return ptr_ ? *ptr_ : empty(); }
  const T* operator->() const { return &**this; }
  bool shares_with(const SharedConst& other) const { return ptr_ == other.ptr_; }

  friend bool operator==(const SharedConst& a, const SharedConst& b) {
    return a.ptr_ == b.ptr_ || *a == *b;
  }

 private:
  static const T& empty() {
    static const T none{};
    return none;
  }
  std::shared_ptr<const T> ptr_;
};

// Node flag bits the collision code reads.
namespace node_flag {
inline constexpr std::uint32_t kUnfiltered = 0x40;         // no normal or height filter
inline constexpr std::uint32_t kSecondSlot = 0x200;        // hits go to result slot 1
inline constexpr std::uint32_t kPlacedByMatrix = 0x1000;   // moving: its local matrix places it
inline constexpr std::uint32_t kWorldMatrix = 0x100'0000;  // moving: keeps a world matrix
inline constexpr std::uint32_t kMoving = kPlacedByMatrix | kWorldMatrix;
}  // namespace node_flag

// One world node.
struct CollisionNode {
  std::optional<std::uint32_t> parent;  // absent for roots
  std::uint32_t flags = 0;              // effective flags
  Vec3 centre{};                        // world-space centre of the bounding sphere
  Vec3 position{};                      // local position
  float radius = 0.0F;                  // bounding sphere radius
  std::int32_t first_triangle = -1;     // negative: no triangles
  std::int16_t triangle_count = 0;
  std::uint8_t flag_byte = 0;
  bool operator==(const CollisionNode&) const = default;
};

// One world triangle in its own plane frame: the first vertex is `origin`, the
// other two are (u1, w1) and (u2, w2) in plane coordinates.
struct CollisionTriangle {
  std::array<float, 4> corners{};  // u1, w1, u2, w2
  float normal_scale = 0.0F;
  Vec3 normal{};
  Vec3 origin{};
  std::int16_t y_min = 0;  // vertical extent in 1/64 units
  std::int16_t y_max = 0;
  bool operator==(const CollisionTriangle&) const = default;
};

// One row of the static grid: cells of columns x_first..x_last from first_cell.
struct StaticGridRow {
  std::uint32_t first_cell = 0;
  std::uint16_t x_first = 0;
  std::uint16_t x_last = 0;
  bool operator==(const StaticGridRow&) const = default;
};

// The static triangle grid. A cell word counts its groups in bits 22-31 and
// holds the byte offset of its first group in `lists` in bits 0-21; a group
// is i16 node, i16 k, then k u16 triangle offsets from the node's first one.
struct StaticGrid {
  std::vector<StaticGridRow> rows;
  std::vector<std::uint32_t> cells;
  std::vector<std::uint8_t> lists;
  float cell_size = 0.0F;
  std::uint32_t columns = 0;
  std::uint32_t row_count = 0;
  bool operator==(const StaticGrid&) const = default;
};

// One link of the dynamic grid: an index into `object_nodes` and the next link
// of the same cell (0 ends the chain).
struct DynLink {
  std::uint16_t object = 0;
  std::uint16_t next = 0;
  bool operator==(const DynLink&) const = default;
};

// The dynamic grid's cell heads (0 = empty). Copies of a world share one
// table until one of them writes; the rebuild of a copy whose table is
// shared takes a fresh zeroed table instead of copying, so a Game snapshot
// costs nothing here however large the level is. A sole owner clears only
// the cells its last rebuild set.
class DynCellHeads {
 public:
  DynCellHeads() = default;
  explicit DynCellHeads(std::size_t count)
      : heads_(std::make_shared<std::vector<std::uint16_t>>(count, std::uint16_t{0})) {}

  std::size_t size() const { return heads_ ? heads_->size() : 0; }
  std::uint16_t operator[](std::size_t cell) const {
    ZEF_ASSERT(cell < size(), "dyn cell " + std::to_string(cell) + " of " + std::to_string(size()));
    return (*heads_)[cell];
  }
  // Every head 0 again.
  void clear() {
    if (!heads_) return;
    if (heads_.use_count() > 1) {
      heads_ = std::make_shared<std::vector<std::uint16_t>>(heads_->size(), std::uint16_t{0});
    } else {
      for (const std::uint32_t cell : set_cells_) (*heads_)[cell] = 0;
    }
    set_cells_.clear();
  }
  void set(std::size_t cell, std::uint16_t head) {
    ZEF_ASSERT(cell < size(), "dyn cell " + std::to_string(cell) + " of " + std::to_string(size()));
    if (heads_.use_count() > 1) heads_ = std::make_shared<std::vector<std::uint16_t>>(*heads_);
    std::uint16_t& h = (*heads_)[cell];
    if (h == 0) set_cells_.push_back(static_cast<std::uint32_t>(cell));
    h = head;
  }
  bool shares_with(const DynCellHeads& other) const { return heads_ == other.heads_; }

  friend bool operator==(const DynCellHeads& a, const DynCellHeads& b) {
    if (a.heads_ == b.heads_) return true;
    if (a.size() != b.size()) return false;
    return a.size() == 0 || *a.heads_ == *b.heads_;
  }

 private:
  std::shared_ptr<std::vector<std::uint16_t>> heads_;
  std::vector<std::uint32_t> set_cells_;  // cells whose head is not 0
};

// The 10-unit grid of the moving objects.
struct DynGrid {
  DynCellHeads cell_heads;                  // columns x rows, cell c + columns x w
  std::vector<DynLink> links;               // entry 0 is a reserved dummy
  std::vector<std::uint16_t> object_stamps;  // per object: the dynamic pass's mark
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t dyn_stamp = 0;  // 1 to 64000, its low 16 bits mark objects
  bool operator==(const DynGrid&) const = default;
};

struct CollisionWorld {
  std::vector<std::uint32_t> object_nodes;         // moving nodes that own triangles
  std::vector<std::uint32_t> node_flags;           // current effective flags per node
  std::vector<std::uint8_t> node_flag_bytes;       // current flag byte per node
  std::vector<std::optional<float>> node_heights;  // replaces the local position's y
  DynGrid dyn_grid;
  std::vector<std::uint8_t> triangle_stamps;  // last sweep stamp that tested each triangle
  SparseTable<Mat3> node_orientations;
  SparseTable<Vec3> node_vectors;
  SparseTable<Mat4> node_world_matrices;
  SparseTable<Mat4> node_matrices;
  SharedConst<std::vector<CollisionNode>> nodes;
  SharedConst<std::vector<CollisionTriangle>> triangles;
  SharedConst<StaticGrid> grid;
  float origin_x = 0.0F;
  float origin_z = 0.0F;
  float inv_cell_size = 0.0F;
  std::uint32_t query_stamp = 0;  // stamp of the last sweep, 1 to 255
  bool operator==(const CollisionWorld&) const = default;
};

namespace collision {

// The module's static failure texts.
inline constexpr std::string_view kNumericDomain = "numeric domain";

// A result or one of the module's static failure texts.
template <class T>
using Outcome = std::expected<T, std::string_view>;

// Builds the collision world from the level's parsed WORLDS file. Fails with
// "world sibling cycle", "world parent depth", "numeric domain" or
// "dyngrid dimensions".
std::expected<CollisionWorld, std::string> build_world(std::shared_ptr<const formats::World> world);

// A node's effective flags from its file record.
std::uint32_t node_effective_flags(const formats::WorldNode& record);

// The world-space centre of node i (memoised in `memo`; d counts the
// uncomputed ancestors above the first call).
Outcome<Vec3> node_centre(const formats::World& world, std::size_t i,
                          std::span<const std::optional<std::uint32_t>> parents,
                          std::vector<std::optional<Vec3>>& memo, std::uint32_t depth);

// The dynamic grid's cell count along axis 0 (x) or 2 (z).
Outcome<std::int32_t> dyn_grid_extent(const formats::World& world, std::size_t axis);

CollisionTriangle triangle_from_record(const formats::WorldCollision& record);

StaticGrid copy_static_grid(const formats::CollisionGrid& grid);

}  // namespace collision
}  // namespace zef::core
