/*
 * Checks the vertical probes that find the ground under a point, and the search for the nearest
 * node in a list. floor_below and probe_vertical are run on the same ledge to show how they
 * relate: the probe fills two hit slots, and floor_below reports from the first alone, falling
 * back to the caller's default height. Small worlds come from CollisionWorldBuilder, whose node
 * numbers and triangle indices are the ones the hits report. Finding nothing is a successful
 * result, while non-finite input and overlong parent chains are errors.
 */
#include "zef/core/game/collision/probes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zef/testkit/collision_world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::CollisionWorldBuilder;

TEST(FloorBelow, FlatFloorGivesItsExactHeight) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.floor(ground, -8, -8, 8, 8, 1.25F);
  CollisionWorld w = b.world();
  // The arguments after the world are the default height, the probe radius, the point and the
  // exclusion mask. The default of -99 is far from the floor's height, so it can't be mistaken for
  // a hit.
  auto hit = collision::floor_below(w, -99.0F, 0.2F, {1.5F, 2, 2.5F}, 0);
  ASSERT_TRUE(hit.has_value()) << hit.error();
  EXPECT_EQ(hit->height, 1.25F);
  EXPECT_EQ(hit->kind, FloorHit::kStatic);
  EXPECT_EQ(hit->node, ground);
  EXPECT_EQ(hit->triangle, b.triangle_index(ground, 0));
  EXPECT_EQ(hit->contact, (Vec3{1.5F, 1.25F, 2.5F}));
  // The probe starts 4 units above the given point, so the drop to the floor is 2 + 4 - 1.25 =
  // 4.75, and the hit stores its square.
  EXPECT_EQ(hit->distance, 4.75F * 4.75F);

  // Nothing below: the caller's default.
  auto empty = collision::floor_below(w, -99.0F, 0.2F, {30, 2, 0}, 0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->height, -99.0F);
  EXPECT_EQ(empty->kind, FloorHit::kNoHit);
  // More than 10 units above the floor: out of reach.
  auto high = collision::floor_below(w, -99.0F, 0.2F, {1.5F, 11.5F, 2.5F}, 0);
  // The probe ends 10 units below the point, at 11.5 - 10 = 1.5. That is 0.25 above the floor,
  // more than the radius of 0.2 can bridge.
  EXPECT_EQ(high->kind, FloorHit::kNoHit);
}

TEST(FloorBelow, SlopedFloorHeightFollowsThePlane) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.slope(ground, 0, -4, 8, 4, 0.0F, 4.0F);  // y = x / 2
  CollisionWorld w = b.world();
  for (const float x : {1.0F, 2.5F, 4.0F, 7.0F}) {
    auto hit = collision::floor_below(w, -99.0F, 0.2F, {x, 5, 0.5F}, 0);
    ASSERT_TRUE(hit.has_value()) << hit.error();
    ASSERT_EQ(hit->kind, FloorHit::kStatic) << x;
    EXPECT_NEAR(hit->height, x / 2, 2e-6F) << x;
    EXPECT_NEAR(hit->contact[0], x, 2e-6F) << x;
    EXPECT_NEAR(hit->contact[2], 0.5F, 2e-6F) << x;
  }
  // The console's steps land one unit in the last place above the plane's
  // 2.0 at x = 4; a change of their order or grouping shows here.
  auto at4 = collision::floor_below(w, -99.0F, 0.2F, {4, 5, 0.5F}, 0);
  // 0x40000000 is 2.0F, so the expected bits are the next float up, about 2.4e-7 higher. The
  // tolerance of 2e-6 used in the loop would hide such a difference, hence the comparison of bits.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(at4->height), 0x4000'0001U);
}

TEST(FloorBelow, StepsUpOntoTheTread) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  // The low floor ends at x = 2, where the riser climbs to 0.75 and the tread begins. The two
  // points probed next, x = 1 and x = 3, lie on either side of it.
  b.floor(ground, -4, -4, 2, 4, 0.0F).step(ground, 2, -4, 4, 0.0F, 0.75F, 3.0F);
  CollisionWorld w = b.world();
  EXPECT_EQ(collision::floor_below(w, -9.0F, 0.2F, {1, 1, 0.5F}, 0)->height, 0.0F);
  EXPECT_EQ(collision::floor_below(w, -9.0F, 0.2F, {3, 1, 0.5F}, 0)->height, 0.75F);
  // The riser faces the lower floor.
  auto riser = collision::sweep_static_grid(w, {.radius = 0.1F,
                                                .start = {0, 0.5F, 0.5F},
                                                .end = {4, 0.5F, 0.5F},
                                                .surface_mask = 32,
                                                .normal_y_min = -0.866F,
                                                .normal_y_max = 0.866F,
                                                .node_mask = 314});
  ASSERT_TRUE(riser.has_value()) << riser.error();
  // The normal limits of ±0.866 shut out the level surfaces, whose normal has y = 1. The sweep at
  // height 0.5 passes under the tread's 0.75 and so meets the riser, in its plane x = 2.
  EXPECT_EQ(riser->hits[0].contact, (Vec3{2, 0.5F, 0.5F}));
}

TEST(FloorBelow, OnlyTheFirstSlotCounts) {
  CollisionWorldBuilder b;
  // These node flags send hits to the second slot, which floor_below does not report.
  const auto ledge = b.node({.flags = 0x208});
  b.floor(ledge, -4, -4, 4, 4, 0.5F);
  CollisionWorld w = b.world();
  auto hit = collision::floor_below(w, -99.0F, 0.2F, {0.5F, 1, 0.5F}, 0);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->height, -99.0F);
  EXPECT_EQ(hit->kind, FloorHit::kNoHit);
  // With the same radius and the span from 4 above to 10 below, the probe does find the ledge, so
  // the default height above comes from the choice of slot and not from a miss.
  auto probe = collision::probe_vertical(w, 0.2F, 4, -10, {0.5F, 1, 0.5F}, 1, 0);
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->hits[1].kind, SweepHit::kStatic);
  EXPECT_EQ(probe->hits[1].contact[1], 0.5F);
}

TEST(ProbeVertical, ClassOneScoresEdgeContactsApart) {
  // A probe half a unit beyond the floor's edge at x = 8 touches that edge.
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.floor(ground, 0, 0, 8, 8, 0.0F);
  CollisionWorld w = b.world();
  const Vec3 p = {8.5F, 0, 4};
  auto class1 = collision::probe_vertical(w, 1.0F, 2, -2, p, 1, 0);  // surface mask 23
  ASSERT_TRUE(class1.has_value()) << class1.error();
  // Here the score is built from the horizontal gap alone: 8.5 - 8 = 0.5, squared 0.25, times
  // 10000. Class 0 measures from the probe's start at (8.5, 2, 4) instead, which gives 0.25 + 4 =
  // 4.25, so scores of the two classes can't be compared with each other.
  EXPECT_EQ(class1->hits[0].distance, 2500.0F);  // 0.25 x 10000
  EXPECT_EQ(class1->hits[0].contact, (Vec3{8, 0, 4}));
  auto class0 = collision::probe_vertical(w, 1.0F, 2, -2, p, 0, 0);  // surface mask 7
  ASSERT_TRUE(class0.has_value());
  EXPECT_EQ(class0->hits[0].distance, 4.25F);  // squared distance from the start
  // A radius that does not reach the edge finds nothing.
  auto thin = collision::probe_vertical(w, 0.25F, 2, -2, p, 1, 0);
  EXPECT_EQ(thin->hits[0].kind, SweepHit::kNoHit);
  const float inf = std::numeric_limits<float>::infinity();
  // The infinite upper offset is refused as an error and not treated as an endless probe.
  EXPECT_EQ(collision::probe_vertical(w, 1.0F, inf, -2, p, 1, 0).error(), "numeric domain");
}

TEST(ProbeVertical, ExclusionMaskTakesTheParentsFlagByte) {
  CollisionWorldBuilder b;
  const auto parent = b.node({.flag_byte = 0x80});
  // The child sets no flag byte of its own, so the exclusion tested below can come only from its
  // parent.
  const auto child = b.node({.parent = parent});
  b.floor(child, -4, -4, 4, 4, 0.0F);
  CollisionWorld w = b.world();
  EXPECT_EQ(collision::floor_below(w, -1.0F, 0.2F, {0, 1, 0}, 0x02)->kind, FloorHit::kStatic);
  // The byte is taken as signed: 0x80 shares bits with a mask of 0xFFFFFF00.
  EXPECT_EQ(collision::floor_below(w, -1.0F, 0.2F, {0, 1, 0}, 0xFFFF'FF00U)->kind,
            FloorHit::kNoHit);
}

TEST(FindWorldAnimNode, NearestStrictlyWithinTheDistance) {
  CollisionWorldBuilder b;
  b.node({.position = {10, 0, 0}});
  b.node({.position = {0, 3, 4}});
  b.node({.position = {0, -3, -4}});
  b.node({.position = {0, 0, 2}});
  const CollisionWorld w = b.world();
  const std::vector<std::uint64_t> list = {0, 1, 2};
  // The listed nodes are 10, 5 and 5 units away. Node 3 is nearer, at 2 units, but is not in the
  // list and so is not considered.
  EXPECT_EQ(collision::find_world_anim_node(w, list, 10.0F, {0, 0, 0}), 1U);  // first of equals
  EXPECT_EQ(collision::find_world_anim_node(w, std::vector<std::uint64_t>{0}, 10.0F, {0, 0, 0}),
            std::nullopt);  // exactly at the distance
  // The result is the node's number, 3, and not its position in the list, which would be 1.
  EXPECT_EQ(collision::find_world_anim_node(w, std::vector<std::uint64_t>{2, 3}, 10.0F, {0, 0, 0}),
            3U);
  EXPECT_EQ(collision::find_world_anim_node(w, {}, 10.0F, {0, 0, 0}), std::nullopt);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(collision::find_world_anim_node(w, list, 10.0F, {inf, 0, 0}).error(),
            "numeric domain: UnsupportedNumericDomain");
}

TEST(FindWorldAnimNode, ChainErrorsNameTheRoutine) {
  CollisionWorldBuilder b;
  std::optional<std::size_t> parent;
  // The first node has no parent and every later one hangs under the node before it, so node 129
  // has 129 ancestors, more than the chain walk accepts.
  for (int i = 0; i < 130; ++i) parent = b.node({.parent = parent});
  const CollisionWorld w = b.world();
  const std::vector<std::uint64_t> deepest = {129};
  EXPECT_EQ(collision::find_world_anim_node(w, deepest, 10.0F, {0, 0, 0}).error(),
            "FindWorldAnimNode: UnsupportedCollision(\"object parent chain policy exceeded\")");
}

}  // namespace
}  // namespace zef::core
