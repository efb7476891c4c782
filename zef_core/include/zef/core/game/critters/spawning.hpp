// Critter spawning: a row of the spawn table creates its root critter on the
// floor below the spawn point, then every critter chained to it (its
// children, which hang from the root's model nodes). Level setup spawns the
// boss, the item update three other rows. Two restore operations rebuild a
// critter from a stored record without taking a serial.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "zef/core/game/critters/critters.hpp"

namespace zef::core::critters {

// The slot a new critter takes: slot 0 when the table is empty or slot 0 is
// empty, else the first empty slot, else the table's length.
std::size_t free_slot(std::span<const std::optional<CritterInstance>> slots);

// Fills `slot` with a fresh critter of TYPE `type` of set `set` (the slot is
// built completely before the table changes; the slot's skin entry goes).
// Errors: "critter tree", "critter model", the numeric-domain text.
StepError init_slot(Game& game, std::size_t slot, std::size_t set, std::size_t type);

// Hangs `child` from `root`: the root's animation area and channel, the
// attach node named by the child's TYPE, the child's linked nodes.
StepError attach_child(Game& game, std::size_t child, std::size_t root);

void link_model_nodes(Game& game, std::size_t slot);
void init_node_blocks(Game& game, std::size_t slot);

// The orientation rows from the record's yaw ("\tYawMat3: ..." on failure).
StepError yaw_mat3(std::span<std::optional<CritterInstance>> slots, std::size_t slot);

// The raised point and the body centre from the position.
StepError place_body_points(Game& game, std::size_t slot);

// The placement: the record's matrix in the floor object's frame when
// attached, else normalised; chain mode 1.
StepError anchor_to_floor(Game& game, std::size_t slot);

// Whether the health product of that TYPE is a finite console product.
bool health_scale_ok(const Game& game, std::size_t set, std::size_t type);

// Rebuilds a root critter in `slot` from a stored record.
struct SeedRoot {
  std::size_t slot = 0;
  std::size_t set = 0;
  std::size_t type = 0;
  std::span<const std::uint8_t> record;
  std::uint64_t anchor_mode = 0;
  std::optional<std::size_t> base_node;
  std::int32_t chain_mode = 0;
  Mat4 placement{};
  std::uint64_t ground_attached = 0;
  std::uint64_t ground_object = 0;
};
StepError seed_critter(Game& game, const SeedRoot& seed);

// Rebuilds a child of `root` in `slot`, chained after `previous`.
struct SeedChild {
  std::size_t slot = 0;
  std::size_t root = 0;
  std::size_t previous = 0;
  std::size_t set = 0;
  std::size_t type = 0;
  std::span<const std::uint8_t> record;
  std::optional<std::size_t> base_node;
};
StepError seed_child_critter(Game& game, const SeedChild& seed);

}  // namespace zef::core::critters
