/*
 * Helpers that turn stored bytes and game records into the values a session works with: a player's
 * look, package names, hint lines, save regions and words from the player records. They keep no
 * state, and their results are new containers or values. Readers of raw blocks take little-endian
 * data and drop an incomplete tail, and the save readers report a failure as an empty optional.
 */
#include "zef/client/session/session_helpers.hpp"

#include <algorithm>
#include <cstring>

#include "zef/base/fault.hpp"
#include "zef/client/scene/character_model.hpp"

namespace zef::play {
namespace {

// These are byte offsets into a player record. Progress records are 180 bytes each, so one holds
// 90 two-byte words.
constexpr std::size_t kColourWord = 4;
constexpr std::size_t kClassWord = 12;
constexpr std::size_t kVariantWord = 260;
constexpr std::size_t kLevelWord = 10944;
constexpr std::size_t kWord10964 = 10964;
constexpr std::size_t kProgressBase = 3338;
constexpr std::size_t kProgressRecordSize = 180;

constexpr std::uint32_t kLastTieredClass = 7;
constexpr std::int32_t kLastTier = 9;

constexpr std::uint32_t kFirstCardSlot = 1;  // save slot of card slot 0
constexpr std::uint32_t kHostSlots = 8;

// The span must hold at least four bytes. The bytes 78 56 34 12 give 0x12345678; widening them
// first keeps the top shift unsigned.
std::uint32_t le_u32(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void check_player_range(std::size_t first, std::size_t last) {
  // The end is exclusive, so 0 to 4 covers the four players and an equal pair is a valid empty
  // range.
  ZEF_ASSERT(first <= last && last <= 4, "a player slot range within 0..4");
}

}  // namespace

PlayerAppearance player_appearance(const core::PlayerRecord& player) {
  const std::uint32_t klass = player.u32_at(kClassWord);
  const std::uint32_t variant = player.u32_at(kVariantWord);
  std::uint32_t tier = 0;
  // Classes above 7 and non-zero variants stay at tier 0 whatever their level.
  if (klass <= kLastTieredClass && variant == 0) {
    // One tier per ten levels: 37 gives 3, and 250 gives 25, which is cut to 9. The word is read
    // as signed so that a negative level becomes 0 instead of a huge tier.
    const std::int32_t level_tier = player.i32_at(kLevelWord) / 10;
    tier = static_cast<std::uint32_t>(std::clamp(level_tier, 0, kLastTier));
  }
  // Colour and class are capped at their last known values, while the variant is passed on as
  // stored.
  const std::uint32_t colour = std::min(player.u32_at(kColourWord), static_cast<std::uint32_t>(kLastColour));
  return {colour, std::min(klass, kLastClass), tier, variant};
}

std::vector<std::string> level_package_names(std::span<const std::string> items,
                                             std::span<const std::string> packages,
                                             std::span<const CritterEntry> critters) {
  // The three fixed packages come first, then items, packages and critter libraries. Repeated
  // names are kept.
  std::vector<std::string> names = {"POWERUPS", "WEAPONS", "STATIC"};
  names.insert(names.end(), items.begin(), items.end());
  names.insert(names.end(), packages.begin(), packages.end());
  for (const CritterEntry& critter : critters) {
    if (critter.lib) names.push_back(*critter.lib);
  }
  return names;
}

std::vector<std::vector<std::string>> hint_lines(const formats::TextRom& rom,
                                                 std::span<const std::string> names) {
  std::vector<std::vector<std::string>> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    // A name gets its entry before the lookup, so the result lines up with the names even when one
    // has no text.
    std::vector<std::string>& lines = out.emplace_back();
    for (const std::uint32_t index : formats::textrom::find_list(rom, name)) {
      if (index >= rom.definitions.size()) continue;
      // Each line is a copy, so removing the carriage returns leaves the text ROM as it was.
      for (std::string line : rom.definitions[index].lines) {
        std::erase(line, '\r');
        lines.push_back(std::move(line));
      }
    }
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> split_records(std::span<const std::uint8_t> block,
                                                     std::size_t size) {
  // A size of zero would never advance the loop.
  ZEF_ASSERT(size > 0, "records of at least one byte");
  std::vector<std::vector<std::uint8_t>> records;
  // The position never passes the end, so the unsigned subtraction cannot wrap. Ten bytes in
  // records of four give two records, and the last two bytes are dropped.
  for (std::size_t at = 0; block.size() - at >= size; at += size) {
    const auto record = block.subspan(at, size);
    records.emplace_back(record.begin(), record.end());
  }
  return records;
}

std::optional<std::vector<std::uint8_t>> load_card_slot(const core::SaveStore& store,
                                                        std::uint32_t card_slot) {
  // The largest card slot would wrap round to save slot 0 when the offset is added.
  if (card_slot > UINT32_MAX - kFirstCardSlot) return std::nullopt;
  const auto loaded = core::save::load_slot(store, kFirstCardSlot + card_slot);
  if (!loaded) return std::nullopt;
  auto region = core::save::check_region(loaded->envelope);
  // A slot that cannot be loaded and one whose region fails its check look the same to the caller.
  if (!region) return std::nullopt;
  return std::move(*region);
}

std::array<std::optional<std::vector<std::uint8_t>>, 8> host_save_slots(
    const core::SaveStore& store) {
  std::array<std::optional<std::vector<std::uint8_t>>, kHostSlots> slots;
  // Card slots 0 to 7 are save slots 1 to 8. One that fails leaves just its own entry empty.
  for (std::uint32_t i = 0; i < kHostSlots; ++i) slots[i] = load_card_slot(store, i);
  return slots;
}

std::vector<std::uint32_t> le_words(std::span<const std::uint8_t> block) {
  std::vector<std::uint32_t> words;
  words.reserve(block.size() / 4);
  for (std::size_t at = 0; block.size() - at >= 4; at += 4) {
    words.push_back(le_u32(block.subspan(at, 4)));
  }
  return words;
}

std::vector<std::uint16_t> progress_words(const core::Game& game, std::size_t record,
                                          std::size_t first, std::size_t last) {
  std::vector<std::uint16_t> words;
  const core::PlayerRecord& player = game.players[0];
  // Reads the first player's record only. For record 1 and word 2 the offset is 3338 + 180 + 4 =
  // 3522. An empty or reversed range gives no words.
  for (std::size_t k = first; k < last; ++k) {
    words.push_back(player.u16_at(kProgressBase + kProgressRecordSize * record + 2 * k));
  }
  return words;
}

std::vector<std::uint32_t> player_word_10964(const core::Game& game, std::size_t first,
                                             std::size_t last) {
  check_player_range(first, last);
  std::vector<std::uint32_t> words;
  for (std::size_t p = first; p < last; ++p) words.push_back(game.players[p].u32_at(kWord10964));
  return words;
}

std::vector<std::int32_t> player_play_states(const core::Game& game, std::size_t first,
                                             std::size_t last) {
  check_player_range(first, last);
  std::vector<std::int32_t> states;
  // The result starts at the first requested player, so entry 0 belongs to player `first`, not to
  // player 0.
  for (std::size_t p = first; p < last; ++p) {
    states.push_back(game.players[p].i32_at(core::player_field::kPlayState));
  }
  return states;
}

}  // namespace zef::play
