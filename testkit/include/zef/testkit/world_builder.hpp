// Builder of synthetic WORLDS files: the 120-byte header, the node, collision,
// grid, item, transmitter and reference tables, and the particle-system table.
//
// Every record is described by its named fields plus optional byte patches for
// the fields the builder does not name. build() lays the tables out back to
// back after the header (4-byte aligned, in the order of WorldLayout) and
// fills the header; layout() tells where everything went, so that tests can
// patch a finished file into a broken one.
//
//   auto bytes = WorldBuilder()
//                    .node({.name = "root", .first_child = 1})
//                    .node({.name = "door", .position = {0, 2, 0}})
//                    .item_def({.name = "chest", .kind = 3})
//                    .item_instance({.def_index = 0, .first_vector = {1, 0, 1}})
//                    .transmitter({.kind = 7, .first_vector = {0, 0, 5}})
//                    .build();
//
// g++ 12 warns (-Wmissing-field-initializers) about designated initializers
// that leave fields out; files that use the field structs this way turn it off.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/testkit/byte_patch.hpp"

namespace zef::testkit {

using Float3 = std::array<float, 3>;

inline constexpr std::uint32_t kWorldsVersionWord = 0xF00B'AB02;

struct WorldNodeFields {
  std::string name;
  std::int32_t flags = 0;
  std::int32_t flags2 = 0;
  Float3 position{};
  std::uint32_t word40 = 0;
  std::int16_t next_sibling = -1;
  std::int16_t first_child = -1;
  float node_scalar = 1.0f;
  std::uint16_t collision_count = 0;
  std::uint32_t collision_start = 0;
  std::vector<BytePatch> patches;  // within the 60-byte record
};

struct WorldCollisionFields {
  std::int16_t word0 = 0;
  std::int16_t word1 = 0;
  float normal_scale = 1.0f;
  Float3 first_vector{};
  Float3 second_vector{};
  std::array<std::int16_t, 4> indices{};
  std::vector<BytePatch> patches;  // within the 40-byte record
};

struct WorldItemDefFields {
  std::string name;  // the 20-byte field at 40
  std::uint32_t kind = 0;
  std::uint32_t subtype = 0;
  std::uint32_t shape = 0;
  float radius = 0.0f;
  std::vector<BytePatch> patches;  // within the 80-byte record
};

struct WorldItemInstanceFields {
  std::uint16_t def_index = 0;
  std::uint16_t aux = 0;
  std::string name;  // the 20-byte field at 4
  Float3 first_vector{};
  Float3 second_vector{};
  std::vector<BytePatch> patches;  // within the 60-byte record
};

struct WorldTransmitterFields {
  std::uint8_t kind = 0;
  std::uint8_t aux = 0;
  std::uint16_t number = 0;
  Float3 first_vector{};
  Float3 second_vector{};
  std::vector<BytePatch> patches;  // within the 28-byte record
};

// A reference record; the builder places its 8 target bytes.
struct WorldReferenceFields {
  std::array<std::uint16_t, 3> words{};  // words[0] read signed is the node
  std::array<std::uint8_t, 4> target_bytes{};
  std::int32_t key_offset = 0;
};

// One triangle list of a grid cell: two leading bytes (a node index), then
// the count and the triangle indices.
struct GridTriangleList {
  std::int16_t node = 0;
  std::vector<std::int16_t> triangles;
};

struct GridRowFields {
  std::uint32_t first_cell = 0;
  std::uint16_t x_start = 0xFFFF;  // default: an empty row
  std::uint16_t x_end = 0xFFFE;
};

// The static grid. The default is the smallest valid one: one column, one
// empty row, no cells.
struct WorldGrid {
  float cell_size = 1.0f;
  std::uint32_t columns = 1;
  std::uint32_t word_a = 0;
  std::uint32_t word_b = 0;
  std::vector<GridRowFields> rows{GridRowFields{}};
  std::vector<std::uint32_t> cells;  // cell words as written
  std::vector<std::uint8_t> lists;   // the list area, placed at the list base

  // A grid whose rows cover every column, cell (x, z) at index z * columns + x,
  // every cell without lists.
  static WorldGrid dense(std::uint32_t columns, std::uint32_t rows, float cell_size);
  // Appends the lists to the list area and returns the cell word naming them.
  std::uint32_t add_lists(const std::vector<GridTriangleList>& lists);
  // Appends a cell holding the lists and returns its index.
  std::size_t add_cell(const std::vector<GridTriangleList>& lists);
  // Makes an existing cell hold the lists.
  void set_cell(std::size_t index, const std::vector<GridTriangleList>& lists);
};

// Where build() placed everything (file offsets).
struct WorldLayout {
  std::uint32_t nodes = 0;
  std::uint32_t collisions = 0;
  std::uint32_t rows = 0;
  std::uint32_t cells = 0;
  std::uint32_t item_defs = 0;
  std::uint32_t item_instances = 0;
  std::uint32_t transmitters = 0;
  std::uint32_t references = 0;
  std::uint32_t offset_block = 0;  // 0 without a reference section
  std::vector<std::uint32_t> reference_targets;
  std::array<std::uint32_t, 4> reference_areas{};
  std::uint32_t particle_systems = 0;
  std::uint32_t list_base = 0;
  std::uint32_t size = 0;

  std::uint32_t node(std::size_t i) const { return nodes + 60 * static_cast<std::uint32_t>(i); }
  std::uint32_t collision(std::size_t i) const {
    return collisions + 40 * static_cast<std::uint32_t>(i);
  }
  std::uint32_t row(std::size_t i) const { return rows + 8 * static_cast<std::uint32_t>(i); }
  std::uint32_t cell(std::size_t i) const { return cells + 4 * static_cast<std::uint32_t>(i); }
  std::uint32_t item_def(std::size_t i) const {
    return item_defs + 80 * static_cast<std::uint32_t>(i);
  }
  std::uint32_t item_instance(std::size_t i) const {
    return item_instances + 60 * static_cast<std::uint32_t>(i);
  }
  std::uint32_t transmitter(std::size_t i) const {
    return transmitters + 28 * static_cast<std::uint32_t>(i);
  }
  std::uint32_t reference(std::size_t i) const {
    return references + 16 * static_cast<std::uint32_t>(i);
  }
};

class WorldBuilder {
 public:
  WorldBuilder& node(WorldNodeFields fields);
  WorldBuilder& collision(WorldCollisionFields fields);
  WorldBuilder& item_def(WorldItemDefFields fields);
  WorldBuilder& item_instance(WorldItemInstanceFields fields);
  WorldBuilder& transmitter(WorldTransmitterFields fields);
  // Appends a reference record and turns the reference section on.
  WorldBuilder& reference(WorldReferenceFields fields);
  // Turns the reference section (offset block) on, even without records.
  WorldBuilder& with_references();
  // Data that the offset block's slot-th offset (0-3) points at; turns the section on.
  WorldBuilder& reference_area(std::size_t slot, std::vector<std::uint8_t> bytes);
  // A 312-byte particle-system record (shorter data is zero-padded).
  WorldBuilder& particle_system(std::vector<std::uint8_t> record);
  WorldBuilder& bounds(Float3 min, Float3 max);
  WorldBuilder& grid(WorldGrid fields);
  WorldGrid& grid() { return grid_; }

  WorldLayout layout() const;
  std::vector<std::uint8_t> build() const;

 private:
  std::vector<WorldNodeFields> nodes_;
  std::vector<WorldCollisionFields> collisions_;
  std::vector<WorldItemDefFields> item_defs_;
  std::vector<WorldItemInstanceFields> item_instances_;
  std::vector<WorldTransmitterFields> transmitters_;
  std::vector<WorldReferenceFields> references_;
  std::array<std::vector<std::uint8_t>, 4> reference_areas_;
  bool references_on_ = false;
  std::vector<std::vector<std::uint8_t>> particle_systems_;
  Float3 bounds_min_{-1000.0f, -1000.0f, -1000.0f};
  Float3 bounds_max_{1000.0f, 1000.0f, 1000.0f};
  WorldGrid grid_;
};

}  // namespace zef::testkit
