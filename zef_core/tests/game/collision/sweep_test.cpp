/*
 * Tests the sweep of a segment or sphere through the grid of static triangles, both as a whole and
 * at its inner step. sweep_static_grid advances the world's query stamp, walks the cells under the
 * sweep and keeps its results in two hit slots; query_static_triangles examines one list of
 * triangles for a given SweepState. Both mark triangles in the world's triangle_stamps, and a
 * triangle that already carries the current stamp is skipped. The state therefore outlives a
 * sweep, and tests that call the inner query directly must choose a stamp not yet used on that
 * world.
 */
#include "zef/core/game/collision/sweep.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "collision_test_helpers.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/formats/world.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::CollisionWorldBuilder;

using test::kWallNodes;
using test::kWallNormal;
using test::wall_query;

// A sweep state along +z from (0.5, 1, 0) to (0.5, 1, 8), for the grid query.
SweepState along_z(std::uint8_t stamp, std::uint32_t mask = 0, float radius = 0.5F) {
  // Direction and length must agree with the query's end points, because the inner query takes
  // them as given: from z = 0 to z = 8 the direction is (0, 0, 1) and the length 8.
  return {.query = wall_query({0.5F, 1, 0}, {0.5F, 1, 8}, mask, radius),
          .dir = {0, 0, 1},
          .length = 8,
          .stamp = stamp};
}

// A floor with two walls across +z, each in its node: the near one at z = 4,
// the far one at z = 6, both facing -z, in the same grid cells.
struct Room {
  // The builder must stay the first member. Members are initialised in the order of declaration,
  // and the three node numbers below come from calls on it.
  CollisionWorldBuilder b;
  std::size_t floor = b.node();
  std::size_t near = b.node();
  std::size_t far = b.node();
  Room() {
    b.floor(floor, -8, -8, 8, 8, 0.0F);
    // The order of the two lower corners decides which way the wall faces: from +x to -x, it faces
    // -z, towards sweeps that come from z = 0.
    b.wall(near, {4, 0, 4}, {-4, 0, 4}, 3.0F);
    b.wall(far, {4, 0, 6}, {-4, 0, 6}, 3.0F);
  }
};

TEST(SweepStaticGrid, SegmentStopsAtTheFirstWallItCrosses) {
  Room room;
  CollisionWorld w = room.b.world();
  auto r = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 8}));
  ASSERT_TRUE(r.has_value()) << r.error();
  const SweepHit& hit = r->hits[0];
  EXPECT_EQ(hit.kind, SweepHit::kStatic);
  EXPECT_EQ(hit.node, room.near);
  // A segment hit stores 0 as its distance, not the 4 units travelled, so the value can't be used
  // to rank segment hits.
  EXPECT_EQ(hit.distance, 0.0F);
  EXPECT_EQ(hit.contact, (Vec3{0.5F, 1, 4}));
  EXPECT_EQ(r->hits[1].kind, SweepHit::kNoHit);
  EXPECT_EQ(r->length, 8.0F);
  EXPECT_EQ(r->dir, (Vec3{0, 0, 1}));
  EXPECT_EQ(r->stamp, 1);
  // The sweep ended before the far wall's group: its triangles were never examined.
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(w.triangle_stamps[room.b.triangle_index(room.far, k)], 0) << k;
  }
  // The floor was filtered out by its normal but still marked.
  EXPECT_EQ(w.triangle_stamps[room.b.triangle_index(room.floor, 0)], 1);
}

TEST(SweepStaticGrid, SphereKeepsTheNearestContact) {
  Room room;
  CollisionWorld w = room.b.world();
  auto r = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 8}, 0, 0.5F));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->hits[0].node, room.near);
  EXPECT_EQ(r->hits[0].distance, 16.0F);  // squared distance from the start
  EXPECT_EQ(r->hits[0].contact, (Vec3{0.5F, 1, 4}));
  // The swept height range is widened by the radius, from 1 to the band 0.5 to 1.5.
  EXPECT_EQ(r->y_min, 0.5F);
  EXPECT_EQ(r->y_max, 1.5F);
  // Unlike the segment, the sphere does not stop at its first contact. The far wall is examined
  // and stamped too, and loses because it is farther away.
  EXPECT_EQ(w.triangle_stamps[room.b.triangle_index(room.far, 0)], r->stamp);

  // Going the other way from between the walls, the near wall's back is not hit.
  auto back = collision::sweep_static_grid(w, wall_query({0.5F, 1, 5}, {0.5F, 1, -2}, 0, 0.5F));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->hits[0].kind, SweepHit::kNoHit);
}

TEST(SweepStaticGrid, NodeFiltersAndTheSecondSlot) {
  CollisionWorldBuilder b;
  // Three walls stand in the way, each in a node with a different fate: this one reports to the
  // second slot, the next is shut out by the exclusion mask, and the last has flags the query's
  // node mask does not accept.
  const auto second = b.node({.flags = 0x208});
  const auto excluded = b.node({.flag_byte = 0x04});
  const auto other_mask = b.node({.flags = 0x400});
  b.wall(second, {4, 0, 4}, {-4, 0, 4}, 3.0F);
  b.wall(excluded, {4, 0, 2}, {-4, 0, 2}, 3.0F);
  b.wall(other_mask, {4, 0, 1}, {-4, 0, 1}, 3.0F);
  CollisionWorld w = b.world();
  SweepQuery q = wall_query({0.5F, 1, 0}, {0.5F, 1, 8}, 0, 0.5F);
  q.node_exclude = 0x04;
  auto r = collision::sweep_static_grid(w, q);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->hits[0].kind, SweepHit::kNoHit);
  EXPECT_EQ(r->hits[1].kind, SweepHit::kStatic);
  EXPECT_EQ(r->hits[1].node, second);

  // With the exclusion lifted, the wall at z = 2 fills the first slot. The one at z = 1 is nearer
  // but still rejected by its flags.
  q.node_exclude = 0;
  auto r2 = collision::sweep_static_grid(w, q);
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(r2->hits[0].node, excluded);
}

TEST(SweepStaticGrid, FootprintLeftOfTheGridSkipsTheWalk) {
  Room room;
  CollisionWorld w = room.b.world();
  // The test relies on this origin: with its radius the sweep reaches x = -15 + 0.5 = -14.5, still
  // left of -12.
  ASSERT_EQ(w.origin_x, -12.0F);
  auto r = collision::sweep_static_grid(w, wall_query({-20, 1, 0}, {-15, 1, 8}, 0, 0.5F));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->hits[0].kind, SweepHit::kNoHit);
  EXPECT_EQ(r->stamp, 1);  // the stamp still advanced
  for (std::uint8_t s : w.triangle_stamps) EXPECT_EQ(s, 0);
}

TEST(SweepStaticGrid, FootprintsAreClippedToTheGridOrigin) {
  CollisionWorldBuilder b;
  const auto wall = b.node();
  b.wall(wall, {2, 0, -4}, {2, 0, 4}, 3.0F);  // facing -x
  CollisionWorld w = b.world();
  // Makes sure the sweeps below really start outside the grid, or the clipping would go untested.
  ASSERT_LT(-20.0F, w.origin_x);
  auto straight = collision::sweep_static_grid(w, wall_query({-20, 1, 0.5F}, {4, 1, 0.5F}));
  ASSERT_TRUE(straight.has_value()) << straight.error();
  EXPECT_EQ(straight->hits[0].contact, (Vec3{2, 1, 0.5F}));

  auto slanted = collision::sweep_static_grid(w, wall_query({-20, 1, -3}, {4, 1, 3}));
  ASSERT_TRUE(slanted.has_value()) << slanted.error();
  ASSERT_EQ(slanted->hits[0].kind, SweepHit::kStatic);
  EXPECT_EQ(slanted->hits[0].contact[0], 2.0F);
  // The path rises 6 in z over 24 in x, so at x = 2 it has covered 22 and reached z = -3 + 22 x
  // 0.25 = 2.5. Clipping the start to the grid must not shift this point.
  EXPECT_NEAR(slanted->hits[0].contact[2], 2.5F, 1e-5F);

  // Wholly below the grid in z without a z change: no cell is walked.
  const std::uint8_t before = w.triangle_stamps[0];
  auto below = collision::sweep_static_grid(w, wall_query({-2, 1, -30}, {4, 1, -30}, 0, 0.5F));
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(below->hits[0].kind, SweepHit::kNoHit);
  EXPECT_EQ(w.triangle_stamps[0], before);
}

TEST(QueryStaticTriangles, EqualScoresKeepTheEarlierTriangle) {
  CollisionWorldBuilder b;
  const auto twice = b.node();
  b.triangle(twice, {-4, 0, 4}, {0, 4, 4}, {4, 0, 4})
      .triangle(twice, {-4, 0, 4}, {0, 4, 4}, {4, 0, 4});
  CollisionWorld w = b.world();
  SweepState st = along_z(2);
  // Both triangles are identical and the list names 1 before 0, so the expected winner shows that
  // "earlier" means position in the list and not the lower index. A later triangle has to score
  // strictly better to take over.
  auto hit = collision::query_static_triangles(w, st, 0, std::vector<std::uint16_t>{1, 0}, -10000,
                                               10000, false);
  ASSERT_TRUE(hit.has_value());
  ASSERT_TRUE(hit->has_triangle);
  EXPECT_EQ(hit->triangle, 1U);
}

TEST(SweepStaticGrid, UnbuiltWorldHitsNothing) {
  CollisionWorld w;
  auto r = collision::sweep_static_grid(w, wall_query({0, 1, 0}, {0, 1, 8}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->hits[0].kind, SweepHit::kNoHit);
  auto floor = collision::floor_below(w, 3.5F, 0.2F, {0, 1, 0}, 0);
  ASSERT_TRUE(floor.has_value());
  // With no grid to search, floor_below returns the caller's default, as it does when a probe
  // misses.
  EXPECT_EQ(floor->height, 3.5F);
}

TEST(SweepStaticGrid, StartEqualToEndTestsTheStartSphere) {
  Room room;
  CollisionWorld w = room.b.world();
  // The sphere's centre is 0.25 from the wall and its radius 0.5, so it touches from the outset. A
  // sweep without length has no direction to normalise, and its direction must come out as zero.
  auto r = collision::sweep_static_grid(w, wall_query({0.5F, 1, 3.75F}, {0.5F, 1, 3.75F}, 0, 0.5F));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->length, 0.0F);
  EXPECT_EQ(r->dir, (Vec3{0, 0, 0}));
  EXPECT_EQ(r->hits[0].node, room.near);
  EXPECT_EQ(r->hits[0].contact, (Vec3{0.5F, 1, 4}));
  // The squared gap is 0.25 x 0.25 = 0.0625, then reduced by the factor for glancing contacts.
  EXPECT_EQ(r->hits[0].distance, 0.0625F * 0.95F);  // n·dir = 0 is glancing
}

// A grid of 4096 x 4096 empty cells: a long wide sweep visits too many.
TEST(SweepStaticGrid, WalkCapEndsTheSweep) {
  testkit::WorldBuilder b;
  testkit::WorldGrid grid;
  grid.columns = 4096;
  grid.rows.assign(4096, testkit::GridRowFields{});
  b.grid(grid).bounds({0, 0, 0}, {4096, 10, 4096});
  auto built = collision::build_world(testkit::parse_world(b));
  ASSERT_TRUE(built.has_value()) << built.error();
  CollisionWorld& w = *built;
  // The short sweep succeeds on the same world, so the cap depends on how many cells a sweep
  // visits and not on the size of the grid.
  EXPECT_TRUE(collision::sweep_static_grid(w, wall_query({1, 1, 1}, {200, 1, 200}, 0, 2.0F)));
  auto r = collision::sweep_static_grid(w, wall_query({1, 1, 1}, {4000, 1, 4000}, 0, 30.0F));
  ASSERT_FALSE(r.has_value());
  // A sweep that exceeds the cap is an error, so a caller can't mistake it for a clear path.
  EXPECT_EQ(r.error(), "grid walk policy exceeded");
}

// 300 walls a few cells apart; each sweep crosses one wall that no sweep
// examined before, so a stamp that came back to 0 would take every wall as
// tested already.
TEST(SweepStaticGrid, StampsWrapFrom255To1) {
  CollisionWorldBuilder b(1.0F);
  const auto walls = b.node();
  constexpr int kWalls = 300;
  for (int k = 0; k < kWalls; ++k) {
    const auto x = static_cast<float>(3 * k);
    // Each wall is half a unit wide and centred on x = 3k + 0.5, the line its sweep follows.
    b.wall(walls, {x + 0.75F, 0, 0}, {x + 0.25F, 0, 0}, 2.0F);
  }
  CollisionWorld w = b.world();
  for (int k = 0; k < kWalls; ++k) {
    const float x = static_cast<float>(3 * k) + 0.5F;
    auto r = collision::sweep_static_grid(w, wall_query({x, 1, -1}, {x, 1, 1}));
    ASSERT_TRUE(r.has_value()) << r.error();
    // Sweep 254 gets stamp 255 and sweep 255 gets stamp 1. The value 0 is left out because it
    // marks a triangle that was not yet examined.
    EXPECT_EQ(r->stamp, k % 255 + 1) << k;
    ASSERT_EQ(r->hits[0].kind, SweepHit::kStatic) << k;
    EXPECT_EQ(r->hits[0].contact, (Vec3{x, 1, 0})) << k;
    // A wall adds two triangles, so halving the index gives the wall's number.
    EXPECT_EQ(r->hits[0].triangle / 2, static_cast<std::uint64_t>(k)) << k;
  }
}

TEST(SweepStaticGrid, SeededStampContinuesFromTheSeed) {
  Room room;
  CollisionWorld w = room.b.world();
  w.query_stamp = 255;
  auto r = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 8}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->stamp, 1);
  // The wrapped stamp is stored back in the world, so the next sweep counts on from 1.
  EXPECT_EQ(w.query_stamp, 1U);
  EXPECT_EQ(r->hits[0].node, room.near);
}

TEST(SweepStaticGrid, BadGroupsAndNonFiniteQueries) {
  // A cell group that names a node beyond the node table.
  testkit::WorldBuilder b;
  testkit::WorldGrid grid = testkit::WorldGrid::dense(1, 1, 16.0F);
  // The world has a single node, number 0, so a group for node 3 points past the table. Building
  // accepts it, and the error appears when a sweep reaches the cell.
  grid.set_cell(0, {{.node = 3, .triangles = {0}}});
  b.node({}).grid(grid).bounds({0, 0, 0}, {16, 16, 16});
  auto w = collision::build_world(testkit::parse_world(b));
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(collision::sweep_static_grid(*w, wall_query({1, 1, 1}, {2, 1, 2})).error(),
            "grid object index");

  Room room;
  CollisionWorld rw = room.b.world();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(collision::sweep_static_grid(rw, wall_query({0, 1, 0}, {inf, 1, 0})).error(),
            "numeric domain");
}

TEST(QueryStaticTriangles, EmptyListsAndRepeatedOffsets) {
  Room room;
  CollisionWorld w = room.b.world();
  SweepState st = along_z(9);
  // The list holds offsets from this base index, so 0 and 1 below mean the two triangles of the
  // near wall.
  const auto first = static_cast<std::int32_t>(room.b.triangle_index(room.near, 0));
  auto none = collision::query_static_triangles(w, st, first, {}, -10000, 10000, false);
  ASSERT_TRUE(none.has_value());
  // A distance of -1 stands for no result. It can't be confused with a real one, since distances
  // are squares or, for segments, 0.
  EXPECT_EQ(none->distance, -1.0F);
  EXPECT_FALSE(none->has_triangle);

  // The repeated offset is harmless: its first visit stamps the triangle and the second skips it.
  const std::vector<std::uint16_t> twice = {1, 1, 0};
  auto hit = collision::query_static_triangles(w, st, first, twice, -10000, 10000, false);
  ASSERT_TRUE(hit.has_value());
  EXPECT_TRUE(hit->has_triangle);
  EXPECT_EQ(hit->distance, 16.0F);
  EXPECT_EQ(w.triangle_stamps[first], 9);

  // Marked already: a second query with the same stamp examines nothing.
  auto again = collision::query_static_triangles(w, st, first, twice, -10000, 10000, false);
  EXPECT_FALSE(again->has_triangle);

  const std::vector<std::uint16_t> beyond = {40};
  // A new stamp makes the triangles count as unexamined again after the queries above.
  st.stamp = 10;
  EXPECT_EQ(collision::query_static_triangles(w, st, first, beyond, 0, 0, false).error(),
            "triangle index");
  // Base and offset add up to -1, which must be caught before it is used as an index.
  EXPECT_EQ(collision::query_static_triangles(w, st, -1, std::vector<std::uint16_t>{0}, 0, 0, false)
                .error(),
            "triangle index");
}

TEST(QueryStaticTriangles, HeightBandAndUnfilteredNodes) {
  Room room;
  CollisionWorld w = room.b.world();
  SweepState st = along_z(3);
  const auto first = static_cast<std::int32_t>(room.b.triangle_index(room.near, 0));
  const std::vector<std::uint16_t> both = {0, 1};
  // The wall spans y 0..3 (0..192 in 1/64 units); a band above it misses.
  auto above = collision::query_static_triangles(w, st, first, both, 200, 300, false);
  EXPECT_FALSE(above->has_triangle);
  // A new stamp is needed here, because marks left by the first query would hide the triangles
  // from the second.
  st.stamp = 4;
  auto unfiltered = collision::query_static_triangles(w, st, first, both, 200, 300, true);
  // The last argument switches the height band off, so the same band that missed the wall now lets
  // it through.
  EXPECT_TRUE(unfiltered->has_triangle);
}

TEST(QueryStaticTriangles, SegmentTakesTheFirstCrossingInListOrder) {
  Room room;
  CollisionWorld w = room.b.world();
  // With mask 32 the query is tested as a segment although it has a radius, as the distance of 0
  // below shows.
  const SweepState st = along_z(5, 32, 0.1F);
  // Far wall listed first: it ends the query although the near one is crossed sooner.
  const auto near0 = static_cast<std::int32_t>(room.b.triangle_index(room.near, 0));
  // Offsets are relative to the near wall's first triangle, so the far wall's index has to be
  // reduced by that base.
  const auto far0 = static_cast<std::uint16_t>(room.b.triangle_index(room.far, 0) - near0);
  const std::vector<std::uint16_t> order = {far0, static_cast<std::uint16_t>(far0 + 1), 0, 1};
  auto hit = collision::query_static_triangles(w, st, near0, order, -10000, 10000, false);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->distance, 0.0F);
  EXPECT_EQ(hit->contact, (Vec3{0.5F, 1, 6}));
  // A zero stamp proves that the query ended at the far wall. Callers that need the nearest
  // crossing have to order the list themselves.
  EXPECT_EQ(w.triangle_stamps[near0], 0);  // never reached
}

TEST(QueryStaticTriangles, SphereEndingAboveTheInteriorTakesItsProjection) {
  CollisionWorldBuilder b;
  const auto ground = b.node();
  b.floor(ground, -4, -4, 4, 4, 0.0F);
  CollisionWorld w = b.world();
  // From 2 above to 0.3 above the floor, radius 0.5: the band case.
  SweepState st{.query = {.radius = 0.5F,
                          .start = {1, 2, -1.5F},
                          .end = {1.5F, 0.3F, -1.5F},
                          .normal_y_min = 0.5F,
                          .normal_y_max = 2.0F,
                          .node_mask = 572},
                .dir = {0.28216F, -0.95935F, 0},
                .length = 1.772F,
                .stamp = 7};
  auto hit = collision::query_static_triangles(w, st, 0, std::vector<std::uint16_t>{0, 1}, -10000,
                                               10000, false);
  ASSERT_TRUE(hit.has_value());
  ASSERT_TRUE(hit->has_triangle);
  // The sphere's centre ends 0.3 above the floor, within its radius of 0.5 but without crossing
  // the plane. The contact is the end point dropped straight onto the floor, not a point along the
  // slanted path.
  EXPECT_EQ(hit->contact, (Vec3{1.5F, 0, -1.5F}));
  EXPECT_EQ(hit->triangle, 1U);
}

// The wall's world with one grid cell over everything that holds `groups`.
CollisionWorld one_cell_wall(const std::vector<testkit::GridTriangleList>& groups) {
  CollisionWorldBuilder b;
  b.wall(b.node(), {4, 0, 4}, {-4, 0, 4}, 3.0F).bounds({-8, -8, -8}, {8, 8, 8});
  CollisionWorld w = b.world();
  testkit::WorldGrid cells = testkit::WorldGrid::dense(1, 1, 16.0F);
  cells.set_cell(0, groups);
  // The grid is swapped after the world is built, so the triangles stay as they were and only the
  // lists that lead to them change.
  w.grid = SharedConst(StaticGrid{.rows = {{0, 0, 0}},
                                  .cells = cells.cells,
                                  .lists = cells.lists,
                                  .cell_size = 16.0F,
                                  .columns = 1,
                                  .row_count = 1});
  // This must remain the inverse of the new cell size, 1 / 16 = 0.0625; a stale value would turn
  // positions into wrong cell numbers.
  w.inv_cell_size = 0.0625F;
  return w;
}

TEST(SweepStaticGrid, EmptyGroupEndsItsCell) {
  const SweepQuery q = wall_query({0.5F, 1, 0}, {0.5F, 1, 8});
  CollisionWorld blocked =
      one_cell_wall({{.node = 0, .triangles = {}}, {.node = 0, .triangles = {0, 1}}});
  auto r = collision::sweep_static_grid(blocked, q);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->hits[0].kind, SweepHit::kNoHit);
  // The zero stamps show that the second group was not even examined: the empty one acts as the
  // end of the cell's list. With the order reversed, the wall is found before the end is reached.
  EXPECT_EQ(blocked.triangle_stamps, (std::vector<std::uint8_t>{0, 0}));

  CollisionWorld open =
      one_cell_wall({{.node = 0, .triangles = {0, 1}}, {.node = 0, .triangles = {}}});
  auto r2 = collision::sweep_static_grid(open, q);
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(r2->hits[0].contact, (Vec3{0.5F, 1, 4}));
}

// The cell walk against a grid of one cell that lists every triangle: over
// random walls and sweeps along x or z, either way, the fine grid finds the
// same nearest contact. (Diagonal sweeps walk the console's footprint, a
// parallelogram offset by the radius, which steep sweeps outgrow.)
TEST(SweepStaticGrid, CellWalkFindsWhatOneBigCellFinds) {
  std::uint32_t seed = 12345;
  const auto next = [&seed](float lo, float hi) {
    // Unsigned overflow wraps by definition, so the sequence is the same on every platform. The
    // upper 24 bits divided by 2^24 give a fraction from 0 up to but not including 1, and 24 bits
    // fit a float exactly.
    seed = seed * 1664525U + 1013904223U;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0F;
  };
  const auto snap = [](float v) { return std::round(v * 4.0F) / 4.0F; };
  CollisionWorldBuilder fine(1.0F);
  CollisionWorldBuilder coarse(64.0F);
  const auto fine_node = fine.node();
  const auto coarse_node = coarse.node();
  for (int i = 0; i < 40; ++i) {
    const Vec3 from = {snap(next(-20, 20)), 0, snap(next(-20, 20))};
    const Vec3 to = {snap(from[0] + next(-6, 6)), 0, snap(from[2] + next(-6, 6))};
    // Snapping to quarter units can make both ends coincide, and such a wall would have no area.
    // Skipping it for both builders keeps their triangles in step.
    if (from[0] == to[0] && from[2] == to[2]) continue;
    fine.wall(fine_node, from, to, 4.0F);
    coarse.wall(coarse_node, from, to, 4.0F);
  }
  // Walls reach at most 20 + 6 = 26 from the origin, so these shared bounds hold all of them.
  for (CollisionWorldBuilder* b : {&fine, &coarse}) b->bounds({-30, -10, -30}, {30, 10, 30});
  CollisionWorld fw = fine.world();
  CollisionWorld cw = coarse.world();
  // The 60-unit bounds must fit one 64-unit cell. With more columns the coarse world would depend
  // on the cell walk too, and could no longer serve as the reference.
  ASSERT_EQ(cw.grid->columns, 1U);
  int hits = 0;
  for (int k = 0; k < 300; ++k) {
    const Vec3 s = {next(-22, 22), next(0.5F, 3.5F), next(-22, 22)};
    const float along = next(-15, 15);
    // Even rounds sweep along x and odd ones along z, and the sign of the length decides the
    // direction.
    const Vec3 e = k % 2 == 0 ? Vec3{s[0] + along, s[1], s[2]} : Vec3{s[0], s[1], s[2] + along};
    const SweepQuery q = wall_query(s, e, 0, next(0.1F, 0.8F));
    auto a = collision::sweep_static_grid(fw, q);
    auto b = collision::sweep_static_grid(cw, q);
    ASSERT_TRUE(a.has_value() && b.has_value());
    ASSERT_EQ(a->hits[0].kind, b->hits[0].kind) << k;
    if (a->hits[0].kind == SweepHit::kNoHit) continue;
    ++hits;
    // Exact equality is right here: both worlds hold the same triangles, so the winning contact
    // comes from the same arithmetic, whichever cell led to it.
    EXPECT_EQ(a->hits[0].distance, b->hits[0].distance) << k;
    EXPECT_EQ(a->hits[0].contact, b->hits[0].contact) << k;
  }
  // Guards against a test that passes because nearly all sweeps miss, where two empty results
  // would agree without proving anything.
  EXPECT_GT(hits, 50);
}

}  // namespace
}  // namespace zef::core
