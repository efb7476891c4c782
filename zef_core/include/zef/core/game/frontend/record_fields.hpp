// Small operations on byte records that the game-logic modules share: the
// animation block of a player, critter or item record as a plain structure,
// flag words masked in place, and record builders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"

namespace zef::core {

// The 42-byte animation block the console player, critter and item records
// embed. Bytes 2-3 (a second sequence number the players module writes
// itself) and 26-29 are not part of it.
struct AnimBlock {
  std::uint16_t sequence = 0;  // index of the animation in the class's tree
  std::uint8_t flags_a = 0;
  std::uint8_t flags_b = 0;
  std::uint32_t word_a = 0;
  std::uint32_t word_b = 0;
  std::uint16_t half_a = 0;
  std::uint16_t half_b = 0;
  std::uint32_t word_c = 0;
  std::uint32_t word_d = 0;
  std::array<std::uint8_t, 8> eight{};
  std::uint16_t half_c = 0;
  std::uint16_t half_d = 0;
  bool operator==(const AnimBlock&) const = default;
};

namespace record {

inline constexpr std::size_t kAnimBlockSize = 42;
// Where the block sits.
inline constexpr std::size_t kPlayerAnimBlock = player_field::kChannel;
inline constexpr std::size_t kCritterAnimBlock = 146;
inline constexpr std::size_t kItemAnimBlock = 146;

AnimBlock read_anim_block(const ByteRecord& rec, std::size_t offset);
// Writes every field back at its offset; bytes 2-3 and 26-29 stay.
void write_anim_block(ByteRecord& rec, std::size_t offset, const AnimBlock& block);

// The value at the offset becomes value OR (AND) mask; each returns the mask.
std::uint16_t or_u16(ByteRecord& rec, std::size_t offset, std::uint16_t mask);
std::uint32_t or_u32(ByteRecord& rec, std::size_t offset, std::uint32_t mask);
std::uint16_t and_u16(ByteRecord& rec, std::size_t offset, std::uint16_t mask);
std::uint32_t and_u32(ByteRecord& rec, std::size_t offset, std::uint32_t mask);

}  // namespace record

namespace profile {

// A zero player record whose words 0 and 4 hold `value`.
PlayerRecord blank_record(std::int32_t value);

}  // namespace profile

namespace shopflow {

// A copy of player record `n`; n above 3 is a fault of the caller.
PlayerRecord clone_player_record(std::span<const PlayerRecord, 4> players, std::size_t n);

}  // namespace shopflow

}  // namespace zef::core
