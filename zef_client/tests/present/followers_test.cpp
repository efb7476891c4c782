#include "zef/client/present/followers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/client/scene/level_scene.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/transform.hpp"

namespace zef::play {
namespace {

// A collision world of `count` nodes, node k a child of k + 1 (the last a
// root), each at local position (0, 1, 0).
core::CollisionWorld chain_world(std::size_t count) {
  std::vector<core::CollisionNode> nodes(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (k + 1 < count) nodes[k].parent = static_cast<std::uint32_t>(k + 1);
    nodes[k].position = {0.0F, 1.0F, 0.0F};
  }
  core::CollisionWorld world;
  world.nodes = core::SharedConst<std::vector<core::CollisionNode>>(std::move(nodes));
  world.node_flags.assign(count, 0);
  world.node_heights.assign(count, std::nullopt);
  world.node_matrices = core::SparseTable<core::Mat4>(count);
  world.node_orientations = core::SparseTable<core::Mat3>(count);
  return world;
}

// Rows X = (0, 1, 0), Y = (-1, 0, 0), Z = (0, 0, 1) at (10, 20, 30).
constexpr core::Mat4 kTurned = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};

struct Follower {
  engine::World world;
  engine::Entity part;
  engine::Transform start{engine::Vec3(4, 5, 6), engine::kIdentityQuat, engine::Vec3(2)};

  explicit Follower(std::uint64_t node, Float3 offset) {
    part = world.spawn(WorldNode{node, offset}, start);
  }
  const engine::Transform& transform() { return *world.get<engine::Transform>(part); }
};

TEST(FollowWorldNodes, FollowsTheNearestMovingAncestor) {
  struct Case {
    std::string name;
    std::size_t nodes;
    std::size_t moving;    // the node given kTurned; nodes = none
    bool by_flag = false;  // moving by its flag instead of the override alone
    std::uint64_t follower_node = 0;
    bool follows;
  };
  const std::vector<Case> cases{
      {"no moving node", 3, 3, false, 0, false},
      {"own node moves", 3, 0, false, 0, true},
      {"grandparent moves", 3, 2, true, 0, true},
      {"moving node 256 links up", 257, 256, false, 0, true},
      {"moving node 257 links up", 258, 257, false, 0, false},
      {"node outside the table", 3, 2, false, 9, false},
  };
  for (const Case& c : cases) {
    core::CollisionWorld collision = chain_world(c.nodes);
    if (c.moving < c.nodes) {
      collision.node_matrices.slot_mut(c.moving) = kTurned;
      if (c.by_flag) collision.node_flags[c.moving] = core::node_flag::kPlacedByMatrix;
    }
    // Offset (1, 2 + depth, 3): the pivot of the moving node is (0, depth', 0).
    const auto depth = static_cast<float>(c.nodes - c.follower_node);
    Follower f(c.follower_node, {1.0F, depth + 2.0F, 3.0F});
    follow_world_nodes(f.world, collision);
    const engine::Transform& t = f.transform();
    if (!c.follows) {
      EXPECT_EQ(t, f.start) << c.name;
      continue;
    }
    // d = offset - pivot = (1, 2 + depth - (nodes - moving), 3), in rows X, Y, Z,
    // from the moving node's world position (its ancestors add (0, 1, 0) each).
    const float dy = depth + 2.0F - static_cast<float>(c.nodes - c.moving);
    const engine::Vec3 want = engine::Vec3(0, 1, 0) * 1.0F + engine::Vec3(-1, 0, 0) * dy +
                              engine::Vec3(0, 0, 1) * 3.0F + engine::Vec3(10, 20, 30) +
                              engine::Vec3(0, static_cast<float>(c.nodes - 1 - c.moving), 0);
    EXPECT_NEAR(t.translation.x, want.x, 1e-4) << c.name;
    EXPECT_NEAR(t.translation.y, want.y, 1e-4) << c.name;
    EXPECT_NEAR(t.translation.z, want.z, 1e-4) << c.name;
    const engine::Vec3 x_axis = t.rotation * engine::Vec3(1, 0, 0);
    EXPECT_NEAR(x_axis.y, 1.0F, 1e-5) << c.name;
    EXPECT_EQ(t.scale, engine::Vec3(2)) << c.name << ": the scale stays";
  }
}

TEST(FollowWorldNodes, MovableNodes) {
  core::CollisionWorld collision = chain_world(4);
  collision.node_flags[1] = core::node_flag::kWorldMatrix;
  collision.node_matrices.slot_mut(2) = kTurned;
  const bool want[] = {false, true, true, false};
  for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(node_is_movable(collision, n), want[n]) << n;
  EXPECT_FALSE(node_is_movable(collision, 4));
}

}  // namespace
}  // namespace zef::play
