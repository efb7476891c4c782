/*
 * Moves world-node entities along with the collision nodes that carry them. For each entity it
 * climbs the parent links to the nearest movable node, then places the entity from that node's
 * current matrix and its offset from the node's rest position. Entities with no movable node above
 * them keep their transform.
 */
#include "zef/client/present/followers.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "zef/client/scene/level_scene.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/transform.hpp"

namespace zef::play {
namespace {

// Lets a level without movable nodes skip the climb for every entity.
bool any_movable(const core::CollisionWorld& world) {
  for (std::size_t n = 0; n < world.nodes->size(); ++n) {
    if (node_is_movable(world, n)) return true;
  }
  return false;
}

// The moving node at or above `node`, none when the walk finds none.
std::optional<std::size_t> moving_ancestor(const core::CollisionWorld& world, std::size_t node) {
  const auto& nodes = *world.nodes;
  // The limit ends the climb even if parent links form a loop. An index past the node list ends it
  // too.
  for (std::size_t step = 0; step <= kFollowWalkLimit; ++step) {
    if (node >= nodes.size()) return std::nullopt;
    if (node_is_movable(world, node)) return node;
    if (!nodes[node].parent) return std::nullopt;
    node = *nodes[node].parent;
  }
  return std::nullopt;
}

// With the node at rest at (10, 0, 0) and the entity at (12, 0, 0), the offset is (2, 0, 0). If
// the node has risen to (10, 5, 0) unturned, the entity lands at (12, 5, 0).
std::optional<engine::Transform> followed(const core::CollisionWorld& world, std::size_t node,
                                          const Float3& offset, const engine::Transform& current) {
  const auto m = core::collision::node_world_matrix(world, node);
  const auto rest = core::collision::node_rest_matrix(world, node);
  if (!m || !rest) return std::nullopt;
  const core::Mat4& w = *m;
  const float d[3] = {offset[0] - (*rest)[12], offset[1] - (*rest)[13], offset[2] - (*rest)[14]};
  engine::Vec3 t(w[12], w[13], w[14]);
  for (std::size_t r = 0; r < 3; ++r) {
    t += d[r] * engine::Vec3(w[4 * r], w[4 * r + 1], w[4 * r + 2]);
  }
  const engine::Mat3 rows(engine::Vec3(w[0], w[1], w[2]), engine::Vec3(w[4], w[5], w[6]),
                          engine::Vec3(w[8], w[9], w[10]));
  // Rotation comes from the node's matrix, but scale stays the entity's own.
  return engine::Transform{t, engine::math::quat_from_mat3(rows), current.scale};
}

}  // namespace

bool node_is_movable(const core::CollisionWorld& world, std::size_t node) {
  if (node >= world.nodes->size()) return false;
  // The live flag word takes precedence over the flags stored in the node, which serve when the
  // live list is too short.
  const std::uint32_t flags =
      node < world.node_flags.size() ? world.node_flags[node] : (*world.nodes)[node].flags;
  if ((flags & core::node_flag::kMoving) != 0) return true;
  // A node that has a matrix of its own counts as movable even without the flag.
  return node < world.node_matrices.size() && world.node_matrices.get(node).has_value();
}

void follow_world_nodes(engine::World& world, const core::CollisionWorld& collision) {
  if (!any_movable(collision)) return;
  for (auto [node, transform] : world.query<const WorldNode&, engine::Mut<engine::Transform>>()) {
    if (node.node >= collision.nodes->size()) continue;
    const auto moving = moving_ancestor(collision, static_cast<std::size_t>(node.node));
    if (!moving) continue;
    if (auto placed = followed(collision, *moving, node.position, transform.read())) {
      *transform = *placed;
    }
  }
}

}  // namespace zef::play
