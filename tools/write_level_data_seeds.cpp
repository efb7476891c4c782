// Writes the committed fuzz seeds of the WDATA, PDATA, CRITTER and audio
// table readers from the test kit's builders: write_level_data_seeds <corpus folder>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zef/testkit/audio_table_file.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/wdata_file.hpp"

namespace {

using Data = std::vector<std::uint8_t>;

// The target becomes a subfolder of dir, created when absent, and a file already there is
// replaced. A failed open or write leaves the stream in a failed state and gives false, while a
// folder that cannot be created throws.
bool write(const std::filesystem::path& dir, const std::string& target, const std::string& name,
           const Data& bytes) {
  std::filesystem::create_directories(dir / target);
  std::ofstream out(dir / target / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Data camera() {
  zef::testkit::ByteWriter w;
  w.zeros(8);
  // Seven floats after the 8 zero bytes end at offset 36, and the byte that follows ends at 37.
  // Padding to 44 then fixes where the next two floats start, whatever is written before them.
  for (int i = 0; i < 7; ++i) w.f32(static_cast<float>(i));
  w.u8(1).pad_to(44).f32(0.5F).f32(2.0F).u16(3).pad_to(108);
  return w.take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_level_data_seeds CORPUS_DIR\n");
    return 2;
  }
  using namespace zef::testkit;
  const std::filesystem::path dir = argv[1];

  WdataLevel level;
  // Indexes 0 and 1 match the two enemy() calls below, in order, and -1 fills the other slots. The
  // boss camera and audio indexes are 0 because one record of each is added.
  level.enemy_indexes = {0, 1, -1, -1, -1, -1};
  level.boss_camera_index = 0;
  level.audio_index = 0;
  level.start_floats = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F};
  const Data world =
      WdataBuilder()
          .level(level)
          .enemy(3, 0, "ORC")
          .enemy(30, 6, "GHOST")
          .sound("DOOR", 1, 2, 3)
          .level_audio_record(ByteWriter().fixed("MUSIC", 16).u16(0).pad_to(60).take())
          .camera_record(camera())
          .boss_camera_record(Data(84, 0))
          .map({})
          .world_name("Castle")
          .build();
  // Data(12, 1) with round brackets means twelve bytes of value 1; braces would make a two-byte
  // vector. Each chunk here has its own fill byte, which tells the payloads apart in a dump.
  const Data player = ChunkFileBuilder()
                          .chunk("SFXX", Data(12, 1), 3)
                          .chunk("PDAT", Data(384, 2), 1)
                          .chunk("DAMG", Data(8, 3), 2)
                          .build();
  const Data critters = ChunkFileBuilder()
                            .chunk("TYPE", ByteWriter().fixed("Bat", 16).pad_to(320).take(), 1)
                            .chunk("DESC", Data(48, 4), 1)
                            .chunk("NODE", Data(80, 5), 1)
                            .build();
  // The bank numbers fit together: COMMON has 0 and 2, LEVEL goes on from 0 + 2 with 2 and 1, and
  // 2 + 1 equals the three sounds. The value 0x10000 does not fit in 16 bits.
  const Data table = AudioTableBuilder()
                         .bank("COMMON", 0, 2)
                         .bank("LEVEL", 2, 1)
                         .sound("Rune", 0, 1.0F)
                         .sound("Door", 1, 0.5F)
                         .sound("Wave", 0x10000, 2.0F)
                         .build();
  // The && chain stops at the first failed write, so later seeds are then not attempted and the
  // exit code is 1.
  const bool ok = write(dir, "fuzz_wdata", "level", world) &&
                  write(dir, "fuzz_pdata", "class", player) &&
                  write(dir, "fuzz_critter", "critters", critters) &&
                  write(dir, "fuzz_audio_table", "table", table);
  return ok ? 0 : 1;
}
