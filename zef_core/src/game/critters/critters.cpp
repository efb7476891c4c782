/*
 * Turns a critter slot into the data behind it. The slot must hold a live instance; its set index
 * picks an entry of game.critters.types and its type index a TYPE record there, whose fields in
 * turn index the DESC, MOVE and PTRN lists of that same set. Reads and writes on byte spans share
 * one range check and copy raw bytes. Bad slots and indices are program faults, except in
 * ptrn_record, which hands the caller an error. Returned references and pointers lead into the
 * game's tables and last only as long as those entries.
 */
#include "zef/core/game/critters/critters.hpp"

#include <bit>
#include <cstring>

#include "zef/base/fault.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core {

// Null means the type has no linked tree or the set has no animation, so callers must test the
// result. A link index past the animation's trees is a fault instead.
const formats::AnimTree* CritterType::tree_of(std::size_t type) const {
  ZEF_ASSERT(type < tree_links.size(), "critter tree link " + std::to_string(type));
  const CritterTreeLink& link = tree_links[type];
  if (link.tag != CritterTreeLink::kLinked || !anim) return nullptr;
  ZEF_ASSERT(link.index < anim->file.trees.size(), "critter tree " + std::to_string(link.index));
  return &anim->file.trees[link.index];
}

// Animations are equal when both sides hold the same one or when their contents match, so sets
// loaded separately can still compare equal. One side with an animation and one without are
// unequal.
bool CritterType::operator==(const CritterType& o) const {
  const bool same_anim = anim == o.anim || (anim && o.anim && *anim == *o.anim);
  return same_anim && name == o.name && directory == o.directory && types == o.types &&
         descs == o.descs && addas == o.addas && nodes == o.nodes && moves == o.moves &&
         ptrns == o.ptrns && damgs == o.damgs && sfxxs == o.sfxxs && tree_links == o.tree_links;
}

namespace critters {

namespace tf = critter_type_field;

namespace {

void check_range(std::size_t size, std::size_t offset, std::size_t width) {
  // The offset is tested first so that the subtraction cannot wrap. With size 10, offset 8 and
  // width 4, only 2 bytes remain and the check fails; offset 12 fails before 10 - 12 is evaluated.
  ZEF_ASSERT(offset <= size && width <= size - offset, "critter bytes [" + std::to_string(offset) +
                                                           ", +" + std::to_string(width) +
                                                           ") outside " + std::to_string(size));
}

template <class T>
T load(std::span<const std::uint8_t> bytes, std::size_t offset) {
  check_range(bytes.size(), offset, sizeof(T));
  // Copying through a byte array lets the offset be unaligned, which a pointer cast would not
  // allow. The bytes are taken in the host's order.
  std::array<std::uint8_t, sizeof(T)> raw;
  std::memcpy(raw.data(), bytes.data() + offset, sizeof(T));
  return std::bit_cast<T>(raw);
}

template <class T>
void store(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
  check_range(bytes.size(), offset, sizeof(T));
  const auto raw = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
  std::memcpy(bytes.data() + offset, raw.data(), sizeof(T));
}

// Record `first + k` of `list`; a position outside it is a program fault.
const ByteRecord& record_at(const std::vector<ByteRecord>& list, std::int64_t first, std::int64_t k,
                            const char* what) {
  // The sum is signed and 64 bits wide, so a first index of -1 with k = 0 stays -1 and faults
  // rather than wrapping to a large position.
  const std::int64_t index = first + k;
  ZEF_ASSERT(index >= 0 && static_cast<std::uint64_t>(index) < list.size(),
             std::string(what) + " record " + std::to_string(index));
  return list[static_cast<std::size_t>(index)];
}

}  // namespace

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return load<std::uint16_t>(bytes, offset);
}
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return load<std::uint32_t>(bytes, offset);
}
float read_f32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return load<float>(bytes, offset);
}
void write_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  store(bytes, offset, value);
}
void write_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  store(bytes, offset, value);
}
Vec3 read_f32x3(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Checks all 12 bytes up front, so a vector that is cut short faults with its whole range in the
  // message.
  check_range(bytes.size(), offset, 12);
  return {read_f32(bytes, offset), read_f32(bytes, offset + 4), read_f32(bytes, offset + 8)};
}
std::array<float, 8> read_f32x8(std::span<const std::uint8_t> bytes, std::size_t offset) {
  check_range(bytes.size(), offset, 32);
  std::array<float, 8> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = read_f32(bytes, offset + 4 * i);
  return out;
}

// Faults on an empty slot, so code that may meet one must test the optional before calling.
const CritterInstance& get_live_slot(std::span<const std::optional<CritterInstance>> slots,
                                     std::size_t slot) {
  ZEF_ASSERT(slot < slots.size(),
             "critter slot " + std::to_string(slot) + " of " + std::to_string(slots.size()));
  ZEF_ASSERT(slots[slot].has_value(), "live critter");
  return *slots[slot];
}

CritterInstance& get_live_slot(std::span<std::optional<CritterInstance>> slots, std::size_t slot) {
  ZEF_ASSERT(slot < slots.size(),
             "critter slot " + std::to_string(slot) + " of " + std::to_string(slots.size()));
  ZEF_ASSERT(slots[slot].has_value(), "live critter");
  return *slots[slot];
}

CritterInstance& get_live_critter(Game& game, std::size_t slot) {
  return get_live_slot(std::span(game.critters.table), slot);
}

const CritterInstance& get_live_critter(const Game& game, std::size_t slot) {
  return get_live_slot(std::span(game.critters.table), slot);
}

CritterRecord& live_record(Game& game, std::size_t slot) {
  return get_live_critter(game, slot).record;
}

const CritterRecord& get_live_record(std::span<const std::optional<CritterInstance>> slots,
                                     std::size_t slot) {
  return get_live_slot(slots, slot).record;
}

const ByteRecord& type_record_of(std::span<const CritterType> sets, std::size_t set,
                                 std::size_t type) {
  ZEF_ASSERT(set < sets.size(), "critter set " + std::to_string(set));
  ZEF_ASSERT(type < sets[set].types.size(), "critter TYPE " + std::to_string(type));
  return sets[set].types[type];
}

const CritterType& set_of(const Game& game, std::size_t slot) {
  const CritterInstance& c = get_live_critter(game, slot);
  ZEF_ASSERT(c.set_index < game.critters.types.size(),
             "critter set " + std::to_string(c.set_index));
  return game.critters.types[c.set_index];
}

const ByteRecord& type_record(const Game& game, std::size_t slot) {
  const CritterInstance& c = get_live_critter(game, slot);
  return type_record_of(game.critters.types, c.set_index, c.type_index);
}

float read_type_f32(const Game& game, std::size_t slot, std::size_t offset) {
  return type_record(game, slot).f32_at(offset);
}
std::uint16_t read_type_u16(const Game& game, std::size_t slot, std::size_t offset) {
  return type_record(game, slot).u16_at(offset);
}
std::uint32_t read_type_u32(const Game& game, std::size_t slot, std::size_t offset) {
  return type_record(game, slot).u32_at(offset);
}

// The DESC index is read as signed, so a negative one faults in record_at. The kind is an unsigned
// 16-bit value widened to 32 bits and is never negative.
std::int32_t get_kind(const Game& game, std::size_t slot) {
  const ByteRecord& desc =
      record_at(set_of(game, slot).descs, type_record(game, slot).i16_at(tf::kDesc), 0, "DESC");
  return desc.u16_at(tf::kDescKind);
}

// Here k counts from the type's first move, but the bound is the whole MOVE list of the set: a k
// past the type's own moves reads another type's record without a fault.
const ByteRecord& move_record(const Game& game, std::size_t slot, std::int64_t k) {
  return record_at(set_of(game, slot).moves, type_record(game, slot).i16_at(tf::kFirstMove), k,
                   "MOVE");
}

std::expected<const ByteRecord*, std::string> ptrn_record(const Game& game, std::size_t slot,
                                                          std::int64_t k) {
  const std::vector<ByteRecord>& list = set_of(game, slot).ptrns;
  // Same arithmetic as record_at, but a position outside the list comes back as an error that the
  // caller can pass on.
  const std::int64_t index = type_record(game, slot).i16_at(tf::kFirstPtrn) + k;
  if (index < 0 || static_cast<std::uint64_t>(index) >= list.size()) {
    return std::unexpected(std::string("critter PTRN index"));
  }
  return &list[static_cast<std::size_t>(index)];
}

// Unlike moves and patterns, k is a position in the set's whole list here, not an offset from the
// type's first record.
ByteRecord damg_record(const Game& game, std::size_t slot, std::size_t k) {
  return record_at(set_of(game, slot).damgs, 0, static_cast<std::int64_t>(k), "DAMG");
}

ByteRecord sfxx_record(const Game& game, std::size_t slot, std::size_t k) {
  return record_at(set_of(game, slot).sfxxs, 0, static_cast<std::int64_t>(k), "SFXX");
}

// Lists the slots below this one in link order, without the slot itself. A link to an empty slot
// faults.
std::vector<std::size_t> child_chain(std::span<const std::optional<CritterInstance>> slots,
                                     std::size_t slot) {
  constexpr std::size_t kMostChildren = 17;
  std::vector<std::size_t> out;
  const CritterInstance* c = &get_live_slot(slots, slot);
  // The cap of 17 also ends the walk if the links form a loop, in which case slots repeat in the
  // result.
  while (c->child && out.size() < kMostChildren) {
    out.push_back(*c->child);
    c = &get_live_slot(slots, *c->child);
  }
  return out;
}

Vec3 record_row(const Game& game, std::size_t slot, std::size_t k) {
  ZEF_ASSERT(k < 3, "critter orientation row " + std::to_string(k));
  // Rows lie 16 bytes apart and the first three floats are read, so row 2 starts 32 bytes into the
  // matrix.
  return record::read_vec3(get_live_critter(game, slot).record, critter_field::kMatrix + 16 * k);
}

}  // namespace critters
}  // namespace zef::core
