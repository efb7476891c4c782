// Small routines of the critter hit code: the damage a critter takes from a
// hit, its four-slot memory of recent attackers, the bookkeeping when a node
// is detached, and the rotation of a matrix stored in a critter record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/critters/critters.hpp"

namespace zef::core::critter_hits {

// The amount a critter takes from a hit of `amount` with `damage_flags`,
// by its armour flags and armour value; the multipliers by `boss_type`. The
// rules are the players' (damage::apply_damage_flags). On failure the amount
// is left as it came in (the flags may have lost the bits of armour 0x40000).
StepError adjust_damage(float& amount, std::uint32_t& damage_flags, std::uint32_t armour_flags,
                        float armour, std::int32_t boss_type);

// Remembers `attacker` until the game time plus `duration` (nothing for a
// duration of 0 or less): in the first slot whose time has passed, else in
// the slot of the earliest time.
StepError remember_attacker(Game& game, std::size_t slot, float duration, std::int16_t attacker);

// Every move of the critter's TYPE linked to node `node` loses its link.
void unlink_moves_to_node(Game& game, std::size_t slot, std::int16_t node);

// The nodes in [start, end) whose parent is `node`, in increasing order.
std::vector<std::size_t> node_children(std::span<const std::int32_t> parent_nodes,
                                       std::int32_t node, std::size_t start, std::size_t end);

// The rotation rows of the 4 x 4 matrix at `offset` of the critter's record.
Mat3 record_rotation(std::span<const std::optional<CritterInstance>> slots, std::size_t slot,
                     std::size_t offset);

}  // namespace zef::core::critter_hits
