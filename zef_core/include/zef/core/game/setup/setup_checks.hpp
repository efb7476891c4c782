// Small routines of level setup: checks of the start state's player records,
// the critter kinds of the level, the statue and generator trees added to the
// tree maps, the enemy load of the level compared with the start state's,
// and lists made from the level's enemy slots and from a console table.
//
// The player records come as hexadecimal texts (`decode_hex`). The crystal
// check and the quest-flag check read the 11,008-byte records of the players
// in play at their current level index; an index that reaches beyond the
// record is an error. A critter's kind is the kind word of the DESC record
// that one of its TYPE records names.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/setup/setup_models.hpp"
#include "zef/core/game/sound/sound.hpp"
#include "zef/core/game/state/start_state.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/core/level.hpp"
#include "zef/formats/animation.hpp"
#include "zef/formats/binary.hpp"
#include "zef/formats/critter.hpp"
#include "zef/formats/elf.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::core {

// One critter of the level: its CRITTER data and its ANIM file, if it has
// one, with the file's texture-modifier table (absent when it did not read).
struct CritterSource {
  std::string name;  // the level configuration's name of the entry
  formats::CritterData data;
  std::optional<formats::AnimFile> anim;
  std::optional<std::vector<formats::TexmodEntry>> texmods;
  std::vector<std::uint8_t> anim_bytes;  // the animation file itself, for its key tracks
  bool operator==(const CritterSource&) const = default;
};

// The level's enemy load derived from its enemy slots, with one entry per
// enemy type of the start state's table.
struct DerivedEnemyLoad {
  EnemyLoad load;
  std::uint32_t count = 0;
  bool operator==(const DerivedEnemyLoad&) const = default;
};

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

// Whether some critter's TYPE record names a DESC record of kind `kind`.
bool has_critter_kind(std::span<const CritterSource> sources, std::int16_t kind);

// The tree `name` in the ANIM file of the first critter of kind `kind`;
// nothing when that critter has no ANIM file or no such tree (later critters
// are not searched).
std::optional<ModelEntry> find_critter_tree(std::span<const CritterSource> sources,
                                            std::int16_t kind, std::string_view name);

// Adds the statue trees "GAR_STATUE", "GOL_STATUE", "DEATHSTATUE1" and
// "DEATHSTATUE2" that the level has to the tree maps.
void register_statues(TreeWords& tree_words, TreeEntries& tree_entries, const EnemyModels& models,
                      std::span<const CritterSource> sources);

// The enemy load of the level's enemy slots. When it differs from the start
// state's table, `warning` receives a text naming the differing types. Fails
// when the start state's `loaded` or `genfx` list is shorter than its `model` list.
std::expected<DerivedEnemyLoad, std::string> derive_enemy_load(const LevelEnemyList& list,
                                                               const EnemyModels& models,
                                                               const EnemyLoad& captured,
                                                               std::optional<std::string>& warning);

// For slots 0-7: the type, the subtype and the name of the WDATA enemy entry
// the slot points to (empty when it points to none).
std::vector<LevelEnemySound> enemy_slot_list(const LevelEnemyList& list,
                                             const formats::WorldData& level_data);

// For slots 0-7: the type and the text of bytes 16-23 of the WDATA enemy
// entry the slot points to (empty when it points to none).
std::vector<EnemySlotName> enemy_slot_names(const LevelEnemyList& list,
                                            const formats::WorldData& level_data);

// The whole 28-byte records of the "boss1_items" table; a shorter tail is ignored.
std::vector<BossItemRow> boss_item_rows(formats::Bytes bytes);

}  // namespace setup
}  // namespace zef::core
