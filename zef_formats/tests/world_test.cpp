/*
 * Checks the WORLDS reader and the node graph check that runs on its result. WorldBuilder produces
 * the bytes and a WorldLayout with the position of each section, and the error tests patch single
 * fields of a good file through that layout. world::parse works through the tables in a fixed
 * order and stops at the first broken rule, giving its position and text. world::check_graph then
 * takes a parsed world, since links that are each in range can still form a cycle or give a node
 * two incoming links. The layout has to come from the same builder state as the bytes.
 */
#include "zef/formats/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/world_builder.hpp"

// Designated initializers of the builder field structs leave the other fields at their
// defaults on purpose; g++ 12 warns about that.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::formats {
namespace {

using testkit::BytePatch;
using testkit::patch_f32;
using testkit::patch_u16;
using testkit::patch_u32;
using testkit::WorldBuilder;
using testkit::WorldGrid;
using testkit::WorldLayout;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The caller must keep at + n within the file, as the iterators are not checked.
std::vector<std::uint8_t> bytes_at(const std::vector<std::uint8_t>& file, std::size_t at,
                                   std::size_t n) {
  return {file.begin() + static_cast<std::ptrdiff_t>(at),
          file.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// Works for record types that keep their undecoded bytes in a raw member, so a whole record can be
// compared with the file, including bytes that have no decoded field.
template <class T>
std::vector<std::uint8_t> raw_of(const T& record) {
  return {record.raw.begin(), record.raw.end()};
}

// A world that uses every section: three nodes, two triangles, a 2 x 2 grid
// with lists, item definitions and instances, transmitters, two reference
// records and a particle system.
WorldBuilder full_world() {
  WorldBuilder b;
  // Node 0 has child 1, and node 2 is the next sibling of 1, so 1 and 2 are both children of 0.
  // Node 0 also owns both triangles through count 2 and start 0. The third name has 17 characters,
  // one more than its field holds, and the first triangle has an infinite normal scale, which the
  // reader accepts.
  b.node({.name = "root",
          .flags = 0x11,
          .flags2 = -2,
          .position = {1, 2, 3},
          .first_child = 1,
          .node_scalar = 4.5f,
          .collision_count = 2,
          .collision_start = 0,
          .patches = {BytePatch::u8(53, 7)}})
      .node({.name = "arm", .position = {0.5f, 0, 0}, .next_sibling = 2})
      .node({.name = "leg_with_long_nam", .position = {0, -1, 0}})
      .collision({.word0 = -64,
                  .word1 = 640,
                  .normal_scale = kInf,
                  .first_vector = {0, 1, 0},
                  .second_vector = {5, 6, 7},
                  .indices = {1, -2, 3, -4}})
      .collision({.normal_scale = 0.25f})
      .item_def({.name = "chest",
                 .kind = 3,
                 .subtype = 16,
                 .shape = 2,
                 .radius = 1.5f,
                 .patches = {BytePatch::f32(16, 2.0f)}})
      .item_def({.name = "coin"})
      .item_instance({.def_index = 1,
                      .aux = 9,
                      .name = "coin01",
                      .first_vector = {1, 0, 1},
                      .second_vector = {0, 90, 0}})
      .transmitter({.kind = 7,
                    .aux = 3,
                    .number = 0,
                    .first_vector = {0, 0, 5},
                    .second_vector = {0, 1.5f, 0}})
      .transmitter({.kind = 5, .number = 12})
      .reference({.words = {2, 1, 0xFFFF}, .target_bytes = {1, 2, 3, 4}, .key_offset = 16})
      .reference({.words = {0xFFFF, 0, 0}, .key_offset = -4})
      .reference_area(0, {0, 0, 128, 63})
      .reference_area(3, std::vector<std::uint8_t>(32, 0xAB))
      .particle_system({1, 2, 3})
      .bounds({-10, -20, -30}, {10, 20, 30});
  WorldGrid grid = WorldGrid::dense(2, 2, 8.0f);
  // Distinct values, so a reader that swapped the two words would be noticed.
  grid.word_a = 0xA;
  grid.word_b = 0xB;
  grid.rows[1] = {.first_cell = 2, .x_start = 1, .x_end = 1};  // row 1 covers column 1 only
  // A list is a 4-byte head, with node and triangle count, and 2 bytes for each triangle. This
  // cell takes 8 bytes for the first list and 4 for the second, which is a head alone.
  grid.set_cell(0, {{.node = 0, .triangles = {0, 1}}, {.node = 0, .triangles = {}}});
  // Cell 2 is the only cell of row 1: the row starts at cell 2 and at column 1. Its list takes 4 +
  // 2 = 6 bytes, which brings the list area to 18.
  grid.set_cell(2, {{.node = 0, .triangles = {1}}});
  b.grid(grid);
  return b;
}

// A failed assert here leaves this helper but not the calling test, which goes on with its next
// check. The error must carry no entry index, since world errors are located by file position
// alone.
void expect_error(const ParseResult<World>& r, std::uint64_t offset, std::string_view message) {
  ASSERT_FALSE(r.has_value()) << "expected " << message;
  EXPECT_EQ(r.error().byte_offset, offset) << r.error().display();
  EXPECT_EQ(r.error().reason, "WORLDS: " + std::string(message)) << r.error().display();
  EXPECT_FALSE(r.error().entry_index.has_value());
}

TEST(WorldParse, SmallestValidWorld) {
  const auto file = WorldBuilder().build();
  // 120 bytes of header and 8 for the one row.
  ASSERT_EQ(file.size(), 128U);  // header and one empty grid row
  auto w = world::parse(file);
  ASSERT_TRUE(w.has_value()) << w.error().display();
  EXPECT_TRUE(w->nodes.empty());
  EXPECT_TRUE(w->collisions.empty());
  EXPECT_TRUE(w->item_defs.empty());
  EXPECT_TRUE(w->item_instances.empty());
  EXPECT_TRUE(w->transmitters.empty());
  // Without an offset block the references are absent, which differs from a present block with an
  // empty record list.
  EXPECT_FALSE(w->references.has_value());
  ASSERT_EQ(w->grid.rows.size(), 1U);
  EXPECT_TRUE(w->grid.rows[0].empty());
  EXPECT_TRUE(w->grid.cells.empty());
  EXPECT_TRUE(w->grid.lists.empty());
  EXPECT_EQ(w->grid.columns, 1U);
  EXPECT_EQ(w->grid.row_count, 1U);
  ASSERT_NE(w->file, nullptr);
  EXPECT_EQ(*w->file, file);
  EXPECT_EQ(std::vector<std::uint8_t>(w->header.begin(), w->header.end()), bytes_at(file, 0, 120));

  // The header alone cannot pass: the grid's row table needs bytes after it.
  std::vector<std::uint8_t> header_only(file.begin(), file.begin() + 120);
  // The header is complete here, so the failure is at 120, where the row would start. One byte
  // less, and the header itself does not fit, which is reported at 0.
  expect_error(world::parse(header_only), 120, "range exceeds input");
  header_only.pop_back();
  expect_error(world::parse(header_only), 0, "range exceeds input");
}

TEST(WorldParse, DecodesEverySection) {
  const WorldBuilder b = full_world();
  const WorldLayout l = b.layout();
  // Built from the same builder as the layout, so the positions in l hold for this file.
  const auto file = b.build();
  auto parsed = world::parse(file);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().display();
  const World& w = *parsed;

  EXPECT_EQ(w.bounds_min, (WorldVec3{-10, -20, -30}));
  EXPECT_EQ(w.bounds_max, (WorldVec3{10, 20, 30}));

  ASSERT_EQ(w.nodes.size(), 3U);
  const WorldNode& root = w.nodes[0];
  EXPECT_EQ(root.name, "root");
  EXPECT_EQ(root.flags, 0x11);
  EXPECT_EQ(root.flags2, -2);
  EXPECT_EQ(root.position, (WorldVec3{1, 2, 3}));
  EXPECT_EQ(root.node_scalar, 4.5f);
  EXPECT_EQ(root.first_child, 1);
  EXPECT_EQ(root.next_sibling, -1);
  EXPECT_EQ(root.collision_count, 2);
  EXPECT_EQ(raw_of(root), bytes_at(file, l.node(0), 60));
  // The patch at byte 53 shows through raw alone, so bytes without a field of their own are kept.
  EXPECT_EQ(root.raw[53], 7);
  EXPECT_EQ(w.nodes[1].next_sibling, 2);
  EXPECT_EQ(w.nodes[2].index, 2U);
  EXPECT_EQ(w.nodes[2].name, "leg_with_long_na");  // 16-byte field without a zero

  ASSERT_EQ(w.collisions.size(), 2U);
  const WorldCollision& c = w.collisions[0];
  EXPECT_EQ(c.word0, -64);
  EXPECT_EQ(c.word1, 640);
  // Infinity is a legal normal scale; the finite check that vectors go through does not apply to
  // this field.
  EXPECT_EQ(c.normal_scale, kInf);
  EXPECT_EQ(c.first_vector, (WorldVec3{0, 1, 0}));
  EXPECT_EQ(c.second_vector, (WorldVec3{5, 6, 7}));
  EXPECT_EQ(c.indices, (std::array<std::int16_t, 4>{1, -2, 3, -4}));
  EXPECT_EQ(raw_of(c), bytes_at(file, l.collision(0), 40));
  EXPECT_EQ(w.collisions[1].index, 1U);

  const CollisionGrid& g = w.grid;
  EXPECT_EQ(g.cell_size, 8.0f);
  EXPECT_EQ(g.columns, 2U);
  EXPECT_EQ(g.row_count, 2U);
  EXPECT_EQ(g.word_a, 0xAU);
  EXPECT_EQ(g.word_b, 0xBU);
  // First cell 2, then columns 1 to 1. Both column ends are included, so equal values mean one
  // cell and not an empty row.
  EXPECT_EQ(g.rows[1], (GridRow{2, 1, 1}));
  // Row 1 covers one cell from cell 2 on: three cells in all.
  ASSERT_EQ(g.cells.size(), 3U);
  // The upper 10 bits of a cell word hold its number of lists, and the lower 22 the byte offset of
  // the first one in the list area.
  EXPECT_EQ(g.cells[0] >> 22, 2U);
  // Cell 0: lists of 2 and 0 triangles (8 + 4 bytes); cell 2: one of 1 (6 bytes).
  EXPECT_EQ(g.lists, bytes_at(file, l.list_base, 18));

  ASSERT_EQ(w.item_defs.size(), 2U);
  const ItemDef& d = w.item_defs[0];
  EXPECT_EQ(d.name, "chest");
  EXPECT_EQ(d.kind, 3U);
  EXPECT_EQ(d.subtype, 16U);
  EXPECT_EQ(d.shape, 2U);
  EXPECT_EQ(d.radius, 1.5f);
  EXPECT_EQ(raw_of(d), bytes_at(file, l.item_def(0), 80));
  EXPECT_EQ(w.item_defs[1].index, 1U);

  ASSERT_EQ(w.item_instances.size(), 1U);
  const WorldItemInstance& it = w.item_instances[0];
  EXPECT_EQ(it.def_index, 1);
  EXPECT_EQ(it.aux, 9);
  EXPECT_EQ(it.first_vector, (WorldVec3{1, 0, 1}));
  EXPECT_EQ(it.second_vector, (WorldVec3{0, 90, 0}));
  // The 20 name bytes are kept as they are in the file, unlike the names of nodes and item
  // definitions, which are decoded to strings.
  EXPECT_EQ(std::vector<std::uint8_t>(it.name_bytes.begin(), it.name_bytes.end()),
            bytes_at(file, l.item_instance(0) + 4, 20));
  EXPECT_EQ(raw_of(it), bytes_at(file, l.item_instance(0), 60));

  ASSERT_EQ(w.transmitters.size(), 2U);
  const WorldTransmitter& t = w.transmitters[0];
  EXPECT_EQ(t.kind, 7);
  EXPECT_EQ(t.aux, 3);
  EXPECT_EQ(t.first_vector, (WorldVec3{0, 0, 5}));
  EXPECT_EQ(t.second_vector, (WorldVec3{0, 1.5f, 0}));
  EXPECT_EQ(w.transmitters[1].number, 12);
  EXPECT_EQ(raw_of(w.transmitters[1]), bytes_at(file, l.transmitter(1), 28));

  ASSERT_TRUE(w.references.has_value());
  const WorldReferences& refs = *w.references;
  EXPECT_EQ(refs.block_position, l.offset_block);
  // These are absolute file positions, while the block stores them relative to its own start.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(refs.offsets[k], l.reference_areas[k]);
  ASSERT_EQ(refs.records.size(), 2U);
  EXPECT_EQ(refs.records[0].target, l.reference_targets[0]);
  EXPECT_EQ(refs.records[0].words, (std::array<std::uint16_t, 3>{2, 1, 0xFFFF}));
  EXPECT_EQ(refs.records[0].target_bytes, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(refs.records[0].key_offset, 16);
  // Negative offsets must keep their sign.
  EXPECT_EQ(refs.records[1].key_offset, -4);
  EXPECT_EQ(raw_of(refs.records[1]), bytes_at(file, l.reference(1), 16));

  // Copies share the file bytes.
  const World copy = w;
  // Equal pointers mean that copying a World does not copy the file, and that the bytes stay valid
  // as long as one copy is left.
  EXPECT_EQ(copy.file.get(), w.file.get());
  EXPECT_EQ(*w.file, file);
}

TEST(WorldParse, OffsetBlockOffsetsWrapAt32Bits) {
  const WorldBuilder b = WorldBuilder().with_references();
  auto file = b.build();
  const std::uint32_t block = b.layout().offset_block;
  // The stored value is added to the block's position modulo 2^32, so 0xFFFFFFFF ends up one byte
  // before the block.
  patch_u32(file, block, 0xFFFF'FFFFU);  // -1
  // The result lies far outside this small file and still parses, so code that follows these
  // offsets has to check their range itself.
  patch_u32(file, block + 12, 0x8000'0000U);
  auto w = world::parse(file);
  ASSERT_TRUE(w.has_value()) << w.error().display();
  EXPECT_EQ(w->references->offsets[0], block - 1);
  EXPECT_EQ(w->references->offsets[3], 0x8000'0000U + block);
  EXPECT_TRUE(w->references->records.empty());
}

TEST(WorldParse, ListAreaReachesTheFarthestCellEnd) {
  // An empty cell may point past the last list; `lists` runs up to it.
  WorldBuilder b;
  WorldGrid grid = WorldGrid::dense(2, 1, 1.0f);
  // The world has neither a node 3 nor a triangle 4. The parse checks that lists are well formed
  // and lie in the file, not that the things they name exist.
  grid.set_cell(0, {{.node = 3, .triangles = {4}}});  // 6 bytes
  grid.cells[1] = 10;                                 // no lists, offset 10
  b.grid(grid);
  auto file = b.build();
  const std::uint32_t base = b.layout().list_base;
  // The list ends at 6, and the empty cell asks for 10, so four more bytes bring the file exactly
  // to the required end.
  file.resize(base + 10);
  auto w = world::parse(file);
  ASSERT_TRUE(w.has_value()) << w.error().display();
  EXPECT_EQ(w->grid.lists.size(), 10U);

  file.resize(base + 9);  // the empty cell's offset is now past the end
  // The error names the start of the list area and not the cell whose offset is too large.
  expect_error(world::parse(file), base, "grid list area exceeds input");
}

TEST(WorldParse, CellsMaySharePartsOfTheirLists) {
  // Cell 0 holds one list {2, 5}; cell 1's list starts at that list's indices,
  // so its count is 5 and its indices run on into bytes with a negative value.
  WorldBuilder b;
  WorldGrid grid = WorldGrid::dense(2, 1, 1.0f);
  // In the file this is node 0, count 2, then 2 and 5, each 2 bytes wide, so the indices start at
  // byte 4.
  grid.set_cell(0, {{.node = 0, .triangles = {2, 5}}});
  // One list at byte 4. Read as a head, the indices 2 and 5 become node 2 and count 5, and five
  // indices follow at bytes 8 to 17.
  grid.cells[1] = (1U << 22) | 4;
  grid.lists.resize(18, 0);
  // Bytes 14 and 15 form 0x8000, the fourth of the five indices and negative as a signed 16-bit
  // number. The error position is 8, where the indices begin, not 14.
  grid.lists[14] = 0x00;
  grid.lists[15] = 0x80;
  b.grid(grid);
  const auto file = b.build();
  expect_error(world::parse(file), b.layout().list_base + 8, "negative grid triangle offset");

  // Many cells naming one list pass once the list is sound.
  WorldGrid shared = WorldGrid::dense(64, 64, 1.0f);
  const std::uint32_t word = shared.add_lists({{.node = 1, .triangles = {0, 1, 2}}});
  // All 4096 cells hold the same word, so the area needs just the one list, 4 + 3 * 2 = 10 bytes,
  // and sharing must not count as an overlap.
  shared.cells.assign(shared.cells.size(), word);
  auto w = world::parse(WorldBuilder().grid(shared).build());
  ASSERT_TRUE(w.has_value()) << w.error().display();
  EXPECT_EQ(w->grid.lists.size(), 10U);
}

TEST(WorldParse, AcceptedEdges) {
  struct Case {
    const char* name;
    // Runs before the build and changes the content, while edit_file runs on the finished bytes
    // for values the builder would not write by itself.
    std::function<void(WorldBuilder&)> edit_builder;
    std::function<void(std::vector<std::uint8_t>&, const WorldLayout&)> edit_file;
  };
  const auto none_b = [](WorldBuilder&) {};
  const auto none_f = [](std::vector<std::uint8_t>&, const WorldLayout&) {};
  // These lie just inside rules that the Errors test breaks. A range is not examined when its
  // count is 0: a table then takes any offset, even unaligned in the header or at the file end,
  // and a node takes any collision start.
  const Case cases[] = {
      {"equal bounds",
       [](WorldBuilder& b) {
         b.bounds({1, 2, 3}, {1, 2, 3});
       },
       none_f},
      {"empty table at any offset", none_b,
       [](std::vector<std::uint8_t>& f, const WorldLayout&) {
         patch_u32(f, 4, 3);  // no nodes, offset inside the header
         patch_u32(f, 92, static_cast<std::uint32_t>(f.size()));  // no transmitters, at the end
       }},
      {"touching node and collision tables", [](WorldBuilder& b) { b.node({}).collision({}); },
       none_f},
      {"collision_count 0 ignores the start",
       [](WorldBuilder& b) { b.node({.collision_count = 0, .collision_start = 0xFFFF'FFFF}); },
       none_f},
      {"collision range ending at the table end",
       [](WorldBuilder& b) {
         // Start 0 plus count 2 equals the table size of 2, so the end of the range is exclusive.
         b.collision({}).collision({}).node({.collision_count = 2, .collision_start = 0});
       },
       none_f},
      {"infinite normal scale", [](WorldBuilder& b) { b.collision({.normal_scale = -kInf}); },
       none_f},
      {"triangle list of zero triangles",
       [](WorldBuilder& b) {
         // The cell has one list, but that list is only its 4-byte head. This differs from a cell
         // without lists, which has a count of 0 in its word.
         WorldGrid g = WorldGrid::dense(1, 1, 1.0f);
         g.set_cell(0, {{.node = 0, .triangles = {}}});
         b.grid(g);
       },
       none_f},
      {"cells without lists", [](WorldBuilder& b) { b.grid(WorldGrid::dense(4, 3, 2.0f)); },
       none_f},
      {"list base at the file end", none_b,
       [](std::vector<std::uint8_t>& f, const WorldLayout&) {
         // No cell has a list in this world, so an area of zero bytes at the end of the file is
         // enough.
         patch_u32(f, 28, static_cast<std::uint32_t>(f.size()));
       }},
      {"grid of 4096 x 4096 empty rows",
       [](WorldBuilder& b) {
         // The largest accepted number of rows; 4097 is refused in the Errors test. With empty
         // rows the grid needs no cells, so the 4096 * 4096 positions do not count toward the cell
         // limit.
         WorldGrid g;
         g.columns = 4096;
         g.rows.assign(4096, {});
         b.grid(g);
       },
       none_f},
  };
  for (const Case& c : cases) {
    WorldBuilder b;
    c.edit_builder(b);
    auto file = b.build();
    c.edit_file(file, b.layout());
    auto w = world::parse(file);
    // GoogleTest evaluates the streamed text only on failure, so error() is not called on a world
    // that parsed.
    EXPECT_TRUE(w.has_value()) << c.name << ": " << w.error().display();
  }
}

// One broken file per rule, made from the full world.
TEST(WorldParse, Errors) {
  using File = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    // Receives the layout of the unedited file, so an edit that moves a table offset does not
    // shift the positions that the case computes.
    std::function<void(File&, const WorldLayout&)> edit;
    // A function of the layout, as many expected positions depend on where the builder put a
    // section. The helper at() covers fixed header positions.
    std::function<std::uint64_t(const WorldLayout&)> offset;
    const char* message;
  };
  const auto at = [](std::uint64_t v) { return [v](const WorldLayout&) { return v; }; };
  // The reported position is where the check starts, which need not be the patched field. Both
  // node links are reported at +44 though the child link is at +46, a collision range at +54
  // though its start is at +56, and a negative triangle index at the first index of its list. For
  // the cell limits, the single cell of row 1 makes a start of 50,000 need 50,001 cells. That is
  // too many for a table, while 0x400000 already breaks the grid's own limit and is reported at
  // the rows.
  const Case cases[] = {
      {"version", [](File& f, const WorldLayout&) { patch_u32(f, 96, 0xF00BAB03); }, at(96),
       "unsupported world version or file size policy"},
      {"overlapping tables", [](File& f, const WorldLayout& l) { patch_u32(f, 12, l.nodes + 40); },
       at(4), "world nodes and collisions overlap"},
      {"node table unaligned", [](File& f, const WorldLayout& l) { patch_u32(f, 4, l.nodes + 2); },
       [](const WorldLayout& l) { return l.nodes + 2; }, "table intersects header or is unaligned"},
      {"node table in the header", [](File& f, const WorldLayout&) { patch_u32(f, 4, 116); },
       at(116), "table intersects header or is unaligned"},
      {"collision count", [](File& f, const WorldLayout&) { patch_u32(f, 8, 50'001); },
       [](const WorldLayout& l) { return l.collisions; }, "table count policy exceeded"},
      {"collision table past the end",
       [](File& f, const WorldLayout&) {
         // The last 40 bytes hold one collision record, so a count of 2 is what makes the table
         // run over.
         patch_u32(f, 12, static_cast<std::uint32_t>(f.size() - 40));
         patch_u32(f, 8, 2);
       },
       [](const WorldLayout& l) { return l.size - 40; }, "range exceeds input"},
      {"non-finite bound", [](File& f, const WorldLayout&) { patch_f32(f, 52, kNaN); }, at(52),
       "non-finite float"},
      {"reversed z bounds", [](File& f, const WorldLayout&) { patch_f32(f, 44, 31); }, at(36),
       "reversed bounds"},
      {"sibling link -2",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.node(1) + 44, 0xFFFE); },
       [](const WorldLayout& l) { return l.node(1) + 44; }, "node graph link out of range"},
      {"child link = node count",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.node(2) + 46, 3); },
       [](const WorldLayout& l) { return l.node(2) + 44; }, "node graph link out of range"},
      {"collision count top bit",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.node(1) + 54, 0x8000); },
       [](const WorldLayout& l) { return l.node(1) + 54; }, "node collision range out of bounds"},
      {"collision start top bit",
       [](File& f, const WorldLayout& l) { patch_u32(f, l.node(0) + 56, 0x8000'0000U); },
       [](const WorldLayout& l) { return l.node(0) + 54; }, "node collision range out of bounds"},
      {"collision range past the table",
       [](File& f, const WorldLayout& l) { patch_u32(f, l.node(0) + 56, 1); },
       [](const WorldLayout& l) { return l.node(0) + 54; }, "node collision range out of bounds"},
      {"node position", [](File& f, const WorldLayout& l) { patch_f32(f, l.node(2) + 32, kInf); },
       [](const WorldLayout& l) { return l.node(2) + 32; }, "non-finite float"},
      {"node scalar", [](File& f, const WorldLayout& l) { patch_f32(f, l.node(1) + 48, kNaN); },
       [](const WorldLayout& l) { return l.node(1) + 48; }, "non-finite float"},
      {"NaN normal scale",
       [](File& f, const WorldLayout& l) { patch_f32(f, l.collision(1) + 4, kNaN); },
       [](const WorldLayout& l) { return l.collision(1) + 4; }, "NaN collision normal scale"},
      {"collision vector",
       [](File& f, const WorldLayout& l) { patch_f32(f, l.collision(0) + 28, -kInf); },
       [](const WorldLayout& l) { return l.collision(0) + 28; }, "non-finite float"},
      {"cell size NaN", [](File& f, const WorldLayout&) { patch_f32(f, 60, kNaN); }, at(60),
       "non-finite float"},
      {"cell size 0", [](File& f, const WorldLayout&) { patch_f32(f, 60, 0.0f); }, at(60),
       "collision grid dimensions outside policy"},
      {"columns 0", [](File& f, const WorldLayout&) { patch_u32(f, 64, 0); }, at(60),
       "collision grid dimensions outside policy"},
      {"rows 4097", [](File& f, const WorldLayout&) { patch_u32(f, 68, 4097); }, at(60),
       "collision grid dimensions outside policy"},
      {"row table past the end",
       [](File& f, const WorldLayout&) { patch_u32(f, 32, static_cast<std::uint32_t>(f.size())); },
       [](const WorldLayout& l) { return l.size; }, "range exceeds input"},
      {"row x_start above x_end",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.row(1) + 4, 2); },
       [](const WorldLayout& l) { return l.row(1); }, "grid row x range invalid"},
      {"row x_end = columns", [](File& f, const WorldLayout& l) { patch_u16(f, l.row(0) + 6, 2); },
       [](const WorldLayout& l) { return l.row(0); }, "grid row x range invalid"},
      {"row 0xFFFF 0xFFFF",
       [](File& f, const WorldLayout& l) {
         // The two values are equal, so the start is not above the end; it is the missing column
         // 0xFFFF that breaks the rule. The pair must not pass as a mark for an empty row.
         patch_u16(f, l.row(1) + 4, 0xFFFF);
         patch_u16(f, l.row(1) + 6, 0xFFFF);
       },
       [](const WorldLayout& l) { return l.row(1); }, "grid row x range invalid"},
      {"cells beyond the policy",
       [](File& f, const WorldLayout& l) { patch_u32(f, l.row(1), 0x40'0000); },
       [](const WorldLayout& l) { return l.rows; }, "grid cell count policy exceeded"},
      {"cells beyond the table limit",
       [](File& f, const WorldLayout& l) { patch_u32(f, l.row(1), 50'000); },
       [](const WorldLayout& l) { return l.cells; }, "table count policy exceeded"},
      {"negative triangle count",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.list_base + 8 + 2, 0xFFFF); },
       [](const WorldLayout& l) { return l.list_base + 8 + 2; }, "negative grid triangle count"},
      {"negative triangle index",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.list_base + 6, 0x8000); },
       [](const WorldLayout& l) { return l.list_base + 4; }, "negative grid triangle offset"},
      {"triangle indices past the end",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.list_base + 12 + 2, 3); },
       [](const WorldLayout& l) { return l.list_base + 12 + 4; }, "range exceeds input"},
      {"list head past the end",
       [](File& f, const WorldLayout& l) { patch_u32(f, l.cell(1), (1U << 22) | 18); },
       [](const WorldLayout& l) { return l.list_base + 18; }, "range exceeds input"},
      {"list base near 2^32",
       [](File& f, const WorldLayout& l) {
         // 0xFFFFFFF0 + 0x20 is 0x100000010, beyond 32 bits. The expected position is that full
         // sum; wrapped to 32 bits it would be 0x10, inside the header, and bytes there would be
         // read as a list.
         patch_u32(f, 28, 0xFFFF'FFF0);
         patch_u32(f, l.cell(0), (1U << 22) | 0x20);
       },
       at(0x1'0000'0010), "range exceeds input"},
      {"empty cell past the end",
       [](File& f, const WorldLayout& l) { patch_u32(f, l.cell(1), 21); },
       [](const WorldLayout& l) { return l.list_base; }, "grid list area exceeds input"},
      {"item definition scalar",
       [](File& f, const WorldLayout& l) { patch_f32(f, l.item_def(1) + 12, kNaN); },
       [](const WorldLayout& l) { return l.item_def(1) + 12; }, "non-finite float"},
      {"item definition table unaligned",
       [](File& f, const WorldLayout& l) { patch_u32(f, 76, l.item_defs + 1); },
       [](const WorldLayout& l) { return l.item_defs + 1; },
       "table intersects header or is unaligned"},
      {"instance definition = definition count",
       [](File& f, const WorldLayout& l) { patch_u16(f, l.item_instance(0), 2); },
       [](const WorldLayout& l) { return l.item_instance(0); },
       "item instance definition out of range"},
      {"instance vector",
       [](File& f, const WorldLayout& l) { patch_f32(f, l.item_instance(0) + 44, kInf); },
       [](const WorldLayout& l) { return l.item_instance(0) + 44; }, "non-finite float"},
      {"transmitter count", [](File& f, const WorldLayout&) { patch_u32(f, 88, 50'001); },
       [](const WorldLayout& l) { return l.transmitters; }, "table count policy exceeded"},
      {"transmitter vector",
       [](File& f, const WorldLayout& l) { patch_f32(f, l.transmitter(1) + 16, kNaN); },
       [](const WorldLayout& l) { return l.transmitter(1) + 16; }, "non-finite float"},
      {"offset block past the end",
       [](File& f, const WorldLayout&) {
         // The block needs more than the 24 bytes left here.
         patch_u32(f, 100, static_cast<std::uint32_t>(f.size() - 24));
       },
       [](const WorldLayout& l) { return l.size - 24; }, "range exceeds input"},
      {"reference table past the end",
       [](File& f, const WorldLayout&) { patch_u32(f, 104, 20'000); },
       [](const WorldLayout& l) { return l.references; }, "range exceeds input"},
      {"reference target past the end",
       [](File& f, const WorldLayout& l) {
         // Moves the target to the last 4 bytes, where its first bytes fit but the whole target
         // does not.
         patch_u32(f, l.reference(1) + 12, static_cast<std::uint32_t>(f.size() - 4));
       },
       [](const WorldLayout& l) { return l.size - 4; }, "range exceeds input"},
      {"reference target near 2^32",
       [](File& f, const WorldLayout& l) { patch_u32(f, l.reference(0) + 12, 0xFFFF'FFFC); },
       at(0xFFFF'FFFC), "range exceeds input"},
  };
  const WorldBuilder b = full_world();
  const WorldLayout l = b.layout();
  const auto good = b.build();
  // Without this, a defect in the base world could make cases fail for a reason that has nothing
  // to do with their edit.
  ASSERT_TRUE(world::parse(good).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so edits do not add up.
    auto file = good;
    c.edit(file, l);
    expect_error(world::parse(file), c.offset(l), c.message);
  }
}

TEST(WorldParse, SizePolicy) {
  auto file = WorldBuilder().build();
  // One byte above the limit, filled with zeros. The size shares its message and position 96 with
  // the version check, although the version in this file is right.
  file.resize(kWorldSizeLimit + 1);
  expect_error(world::parse(file), 96, "unsupported world version or file size policy");
  // Exactly at the limit the file passes, and the long run of zeros after the last section is no
  // error.
  file.resize(kWorldSizeLimit);
  EXPECT_TRUE(world::parse(file).has_value());
}

// Where a file breaks several rules, the first check in the reader's order wins.
TEST(WorldParse, CheckOrder) {
  using File = std::vector<std::uint8_t>;
  using Edit = std::function<void(File&, const WorldLayout&)>;
  // Holds two edits that each break one rule. The message belongs to the edit named first, whose
  // check has to run before the other one.
  struct Case {
    const char* name;
    Edit first;
    Edit later;
    const char* message;
  };
  const Edit version = [](File& f, const WorldLayout&) { patch_u32(f, 96, 0); };
  const Edit overlap = [](File& f, const WorldLayout& l) { patch_u32(f, 12, l.nodes); };
  // 99 becomes the lower x bound, above the upper bound of 10.
  const Edit bounds = [](File& f, const WorldLayout&) { patch_f32(f, 36, 99); };
  // Node 0 gets 9 as its first child, and the world has three nodes.
  const Edit link = [](File& f, const WorldLayout& l) { patch_u16(f, l.node(0) + 46, 9); };
  const Edit nan_scale = [](File& f, const WorldLayout& l) {
    patch_f32(f, l.collision(0) + 4, kNaN);
  };
  const Edit grid = [](File& f, const WorldLayout&) { patch_u32(f, 64, 0); };
  // Only definitions 0 and 1 exist, so 7 is outside.
  const Edit instance = [](File& f, const WorldLayout& l) { patch_u16(f, l.item_instance(0), 7); };
  const Edit reference = [](File& f, const WorldLayout& l) {
    patch_u32(f, l.reference(0) + 12, 0xFFFF'FFF0);
  };
  // The cases form a chain, where the later edit of one is the first edit of the next. Seven pairs
  // therefore fix the order of all eight checks, from version to references.
  const Case cases[] = {
      {"version before tables", version, overlap, "unsupported world version or file size policy"},
      {"overlap before bounds", overlap, bounds, "world nodes and collisions overlap"},
      {"bounds before nodes", bounds, link, "reversed bounds"},
      {"nodes before collisions", link, nan_scale, "node graph link out of range"},
      {"collisions before the grid", nan_scale, grid, "NaN collision normal scale"},
      {"grid before items", grid, instance, "collision grid dimensions outside policy"},
      {"items before references", instance, reference, "item instance definition out of range"},
  };
  const WorldBuilder b = full_world();
  const WorldLayout l = b.layout();
  for (const Case& c : cases) {
    auto file = b.build();
    // The two edits write to different bytes, so the order of these calls has no effect on the
    // result; only the reader's order decides.
    c.later(file, l);
    c.first(file, l);
    auto w = world::parse(file);
    ASSERT_FALSE(w.has_value()) << c.name;
    // The reason alone is compared, because the Errors test already covers positions.
    EXPECT_EQ(w.error().reason, std::string("WORLDS: ") + c.message) << c.name;
  }
}

// The builder must describe a world that parses, because the graph check works on the parsed
// value.
ParseResult<std::vector<NodePlacement>> graph_of(const WorldBuilder& b) {
  auto w = world::parse(b.build());
  EXPECT_TRUE(w.has_value()) << w.error().display();
  return world::check_graph(*w);
}

TEST(WorldGraph, PlacesNodesAlongTheirParents) {
  // 0 -> child 1 -> child 3; 1's sibling 2; 4 a second root.
  WorldBuilder b;
  // A child is placed at its parent's position plus its own, and a sibling shares the parent of
  // the node that links to it. Node 2 is therefore (1, 0, 0) + (0, 0, 3) and takes nothing from
  // node 1, while node 3 adds up nodes 0, 1 and 3 to (1.5, 2.5, 0.5). These sums are exact in
  // binary, so plain equality works.
  b.node({.position = {1, 0, 0}, .first_child = 1})
      .node({.position = {0, 2, 0}, .next_sibling = 2, .first_child = 3})
      .node({.position = {0, 0, 3}})
      .node({.position = {0.5f, 0.5f, 0.5f}})
      .node({.position = {-7, 0, 0}});
  auto p = graph_of(b);
  ASSERT_TRUE(p.has_value()) << p.error().display();
  // The fields are the parent, the node index and the summed position. A root has no parent, and
  // there may be several roots, here 0 and 4.
  const std::vector<NodePlacement> want = {
      {std::nullopt, 0, {1, 0, 0}},
      {0U, 1, {1, 2, 0}},
      {0U, 2, {1, 0, 3}},
      {1U, 3, {1.5f, 2.5f, 0.5f}},
      {std::nullopt, 4, {-7, 0, 0}},
  };
  EXPECT_EQ(*p, want);

  // No nodes is a valid graph with no placements, not an error.
  EXPECT_EQ(graph_of(WorldBuilder()).value(), std::vector<NodePlacement>{});
  auto single = graph_of(WorldBuilder().node({.position = {4, 5, 6}}));
  EXPECT_EQ(single.value(), (std::vector<NodePlacement>{{std::nullopt, 0, {4, 5, 6}}}));
}

TEST(WorldGraph, Errors) {
  struct Case {
    const char* name;
    // Its links and positions each pass the parser's checks, so the failure can only come from
    // following the links.
    WorldBuilder world;
    const char* message;
  };
  // In the ring case node 0 is a proper root, yet 1 and 2 point at each other and cannot be
  // reached from it, so finding one root is not enough. In the overflow case each 3e38 is finite,
  // but the sum of 6e38 is above the float maximum of about 3.4e38.
  const Case cases[] = {
      {"two nodes naming each other as first child",
       WorldBuilder().node({.first_child = 1}).node({.first_child = 0}), "unrooted cycle"},
      {"ring beside a root",
       WorldBuilder().node({}).node({.next_sibling = 2}).node({.next_sibling = 1}),
       "unrooted cycle"},
      {"sibling of one node and child of another",
       WorldBuilder().node({.first_child = 2}).node({.next_sibling = 2}).node({}),
       "multiple incoming links"},
      {"summed position overflows",
       WorldBuilder()
           .node({.position = {0, 3e38f, 0}, .first_child = 1})
           .node({.position = {0, 3e38f, 0}}),
       "non-finite summed transform"},
  };
  for (const Case& c : cases) {
    auto p = graph_of(c.world);
    ASSERT_FALSE(p.has_value()) << c.name;
    // Graph errors concern the links as a whole, so they carry position 0 and no entry.
    EXPECT_EQ(p.error().display(),
              std::string("data at 0x0, entry None: WORLDS graph: ") + c.message)
        << c.name;
  }
}

}  // namespace
}  // namespace zef::formats
