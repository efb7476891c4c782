/*
 * Decodes a world file, whose fixed header holds counts and offsets for its tables, into a World,
 * and turns its node links into placements. parse checks size and version before trusting other
 * header fields, then runs one reader per table over the same ByteReader. Some results bound later
 * ones: the collision count limits node ranges, and the number of item definitions limits instance
 * indexes. check_graph is a separate step for a parsed World; it relies on the link ranges checked
 * by read_nodes and works out each node's parent and summed position.
 */
#include "zef/formats/world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "zef/base/fault.hpp"

namespace zef::formats::world {
namespace {

// Header fields.
constexpr std::uint64_t kNodeCount = 0;
constexpr std::uint64_t kNodeTable = 4;
constexpr std::uint64_t kCollisionCount = 8;
constexpr std::uint64_t kCollisionTable = 12;
constexpr std::uint64_t kGridWordA = 16;
constexpr std::uint64_t kGridCellTable = 20;
constexpr std::uint64_t kGridWordB = 24;
constexpr std::uint64_t kGridListBase = 28;
constexpr std::uint64_t kGridRowTable = 32;
constexpr std::uint64_t kBoundsMin = 36;
constexpr std::uint64_t kBoundsMax = 48;
constexpr std::uint64_t kGridCellSize = 60;
constexpr std::uint64_t kGridColumns = 64;
constexpr std::uint64_t kGridRows = 68;
constexpr std::uint64_t kItemDefCount = 72;
constexpr std::uint64_t kItemDefTable = 76;
constexpr std::uint64_t kItemInstanceCount = 80;
constexpr std::uint64_t kItemInstanceTable = 84;
constexpr std::uint64_t kTransmitterCount = 88;
constexpr std::uint64_t kTransmitterTable = 92;
constexpr std::uint64_t kVersion = 96;
constexpr std::uint64_t kOffsetBlock = 100;
constexpr std::uint64_t kReferenceCount = 104;
constexpr std::uint64_t kReferenceTable = 108;

// A grid cell word packs two values: the low 22 bits are a byte offset from the list base and the
// high 10 bits a list count. The word 0x00800010 means 2 lists starting at offset 16.
constexpr std::uint32_t kCellOffsetMask = 0x3F'FFFF;
constexpr unsigned kCellListShift = 22;

// Ranges are half-open, so [0, 10) and [10, 20) do not intersect. An empty range strictly inside
// another does count as intersecting, so callers rule out empty ranges first.
bool intersects(ByteRange a, ByteRange b) {
  return a.start < b.end && b.start < a.end;
}

// Places a table whose offset and count sit in the header.
ParseResult<ByteRange> header_table(const ByteReader& r, std::uint64_t count_field,
                                    std::uint64_t offset_field, std::uint64_t entry_size) {
  // The parameters name the count field first, but r.table takes the offset first. Both are header
  // positions, so the header must be known to fit before this is called.
  return r.table(r.u32_at(offset_field), r.u32_at(count_field), entry_size, kWorldHeaderSize);
}

ParseResult<std::vector<WorldNode>> read_nodes(const ByteReader& r, ByteRange table,
                                               std::uint32_t collision_total) {
  const std::uint64_t count = table.size() / kWorldNodeSize;
  std::vector<WorldNode> nodes;
  nodes.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = table.start + i * kWorldNodeSize;
    WorldNode n;
    n.index = static_cast<std::uint32_t>(i);
    n.next_sibling = r.i16_at(at + 44);
    n.first_child = r.i16_at(at + 46);
    // -1 stands for no link, so three nodes allow -1 to 2. Only the range is tested here; shared
    // targets and cycles are left to check_graph.
    for (std::int16_t link : {n.next_sibling, n.first_child}) {
      if (link < -1 || static_cast<std::int64_t>(link) >= static_cast<std::int64_t>(count)) {
        return std::unexpected(r.error_at(at + 44, "node graph link out of range"));
      }
    }
    n.collision_count = r.u16_at(at + 54);
    n.collision_start = r.u32_at(at + 56);
    // The top bit is refused, which keeps the count at 32767 or below. The start matters only when
    // the count is non-zero, so a node without collisions may hold any start value. The sum is
    // made in 64 bits to avoid wrapping: with 10 collisions, start 8 and count 2 pass, but count 3
    // fails.
    const bool count_bad = (n.collision_count & 0x8000) != 0;
    const bool start_bad = n.collision_count != 0 &&
                           ((n.collision_start & 0x8000'0000U) != 0 ||
                            std::uint64_t{n.collision_start} + n.collision_count > collision_total);
    if (count_bad || start_bad) {
      return std::unexpected(r.error_at(at + 54, "node collision range out of bounds"));
    }
    n.name = r.name_at(at, 16);
    n.flags = r.i32_at(at + 16);
    n.flags2 = r.i32_at(at + 24);
    auto position = r.vec3_at(at + 28);
    if (!position) return std::unexpected(position.error());
    n.position = *position;
    auto scalar = r.f32_at(at + 48);
    if (!scalar) return std::unexpected(scalar.error());
    n.node_scalar = *scalar;
    n.raw = r.array_at<kWorldNodeSize>(at);
    nodes.push_back(std::move(n));
  }
  return nodes;
}

ParseResult<std::vector<WorldCollision>> read_collisions(const ByteReader& r, ByteRange table) {
  const std::uint64_t count = table.size() / kWorldCollisionSize;
  std::vector<WorldCollision> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = table.start + i * kWorldCollisionSize;
    WorldCollision c;
    c.index = static_cast<std::uint32_t>(i);
    // Takes the bits directly instead of calling f32_at, so the NaN test below is the only one
    // applied and an infinite scale is kept.
    const float scale = std::bit_cast<float>(r.u32_at(at + 4));
    if (std::isnan(scale)) {
      return std::unexpected(r.error_at(at + 4, "NaN collision normal scale"));
    }
    c.normal_scale = scale;
    auto first = r.vec3_at(at + 8);
    if (!first) return std::unexpected(first.error());
    auto second = r.vec3_at(at + 20);
    if (!second) return std::unexpected(second.error());
    c.first_vector = *first;
    c.second_vector = *second;
    c.word0 = r.i16_at(at);
    c.word1 = r.i16_at(at + 2);
    for (std::uint64_t k = 0; k < 4; ++k) c.indices[k] = r.i16_at(at + 32 + 2 * k);
    c.raw = r.array_at<kWorldCollisionSize>(at);
    out.push_back(std::move(c));
  }
  return out;
}

// Walks the triangle lists of every cell and returns the end of the list area.
// Many cells may share lists, so each list start is checked only once.
ParseResult<std::uint64_t> walk_cells(const ByteReader& r, std::uint64_t base,
                                      const std::vector<std::uint32_t>& cells) {
  // Starting at the base makes the area empty when there are no cells.
  std::uint64_t area_end = base;
  std::vector<bool> checked;
  for (std::uint32_t word : cells) {
    // The lists of a cell lie back to back, so only the first start comes from the word; later
    // ones follow from the lengths read on the way.
    std::uint64_t p = base + (word & kCellOffsetMask);
    const std::uint32_t list_count = word >> kCellListShift;
    for (std::uint32_t l = 0; l < list_count; ++l) {
      // Each list opens with 4 bytes, of which the last two hold the signed triangle count. They
      // must be in range before that count is read.
      if (auto head = r.range(p, 4); !head) return std::unexpected(head.error());
      const std::int16_t n = r.i16_at(p + 2);
      if (n < 0) return std::unexpected(r.error_at(p + 2, "negative grid triangle count"));
      const std::uint64_t indices = p + 4;
      // Three triangles take 6 bytes of 16-bit offsets, so the next list starts 10 bytes after
      // this one.
      const std::uint64_t length = 2 * static_cast<std::uint64_t>(n);
      if (auto run = r.range(indices, length); !run) return std::unexpected(run.error());
      // Indexed by absolute input position and allocated only when a list is first met. The range
      // checks above have shown that p lies within the input.
      if (checked.empty()) checked.resize(r.size() + 1);
      // The same start always yields the same count and bytes, so one scan is enough. The head is
      // still read on each visit, because p has to move past the list.
      if (!checked[p]) {
        for (std::uint64_t k = 0; k < length; k += 2) {
          if (r.i16_at(indices + k) < 0) {
            return std::unexpected(r.error_at(indices, "negative grid triangle offset"));
          }
        }
        checked[p] = true;
      }
      p = indices + length;
    }
    // Cells may appear in any order and overlap, so the area ends at the furthest position
    // reached. A cell with no lists still contributes its unchecked offset.
    area_end = std::max(area_end, p);
  }
  return area_end;
}

ParseResult<CollisionGrid> read_grid(const ByteReader& r) {
  CollisionGrid g;
  auto cell_size = r.f32_at(kGridCellSize);
  if (!cell_size) return std::unexpected(cell_size.error());
  g.cell_size = *cell_size;
  g.columns = r.u32_at(kGridColumns);
  g.row_count = r.u32_at(kGridRows);
  g.word_a = r.u32_at(kGridWordA);
  g.word_b = r.u32_at(kGridWordB);
  const auto dimension_ok = [](std::uint32_t d) { return d >= 1 && d <= kGridDimensionLimit; };
  // Written as a negated comparison so that NaN fails too; `cell_size <= 0.0f` would be false for
  // NaN and let it through.
  if (!dimension_ok(g.columns) || !dimension_ok(g.row_count) || !(g.cell_size > 0.0f)) {
    return std::unexpected(r.error_at(kGridCellSize, "collision grid dimensions outside policy"));
  }

  const std::uint32_t row_table_offset = r.u32_at(kGridRowTable);
  auto row_table = r.table(row_table_offset, g.row_count, kGridRowSize, kWorldHeaderSize);
  if (!row_table) return std::unexpected(row_table.error());
  g.rows.reserve(g.row_count);
  for (std::uint64_t at = row_table->start; at < row_table->end; at += kGridRowSize) {
    g.rows.push_back(GridRow{r.u32_at(at), r.u16_at(at + 4), r.u16_at(at + 6)});
  }

  // The number of cells is derived from the rows: it is the highest cell index that a non-empty
  // row reaches, plus one. A row with first_cell 10 covering x 2 to 5 needs 14 cells.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < g.rows.size(); ++i) {
    const GridRow& row = g.rows[i];
    if (row.empty()) continue;
    // Both ends are inclusive, so x_end must be below the column count. The start must not exceed
    // the end, or the unsigned arithmetic below would give a meaningless total.
    if (row.x_start > row.x_end || row.x_end >= g.columns) {
      return std::unexpected(
          r.error_at(row_table->start + i * kGridRowSize, "grid row x range invalid"));
    }
    total = std::max(total, std::uint64_t{row.first_cell} + row.x_end - row.x_start + 1);
  }
  // Must come before the total is narrowed to 32 bits for the table lookup and before the cells
  // are read.
  if (total > kGridCellLimit) {
    return std::unexpected(r.error_at(row_table_offset, "grid cell count policy exceeded"));
  }

  auto cell_table =
      r.table(r.u32_at(kGridCellTable), static_cast<std::uint32_t>(total), 4, kWorldHeaderSize);
  if (!cell_table) return std::unexpected(cell_table.error());
  g.cells = r.u32_array(cell_table->start, static_cast<std::size_t>(total));

  const std::uint64_t base = r.u32_at(kGridListBase);
  auto area_end = walk_cells(r, base, g.cells);
  if (!area_end) return std::unexpected(area_end.error());
  // An empty cell's offset, or the base itself, may lie past the input.
  if (*area_end > r.size()) {
    // For a 1000-byte input with the base at 990, a cell with no lists and offset 50 gives an end
    // of 1040 and is refused here, before the bytes are sliced.
    return std::unexpected(r.error_at(base, "grid list area exceeds input"));
  }
  // The copy begins at the base, so the low 22 bits of a cell word index straight into g.lists.
  const Bytes area = r.bytes(ByteRange{base, *area_end});
  g.lists.assign(area.begin(), area.end());
  return g;
}

ParseResult<std::vector<ItemDef>> read_item_defs(const ByteReader& r) {
  auto table = header_table(r, kItemDefCount, kItemDefTable, kItemDefSize);
  if (!table) return std::unexpected(table.error());
  std::vector<ItemDef> out;
  out.reserve(table->size() / kItemDefSize);
  for (std::uint64_t at = table->start; at < table->end; at += kItemDefSize) {
    ItemDef d;
    d.index = static_cast<std::uint32_t>(out.size());
    d.kind = r.u32_at(at);
    d.subtype = r.u32_at(at + 4);
    d.shape = r.u32_at(at + 8);
    auto radius = r.f32_at(at + 12);
    if (!radius) return std::unexpected(radius.error());
    d.radius = *radius;
    d.name = r.name_at(at + 40, 20);
    d.raw = r.array_at<kItemDefSize>(at);
    out.push_back(std::move(d));
  }
  return out;
}

ParseResult<std::vector<WorldItemInstance>> read_item_instances(const ByteReader& r,
                                                                std::size_t def_count) {
  auto table = header_table(r, kItemInstanceCount, kItemInstanceTable, kWorldItemInstanceSize);
  if (!table) return std::unexpected(table.error());
  std::vector<WorldItemInstance> out;
  out.reserve(table->size() / kWorldItemInstanceSize);
  for (std::uint64_t at = table->start; at < table->end; at += kWorldItemInstanceSize) {
    WorldItemInstance it;
    it.index = static_cast<std::uint32_t>(out.size());
    it.def_index = r.u16_at(at);
    // The index is unsigned, so one upper test is enough. With no definitions, any instance at all
    // is an error.
    if (it.def_index >= def_count) {
      return std::unexpected(r.error_at(at, "item instance definition out of range"));
    }
    auto first = r.vec3_at(at + 24);
    if (!first) return std::unexpected(first.error());
    auto second = r.vec3_at(at + 36);
    if (!second) return std::unexpected(second.error());
    it.first_vector = *first;
    it.second_vector = *second;
    it.aux = r.u16_at(at + 2);
    // Bytes 4 to 23 are kept exactly as stored, not turned into a string as the definition names
    // are.
    it.name_bytes = r.array_at<20>(at + 4);
    it.raw = r.array_at<kWorldItemInstanceSize>(at);
    out.push_back(std::move(it));
  }
  return out;
}

ParseResult<std::vector<WorldTransmitter>> read_transmitters(const ByteReader& r) {
  auto table = header_table(r, kTransmitterCount, kTransmitterTable, kWorldTransmitterSize);
  if (!table) return std::unexpected(table.error());
  std::vector<WorldTransmitter> out;
  out.reserve(table->size() / kWorldTransmitterSize);
  for (std::uint64_t at = table->start; at < table->end; at += kWorldTransmitterSize) {
    WorldTransmitter t;
    t.index = static_cast<std::uint32_t>(out.size());
    auto first = r.vec3_at(at + 4);
    if (!first) return std::unexpected(first.error());
    auto second = r.vec3_at(at + 16);
    if (!second) return std::unexpected(second.error());
    t.first_vector = *first;
    t.second_vector = *second;
    t.kind = r.u8_at(at);
    t.aux = r.u8_at(at + 1);
    t.number = r.u16_at(at + 2);
    t.raw = r.array_at<kWorldTransmitterSize>(at);
    out.push_back(std::move(t));
  }
  return out;
}

ParseResult<std::optional<WorldReferences>> read_references(const ByteReader& r) {
  const std::uint32_t block = r.u32_at(kOffsetBlock);
  // A zero offset means the file has no reference data: the result is a success holding nothing,
  // and the reference count and table are not looked at.
  if (block == 0) return std::optional<WorldReferences>();
  // Covers the block before its four offsets are read at the end of this function.
  if (auto placed = r.range(block, kWorldOffsetBlockSize); !placed) {
    return std::unexpected(placed.error());
  }
  auto table = header_table(r, kReferenceCount, kReferenceTable, kWorldReferenceSize);
  if (!table) return std::unexpected(table.error());
  WorldReferences refs;
  refs.block_position = block;
  refs.records.reserve(table->size() / kWorldReferenceSize);
  for (std::uint64_t at = table->start; at < table->end; at += kWorldReferenceSize) {
    WorldReference ref;
    ref.target = r.u32_at(at + 12);
    // Eight bytes are needed at the target: four are copied as they are, and the next four are
    // read as the signed key offset.
    if (auto t = r.range(ref.target, 8); !t) return std::unexpected(t.error());
    ref.words = {r.u16_at(at), r.u16_at(at + 2), r.u16_at(at + 4)};
    ref.target_bytes = r.array_at<4>(ref.target);
    ref.key_offset = r.i32_at(std::uint64_t{ref.target} + 4);
    ref.raw = r.array_at<kWorldReferenceSize>(at);
    refs.records.push_back(ref);
  }
  for (std::uint64_t i = 0; i < 4; ++i) {
    // Stored offsets are relative to the block, and wrapping lets them point before it: block
    // 0x100 with a stored 0xFFFFFFF0 gives 0xF0.
    refs.offsets[i] = r.u32_at(block + 4 * i) + block;  // wraps at 32 bits
  }
  return std::optional<WorldReferences>(std::move(refs));
}

}  // namespace

ParseResult<World> parse(Bytes data) {
  const ByteReader r(data, "WORLDS");
  // Must come first, since the header reads that follow, including the version, are not
  // range-checked.
  if (r.size() < kWorldHeaderSize) return std::unexpected(r.error_at(0, "range exceeds input"));
  if (r.size() > kWorldSizeLimit || r.u32_at(kVersion) != kWorldVersion) {
    return std::unexpected(r.error_at(kVersion, "unsupported world version or file size policy"));
  }

  auto node_table = header_table(r, kNodeCount, kNodeTable, kWorldNodeSize);
  if (!node_table) return std::unexpected(node_table.error());
  auto collision_table = header_table(r, kCollisionCount, kCollisionTable, kWorldCollisionSize);
  if (!collision_table) return std::unexpected(collision_table.error());
  // Empty tables are left out because intersects would report an empty range that lies inside the
  // other table.
  if (node_table->size() != 0 && collision_table->size() != 0 &&
      intersects(*node_table, *collision_table)) {
    return std::unexpected(r.error_at(kNodeTable, "world nodes and collisions overlap"));
  }

  World w;
  auto bmin = r.vec3_at(kBoundsMin);
  if (!bmin) return std::unexpected(bmin.error());
  auto bmax = r.vec3_at(kBoundsMax);
  if (!bmax) return std::unexpected(bmax.error());
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Equal values are allowed, so a world may be flat along an axis.
    if ((*bmin)[axis] > (*bmax)[axis]) {
      return std::unexpected(r.error_at(kBoundsMin, "reversed bounds"));
    }
  }
  w.bounds_min = *bmin;
  w.bounds_max = *bmax;

  // Passes the header's collision count, whose table was already placed above, so node ranges can
  // be checked before the collisions themselves are decoded.
  auto nodes = read_nodes(r, *node_table, r.u32_at(kCollisionCount));
  if (!nodes) return std::unexpected(nodes.error());
  w.nodes = std::move(*nodes);

  auto collisions = read_collisions(r, *collision_table);
  if (!collisions) return std::unexpected(collisions.error());
  w.collisions = std::move(*collisions);

  auto grid = read_grid(r);
  if (!grid) return std::unexpected(grid.error());
  w.grid = std::move(*grid);

  auto defs = read_item_defs(r);
  if (!defs) return std::unexpected(defs.error());
  w.item_defs = std::move(*defs);
  auto instances = read_item_instances(r, w.item_defs.size());
  if (!instances) return std::unexpected(instances.error());
  w.item_instances = std::move(*instances);
  auto transmitters = read_transmitters(r);
  if (!transmitters) return std::unexpected(transmitters.error());
  w.transmitters = std::move(*transmitters);

  auto references = read_references(r);
  if (!references) return std::unexpected(references.error());
  w.references = std::move(*references);

  w.header = r.array_at<kWorldHeaderSize>(0);
  // Keeps a private copy of the whole input, so the caller's bytes need not outlive the World.
  // Copies of the World share this one buffer.
  w.file = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
  return w;
}

// Walks the links depth first and returns one placement per node, in node order; no nodes give an
// empty result. Links must be below the node count, which holds for a World from parse; a World
// built by other means trips the assertion if it breaks this.
ParseResult<std::vector<NodePlacement>> check_graph(const World& world) {
  const auto fail = [](std::string_view message) {
    return std::unexpected(ParseError{std::nullopt, 0, fmt::format("WORLDS graph: {}", message)});
  };
  const std::vector<WorldNode>& nodes = world.nodes;
  const std::size_t count = nodes.size();
  const auto link_of = [count](std::int16_t link) -> std::optional<std::uint32_t> {
    if (link < 0) return std::nullopt;
    ZEF_ASSERT(static_cast<std::size_t>(link) < count,
               fmt::format("world node link {} outside {} nodes", link, count));
    return static_cast<std::uint32_t>(link);
  };

  // Counts sibling and child links together, as a node may be reached by at most one of either
  // kind. Once that holds, what remains is chains hanging from roots, or closed loops.
  std::vector<std::uint32_t> incoming(count, 0);
  for (const WorldNode& n : nodes) {
    for (std::int16_t link : {n.next_sibling, n.first_child}) {
      if (auto to = link_of(link)) ++incoming[*to];
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (incoming[i] > 1) return fail("multiple incoming links");
  }

  struct Pending {
    std::optional<std::uint32_t> parent;
    std::uint32_t node;
    WorldVec3 base;
  };
  std::vector<Pending> stack;
  // Nodes that nothing links to are the roots. They start with no parent and a zero base.
  for (std::size_t i = 0; i < count; ++i) {
    if (incoming[i] == 0) stack.push_back({std::nullopt, static_cast<std::uint32_t>(i), {}});
  }

  std::vector<std::optional<NodePlacement>> placed(count);
  while (!stack.empty()) {
    // Has to be a copy: pop_back ends the element's life, and the pushes below may move the
    // stack's storage.
    const Pending top = stack.back();
    stack.pop_back();
    if (placed[top.node]) return fail("cycle/repeated node");
    const WorldNode& n = nodes[top.node];
    WorldVec3 sum{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      sum[axis] = n.position[axis] + top.base[axis];
      // Finite positions can still overflow when added down a deep chain, so each sum is tested
      // and not just the inputs.
      if (!std::isfinite(sum[axis])) return fail("non-finite summed transform");
    }
    placed[top.node] = NodePlacement{top.parent, top.node, sum};
    // A sibling shares this node's parent and base, while a child takes this node as parent and
    // its sum as base. Along one axis, with a parent at 10, a first child at 2 lands on 12 and
    // that child's sibling at 3 lands on 13.
    if (auto sibling = link_of(n.next_sibling)) stack.push_back({top.parent, *sibling, top.base});
    if (auto child = link_of(n.first_child)) stack.push_back({top.node, *child, sum});
  }

  std::vector<NodePlacement> out;
  out.reserve(count);
  for (const auto& p : placed) {
    // In a closed loop every node has one incoming link, so none is a root and the walk never gets
    // there. If nodes 1 and 2 name each other as siblings, both are still unplaced here.
    if (!p) return fail("unrooted cycle");
    out.push_back(*p);
  }
  return out;
}

}  // namespace zef::formats::world
