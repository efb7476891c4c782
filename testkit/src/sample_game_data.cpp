#include "zef/testkit/sample_game_data.hpp"

#include <string>
#include <string_view>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"
#include "zef/testkit/wdata_file.hpp"
#include "zef/testkit/world_builder.hpp"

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

// An entry whose bytes are its label's text.
SampleWadEntry placeholder(std::string label) {
  const Buffer content(label.begin(), label.end());
  return {path_hash(label), {std::move(label)}, content, true};
}

void add_package(std::vector<SampleWadEntry>& out, const std::string& label, bool with_anim) {
  for (const char* part : {"OBJECTS", "TEXDEF", "TEXTURES", "ANIM"}) {
    if (!with_anim && std::string_view(part) == "ANIM") continue;
    out.push_back(placeholder(label + "/" + part + ".PS2"));
  }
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
    record.boss_type = l.boss ? -1 : 0;
    std::copy(l.enemies.begin(), l.enemies.end(), record.enemy_indexes.begin());
    b.level(record);
  }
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

SampleWadEntry entry(std::string label, Buffer content) {
  const std::uint32_t hash = path_hash(label);
  return {hash, {std::move(label)}, std::move(content), true};
}

}  // namespace

std::vector<MonsterTypeRow> sample_monster_types() {
  return {{1, "GRUNT", "GR"}, {2, "ARCHER", "AR"}, {3, "SHAMAN", "SH"}, {30, "GHOST", "GH"}};
}

std::vector<SampleWadEntry> sample_game_entries() {
  std::vector<SampleWadEntry> out;
  out.push_back(entry("WDATA/CASTLE.WAD", castle_wdata()));
  SampleWadEntry empty_realms = entry("WDATA/MOUNT.WAD", ChunkFileBuilder().build());
  for (const char* realm :
       {"DESERT", "FOREST", "TEMPLE", "HELL", "TOWN", "BATTLE", "ICE", "DREAM", "SKY", "SECRET"}) {
    empty_realms.names.push_back(std::string("WDATA/") + realm + ".WAD");
  }
  empty_realms.compressed = false;
  out.push_back(std::move(empty_realms));

  for (const CastleLevel& l : castle_levels()) {
    if (!l.world) continue;
    WorldNodeFields root;
    root.name = l.name;
    out.push_back(
        entry("LEVELS/LEVEL" + l.name + "/WORLDS.PS2", WorldBuilder().node(root).build()));
    add_package(out, "LEVELS/LEVEL" + l.name, l.anim);
  }
  add_package(out, "ITEMS/LEVELA", true);
  add_package(out, "ITEMS/LEVELA1", true);
  for (const char* monster : {"GRUNT", "ARCHERAUX", "SHAMAN2"}) {
    add_package(out, std::string("MONSTERS/") + monster, true);
  }

  out.push_back(entry("CRITTER/GENERAL.WAD", critter_archive("GENERAL", 0)));
  out.push_back(entry("CRITTER/GAR_STONE.WAD", critter_archive("GARG", 7)));
  out.push_back(entry("CRITTER/GOLEM.WAD", critter_archive(std::nullopt)));
  add_package(out, "MONSTERS/GENERAL", true);
  out.push_back(placeholder("MONSTERS/GARG_STONE/ANIM.PS2"));

  // The fixed packages' parts that the archive's first entries do not hold.
  add_package(out, "POWERUPS", true);
  for (const char* label : {"WEAPONS/TEXDEF.PS2", "WEAPONS/TEXTURES.PS2", "WEAPONS/ANIM.PS2",
                            "STATIC/TEXTURES.PS2", "STATIC/ANIM.PS2"}) {
    out.push_back(placeholder(label));
  }
  out.push_back(placeholder("AUDIO/MUSIC.VBK"));
  return out;
}

}  // namespace zef::testkit
