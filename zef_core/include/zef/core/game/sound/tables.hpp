// The per-level sound tables: which sound handle a cue plays, by character,
// world, enemy type, material or item kind.
//
// A sound handle is a signed 32-bit number: negative is silence, bits 16 and
// up the bank, the low 12 bits the entry in the bank. Most tables are arrays
// of handles in the console executable, read at level setup; the rest are
// built by looking the game's own sound names up in the audio table. Without
// an audio table every cue of the level is silent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/core/game/state/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::formats {
struct AudioTable;
}  // namespace zef::formats

namespace zef::core {

struct Game;

// The level's music entry: base name, section count and variants per section.
struct MusicTable {
  std::string base;
  std::uint16_t sections = 0;
  std::vector<std::uint16_t> variants;
  std::int16_t sound_index = 0;
  bool operator==(const MusicTable&) const = default;
};

// One entry of the level's enemy list handed to the sound tables.
struct LevelEnemySound {
  std::int32_t type = 0;
  std::int32_t kind = 0;
  std::string name;
};

// One entry of the level's named sound list.
struct LevelSound {
  std::string name;
  std::int16_t volume = 0;
  std::int16_t priority = 0;
};

// A level sound: volume 0 plays at 224, priority 0 at 126.
struct LevelSoundEntry {
  std::int32_t handle = -1;
  std::int16_t volume = 0;
  std::int16_t priority = 0;
  bool operator==(const LevelSoundEntry&) const = default;
};

// A start and a stop handle.
struct SoundPair {
  std::int32_t start = -1;
  std::int32_t stop = -1;
  bool operator==(const SoundPair&) const = default;
};

inline constexpr std::size_t kEnemyTypes = 45;
inline constexpr std::size_t kEnemyRows = 12;
inline constexpr std::size_t kEnemyColumns = 8;
inline constexpr std::size_t kNameVariants = 2;
inline constexpr std::size_t kNameColours = 4;
inline constexpr std::size_t kNameClasses = 17;
inline constexpr std::size_t kLiftMaterials = 6;

using HandleTable = std::vector<std::int32_t>;
using EnemyRows = std::array<std::array<std::int32_t, kEnemyColumns>, kEnemyRows>;
using PlayerNames = std::array<std::int32_t, kNameVariants * kNameColours * kNameClasses>;

// The per-level sound tables, in the executable's table order, then the
// built tables and the state the cues keep during the level.
struct SoundTables {
  HandleTable throws;  // by character number
  HandleTable pain;    // character number * 4 + 0..3
  HandleTable severe;
  HandleTable eat;  // character number * 4 + kind
  HandleTable eatsfx;
  HandleTable poison;
  HandleTable stolen;
  HandleTable dievox;
  HandleTable dmg;     // player + kind * 4
  HandleTable potion;  // kind * 5 + n
  HandleTable tile;    // world * 7 + kind
  HandleTable barrel;  // the per-world tables below are indexed by world
  HandleTable poison_barrel;
  HandleTable rotator_loop;
  HandleTable rotator_stop;
  HandleTable world_anim;  // row * 14 + world
  HandleTable barrel_explode;
  HandleTable rock;
  HandleTable leaf;
  HandleTable door;  // world * 4 + n
  HandleTable gen_die;
  HandleTable gen_hit;
  HandleTable player_pan;                                // by player
  std::array<std::int32_t, kEnemyTypes> enemy_column{};  // column of enemy_rows, by enemy type
  std::vector<LevelSoundEntry> level_sounds;
  HandleTable turbo_a;
  HandleTable turbo_b;
  HandleTable turbo_c;
  HandleTable walk;  // kind * 5 + n
  HandleTable click2;
  HandleTable click;
  HandleTable map_dot;
  HandleTable tally;
  HandleTable runes;  // rune kind - 2
  HandleTable transport;
  HandleTable world_explosion;
  HandleTable world_hit;
  HandleTable lvl_snd;
  HandleTable gwiz;
  HandleTable legend0;  // the legend tables by world - 1
  HandleTable legend1;
  HandleTable legend2;
  HandleTable legend3;
  HandleTable item_lines_13;  // by item_cursor_13
  HandleTable item_lines_10;  // by item_cursor_10
  std::uint64_t item_cursor_13 = 0;
  std::uint64_t item_cursor_10 = 0;
  float last_throttled_time = 0.0F;                        // game time of the last throttled sound
  std::shared_ptr<const formats::AudioTable> audio_table;  // absent: every sound is silent
  std::optional<MusicTable> level_music;
  std::int32_t lift_loop_on = 0;  // 1 while a lift loop plays
  std::int32_t lift_loop = 0;
  std::array<SoundPair, kLiftMaterials> lift_sounds{};
  std::set<std::int32_t> active_loops;  // the loops started and not stopped
  EnemyRows enemy_rows{};               // row, then enemy_column[type]
  PlayerNames player_names{};           // variant * 68 + colour * 17 + class
  PlayerNames player_names_short{};
  std::int32_t golem_stomp = -1;
  std::int32_t golem_born = -1;
  std::int32_t golem_swing = -1;
  std::int32_t sound_state = 0;  // not 0: announcements use the short names
  bool operator==(const SoundTables&) const = default;
};

namespace sound {

// The entry of a table at `index`, -1 when the index is negative or past its end.
std::int32_t entry(const HandleTable& table, std::int64_t index);

// The handle of the sound called `name` (first 15 characters), -1 when none is.
std::int32_t find_handle(const formats::AudioTable& table, std::string_view name);

// The level's audio table, or null when there is none.
const formats::AudioTable* audio_table(const Game& game);

// The length of a sound in 1/60 s; nothing when the handle does not resolve.
std::optional<float> resolved_length(const formats::AudioTable& table, std::int32_t handle);

// The same with -1.0 for a handle that does not resolve.
float sound_length(const formats::AudioTable& table, std::int32_t handle);

// Reads `size` bytes at `address` of the executable as little-endian words.
formats::ParseResult<HandleTable> read_exe_table(const formats::ElfFile& exe, std::uint32_t address,
                                                 std::uint32_t size);

// The handle of `name`, with the sound variant's letter in place of its 15th
// character for the codes 36, 37 and 41; -1 when it is not in the table.
std::int32_t resolve_variant_name(const formats::AudioTable& table, std::int32_t variant_code,
                                  std::string_view name);

std::expected<SoundTables, SetupError> build_tables(
    const formats::ElfFile& exe, std::shared_ptr<const formats::AudioTable> audio_table,
    std::vector<LevelEnemySound> enemies, std::int32_t variant_code, char level_letter,
    std::vector<LevelSound> sounds, std::optional<MusicTable> music);

// Looks up the lift and rotating-platform sounds; at level setup.
void resolve_elevator_sounds(Game& game);

// The music stream's file name of a section and variant.
std::string music_file_name(const MusicTable& music, std::int32_t section, std::int32_t variant);

}  // namespace sound
}  // namespace zef::core
