/*
 * Checks build_world, which turns parsed world records into a CollisionWorld: effective flags,
 * parents, summed centres, triangles, the list of moving objects and the size of the dynamic grid.
 * The tests describe raw records through WorldBuilder when they need odd links or an error, and
 * use CollisionWorldBuilder when a finished world will do. The last tests cover what copies of a
 * world share and how SparseTable treats empty and out-of-range slots.
 */
#include "zef/core/game/collision/world.hpp"

#include <gtest/gtest.h>

#include "zef/formats/world.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::WorldBuilder;

std::expected<CollisionWorld, std::string> build(const WorldBuilder& b) {
  return collision::build_world(testkit::parse_world(b));
}

TEST(BuildWorld, EmptyWorldSizesItsDynamicGridFromTheBounds) {
  WorldBuilder b;
  b.bounds({0, 0, 0}, {40, 5, 95});
  auto w = build(b);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_TRUE(w->nodes->empty());
  EXPECT_TRUE(w->object_nodes.empty());
  EXPECT_EQ(w->dyn_grid.columns, 5U);  // sat(40 / 10) + 1
  // 95 / 10 is cut to 9 before the 1 is added, and 5 * 10 gives the 50 cell heads. With no nodes
  // there is still one link entry.
  EXPECT_EQ(w->dyn_grid.rows, 10U);
  EXPECT_EQ(w->dyn_grid.cell_heads.size(), 50U);
  EXPECT_EQ(w->dyn_grid.links.size(), 1U);
  EXPECT_EQ(w->inv_cell_size, 1.0F);
  EXPECT_EQ(w->query_stamp, 0U);
}

TEST(BuildWorld, DynamicGridDimensionsOutsidePolicyFail) {
  struct Case {
    float width;
    const char* error;  // nullptr: builds
  };
  // 40950 / 10 + 1 is 4096 columns, which passes; 40960 gives 4097 and fails. For 3.0e38 the
  // saturated conversion still ends in the dimension error.
  for (const Case c : {Case{40950.0F, nullptr}, Case{40960.0F, "dyngrid dimensions"},
                       Case{3.0e38F, "dyngrid dimensions"}}) {
    WorldBuilder b;
    b.bounds({0, 0, 0}, {c.width, 1, 1});
    auto w = build(b);
    if (c.error == nullptr) {
      EXPECT_TRUE(w.has_value()) << c.width;
    } else {
      ASSERT_FALSE(w.has_value()) << c.width;
      EXPECT_EQ(w.error(), c.error);
    }
  }
  WorldBuilder overflow;
  // Here the width itself, 6.0e38, overflows a float, so a different error comes first.
  overflow.bounds({-3.0e38F, 0, 0}, {3.0e38F, 1, 1});
  EXPECT_EQ(build(overflow).error(), "numeric domain");
}

TEST(BuildWorld, EffectiveFlags) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t word40;
    std::uint32_t effective;
  };
  // Bit 0x100 clears the 0x3A bits. A word40 of 1 sets the top bit unless 0x800 is present, and a
  // word40 of 2 sets nothing.
  const Case cases[] = {
      {0x13A, 0, 0x100},       {0x13A, 1, 0x8000'0100U}, {0x83A, 1, 0x83A},
      {0x3A, 1, 0x8000'003AU}, {0x3A, 2, 0x3A},
  };
  WorldBuilder b;
  for (const Case& c : cases) {
    b.node({.flags = static_cast<std::int32_t>(c.flags), .word40 = c.word40});
  }
  auto w = build(b);
  ASSERT_TRUE(w.has_value()) << w.error();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((*w->nodes)[i].flags, cases[i].effective) << i;
    EXPECT_EQ(w->node_flags[i], cases[i].effective) << i;
  }
}

TEST(BuildWorld, CentresAddUpExceptAtMovingNodes) {
  testkit::CollisionWorldBuilder b;
  const auto root = b.node({.position = {1, 2, 3}});
  const auto mover = b.node({.parent = root, .flags = 0x1000, .position = {10, 0, 0}});
  const auto child = b.node({.parent = mover, .position = {0.5F, 0.25F, 0}});
  const auto plain = b.node({.parent = root, .position = {-1, -1, -1}});
  b.triangle(mover, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const CollisionWorld w = b.world();
  const auto& n = *w.nodes;
  EXPECT_EQ(n[root].centre, (Vec3{1, 2, 3}));
  EXPECT_EQ(n[mover].centre, (Vec3{10, 0, 0}));  // its own position, despite the parent
  // The sum starts again at the mover: 10 + 0.5, without the root's 1.
  EXPECT_EQ(n[child].centre, (Vec3{10.5F, 0.25F, 0}));
  EXPECT_EQ(n[plain].centre, (Vec3{0, 1, 2}));
  EXPECT_EQ(n[child].parent, mover);
  EXPECT_EQ(n[root].parent, std::nullopt);
  EXPECT_EQ(w.object_nodes, std::vector<std::uint32_t>{1});
}

TEST(BuildWorld, OnlyMovingNodesWithTrianglesAreObjects) {
  WorldBuilder b;
  b.collision({}).collision({});
  b.node({.flags = 0x1000, .collision_count = 1, .collision_start = 0});
  b.node({.flags = 0x100'0000, .collision_count = 0, .collision_start = 0});  // no triangles
  // With a count of zero, a start index outside the triangles does not fail the build; it is kept
  // as -1.
  b.node({.flags = 0x1000, .collision_count = 0, .collision_start = 0xFFFF'FFFFU});
  b.node({.flags = 0x08, .collision_count = 1, .collision_start = 1});  // not moving
  b.node({.flags = 0x100'0000, .collision_count = 1, .collision_start = 1});
  auto w = build(b);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(w->object_nodes, (std::vector<std::uint32_t>{0, 4}));
  EXPECT_EQ((*w->nodes)[2].first_triangle, -1);
  EXPECT_EQ(w->triangle_stamps.size(), 2U);
  // Object stamps are kept per node, five here, although just two nodes are objects.
  EXPECT_EQ(w->dyn_grid.object_stamps.size(), 5U);
}

TEST(BuildWorld, TriangleRecordsConvertField) {
  WorldBuilder b;
  b.collision({.word0 = -64,
               .word1 = 128,
               .normal_scale = 1.5F,
               .first_vector = {0, 1, 0},
               .second_vector = {4, 5, 6},
               .indices = {64, -32, 1, -32768}});
  auto w = build(b);
  ASSERT_TRUE(w.has_value()) << w.error();
  const CollisionTriangle& t = (*w->triangles)[0];
  // Corner values are in units of 1/64: 64 / 64 = 1 and 1 / 64 = 0.015625. y_min and y_max keep
  // the raw integers.
  EXPECT_EQ(t.corners, (std::array<float, 4>{1.0F, -0.5F, 0.015625F, -512.0F}));
  EXPECT_EQ(t.normal_scale, 1.5F);
  EXPECT_EQ(t.normal, (Vec3{0, 1, 0}));
  EXPECT_EQ(t.origin, (Vec3{4, 5, 6}));
  EXPECT_EQ(t.y_min, -64);
  EXPECT_EQ(t.y_max, 128);
}

TEST(BuildWorld, SiblingCycleFails) {
  WorldBuilder b;
  // Nodes 1 and 2 name each other as next sibling, so a walk over node 0's children would never
  // end without the check.
  b.node({.first_child = 1});
  b.node({.next_sibling = 2});
  b.node({.next_sibling = 1});
  EXPECT_EQ(build(b).error(), "world sibling cycle");
}

// A chain of `count` nodes whose root is the last node, so the first node
// computes every ancestor at once.
WorldBuilder reversed_chain(std::size_t count) {
  WorldBuilder b;
  b.node({});
  for (std::size_t i = 1; i < count; ++i) {
    b.node({.position = {1, 0, 0}, .first_child = static_cast<std::int16_t>(i - 1)});
  }
  return b;
}

TEST(BuildWorld, ParentDepthIsLimited) {
  // Each node but node 0 adds 1 to x, so 256 ancestors give a centre of 256. One more ancestor is
  // refused.
  auto deep = build(reversed_chain(257));  // 256 uncomputed ancestors
  ASSERT_TRUE(deep.has_value()) << deep.error();
  EXPECT_EQ((*deep->nodes)[0].centre, (Vec3{256, 0, 0}));
  EXPECT_EQ(build(reversed_chain(258)).error(), "world parent depth");
}

TEST(BuildWorld, CopiesShareTheReadOnlyTables) {
  testkit::CollisionWorldBuilder b;
  b.floor(b.node(), 0, 0, 8, 8, 0.0F);
  const CollisionWorld w = b.world();
  CollisionWorld copy = w;
  EXPECT_TRUE(copy.nodes.shares_with(w.nodes));
  EXPECT_TRUE(copy.triangles.shares_with(w.triangles));
  EXPECT_TRUE(copy.grid.shares_with(w.grid));
  EXPECT_EQ(copy, w);
  EXPECT_EQ(b.world(), w);  // equal values, separate tables
}

TEST(SparseTableDeathTest, IndexAtTheLengthIsAFault) {
  SparseTable<Mat4> t(3);
  EXPECT_FALSE(t.get(2).has_value());
  t.slot_mut(1) = kIdentity4;
  // Reading the untouched slot 2 returned nothing and added no entry, so after slot_mut(1) just
  // one is stored.
  EXPECT_EQ(t.get(1), kIdentity4);
  EXPECT_EQ(t.stored(), 1U);
  EXPECT_DEATH((void)t.get(3), "sparse slot 3 of 3");
  EXPECT_DEATH((void)t.slot_mut(7), "sparse slot 7 of 3");
}

}  // namespace
}  // namespace zef::core
