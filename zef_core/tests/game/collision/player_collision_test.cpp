/*
 * Drives the player's movement steps through small worlds of floors and walls. sweep_move fits a
 * displacement to the walls in its way; collide_walls takes such an outcome and hit, looks for
 * ground under the target and updates the contact. trial_move answers only whether a whole move is
 * blocked, and the other functions turn hits and offsets into vectors or frames. Displacement and
 * contact are changed in place, so the tests check them along with the returned code.
 */
#include "zef/core/game/collision/player_collision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zef/core/game/collision/dyn_grid.hpp"
#include "zef/testkit/collision_world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core::player_collision {
namespace {

using testkit::CollisionWorldBuilder;

constexpr std::uint32_t kPlainWall = 0x02;  // neither a stop nor a slide node
constexpr std::uint32_t kStopWall = 0x08;
// Holds the 0x02 of kPlainWall as well, so the 0x1000 bit is what makes it a slide node.
constexpr std::uint32_t kSlideWall = 0x1002;
constexpr std::uint32_t kLedge = 0x2400'0008;

GroundContact contact_at(float y, std::optional<std::uint64_t> standing = std::nullopt) {
  return {.standing = standing, .rest_y = y, .body_y = y};
}

TEST(PlayerSweepMove, WallKindsDecideTheDisplacement) {
  // A stop node leaves the displacement whole and only reports kStopped, so the caller has to act
  // on it. In motion state 143 the same wall gives kSlid. A plain wall ends the move one radius
  // short of the plane: 2 - 0.5 = 1.5.
  struct Case {
    std::uint32_t flags;
    std::int32_t motion_state;
    std::int32_t outcome;
    Vec3 displacement;
  };
  // A wall facing -z at z = 2; the body moves 2 along +z from z = 0.
  for (const Case& c :
       {Case{kStopWall, 0, kStopped, {0, 0, 2}}, Case{kStopWall, 143, kSlid, {0, 0, 2}},
        Case{kPlainWall, 0, kSlid, {0, 0, 1.5F}}}) {
    CollisionWorldBuilder b;
    const auto wall = b.node({.flags = c.flags});
    b.wall(wall, {4, -3, 2}, {-4, -3, 2}, 8.0F);
    CollisionWorld w = b.world();
    Vec3 d = {0, 0, 2};
    auto r = sweep_move(w, 0.5F, c.motion_state, {0, 1, 0}, d);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->outcome, c.outcome) << c.flags;
    ASSERT_TRUE(r->hit.has_value());
    EXPECT_EQ(r->hit->node, wall);
    EXPECT_EQ(r->hit->normal, (Vec3{0, 0, -1}));
    EXPECT_EQ(d, c.displacement) << c.flags;
  }
  // Nothing in the way.
  CollisionWorldBuilder b;
  b.wall(b.node(), {4, -3, 20}, {-4, -3, 20}, 8.0F);
  CollisionWorld w = b.world();
  Vec3 d = {0, 0, 2};
  auto r = sweep_move(w, 0.5F, 0, {0, 1, 0}, d);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, SweepMoveResult{});
  EXPECT_EQ(d, (Vec3{0, 0, 2}));
}

TEST(PlayerSweepMove, SlidesAlongAWallMet) {
  // A plain wall along x at z = 2; the body walks diagonally into it and keeps
  // its x motion.
  CollisionWorldBuilder b;
  const auto wall = b.node({.flags = kPlainWall});
  b.wall(wall, {8, -3, 2}, {-8, -3, 2}, 8.0F);
  CollisionWorld w = b.world();
  // Only the motion into the wall is cut, z from 2 to 1.5.
  Vec3 d = {1, 0, 2};
  auto r = sweep_move(w, 0.5F, 0, {0, 1, 0}, d);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->outcome, kSlid);
  EXPECT_EQ(d, (Vec3{1, 0, 1.5F}));
  // The triangle hit is skipped by the check sweep.
  EXPECT_EQ(w.triangle_stamps[r->hit->triangle], static_cast<std::uint8_t>(w.query_stamp));
}

TEST(PlayerSweepMove, SlideNodeRemovesTheNormalPart) {
  // An oblique slide wall (normal (-0.6, 0, -0.8)); with a second wall facing
  // +x in the slide's way the check sweep stops the displacement and hands
  // on the second wall.
  for (const bool corner : {false, true}) {
    CollisionWorldBuilder b;
    const auto front = b.node({.flags = kSlideWall});
    b.wall(front, {4, -3, -1}, {-4, -3, 5}, 8.0F);
    const auto side = b.node({.flags = kPlainWall});
    // The slide would end at x = -0.96, only 0.24 from a wall at x = -1.2 and so within the radius
    // of 0.5. At x = -9 the wall is out of reach.
    b.wall(side, {corner ? -1.2F : -9.0F, -3, 8}, {corner ? -1.2F : -9.0F, -3, -8}, 8.0F);
    CollisionWorld w = b.world();
    ASSERT_FALSE(collision::update_dyn_grid(w).has_value());
    // The move has 2 * -0.8 = -1.6 along the normal. Taking that out gives (0, 0, 2) + 1.6 *
    // (-0.6, 0, -0.8) = (-0.96, 0, 0.72).
    Vec3 d = {0, 0, 2};
    auto r = sweep_move(w, 0.5F, 0, {0, 1, 0}, d);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->outcome, kSlid);
    ASSERT_TRUE(r->hit.has_value());
    if (corner) {
      EXPECT_EQ(r->hit->node, side);
      // The whole displacement is dropped, even the part of the slide before the second wall.
      EXPECT_EQ(d, (Vec3{0, 0, 0}));
    } else {
      EXPECT_EQ(r->hit->node, front);
      EXPECT_NEAR(d[0], -0.96F, 1e-5F);
      EXPECT_EQ(d[1], 0.0F);
      EXPECT_NEAR(d[2], 0.72F, 1e-5F);
    }
  }
}

TEST(PlayerWallResponse, PushesTheTargetOutOfTheWall) {
  // What counts is position + d. At 2 - 1 = 1 it is exactly a radius away and nothing changes; at
  // 1.5 - 1 = 0.5 the move is halved to end at 1. From 0, ending at 1 would take a move of +1; x
  // becomes 0 instead, with code -1. The y part runs along the wall and is kept.
  struct Case {
    Vec3 position;
    Vec3 d;
    std::int32_t code;
    Vec3 after;
  };
  // Wall plane x = 0 facing +x, radius 1.
  for (const Case& c : {Case{{2, 0, 0}, {-1, 7, 0}, 0, {-1, 7, 0}},        // exactly at r
                        Case{{1.5F, 0, 0}, {-1, 7, 0}, 1, {-0.5F, 7, 0}},  // pushed back
                        Case{{0, 0, 0}, {-0.5F, 7, 0}, -1, {0, 7, 0}}}) {  // x cancelled
    Vec3 d = c.d;
    auto r = wall_response(1.0F, c.position, d, {0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.code) << c.position[0];
    EXPECT_EQ(d, c.after) << c.position[0];
  }
  Vec3 d = {std::numeric_limits<float>::infinity(), 0, 0};
  EXPECT_EQ(wall_response(1.0F, {}, d, {}, {1, 0, 0}).error(), "numeric domain");
}

TEST(PlayerHitNormal, SnapsOnlyBeyondTheLimit) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.floor(ground, -4, -4, 4, 4, 0.0F);
  CollisionWorld w = b.world();
  const SweepHit h{.node = ground, .triangle = b.triangle_index(ground, 0), .kind = 0};
  // The world's triangles are shared and constant, so a changed copy replaces the whole vector
  // instead of being written in place.
  const auto with_normal = [&](const Vec3& n) {
    std::vector<CollisionTriangle> triangles = *w.triangles;
    triangles[h.triangle].normal = n;
    w.triangles = SharedConst<std::vector<CollisionTriangle>>(std::move(triangles));
    return hit_normal(w, h).value();
  };
  // 0.999 itself is kept and the next float above it snaps, so the comparison is strict; snapping
  // also drops the small x and z parts.
  EXPECT_EQ(with_normal({0.01F, 0.999F, 0.02F}), (Vec3{0.01F, 0.999F, 0.02F}));
  EXPECT_EQ(with_normal({0.01F, std::nextafter(0.999F, 1.0F), 0.02F}), (Vec3{0, 1, 0}));
  EXPECT_EQ(with_normal({0.01F, -0.9995F, 0.02F}), (Vec3{0, -1, 0}));
}

TEST(PlayerHitNormal, MovingObjectsTurnTheNormal) {
  CollisionWorldBuilder b;
  const auto wall = b.node();
  b.wall(wall, {4, -3, 2}, {-4, -3, 2}, 8.0F);  // normal (0, 0, -1)
  CollisionWorld w = b.world();
  // A quarter turn about y: z goes to x.
  const Mat4 turn = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  // The matrix is applied only to an object hit, and then only if the node flags ask for it: 0x1
  // alone does not, and a static hit ignores the matrix it carries.
  struct Case {
    std::uint32_t kind;
    std::uint32_t flags;
    Vec3 normal;
  };
  for (const Case& c :
       {Case{SweepHit::kObject, 0x1000, {-1, 0, 0}},
        Case{SweepHit::kObject, 0x100'0001, {-1, 0, 0}}, Case{SweepHit::kObject, 0x1, {0, 0, -1}},
        Case{SweepHit::kStatic, 0x1000, {0, 0, -1}}}) {
    w.node_flags[wall] = c.flags;
    const SweepHit h{
        .node = wall, .triangle = b.triangle_index(wall, 0), .kind = c.kind, .matrix = turn};
    EXPECT_EQ(hit_normal(w, h).value(), c.normal) << c.flags;
  }
}

TEST(PlayerCollideWalls, NoGroundStopsAndFallsBack) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.floor(ground, -8, -8, 0, 8, 0.0F);
  CollisionWorld w = b.world();
  GroundContact s = contact_at(0.0F, ground);
  // The target is x = 2 + 4 = 6 and the floor ends at x = 0. The refused step clears d, and rest_y
  // takes the fallback height passed last.
  Vec3 d = {4, 0, 0};
  auto r = collide_walls(w, 0.5F, 4.0F, s, {2, 5, 0}, d, kClear, std::nullopt, -50.0F);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, kNoGround);
  EXPECT_EQ(d, (Vec3{0, 0, 0}));
  EXPECT_EQ(s.rest_y, -50.0F);
  EXPECT_EQ(s.standing, ground);  // not still: kept
  EXPECT_EQ(s.ground_hit.kind, SweepHit::kNoHit);
  // Standing still over no ground clears the standing node.
  Vec3 still = {0, 0, 0};
  // The contact still holds the ground node from the first call, so it is this call that empties
  // standing.
  ASSERT_EQ(collide_walls(w, 0.5F, 4.0F, s, {6, 5, 0}, still, kClear, std::nullopt, -50.0F),
            kNoGround);
  EXPECT_FALSE(s.standing.has_value());
}

TEST(PlayerCollideWalls, LedgeBlocksOtherGround) {
  CollisionWorldBuilder b;
  const auto ledge = b.node({.flags = kLedge});
  const auto below = b.node();
  b.floor(ledge, -8, -8, 0, 8, 0.0F);
  b.floor(below, 0, -8, 4, 8, -0.5F);
  CollisionWorld w = b.world();
  struct Case {
    float dx;
    std::int32_t code;
  };
  // From x = -1 a step of 2 ends over the lower floor and is blocked because the player stands on
  // the ledge. A step of 6 ends at x = 5, past that floor's edge at 4. Both clear all of d,
  // including the upward 0.25.
  for (const Case& c : {Case{2, kBlocked}, Case{6, kNoGround}}) {
    GroundContact s = contact_at(0.0F, ledge);
    Vec3 d = {c.dx, 0.25F, 0};
    auto r = collide_walls(w, 0.5F, 4.0F, s, {-1, 5, 0}, d, kClear, std::nullopt, -50.0F);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, c.code) << c.dx;
    EXPECT_EQ(d, (Vec3{0, 0, 0})) << c.dx;
  }
  // Off a plain floor the same step goes down.
  GroundContact s = contact_at(0.0F, below);
  // The start is still over the ledge tile; only the standing node in the contact differs, so the
  // block follows that node and not the geometry below.
  Vec3 d = {2, 0, 0};
  EXPECT_GT(collide_walls(w, 0.5F, 4.0F, s, {-1, 5, 0}, d, kClear, std::nullopt, -50.0F).value(),
            0);
  EXPECT_EQ(s.rest_y, -0.5F);
}

TEST(PlayerCollideWalls, StopResultNeedsItsWall) {
  CollisionWorldBuilder b;
  b.floor(b.node(), -8, -8, 8, 8, 0.0F);
  CollisionWorld w = b.world();
  GroundContact s = contact_at(0.0F);
  Vec3 d = {1, 0, 0};
  // kStopped implies a wall hit, and without one the call fails, so outcome and hit must be handed
  // over together.
  EXPECT_EQ(collide_walls(w, 0.5F, 4.0F, s, {0, 5, 0}, d, kStopped, std::nullopt, -50.0F).error(),
            "wall result without contact");
}

TEST(PlayerTrialMove, BlockedByWallsAndMissingGround) {
  CollisionWorldBuilder b;
  b.floor(b.node(), -8, -8, 8, 8, 0.0F);
  b.wall(b.node(), {8, -3, 4}, {-8, -3, 4}, 10.0F);
  CollisionWorld w = b.world();
  TrialBody body{.radius = 0.5F, .reach = 4.0F, .contact = contact_at(0.0F), .fallback_y = -50};
  // True means blocked. An error equals neither bool, so these comparisons also catch a failed
  // call.
  EXPECT_EQ(trial_move(w, body, {0, 1, 0}, {1, 1, 0}), false);
  EXPECT_EQ(trial_move(w, body, {0, 1, 0}, {0, 1, 6}), true);   // the wall
  EXPECT_EQ(trial_move(w, body, {6, 1, 0}, {12, 1, 0}), true);  // no ground
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(trial_move(w, body, {0, 1, 0}, {inf, 1, 0}).error(), "numeric domain");
  body.radius = inf;
  EXPECT_EQ(trial_move(w, body, {0, 1, 0}, {1, 1, 0}).error(),
            "unsupported collision path: numeric domain");
}

TEST(PlayerContactBasis, FlatFloorGivesTheIdentityFrame) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.floor(ground, -4, -4, 4, 4, 0.0F);
  CollisionWorld w = b.world();
  const SweepHit h{.node = ground, .triangle = b.triangle_index(ground, 0), .kind = 0};
  auto basis = contact_basis(w, h);
  ASSERT_TRUE(basis.has_value()) << basis.error();
  EXPECT_EQ((*basis)[4], 1.0F);
  std::vector<CollisionTriangle> triangles = *w.triangles;
  // A tilted plane's frame uses the scale.
  triangles[h.triangle].normal = {0.6F, 0.8F, 0};
  // With y = 0.8 the normal is too far from vertical to be treated as flat, so the scale enters
  // the arithmetic and its infinity is reported.
  triangles[h.triangle].normal_scale = std::numeric_limits<float>::infinity();
  w.triangles = SharedConst<std::vector<CollisionTriangle>>(std::move(triangles));
  EXPECT_EQ(contact_basis(w, h).error(), "numeric domain");
}

TEST(PlayerOffsetPoint, FlagsPickTheOffset) {
  const Mat3 turn = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // x -> -z, z -> x
  // Flag 0 turns the offset first: (1, 0, 0) becomes (0, 0, -1), taking z from 3 to 2. Flag 2 adds
  // it unturned, and flag 1 leaves the point where it is.
  EXPECT_EQ(offset_point({1, 2, 3}, {1, 0, 0}, 0, turn).value(), (Vec3{1, 2, 2}));
  EXPECT_EQ(offset_point({1, 2, 3}, {1, 0, 0}, 2, turn).value(), (Vec3{2, 2, 3}));
  EXPECT_EQ(offset_point({1, 2, 3}, {1, 0, 0}, 1, turn).value(), (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace zef::core::player_collision
