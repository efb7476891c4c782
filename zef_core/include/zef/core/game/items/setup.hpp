// Item setup at level start: the item state built from the level data, the
// collision world, the world tables and level setup's values; one instance
// per placement; every placed item dropped onto the floor; pairs and
// triggers linked. `items::setup_items` (items.hpp) runs these in order.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "zef/core/game/items/items.hpp"

namespace zef::core::items {

// A new item state: the definitions (each exactly 80 bytes, else
// "definition size"), the world objects' words and links, the collision
// nodes' parents, offsets, heights and flag bytes, and empty tables.
std::expected<ItemState, std::string> new_item_state(const ItemLevelData& level,
                                                     const CollisionWorld& world,
                                                     WorldTables tables, ItemSetupContext context);

// The object word of a world object's record: flags in the low half, the
// i32 at 20 in the high half.
std::uint64_t object_word(std::span<const std::uint8_t> record);

// One placement's instance below `cap`. On an error after the slot was
// taken, the slot is free again (-1) and keeps its zeroed record.
std::expected<std::size_t, std::string> place_world_item(ItemState& state,
                                                         const ItemPlacement& placement,
                                                         std::size_t cap);

// The rotation of three placement angles (about x, then y, then z).
std::expected<Mat3, std::string> placement_rotation(const Vec3& angles);

// Links each paired item (kind 11) to its partner; answers the unlinked.
std::vector<std::size_t> link_pairs(ItemState& state);
// Makes trigger ids unique and links each trigger to its target, refusing a
// link that would close a cycle; answers the unlinked.
std::vector<std::size_t> link_triggers(ItemState& state);

}  // namespace zef::core::items
