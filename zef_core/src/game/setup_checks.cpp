/*
 * Two kinds of work meet here: checks on player records that arrive as hex text, and the filling
 * of model and boss-item tables from parsed data. Both checks run each string through decode_hex,
 * skip players whose play state is absent, and use field_at to find the field for the player's
 * current level, so that an index past the record becomes an error and not a read outside the
 * buffer. They go through the players in order and can return early, which means a bad string
 * after the deciding player goes unreported. The registration functions keep the word map and the
 * entry map in step by writing both under the same name.
 */
#include "zef/core/game/setup_checks.hpp"

#include <algorithm>

#include "zef/core/game/players.hpp"
#include "zef/core/game/record.hpp"

namespace zef::core::setup {

namespace {

// Within a player's per-level progress record: the i16 crystal count.
constexpr std::size_t kCrystalCount = 24;
// The per-level entries whose first byte holds the quest flag in bit 0.
constexpr std::size_t kQuestEntries = 6196;
constexpr std::size_t kQuestEntrySize = 14;

// Accepts both letter cases; -1 marks a character that is no hex digit, and decode_hex tests for
// it before combining digits.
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
  // The index comes straight from a player record, so the product is formed in 64 bits where it
  // cannot wrap. With base 6196, stride 14 and index 3 the offset is 6238.
  const std::uint64_t offset = base + std::uint64_t{index} * stride;
  // Counting the width rejects a field that starts inside the record but ends past it. A stored
  // index of -1 reads as 4294967295 and fails here too.
  if (offset + width > size) return std::nullopt;
  return static_cast<std::size_t>(offset);
}

const std::string kLevelIndexError = "player level index beyond the player record";

}  // namespace

// Two characters make one byte, high digit first: "1f" gives 1 * 16 + 15 = 31. Empty text is valid
// and gives an empty vector, so callers must check the size themselves.
std::expected<std::vector<std::uint8_t>, std::string> decode_hex(std::string_view text) {
  const bool ascii =
      std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Non-ASCII text is reported as a length error, even when its byte count is even.
  if (text.size() % 2 != 0 || !ascii) return std::unexpected("bad hex length");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int lo = hex_digit(text[i + 1]);
    // A plus sign is accepted as the high digit and counts as 0, so "+5" decodes to 5 while "5+"
    // fails on its low digit.
    const int hi = text[i] == '+' ? 0 : hex_digit(text[i]);
    if (hi < 0 || lo < 0) return std::unexpected("invalid digit found in string");
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

// True in any non-zero demo mode, before the symbol or the players are looked at. Otherwise the
// result is true once one present player's count for their current level reaches the maximum.
std::expected<bool, SetupError> crystal_check(std::span<const std::string> players,
                                              const formats::ElfFile& exe, std::int32_t demo_mode) {
  if (demo_mode != 0) return true;
  const auto symbol = formats::elf::read_symbol(exe, "MAX_CRYSTALS");
  if (!symbol) return std::unexpected(SetupError{symbol.error()});
  // The maximum is the i32 at offset 4, so the symbol must hold at least 8 bytes.
  if (symbol->size() < 8) return std::unexpected(SetupError{std::string("MAX_CRYSTALS")});
  const std::int32_t maximum = ByteRecord(*symbol).i32_at(4);

  // Starting at 0 means that with no present player the result is true only for a maximum of 0 or
  // less.
  std::int32_t largest = 0;
  for (const std::string& text : players) {
    auto bytes = decode_hex(text);
    if (!bytes) return std::unexpected(SetupError{std::move(bytes.error())});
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
    // A negative count passes at once, as does an exact match. A count above the maximum passes
    // through the final comparison: with a maximum of 50 and counts 20 and 60, largest ends as 60
    // and the result is true.
    if (count < 0 || count == maximum) return true;
    largest = std::max(largest, count);
  }
  return largest >= maximum;
}

std::expected<bool, std::string> quest_flag_check(std::span<const std::string> players) {
  for (const std::string& text : players) {
    auto bytes = decode_hex(text);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // A record of the wrong size is passed over here, whereas crystal_check reports a short one as
    // an error. Text that fails to decode is still an error in both.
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

// Replaces whatever either map already holds under the name; callers that must keep an earlier
// entry have to test for it first, as register_generators does.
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
    // The first entry for a name wins: if two types share a name, the lower type is registered,
    // and a tree already present before the call is kept.
    if (!tree_words.contains(key.second))
      register_tree(tree_words, tree_entries, key.second, entry);
  }
}

std::vector<BossItemRow> boss_item_rows(formats::Bytes bytes) {
  std::vector<BossItemRow> rows;
  rows.reserve(bytes.size() / kBossItemRecordSize);
  // The offset grows only after a whole record was found to remain, so the unsigned subtraction
  // cannot wrap. A trailing partial record is ignored.
  for (std::size_t at = 0; bytes.size() - at >= kBossItemRecordSize; at += kBossItemRecordSize) {
    const ByteRecord rec(bytes.subspan(at, kBossItemRecordSize));
    const auto name = rec.range(0, 16);
    // The name ends at its first zero byte; without one, all 16 bytes are the name.
    const auto end = std::ranges::find(name, std::uint8_t{0});
    // The low half is stored first: 1 at offset 16 and 2 at offset 20 give 0x200000001.
    const std::uint64_t word = rec.u32_at(16) | (std::uint64_t{rec.u32_at(20)} << 32);
    rows.push_back(BossItemRow{.name = std::vector<std::uint8_t>(name.begin(), end),
                               .word = word,
                               .value = rec.i32_at(24)});
  }
  return rows;
}

}  // namespace zef::core::setup
