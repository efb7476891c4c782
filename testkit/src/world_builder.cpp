/*
 * Builds WORLDS files: a 120-byte header of counts and positions, followed by the tables it points
 * to. The builder calls store field structs, and WorldGrid packs its triangle lists into bytes as
 * cells are set. layout() then gives each table a position, and build() writes every field at the
 * place the layout chose. Both read the same stored state, so a new table needs a step in layout()
 * and a matching one in build().
 */
#include "zef/testkit/world_builder.hpp"

#include <bit>

#include "zef/base/fault.hpp"
#include "zef/testkit/byte_writer.hpp"

namespace zef::testkit {
namespace {

// Bytes per record in the file. layout() reserves space with these sizes, so they must agree with
// the offsets build() writes to.
constexpr std::size_t kHeaderSize = 120;
constexpr std::size_t kNodeSize = 60;
constexpr std::size_t kCollisionSize = 40;
constexpr std::size_t kItemDefSize = 80;
constexpr std::size_t kItemInstanceSize = 60;
constexpr std::size_t kTransmitterSize = 28;
constexpr std::size_t kReferenceSize = 16;
constexpr std::size_t kOffsetBlockSize = 28;
constexpr std::size_t kParticleSystemSize = 312;

// Stops on a position or count that a 32-bit file field can't hold, instead of cutting it
// silently.
std::uint32_t u32(std::size_t v) {
  ZEF_ASSERT(v <= 0xFFFF'FFFFU, "WORLDS builder: position beyond 32 bits");
  return static_cast<std::uint32_t>(v);
}

void put_vec3(ByteWriter& w, std::size_t at, const Float3& v) {
  for (std::size_t i = 0; i < 3; ++i) w.put_f32(at + 4 * i, v[i]);
}

}  // namespace

// Makes a grid in which each row covers the full width, with one cell word per column. Needs 1 to
// 65536 columns, so that the last column index fits the 16-bit row field.
WorldGrid WorldGrid::dense(std::uint32_t columns, std::uint32_t rows, float cell_size) {
  WorldGrid g;
  g.cell_size = cell_size;
  g.columns = columns;
  g.rows.clear();
  for (std::uint32_t z = 0; z < rows; ++z) {
    // The x range includes both ends. For dense(2, 2, ...) row 1 starts at cell 2 and covers
    // columns 0 to 1.
    g.rows.push_back(GridRowFields{z * columns, 0, static_cast<std::uint16_t>(columns - 1)});
  }
  // A cell word of 0 has a list count of 0, so new cells are empty until set_cell() fills them.
  g.cells.assign(std::size_t{columns} * rows, 0);
  return g;
}

std::uint32_t WorldGrid::add_lists(const std::vector<GridTriangleList>& new_lists) {
  const std::size_t offset = lists.size();
  // A cell word holds the list count in its upper 10 bits and the byte offset into the lists in
  // its lower 22, hence the limits 1023 and 0x3F'FFFF.
  ZEF_ASSERT(offset <= 0x3F'FFFF && new_lists.size() <= 1023,
             "grid cell offset or list count too large for a cell word");
  ByteWriter w;
  for (const GridTriangleList& l : new_lists) {
    // Each list is a node index, a triangle count and the triangle indexes, all 16-bit. One
    // triangle therefore makes a list of 6 bytes.
    w.i16(l.node).i16(static_cast<std::int16_t>(l.triangles.size()));
    for (std::int16_t t : l.triangles) w.i16(t);
  }
  lists.insert(lists.end(), w.data().begin(), w.data().end());
  // Two lists appended when 6 bytes are already stored give (2 << 22) | 6 = 0x80'0006.
  return static_cast<std::uint32_t>(new_lists.size() << 22) | static_cast<std::uint32_t>(offset);
}

std::size_t WorldGrid::add_cell(const std::vector<GridTriangleList>& new_lists) {
  cells.push_back(add_lists(new_lists));
  return cells.size() - 1;
}

void WorldGrid::set_cell(std::size_t index, const std::vector<GridTriangleList>& new_lists) {
  ZEF_ASSERT(index < cells.size(), "grid cell index outside the cells");
  // The new lists go to the end of the list bytes. Lists the cell had before stay in the file,
  // with this cell no longer pointing to them.
  cells[index] = add_lists(new_lists);
}

WorldBuilder& WorldBuilder::node(WorldNodeFields fields) {
  nodes_.push_back(std::move(fields));
  return *this;
}
WorldBuilder& WorldBuilder::collision(WorldCollisionFields fields) {
  collisions_.push_back(std::move(fields));
  return *this;
}
WorldBuilder& WorldBuilder::item_def(WorldItemDefFields fields) {
  item_defs_.push_back(std::move(fields));
  return *this;
}
WorldBuilder& WorldBuilder::item_instance(WorldItemInstanceFields fields) {
  item_instances_.push_back(std::move(fields));
  return *this;
}
WorldBuilder& WorldBuilder::transmitter(WorldTransmitterFields fields) {
  transmitters_.push_back(std::move(fields));
  return *this;
}
WorldBuilder& WorldBuilder::reference(WorldReferenceFields fields) {
  references_.push_back(fields);
  // Any reference or reference area switches the offset block on; with_references() does so
  // without adding a record.
  references_on_ = true;
  return *this;
}
WorldBuilder& WorldBuilder::with_references() {
  references_on_ = true;
  return *this;
}
WorldBuilder& WorldBuilder::reference_area(std::size_t slot, std::vector<std::uint8_t> bytes) {
  ZEF_ASSERT(slot < 4, "the offset block has four offsets");
  reference_areas_[slot] = std::move(bytes);
  references_on_ = true;
  return *this;
}
WorldBuilder& WorldBuilder::particle_system(std::vector<std::uint8_t> record) {
  ZEF_ASSERT(record.size() <= kParticleSystemSize, "particle-system records have 312 bytes");
  // Shorter records are filled up with zeros, so the table keeps its fixed 312-byte step.
  record.resize(kParticleSystemSize, 0);
  particle_systems_.push_back(std::move(record));
  return *this;
}
WorldBuilder& WorldBuilder::bounds(Float3 min, Float3 max) {
  bounds_min_ = min;
  bounds_max_ = max;
  return *this;
}
WorldBuilder& WorldBuilder::grid(WorldGrid fields) {
  grid_ = std::move(fields);
  return *this;
}

WorldLayout WorldBuilder::layout() const {
  WorldLayout l;
  std::size_t at = kHeaderSize;
  // Returns the start of the next block and moves the position past it. One node and one collision
  // put nodes at 120, collisions at 180 and rows at 220. An empty table takes no space and shares
  // its position with the block that follows.
  const auto place = [&at](std::size_t bytes) {
    const std::uint32_t start = u32(at);
    at = align4(at + bytes);
    return start;
  };
  l.nodes = place(kNodeSize * nodes_.size());
  l.collisions = place(kCollisionSize * collisions_.size());
  l.rows = place(8 * grid_.rows.size());
  l.cells = place(4 * grid_.cells.size());
  l.item_defs = place(kItemDefSize * item_defs_.size());
  l.item_instances = place(kItemInstanceSize * item_instances_.size());
  l.transmitters = place(kTransmitterSize * transmitters_.size());
  l.references = place(kReferenceSize * references_.size());
  // The offset block, one 8-byte target per reference and the four areas exist only when
  // references are on. build() tests the same flag before it uses these positions.
  if (references_on_) {
    l.offset_block = place(kOffsetBlockSize);
    for (std::size_t i = 0; i < references_.size(); ++i) l.reference_targets.push_back(place(8));
    for (std::size_t i = 0; i < 4; ++i) l.reference_areas[i] = place(reference_areas_[i].size());
  }
  l.particle_systems = place(kParticleSystemSize * particle_systems_.size());
  // The triangle lists come last. Their offsets in the cell words count from this base, not from
  // the start of the file.
  l.list_base = place(grid_.lists.size());
  l.size = u32(at);
  return l;
}

std::vector<std::uint8_t> WorldBuilder::build() const {
  const WorldLayout l = layout();
  ByteWriter w;
  // Grows the output to its final size first, so the put calls below can fill in fields at any
  // position and in any order.
  w.pad_to(l.size);

  w.put_u32(0, u32(nodes_.size()));
  w.put_u32(4, l.nodes);
  w.put_u32(8, u32(collisions_.size()));
  w.put_u32(12, l.collisions);
  w.put_u32(16, grid_.word_a);
  w.put_u32(20, l.cells);
  // The two free grid words sit between the positions of cells, lists and rows, so the header
  // order differs from the order of the tables in the file.
  w.put_u32(24, grid_.word_b);
  w.put_u32(28, l.list_base);
  w.put_u32(32, l.rows);
  put_vec3(w, 36, bounds_min_);
  put_vec3(w, 48, bounds_max_);
  w.put_f32(60, grid_.cell_size);
  w.put_u32(64, grid_.columns);
  w.put_u32(68, u32(grid_.rows.size()));
  w.put_u32(72, u32(item_defs_.size()));
  w.put_u32(76, l.item_defs);
  w.put_u32(80, u32(item_instances_.size()));
  w.put_u32(84, l.item_instances);
  w.put_u32(88, u32(transmitters_.size()));
  w.put_u32(92, l.transmitters);
  w.put_u32(96, kWorldsVersionWord);
  w.put_u32(100, l.offset_block);
  w.put_u32(104, u32(references_.size()));
  w.put_u32(108, l.references);
  w.put_u32(112, u32(particle_systems_.size()));
  w.put_u32(116, l.particle_systems);

  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const WorldNodeFields& n = nodes_[i];
    const std::size_t at = l.node(i);
    w.put_fixed(at, n.name, 16);
    w.put_u32(at + 16, static_cast<std::uint32_t>(n.flags));
    w.put_u32(at + 24, static_cast<std::uint32_t>(n.flags2));
    put_vec3(w, at + 28, n.position);
    w.put_u32(at + 40, n.word40);
    w.put_u16(at + 44, static_cast<std::uint16_t>(n.next_sibling));
    w.put_u16(at + 46, static_cast<std::uint16_t>(n.first_child));
    w.put_f32(at + 48, n.node_scalar);
    w.put_u16(at + 54, n.collision_count);
    w.put_u32(at + 56, n.collision_start);
    // Patches get the finished 60-byte record after the named fields, so they can change those as
    // well as the bytes no field covers, 20 to 23 and 52 to 53. The other record types with
    // patches follow the same order.
    apply(w.written(at, kNodeSize), n.patches);
  }
  for (std::size_t i = 0; i < collisions_.size(); ++i) {
    const WorldCollisionFields& c = collisions_[i];
    const std::size_t at = l.collision(i);
    w.put_u16(at, static_cast<std::uint16_t>(c.word0));
    w.put_u16(at + 2, static_cast<std::uint16_t>(c.word1));
    w.put_f32(at + 4, c.normal_scale);
    put_vec3(w, at + 8, c.first_vector);
    put_vec3(w, at + 20, c.second_vector);
    for (std::size_t k = 0; k < 4; ++k) {
      w.put_u16(at + 32 + 2 * k, static_cast<std::uint16_t>(c.indices[k]));
    }
    apply(w.written(at, kCollisionSize), c.patches);
  }
  for (std::size_t i = 0; i < grid_.rows.size(); ++i) {
    const GridRowFields& row = grid_.rows[i];
    w.put_u32(l.row(i), row.first_cell);
    w.put_u16(l.row(i) + 4, row.x_start);
    w.put_u16(l.row(i) + 6, row.x_end);
  }
  for (std::size_t i = 0; i < grid_.cells.size(); ++i) w.put_u32(l.cell(i), grid_.cells[i]);
  w.put_bytes(l.list_base, grid_.lists);

  for (std::size_t i = 0; i < item_defs_.size(); ++i) {
    const WorldItemDefFields& d = item_defs_[i];
    const std::size_t at = l.item_def(i);
    w.put_u32(at, d.kind);
    w.put_u32(at + 4, d.subtype);
    w.put_u32(at + 8, d.shape);
    w.put_f32(at + 12, d.radius);
    w.put_fixed(at + 40, d.name, 20);
    // The named fields leave bytes 16 to 39 and 60 to 79 as padding; a patch is the way to give
    // them values.
    apply(w.written(at, kItemDefSize), d.patches);
  }
  for (std::size_t i = 0; i < item_instances_.size(); ++i) {
    const WorldItemInstanceFields& it = item_instances_[i];
    const std::size_t at = l.item_instance(i);
    w.put_u16(at, it.def_index);
    w.put_u16(at + 2, it.aux);
    w.put_fixed(at + 4, it.name, 20);
    put_vec3(w, at + 24, it.first_vector);
    put_vec3(w, at + 36, it.second_vector);
    apply(w.written(at, kItemInstanceSize), it.patches);
  }
  for (std::size_t i = 0; i < transmitters_.size(); ++i) {
    const WorldTransmitterFields& t = transmitters_[i];
    const std::size_t at = l.transmitter(i);
    w.put_u8(at, t.kind);
    w.put_u8(at + 1, t.aux);
    w.put_u16(at + 2, t.number);
    put_vec3(w, at + 4, t.first_vector);
    put_vec3(w, at + 16, t.second_vector);
    apply(w.written(at, kTransmitterSize), t.patches);
  }
  if (references_on_) {
    for (std::size_t i = 0; i < references_.size(); ++i) {
      const WorldReferenceFields& ref = references_[i];
      const std::size_t at = l.reference(i);
      for (std::size_t k = 0; k < 3; ++k) w.put_u16(at + 2 * k, ref.words[k]);
      w.put_u32(at + 12, l.reference_targets[i]);
      w.put_bytes(l.reference_targets[i], ref.target_bytes);
      // Written after the target bytes, so key_offset decides bytes 4 to 7 of the target whatever
      // target_bytes holds there.
      w.put_u32(l.reference_targets[i] + 4, static_cast<std::uint32_t>(ref.key_offset));
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // Area offsets count from the offset block itself. With one reference its target sits 28
      // bytes into the block's space and takes 8, so the first area has offset 36.
      w.put_u32(l.offset_block + 4 * k, l.reference_areas[k] - l.offset_block);
      w.put_bytes(l.reference_areas[k], reference_areas_[k]);
    }
  }
  for (std::size_t i = 0; i < particle_systems_.size(); ++i) {
    w.put_bytes(l.particle_systems + kParticleSystemSize * i, particle_systems_[i]);
  }
  return w.take();
}

}  // namespace zef::testkit
