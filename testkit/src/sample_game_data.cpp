#include "zef/testkit/sample_game_data.hpp"

#include <span>
#include <string>
#include <string_view>

#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/sample_front_end_data.hpp"
#include "zef/testkit/synthetic_level.hpp"
#include "zef/testkit/wdata_file.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {

namespace {

using Buffer = std::vector<std::uint8_t>;

// FNV-1a of the label: a stand-in for the archive's path hash.
std::uint32_t path_hash(std::string_view label) {
  std::uint32_t h = 2166136261U;
  for (char c : label) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619U;
  }
  return h;
}

// A package whose one sprite is named after its folder.
void add_package(std::vector<SampleWadEntry>& out, const std::string& folder, bool with_anim) {
  const PackageSprite sprite{folder.substr(folder.rfind('/') + 1), 1};
  for (SampleWadEntry& e : sample_package(folder, std::span(&sprite, 1), with_anim)) {
    out.push_back(std::move(e));
  }
}

// The seventh class's character (the reset player's) in its first colour: the model package with
// its rig tree, the effects package with one effect tree, and the class's
// clips (idle, walk, run) over the rig's node names.
void add_character(std::vector<SampleWadEntry>& out) {
  const std::vector<AnimNodeFields> nodes = {{.name = "ROOT", .kind = 1},
                                             {.name = "BODY", .kind = 1, .parent = 0}};
  const std::vector<PackageSprite> model = {{"SOR_BODY", 1}, {"WEAP_HOLD", 1}, {"SHADOWL1", 1}};
  for (SampleWadEntry& e : sample_package("PLAYERS/sor/YEL00", model, false)) {
    out.push_back(std::move(e));
  }
  out.push_back(
      sample_entry("PLAYERS/sor/YEL00/ANIM.PS2",
                   AnimBuilder().tree({.name = "SOR", .caption = "SOR_", .nodes = nodes}).build()));
  const PackageSprite effect{"SOR_SPARK", 1};
  for (SampleWadEntry& e : sample_package("PLAYERS/sor/SFXYEL", std::span(&effect, 1), false)) {
    out.push_back(std::move(e));
  }
  out.push_back(sample_entry(
      "PLAYERS/sor/SFXYEL/ANIM.PS2",
      AnimBuilder()
          .tree({.name = "SOR_SWING",
                 .sequences = {{.name = "SWING", .frame_count = 6, .ticks_per_frame = 2}},
                 .nodes = {{.name = "root"}}})
          .build()));
  out.push_back(
      sample_entry("PLAYERS/sor/ANIM/ANIM.PS2",
                   AnimBuilder()
                       .tree({.name = "SOR",
                              .sequences = {{.name = "IDLE", .frame_count = 20, .looping = 1},
                                            {.name = "WALK", .frame_count = 16, .looping = 1},
                                            {.name = "RUN", .frame_count = 12, .looping = 1}},
                              .nodes = nodes})
                       .build()));
}

struct CastleLevel {
  std::string name;
  std::vector<std::int16_t> enemies;
  bool boss = false;
  bool world = true;  // has a world entry
  bool anim = false;  // its geometry package has an animation entry
};

const std::vector<CastleLevel>& castle_levels() {
  static const std::vector<CastleLevel> levels = {
      {"A10", {0, 4, 5}, false, true, false}, {"A1", {0, 1, 3}, false, true, true},
      {"AB", {3}, true, true, false},         {"A2", {2}, false, true, false},
      {"A9", {0}, false, false, false},
  };
  return levels;
}

Buffer castle_wdata() {
  WdataBuilder b;
  for (const CastleLevel& l : castle_levels()) {
    WdataLevel record;
    record.name = l.name;
    record.boss_camera_index = 0;
    record.boss_type = l.boss ? -1 : 0;
    std::copy(l.enemies.begin(), l.enemies.end(), record.enemy_indexes.begin());
    b.level(record);
  }
  add_synthetic_level_records(b);
  b.world_name("KEEP");
  ChunkFileBuilder chunks = b.chunks();
  // ENMY: type, subtype, 8-byte name, 8-byte gargoyle name.
  struct Enemy {
    std::uint32_t type, subtype;
    const char* gargoyle;
  };
  const Enemy enemies[] = {{1, 0, ""},  {2, 4, ""},       {3, 12, ""},
                           {33, 0, ""}, {32, 0, "STONE"}, {29, 0, ""}};
  ByteWriter records;
  for (const Enemy& e : enemies) records.u32(e.type).u32(e.subtype).zeros(8).fixed(e.gargoyle, 8);
  chunks.chunk("ENMY", records.take(), static_cast<std::uint32_t>(std::size(enemies)));
  return chunks.build();
}

}  // namespace

SampleWadEntry sample_entry(std::string label, Buffer content) {
  const std::uint32_t hash = path_hash(label);
  return {hash, {std::move(label)}, std::move(content), true};
}

std::vector<MonsterTypeRow> sample_monster_types() {
  return {{1, "GRUNT", "GR"}, {2, "ARCHER", "AR"}, {3, "SHAMAN", "SH"}, {30, "GHOST", "GH"}};
}

std::vector<SampleWadEntry> sample_game_entries() {
  std::vector<SampleWadEntry> out;
  out.push_back(sample_entry("WDATA/CASTLE.WAD", castle_wdata()));
  SampleWadEntry empty_realms = sample_entry("WDATA/MOUNT.WAD", ChunkFileBuilder().build());
  for (const char* realm :
       {"DESERT", "FOREST", "TEMPLE", "HELL", "TOWN", "BATTLE", "ICE", "DREAM", "SKY", "SECRET"}) {
    empty_realms.names.push_back(std::string("WDATA/") + realm + ".WAD");
  }
  empty_realms.compressed = false;
  out.push_back(std::move(empty_realms));

  for (const CastleLevel& l : castle_levels()) {
    if (!l.world) continue;
    Buffer world;
    if (l.name == kPlayableCastleLevel) {
      world = SyntheticLevel().world.build();
    } else {
      WorldNodeFields root;
      root.name = l.name;
      world = WorldBuilder().node(root).build();
    }
    out.push_back(sample_entry("LEVELS/LEVEL" + l.name + "/WORLDS.PS2", std::move(world)));
    add_package(out, "LEVELS/LEVEL" + l.name, l.anim);
  }
  add_package(out, "ITEMS/LEVELA", true);
  add_package(out, "ITEMS/LEVELA1", true);
  for (const char* monster : {"GRUNT", "ARCHERAUX", "SHAMAN2"}) {
    add_package(out, std::string("MONSTERS/") + monster, true);
  }

  out.push_back(sample_entry("CRITTER/GENERAL.WAD", critter_archive("GENERAL", 0)));
  out.push_back(sample_entry("CRITTER/GAR_STONE.WAD", critter_archive("GARG", 7)));
  out.push_back(sample_entry("CRITTER/GOLEM.WAD", critter_archive(std::nullopt)));
  add_package(out, "MONSTERS/GENERAL", true);
  out.push_back(sample_entry("MONSTERS/GARG_STONE/ANIM.PS2", package_anim("GARG_STONE")));

  // The fixed packages' parts that the archive's first entries do not hold.
  const std::vector<PackageSprite> powerups = {{"AAAWHITE", 1}, {"POTION_A", 1}, {"POTION_B", 1}};
  for (SampleWadEntry& e : sample_package("POWERUPS", powerups)) out.push_back(std::move(e));
  const std::vector<PackageSprite> sprites = static_sprites();
  for (const char* folder : {"WEAPONS", "STATIC"}) {
    for (SampleWadEntry& e : sample_package(folder, sprites)) {
      if (e.names[0].ends_with("/OBJECTS.PS2")) continue;  // the archive's shared entry
      if (std::string_view(folder) == "STATIC" && e.names[0].ends_with("/TEXDEF.PS2")) continue;
      out.push_back(std::move(e));
    }
  }
  out.push_back(sample_entry("AUDIO/MUSIC.VBK", text_bytes("AUDIO/MUSIC.VBK")));

  // The tower's level: its world, geometry and items.
  out.push_back(sample_entry("LEVELS/LEVEL" + std::string(kTowerLevel) + "/WORLDS.PS2",
                             SyntheticLevel().world.build()));
  add_package(out, "LEVELS/LEVEL" + std::string(kTowerLevel), true);
  add_package(out, "ITEMS/LEVEL" + std::string(kTowerLevel), true);
  add_character(out);
  return out;
}

std::vector<std::uint8_t> tower_wdata() {
  WdataBuilder b;
  WdataLevel record;
  record.name = std::string(kTowerLevel);
  record.boss_type = 0;
  record.boss_camera_index = 0;
  b.level(record);
  add_synthetic_level_records(b);
  b.world_name("TOWER");
  return b.build();
}

}  // namespace zef::testkit
