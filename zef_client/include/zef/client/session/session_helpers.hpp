// Small pure helpers of the game program's start-up, front end and session
// code: each takes plain data (a player record, a level's lists, the game
// state, a text resource, a byte block) and gives a value; none keeps state
// or reports an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/client/config/config_entries.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/save/save.hpp"
#include "zef/engine/entity.hpp"
#include "zef/formats/textrom.hpp"

namespace zef::play {

// A player's look.
struct PlayerAppearance {
  std::uint32_t colour = 0;   // 0-3
  std::uint32_t klass = 0;    // 0-16
  std::uint32_t tier = 0;     // 0-9
  std::uint32_t variant = 0;  // the word at byte 260
  bool operator==(const PlayerAppearance&) const = default;
};

// Colour (word 4, at most 3), class (word 12, at most 16), tier (the signed
// word 10944 / 10 in 0-9, only for classes 0-7 of variant 0), variant.
PlayerAppearance player_appearance(const core::PlayerRecord& player);

// "POWERUPS", "WEAPONS", "STATIC", the level's items, its packages, then the
// "lib" of each critter that has one; duplicates kept.
std::vector<std::string> level_package_names(std::span<const std::string> items,
                                             std::span<const std::string> packages,
                                             std::span<const CritterEntry> critters);

// Per name, the lines of its list's entries with every "\r" removed; an
// unknown name gives no lines, an entry index outside the ROM is skipped.
std::vector<std::vector<std::string>> hint_lines(const formats::TextRom& rom,
                                                 std::span<const std::string> names);

// The block's whole records of `size` bytes (not 0), copied; a shorter
// remainder is dropped.
std::vector<std::vector<std::uint8_t>> split_records(std::span<const std::uint8_t> block,
                                                     std::size_t size);

// The stored region of save slot `card_slot` + 1 for the memory-card
// screens: nothing when the slot does not load or its region fails the
// envelope's check (an empty card slot).
std::optional<std::vector<std::uint8_t>> load_card_slot(const core::SaveStore& store,
                                                        std::uint32_t card_slot);

// Save slots 1-8 by `load_card_slot` of card slots 0-7.
std::array<std::optional<std::vector<std::uint8_t>>, 8> host_save_slots(
    const core::SaveStore& store);

// The block's 32-bit little-endian words; a shorter remainder is dropped.
std::vector<std::uint32_t> le_words(std::span<const std::uint8_t> block);

// The 16-bit words at bytes 3338 + 180 * record + 2 * k of the first player
// record, for k in [first, last).
std::vector<std::uint16_t> progress_words(const core::Game& game, std::size_t record,
                                          std::size_t first, std::size_t last);

// The word at byte 10964, and the play-state word, of players [first, last)
// (within 0..4).
std::vector<std::uint32_t> player_word_10964(const core::Game& game, std::size_t first,
                                             std::size_t last);
std::vector<std::int32_t> player_play_states(const core::Game& game, std::size_t first,
                                             std::size_t last);

// The entities a query matches, collected before anything changes them (the
// query's first term is the entity).
template <class Query>
std::vector<engine::Entity> collect_entities(Query&& query) {
  std::vector<engine::Entity> entities;
  for (auto&& item : query) entities.push_back(std::get<0>(item));
  return entities;
}

}  // namespace zef::play
