/*
 * Answers setup questions about the players and gathers model, enemy and item tables for a level.
 * The two player checks share one path: decode_hex turns a player's text into record bytes, then
 * field_at locates a per-level field from the current level stored in that record. The tree
 * functions copy model entries from the enemy registry or the critter sources into two maps keyed
 * by tree name, which register_tree fills together. The remaining functions turn enemy slots and
 * raw item bytes into rows. No state is kept between calls; results leave through return values,
 * the caller's maps or the warning argument.
 */
#include "zef/core/game/setup/setup_checks.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/base/text.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::core::setup {

namespace {

// Within a player's per-level progress record: the i16 crystal count.
constexpr std::size_t kCrystalCount = 32;
// The per-level entries whose first byte holds the quest flag in bit 0.
constexpr std::size_t kQuestEntries = 6196;
constexpr std::size_t kQuestEntrySize = 14;

// Returns -1 for a character that is no hex digit, so callers test the sign.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte offset of field `index` of a table at `base` with `stride`-byte
// entries, when a field of `width` bytes there lies inside `size` bytes.
std::optional<std::size_t> field_at(std::size_t size, std::size_t base, std::uint32_t index,
                                    std::size_t stride, std::size_t width) {
  // Computed in 64 bits because the index comes from record data: a huge 32-bit index cannot wrap
  // round and pass the bounds test below. For the quest entries, level 3 gives 6196 + 3 * 14 =
  // 6238.
  const std::uint64_t offset = base + std::uint64_t{index} * stride;
  if (offset + width > size) return std::nullopt;
  return static_cast<std::size_t>(offset);
}

const std::string kLevelIndexError = "player level index beyond the player record";

// Critter records: the DESC index of a TYPE record and the kind of a DESC record.
constexpr std::size_t kTypeDesc = 80;  // i32
constexpr std::size_t kDescKind = 32;  // i16
constexpr std::int32_t kMaxDescIndex = 32'767;

// Enemy types that the enemy load leaves out.
constexpr std::int32_t kGolemStatueType = 29;
// Serves as the lookup key for the death statue trees. derive_enemy_load tests for type 29 and for
// 32 through 44, so a slot of this type does enter the load.
constexpr std::int32_t kDeathStatueType = 30;
constexpr std::int32_t kFirstBossType = 32;
constexpr std::int32_t kLastBossType = 44;
// Marks a model entry of the enemy load: slot + 256.
constexpr std::int32_t kModelSlotBase = 256;

// Critter kinds with a statue tree.
constexpr std::int16_t kGolemKind = 3;
constexpr std::int16_t kGargoyleKind = 7;

// Whether a TYPE record of `data` names a DESC record of kind `kind`.
bool names_kind(const formats::CritterData& data, std::int16_t kind) {
  for (const formats::CritterRecord& type : data.type_records) {
    // The i32 at 80 ends at byte 84, so a shorter record trips the assertion instead of counting
    // as a mismatch.
    ZEF_ASSERT(type.size() >= kTypeDesc + 4,
               "critter TYPE record of " + std::to_string(type.size()) + " bytes");
    const std::int32_t desc = ByteRecord(type).i32_at(kTypeDesc);
    // The sign test comes first because a negative index would turn into a huge value in the cast.
    // An index out of range drops just this TYPE record, and the search goes on.
    if (desc < 0 || desc > kMaxDescIndex ||
        static_cast<std::size_t>(desc) >= data.desc_records.size()) {
      continue;
    }
    const formats::CritterRecord& d = data.desc_records[static_cast<std::size_t>(desc)];
    ZEF_ASSERT(d.size() >= kDescKind + 2,
               "critter DESC record of " + std::to_string(d.size()) + " bytes");
    if (ByteRecord(d).i16_at(kDescKind) == kind) return true;
  }
  return false;
}

// The slot's WDATA enemy entry, if it points to one.
const formats::EnemyEntry* slot_entry(const LevelEnemyList& list, std::size_t slot,
                                      const formats::WorldData& level_data) {
  const LevelEnemySlot& s = list.slots[slot];
  // An absent slot and an index past the enemy list both give null. Otherwise the pointer refers
  // into level_data and must not outlive it.
  if (!s.present || s.enmy_index >= level_data.enemies.size()) return nullptr;
  return &level_data.enemies[s.enmy_index];
}

}  // namespace

// Decodes two characters per byte, high digit first, in either letter case: "1f" gives 31. Empty
// text gives an empty vector. Odd length and non-ASCII text share one error, reported before any
// digit is looked at.
std::expected<std::vector<std::uint8_t>, std::string> decode_hex(std::string_view text) {
  const bool ascii =
      std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (text.size() % 2 != 0 || !ascii) return std::unexpected("bad hex length");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int lo = hex_digit(text[i + 1]);
    // A plus sign in the high position counts as zero, so "+5" decodes to 5. In the low position
    // it is an error.
    const int hi = text[i] == '+' ? 0 : hex_digit(text[i]);
    if (hi < 0 || lo < 0) return std::unexpected("invalid digit found in string");
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

// Tells whether some present player has reached the crystal maximum for that player's own current
// level. The maximum is the second i32 of the executable's MAX_CRYSTALS symbol. A non-zero
// demo_mode answers true before the executable or any player is read.
std::expected<bool, SetupError> crystal_check(std::span<const std::string> players,
                                              const formats::ElfFile& exe, std::int32_t demo_mode) {
  if (demo_mode != 0) return true;
  const auto symbol = formats::elf::read_symbol(exe, "MAX_CRYSTALS");
  if (!symbol) return std::unexpected(SetupError{symbol.error()});
  // The i32 read at offset 4 ends at byte 8.
  if (symbol->size() < 8) return std::unexpected(SetupError{std::string("MAX_CRYSTALS")});
  const std::int32_t maximum = ByteRecord(*symbol).i32_at(4);

  std::int32_t largest = 0;
  for (const std::string& text : players) {
    auto bytes = decode_hex(text);
    if (!bytes) return std::unexpected(SetupError{std::move(bytes.error())});
    // Must precede the field reads below. Longer input is accepted here, whereas quest_flag_check
    // wants the exact size.
    if (bytes->size() < PlayerRecord::kSize) {
      return std::unexpected(SetupError{std::string("player record size")});
    }
    const ByteRecord player(*bytes);
    if (player.i32_at(player_field::kPlayState) == play_state::kAbsent) continue;
    const auto at =
        field_at(player.size(), player_field::kProgress + kCrystalCount,
                 player.u32_at(player_field::kCurrentLevel), player_field::kProgressSize, 2);
    if (!at) return std::unexpected(SetupError{kLevelIndexError});
    const std::int32_t count = player.i16_at(*at);
    // A negative count also answers true. Returning here leaves later players undecoded, so bad
    // text among them goes unreported.
    if (count < 0 || count == maximum) return true;
    largest = std::max(largest, count);
  }
  // Counts above the maximum are settled here, after all players have been read. With no present
  // player, largest is still 0 and the result is true only for a maximum of 0 or less.
  return largest >= maximum;
}

// Returns true at the first present player whose entry for the current level has bit 0 set;
// players after that one are not decoded. No players gives false.
std::expected<bool, std::string> quest_flag_check(std::span<const std::string> players) {
  for (const std::string& text : players) {
    auto bytes = decode_hex(text);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // A record of another size is passed over here, while text that fails to decode ends the check
    // with an error.
    if (bytes->size() != PlayerRecord::kSize) continue;
    const ByteRecord player(*bytes);
    if (player.i32_at(player_field::kPlayState) == play_state::kAbsent) continue;
    const auto at = field_at(player.size(), kQuestEntries,
                             player.u32_at(player_field::kCurrentLevel), kQuestEntrySize, 1);
    if (!at) return std::unexpected(kLevelIndexError);
    if ((player.u8_at(*at) & 1) != 0) return true;
  }
  return false;
}

// Replaces whatever either map holds under this name. Callers that want an existing tree to win
// must test for it first, as register_generators does. The NULL1 node is recorded as -1 because a
// ModelEntry carries no node names.
void register_tree(TreeWords& tree_words, TreeEntries& tree_entries, const std::string& name,
                   const ModelEntry& entry) {
  tree_words.insert_or_assign(name, entry.words);
  tree_entries.insert_or_assign(name, TreeEntry{.node_count = entry.node_count,
                                                .has_skeletal = entry.has_skeletal,
                                                .null1_node = -1});
}

std::optional<ModelEntry> statue_entry(const EnemyModels& models, std::int32_t type,
                                       std::string_view name) {
  const auto found = models.statue_models.find(TreeKey{type, std::string(name)});
  if (found == models.statue_models.end()) return std::nullopt;
  return found->second;
}

void register_generators(TreeWords& tree_words, TreeEntries& tree_entries,
                         const EnemyModels& models) {
  // The registry's map is ordered by type, then by the name's bytes.
  for (const auto& [key, entry] : models.generator_models) {
    // Names already present stay untouched. When two types share a generator name, the lower type
    // number wins because it is visited first.
    if (!tree_words.contains(key.second))
      register_tree(tree_words, tree_entries, key.second, entry);
  }
}

bool has_critter_kind(std::span<const CritterSource> sources, std::int16_t kind) {
  return std::ranges::any_of(sources,
                             [kind](const CritterSource& s) { return names_kind(s.data, kind); });
}

// Only the first source that names the kind is considered. If it has no animation data or lacks
// the tree, the result is empty even when a later source could supply it.
std::optional<ModelEntry> find_critter_tree(std::span<const CritterSource> sources,
                                            std::int16_t kind, std::string_view name) {
  const auto source = std::ranges::find_if(
      sources, [kind](const CritterSource& s) { return names_kind(s.data, kind); });
  if (source == sources.end() || !source->anim) return std::nullopt;
  const std::vector<formats::AnimTree>& trees = source->anim->trees;
  const auto tree =
      std::ranges::find_if(trees, [name](const formats::AnimTree& t) { return t.name == name; });
  if (tree == trees.end()) return std::nullopt;
  return model_entry(trees, static_cast<std::size_t>(tree - trees.begin()));
}

// Each statue that is found replaces an earlier entry of the same name; one that is not found
// leaves the maps as they were.
void register_statues(TreeWords& tree_words, TreeEntries& tree_entries, const EnemyModels& models,
                      std::span<const CritterSource> sources) {
  const auto add = [&](const std::string& name, const std::optional<ModelEntry>& entry) {
    if (entry) register_tree(tree_words, tree_entries, name, *entry);
  };
  add("GAR_STATUE", find_critter_tree(sources, kGargoyleKind, "GAR_STATUE"));
  // The choice depends on whether type 29 has any variant in the registry. If it has one but no
  // GOL_STATUE tree, the critter sources are not tried as a fallback.
  add("GOL_STATUE", has_enemy_type(models, kGolemStatueType)
                        ? statue_entry(models, kGolemStatueType, "GOL_STATUE")
                        : find_critter_tree(sources, kGolemKind, "GOL_STATUE"));
  add("DEATHSTATUE1", statue_entry(models, kDeathStatueType, "DEATHSTATUE1"));
  add("DEATHSTATUE2", statue_entry(models, kDeathStatueType, "DEATHSTATUE2"));
}

// Rebuilds the enemy load from the level's slots, sized like the captured table, and compares the
// two. A difference does not fail the call: it sets the warning, and the derived load is still
// returned. The warning is left unassigned when the tables agree, so the caller should pass it in
// empty.
std::expected<DerivedEnemyLoad, std::string> derive_enemy_load(
    const LevelEnemyList& list, const EnemyModels& models, const EnemyLoad& captured,
    std::optional<std::string>& warning) {
  const std::size_t n = captured.model.size();
  // The comparison below indexes all three captured vectors up to n, so shorter ones are refused
  // up front.
  if (captured.loaded.size() < n || captured.genfx.size() < n) {
    return std::unexpected("enemy_load: loaded and genfx need an entry for every model entry");
  }
  EnemyLoad derived{.model = std::vector<std::int32_t>(n, -1),
                    .loaded = std::vector<std::int32_t>(n, 0),
                    .genfx = std::vector<std::int32_t>(n, 0)};
  for (std::size_t s = 0; s < kLevelEnemySlots; ++s) {
    const std::int32_t t = list.types[s];
    // Negative types are rejected before the cast to an unsigned index. Types at or beyond n have
    // no entry in the table.
    if (t < 0 || t == kGolemStatueType || (t >= kFirstBossType && t <= kLastBossType) ||
        static_cast<std::size_t>(t) >= n) {
      continue;
    }
    const auto i = static_cast<std::size_t>(t);
    if (has_enemy_type(models, t)) {
      // Slot 5 stores 5 + 256 = 261. If two slots hold the same type, the later slot overwrites
      // the earlier one.
      derived.model[i] = static_cast<std::int32_t>(s) + kModelSlotBase;
      derived.genfx[i] = 1;
    }
    // Set even when the registry has no model for the type; model then stays -1 and genfx 0.
    derived.loaded[i] = list.subtypes[s];
  }

  std::string differing;
  for (std::size_t i = 0; i < n; ++i) {
    // Model entries are compared by sign only, so a different slot number is no difference. The
    // other two columns must match exactly.
    if ((derived.model[i] < 0) != (captured.model[i] < 0) ||
        derived.loaded[i] != captured.loaded[i] || derived.genfx[i] != captured.genfx[i]) {
      if (!differing.empty()) differing += ", ";
      differing += std::to_string(i);
    }
  }
  if (!differing.empty()) {
    warning = "derived enemy_load differs from the captured G1 table for types [" + differing +
              "] (no package supplied, or another level)";
  }
  return DerivedEnemyLoad{.load = std::move(derived), .count = static_cast<std::uint32_t>(n)};
}

// Gives one row per slot, including empty ones, so a row's position equals its slot number. A slot
// without a WDATA entry has an empty name.
std::vector<LevelEnemySound> enemy_slot_list(const LevelEnemyList& list,
                                             const formats::WorldData& level_data) {
  std::vector<LevelEnemySound> rows;
  for (std::size_t s = 0; s < kLevelEnemySlots; ++s) {
    const formats::EnemyEntry* entry = slot_entry(list, s, level_data);
    rows.push_back(LevelEnemySound{.type = list.types[s],
                                   .kind = list.subtypes[s],
                                   .name = entry ? entry->name : std::string()});
  }
  return rows;
}

std::vector<EnemySlotName> enemy_slot_names(const LevelEnemyList& list,
                                            const formats::WorldData& level_data) {
  std::vector<EnemySlotName> rows;
  for (std::size_t s = 0; s < kLevelEnemySlots; ++s) {
    std::string name;
    if (const formats::EnemyEntry* entry = slot_entry(list, s, level_data)) {
      // The name field is bytes 16 to 23 of the raw entry and ends at the first zero byte. A name
      // that fills all eight bytes has no terminator, which is why the search is bounded by the
      // field.
      const auto field = std::span<const std::uint8_t>(entry->raw).subspan(16, 8);
      name = utf8_lossy(std::span(field.begin(), std::ranges::find(field, std::uint8_t{0})));
    }
    rows.push_back(EnemySlotName{.type = list.types[s], .name = std::move(name)});
  }
  return rows;
}

std::vector<BossItemRow> boss_item_rows(formats::Bytes bytes) {
  std::vector<BossItemRow> rows;
  rows.reserve(bytes.size() / kBossItemRecordSize);
  // The subtraction cannot wrap, since at only advances past a whole record that was present. A
  // partial record at the end is ignored.
  for (std::size_t at = 0; bytes.size() - at >= kBossItemRecordSize; at += kBossItemRecordSize) {
    const ByteRecord rec(bytes.subspan(at, kBossItemRecordSize));
    const auto name = rec.range(0, 16);
    const auto end = std::ranges::find(name, std::uint8_t{0});
    // The word at 16 forms the low half and the one at 20 the high half: 1 and 2 give 0x200000001.
    // The widening must come before the shift, because shifting a 32-bit value by 32 is undefined.
    const std::uint64_t word = rec.u32_at(16) | (std::uint64_t{rec.u32_at(20)} << 32);
    rows.push_back(BossItemRow{.name = std::vector<std::uint8_t>(name.begin(), end),
                               .word = word,
                               .value = rec.i32_at(24)});
  }
  return rows;
}

}  // namespace zef::core::setup
