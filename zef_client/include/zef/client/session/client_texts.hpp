// Small operations of the game program that turn game data into text or pick
// values out of console records: the shop page lines, the debug text of game
// events, the harness's state digests and hex rows, save slot summaries and
// the effect names of the console executable. Each is pure and writes no
// message of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/save/save.hpp"
#include "zef/formats/elf.hpp"

namespace zef::play {

// One entry of the shop's item list.
struct ShopEntry {
  std::string name;
  std::int32_t price = 0;
};

// One line per entry: row 0 "Done"; others the name without leading "SHP_"
// and "shp_", "_" as blanks, padded to 20, a blank, the price in 5 columns,
// a blank and "-" when the entry's eligibility byte is not 0 (a space when it
// is 0 or missing). Entry i is row first_row + i.
std::vector<std::string> shop_page_lines(std::span<const ShopEntry> entries, std::size_t first_row,
                                         std::span<const std::uint8_t> eligible);

// "Help { id: 5, player: 1 }", "MusicStop": the event's debug text.
std::string event_text(const core::GameEvent& event);

// "p<index>:" and the first 8 hexadecimal digits of each record's SHA-256.
std::vector<std::string> state_part_digests(std::span<const core::PlayerRecord, 4> players);

// For each row r of [first, last): the 14 bytes at 6188 + 14 r as lower-case
// hexadecimal. Rows past the record's end are a fault of the caller.
std::vector<std::string> record_hex_rows(std::span<const std::uint8_t> record, std::size_t first,
                                         std::size_t last);

// A stored profile's name and the signed 16-bit values at bytes 8 and 14.
struct SlotSummary {
  std::string name;
  std::int16_t first = 0;
  std::int16_t second = 0;
  // A slot that holds a save which does not load: no name and no values.
  bool damaged = false;
  bool operator==(const SlotSummary&) const = default;
};

// From the eight stored profiles kept in memory; none for an empty slot or a
// profile under 16 bytes.
std::optional<SlotSummary> slot_summary(
    std::span<const std::optional<std::vector<std::uint8_t>>, 8> profiles, std::size_t n);
// From slot n + 1 of the save store; none for a free slot, a damaged summary
// when its save fails to load or check.
std::optional<SlotSummary> slot_summary(const core::SaveStore& store, std::uint32_t n);

// The names of the first 80 whole EffectInfo records that have one, in order;
// empty when the symbol is absent or unreadable.
std::vector<std::string> read_effect_info(const formats::ElfFile& exe);

}  // namespace zef::play
