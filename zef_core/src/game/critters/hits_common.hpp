// What the critter attack sources share: short names, console-exact vector
// steps and the access to an effect's side entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/critters/critter_hits.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core::critter_hits::detail {

namespace cf = critter_field;
namespace tf = critter_type_field;
namespace df = damg_field;
namespace sf = sfxx_field;
using collision::detail::Exact;

inline constexpr std::size_t kDamageFactor = 188;  // level record f32
inline constexpr std::size_t kNodeFlags = 16;      // NODE u16
inline constexpr std::size_t kBreakDamg = 18;      // NODE i16

inline Vec3 add(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.add(a[0], b[0]), x.add(a[1], b[1]), x.add(a[2], b[2])};
}
inline Vec3 sub(Exact& x, const Vec3& a, const Vec3& b) {
  return {x.sub(a[0], b[0]), x.sub(a[1], b[1]), x.sub(a[2], b[2])};
}
inline Vec3 scale(Exact& x, const Vec3& a, float s) {
  return {x.mul(a[0], s), x.mul(a[1], s), x.mul(a[2], s)};
}
inline Vec3 translation(const Mat4& m) {
  return {m[12], m[13], m[14]};
}

// NODE record `first + z` of the critter's set (first: TYPE u16 282).
inline const ByteRecord& zone_node(const Game& game, std::size_t slot, std::size_t z) {
  const std::vector<ByteRecord>& nodes = critters::set_of(game, slot).nodes;
  const std::size_t index = critters::read_type_u16(game, slot, tf::kFirstNode) + z;
  ZEF_ASSERT(index < nodes.size(), "critter NODE record " + std::to_string(index));
  return nodes[index];
}

// World position of hit zone z (record 1408 + 96 z).
inline Vec3 zone_position(const CritterRecord& r, std::size_t z) {
  return record::read_vec3(r, cf::kNodeBlocks + cf::kNodeBlockSize * z + cf::kBlockCentre);
}

// The node of effect slot `e`, if the slot has one: its local offset is the
// effect's position in its frame, its local rotation the effect's orientation.
inline EffectNode* side_entry(Game& game, std::int32_t e) {
  if (e < 0 || static_cast<std::size_t>(e) >= game.effects.nodes.size()) return nullptr;
  return &game.effects.nodes[static_cast<std::size_t>(e)];
}

// The effect record of a started slot.
inline EffectSlot& effect_record(Game& game, std::int32_t e) {
  ZEF_ASSERT(e >= 0 && static_cast<std::size_t>(e) < game.effects.records.size(),
             "effect slot " + std::to_string(e));
  return game.effects.records[static_cast<std::size_t>(e)];
}

}  // namespace zef::core::critter_hits::detail
