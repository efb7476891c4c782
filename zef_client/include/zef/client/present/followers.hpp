// World-node followers: the level's world parts (WorldNode entities) that
// sit on a moving node of the collision world, or below one, are placed on
// that node's current world matrix each frame. Nothing moves while no node
// of the level moves.
#pragma once

#include <cstddef>

#include "zef/core/game/collision/world.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The longest parent walk from a world part's node to a moving node.
inline constexpr std::size_t kFollowWalkLimit = 256;

// Whether the node moves: flagged as placed by its matrix or keeping a world
// matrix, or with a matrix override. False outside the node table.
bool node_is_movable(const core::CollisionWorld& world, std::size_t node);

// Places every WorldNode entity whose node or an ancestor within
// kFollowWalkLimit links moves: the entity's offset taken from the moving
// node's pivot into its world matrix, and the matrix's rows as its rotation
// (unnormalised); the scale stays. Entities whose walk ends without a moving
// node, or whose node's matrices fail, keep their transform.
void follow_world_nodes(engine::World& world, const core::CollisionWorld& collision);

}  // namespace zef::play
