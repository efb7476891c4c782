// Writes the committed seed inputs of the fuzz targets from the test kit's
// builders, one folder per target:
//   write_fuzz_seeds CORPUS_DIR   (zef_formats/fuzz/corpus)
// writes CORPUS_DIR/fuzz_<target>/<seed> for every target below. The
// toolchain-built executable fuzz_elf/mips_tables.elf and the MPEG-2 streams
// of fuzz_mpeg2 come from elsewhere and are not written here.
#include <array>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "zef/base/file_io.hpp"
#include "zef/formats/memcard.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/audio_table_file.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/fnt_file.hpp"
#include "zef/testkit/iso_builder.hpp"
#include "zef/testkit/memcard_image.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/pss_muxer.hpp"
#include "zef/testkit/texdef_file.hpp"
#include "zef/testkit/textrom_file.hpp"
#include "zef/testkit/vif_packet.hpp"
#include "zef/testkit/wad_writer.hpp"
#include "zef/testkit/wdata_file.hpp"
#include "zef/testkit/world_builder.hpp"

namespace {

using namespace zef::testkit;
using Data = std::vector<std::uint8_t>;

// One seed file: CORPUS_DIR/<target>/<name>.
struct Seed {
  std::string target;
  std::string name;
  Data bytes;
};

// Small synthetic executables: named objects at given and default addresses, a
// function, two symbol tables with a repeated name, adjacent segments and a
// symbol table cut to one entry.
std::vector<Seed> elf_seeds() {
  // DoFrame starts at the segment's address and spans all of its 8 bytes. Just one of the three
  // objects names an address; the builder places the other two.
  const ElfImage tables =
      ElfBuilder()
          .segment(0x0010'0000, {0x08, 0x00, 0xE0, 0x03, 0, 0, 0, 0})
          .function("DoFrame", 0x0010'0000, 8)
          .object_words("enemy_table", {1, 2, 3, 4})
          .object_floats("CAM_HIST_SIZE", {30.0f})
          .object("diff_mul_tab.15", le_words({100, 110, 120, 130}), 0x0024'A000)
          .data(0x0021'F6C8, le_words({7}))
          .build();
  // The first segment ends at 0x1000 + 4 = 0x1004, where the second begins. symbol_table() starts
  // a new table, so "twice" stands for 0x1000 in the first and 0x1004 in the second. The label has
  // size 0 and points into the middle of the first segment.
  const ElfImage two_tables = ElfBuilder()
                                  .segment(0x1000, {1, 2, 3, 4})
                                  .segment(0x1004, {5, 6, 7, 8})
                                  .symbol("twice", 0x1000, 4, 0x11)
                                  .symbol_table()
                                  .symbol("twice", 0x1004, 4, 0x11)
                                  .symbol("label", 0x1002, 0, 0x10)
                                  .build();
  // A 32-bit ELF symbol takes 16 bytes, so a table size of 20 leaves one whole entry and 4 bytes
  // over.
  const ElfImage one_entry = ElfBuilder().object_words("t", {9}).symtab_size(20).build();
  return {{"fuzz_elf", "tables.elf", tables.bytes},
          {"fuzz_elf", "two_tables.elf", two_tables.bytes},
          {"fuzz_elf", "one_entry.elf", one_entry.bytes}};
}

// Both seeds come from one tree: files at three folder depths and an empty file without an
// extension, once as a plain image and once in raw sectors.
std::vector<Seed> iso_seeds() {
  const Data tree =
      build_iso_tree({{"SYSTEM.CNF;1", text_bytes("BOOT2 = cdrom0:\\SLUS_391.58;1\r\n")},
                      {"IRX/ZRQ.IRX;1", text_bytes("module")},
                      {"MPEG/A/B.PSS;1", text_bytes("movie")},
                      {"NOEXT.;1", {}}},
                     "SEED");
  return {{"fuzz_iso", "tree.iso", tree},
          {"fuzz_iso", "tree_mode2.bin", raw_sectors(tree, RawMode::Mode2Form1)}};
}

// The mixed archive repeats the hash 0x1234 for a stored and a compressed entry and ends with an
// empty one. The second archive holds a single compressed entry whose 64 equal bytes shrink well.
std::vector<Seed> wad_seeds() {
  return {{"fuzz_wad", "mixed.wad",
           WadWriter()
               .stored(0x1234, text_bytes("stored entry"))
               .compressed(0x1234, text_bytes("compressed entry, compressed entry"))
               .stored(0x99, {})
               .build()},
          {"fuzz_wad", "single_compressed.wad", WadWriter().compressed(7, Data(64, 'z')).build()}};
}

// n bytes counting up from `first`.
Data filled(std::size_t n, std::uint8_t first) {
  Data out(n);
  // The cast keeps the low 8 bits, so values wrap: with first = 7, index 249 holds 256 - 256 = 0.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

// Unlike the other groups this one can fail, because the image builder reports errors. It passes
// the message on, and main() prints it and stops before it writes a file.
std::expected<std::vector<Seed>, std::string> memcard_seeds() {
  namespace memcard = zef::formats::memcard;
  using zef::formats::CardFile;
  const std::vector<CardFile> game = {{"BASLUS-39158DirInfo", filled(128, 1)},
                                      {"BASLUS-39158save0001", filled(1500, 7)},
                                      {"BASLUS-39158GameOpts", filled(32, 3)}};
  const auto plain = memcard::build_synthetic_image("BASLUS-39158ZEF", game);
  // Each result is tested before it is used, since reading the value of a failed std::expected is
  // undefined.
  if (!plain) return std::unexpected(plain.error());
  const std::vector<CardFile> one = {{"DATA", filled(100, 9)}};
  const auto small = memcard::build_synthetic_image("SAVE", one);
  if (!small) return std::unexpected(small.error());
  return std::vector<Seed>{{"fuzz_memcard", "game_folder.ps2", *plain},
                           {"fuzz_memcard", "small_ecc.ps2", with_ecc_spares(*small)}};
}

// `n` ADPCM blocks with varied shift, filter and nibbles; the last one carries `flags_of_last`.
Data adpcm_blocks(int n, std::uint8_t flags_of_last) {
  Data out;
  for (int i = 0; i < n; ++i) {
    // i % 8 keeps the first nibble within the signed 4-bit range of -8 to 7, and the list also
    // contains both of its ends.
    const std::int8_t nibbles[] = {static_cast<std::int8_t>(i % 8), -3, 5, -8, 7};
    // The first two arguments run through 0 to 4 and through multiples of 3 modulo 16. Block 6,
    // for example, gets 1 and 18 % 16 = 2.
    const auto b =
        adpcm_block(static_cast<std::uint8_t>(i % 5), static_cast<std::uint8_t>(i * 3 % 16),
                    i == n - 1 ? flags_of_last : 0, nibbles);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Builds the sound, movie and text seeds together because the mono ADS file is used three times:
// as its own seed, as the audio of movie.pss and, cut short, inside units.pss.
std::vector<Seed> audio_text_seeds() {
  const Data mono = AdsBuilder().interleave(0x20).body(adpcm_blocks(5, 0)).build();
  const Data stereo = AdsBuilder().channels(2).interleave(0x20).body(adpcm_blocks(7, 0)).build();
  // The first call lists two values and the second one. Three raw bytes separate the two samples,
  // and the last block of each sample carries flag 1.
  const Data bank = VbnkBuilder()
                        .call({3, -1}, 0.5F, 2)
                        .call({-7}, 1.0F, 0)
                        .sample("one", 22050, adpcm_blocks(2, 1))
                        .raw({0, 0, 0})
                        .sample("two", 11025, adpcm_blocks(1, 1))
                        .build();
  // Writes the units one by one in call order, so this seed has kinds and lengths that are set by
  // hand, while movie.pss leaves the arrangement to PssMuxer::movie.
  PssMuxer units;
  units.pack_header(2)
      .system_header()
      .video(Data{0, 0, 1, 0xB3})
      .padding(3)
      .packet(0xC0, Data(4, 1));
  // Takes the first 20 bytes of the ADS file, so its audio stops long before the data does. The
  // end code has to be the last call.
  units.private_stream(Data(mono.begin(), mono.begin() + 20)).end_code();
  // One definition has two strings and one has none, which covers the empty case next to the
  // normal one.
  const Data rom = TextRomBuilder()
                       .font("F")
                       .def("TITLE", {"Hello", "World"})
                       .def("EMPTY", {})
                       .list("MENU", {1, 0})
                       .build();
  return {{"fuzz_ads", "mono.ads", mono},
          {"fuzz_ads", "stereo.ads", stereo},
          {"fuzz_vbnk", "bank.vbnk", bank},
          {"fuzz_pss", "movie.pss", PssMuxer::movie(Data(40, 0x11), mono, 24)},
          {"fuzz_pss", "units.pss", units.take()},
          {"fuzz_textrom", "small.rom", rom}};
}

// One VIF batch per header: positions (with the trailer), normals, colours when asked, UVs.
Data vif_packet(bool two_batches) {
  using Vec3i = std::array<std::int32_t, 3>;
  using Uv2 = std::array<std::uint32_t, 2>;
  // Five positions against four normals, colours and UVs: the fifth, {1, 2, 3}, is the trailer and
  // has no partner in the other lists.
  const std::vector<Vec3i> positions = {
      {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {1, 2, 3}};
  const std::vector<std::uint16_t> normals = {0x3DEF, 0x3DEF, 0xBDEF, 0x3DEF};
  const std::vector<std::uint16_t> colours = {0x801F, 0x83E0, 0xFC00, 0x7FFF};
  const std::vector<Uv2> uvs = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
  const std::vector<std::array<std::uint16_t, 4>> uvs4 = {
      {0, 0, 0, 0}, {128, 0, 32768, 0}, {0, 128, 0, 32768}, {128, 128, 32768, 32768}};
  VifPacketBuilder b;
  b.command(4, 0x01, 0).header(1.0f).positions(positions, 2).normals(normals).uvs(uvs);
  // The second batch adds to the same builder, so the longer packet begins with the same calls as
  // the short one. It differs in the header sign, has colours and stores its UVs with four
  // components.
  if (two_batches) {
    b.header(-1.0f).positions(positions, 1).normals(normals).colours(colours).uvs_v4_16(uvs4);
    b.command(0, 0x14, 0);
  }
  return b.build();
}

Data objects_file() {
  // The first object has two parts, a one-batch and a two-batch packet; the second has a single
  // raw container. The numbers given to CRATE and ROCK match the order in which the objects were
  // added.
  BuiltObjectsFile built = ObjectsFileBuilder()
                               .object(ObjectSpec{{ObjectPartSpec{vif_packet(false), 0, 0xFFFF, 0},
                                                   ObjectPartSpec{vif_packet(true), 0xFFFF, 0, 0}}})
                               .object(ObjectSpec{{ObjectPartSpec{raw_container(1)}}, 0.5f})
                               .bitmap(ObjectBitmapSpec{146, 0, 8, 4})
                               .definition("CRATE", 0)
                               .definition("ROCK", 1)
                               .bitmap_definition("crate_light", 0)
                               .build();
  return built.bytes;
}

Data texdef_file() {
  // One 4 x 2 texture of each format with two levels; the payloads follow the tables.
  struct Format {
    std::uint8_t code;
    // Palette bytes in front of the pixel data; 0 for the formats without a palette.
    std::size_t palette;
    std::size_t level_bytes;  // level 0, then level 1
  };
  // Level 0 has 4 * 2 = 8 pixels and level 1 has 2 * 1 = 2. Two bytes per pixel give 16 + 4, four
  // give 32 + 8, half a byte gives 4 + 1 and one byte gives 8 + 2. The palettes are 16 or 256
  // colours of 2 or 4 bytes, such as 256 * 2 = 512.
  const Format formats[] = {{0, 0, 16 + 4},  {2, 0, 32 + 8},   {16, 32, 4 + 1},
                            {34, 64, 4 + 1}, {48, 512, 8 + 2}, {66, 1024, 8 + 2}};
  TexDefFileBuilder defs;
  // Payloads start behind a 12-byte header and six 100-byte records, at 612. The 6 must equal the
  // number of formats above, or all the offsets in the records would be wrong.
  std::uint32_t at = 12 + 100 * 6;
  Data payloads;
  for (const Format& f : formats) {
    const auto length = static_cast<std::uint32_t>(f.palette + f.level_bytes);
    // Records the position before at moves on. The first texture lies at 612 with 20 bytes, the
    // second at 632 with 40 and the third at 672 with 32 + 5 = 37.
    defs.record(TexDefSpec{"tex" + std::to_string(f.code), f.code, 4, 2, 1, at, length});
    for (std::uint32_t i = 0; i < length; ++i)
      payloads.push_back(static_cast<std::uint8_t>(i * 37));
    at += length;
  }
  Data bytes = defs.build();
  // The payloads follow the finished tables in record order, which is what the offsets computed
  // above rely on.
  bytes.insert(bytes.end(), payloads.begin(), payloads.end());
  return bytes;
}

// Makes one input for the texture target: a 16-byte header with the settings and the data length,
// then that many patterned bytes. The pattern is i * 13 cut to 8 bits, so neighbouring bytes
// differ.
Data textures_input(std::uint8_t format, std::uint8_t level, std::uint16_t a, std::uint16_t b,
                    std::uint32_t length) {
  ByteWriter w;
  // Two bytes, two 16-bit values and 2 zero bytes fill the first 8 bytes; the zero word and the
  // length fill the other 8.
  w.u8(format).u8(level).u16(a).u16(b).zeros(2).u32(0).u32(length);
  for (std::uint32_t i = 0; i < length; ++i) w.u8(static_cast<std::uint8_t>(i * 13));
  return w.take();
}

// Gathers the object, packet, font and texture seeds, from an objects file with nothing in it to
// packets of one and two batches. The texture lengths are sums of parts: 512 + 8 + 2 is a palette
// and two levels, and 32 + 8 + 2 is 16, 4 and 1 pixels of 2 bytes.
std::vector<Seed> geometry_seeds() {
  return {
      {"fuzz_objects", "objects", objects_file()},
      {"fuzz_objects", "empty", ObjectsFileBuilder().build().bytes},
      {"fuzz_geometry", "one_batch", vif_packet(false)},
      {"fuzz_geometry", "two_batches", vif_packet(true)},
      {"fuzz_font", "font", FntFileBuilder(16).glyph('A', 10, 0, 0).glyph('B', 9, 10, 0).build()},
      {"fuzz_texdef", "textures", texdef_file()},
      {"fuzz_textures", "bitmap", textures_input(146, 0, 4, 4, 8)},
      {"fuzz_textures", "index8", textures_input(48, 1, 4, 2, 512 + 8 + 2)},
      {"fuzz_textures", "colour16", textures_input(0, 2, 4, 4, 32 + 8 + 2)},
  };
}

// Fills a camera record with distinct values: floats 0 to 6 at offsets 8 to 35, a byte at 36, two
// floats at 44 and 48 and a 16-bit value at 52. The final padding to 108 is required, as
// WdataBuilder::camera_record() asserts that size.
Data camera_record() {
  ByteWriter w;
  w.zeros(8);
  for (int i = 0; i < 7; ++i) w.f32(static_cast<float>(i));
  w.u8(1).pad_to(44).f32(0.5F).f32(2.0F).u16(3).pad_to(108);
  return w.take();
}

std::vector<Seed> level_data_seeds() {
  WdataLevel level;
  // Indexes 0 and 1 match the two enemies added below, ORC and GHOST; the other places hold -1. In
  // the same way the boss camera and audio indexes are 0 because one record of each kind is added.
  level.enemy_indexes = {0, 1, -1, -1, -1, -1};
  level.boss_camera_index = 0;
  level.audio_index = 0;
  level.start_floats = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F};
  // Adds at least one record to every table and sets the world name, so the file contains all
  // eight chunks that WdataBuilder can write.
  const Data world =
      WdataBuilder()
          .level(level)
          .enemy(3, 0, "ORC")
          .enemy(30, 6, "GHOST")
          .sound("DOOR", 1, 2, 3)
          .level_audio_record(ByteWriter().fixed("MUSIC", 16).u16(0).pad_to(60).take())
          .camera_record(camera_record())
          .boss_camera_record(Data(84, 0))
          .map({})
          .world_name("Castle")
          .build();
  // The last argument is the record count, so the sizes are multiples of it: 12 bytes for three
  // records and 8 for two make 4 bytes each, and 384 is a single record.
  const Data player = ChunkFileBuilder()
                          .chunk("SFXX", Data(12, 1), 3)
                          .chunk("PDAT", Data(384, 2), 1)
                          .chunk("DAMG", Data(8, 3), 2)
                          .build();
  // One record per chunk. The TYPE record is a 16-byte name padded to 320 bytes; the other two are
  // filled with a constant byte.
  const Data critters = ChunkFileBuilder()
                            .chunk("TYPE", ByteWriter().fixed("Bat", 16).pad_to(320).take(), 1)
                            .chunk("DESC", Data(48, 4), 1)
                            .chunk("NODE", Data(80, 5), 1)
                            .build();
  // The bank numbers fit the three sounds below: two starting at 0, then one starting at 2. A
  // change to the sounds has to keep these ranges in step.
  const Data table = AudioTableBuilder()
                         .bank("COMMON", 0, 2)
                         .bank("LEVEL", 2, 1)
                         .sound("Rune", 0, 1.0F)
                         .sound("Door", 1, 0.5F)
                         .sound("Wave", 0x10000, 2.0F)
                         .build();
  return {{"fuzz_wdata", "level", world},
          {"fuzz_pdata", "class", player},
          {"fuzz_critter", "critters", critters},
          {"fuzz_audio_table", "table", table}};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Builds a world with something in most tables. The reference also switches on the offset block,
// and area 3 gets 8 bytes.
Data small_world() {
  WorldBuilder b;
  // Fields that are not named take their default values, which is why the missing-initializer
  // warning is off here. Nodes are linked by index: root (0) has door (1) as its first child, and
  // door has lamp (2) as its next sibling.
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
  // Appends one list of 6 bytes: node, count and one triangle. The lists of cell 3 below therefore
  // start 6 bytes further on, and the second of them is empty and takes 4 bytes. Cells 1 and 2
  // keep the word 0.
  grid.set_cell(0, {{.node = 0, .triangles = {0}}});
  grid.set_cell(3, {{.node = 0, .triangles = {0}}, {.node = 1, .triangles = {}}});
  // The builder stores the grid as it is at this moment, so all cells must be set before this
  // call.
  b.grid(grid);
  return b.build();
}

// Returns the builder rather than bytes, so that callers can make files of different versions from
// the same content.
AnimBuilder small_anim(std::uint16_t version) {
  // A track has one row per key, and a row is as wide as the initial values: one key with 6 floats
  // here, two keys with 7 byte values in the track below.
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
  // Parents are given by index and come before their children: arm (1) and glow (3) hang from root
  // (0), and cape (2) from arm. Root has two tracks, the second with initial values and no keys.
  // The middle delta table is empty on purpose of coverage, next to tables of three and two
  // floats.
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
Data world_keys_seed() {
  const KeyTrackData track{.flags = 0x2770,
                           .frame_count = 3,
                           .keys = {2},
                           .initial = {0, 0, 0, 1, 2, 3, 1, 1, 1},
                           .byte_rows = {{0, 0, 0, 1, 0, 1, 0, 1, 0}}};
  ByteWriter w;
  // These four floats take 16 bytes, so the track data begins at offset 16, the number written
  // first in the parameters below.
  w.f32(0).f32(0.5f).f32(1).f32(2);  // one delta table serves all groups
  w.bytes(track.bytes());
  // The parameters are 4 + 3 * 2 + 3 * 4 = 22 bytes. They repeat the track's own flags, channel
  // count and frame count, so they stay right when the track is edited.
  w.u32(16).u16(track.flags).u16(track.channel_count()).u16(track.frame_count);
  // Three delta table offsets of 0, all pointing to the floats at the start of the data.
  w.u32(0).u32(0).u32(0);
  return w.take();
}

#pragma GCC diagnostic pop

// Pairs the smallest world, from a builder without any calls, with a filled one, and the same
// animation in versions 0 and 8. The key target gets the version 0 file again and a bare track
// with its parameters.
std::vector<Seed> world_anim_seeds() {
  return {{"fuzz_world", "smallest.bin", WorldBuilder().build()},
          {"fuzz_world", "small.bin", small_world()},
          {"fuzz_animation", "v0.bin", small_anim(0).build()},
          {"fuzz_animation", "v8.bin", small_anim(8).build()},
          {"fuzz_animation_keys", "anim.bin", small_anim(0).build()},
          {"fuzz_animation_keys", "world_keys.bin", world_keys_seed()}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];

  // Comes before the loop because it can fail: with no card image the program ends without having
  // written any seed.
  auto memcard = memcard_seeds();
  if (!memcard) {
    std::fprintf(stderr, "write_fuzz_seeds: memory card image: %s\n", memcard.error().c_str());
    return 1;
  }
  // The braced list builds all groups before the first pass of the loop and keeps them alive until
  // it ends.
  for (const std::vector<Seed>& group :
       {elf_seeds(), iso_seeds(), wad_seeds(), *memcard, audio_text_seeds(), geometry_seeds(),
        level_data_seeds(), world_anim_seeds()}) {
    for (const Seed& seed : group) {
      const std::filesystem::path folder = root / seed.target;
      std::error_code ec;
      // With an error_code the call reports failure through ec instead of throwing, and a folder
      // that exists already leaves ec clear. It runs for each seed, so the target folders need no
      // list of their own.
      std::filesystem::create_directories(folder, ec);
      if (ec) {
        std::fprintf(stderr, "write_fuzz_seeds: %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
      }
      // The first failed write ends the program with 1. Seeds written before it stay on disk, and
      // a new run writes the whole set again.
      if (auto written = zef::write_file_synced(folder / seed.name, seed.bytes); !written) {
        std::fprintf(stderr, "write_fuzz_seeds: %s: %s\n", (folder / seed.name).c_str(),
                     written.error().c_str());
        return 1;
      }
    }
  }
  return 0;
}
