/*
 * Moves typed values in and out of byte-addressed records. read_anim_block and write_anim_block
 * share one set of offsets, so they must change together, while the or and and helpers alter a
 * single field in place. The remaining functions hand out player records by value, either freshly
 * filled or copied from the four players.
 */
#include "zef/core/game/frontend/record_fields.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"

namespace zef::core {

namespace record {

namespace {

// Offsets within the block.
constexpr std::size_t kSequence = 0;
constexpr std::size_t kFlagsA = 4;
constexpr std::size_t kFlagsB = 5;
// The 32-bit words at 6, 10, 18 and 22 are not 4-byte aligned within the block, so a plain struct
// laid over it would not match.
constexpr std::size_t kWordA = 6;
constexpr std::size_t kWordB = 10;
constexpr std::size_t kHalfA = 14;
constexpr std::size_t kHalfB = 16;
constexpr std::size_t kWordC = 18;
constexpr std::size_t kWordD = 22;
constexpr std::size_t kEight = 30;
constexpr std::size_t kHalves = 38;  // u16 x2, moved as one word
static_assert(kHalves + 4 == kAnimBlockSize);

}  // namespace

AnimBlock read_anim_block(const ByteRecord& rec, std::size_t offset) {
  AnimBlock b;
  b.sequence = rec.u16_at(offset + kSequence);
  b.flags_a = rec.u8_at(offset + kFlagsA);
  b.flags_b = rec.u8_at(offset + kFlagsB);
  b.word_a = rec.u32_at(offset + kWordA);
  b.word_b = rec.u32_at(offset + kWordB);
  b.half_a = rec.u16_at(offset + kHalfA);
  b.half_b = rec.u16_at(offset + kHalfB);
  b.word_c = rec.u32_at(offset + kWordC);
  b.word_d = rec.u32_at(offset + kWordD);
  std::ranges::copy(rec.range(offset + kEight, b.eight.size()), b.eight.begin());
  const std::uint32_t halves = rec.u32_at(offset + kHalves);
  // The low 16 bits are half_c and the high 16 are half_d: 0x00020001 gives 1 and 2.
  b.half_c = static_cast<std::uint16_t>(halves);
  b.half_d = static_cast<std::uint16_t>(halves >> 16);
  return b;
}

// Bytes 2 to 3 and 26 to 29 of the block belong to no field here, so they keep whatever rec
// already held.
void write_anim_block(ByteRecord& rec, std::size_t offset, const AnimBlock& b) {
  rec.set_u16(offset + kSequence, b.sequence);
  rec.set_u8(offset + kFlagsA, b.flags_a);
  rec.set_u8(offset + kFlagsB, b.flags_b);
  rec.set_u32(offset + kWordA, b.word_a);
  rec.set_u32(offset + kWordB, b.word_b);
  rec.set_u16(offset + kHalfA, b.half_a);
  rec.set_u16(offset + kHalfB, b.half_b);
  rec.set_u32(offset + kWordC, b.word_c);
  rec.set_u32(offset + kWordD, b.word_d);
  std::ranges::copy(b.eight, rec.range_mut(offset + kEight, b.eight.size()).begin());
  rec.set_u32(offset + kHalves, std::uint32_t{b.half_c} | (std::uint32_t{b.half_d} << 16));
}

// Returns the mask, not the new field value: 0x0001 with mask 0x0004 stores 0x0005 and returns
// 0x0004. The other three helpers follow the same rule.
std::uint16_t or_u16(ByteRecord& rec, std::size_t offset, std::uint16_t mask) {
  rec.set_u16(offset, static_cast<std::uint16_t>(rec.u16_at(offset) | mask));
  return mask;
}

std::uint32_t or_u32(ByteRecord& rec, std::size_t offset, std::uint32_t mask) {
  rec.set_u32(offset, rec.u32_at(offset) | mask);
  return mask;
}

std::uint16_t and_u16(ByteRecord& rec, std::size_t offset, std::uint16_t mask) {
  rec.set_u16(offset, static_cast<std::uint16_t>(rec.u16_at(offset) & mask));
  return mask;
}

std::uint32_t and_u32(ByteRecord& rec, std::size_t offset, std::uint32_t mask) {
  rec.set_u32(offset, rec.u32_at(offset) & mask);
  return mask;
}

}  // namespace record

namespace profile {

// Number and colour slot start out equal; the other fields stay as PlayerRecord's default
// constructor leaves them.
PlayerRecord blank_record(std::int32_t value) {
  PlayerRecord rec;
  rec.set_i32(player_field::kNumber, value);
  rec.set_i32(player_field::kColourSlot, value);
  return rec;
}

}  // namespace profile

namespace shopflow {

// The result is a copy, so changing it leaves the entry in players untouched. n must be 0 to 3.
PlayerRecord clone_player_record(std::span<const PlayerRecord, 4> players, std::size_t n) {
  ZEF_ASSERT(n < players.size(), "player record index above 3");
  return players[n];
}

}  // namespace shopflow

}  // namespace zef::core
