// Critter node transforms: the chains of matrices that lead from a model
// node of a critter to the world, and the world matrices made from them for
// hit tests, effects, the attack frame and the node blocks. A critter hangs
// from its placement (through the floor object it stands on, when attached),
// a child critter from its root critter.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/animation/node_chain.hpp"
#include "zef/core/game/critters/critters.hpp"

namespace zef::core {

namespace critters {

// Most floor objects a placement chain follows.
inline constexpr std::size_t kMostFloorObjects = 128;

// The record's matrix with the fourth word of each row made 0, 0, 0, 1.
Mat4 root_matrix(std::span<const std::optional<CritterInstance>> slots, std::size_t slot);

// The placement chain: in chain mode 1 the placement, the floor object and
// its ancestors when attached ("critter floor chain" past 128 of them), the
// identity and a translation-only identity; otherwise the root matrix.
std::expected<std::vector<ChainEntry>, std::string> floor_chain(const Game& game, std::size_t slot);

// The node's chain through its ancestors (on the root critter, with
// `with_nodes`; "critter tree chain" past 129 entries or for a node outside
// the model), followed by the floor chain.
std::expected<std::vector<ChainEntry>, std::string> collect_node_chain(const Game& game,
                                                                       std::size_t slot,
                                                                       bool with_nodes,
                                                                       std::size_t node);

// The node's world matrix (`with_nodes`) or the root matrix, also written row
// by row at `offset` of the record.
std::expected<Mat4, std::string> store_world_matrix(Game& game, std::size_t slot, bool with_nodes,
                                                    std::size_t node, std::size_t offset,
                                                    const std::optional<Vec3>& node_offset);

// Writes each node block's world matrix: its node's with the NODE offset, or
// the root matrix for a block without a node. Blocks before a failing one
// stay written.
StepError update_node_blocks(Game& game, std::size_t slot);

// (v.x·R0[i] + v.y·R1[i]) + v.z·R2[i] per component, console-exact.
std::expected<Vec3, std::string> rotate_offset(const Vec3& v, const Vec3& r0, const Vec3& r1,
                                               const Vec3& r2);

}  // namespace critters

namespace critter_hits {

// The world matrix of model node `node` (of the root critter for a child),
// the offset added to the node's translation; failures read "critter pose: ...".
std::expected<Mat4, std::string> node_world_matrix(const Game& game, std::size_t slot,
                                                   std::size_t node,
                                                   const std::optional<Vec3>& offset);

}  // namespace critter_hits

}  // namespace zef::core
