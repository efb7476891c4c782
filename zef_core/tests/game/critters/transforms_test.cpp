/*
 * Checks how the matrix chain of a critter is gathered and composed. A floor chain is either the
 * root matrix alone or the placement followed by two identity entries, with one more entry for
 * each ground object under the critter. A node chain puts tree nodes, leaf first, in front of a
 * floor chain, and node_world_matrix composes the result into one matrix. The tests edit the live
 * instances of a small spawned game and query again; translations sit in matrix elements 12 to 14.
 */
#include "zef/core/game/critters/transforms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "critter_fixture.hpp"

namespace zef::core {
namespace {

using critter_test::ogre_set;
using critter_test::spawned_game;
using testkit::CritterSetBuilder;
namespace cf = critter_field;

// A linked boss with a child on its ARM, spawned at (1, 2, 3) facing +z.
Game boss_and_child() {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .node_count = 2, .next_child = 1});
  set.type({.name = "C1", .attach_name = "ARM", .spawn_slot = 1, .tree_link = 0});
  set.node({.name = "HAND", .offset = {0, 0, 1}});
  // The 0xFFFF written at byte 20 leaves this record without a tree node, which is the case
  // NodeBlocks checks in block 1.
  set.node({.name = "NONE", .patches = {testkit::BytePatch::u16(20, 0xFFFF)}});
  Mat4 place = kIdentity4;
  place[12] = 1;
  place[13] = 2;
  place[14] = 3;
  return spawned_game(set, 4, place);
}

// A collision world of `n` nodes, each the child of the one before.
CollisionWorld object_chain(std::size_t n) {
  std::vector<CollisionNode> nodes(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Node 0 keeps its default parent and so ends the walk; for n = 3 the links are 2 to 1 and 1
    // to 0.
    if (i > 0) nodes[i].parent = static_cast<std::uint32_t>(i - 1);
    nodes[i].position = {0, 1, 0};
  }
  CollisionWorld world;
  world.nodes = SharedConst<std::vector<CollisionNode>>(std::move(nodes));
  world.node_heights.resize(n);
  world.node_matrices = SparseTable<Mat4>(n);
  world.node_orientations = SparseTable<Mat3>(n);
  return world;
}

TEST(CritterTransforms, FloorChainByMode) {
  Game game = boss_and_child();
  CritterInstance& c = critters::get_live_critter(game, 0);
  const Mat4 root = critters::root_matrix(game.critters.table, 0);
  EXPECT_EQ(root[3], 0.0F);
  EXPECT_EQ(root[15], 1.0F);
  EXPECT_EQ(root[12], 1.0F);

  c.chain_mode = 0;
  EXPECT_EQ(*critters::floor_chain(game, 0), (std::vector<ChainEntry>{{root, 0}}));
  c.chain_mode = 1;
  // Changed after `root` was read: mode 1 has to return the instance's current placement, now with
  // x = 7, and not the matrix of mode 0.
  c.placement[12] = 7.0F;
  const std::vector<ChainEntry> standing{
      {c.placement, 0}, {kIdentity4, 0}, {kIdentity4, animation::kTranslationOnly}};
  EXPECT_EQ(*critters::floor_chain(game, 0), standing);
}

TEST(CritterTransforms, FloorObjects) {
  struct Case {
    std::size_t objects;
    bool chain_ok;
  };
  // The walk accepts 128 objects and refuses the 129th, so the cases sit on both sides of that
  // limit.
  const Case cases[] = {{1, true}, {128, true}, {129, false}};
  for (const Case& c : cases) {
    Game game = boss_and_child();
    game.collision.world = object_chain(c.objects);
    CritterInstance& critter = critters::get_live_critter(game, 0);
    critter.ground_attached = 1;
    // The last index is the deepest object, so the walk has to pass through every parent down to
    // object 0.
    critter.ground_object = c.objects - 1;
    const auto chain = critters::floor_chain(game, 0);
    if (!c.chain_ok) {
      EXPECT_EQ(chain.error(), "critter floor chain");
      // The pose is built on the floor chain, so its error comes through unchanged, without the
      // "critter pose: " prefix that a failed composition gets.
      EXPECT_EQ(critter_hits::node_world_matrix(game, 0, 0, std::nullopt).error(),
                "critter floor chain");
      continue;
    }
    ASSERT_TRUE(chain.has_value());
    // One entry per object plus the three of the standing chain: 128 objects give 131.
    EXPECT_EQ(chain->size(), c.objects + 3);
    const auto world = critter_hits::node_world_matrix(game, 0, 0, std::nullopt);
    if (c.objects == 1) {
      ASSERT_TRUE(world.has_value()) << world.error();
      // Node 0 (0, 1, 0) on the placement, then the object's translation (0, 1, 0).
      EXPECT_EQ((*world)[13], critter.placement[13] + 2.0F);
    } else {
      // Accepted as a chain; too long to compose.
      ASSERT_FALSE(world.has_value());
      EXPECT_TRUE(world.error().starts_with("critter pose: ")) << world.error();
    }
  }
}

TEST(CritterTransforms, NodeChains) {
  Game game = boss_and_child();
  const auto hand = critters::collect_node_chain(game, 0, true, 2);
  ASSERT_TRUE(hand.has_value());
  // HAND, ARM, ROOT, then the placement chain of three.
  ASSERT_EQ(hand->size(), 6U);
  EXPECT_EQ((*hand)[0].matrix[12], 0.5F);
  EXPECT_EQ((*hand)[1].matrix[12], 1.0F);
  // The tree has nodes 0 to 3, so 4 is the first index that must be refused.
  EXPECT_EQ(critters::collect_node_chain(game, 0, true, 4).error(), "critter tree chain");
  // With the flag cleared the child keeps its own floor chain.
  CritterInstance& child = critters::get_live_critter(game, 1);
  child.chain_mode = 0;
  // With the flag false no tree node is added, and mode 0 reduces the floor chain to the child's
  // own root matrix. The mode stays 0 for the last check, where the root's chain is used and the
  // child's mode has no effect.
  const auto own = critters::collect_node_chain(game, 1, false, 0);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(*own, (std::vector<ChainEntry>{{critters::root_matrix(game.critters.table, 1), 0}}));
  // With it, the chain is the root's.
  EXPECT_EQ(*critters::collect_node_chain(game, 1, true, 2), *hand);
}

TEST(CritterTransforms, ChildPosesOnItsRoot) {
  Game game = boss_and_child();
  // The offset is in the node's space, and index 2 means HAND for both critters because the child
  // is posed on the tree of its root.
  const auto root_hand = critter_hits::node_world_matrix(game, 0, 2, Vec3{0, 0, 1});
  const auto child_hand = critter_hits::node_world_matrix(game, 1, 2, Vec3{0, 0, 1});
  ASSERT_TRUE(root_hand && child_hand);
  EXPECT_EQ(*root_hand, *child_hand);
  // ROOT (0, 1, 0) + ARM (1, 0, 0) + HAND (0.5, 0, 0) + offset (0, 0, 1) at (1, y, 3).
  const float y = critters::live_record(game, 0).f32_at(cf::kPosition + 4);
  EXPECT_EQ((*root_hand)[12], 2.5F);
  EXPECT_EQ((*root_hand)[13], y + 1.0F);
  EXPECT_EQ((*root_hand)[14], 4.0F);
  EXPECT_EQ(critter_hits::node_world_matrix(game, 0, 9, std::nullopt).error(),
            "critter pose: node 9 of 4");
}

TEST(CritterTransforms, NodeBlocks) {
  Game game = boss_and_child();
  CritterInstance& c = critters::get_live_critter(game, 0);
  c.placement[12] = 10.0F;  // the blocks follow the placement, not the record
  ASSERT_EQ(critters::update_node_blocks(game, 0), std::nullopt);
  const CritterRecord& rec = critters::live_record(game, 0);
  // Block 0: HAND with the NODE offset (0, 0, 1).
  EXPECT_EQ(rec.f32_at(cf::kNodeBlocks + cf::kBlockCentre), 10.0F + 1.5F);
  EXPECT_EQ(rec.f32_at(cf::kNodeBlocks + cf::kBlockCentre + 8), c.placement[14] + 1.0F);
  // Block 1 has no node: the root matrix.
  const Mat4 root = critters::root_matrix(game.critters.table, 0);
  for (std::size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(rec.f32_at(cf::kNodeBlocks + cf::kNodeBlockSize + 4 * k), root[k]) << k;
  }
}

TEST(CritterTransforms, RotateOffset) {
  // Each component scales one of the rows that follow: 1 * (0, 0, -1) + 2 * (0, 1, 0) + 3 * (1, 0,
  // 0) = (3, 2, -1).
  const auto turned = critters::rotate_offset({1, 2, 3}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
  EXPECT_EQ(*turned, (Vec3{3, 2, -1}));
  // An infinite component is reported as an error and does not reach the caller as an infinite or
  // NaN vector.
  EXPECT_TRUE(critters::rotate_offset({INFINITY, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1})
                  .error()
                  .starts_with("numeric domain"));
}

}  // namespace
}  // namespace zef::core
