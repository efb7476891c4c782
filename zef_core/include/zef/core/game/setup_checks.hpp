// Small routines of level setup: checks of the start state's player records,
// the statue and generator trees added to the tree maps, the enemy load of
// the level compared with the start state's, and lists made from the level's
// enemy slots and from a console table.
//
// The player records come as hexadecimal texts (`decode_hex`). The crystal
// check and the quest-flag check read the 11,008-byte records of the players
// in play at their current level index.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/setup_models.hpp"
#include "zef/core/game/types.hpp"
#include "zef/formats/binary.hpp"
#include "zef/formats/elf.hpp"

namespace zef::core {

// One record of the "boss1_items" table.
struct BossItemRow {
  std::vector<std::uint8_t> name;  // bytes 0-15 up to the first zero byte, undecoded
  std::uint64_t word = 0;          // bytes 16-23
  std::int32_t value = 0;          // bytes 24-27
  bool operator==(const BossItemRow&) const = default;
};

inline constexpr std::size_t kBossItemRecordSize = 28;

namespace setup {

// Bytes of a hexadecimal text, two characters per byte: two digits, or '+'
// and one digit. Fails with "invalid digit found in string" for any other
// pair and with "bad hex length" for a text of odd length or one holding a
// character outside ASCII.
std::expected<std::vector<std::uint8_t>, std::string> decode_hex(std::string_view text);

// Whether the players in play have collected the level's crystals: true in
// demo mode, when a player's count at its level is negative or equals the
// executable's "MAX_CRYSTALS" maximum, or when the largest count reaches it.
std::expected<bool, SetupError> crystal_check(std::span<const std::string> players,
                                              const formats::ElfFile& exe, std::int32_t demo_mode);

// Whether some player in play has the quest flag of its current level.
std::expected<bool, std::string> quest_flag_check(std::span<const std::string> players);

// Sets both tree maps for `name` from `entry` (no "NULL1" node), replacing
// what they held.
void register_tree(TreeWords& tree_words, TreeEntries& tree_entries, const std::string& name,
                   const ModelEntry& entry);

// The statue tree `name` of enemy type `type`, if registered.
std::optional<ModelEntry> statue_entry(const EnemyModels& models, std::int32_t type,
                                       std::string_view name);

// Adds every generator tree whose name the tree maps do not hold yet, in
// the order of (enemy type, tree name); the first entry of a name wins.
void register_generators(TreeWords& tree_words, TreeEntries& tree_entries,
                         const EnemyModels& models);

// The whole 28-byte records of the "boss1_items" table; a shorter tail is ignored.
std::vector<BossItemRow> boss_item_rows(formats::Bytes bytes);

}  // namespace setup
}  // namespace zef::core
