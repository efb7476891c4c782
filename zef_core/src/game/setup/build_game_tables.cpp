// Level setup: the tables that the modules need from the console executable
// (by symbol name and at two fixed addresses), and the enemy, camera, effect
// and sound parts of the game state.

#include <algorithm>
#include <bit>
#include <cstring>

#include "build_game_steps.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/game/critters/linking.hpp"
#include "zef/core/game/effects/effect_tables.hpp"
#include "zef/core/game/items/world_tables.hpp"

namespace zef::core::setup {

namespace {

// The names of the index tables, in the order they are read.
constexpr std::array<std::string_view, 3> kIndexTables = {"crystal_sidx", "garg_sidx",
                                                          "shard_sidx"};

// The console address of the target music volume, a 32-bit word.
// The source byte of level effect set 0; set 1 has the next one.
constexpr std::uint8_t kLevelSetSource = 0x80;
constexpr std::uint32_t kMusicVolumeAddress = 0x0021'F6C8;
constexpr std::uint32_t kWordSize = 4;

// The transmitter kinds of the lookouts, and how many are kept.
constexpr std::uint8_t kLookoutKind8 = 8;
constexpr std::uint8_t kLookoutKind10 = 10;
constexpr std::size_t kMaxLookouts = 20;

// The worlds with their own letters in sound names.
constexpr std::int32_t kLastLetteredWorld = 11;
constexpr std::int32_t kSecretWorld = 12;

// The enemy count in a camera entry, and in the level record.
constexpr std::size_t kCameraEnemyCount = 52;
// Both counts are signed 16-bit values at these byte offsets; level_enemy_count reads the camera
// entry first and uses the level record only as the fallback.
constexpr std::size_t kLevelEnemyCount = 142;

// Reinterprets raw bytes as 4-byte values without converting them, so T must be a 4-byte trivially
// copyable type. Integer division drops a trailing partial word: 10 bytes give 2 words and the
// last 2 bytes are ignored. The memcpy through a local array keeps the read valid whatever the
// alignment of the source bytes.
template <class T>
std::vector<T> words_of(formats::Bytes bytes) {
  std::vector<T> words(bytes.size() / kWordSize);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::array<std::uint8_t, kWordSize> raw;
    std::memcpy(raw.data(), bytes.data() + i * kWordSize, kWordSize);
    words[i] = std::bit_cast<T>(raw);
  }
  return words;
}

// An optional table: empty when the executable cannot give it.
std::vector<std::int32_t> optional_i32s(const formats::ElfFile& exe, std::string_view name) {
  // The read error is dropped here, so callers can't tell a missing symbol from one with no words.
  // Use it only for tables whose absence the level can live with.
  formats::ParseResult<std::vector<std::int32_t>> words = symbol_i32s(exe, name);
  return words ? std::move(*words) : std::vector<std::int32_t>{};
}

}  // namespace

// Passes a read error on unchanged and leaves the decision to the caller: the required tables turn
// it into a setup failure, while optional_i32s turns it into an empty list.
formats::ParseResult<std::vector<std::int32_t>> symbol_i32s(const formats::ElfFile& exe,
                                                            std::string_view name) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return words_of<std::int32_t>(*bytes);
}

formats::ParseResult<std::vector<float>> symbol_f32s(const formats::ElfFile& exe,
                                                     std::string_view name) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_symbol(exe, name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return words_of<float>(*bytes);
}

// Worlds 1 to 11 map to 'A' to 'K', because '@' is the character just before 'A': world 3 gives
// '@' + 3 = 'C'. The secret world and the tower have fixed letters, and any other number, zero and
// negatives included, falls back to 'A'.
char level_letter(std::int32_t world) {
  if (world >= 1 && world <= kLastLetteredWorld) return static_cast<char>('@' + world);
  if (world == kSecretWorld) return 'S';
  if (world == kTowerWorld) return 'L';
  return 'A';
}

// Keeps the entry's raw bytes beside the decoded fields. The two vectors are packed into one
// bounds array, vec_at_12 from index 0 and vec_at_24 from index 3, so code that reads the bounds
// depends on this order.
LevelCamera level_camera(const formats::CameraEntry& entry) {
  LevelCamera camera;
  camera.record.assign(entry.raw.begin(), entry.raw.end());
  camera.group_pitch_limit = entry.f32_at_8;
  std::ranges::copy(entry.vec_at_12, camera.bounds.begin());
  std::ranges::copy(entry.vec_at_24, camera.bounds.begin() + 3);
  camera.base_distance = entry.f32_at_44;
  camera.base_radius = entry.f32_at_48;
  camera.has_bounds = entry.u8_at_36;
  return camera;
}

MusicTable music_table(const formats::LevelAudio& entry) {
  MusicTable music;
  music.base = entry.second_name;
  music.sections = entry.u16_at_40;
  music.variants.reserve(entry.values.size());
  // The cast to unsigned keeps the 16 bits as they are, so a stored -1 becomes 65535 and a test
  // for a negative variant would never match.
  for (const std::int16_t v : entry.values) music.variants.push_back(static_cast<std::uint16_t>(v));
  music.sound_index = static_cast<std::int16_t>(entry.sound_index);
  return music;
}

// Makes one row per source entry in the same order, so a position in the result is also a position
// in the level's sound list.
std::vector<LevelSound> level_sounds(std::span<const formats::SoundEntry> sounds) {
  std::vector<LevelSound> list;
  list.reserve(sounds.size());
  for (const formats::SoundEntry& s : sounds) {
    list.push_back({.name = s.name,
                    .volume = static_cast<std::int16_t>(s.u16_at_20),
                    .priority = static_cast<std::int16_t>(s.u16_at_22)});
  }
  return list;
}

std::vector<Lookout> level_lookouts(const formats::World& world) {
  std::vector<Lookout> lookouts;
  for (const formats::WorldTransmitter& t : world.transmitters) {
    // The limit is tested before the kind, and the world's order decides which transmitters are
    // kept: a 21st match is ignored, however many follow.
    if (lookouts.size() == kMaxLookouts) break;
    if (t.kind != kLookoutKind8 && t.kind != kLookoutKind10) continue;
    lookouts.push_back({.position = t.first_vector,
                        .angles = t.second_vector,
                        .link = static_cast<std::int16_t>(t.number),
                        .column = t.aux});
  }
  return lookouts;
}

// The camera entry wins when the level has a valid camera index and the entry reaches past the
// count, which takes at least 54 bytes. Otherwise the level record gives the count. The index is
// compared as signed before the converted value is used, since a negative one turns into a huge
// size_t.
std::int32_t level_enemy_count(const formats::WorldData& level_data,
                               const formats::LevelEntry& entry, const ByteRecord& level_record) {
  const auto index = static_cast<std::size_t>(entry.camera_index);
  if (entry.camera_index >= 0 && index < level_data.cameras.size()) {
    const auto& raw = level_data.cameras[index].raw;
    if (raw.size() >= kCameraEnemyCount + 2) {
      // The low byte comes first: bytes 0x2C 0x01 give 0x012C, which is 300. The narrowing cast
      // restores the sign, so 0xFF 0xFF reads as -1.
      return static_cast<std::int16_t>(raw[kCameraEnemyCount] | (raw[kCameraEnemyCount + 1] << 8));
    }
  }
  return level_record.i16_at(kLevelEnemyCount);
}

namespace detail {

// Checks the indexes in b.globals before later code uses them on the tables, so it must run after
// console_globals has filled that copy. A negative boss_index passes, because it selects no slot.
StepResult enemy_records(LevelBuild& b) {
  b.enemy_records.assign(kEnemyRecords, EnemyRecord{});
  // The enemy step forces the boss slot active every tick.
  if (b.globals.boss_index >= 0 &&
      static_cast<std::size_t>(b.globals.boss_index) >= b.enemy_records.size()) {
    return fail("boss_index " + std::to_string(b.globals.boss_index) + " past the enemy table");
  }
  // The enemies index the players with the tag holder's row.
  if (b.globals.it >= 4) return fail("it " + std::to_string(b.globals.it) + " is not a player row");
  b.rand_seed = b.in.start.extra.vb_counter;
  std::expected<EnemyTables, std::string> tables = b.steps.load_enemy_tables(b.exec);
  if (!tables) return fail(std::move(tables.error()));
  b.enemy_tables = std::move(*tables);
  return {};
}

// b.enemy_load is assigned only when the derivation succeeds; on failure the text goes back to the
// caller and the field keeps its earlier value.
StepResult enemy_load(LevelBuild& b) {
  std::expected<DerivedEnemyLoad, std::string> load =
      derive_enemy_load(b.enemy_list, b.in.enemy_models, b.in.start.enemy_load, b.deferred_warning);
  if (!load) return fail(std::move(load.error()));
  b.enemy_load = std::move(load->load);
  return {};
}

StepResult index_tables(LevelBuild& b) {
  items::read_named_i32_tables(b.exec, kIndexTables, b.index_tables);
  return {};
}

// Reads two sorts of table. WorldOrder, WorldCrystal and ComboEffects may be absent and are then
// empty, while the angle, offset and priority tables stop the setup with the reader's error. Code
// that uses the optional ones has to cope with an empty list.
StepResult executable_tables(LevelBuild& b) {
  b.world_order = optional_i32s(b.exec, "WorldOrder");
  b.world_crystal = optional_i32s(b.exec, "WorldCrystal");

  // Writes to the output only after a successful read, so a failure never leaves a half-filled
  // table behind.
  const auto required_f32s = [&b](std::string_view name, std::vector<float>& out) -> StepResult {
    formats::ParseResult<std::vector<float>> words = symbol_f32s(b.exec, name);
    if (!words) return fail(std::move(words.error()));
    out = std::move(*words);
    return {};
  };
  if (StepResult r = required_f32s("angoff07", b.angoff07); !r) return r;
  if (StepResult r = required_f32s("angoff00", b.angoff00); !r) return r;
  if (StepResult r = required_f32s("offset_step5", b.offset_step5); !r) return r;
  formats::ParseResult<std::vector<std::int32_t>> priorities = symbol_i32s(b.exec, "e_actpri");
  if (!priorities) return fail(std::move(priorities.error()));
  b.e_actpri = std::move(*priorities);

  b.combo_effects = optional_i32s(b.exec, "ComboEffects");
  // Needs the finished item state: there is one empty list per item instance, so the items step
  // must come first or the sizes won't match.
  b.instance_lists.assign(b.items.instances.size(), {});
  return {};
}

// Adds the world's transmitters first, even for a level without a camera, so a transmitter error
// ends the setup either way. The result is then moved into the new camera.
StepResult level_camera(LevelBuild& b) {
  const Globals& g = b.in.start.globals;
  std::expected<AddTransmitter, std::string> transmitters =
      b.steps.add_transmitters(b.world, g.cur_world);
  if (!transmitters) return fail("transmitters: " + transmitters.error());

  const auto index = static_cast<std::size_t>(b.entry.camera_index);
  // A bad camera index is a normal case, not an error. The reset makes sure that no earlier camera
  // stays in the build.
  if (b.entry.camera_index < 0 || index >= b.level_data.cameras.size()) {
    b.camera.reset();  // no camera: the transmitters are added again after assembly
    return {};
  }
  std::expected<CamConsts, SetupError> consts = b.steps.load_cam_consts(b.exec);
  if (!consts) return std::unexpected(std::move(consts.error()));
  // The setup:: prefix is needed: inside detail, the step of the same name hides the converter
  // that takes a camera entry.
  std::expected<CameraState, std::string> camera = b.steps.new_camera(
      *consts, std::move(*transmitters), setup::level_camera(b.level_data.cameras[index]),
      b.world.bounds_min, b.world.bounds_max);
  if (!camera) return fail("camera: " + camera.error());
  // The start value is written after construction, so it replaces whatever new_camera put in this
  // field.
  camera->cur3d_transmitter = g.cur3d_transmitter;
  b.camera = std::move(*camera);
  return {};
}

// A level without a valid boss camera index still gets its camera object; new_cam then receives an
// empty optional instead of record bytes.
StepResult boss_and_trigger_cameras(LevelBuild& b) {
  std::expected<BossCamConsts, SetupError> boss_consts = b.steps.load_boss_cam_consts(b.exec);
  if (!boss_consts) return std::unexpected(std::move(boss_consts.error()));
  std::optional<std::vector<std::uint8_t>> bcam;
  const auto index = static_cast<std::size_t>(b.entry.boss_camera_index);
  if (b.entry.boss_camera_index >= 0 && index < b.level_data.boss_cameras.size()) {
    const formats::BossCameraRecord& record = b.level_data.boss_cameras[index];
    bcam.emplace(record.begin(), record.end());
  }
  // The camera constants are loaded again just for the history size, because level_camera keeps
  // its own in a local and skips the load when the level has no camera.
  std::expected<CamConsts, SetupError> consts = b.steps.load_cam_consts(b.exec);
  if (!consts) return std::unexpected(std::move(consts.error()));
  b.boss_cam = b.steps.new_cam(*boss_consts, std::move(bcam), b.in.start.globals.cur_transmitter,
                               consts->cam_hist_size);
  return {};
}

StepResult effects_and_lists(LevelBuild& b) {
  // Works on a copy, so the level's own sets are added without changing the shared input tables.
  EffectTables tables = b.in.effect_data;
  for (std::size_t k = 0; k < b.in.item_sets.size(); ++k) {
    if (b.in.item_sets[k]) {
      // The source byte follows the slot number and not the count of sets present: if slot 0 is
      // empty, slot 1 still gets 0x80 + 1 = 0x81.
      effects::add_level_effect_set(tables, k, static_cast<std::uint8_t>(kLevelSetSource + k),
                                    *b.in.item_sets[k]);
    }
  }
  b.effects = effects::new_effect_state(std::move(tables));
  b.pad_block = pad::new_pad_block();
  // The critter type table holds one set per source record, linked later;
  // the spawn table and its flag start as the setup block's.
  const SetupBlock block = default_setup_block();
  // Clearing first keeps the table at one type per source, in source order, even if it already
  // held entries.
  b.critters.types.clear();
  for (const CritterSource& source : b.in.critter_sources) {
    b.critters.types.push_back(critters::make_critter_type(source));
  }
  b.critters.spawns = block.spawns;
  b.critters.damg6 = block.damg6;
  return {};
}

StepResult fixed_tables(LevelBuild& b) {
  // A missing WIZARD tree is accepted, and wizard_words then stays as it was.
  if (const auto it = b.in.tree_words.find("WIZARD"); it != b.in.tree_words.end()) {
    b.wizard_words = it->second;
  }
  b.gwiz_table = goodwiz::read_entries(b.exec);

  formats::ParseResult<formats::Bytes> volume =
      formats::elf::read_at(b.exec, kMusicVolumeAddress, kWordSize);
  if (!volume) return fail(std::move(volume.error()));
  b.music_volume_target = ByteRecord(*volume).i32_at(0);

  formats::ParseResult<std::vector<std::int32_t>> dalpha = symbol_i32s(b.exec, "weaptrail_dalpha");
  if (!dalpha) return fail(std::move(dalpha.error()));
  // front() on an empty vector is undefined, so a symbol that exists but holds no whole word is
  // turned into a failure here. Of a longer table only the first word is kept.
  if (dalpha->empty()) return fail(std::string("weaptrail_dalpha"));
  b.weaptrail_dalpha = dalpha->front();

  formats::ParseResult<std::vector<std::int32_t>> secret = symbol_i32s(b.exec, "secret_char");
  if (!secret) return fail(std::move(secret.error()));
  b.secret_char = std::move(*secret);

  formats::ParseResult<formats::Bytes> boss_items =
      formats::elf::read_symbol(b.exec, "boss1_items");
  if (!boss_items) return fail(std::move(boss_items.error()));
  b.boss_items = boss_item_rows(*boss_items);
  return {};
}

StepResult lookouts(LevelBuild& b) {
  b.lookouts = setup::level_lookouts(b.world);
  return {};
}

// Gathers what sound_tables consumes: slot_sounds, level_sounds and music must be filled here
// before that step runs.
StepResult light_and_level_lists(LevelBuild& b) {
  std::expected<PlayerLightTables, SetupError> light = b.steps.read_player_light(b.exec);
  if (!light) return std::unexpected(std::move(light.error()));
  b.player_light = std::move(*light);
  b.slot_names = enemy_slot_names(b.enemy_list, b.level_data);
  b.world_name = b.level_data.world_name.value_or(std::string());
  b.slot_sounds = enemy_slot_list(b.enemy_list, b.level_data);
  b.level_sounds = level_sounds(b.level_data.sounds);
  // A level without an audio record isn't an error; b.music is left as it was.
  if (const formats::LevelAudio* audio =
          formats::wdata::level_audio(b.level_data, static_cast<std::int64_t>(b.in.level))) {
    b.music = music_table(*audio);
  }
  return {};
}

// Moves slot_sounds and level_sounds out of the build, so nothing after this step may rely on
// their contents, and running it twice would pass on emptied lists. The music table is not moved
// and stays in the build.
StepResult sound_tables(LevelBuild& b) {
  std::expected<SoundTables, SetupError> tables = b.steps.build_sound_tables(
      b.exec, b.in.audio_table, std::move(b.slot_sounds),
      static_cast<std::int32_t>(b.entry.boss_type), level_letter(b.in.start.globals.cur_world),
      std::move(b.level_sounds), b.music);
  if (!tables) return std::unexpected(std::move(tables.error()));
  b.sound_tables = std::move(*tables);
  return {};
}

}  // namespace detail
}  // namespace zef::core::setup
