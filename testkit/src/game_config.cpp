/*
 * Writes a small tree of game data files and returns the JSON configuration that describes it.
 * write_game_data creates the level data, executable, audio table and catalog under one directory;
 * write_config saves a document there as config.json, so a caller can alter the returned JSON in
 * between. The configuration also names files that are not created here, such as wad/ITEMS.bin, so
 * a test that opens those must supply them.
 */
#include "zef/testkit/game_config.hpp"

#include <fstream>
#include <string>

#include <fmt/format.h>

#include "zef/base/sha256.hpp"
#include "zef/testkit/audio_table_file.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/wdata_file.hpp"

namespace zef::testkit {
namespace {

using nlohmann::json;

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void write_json(const std::filesystem::path& path, const json& document) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << document.dump(2);
}

// A WDATA file of `count` level records; record 0 names the movie.
std::vector<std::uint8_t> wdata_file(std::size_t count, const std::string& movie) {
  WdataBuilder builder;
  for (std::size_t i = 0; i < count; ++i) {
    WdataLevel level;
    level.name = fmt::format("L{:02}", i);
    std::vector<std::uint8_t> record = level.bytes();
    // Overwrites bytes of the finished record from offset 52 on, without adding a closing zero. An
    // empty movie name copies nothing and leaves the record as it was.
    if (i == 0) std::copy(movie.begin(), movie.end(), record.begin() + 52);
    builder.level_record(std::move(record));
  }
  return builder.build();
}

}  // namespace

json write_game_data(const std::filesystem::path& dir, std::size_t levels) {
  // The first letter is the tower's; each of the other twelve covers ten levels. That limits
  // levels to 121, the tower and 120 more.
  constexpr std::string_view kRealms = "SLABCDEFGHIJK";
  // One file for the tower plus one for each started group of ten: 1 level gives 1, 2 to 11 levels
  // give 2, and 12 levels give 3.
  const std::size_t realms = 1 + (levels + 8) / 10;
  for (std::size_t r = 0; r < realms && r < kRealms.size(); ++r) {
    write_bytes(dir / fmt::format("wad/WDATA_{}.bin", kRealms[r]),
                wdata_file(10, r == 0 ? "INTRO" : ""));
  }
  write_bytes(dir / "wad/WORLDS.bin", std::vector<std::uint8_t>(16, 0));
  write_bytes(dir / "wad/GRUNT_ANIM.bin", std::vector<std::uint8_t>(16, 1));
  write_bytes(dir / "disc/SLUS_391.58",
              ElfBuilder().object("preset_list", {1, 2, 3, 4}).build().bytes);
  AudioTableBuilder audio;
  audio.bank("MAIN", 0, 1).sound("HIT", 7, 0.5F);
  write_bytes(dir / "wad/AUDIO.bin", audio.build());

  // The catalog: one entry per extracted file it names.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"WDATA_S.bin", "WDATA/TOWER.WAD"},
      {"WORLDS.bin", "WORLDS/TOWER.WAD"},
      {"GRUNT_ANIM.bin", "MONSTERS/GRUNT/ANIM.PS2"},
      {"AUDIO.bin", "AUDIO/AUDIO.ROM"}};
  json names = {{"source_sha256", "5a"}, {"entries", json::array()}};
  json manifest = {{"source_sha256", "5a"}, {"entries", json::array()}};
  // Entry i of both documents describes the same file: the names document holds its digest and
  // proposed name, the manifest its file name. The digests are taken from disk, so the files above
  // must be written first.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Sha256 digest;
    digest.update(read_file(dir / "wad" / entries[i].first));
    names["entries"].push_back({{"index", i},
                                {"decoded_sha256", digest.hex_digest()},
                                {"proposed_names", {entries[i].second}}});
    manifest["entries"].push_back({{"output_file", entries[i].first}});
  }
  write_json(dir / "catalog.json", names);
  write_json(dir / "wad/manifest.json", manifest);

  json level_list = json::array();
  for (std::size_t i = 0; i < levels; ++i) {
    // Level 0 is the tower, and the rest count from 1 in groups of ten. Level 12 gets (12 - 1) /
    // 10 = 1, so realm A, world 2 and index 1. Its name is A12, built from the overall number and
    // not from the index.
    const bool tower = i == 0;
    const char realm = tower ? 'S' : kRealms[1 + (i - 1) / 10];
    level_list.push_back({
        {"name", tower ? std::string("S1") : fmt::format("{}{}", realm, i)},
        {"index", tower ? 0 : (i - 1) % 10},
        {"world", tower ? 13 : static_cast<int>(1 + (i - 1) / 10)},
        {"wdata", fmt::format("wad/WDATA_{}.bin", realm)},
        {"title", tower ? "TOWER" : "CASTLE"},
        {"worlds", "wad/WORLDS.bin"},
        {"level", {{"objects", "wad/LEVEL_OBJECTS.bin"}, {"textures", "wad/LEVEL_TEX.bin"}}},
        {"items", {"wad/ITEMS.bin"}},
        {"monsters", {"GRUNT"}},
        {"monster_types", {{{"type", 3}, {"package", "GRUNT"}, {"prefix", "GR"}}}},
        {"critters",
         {{{"wad", "wad/GENERAL.bin"},
           {"anim", "wad/GENERAL_ANIM.bin"},
           {"lib", "MONSTERS/GENERAL"}},
          {{"wad", "wad/GOLEM.bin"}}}},
    });
  }

  // File paths are given relative to dir, with the same wad and disc folders that the writes above
  // use.
  return {
      {"base", "config"},
      {"elf", "disc/SLUS_391.58"},
      {"catalog", {{"names", "catalog.json"}, {"archive", "wad/manifest.json"}, {"root", "wad"}}},
      {"packages",
       {{"GRUNT", {{"objects", "wad/GRUNT_OBJECTS.bin"}, {"anim", "wad/GRUNT_ANIM.bin"}}},
        {"STATIC", {{"objects", "wad/STATIC_OBJECTS.bin"}}}}},
      {"monsters", {{{"type", 3}, {"package", "GRUNT"}, {"prefix", "GR"}}}},
      {"levels", std::move(level_list)},
      {"audio",
       {{"rom", "wad/AUDIO.bin"},
        {"zrq", "disc/IRX/ZRQ.IRX"},
        {"banks", {{"main", "wad/MAIN.bin"}}},
        {"streams", {{"theme", "wad/THEME.bin"}}}}},
      {"movies", {{"intro", "disc/MPEG/INTRO.PSS"}}},
  };
}

// Replaces any earlier config.json in dir and returns its path, ready to pass to a loader.
std::filesystem::path write_config(const std::filesystem::path& dir, const json& document) {
  const auto path = dir / "config.json";
  write_json(path, document);
  return path;
}

}  // namespace zef::testkit
