/*
 * Checks the grid that lets sweeps find moving objects. update_dyn_grid links each object into the
 * cells its bounding circle touches, and sweep_static_grid walks those cells and tests the
 * triangles of the objects it meets, so an object moved after a rebuild is still looked for in its
 * old cells. The tests move or turn nodes between rebuild and sweep to show which data each step
 * reads. Link 0 is a dummy that ends the chains, which is why the link counts below are one higher
 * than the number of real links.
 */
#include "zef/core/game/collision/dyn_grid.hpp"

#include <gtest/gtest.h>

#include "collision_test_helpers.hpp"
#include "zef/core/game/collision/sweep.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::CollisionWorldBuilder;

using test::wall_query;
// A short name for the helper, held as a constant function pointer.
constexpr auto translated = test::translation;

// A moving node at (0, 0, 10) whose one wall, in its own frame, lies across
// x -4..4 at z = 0 facing -z, in a level of 80 x 80 units (9 x 9 dynamic cells).
struct Mover {
  // The builder is kept beside the node so that tests can ask it for triangle indices after the
  // world has been made.
  CollisionWorldBuilder b;
  std::size_t node;
  explicit Mover(std::uint32_t flags = 0x1008) {
    node = b.node({.flags = flags, .position = {0, 0, 10}});
    b.wall(node, {4, 0, 0}, {-4, 0, 0}, 3.0F);
    b.bounds({-40, -10, -40}, {40, 10, 40});
  }
  CollisionWorld world() const {
    CollisionWorld w = b.world();
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    EXPECT_EQ(collision::update_dyn_grid(w), std::nullopt);
    return w;
  }
};

TEST(DynGrid, SweepHitsAMovingNodeWhereTheLastRebuildPutIt) {
  Mover m;
  CollisionWorld w = m.world();
  // This line runs at x = 30.5, in column (30.5 + 40) / 10 = 7. The wall starts out over x -4..4,
  // in columns 3 and 4, and reaches column 7 only once it has been moved and the grid rebuilt.
  const SweepQuery along = wall_query({30.5F, 1, 0}, {30.5F, 1, 30});
  auto before = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 30}));
  ASSERT_TRUE(before.has_value()) << before.error();
  EXPECT_EQ(before->hits[0].kind, SweepHit::kObject);
  EXPECT_EQ(before->hits[0].contact, (Vec3{0.5F, 1, 10}));

  // Moved 30 along x: until the grid is rebuilt the walk along x = 30.5
  // meets no cell that links it.
  w.node_matrices.slot_mut(m.node) = translated(30, 0, 10);
  auto stale = collision::sweep_static_grid(w, along);
  ASSERT_TRUE(stale.has_value()) << stale.error();
  EXPECT_EQ(stale->hits[0].kind, SweepHit::kNoHit);

  ASSERT_EQ(collision::update_dyn_grid(w), std::nullopt);
  auto r = collision::sweep_static_grid(w, along);
  ASSERT_TRUE(r.has_value()) << r.error();
  const SweepHit& hit = r->hits[0];
  EXPECT_EQ(hit.kind, SweepHit::kObject);
  EXPECT_EQ(hit.node, m.node);
  EXPECT_EQ(hit.triangle, m.b.triangle_index(m.node, 0) + 0U) << "first triangle of the wall";
  EXPECT_EQ(hit.distance, 0.0F);
  EXPECT_EQ(hit.contact, (Vec3{30.5F, 1, 10}));
  EXPECT_EQ(hit.matrix, translated(30, 0, 10));
  // The result has a second hit slot, which must stay empty when a single wall is met.
  EXPECT_EQ(r->hits[1].kind, SweepHit::kNoHit);
}

TEST(DynGrid, TheTicksGridStepRebuildsIt) {
  Mover m;
  Game game = testkit::make_game();
  // The world comes straight from the builder, not from Mover::world(), so its grid holds just the
  // dummy link and any growth must come from the frame.
  game.collision.world = m.b.world();
  ASSERT_EQ(game.collision.world.dyn_grid.links.size(), 1U);
  mod::do_frame(game, nullptr, [](Game&) -> StepError { return std::nullopt; });
  EXPECT_EQ(game.step_errors, StepErrors{});
  EXPECT_EQ(game.collision.world.dyn_grid.links.size(), 5U);  // 2 x 2 cells
}

TEST(DynGrid, TurnedObjectIsSweptInItsOwnFrame) {
  Mover m;
  CollisionWorld w = m.world();
  // A quarter turn about y: the wall now runs along z at x = 0, facing -x.
  ASSERT_TRUE(collision::rotate_node_y(w, m.node, 1.5707964F).has_value());
  ASSERT_EQ(collision::update_dyn_grid(w), std::nullopt);
  // After the turn the wall covers z 6..14 at x = 0, so a sweep along x at z = 10.5 crosses it in
  // the middle.
  auto r = collision::sweep_static_grid(w, wall_query({-6, 1, 10.5F}, {6, 1, 10.5F}));
  ASSERT_TRUE(r.has_value()) << r.error();
  const SweepHit& hit = r->hits[0];
  ASSERT_EQ(hit.kind, SweepHit::kObject);
  EXPECT_NEAR(hit.contact[0], 0.0F, 1e-5F);
  EXPECT_EQ(hit.contact[1], 1.0F);
  EXPECT_NEAR(hit.contact[2], 10.5F, 1e-5F);
  EXPECT_EQ(hit.matrix, *collision::node_world_matrix(w, m.node));
  // Along the old direction the turned wall is met edge-on only.
  auto along_z = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 30}));
  ASSERT_TRUE(along_z.has_value());
  EXPECT_EQ(along_z->hits[0].kind, SweepHit::kNoHit);
}

TEST(DynGrid, TranslationOnlyObjectIgnoresItsOrientation) {
  Mover m(0x1009);  // flags & 0x1000001 == 1
  CollisionWorld w = m.world();
  // The turn is written into the node's matrix but must not matter: with this flag pattern only
  // the position is used, so the wall is still met at z = 10 as if unturned.
  ASSERT_TRUE(collision::rotate_node_y(w, m.node, 1.5707964F).has_value());
  ASSERT_EQ(collision::update_dyn_grid(w), std::nullopt);
  auto r = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 30}));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->hits[0].kind, SweepHit::kObject);
  EXPECT_EQ(r->hits[0].contact, (Vec3{0.5F, 1, 10}));
}

TEST(DynGrid, StoredWorldMatrixPlacesTheTestAndTheHitReportsTheChain) {
  Mover m(0x100'0008);
  CollisionWorld w = m.world();
  // For this flag the rebuild also stores the node's world matrix, and the sweep below relies on
  // that stored copy.
  ASSERT_EQ(w.node_world_matrices.get(m.node), translated(0, 0, 10));
  // Moved by one unit after the rebuild: the sweep still tests the stored
  // frame, and reports the matrix the chain gives now.
  w.node_matrices.slot_mut(m.node) = translated(1, 0, 10);
  auto r = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 30}));
  ASSERT_TRUE(r.has_value()) << r.error();
  const SweepHit& hit = r->hits[0];
  ASSERT_EQ(hit.kind, SweepHit::kObject);
  EXPECT_EQ(hit.matrix, translated(1, 0, 10));
  // The segment enters the stored frame at x = 0.5 - 0 = 0.5 and hits there. The contact goes back
  // out through the current matrix, which adds 1, so x is reported as 1.5 although the segment ran
  // at 0.5.
  EXPECT_EQ(hit.contact, (Vec3{1.5F, 1, 10}));
}

TEST(DynGrid, SegmentStopsAtTheFirstObjectItCrosses) {
  CollisionWorldBuilder b;
  const std::size_t near = b.node({.flags = 0x1008, .position = {0, 0, 10}});
  const std::size_t far = b.node({.flags = 0x1008, .position = {0, 0, 20}});
  for (const std::size_t n : {near, far}) b.wall(n, {4, 0, 0}, {-4, 0, 0}, 3.0F);
  b.bounds({-40, -10, -40}, {40, 10, 40});
  CollisionWorld w = b.world();
  ASSERT_EQ(collision::update_dyn_grid(w), std::nullopt);
  const std::size_t far_triangle = b.triangle_index(far, 0);

  auto segment = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 30}));
  ASSERT_TRUE(segment.has_value()) << segment.error();
  EXPECT_EQ(segment->hits[0].node, near);
  // Examined triangles take the stamp of their sweep, so a stamp still at 0 shows that the walk
  // ended before the second object.
  EXPECT_EQ(w.triangle_stamps[far_triangle], 0) << "the far object was never examined";

  // Mask 0 makes this a sphere sweep, which has to look at both objects before it can tell which
  // is nearer; the far triangle therefore carries this sweep's stamp.
  auto sphere = collision::sweep_static_grid(w, wall_query({0.5F, 1, 0}, {0.5F, 1, 30}, 0, 0.5F));
  ASSERT_TRUE(sphere.has_value()) << sphere.error();
  EXPECT_EQ(sphere->hits[0].node, near);
  EXPECT_EQ(sphere->hits[0].kind, SweepHit::kObject);
  EXPECT_EQ(w.triangle_stamps[far_triangle], sphere->stamp);
}

TEST(DynGrid, PlacementAndClampingOfTheLinkedCells) {
  struct Case {
    std::uint32_t flags;
    Mat4 local;
    std::uint32_t column;  // expected single cell of a radius-1 object
    std::uint32_t row;
  };
  // Origin (-40, -40), 9 x 9 cells of 10.
  const Case cases[] = {
      {0x1008, translated(5, 0, 15), 4, 5},          // placed by its local matrix
      {0x100'0008, translated(-35, 0, 35), 0, 7},    // by its world matrix
      {0x1008, translated(-500, 0, -500), 0, 0},     // wholly outside: the first cells
      {0x1008, translated(1000, 0, 1000), 8, 8},     // beyond the far edge: the last ones
  };
  for (const Case& c : cases) {
    CollisionWorldBuilder b;
    const std::size_t node = b.node({.flags = c.flags, .radius = 1.0F});
    b.triangle(node, {0, 0, 0}, {0, 0, 0.5F}, {0.5F, 0, 0});
    b.bounds({-40, -10, -40}, {40, 10, 40});
    CollisionWorld w = b.world();
    // The node is moved after the world is built, so the cell found can only come from what the
    // rebuild reads.
    w.node_matrices.slot_mut(node) = c.local;
    ASSERT_EQ(collision::update_dyn_grid(w), std::nullopt);
    const DynGrid& g = w.dyn_grid;
    ASSERT_EQ(g.links.size(), 2U) << c.column;
    // Cells are stored row by row, nine to a row: column 4, row 5 is entry 4 + 45 = 49. The head
    // is 1, the first link after the dummy.
    EXPECT_EQ(g.cell_heads[c.column + 9 * c.row], 1U) << c.column << ", " << c.row;
    EXPECT_EQ(g.links[1], (DynLink{0, 0}));
  }
}

TEST(DynGrid, ObjectsChainNewestFirstAndStorageIsKept) {
  CollisionWorldBuilder b;
  std::vector<std::size_t> nodes;
  for (int i = 0; i < 3; ++i) {
    nodes.push_back(b.node({.flags = 0x1008, .position = {1, 0, 1}, .radius = 1.0F}));
    b.triangle(nodes.back(), {0, 0, 0}, {0, 0, 0.5F}, {0.5F, 0, 0});
  }
  b.bounds({-40, -10, -40}, {40, 10, 40});
  CollisionWorld w = b.world();
  ASSERT_EQ(collision::update_dyn_grid(w), std::nullopt);
  const DynGrid& g = w.dyn_grid;
  std::vector<std::uint16_t> chain;
  // A link number of 0 ends the chain. New links go in at the head, so the object linked last is
  // met first.
  for (std::uint16_t l = g.cell_heads[4 + 9 * 4]; l != 0; l = g.links[l].next) {
    chain.push_back(g.links[l].object);
  }
  EXPECT_EQ(chain, (std::vector<std::uint16_t>{2, 1, 0}));
  const DynLink* storage = g.links.data();
  ASSERT_EQ(collision::update_dyn_grid(w), std::nullopt);
  // The same address after a second rebuild shows that the links were refilled in place without a
  // new allocation.
  EXPECT_EQ(g.links.data(), storage);
  EXPECT_EQ(g.links.size(), 4U);
}

// 255 x 257 dynamic cells; a first object whose circle covers all of them.
struct Crowded {
  // The builder must be declared before the node index, whose initializer already uses it. The
  // extents give 2540 / 10 + 1 = 255 columns and 2560 / 10 + 1 = 257 rows.
  CollisionWorldBuilder b{64.0F};
  std::size_t all = b.node({.flags = 0x1008, .position = {1270, 0, 1280}, .radius = 5000.0F});
  Crowded() {
    b.triangle(all, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    b.bounds({0, -10, 0}, {2540, 10, 2560});
  }
};

TEST(DynGrid, LinkCountLimit) {
  Crowded exact;
  CollisionWorld w = exact.b.world();
  ASSERT_EQ(w.dyn_grid.columns * w.dyn_grid.rows, 65535U);
  EXPECT_EQ(collision::update_dyn_grid(w), std::nullopt);
  // Links are numbered with 16 bits, so 65535 is the highest number there is, and this object uses
  // it.
  EXPECT_EQ(w.dyn_grid.links.size(), 65536U);  // 65535 links besides the dummy

  Crowded over;
  const std::size_t one = over.b.node({.flags = 0x1008, .position = {5, 0, 5}, .radius = 1.0F});
  over.b.triangle(one, {0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  CollisionWorld w2 = over.b.world();
  // The second object would need link 65536. The rebuild reports that and leaves the links already
  // made in place.
  EXPECT_EQ(collision::update_dyn_grid(w2), "dyngrid link count");
  EXPECT_EQ(w2.dyn_grid.links.size(), 65536U);
  // The next rebuild starts from scratch.
  w2.object_nodes = {static_cast<std::uint32_t>(one)};
  EXPECT_EQ(collision::update_dyn_grid(w2), std::nullopt);
  EXPECT_EQ(w2.dyn_grid.links.size(), 2U);
  // Cell 0 now starts with the small object's link, and its neighbour is empty, so the heads left
  // by the failed rebuild were cleared.
  EXPECT_EQ(w2.dyn_grid.cell_heads[0], 1U);
  EXPECT_EQ(w2.dyn_grid.cell_heads[1], 0U);
}

TEST(DynGrid, WalkPolicyBoundsTheDynamicPass) {
  CollisionWorldBuilder b{64.0F};
  b.bounds({0, -10, 0}, {3000, 10, 3000});  // 301 x 301 dynamic cells
  CollisionWorld w = b.world();
  // The level has no objects, so the outcome depends on the number of cells alone. A radius of
  // 1000 spans roughly 200 x 200 cells and 1400 roughly 280 x 280; the limit lies between the two.
  auto small = collision::sweep_static_grid(w, wall_query({1500, 0, 1500}, {1500, 0, 1501}, 0, 1000));
  ASSERT_TRUE(small.has_value()) << small.error();
  auto wide = collision::sweep_static_grid(w, wall_query({1500, 0, 1500}, {1500, 0, 1501}, 0, 1400));
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error(), "dyngrid walk policy exceeded");
}

TEST(DynGrid, CopiesShareTheHeadsUntilOneRebuilds) {
  Mover m;
  const CollisionWorld original = m.world();
  CollisionWorld copy = original;
  // Copying a world shares the table of heads; the rebuild of one copy must detach it first, or it
  // would change the other world's cells too.
  EXPECT_TRUE(copy.dyn_grid.cell_heads.shares_with(original.dyn_grid.cell_heads));

  copy.node_matrices.slot_mut(m.node) = translated(30, 0, 10);
  ASSERT_EQ(collision::update_dyn_grid(copy), std::nullopt);
  EXPECT_FALSE(copy.dyn_grid.cell_heads.shares_with(original.dyn_grid.cell_heads));
  EXPECT_NE(copy.dyn_grid, original.dyn_grid);
  // The original still links the object where it was.
  CollisionWorld again = original;
  auto r = collision::sweep_static_grid(again, wall_query({0.5F, 1, 0}, {0.5F, 1, 30}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->hits[0].kind, SweepHit::kObject);
  EXPECT_EQ(r->hits[0].contact, (Vec3{0.5F, 1, 10}));

  // A sole owner's rebuild clears only its own cells and keeps its table.
  copy.node_matrices.slot_mut(m.node) = translated(0, 0, 10);
  CollisionWorld sole = copy;
  // Dropping the other holder leaves the table with one owner, so the next rebuild may clear it in
  // place. Equality with the first grid then proves that the cells of the moved position were
  // emptied.
  copy = CollisionWorld{};
  ASSERT_EQ(collision::update_dyn_grid(sole), std::nullopt);
  EXPECT_EQ(sole.dyn_grid, original.dyn_grid);
}

}  // namespace
}  // namespace zef::core
