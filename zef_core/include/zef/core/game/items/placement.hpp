// Items and the collision world: dropping an item onto the floor beneath it
// (riding along when that floor is a moving world object), binding a sound
// emitter to the nearest animated world node, and the tick's copy of the
// world objects' words, flag bytes and heights into the collision world
// (`items::sync_collision`, declared in items.hpp). World object i is
// collision node i.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "zef/core/game/items/items.hpp"

namespace zef::core::items {

// Whether the floor probe hit something, and the node it hit.
struct PlaceResult {
  bool hit = false;
  std::uint64_t node = 0;
  bool operator==(const PlaceResult&) const = default;
};

// Places slot `slot` 0.1 above the floor found from 4 above to 10 below it;
// a free slot or a definition with the no-placement bit is left alone.
std::expected<PlaceResult, std::string> add_item_collision(ItemState& state, std::size_t slot,
                                                           CollisionWorld& world);

// Binds a live sound emitter (kind 13) to the first node of `nodes` strictly
// nearer than 10.0, and records its matrix as its anchor.
StepError bind_to_world_anim(ItemState& state, std::size_t slot, const CollisionWorld& world,
                             std::span<const std::uint64_t> nodes);

// bind_to_world_anim over the level's animated nodes.
StepError attach_anim_node(Game& game, std::size_t slot);

}  // namespace zef::core::items
