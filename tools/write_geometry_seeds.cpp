// Writes the seed inputs of the geometry and texture fuzz targets from the
// test kit's builders: write_geometry_seeds <corpus folder>
// (zef_formats/fuzz/corpus), one subfolder per target.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/fnt_file.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"
#include "zef/testkit/vif_packet.hpp"

namespace {

using namespace zef::testkit;
using Vec3i = std::array<std::int32_t, 3>;
using Uv2 = std::array<std::uint32_t, 2>;

// The parent folder is created first, so a nested name such as fuzz_texdef/textures needs no
// setup; a folder that cannot be made throws instead of returning false. A file that fails to open
// leaves the stream in a failed state, so that case and a failed write both come out of good() as
// false. An existing seed is replaced.
bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// One batch per header: positions (with the trailer), normals, colours when asked, UVs.
std::vector<std::uint8_t> packet(bool two_batches) {
  // Four corners of a square, then {1, 2, 3} as the trailer. That is why this list has five
  // entries while the normal, colour and UV lists have four.
  const std::vector<Vec3i> positions = {
      {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {1, 2, 3}};
  const std::vector<std::uint16_t> normals = {0x3DEF, 0x3DEF, 0xBDEF, 0x3DEF};
  const std::vector<std::uint16_t> colours = {0x801F, 0x83E0, 0xFC00, 0x7FFF};
  const std::vector<Uv2> uvs = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
  // The first pair of each row repeats uvs, and the second pair is the first times 256, so 128
  // becomes 32768.
  const std::vector<std::array<std::uint16_t, 4>> uvs4 = {
      {0, 0, 0, 0}, {128, 0, 32768, 0}, {0, 128, 0, 32768}, {128, 128, 32768, 32768}};
  VifPacketBuilder b;
  b.command(4, 0x01, 0).header(1.0f).positions(positions, 2).normals(normals).uvs(uvs);
  // The second batch goes into the same builder after the first, so both kinds of packet start
  // from the same calls. It differs in its header sign and in carrying colours and four-part UVs.
  if (two_batches) {
    b.header(-1.0f).positions(positions, 1).normals(normals).colours(colours).uvs_v4_16(uvs4);
    b.command(0, 0x14, 0);
  }
  return b.build();
}

std::vector<std::uint8_t> objects_file() {
  // Two objects are added, one with both packet shapes and one with a raw container, and CRATE and
  // ROCK pass 0 and 1 to match their order.
  BuiltObjectsFile built = ObjectsFileBuilder()
                               .object(ObjectSpec{{ObjectPartSpec{packet(false), 0, 0xFFFF, 0},
                                                   ObjectPartSpec{packet(true), 0xFFFF, 0, 0}}})
                               .object(ObjectSpec{{ObjectPartSpec{raw_container(1)}}, 0.5f})
                               .bitmap(ObjectBitmapSpec{146, 0, 8, 4})
                               .definition("CRATE", 0)
                               .definition("ROCK", 1)
                               .bitmap_definition("crate_light", 0)
                               .build();
  return built.bytes;
}

std::vector<std::uint8_t> texdef_file() {
  // One 4 x 2 texture of each format with two levels; the payloads follow the tables.
  struct Format {
    std::uint8_t code;
    std::size_t palette;
    // A 4 x 2 level has 8 texels and the next, 2 x 1, has 2. Code 0 at two bytes a texel gives 16
    // + 4, and code 16 at half a byte gives 4 + 1.
    std::size_t level_bytes;  // level 0, then level 1
  };
  const Format formats[] = {{0, 0, 16 + 4},  {2, 0, 32 + 8},   {16, 32, 4 + 1},
                            {34, 64, 4 + 1}, {48, 512, 8 + 2}, {66, 1024, 8 + 2}};
  TexDefFileBuilder defs;
  // Offset of the first payload: 12 bytes, then 100 for each of the six rows of formats, so 612. A
  // row added to or removed from formats must change the 6 too, or every offset is wrong.
  std::uint32_t at = 12 + 100 * 6;
  std::vector<std::uint8_t> payloads;
  for (const Format& f : formats) {
    const auto length = static_cast<std::uint32_t>(f.palette + f.level_bytes);
    defs.record(TexDefSpec{"tex" + std::to_string(f.code), f.code, 4, 2, 1, at, length});
    for (std::uint32_t i = 0; i < length; ++i)
      payloads.push_back(static_cast<std::uint8_t>(i * 37));
    // Offsets run on without gaps: the first texture is 20 bytes long, so the second starts at 632
    // and, with 40 bytes, the third at 672.
    at += length;
  }
  std::vector<std::uint8_t> bytes = defs.build();
  bytes.insert(bytes.end(), payloads.begin(), payloads.end());
  return bytes;
}

std::vector<std::uint8_t> textures_input(std::uint8_t format, std::uint8_t level, std::uint16_t a,
                                         std::uint16_t b, std::uint32_t length) {
  ByteWriter w;
  // These fields take 16 bytes (1 + 1 + 2 + 2 + 2 + 4 + 4), and the payload of length bytes
  // follows directly.
  w.u8(format).u8(level).u16(a).u16(b).zeros(2).u32(0).u32(length);
  for (std::uint32_t i = 0; i < length; ++i) w.u8(static_cast<std::uint8_t>(i * 13));
  return w.take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_geometry_seeds <corpus folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // Every seed is built in memory before the first is written. The textures_input lengths cover
  // each level up to the one asked for: index8 is a 512-byte palette plus 8 + 2, and colour16 at
  // two bytes a texel is 32 + 8 + 2 for 4 x 4, 2 x 2 and 1 x 1.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds = {
      {"fuzz_objects/objects", objects_file()},
      {"fuzz_objects/empty", ObjectsFileBuilder().build().bytes},
      {"fuzz_geometry/one_batch", packet(false)},
      {"fuzz_geometry/two_batches", packet(true)},
      {"fuzz_font/font", FntFileBuilder(16).glyph('A', 10, 0, 0).glyph('B', 9, 10, 0).build()},
      {"fuzz_texdef/textures", texdef_file()},
      {"fuzz_textures/bitmap", textures_input(146, 0, 4, 4, 8)},
      {"fuzz_textures/index8", textures_input(48, 1, 4, 2, 512 + 8 + 2)},
      {"fuzz_textures/colour16", textures_input(0, 2, 4, 4, 32 + 8 + 2)},
  };
  for (const auto& [name, bytes] : seeds) {
    // The first failure ends the run, and seeds written before it stay on disk.
    if (!write(root / name, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", (root / name).c_str());
      return 1;
    }
  }
  return 0;
}
