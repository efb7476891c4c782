// WORLDS: one level's static world as the console game stores it.
//
// A WORLDS file holds a tree of world nodes with their positions, the
// collision triangles each node owns, a static collision grid over those
// triangles, the item definitions and placed item instances, the camera
// transmitter records, an optional reference section (the level's world
// animations) and a particle-system table. world::parse checks the whole file
// against its size policy and count limits and decodes it; world::check_graph
// validates the node tree and sums each node's position along its parents.
//
// Every decoded record keeps a copy of its raw file bytes: level setup and the
// client read further fields from them. The whole file is kept once more as
// shared read-only bytes, which every copy of the World shares.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zef/formats/binary.hpp"

namespace zef::formats {

inline constexpr std::uint32_t kWorldVersion = 0xF00B'AB02;
inline constexpr std::uint64_t kWorldHeaderSize = 120;
inline constexpr std::uint64_t kWorldSizeLimit = 0x400'0000;
inline constexpr std::uint64_t kWorldNodeSize = 60;
inline constexpr std::uint64_t kWorldCollisionSize = 40;
inline constexpr std::uint64_t kGridRowSize = 8;
inline constexpr std::uint64_t kItemDefSize = 80;
inline constexpr std::uint64_t kWorldItemInstanceSize = 60;
inline constexpr std::uint64_t kWorldTransmitterSize = 28;
inline constexpr std::uint64_t kWorldReferenceSize = 16;
inline constexpr std::uint64_t kWorldOffsetBlockSize = 28;
inline constexpr std::uint64_t kWorldParticleSystemSize = 312;
// Grid policies: columns and rows, and cells addressed by the rows.
inline constexpr std::uint32_t kGridDimensionLimit = 4096;
inline constexpr std::uint64_t kGridCellLimit = 0x40'0000;

using WorldVec3 = std::array<float, 3>;

// One 60-byte node record.
struct WorldNode {
  std::string name;
  std::array<std::uint8_t, kWorldNodeSize> raw{};
  std::uint32_t index = 0;
  std::int32_t flags = 0;
  std::int32_t flags2 = 0;
  WorldVec3 position{};  // offset from the parent node
  float node_scalar = 0;
  std::uint32_t collision_start = 0;
  std::int16_t next_sibling = -1;  // -1: none
  std::int16_t first_child = -1;   // -1: none
  std::uint16_t collision_count = 0;
  bool operator==(const WorldNode&) const = default;
};

// One 40-byte collision triangle record.
struct WorldCollision {
  std::array<std::uint8_t, kWorldCollisionSize> raw{};
  std::array<std::int16_t, 4> indices{};  // the four i16 at 32
  std::uint32_t index = 0;
  float normal_scale = 0;  // never NaN; may be infinite
  WorldVec3 first_vector{};
  WorldVec3 second_vector{};
  std::int16_t word0 = 0;
  std::int16_t word1 = 0;
  bool operator==(const WorldCollision&) const = default;
};

// One 8-byte grid row: columns x_start..x_end from cell first_cell on.
// x_start 0xFFFF with x_end 0xFFFE marks an empty row.
struct GridRow {
  std::uint32_t first_cell = 0;
  std::uint16_t x_start = 0;
  std::uint16_t x_end = 0;
  bool empty() const { return x_start == 0xFFFF && x_end == 0xFFFE; }
  bool operator==(const GridRow&) const = default;
};

// The static collision grid. A cell word holds a byte offset from the list
// base in bits 0-21 and its number of triangle lists in bits 22-31; `lists`
// holds the file bytes from the list base on, so a cell's offset indexes it.
struct CollisionGrid {
  std::vector<GridRow> rows;
  std::vector<std::uint32_t> cells;
  std::vector<std::uint8_t> lists;
  float cell_size = 0;
  std::uint32_t columns = 0;
  std::uint32_t row_count = 0;
  std::uint32_t word_a = 0;  // header word at 16, not interpreted
  std::uint32_t word_b = 0;  // header word at 24, not interpreted
  bool operator==(const CollisionGrid&) const = default;
};

// One 80-byte item definition record, kept whole.
struct ItemDef {
  std::string name;  // the 20-byte field at 40
  std::array<std::uint8_t, kItemDefSize> raw{};
  std::uint32_t index = 0;
  std::uint32_t kind = 0;     // u32 at 0
  std::uint32_t subtype = 0;  // u32 at 4
  std::uint32_t shape = 0;    // u32 at 8
  float radius = 0;           // f32 at 12, finite
  bool operator==(const ItemDef&) const = default;
};

// One 60-byte placed item record.
struct WorldItemInstance {
  std::array<std::uint8_t, 20> name_bytes{};  // the field at 4, not decoded
  std::array<std::uint8_t, kWorldItemInstanceSize> raw{};
  std::uint32_t index = 0;
  WorldVec3 first_vector{};   // at 24
  WorldVec3 second_vector{};  // at 36
  std::uint16_t def_index = 0;
  std::uint16_t aux = 0;  // u16 at 2
  bool operator==(const WorldItemInstance&) const = default;
};

// One 28-byte transmitter record; the camera uses kinds 1 to 9.
struct WorldTransmitter {
  std::array<std::uint8_t, kWorldTransmitterSize> raw{};
  std::uint32_t index = 0;
  WorldVec3 first_vector{};   // at 4
  WorldVec3 second_vector{};  // at 16
  std::uint16_t number = 0;   // u16 at 2
  std::uint8_t kind = 0;
  std::uint8_t aux = 0;  // u8 at 1
  bool operator==(const WorldTransmitter&) const = default;
};

// One 16-byte reference record and the 8 bytes at its target.
struct WorldReference {
  std::array<std::uint8_t, kWorldReferenceSize> raw{};
  std::uint32_t target = 0;
  std::int32_t key_offset = 0;                 // i32 at target + 4
  std::array<std::uint16_t, 3> words{};        // u16 at 0, 2, 4; words[0] read signed is the node
  std::array<std::uint8_t, 4> target_bytes{};  // the 4 bytes at target
  bool operator==(const WorldReference&) const = default;
};

// The reference section: the records, the offset block's position and its
// four offsets made absolute.
struct WorldReferences {
  std::vector<WorldReference> records;
  std::uint32_t block_position = 0;
  std::array<std::uint32_t, 4> offsets{};
  bool operator==(const WorldReferences&) const = default;
};

struct World {
  std::array<std::uint8_t, kWorldHeaderSize> header{};
  std::vector<WorldNode> nodes;
  std::vector<WorldCollision> collisions;
  CollisionGrid grid;
  std::vector<ItemDef> item_defs;
  std::vector<WorldItemInstance> item_instances;
  std::vector<WorldTransmitter> transmitters;
  std::optional<WorldReferences> references;              // absent without an offset block
  std::shared_ptr<const std::vector<std::uint8_t>> file;  // the whole file, shared by copies
  WorldVec3 bounds_min{};
  WorldVec3 bounds_max{};
};

// One node of the checked tree: its parent (none for a root) and its position
// summed over all its ancestors.
struct NodePlacement {
  std::optional<std::uint32_t> parent;
  std::uint32_t node = 0;
  WorldVec3 position{};
  bool operator==(const NodePlacement&) const = default;
};

namespace world {

// Decodes a whole WORLDS file (label "WORLDS").
ParseResult<World> parse(Bytes data);

// Checks the node tree of a parsed world: every node reached once from a root,
// none with two incoming links. Returns one placement per node, in node order.
// Errors read "WORLDS graph: <message>" at offset 0.
ParseResult<std::vector<NodePlacement>> check_graph(const World& world);

}  // namespace world
}  // namespace zef::formats
