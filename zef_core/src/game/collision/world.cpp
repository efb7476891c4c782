/*
 * Turns a loaded world file into the CollisionWorld that sweeps and transforms work on.
 * build_world derives parents from the child lists, then each node's effective flags and centre,
 * and converts triangles and the static grid. Nodes, triangles and grid end up as shared
 * constants, while flags, overrides, stamps and the dynamic grid are separate tables of the world.
 * An inconsistent or out-of-range file gives an error text instead of a partly built world.
 */
#include "zef/core/game/collision/world.hpp"

#include <utility>

#include "exact.hpp"
#include "zef/core/game/collision/dyn_grid.hpp"
#include "zef/formats/world.hpp"

namespace zef::core::collision {
namespace {

// Node record fields read besides the reader's named ones.
constexpr std::size_t kFlagsWord = 16;
constexpr std::size_t kWord40 = 40;
constexpr std::size_t kFlagByte = 53;
constexpr std::size_t kFirstTriangle = 56;

constexpr std::uint32_t kNoWord40Test = 0x800;
constexpr std::uint32_t kWord40Flag = 0x8000'0000U;
constexpr std::uint32_t kClearedBy100 = 0x3A;
constexpr std::uint32_t kClearing = 0x100;

constexpr std::uint32_t kMaxCentreDepth = 256;
constexpr std::uint32_t kMaxDynDimension = 4096;
constexpr float kCornerUnit = 0.015625F;  // 1/64

std::uint32_t record_u32(const formats::WorldNode& n, std::size_t at) {
  // Little-endian, put together byte by byte, so neither alignment nor the host's byte order
  // matters.
  return static_cast<std::uint32_t>(n.raw[at]) | static_cast<std::uint32_t>(n.raw[at + 1]) << 8 |
         static_cast<std::uint32_t>(n.raw[at + 2]) << 16 |
         static_cast<std::uint32_t>(n.raw[at + 3]) << 24;
}

// The parent of every node from the child chains; a chain longer than the
// node count is a cycle.
std::expected<std::vector<std::optional<std::uint32_t>>, std::string_view> parent_table(
    const formats::World& w) {
  const std::size_t n = w.nodes.size();
  std::vector<std::optional<std::uint32_t>> parent(n);
  for (std::size_t p = 0; p < n; ++p) {
    std::size_t followed = 0;
    // A negative index ends a sibling list. Nodes in no list keep an empty parent and are roots.
    for (std::int16_t c = w.nodes[p].first_child; c >= 0;
         c = w.nodes[static_cast<std::size_t>(c)].next_sibling) {
      parent[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(p);
      if (++followed == n + 1) return std::unexpected("world sibling cycle");
    }
  }
  return parent;
}

}  // namespace

std::uint32_t node_effective_flags(const formats::WorldNode& record) {
  std::uint32_t f = record_u32(record, kFlagsWord);
  // The word must be exactly 1, not just non-zero. Flags 0x13A with that word at 1 first become
  // 0x8000013A; since 0x100 is set, the bits of 0x3A are then cleared, which leaves 0x80000100.
  if ((f & kNoWord40Test) == 0 && record_u32(record, kWord40) == 1) f |= kWord40Flag;
  if ((f & kClearing) != 0) f &= ~kClearedBy100;
  return f;
}

Outcome<Vec3> node_centre(const formats::World& world, std::size_t i,
                          std::span<const std::optional<std::uint32_t>> parents,
                          std::vector<std::optional<Vec3>>& memo, std::uint32_t depth) {
  // Centres already computed are reused, so siblings don't climb the same ancestors again.
  if (memo[i]) return *memo[i];
  // The memo is filled only on the way back, so a parent cycle would recurse without end if depth
  // were not limited.
  if (depth > kMaxCentreDepth) return std::unexpected("world parent depth");
  const formats::WorldNode& record = world.nodes[i];
  const Vec3 p = record.position;
  Vec3 centre = p;
  // A moving node's centre is its own position, without its ancestors. A child at (2, 0, 0) under
  // a root at (10, 0, 0) gets (12, 0, 0), or (2, 0, 0) if it is moving.
  if ((record_u32(record, kFlagsWord) & node_flag::kMoving) == 0 && parents[i]) {
    Outcome<Vec3> c = node_centre(world, *parents[i], parents, memo, depth + 1);
    if (!c) return std::unexpected(c.error());
    detail::Exact x;
    centre = {x.add(p[0], (*c)[0]), x.add((*c)[1], p[1]), x.add((*c)[2], p[2])};
    if (x.failed) return std::unexpected(kNumericDomain);
  }
  memo[i] = centre;
  return centre;
}

Outcome<std::int32_t> dyn_grid_extent(const formats::World& world, std::size_t axis) {
  detail::Exact x;
  const float e = x.sub(world.bounds_max[axis], world.bounds_min[axis]);
  const float q = x.div(e, kDynCellSize);
  if (x.failed) return std::unexpected(kNumericDomain);
  // One cell is added for the remainder at the far edge. The addition wraps, so a saturated
  // quotient turns negative and dimension_ok in build_world refuses it.
  return wrapping_add(detail::sat(q), 1);
}

CollisionTriangle triangle_from_record(const formats::WorldCollision& record) {
  CollisionTriangle t;
  for (std::size_t k = 0; k < 4; ++k) {
    // Corners are stored in 64ths: 96 becomes 1.5. The height limits y_min and y_max are copied
    // without this scaling.
    t.corners[k] = static_cast<float>(record.indices[k]) * kCornerUnit;
  }
  t.normal_scale = record.normal_scale;
  t.normal = record.first_vector;
  t.origin = record.second_vector;
  t.y_min = record.word0;
  t.y_max = record.word1;
  return t;
}

StaticGrid copy_static_grid(const formats::CollisionGrid& grid) {
  StaticGrid g;
  g.rows.reserve(grid.rows.size());
  for (const formats::GridRow& r : grid.rows) g.rows.push_back({r.first_cell, r.x_start, r.x_end});
  g.cells = grid.cells;
  g.lists = grid.lists;
  g.cell_size = grid.cell_size;
  g.columns = grid.columns;
  g.row_count = grid.row_count;
  return g;
}

std::expected<CollisionWorld, std::string> build_world(std::shared_ptr<const formats::World> file) {
  ZEF_ASSERT(file != nullptr, "collision world without a world file");
  const formats::World& w = *file;
  const std::size_t n = w.nodes.size();
  const auto fail = [](std::string_view text) { return std::unexpected(std::string(text)); };

  auto parents = parent_table(w);
  if (!parents) return fail(parents.error());
  // The memo lives across the whole node loop, so each centre is computed once whatever the node
  // order.
  std::vector<std::optional<Vec3>> memo(n);

  std::vector<CollisionNode> nodes;
  nodes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const formats::WorldNode& record = w.nodes[i];
    CollisionNode node;
    node.flags = node_effective_flags(record);
    Outcome<Vec3> centre = node_centre(w, i, *parents, memo, 0);
    if (!centre) return fail(centre.error());
    node.centre = *centre;
    node.parent = (*parents)[i];
    node.position = record.position;
    node.radius = record.node_scalar;
    // Read as signed: 0xFFFFFFFF becomes -1, and the static sweep skips nodes with a negative
    // first triangle.
    node.first_triangle = static_cast<std::int32_t>(record_u32(record, kFirstTriangle));
    node.triangle_count = static_cast<std::int16_t>(record.collision_count);
    node.flag_byte = record.raw[kFlagByte];
    nodes.push_back(node);
  }

  std::vector<CollisionTriangle> triangles;
  triangles.reserve(w.collisions.size());
  for (const formats::WorldCollision& c : w.collisions)
    triangles.push_back(triangle_from_record(c));

  CollisionWorld world;
  for (std::size_t i = 0; i < n; ++i) {
    const CollisionNode& node = nodes[i];
    // Only moving nodes that have triangles are listed, in ascending index order. The static sweep
    // leaves out moving nodes altogether.
    if ((node.flags & node_flag::kMoving) != 0 && node.first_triangle >= 0 &&
        node.triangle_count > 0) {
      world.object_nodes.push_back(static_cast<std::uint32_t>(i));
    }
    // This copy is the one test_grid_entry reads for its node mask, so it needs one entry per node
    // in the same order.
    world.node_flags.push_back(node.flags);
    world.node_flag_bytes.push_back(node.flag_byte);
  }
  world.node_heights.assign(n, std::nullopt);
  world.node_orientations = SparseTable<Mat3>(n);
  world.node_vectors = SparseTable<Vec3>(n);
  world.node_world_matrices = SparseTable<Mat4>(n);
  world.node_matrices = SparseTable<Mat4>(n);

  Outcome<std::int32_t> columns = dyn_grid_extent(w, 0);
  if (!columns) return fail(columns.error());
  Outcome<std::int32_t> rows = dyn_grid_extent(w, 2);
  if (!rows) return fail(rows.error());
  const auto dimension_ok = [](std::int32_t d) {
    // Subtracting 1 as unsigned checks both ends at once: 0 and negative values become huge, so
    // just 1 to 4096 pass.
    return static_cast<std::uint32_t>(d) - 1U < kMaxDynDimension;
  };
  if (!dimension_ok(*columns) || !dimension_ok(*rows)) return fail("dyngrid dimensions");
  DynGrid& dyn = world.dyn_grid;
  dyn.columns = static_cast<std::uint32_t>(*columns);
  dyn.rows = static_cast<std::uint32_t>(*rows);
  // Widened before multiplying; the limits above keep the product at 4096 · 4096 = 16777216 cells
  // or fewer.
  dyn.cell_heads = DynCellHeads(std::size_t{dyn.columns} * dyn.rows);
  dyn.links.assign(1, DynLink{});
  dyn.object_stamps.assign(n, 0);

  // The reciprocal is computed once, so the grid walk can multiply for each cell it looks up. A
  // cell size that can't be inverted fails the build.
  const ps2fpu::Result inv = ps2fpu::div(1.0F, w.grid.cell_size);
  if (!inv) return fail(kNumericDomain);
  world.inv_cell_size = *inv;

  // This must come before the move of triangles below, which would leave no valid size to read.
  // Stamp 0 marks a triangle as not yet tested.
  world.triangle_stamps.assign(triangles.size(), 0);
  world.nodes = SharedConst(std::move(nodes));
  world.triangles = SharedConst(std::move(triangles));
  world.grid = SharedConst(copy_static_grid(w.grid));
  world.origin_x = w.bounds_min[0];
  world.origin_z = w.bounds_min[2];
  // Starting at 0 makes the first sweep take stamp 1, which differs from every initial triangle
  // stamp.
  world.query_stamp = 0;
  return world;
}

}  // namespace zef::core::collision
