// Translucency fades: the game's fade amounts (0 opaque .. 255 invisible) of
// critters, enemies, items and world nodes become alpha factors of the
// frame's looks: on every entity below a critter's or a slot's root, and on
// a world node's own entity. Factors met several times multiply.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zef/client/present/material_overrides.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// One world node's fade: active when not 0, and its amount.
struct NodeFade {
  std::uint8_t active = 0;
  std::uint8_t amount = 0;
};

// trunc((255 - clamp(amount, 0, 255)) x 128/255) / 128.
float fade_factor(std::int32_t amount);

// Multiplies the fade of every descendant of `root` (not the root) by
// `factor`.
void fade_below(engine::World& world, LookOverrides& looks, engine::Entity root, float factor);
// The same for the entities of `stack` and all their descendants.
void fade_from(engine::World& world, LookOverrides& looks, std::vector<engine::Entity> stack,
               float factor);

// Critters, then enemy and item slots, then world nodes (only while some
// entry of `node_fades` is active exactly 1).
void fade_entities(engine::World& world, const core::Game& game,
                   std::span<const NodeFade> node_fades);

// The system: PlayState's game (its world nodes' fade pairs, which the tower
// hub sets) and LookOverrides.
void apply_fades(engine::World& world);

}  // namespace zef::play
