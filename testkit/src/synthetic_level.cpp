#include "zef/testkit/synthetic_level.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/items/world_tables.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/save/save.hpp"
#include "zef/testkit/anim_builder.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/front_end_tables.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/sample_enemy_level.hpp"

// The builders' field structs are filled by designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::testkit {

namespace {

// The executable's bytes and the file read from them, kept together.
struct OwnedExecutable {
  std::vector<std::uint8_t> bytes;
  formats::ElfFile file;
};

// The largest crystal count of a level ("MAX_CRYSTALS" holds two words).
constexpr std::uint32_t kMaxCrystals = 5;

// The console address of the target music volume.
constexpr std::uint32_t kMusicVolumeAddress = 0x0021'F6C8;

// The end of the executable's block of sound handle tables.
constexpr std::uint32_t kSoundTablesEnd = 0x0023'DDC8;

// The enemy actions that "e_actpri" ranks.
constexpr std::size_t kEnemyActions = 33;

// A 28-byte "boss1_items" record.
std::vector<std::uint8_t> boss_item(std::string_view name, std::uint64_t word, std::int32_t value) {
  return ByteWriter().fixed(name, 16).u64(word).i32(value).take();
}

// The good wizard's table: 13 records of 36 bytes, world i + 1 in record i.
std::vector<std::uint8_t> wizard_table() {
  ByteWriter w;
  for (std::uint32_t i = 0; i < core::goodwiz::kWizardRecords; ++i) {
    w.u32(i + 1).zeros(12).u32(1U << i).i32(static_cast<std::int32_t>(i)).zeros(12);
  }
  return w.take();
}

std::vector<std::uint8_t> camera_record() {
  ByteWriter w;
  w.zeros(8).f32(0.5F);                                 // group pitch limit
  w.f32(-90.0F).f32(0.0F).f32(-90.0F);                  // bounds minimum
  w.f32(90.0F).f32(40.0F).f32(90.0F).u8(1).pad_to(44);  // bounds maximum, bounds given
  w.f32(25.0F).f32(12.0F).u16(12).pad_to(108);          // base distance and radius, enemy count
  return w.take();
}

std::vector<std::uint8_t> music_record() {
  ByteWriter w;
  w.fixed("LEVEL1", 16).u16(1).zeros(6).fixed("MUS1", 16).u16(2).u16(0);
  w.i16(1).i16(3).zeros(12);
  return w.take();
}

// Console address of the synthetic action names (32 bytes each).
constexpr std::uint32_t kActionNamesAddress = 0x0030'0000;

// An experience list: `first` for class 0, `rest` for every other class
// through the highest enemy type of the enemy tables (33).
std::vector<std::uint8_t> experience_words(std::uint32_t first, std::uint32_t rest) {
  std::vector<std::uint32_t> words(34, rest);
  words[0] = first;
  return le_words(words);
}

// "remap": the cross button (the attack key) and the square button are
// virtual button 1 (the attack) in every control mode, the circle virtual
// button 0 (the potion), R1 virtual button 3 (the turbo move), L2 virtual
// button 4 (the dive to the ground) and L1 virtual button 6 (the throw
// while moving); no other group is mapped.
std::vector<std::uint8_t> remap_table() {
  constexpr std::uint32_t kL1 = 0x0010'0000U;
  constexpr std::uint32_t kL2 = 0x0020'0000U;
  constexpr std::uint32_t kR1 = 0x0040'0000U;
  constexpr std::uint32_t kCircle = 0x0100'0000U;
  constexpr std::uint32_t kCross = 0x0200'0000U;
  constexpr std::uint32_t kSquare = 0x0400'0000U;
  std::vector<std::uint32_t> words(80, 0);
  for (std::size_t mode = 0; mode < 4; ++mode) {
    words[8 * 0 + 2 * mode] = kCircle;
    words[8 * 1 + 2 * mode] = kCross | kSquare;
    words[8 * 3 + 2 * mode] = kR1;
    words[8 * 4 + 2 * mode] = kL2;
    words[8 * 6 + 2 * mode] = kL1;
  }
  return le_words(words);
}

// Thirteen special moves that each complete at once with no result.
std::vector<std::uint8_t> special_data() {
  ByteWriter w;
  for (int move = 0; move < 13; ++move) w.i32(0).i32(0).u32(0xFFF).zeros(188);
  return w.take();
}

// A direction pair's levels (first | second << 2) to the grid line 3 - first + second.
std::vector<std::uint32_t> direction_index() {
  std::vector<std::uint32_t> index;
  for (std::uint32_t i = 0; i < 16; ++i) index.push_back(3 - (i & 3) + (i >> 2));
  return index;
}

// The enemy types' own move logics, which a spawn that asks for none of
// the move logics gives them: the grunt's (type 1) is the re-aiming chaser.
std::vector<std::uint32_t> enemy_logics() {
  std::vector<std::uint32_t> logics(34, 0);
  logics[1] = 1;
  return logics;
}

// The item world tables: 44 enemy names (type i + 1 named ENEMYi), and 14
// worlds with codes 0x100 x (i + 1) and letters A-N.
std::vector<std::uint8_t> enemy_names() {
  ByteWriter w;
  for (std::int32_t i = 0; i < 44; ++i) {
    w.i32(i + 1).fixed("ENEMY" + std::to_string(i), 16).zeros(16);
  }
  return w.take();
}

std::vector<std::uint8_t> world_records() {
  ByteWriter w;
  for (std::uint32_t i = 0; i < 14; ++i) {
    w.u32(0x100 * (i + 1)).zeros(11).u8(static_cast<std::uint8_t>('A' + i)).zeros(28);
  }
  return w.take();
}

// The names of motion codes 0-118: the idle clip, the walk's two halves at
// 17-18 and the run's at 19-20 (the codes the stick's walk and run requests
// take), the attack button's swings 39-41 with their end at 42-43, its
// strike at a near target (82, ending at 83) and its swing with no target
// in reach (91-94, from a stand or a walk, ending at 95-98), the throws
// while moving (71-78), the turbo
// moves (86, 87), the power magic (110, ending at 111), the great magic
// (112, then 113) and the potion (held at 115, drunk at 116; the strong
// potion at 117, then 118), the fall of a knock-down (119), lying (120)
// and getting up (121), the flinches (127, 129), the knock-backs and their
// recoveries (130-135) and the death (126); the others, the stage's start
// pose (124) among them, name clips no character has.
std::vector<std::string> action_name_list() {
  std::vector<std::string> names;
  for (int code = 0; code <= 135; ++code) names.push_back("MOVE" + std::to_string(code));
  names[0] = "IDLE";
  names[17] = names[18] = "WALK";
  names[19] = names[20] = "RUN";
  names[39] = "SWING1";
  names[40] = "SWING2";
  names[41] = "SWING3";
  names[42] = names[43] = "SWINGEND";
  names[82] = "STRIKE";
  names[83] = "STRIKEEND";
  for (int code = 91; code <= 94; ++code) names[code] = "SWING1";
  for (int code = 95; code <= 98; ++code) names[code] = "SWINGEND";
  for (int code = 71; code <= 78; ++code) names[code] = "SWING2";
  names[86] = names[87] = "STRIKE";
  names[110] = "SWING3";
  names[111] = "SWINGEND";
  names[112] = "SWING2";
  names[113] = "STRIKE";
  names[115] = names[117] = "SWING1";
  names[116] = names[118] = "STRIKEEND";
  names[119] = "FALL";
  names[120] = "DOWN";
  names[121] = "GETUP";
  names[126] = "DIE";
  names[127] = names[129] = "HIT";
  names[130] = names[131] = names[133] = names[135] = "FALL";
  names[132] = names[134] = "GETUP";
  return names;
}

std::vector<std::uint8_t> action_names() {
  ByteWriter w;
  for (const std::string& name : action_name_list()) w.fixed(name, 32);
  return w.take();
}

// "PActionDesc": the address of each name, then 0.
std::vector<std::uint8_t> action_desc() {
  std::vector<std::uint32_t> words;
  for (std::uint32_t k = 0; k < action_name_list().size(); ++k) {
    words.push_back(kActionNamesAddress + 32 * k);
  }
  words.push_back(0);
  return le_words(words);
}

// "EffectInfo": 80 records; record 0 names the WEAPONS tree "SPARK" in
// lower case, record 1 the POWERUPS tree "GLOW", with their draw-level and
// alpha words; the barrels' and the keg's blasts (records 22, 24 and 25)
// show the tree "WEAPONS", the one tree of the sample disc's WEAPONS
// package (the synthetic level's WEAPONS set has none of that name).
std::vector<std::uint8_t> effect_info() {
  constexpr std::size_t kBlasts[] = {22, 24, 25};
  ByteWriter w;
  w.fixed("spark", 32).u32(0x1FF).u32(0);
  w.fixed("GLOW", 32).u32(100).u32(128);
  for (std::size_t j = 2; j < core::effects::kEffectInfoRecords; ++j) {
    if (std::ranges::find(kBlasts, j) != std::end(kBlasts)) {
      w.fixed("WEAPONS", 32).u32(0x1FF).u32(0);
    } else {
      w.zeros(40);
    }
  }
  return w.take();
}

// The WEAPONS and POWERUPS animation sets of the effect tables.
formats::AnimFile effect_set(std::string name, std::int16_t frames) {
  const std::vector<std::uint8_t> bytes =
      AnimBuilder()
          .tree({.name = std::move(name),
                 .sequences = {{.name = "PLAY", .frame_count = frames, .ticks_per_frame = 2}},
                 .nodes = {{.name = "ROOT"}}})
          .build();
  formats::ParseResult<formats::AnimFile> set = formats::animation::parse(bytes);
  ZEF_ASSERT(set.has_value(), "synthetic effect set: " + set.error().display());
  return std::move(*set);
}

}  // namespace

std::vector<std::uint8_t> synthetic_camera_record() {
  return camera_record();
}

void add_synthetic_level_records(WdataBuilder& level_data) {
  level_data.sound("S_DOOR", 0, 200, 20)
      .sound("S_CHEST", 0, 0, 0)
      .level_audio_record(music_record())
      .camera_record(camera_record())
      .boss_camera_record(std::vector<std::uint8_t>(84, 0));
}

void add_synthetic_transmitters(WorldBuilder& world, float camera_pitch, bool boss_locator) {
  const Float3 look = {camera_pitch, 0.0F, 0.0F};
  world.transmitter({.kind = 1, .first_vector = {0.0F, 5.0F, -30.0F}, .second_vector = look})
      .transmitter({.kind = 2, .first_vector = {0.0F, 5.0F, 30.0F}, .second_vector = look})
      .transmitter({.kind = 3, .first_vector = {0.0F, 20.0F, 0.0F}})
      .transmitter({.kind = 4, .first_vector = {40.0F, 5.0F, 0.0F}})
      .transmitter({.kind = 5, .first_vector = kSyntheticMilestone});
  if (boss_locator) {
    world.transmitter(
        {.kind = 6, .first_vector = kSyntheticBossLocator, .second_vector = {0.0F, 3.0F, 0.0F}});
  }
  world
      .transmitter({.kind = 7,
                    .first_vector = kSyntheticStartPosition,
                    .second_vector = {0.0F, kSyntheticStartYaw, 0.0F}})
      .transmitter({.kind = 8, .aux = 0, .number = 3, .first_vector = {-5.0F, 0.0F, 5.0F}})
      .transmitter({.kind = 9, .first_vector = {-40.0F, 5.0F, 0.0F}})
      .transmitter({.kind = 10, .aux = 1, .number = 4, .first_vector = {5.0F, 0.0F, -5.0F}})
      // A second ordinary camera, as every real level has several: with one,
      // the camera's choice alternates with the default transmitter.
      .transmitter({.kind = 2, .first_vector = {-30.0F, 5.0F, 30.0F}, .second_vector = look});
}

void add_synthetic_world_records(WorldBuilder& world, float camera_pitch) {
  world.item_def({.name = "CHEST", .kind = 3, .radius = 1.0F})
      .item_instance({.def_index = 0, .first_vector = {2.0F, 0.0F, 2.0F}});
  add_synthetic_transmitters(world, camera_pitch, true);
  world.bounds(kSyntheticBoundsMin, kSyntheticBoundsMax);
}

SyntheticLevel::SyntheticLevel() : start(make_start_state()) {
  world.node({.name = "root", .first_child = 1})
      .node({.name = "door", .position = kSyntheticDoor, .next_sibling = 2})
      .node({.name = "lift", .position = kSyntheticLift});
  add_synthetic_world_records(world);

  level_data.level(WdataLevel{.camera_index = 0, .audio_index = 0, .boss_camera_index = 0});
  add_synthetic_level_records(level_data);
  level_data.world_name("FOREST");

  symbols = {
      {"diff_mul_tab.15", le_floats({1.0F, 1.0F, 1.25F, 1.5F})},  // by difficulty option
      {"MAX_CRYSTALS", le_words({0, kMaxCrystals})},
      {"crystal_sidx", le_words({101, 102, 103, 104, 105, 106, 107, 108, 109})},
      {"garg_sidx", le_words({201, 202, 203})},
      {"shard_sidx", le_words({301, 302, 303, 304, 305, 306, 307, 308, 309})},
      {"WorldOrder", le_words({0x100, 0x200, 0x300})},
      {"WorldCrystal", le_words({1, 0, 2})},
      // The chase's fan of nine headings and the slide offset of each.
      {"angoff07", le_floats({0.0F, 0.5F, -0.5F, 1.0F, -1.0F, 1.5F, -1.5F, 2.0F, -2.0F})},
      {"angoff00", le_floats({0.0F, 0.25F, -0.25F, -0.25F, 0.75F, -1.0F, 1.25F, -1.5F, 1.75F})},
      {"offset_step5", le_floats({1.0F, 2.0F, 3.0F, 4.0F, 5.0F})},
      {"e_actpri", le_words(std::vector<std::uint32_t>(kEnemyActions, 1))},
      {"ComboEffects", le_words({7, 8})},
      {"weaptrail_dalpha", le_words({16, 8})},
      {"secret_char", le_words({3, 5, 9})},
      {"CAM_HIST_SIZE", le_words({9})},
      {"MAX_ZOOM_FRAMES", le_words({30})},
      {"ZOOM_ADJUST", le_floats({0.5F})},
      {"MAX_ZOOM_ADJUST", le_floats({2.0F})},
      {"ADJUST_SPF", le_words({1})},
      {"ADJUST_MAX_RAD", le_floats({0.5F})},
      {"ADJUST_MAX_RAD_1PLAYER", le_floats({0.25F})},
      {"CAM_ROT_FRAMES", le_words({30})},
      {"CAM_EPSILON", le_floats({0.01F})},
      {"camPerformanceTest", le_words({0})},
      {"BOSS_MIN_FLIP_ANGLE", le_floats({90.0F})},
      {"BOSS_DIST_FACTOR", le_floats({1.25F})},
      {"CAMMAXYAWVEL", le_floats({3.0F})},
      {"CAMYAWACCEL", le_floats({6.0F})},
      {"CAMMAXPITCHVEL", le_floats({2.0F})},
      {"CAMPITCHACCEL", le_floats({4.0F})},
      {"CAMMAXDISTVEL", le_floats({60.0F})},
      {"CAMDISTACCEL", le_floats({120.0F})},
      {"CAMMAXDIRVEL", le_floats({4.0F})},
      {"CAMDIRACCEL", le_floats({8.0F})},
      {"remap", remap_table()},
      {"rep_speed", le_words({20, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6})},
      {"SpecialData", special_data()},
      {"magval", le_floats({0.0F, 0.4F, 0.6F, 0.8F, 1.0F})},
      {"angidx", le_words(direction_index())},
      {"fight_range", le_floats({1.0F, 10.0F})},
      {"armor_range", le_floats({1.0F, 10.0F})},
      {"magic_range", le_floats({1.0F, 10.0F})},
      {"speed_range", le_floats({0.5F, 1.5F})},
      {"missiledmg_range", le_floats({1.0F, 20.0F})},
      {"missilespd_range", le_floats({0.5F, 2.0F})},
      {"PActionDesc", action_desc()},
      {"ene_height",
       [] {
         std::vector<float> heights(34, 2.0F);
         heights[kBruteType] = kBruteHeight;
         return le_floats(heights);
       }()},
      {"ene_width", le_floats(std::vector<float>(34, 1.0F))},
      {"ene_attn", le_floats(std::vector<float>(34, 1.5F))},
      {"ene_coll", le_floats(std::vector<float>(34, 1.0F))},
      {"enemy_speed", le_floats(std::vector<float>(34, 4.0F))},
      {"enemy_fight", le_floats(std::vector<float>(34, 5.0F))},
      {"enemy_armor", le_floats(std::vector<float>(34, 1.0F))},
      {"enemy_health", le_floats(std::vector<float>(34, 30.0F))},
      {"enemy_logic_num", le_words(enemy_logics())},
      {"enemy_damagetype", le_words(std::vector<std::uint32_t>(34, 0))},
      {"enemy_armortype", le_words(std::vector<std::uint32_t>(34, 0))},
      {"enemy_turnval", le_floats(std::vector<float>(34, 0.1F))},
      {"cathedral_rand_enemy", le_words({1, 2, 3, 4})},
      {"cathedral_rand_ai", le_words({0, 0, 0, 0})},
      {"hell_rand_enemy", le_words({5, 6, 7, 8})},
      {"hell_rand_ai", le_words({0, 0, 0, 0})},
      {"enemy_table", enemy_names()},
      {"worlddatas", world_records()},
      {"gen_maxenemies", le_words({4, 6, 8})},
      {"gen_mininterval", le_words({30, 20, 10})},
      // Each crystal's counter among MAX_CRYSTALS's.
      {"crystal_order", le_words({1, 1, 1, 1, 1})},
      {"max_garg_items", le_words({0, 3})},
      {"player_light_color", le_floats({1.0F, 0.5F, 0.25F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F})},
      {"player_lightattn", le_floats({0.5F})},
      {"player_lightrad", le_floats({12.0F})},
      {"player_lightdy", le_floats({2.0F})},
      {"PlayerMissileInfo", le_words(std::vector<std::uint32_t>(96, 1))},
      {"WallHitEffects", le_words({3, 4})},
      {"exp_damaged_by_weapon", experience_words(1, 2)},
      {"exp_killed_by_weapon", experience_words(3, 4)},
      {"exp_damaged_by_attack", experience_words(5, 6)},
      {"exp_killed_by_attack", experience_words(7, 8)},
      {"EffectInfo", effect_info()},
      {"MagicEffects", le_words({10, 11, 12, 13, 14})},
      {"ShieldEffects", le_words({15, 16, 17, 18, 19})},
      {"ThrowMagicEffects", le_words({20, 21, 22, 23, 24})},
      {"mclr_idx", le_words({0, 1, 2, 3, 4})},
      {"pclr_idx", le_words({1, 2, 3, 4})},
      {"light_color", le_floats(std::vector<float>(21, 1.0F))},
      {"EnemyMissileInfo", le_words(std::vector<std::uint32_t>(24, 2))},
      {"EnemyMissileDesc", ByteWriter().fixed("ARROW", 8).fixed("BOLT", 8).fixed("ACID", 8).take()},
      {"BallistaMissileInfo", le_words(std::vector<std::uint32_t>(12, 3))},
      {"BossElecMissileInfo", le_words(std::vector<std::uint32_t>(12, 4))},
      {"BossAcidMissileInfo", le_words(std::vector<std::uint32_t>(12, 5))},
      {"pojo_offset", le_floats({0.0F, 1.0F, 0.5F})},
      {"DmgTypeDesc", ByteWriter()
                          .fixed("Blade", 8)
                          .fixed("Fire", 8)
                          .fixed("Ice", 8)
                          .fixed("Shock", 8)
                          .fixed("Acid", 8)
                          .take()},
      {"boss1_items",
       [] {
         std::vector<std::uint8_t> rows = boss_item("AXE", 1, 10);
         const std::vector<std::uint8_t> second = boss_item("KEY", 2, 20);
         rows.insert(rows.end(), second.begin(), second.end());
         return rows;
       }()},
  };
  addressed = {
      {kMusicVolumeAddress, le_words({static_cast<std::uint32_t>(kSyntheticMusicVolume)})},
      {core::goodwiz::kWizardTable, wizard_table()},
      {kActionNamesAddress, action_names()},
      {core::items::kWorld5GeneratorAddress, le_words({0x55, 0, 0x66})},
      {core::items::kExeBlockAddress, le_words(std::vector<std::uint32_t>(8, 0))},
      {core::effects::kMissileTuningAddress, le_floats(std::vector<float>(12, 0.5F))},
      // Silence everywhere (-1) but for centred player pans.
      {kSoundTablesAddress,
       [] {
         std::vector<std::uint32_t> words((kSoundTablesEnd - kSoundTablesAddress) / 4,
                                          0xFFFF'FFFFU);
         std::fill_n(words.begin(), 5, 127U);
         return le_words(words);
       }()},
  };

  // The HUD tables, with the level's own crystal counts.
  ExecutableTables hud;
  HudTableFields hud_fields;
  hud_fields.max_crystals = {0, kMaxCrystals};
  add_hud_tables(hud_fields, hud);
  symbols.merge(hud.symbols);
  addressed.merge(hud.blocks());

  // A level without enemy slots derives no models and no loaded types.
  start.enemy_load.model.assign(start.enemy_load.model.size(), -1);
}

ElfBuilder SyntheticLevel::executable() const {
  ElfBuilder exe;
  for (const auto& [name, bytes] : symbols) exe.object(name, bytes);
  for (const auto& [address, bytes] : addressed) exe.data(address, bytes);
  return exe;
}

core::SetupInput SyntheticLevel::input() const {
  core::SetupInput in;
  in.start = start;
  in.level = level;

  const std::vector<std::uint8_t> world_bytes = world.build();
  formats::ParseResult<formats::World> w = formats::world::parse(world_bytes);
  ZEF_ASSERT(w.has_value(), "synthetic world: " + w.error().display());
  in.world = std::make_shared<const formats::World>(std::move(*w));

  const std::vector<std::uint8_t> wdata_bytes = level_data.build();
  formats::ParseResult<formats::WorldData> d = formats::wdata::parse(wdata_bytes);
  ZEF_ASSERT(d.has_value(), "synthetic level data: " + d.error().display());
  in.level_data = std::make_shared<const formats::WorldData>(std::move(*d));

  auto owned = std::make_shared<OwnedExecutable>();
  owned->bytes = executable().build().bytes;
  formats::ParseResult<formats::ElfFile> e = formats::elf::parse(owned->bytes);
  ZEF_ASSERT(e.has_value(), "synthetic executable: " + e.error().display());
  owned->file = std::move(*e);
  in.exec = std::shared_ptr<const formats::ElfFile>(owned, &owned->file);

  std::expected<core::EffectTables, std::string> effects = core::effects::load_effect_tables(
      owned->file, effect_set("SPARK", 12), effect_set("GLOW", 0));
  ZEF_ASSERT(effects.has_value(), "synthetic effect tables: " + effects.error());
  in.effect_data = std::move(*effects);
  return in;
}

std::string player_hex(const core::PlayerRecord& record) {
  return core::save::hex_encode(record.bytes());
}

}  // namespace zef::testkit
