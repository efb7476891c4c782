// Writes the committed fuzz seeds of the WORLDS, ANIM and key-track readers
// from the test kit's builders:
//   write_world_anim_seeds <corpus folder>   (zef_formats/fuzz/corpus)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace zef::testkit;
namespace fs = std::filesystem;

// Creates the folder when needed and replaces an old seed of the same name. The stream state
// covers both a failed open and a failed write, but a folder that cannot be created throws.
bool write(const fs::path& folder, const std::string& name,
           const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<std::uint8_t> small_world() {
  WorldBuilder b;
  // Links are positions in the order of the node() calls: root's first child is 1, door, whose
  // next sibling is 2, lamp. Inserting a node earlier shifts these numbers and the node numbers in
  // the grid cells. The collision_count of 1 matches the single collision() call, and def_index 0
  // means chest.
  b.node({.name = "root", .position = {1, 2, 3}, .first_child = 1, .collision_count = 1})
      .node({.name = "door", .position = {0, 1, 0}, .next_sibling = 2})
      .node({.name = "lamp"})
      .collision({.normal_scale = 1.0f, .first_vector = {0, 1, 0}, .indices = {0, 1, 2, 3}})
      .item_def({.name = "chest", .kind = 3, .radius = 1.0f})
      .item_instance({.def_index = 0, .first_vector = {1, 0, 1}})
      .transmitter({.kind = 7, .first_vector = {0, 0, 5}})
      .transmitter({.kind = 5, .number = 1})
      .reference({.words = {1, 0, 0}, .key_offset = 0})
      .reference_area(3, {0, 0, 0, 0, 0, 0, 128, 63});
  WorldGrid grid = WorldGrid::dense(2, 2, 4.0f);
  // A 2 x 2 grid has cells 0 to 3, and just the first and last are filled. Cell 3 lists two nodes,
  // the second with an empty triangle list.
  grid.set_cell(0, {{.node = 0, .triangles = {0}}});
  grid.set_cell(3, {{.node = 0, .triangles = {0}}, {.node = 1, .triangles = {}}});
  b.grid(grid);
  return b.build();
}

// Returns the builder rather than bytes, so the caller calls build(); the contents are the same
// for each version passed in.
AnimBuilder small_anim(std::uint16_t version) {
  // Each key has one row, and each row is as wide as initial: here one key and six values, in the
  // track below two keys and two rows of seven.
  const KeyTrackData walk{.flags = 0x0070,
                          .frame_count = 8,
                          .keys = {4},
                          .initial = {0, 0, 0, 1, 2, 3},
                          .float_rows = {{0, 0, 0, 4, 5, 6}}};
  const KeyTrackData bytes{.flags = 0x2107,
                           .frame_count = 8,
                           .keys = {2, 5},
                           .initial = {0.5f, 0.5f, 0.5f, 0, 0, 0, 2},
                           .byte_rows = {{0, 1, 2, 0, 0, 0, 1}, {2, 1, 0, 0, 0, 0, 0}}};
  AnimBuilder b(version);
  // Parents are positions in the nodes list: arm hangs from root (0), cape from arm (1) and glow
  // from root again. Root's two tracks match the two sequences in number, the second holding
  // initial values but no keys. The middle delta table is empty on purpose of coverage for a
  // zero-length table.
  b.tree(
      {.name = "hero",
       .caption = "hero",
       .sequences = {{.name = "walk", .frame_count = 8}, {.name = "idle", .frame_count = 1}},
       .nodes = {{.name = "root",
                  .kind = 1,
                  .tracks = {AnimTrackFields::from(walk),
                             AnimTrackFields::from({.flags = 0x4007, .initial = {1, 2, 3}})}},
                 {.name = "arm", .kind = 1, .parent = 0, .tracks = {AnimTrackFields::from(bytes)}},
                 {.name = "cape", .kind = 2, .parent = 1, .entries = {{.name = "c"}}},
                 {.name = "glow", .kind = 3, .parent = 0, .info_offset = 0}},
       .delta_tables = {{{0.0f, 0.5f, 1.0f}, {}, {1.0f, 2.0f}}}});
  b.texmod({.lead = -1, .name = "water", .values = {1, 2, 3, 4}});
  return b;
}

// A world-object track followed by the fuzz target's 22 parameter bytes.
std::vector<std::uint8_t> world_keys_seed() {
  // Nine initial values, so the single byte row for the key at 2 has nine entries as well.
  const KeyTrackData track{.flags = 0x2770,
                           .frame_count = 3,
                           .keys = {2},
                           .initial = {0, 0, 0, 1, 2, 3, 1, 1, 1},
                           .byte_rows = {{0, 0, 0, 1, 0, 1, 0, 1, 0}}};
  ByteWriter w;
  // Four floats take 16 bytes, which puts the track at offset 16.
  w.f32(0).f32(0.5f).f32(1).f32(2);  // one delta table serves all groups
  w.bytes(track.bytes());
  // The 16 is the track's offset and must change with the number of floats above. Flags, channel
  // count and frame count come from the track itself, so they cannot drift from its bytes. With
  // the three zero words this makes 4 + 6 + 12 = 22 bytes.
  w.u32(16).u16(track.flags).u16(track.channel_count()).u16(track.frame_count);
  w.u32(0).u32(0).u32(0);
  return w.take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_world_anim_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  // Once ok is false, the later groups are skipped, because each tests it before writing.
  bool ok = write(root / "fuzz_world", "smallest.bin", WorldBuilder().build()) &&
            write(root / "fuzz_world", "small.bin", small_world());
  ok = ok && write(root / "fuzz_animation", "v0.bin", small_anim(0).build()) &&
       write(root / "fuzz_animation", "v8.bin", small_anim(8).build());
  ok = ok && write(root / "fuzz_animation_keys", "anim.bin", small_anim(0).build()) &&
       write(root / "fuzz_animation_keys", "world_keys.bin", world_keys_seed());
  if (!ok) {
    std::fprintf(stderr, "write_world_anim_seeds: writing under %s failed\n", root.c_str());
    return 1;
  }
  return 0;
}
