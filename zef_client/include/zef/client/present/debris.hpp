// Item debris: each record the game appends to its item-debris list becomes
// one ItemDebrisNode entity under the mirror root, carrying the named
// object's model. Record i belongs to the i-th entity spawned; only records
// past the entity count are new. A record whose object no package holds
// still gets its (empty) entity, so it is never retried.
#pragma once

#include <span>
#include <string>

#include "zef/client/scene/package_assets.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

struct ItemDebrisNode {};

// A piece thrown out when an item breaks: the object's name and twelve
// floats, its three axis rows and its position. The game's list of them
// (its named item effects) only grows during a level.
using ItemDebrisRecord = core::NamedItemEffect;

struct DebrisInputs {
  std::span<const ItemDebrisRecord> records;
  std::span<const std::string> active;  // the packages in use, searched first
  const PackageAssetMap& assets;
};

void spawn_item_debris(engine::World& world, const DebrisInputs& in,
                       client::render::MaterialStore& materials, MaterialVariants& variants,
                       PendingEmitters& pending);

}  // namespace zef::play
