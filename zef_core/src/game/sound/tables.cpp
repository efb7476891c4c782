// Building the per-level sound tables: the executable's handle arrays, then
// the player names, the enemy rows and the level sounds found by name.

#include "zef/core/game/sound/tables.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zef/core/game/state/game.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::core::sound {

namespace {

// Builds the handle tables that the rest of the sound code indexes, and offers the lookups on
// them. build_tables first copies fixed arrays out of the executable, then composes names for
// players, enemies and level sounds and resolves them against the audio table. A missing name, row
// or index is -1 throughout, so callers can pass a failed lookup on and test for a negative
// handle. Without an audio table the executable arrays and music are still returned, but every
// handle found by name stays -1.
constexpr std::size_t kWordSize = 4;

// The executable tables, in the order they are read.
struct ExeTable {
  // A pointer to member lets one loop in build_tables fill every table.
  HandleTable SoundTables::*field;
  std::uint32_t address;
  // The size is in bytes, four to a handle, so 32 means eight handles.
  std::uint32_t size;
};

constexpr std::array kExeTables{
    ExeTable{&SoundTables::throws, 0x0023'D0C0, 32},
    ExeTable{&SoundTables::pain, 0x0023'CF00, 128},
    ExeTable{&SoundTables::severe, 0x0023'CF80, 32},
    ExeTable{&SoundTables::eat, 0x0023'CFA0, 128},
    ExeTable{&SoundTables::eatsfx, 0x0023'D020, 32},
    ExeTable{&SoundTables::poison, 0x0023'D040, 32},
    ExeTable{&SoundTables::stolen, 0x0023'D060, 32},
    ExeTable{&SoundTables::dievox, 0x0023'D228, 32},
    ExeTable{&SoundTables::dmg, 0x0023'D1D8, 80},
    ExeTable{&SoundTables::potion, 0x0023'D3D0, 40},
    ExeTable{&SoundTables::tile, 0x0023'D248, 392},
    ExeTable{&SoundTables::barrel, 0x0023'D450, 56},
    ExeTable{&SoundTables::poison_barrel, 0x0023'D488, 56},
    ExeTable{&SoundTables::rotator_loop, 0x0023'D568, 56},
    ExeTable{&SoundTables::rotator_stop, 0x0023'D5A0, 56},
    ExeTable{&SoundTables::world_anim, 0x0023'D5D8, 112},
    ExeTable{&SoundTables::barrel_explode, 0x0023'D4C0, 56},
    ExeTable{&SoundTables::rock, 0x0023'D4F8, 56},
    ExeTable{&SoundTables::leaf, 0x0023'D530, 56},
    ExeTable{&SoundTables::door, 0x0023'D6B8, 224},
    ExeTable{&SoundTables::gen_die, 0x0023'DB70, 56},
    ExeTable{&SoundTables::gen_hit, 0x0023'DBA8, 56},
    ExeTable{&SoundTables::player_pan, 0x0023'CCC0, 20},
    ExeTable{&SoundTables::turbo_a, 0x0023'D0E0, 128},
    ExeTable{&SoundTables::turbo_b, 0x0023'D160, 32},
    ExeTable{&SoundTables::turbo_c, 0x0023'D180, 32},
    ExeTable{&SoundTables::walk, 0x0023'D3F8, 40},
    ExeTable{&SoundTables::click2, 0x0023'D428, 8},
    ExeTable{&SoundTables::click, 0x0023'D420, 8},
    ExeTable{&SoundTables::map_dot, 0x0023'CE30, 56},
    ExeTable{&SoundTables::tally, 0x0023'CE68, 56},
    ExeTable{&SoundTables::runes, 0x0023'CEA0, 44},
    ExeTable{&SoundTables::transport, 0x0023'DAC8, 56},
    ExeTable{&SoundTables::world_explosion, 0x0023'DB00, 56},
    ExeTable{&SoundTables::world_hit, 0x0023'DB38, 56},
    ExeTable{&SoundTables::lvl_snd, 0x0023'D7C8, 576},
    ExeTable{&SoundTables::gwiz, 0x0023'DBE0, 352},
    ExeTable{&SoundTables::legend0, 0x0023'DA08, 48},
    ExeTable{&SoundTables::legend1, 0x0023'DA38, 48},
    ExeTable{&SoundTables::legend2, 0x0023'DA68, 48},
    ExeTable{&SoundTables::legend3, 0x0023'DA98, 48},
    ExeTable{&SoundTables::item_lines_13, 0x0023'DDA0, 16},
    ExeTable{&SoundTables::item_lines_10, 0x0023'DDB8, 16},
};

// The order of the colour and class codes fixes the layout of player_names, so reordering them
// moves every entry.
constexpr std::array<std::string_view, kNameColours> kColourCodes{"YEL", "BLU", "RED", "GRE"};
constexpr std::array<std::string_view, kNameClasses> kClassCodes{
    "WAR", "VAL", "WIZ", "ARC", "DWF", "KNI", "SOR", "JES", "MIN",
    "FAL", "JAC", "TIG", "OGR", "UNI", "MED", "HYE", "SUM"};

// The enemy list's entries that get a column, and the kinds that keep theirs unused.
constexpr std::size_t kMaxEnemyEntries = kEnemyColumns;
constexpr std::int32_t kSkippedKindA = 5;
constexpr std::int32_t kSkippedKindB = 9;
constexpr std::int32_t kLastPlainKind = 9;  // kinds above it take the second hit variant

// Sound variant codes with their letters in place of the 15th name character.
constexpr std::int32_t kVariantC = 36;
constexpr std::int32_t kVariantD = 37;
constexpr std::int32_t kVariantB = 41;
// The first 14 characters are kept and the variant letter follows them.
constexpr std::size_t kVariantStem = 14;

constexpr std::int32_t kGolemType = 29;
constexpr std::int32_t kOneVariantType = 27;

bool two_hit_type(std::int32_t type) {
  static constexpr std::array kTypes{1,  2,  4,  5,  7,  8,  10, 11, 13,
                                     14, 16, 17, 19, 20, 23, 24, 25, 26};
  return std::ranges::find(kTypes, type) != kTypes.end();
}

// These types are all in two_hit_type as well, which matters because enemy_names asks only inside
// that branch.
bool biting_type(std::int32_t type) {
  static constexpr std::array kTypes{2, 8, 17, 19, 24, 25};
  return std::ranges::find(kTypes, type) != kTypes.end();
}

// The base names, hit mode and words of one enemy entry's sound names.
struct EnemyNames {
  std::string first;
  std::string second;
  // Mode 0 has one unnumbered hit sound, mode 1 adds numbered hits for the second name, and mode 2
  // has only the numbered ones.
  int hit_mode = 0;
  std::string_view death = "DIE";
  // Left empty, it keeps both attack rows of the column at -1.
  std::string_view attack;
};

// The first and second names fill paired rows of the enemy table, and are equal when an enemy has
// no separate variants.
EnemyNames enemy_names(const LevelEnemySound& e, std::int32_t variant_code, char letter) {
  EnemyNames n;
  if (two_hit_type(e.type)) {
    // For type 1, kind 3 and name "GRU", a negative variant code gives "GRU1" and "GRU2"; code 36
    // gives "GRU2" for both.
    const bool two_variants = e.kind <= kLastPlainKind && variant_code < 0;
    n.first = e.name + (two_variants ? "1" : "2");
    n.second = e.name + "2";
    n.hit_mode = two_variants ? 1 : 2;
    if (biting_type(e.type)) n.attack = "BITE";
    if (e.type == 11) n.attack = "STRIKE";
  } else if (e.type == kOneVariantType) {
    n.first = n.second = e.name + "1";
  } else if (e.type == kGolemType) {
    n.first = n.second = std::string("GOL") + letter;
    n.death = "KILL";
  } else {
    n.first = n.second = e.name;
    n.attack = "BITE";
  }
  return n;
}

// Rows 0 to 3 hold deaths, 4 to 9 hits and 10 to 11 attacks. Rows that a mode does not write keep
// the -1 that build_tables put there, so the fill must come first.
void fill_enemy_column(SoundTables& t, const formats::AudioTable& audio, std::int32_t variant_code,
                       std::size_t column, const EnemyNames& n) {
  const auto look = [&](const std::string& base, std::string_view tail) {
    return resolve_variant_name(audio, variant_code, "S_" + base + std::string(tail));
  };
  const std::string death = std::string(n.death);
  auto& rows = t.enemy_rows;
  rows[0][column] = look(n.first, death + "CLOSE");
  rows[1][column] = look(n.second, death + "CLOSE");
  rows[2][column] = look(n.first, death + "FAR");
  rows[3][column] = look(n.second, death + "FAR");
  // In mode 2 the first name has no plain hit sound, so rows 4 and 5 stay -1.
  if (n.hit_mode <= 1) {
    rows[4][column] = look(n.first, "HITCLOSE");
    rows[5][column] = look(n.first, "HITFAR");
  }
  if (n.hit_mode == 0) {
    // Both hit slots share one handle, so a caller that picks either still finds the sound.
    rows[6][column] = rows[7][column] = look(n.second, "HITCLOSE");
    rows[8][column] = rows[9][column] = look(n.second, "HITFAR");
  } else {
    rows[6][column] = look(n.second, "HIT1CLOSE");
    rows[7][column] = look(n.second, "HIT2CLOSE");
    rows[8][column] = look(n.second, "HIT1FAR");
    rows[9][column] = look(n.second, "HIT2FAR");
  }
  if (!n.attack.empty()) {
    rows[10][column] = look(n.first, n.attack);
    rows[11][column] = look(n.second, n.attack);
  }
}

void build_player_names(SoundTables& t, const formats::AudioTable& audio) {
  for (std::size_t colour = 0; colour < kNameColours; ++colour) {
    for (std::size_t cls = 0; cls < kNameClasses; ++cls) {
      const std::string stem =
          "S_" + std::string(kColourCodes[colour]) + std::string(kClassCodes[cls]);
      for (std::size_t variant = 0; variant < kNameVariants; ++variant) {
        // The variant is the outermost index, then colour, then class. With 4 colours and 17
        // classes, variant 1, colour 2 and class 3 give 68 + 34 + 3 = 105, the slot of S_REDARC2.
        const std::size_t at = variant * kNameColours * kNameClasses + colour * kNameClasses + cls;
        const std::string number = std::to_string(variant + 1);
        t.player_names[at] = find_handle(audio, stem + number);
        t.player_names_short[at] = find_handle(audio, stem + number + "S");
      }
    }
  }
}

// A column is the entry's position in the enemy list, so skipped entries leave a gap instead of
// shifting later ones. If a type occurs twice, enemy_column keeps the later entry's value.
void build_enemy_sounds(SoundTables& t, const formats::AudioTable& audio,
                        const std::vector<LevelEnemySound>& enemies, std::int32_t variant_code,
                        char letter) {
  const std::size_t count = std::min(enemies.size(), kMaxEnemyEntries);
  for (std::size_t column = 0; column < count; ++column) {
    const LevelEnemySound& e = enemies[column];
    // Negative types must go here, before the cast to an unsigned index below.
    if (e.kind == kSkippedKindA || e.kind == kSkippedKindB || e.type < 0) continue;
    // A type without a slot in enemy_column could never be looked up.
    if (static_cast<std::size_t>(e.type) >= kEnemyTypes) continue;
    // An entry without a name maps its type to -1, so lookups by type find no column.
    t.enemy_column[static_cast<std::size_t>(e.type)] =
        e.name.empty() ? -1 : static_cast<std::int32_t>(column);
    if (e.type == kGolemType) {
      // Golem names carry the level letter instead of the entry's name: letter D gives
      // S_GOLDSTOMP.
      const std::string golem = std::string("S_GOL") + letter;
      t.golem_stomp = find_handle(audio, golem + "STOMP");
      t.golem_born = find_handle(audio, golem + "BORN");
      t.golem_swing = find_handle(audio, golem + "SWING");
    }
    fill_enemy_column(t, audio, variant_code, column, enemy_names(e, variant_code, letter));
  }
}

}  // namespace

std::int32_t find_handle(const formats::AudioTable& table, std::string_view name) {
  const std::optional<std::uint32_t> h = formats::audio::find_sound(table, name);
  // The cast keeps the handle's bits unchanged.
  return h ? std::bit_cast<std::int32_t>(*h) : -1;
}

// The wide signed index lets callers pass a computed value unchecked; anything outside the table
// yields -1.
std::int32_t entry(const HandleTable& table, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= table.size()) return -1;
  return table[static_cast<std::size_t>(index)];
}

const formats::AudioTable* audio_table(const Game& game) {
  return game.sound.tables ? game.sound.tables->audio_table.get() : nullptr;
}

// The upper half of the handle is the bank and the low 12 bits the sound within it. Handle
// 0x00020005 with first_sound 40 in bank 2 reads sounds[45], and a stored length of 1.5 becomes 90
// ticks.
std::optional<float> resolved_length(const formats::AudioTable& table, std::int32_t handle) {
  if (handle < 0) return std::nullopt;
  const auto bank = static_cast<std::size_t>(handle >> 16);
  if (bank >= table.banks.size()) return std::nullopt;
  const std::size_t index =
      std::size_t{table.banks[bank].first_sound} + static_cast<std::size_t>(handle & 0xFFF);
  if (index >= table.sounds.size()) return std::nullopt;
  return table.sounds[index].length * 60.0F;
}

// Here -1 stands for an unknown length, for callers that want a plain number.
float sound_length(const formats::AudioTable& table, std::int32_t handle) {
  return resolved_length(table, handle).value_or(-1.0F);
}

formats::ParseResult<HandleTable> read_exe_table(const formats::ElfFile& exe, std::uint32_t address,
                                                 std::uint32_t size) {
  formats::ParseResult<formats::Bytes> bytes = formats::elf::read_at(exe, address, size);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The division drops any trailing bytes that do not make a whole word.
  HandleTable words(bytes->size() / kWordSize);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::array<std::uint8_t, kWordSize> raw{};
    std::memcpy(raw.data(), bytes->data() + i * kWordSize, kWordSize);
    // Bytes are joined lowest first whatever the host's order, so 10 02 00 00 reads as 0x210.
    words[i] = static_cast<std::int32_t>(std::uint32_t{raw[0]} | std::uint32_t{raw[1]} << 8 |
                                         std::uint32_t{raw[2]} << 16 | std::uint32_t{raw[3]} << 24);
  }
  return words;
}

// Code 36 turns "S_GOLDKILLCLOSE" into "S_GOLDKILLCLOSC". A shorter name is kept whole and gains
// the letter, so "S_GRU2HITFAR" becomes "S_GRU2HITFARC". Other codes look the name up unchanged.
std::int32_t resolve_variant_name(const formats::AudioTable& table, std::int32_t variant_code,
                                  std::string_view name) {
  char letter = 0;
  if (variant_code == kVariantC) letter = 'C';
  if (variant_code == kVariantD) letter = 'D';
  if (variant_code == kVariantB) letter = 'B';
  if (letter == 0) return find_handle(table, name);
  return find_handle(table, std::string(name.substr(0, kVariantStem)) + letter);
}

std::expected<SoundTables, SetupError> build_tables(
    const formats::ElfFile& exe, std::shared_ptr<const formats::AudioTable> audio_table,
    std::vector<LevelEnemySound> enemies, std::int32_t variant_code, char level_letter,
    std::vector<LevelSound> sounds, std::optional<MusicTable> music) {
  SoundTables t;
  for (const ExeTable& e : kExeTables) {
    formats::ParseResult<HandleTable> words = read_exe_table(exe, e.address, e.size);
    // The first unreadable table ends the build, so no partly filled result gets out.
    if (!words) return std::unexpected(SetupError{std::move(words.error())});
    t.*e.field = std::move(*words);
  }
  // These fills come before the early return and the builders, since both rely on -1 meaning not
  // found.
  t.enemy_column.fill(-1);
  for (auto& row : t.enemy_rows) row.fill(-1);
  t.player_names.fill(-1);
  t.player_names_short.fill(-1);
  t.level_music = std::move(music);
  if (!audio_table) return t;

  build_player_names(t, *audio_table);
  build_enemy_sounds(t, *audio_table, enemies, variant_code, level_letter);
  t.level_sounds.reserve(sounds.size());
  for (const LevelSound& s : sounds) {
    // A sound whose name is not found still takes a slot with handle -1, which keeps level_sounds
    // in step with the input list.
    t.level_sounds.push_back(
        {.handle = find_handle(*audio_table, s.name), .volume = s.volume, .priority = s.priority});
  }
  // The pointer is moved last because the lookups above still read through it.
  t.audio_table = std::move(audio_table);
  return t;
}

}  // namespace zef::core::sound
