/*
 * Keeps a critter's short memory of who struck it, and holds small helpers for damage, move links,
 * node parents and rotations. The memory is four pairs of attacker id and expiry time inside the
 * live record.
 */
#include "zef/core/game/critters/hit_memory.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::critter_hits {

namespace {

constexpr std::size_t kMemorySlots = 4;
constexpr std::size_t kMoveNodeLink = 14;  // MOVE: i16
constexpr std::size_t kMoveLinkEnd = 16;

}  // namespace

StepError adjust_damage(float& amount, std::uint32_t& damage_flags, std::uint32_t armour_flags,
                        float armour, std::int32_t boss_type) {
  return damage::apply_damage_flags(armour, amount, damage_flags, armour_flags, boss_type);
}

// Writes the attacker into the first expired slot, or else into the one that expires soonest. A
// duration of zero or less stores nothing, and a failed time sum returns before the record is
// touched. Existing ids are not compared, so one attacker can fill several slots.
StepError remember_attacker(Game& game, std::size_t slot, float duration, std::int16_t attacker) {
  namespace cf = critter_field;
  if (duration <= 0.0F) return std::nullopt;
  const float now = game.globals.time;
  const ps2fpu::Result until = ps2fpu::add(now, duration);
  if (!until) return errors::numeric_domain();
  CritterRecord& rec = critters::live_record(game, slot);
  auto time_of = [&](std::size_t i) { return rec.f32_at(cf::kAttackerUntil + 4 * i); };
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < kMemorySlots && !chosen; ++i) {
    // Strictly later: a slot that expires exactly now still counts as in use.
    if (now > time_of(i)) chosen = i;
  }
  if (!chosen) {
    chosen = 0;
    for (std::size_t i = 1; i < kMemorySlots; ++i) {
      // With now at 10 and expiry times 12, 11, 15 and 13, slot 1 is replaced.
      if (time_of(i) < time_of(*chosen) || time_of(*chosen) < 0.0F) chosen = i;
    }
  }
  rec.set_i16(cf::kAttackerIds + 2 * *chosen, attacker);
  rec.set_f32(cf::kAttackerUntil + 4 * *chosen, *until);
  return std::nullopt;
}

void unlink_moves_to_node(Game& game, std::size_t slot, std::int16_t node) {
  namespace tf = critter_type_field;
  const ByteRecord& type = critters::type_record(game, slot);
  const std::int16_t count = type.i16_at(tf::kMoveCount);
  const std::int16_t first = type.i16_at(tf::kFirstMove);
  const std::size_t set =
      static_cast<std::size_t>(critters::get_live_critter(game, slot).set_index);
  // The MOVE records belong to the set, so clearing a link here affects every critter whose TYPE
  // uses the same moves.
  std::vector<ByteRecord>& moves = game.critters.types[set].moves;
  for (std::int32_t m = 0; m < count; ++m) {
    const std::int64_t i = std::int64_t{first} + m;
    // Indexes outside the list are passed over, not reported.
    if (i < 0 || static_cast<std::uint64_t>(i) >= moves.size()) continue;
    ByteRecord& move = moves[static_cast<std::size_t>(i)];
    if (move.size() >= kMoveLinkEnd && move.i16_at(kMoveNodeLink) == node) {
      move.set_i16(kMoveNodeLink, -1);
    }
  }
}

std::vector<std::size_t> node_children(std::span<const std::int32_t> parent_nodes,
                                       std::int32_t node, std::size_t start, std::size_t end) {
  std::vector<std::size_t> out;
  // The range is half-open and the result ascends.
  for (std::size_t i = start; i < end; ++i) {
    ZEF_ASSERT(i < parent_nodes.size(),
               "critter node " + std::to_string(i) + " of " + std::to_string(parent_nodes.size()));
    if (parent_nodes[i] == node) out.push_back(i);
  }
  return out;
}

Mat3 record_rotation(std::span<const std::optional<CritterInstance>> slots, std::size_t slot,
                     std::size_t offset) {
  const CritterRecord& rec = critters::get_live_record(slots, slot);
  Mat3 m{};
  for (std::size_t r = 0; r < 3; ++r) {
    // Rows lie 16 bytes apart, so row 1, column 2 is read at offset + 24 and lands in m[5].
    for (std::size_t c = 0; c < 3; ++c) m[3 * r + c] = rec.f32_at(offset + 16 * r + 4 * c);
  }
  return m;
}

}  // namespace zef::core::critter_hits
