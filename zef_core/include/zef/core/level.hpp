// Level parameters: what level setup derives from a level's WDATA entry.
//
// The level's enemy list names the enemy types (with subtypes) the level can
// spawn: six slots from the level's ENMY indexes, a filler ghost type for
// ordinary levels outside the tower, and a table from subtype to type. The
// scaled level record is a copy of the level's 268-byte LEVL record whose
// tuning floats are multiplied by the difficulty multiplier that the console
// executable keeps in "diff_mul_tab.15"; it becomes the game state's current
// level record. Every float step goes through ps2fpu.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/errors.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::core {

inline constexpr std::size_t kLevelEnemySlots = 8;

struct LevelEnemySlot {
  bool present = false;
  std::uint32_t enmy_index = 0;  // the ENMY entry the slot came from, when present
  bool operator==(const LevelEnemySlot&) const = default;
};

struct LevelEnemyList {
  std::array<LevelEnemySlot, kLevelEnemySlots> slots{};  // only slots 0-5 can be present
  std::array<std::int32_t, kLevelEnemySlots> types{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<std::int32_t, kLevelEnemySlots> subtypes{};
  // For subtypes 0-7: the type of the last of slots 0-5 with that subtype.
  std::array<std::int32_t, kLevelEnemySlots> type_by_subtype{-1, -1, -1, -1, -1, -1, -1, -1};
  bool operator==(const LevelEnemyList&) const = default;
};

namespace level {

// Byte offsets of the level record that level setup and the game logic use.
inline constexpr std::size_t kFlagsByte = 0;     // bit 0 cleared by scaling
inline constexpr std::size_t kScaledMarker = 6;  // u16, non-zero once scaled
inline constexpr std::size_t kStartWords = 204;  // five u32 at 204 ... 220
inline constexpr std::size_t kStartWordCount = 5;

// The enemy type of the filler slot and its subtype.
inline constexpr std::int32_t kFillerType = 30;
inline constexpr std::int32_t kFillerSubtype = 6;

// The level's enemy list from its ENMY indexes. Only whether `world` is the
// tower world matters; `mode_950` below 2 keeps only subtype-2 slots.
std::expected<LevelEnemyList, std::string> enemy_list(std::span<const formats::EnemyEntry> enemies,
                                                      const formats::LevelEntry& entry,
                                                      std::int32_t world, std::int32_t mode_950);

// The default subtype of an enemy type (0 for types without one).
std::int32_t enemy_subtype(std::int32_t type);

// A copy of the entry's record scaled by the multiplier of `difficulty` in
// the executable's "diff_mul_tab.15".
std::expected<ByteRecord, std::string> scaled_level_record(const formats::LevelEntry& entry,
                                                           const formats::ElfFile& exe,
                                                           std::int32_t difficulty);

// Scales a level record in place, once: a record already marked scaled only
// loses bit 0 of its first byte. On failure the fields already processed stay
// changed.
std::expected<void, UnsupportedNumericDomain> apply_difficulty(ByteRecord& record,
                                                               float multiplier);

// The five start words at bytes 204 ... 220 of a level record.
std::array<std::uint32_t, kStartWordCount> start_words(const ByteRecord& record);

}  // namespace level
}  // namespace zef::core
