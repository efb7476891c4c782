#include "zef/testkit/sample_disc.hpp"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "zef/base/fault.hpp"
#include "zef/base/sha256.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/monster_data.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/pss_muxer.hpp"
#include "zef/testkit/sample_game_data.hpp"
#include "zef/testkit/wad_writer.hpp"

namespace zef::testkit {

namespace {

using Buffer = std::vector<std::uint8_t>;

Buffer text(std::string_view s) {
  return Buffer(s.begin(), s.end());
}

// Bytes that differ from sector to sector, so that a misplaced read shows.
Buffer pattern(std::size_t n, std::uint32_t seed) {
  Buffer out(n);
  std::uint32_t x = seed * 2654435761U + 1;
  for (std::uint8_t& b : out) {
    x = x * 1664525U + 1013904223U;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

constexpr std::uint32_t kCodeAddress = 0x0010'0000;
// The module's table area ends 45,960 bytes into its segment.
constexpr std::size_t kModuleSegmentSize = 45'960;

Buffer executable() {
  return ElfBuilder()
      .segment(kCodeAddress, pattern(4096, 1))
      .function("main", kCodeAddress, 64)
      .object_words("sample_table", {1, 2, 3, 4})
      .data(kMonsterTypeTableAddress, monster_type_table(sample_monster_types()))
      .build()
      .bytes;
}

Buffer sound_module() {
  return ElfBuilder().segment(0, pattern(kModuleSegmentSize, 2)).build().bytes;
}

Buffer movie(std::size_t video_bytes, std::size_t sound_bytes, std::uint32_t seed) {
  return PssMuxer::movie(pattern(video_bytes, seed), pattern(sound_bytes, seed + 1));
}

std::vector<SampleWadEntry> wad_entries() {
  std::vector<SampleWadEntry> entries = {
      {0x1A2B'3C4D, {"WDATA/TOWER.WAD"}, ChunkFileBuilder().build(), true},
      {0x0000'00FF, {"AUDIO/AUDATPS2.ROM"}, pattern(1000, 3), false},
      {0x7777'0001,
       {"STATIC/OBJECTS.PS2", "WEAPONS/OBJECTS.PS2"},
       text(std::string(5000, 'o')),
       true},
      {0x7777'0001, {"STATIC/TEXDEF.PS2"}, pattern(70'000, 4), true},
      {0x0BAD'F00D, {}, {}, true},
      {0x0000'0007, {"STREAMS/TRACK1.ADS"}, {}, false},
  };
  for (SampleWadEntry& e : sample_game_entries()) entries.push_back(std::move(e));
  return entries;
}

Buffer archive(const std::vector<SampleWadEntry>& entries) {
  WadWriter wad;
  for (const SampleWadEntry& e : entries) {
    if (e.compressed) {
      wad.compressed(e.path_hash, e.content);
    } else {
      wad.stored(e.path_hash, e.content);
    }
  }
  return wad.build();
}

}  // namespace

const DiscFileContent& SampleDisc::file(std::string_view path) const {
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const DiscFileContent& f) { return f.path == path; });
  ZEF_ASSERT(it != files.end(), "sample disc has no " + std::string(path));
  return *it;
}

SampleDisc sample_disc() {
  SampleDisc disc;
  disc.wad_entries = wad_entries();
  disc.files = {
      {"IRX/ZRQ.IRX", sound_module()},
      {"MPEG/INTRO.PSS", movie(400'000, 200'000, 5)},
      {"MPEG2/END.PSS", movie(1500, 500, 7)},
      {"SLUS_391.58", executable()},
      {"SYSTEM.CNF", text("BOOT2 = cdrom0:\\SLUS_391.58;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n")},
      {"WAD.BIN", archive(disc.wad_entries)},
  };
  return disc;
}

void write_disc_folder(const SampleDisc& disc, const std::filesystem::path& folder) {
  for (const DiscFileContent& f : disc.files) {
    const std::filesystem::path path = folder / f.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()),
              static_cast<std::streamsize>(f.bytes.size()));
    ZEF_ASSERT(out.good(), "cannot write " + path.string());
  }
}

std::string profile_input_json(const SampleDisc& disc, std::string_view image_sha256) {
  const nlohmann::json profile = {
      {"profile_id", "sample-disc-1"},
      {"image", {{"sha256", image_sha256}}},
      {"executable", {{"sha256", sha256_hex(disc.file("SLUS_391.58").bytes)}}},
      {"archive", {{"sha256", sha256_hex(disc.file("WAD.BIN").bytes)}}},
  };
  return profile.dump(2);
}

std::string catalog_input_json(const SampleDisc& disc) {
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < disc.wad_entries.size(); ++i) {
    const SampleWadEntry& e = disc.wad_entries[i];
    entries.push_back({{"index", i},
                       {"path_hash", e.path_hash},
                       {"decoded_sha256", sha256_hex(e.content)},
                       {"proposed_names", e.names}});
  }
  const nlohmann::json input = {
      {"source_sha256", sha256_hex(disc.file("WAD.BIN").bytes)},
      {"entries", std::move(entries)},
  };
  return input.dump(2);
}

std::expected<void, std::string> make_iso(IsoMaker maker, const std::filesystem::path& folder,
                                          const std::filesystem::path& image,
                                          std::string_view label) {
  std::vector<std::string> argv;
  if (maker == IsoMaker::Xorriso) {
    argv = {"xorriso", "-as", "mkisofs"};
  } else {
    argv = {"genisoimage", "-quiet"};
  }
  argv.insert(argv.end(), {"-V", std::string(label), "-o", image.string(), folder.string()});
  const ProcessOutput run = run_capture(argv);
  if (run.exit_code != 0) {
    return std::unexpected(argv[0] + " failed (exit " + std::to_string(run.exit_code) +
                           "): " + run.err);
  }
  return {};
}

}  // namespace zef::testkit
