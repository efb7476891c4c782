/*
 * Checks collisions between a moving body and items, the grid that finds nearby items, and the
 * lookup of item definitions by name. rebuild_item_grid chains live instances by cell and
 * items_in_radius walks those chains. collide_item then tests one instance by its definition's
 * shape and kind, and answers with the distance from the item's edge, or -1 for no contact. Where
 * an output position is passed, it receives the corrected move, and a box may move the caller's
 * base too. Items are byte records, so the helpers write fields by offset.
 */
#include "zef/core/game/collision/item_collision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "zef/base/numeric.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace ic = item_collision;

// ItemInstance and ItemDef offsets the tests set.
constexpr std::size_t kStatus = 216;
// The status bits an instance needs to be solid; tests add further bits to them, or replace them,
// to turn collision off.
constexpr std::uint16_t kCollides = 0x4040;

// The defaults describe a plain cylinder of radius 2 and height 3, so a case names only the fields
// in which it differs.
struct DefSpec {
  std::int32_t kind = 1;
  std::uint16_t shape = 1;
  float radius = 2.0F;
  float height = 3.0F;
  std::uint32_t subtype = 0;
  float half_a = 0.0F;
  float half_z = 0.0F;
};

ItemDef make_def(const DefSpec& s) {
  ItemDef d;
  d.set_i32(0, s.kind);
  d.set_u32(4, s.subtype);
  d.set_u16(8, s.shape);
  d.set_f32(12, s.radius);
  d.set_f32(16, s.height);
  d.set_f32(20, s.half_a);
  d.set_f32(24, s.half_z);
  return d;
}

// A collidable instance of definition `def` at `at`, unturned.
ItemInstance& place(Game& game, std::uint32_t def, const Vec3& at) {
  // The reference points into the instance list, so it must be used before the next call to place,
  // which may move the whole list.
  ItemInstance& it = game.items.instances.emplace_back();
  it.set_u32(0, def);
  record::write_vec3(it, 16, {1, 0, 0});
  record::write_vec3(it, 32, {0, 1, 0});
  record::write_vec3(it, 48, {0, 0, 1});
  // The position is written at both 64 and 96, so that the two copies agree for an item at rest.
  record::write_vec3(it, 64, at);
  record::write_vec3(it, 96, at);
  it.set_u16(kStatus, kCollides);
  return it;
}

Game game_with(std::vector<ItemDef> defs) {
  return testkit::GameBuilder().item_defs(std::move(defs)).build();
}

TEST(ItemGrid, CellsChainsAndQueries) {
  // 640 x 320: square cells of 10, rows 33 to 63 stay empty.
  auto grid = ic::new_grid({0, 0, 0}, {640, 10, 320}, 0.5F, 1.0F);
  ASSERT_TRUE(grid.has_value()) << grid.error();
  // 64 cells cover the longer side, 640 / 64 = 10. The shorter side then ends at 320 / 10 = row
  // 32.
  EXPECT_EQ(grid->cell_size, 10.0F);
  Game game = game_with({make_def({}), make_def({.kind = -1})});
  place(game, 0, {15, 0, 15});                           // 0: cell (1, 1)
  place(game, 0, {15, 0, 15});                           // 1: same cell, chained first
  place(game, 0, {640, 0, 320});                         // 2: the high corner, (63, 32)
  place(game, 0, {-5, 0, -5});                           // 3: below the low corner, (0, 0)
  place(game, 0, {15, 0, 15}).set_u16(kStatus, 0xFFFF);  // 4: a free slot
  place(game, 1, {15, 0, 15});                           // 5: a random-choice placeholder
  place(game, 0, {21, 0, 15});                           // 6: (2, 1)
  // A leftover enemy head, to show that a rebuild of the items also empties the enemy half.
  grid->enemy_heads[7] = 3;
  ASSERT_TRUE(ic::rebuild_item_grid(*grid, game.items).has_value());
  EXPECT_EQ(grid->enemy_heads[7], -1) << "both halves are emptied";
  // A head is found at column + 64 * row. The item on the far corner has column 640 / 10 = 64,
  // which is cut back to 63.
  EXPECT_EQ(grid->item_heads[63 + 64 * 32], 2);
  EXPECT_EQ(grid->item_heads[0], 3);

  using Items = std::vector<std::uint64_t>;
  // Reports a failed query and carries on with an empty list, so one bad query does not hide the
  // rest.
  const auto near = [&](float r, Vec3 p) {
    auto found = ic::items_in_radius(*grid, game, r, p);
    EXPECT_TRUE(found.has_value()) << found.error();
    return found.value_or(Items{});
  };
  // Item 1 was added after item 0 and heads the chain. The free slot 4 and the placeholder 5 lie
  // at the same point but are not linked.
  EXPECT_EQ(near(0, {15, 0, 15}), (Items{1, 0}));        // the point's cell only
  // A negative radius means its size without the margin. The range 9..13 touches cells 0 and 1
  // both ways, and the lower cell's item comes first.
  EXPECT_EQ(near(-2, {11, 0, 11}), (Items{3, 1, 0}));    // 9..13 both ways, no margin
  EXPECT_EQ(near(-2, {17.5F, 0, 15}), (Items{1, 0}));    // 15.5..19.5
  EXPECT_EQ(near(2, {17.5F, 0, 15}), (Items{1, 0, 6}));  // the margin reaches cell 2
  EXPECT_EQ(near(0, {630, 0, 630}), Items{});            // an empty row
  EXPECT_FALSE(ic::items_in_radius(*grid, game, std::numeric_limits<float>::infinity(), {0, 0, 0})
                   .has_value());

  // A link back into its own chain.
  game.items.instances[0].set_i16(230, 1);
  auto cycle = ic::items_in_radius(*grid, game, 0, {15, 0, 15});
  ASSERT_FALSE(cycle.has_value());
  EXPECT_EQ(cycle.error(), "item grid cycle");
}

// The cell is the console's: (v - origin) and the product by the inverse
// cell size each truncated, then cut to 0..63; a failing step is the
// numeric-domain error.
std::expected<std::uint64_t, std::string> console_cell(float inv, float v, float origin) {
  const ps2fpu::Result d = ps2fpu::add(v, -origin);
  // A failed subtraction is passed on as it is, so either step can make the whole cell fail.
  const ps2fpu::Result q = d ? ps2fpu::mul(inv, *d) : d;
  if (!q) return std::unexpected(std::string("fails"));
  // The product is cut towards zero and then limited to 0..63: with a cell size of 10, a value of
  // -10 gives -1 and so cell 0, and 640 lands in the last cell, 63.
  const std::int32_t n = saturating_cast<std::int32_t>(*q);
  return static_cast<std::uint64_t>(std::clamp<std::int32_t>(n, 0, 63));
}

TEST(ItemGrid, CellsAreTheConsoleStepsAtEveryBoundary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float big = std::numeric_limits<float>::max();
  // Hand-picked extremes: infinities, NaN, differences and products near the float limits, values
  // close to zero, and zero or negative inverses. Which of them fail is left to console_cell;
  // cell_range must give the same verdict.
  std::vector<std::array<float, 3>> cases = {
      {0.1F, 0.0F, 0.0F},    {0.1F, 10.0F, 0.0F},      {0.1F, -10.0F, 0.0F},
      {0.1F, 630.0F, 0.0F},  {0.1F, 640.0F, 0.0F},     {0.1F, 1e30F, 0.0F},
      {0.1F, -1e30F, 0.0F},  {0.1F, inf, 0.0F},        {0.1F, nan, 0.0F},
      {0.1F, 0.0F, inf},     {inf, 1.0F, 0.0F},        {nan, 1.0F, 0.0F},
      {0.1F, big, -big},     {big, 1e30F, -1e30F},     {0.1F, tiny, 0.0F},
      {tiny, 1e30F, 0.0F},   {1e30F, 1e-30F, -1e-30F}, {0.0F, 5.0F, 0.0F},
      {-0.1F, 100.0F, 0.0F}, {0.1F, 1e-38F, -1e-38F},  {3e38F, 1e-8F, -1e-8F},
  };
  // Each cell boundary of a few grids, and the floats next to it.
  for (const auto& [inv, origin] : {std::pair{0.1F, 0.0F}, std::pair{0.0139442235F, -36.6F},
                                    std::pair{1.0F / 3.0F, 1e6F}, std::pair{64.0F, 0.5F}}) {
    for (int k = 0; k <= 64; ++k) {
      // This lands on or near the start of cell k, where a single rounding difference changes the
      // answer.
      const float at = origin + static_cast<float>(k) / inv;
      float v = at;
      for (int step = 0; step < 8; ++step) v = std::nextafter(v, -inf);
      // Starting eight floats below the boundary, sixteen steps cover it from eight below to seven
      // above.
      for (int step = 0; step < 16; ++step, v = std::nextafter(v, inf)) {
        cases.push_back({inv, v, origin});
      }
    }
  }
  // A fixed seed lets a failing case be run again. The unsigned product wraps at 32 bits, which
  // the generator relies on.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525U + 1013904223U;
    return seed;
  };
  for (int i = 0; i < 200000; ++i) {
    // Drawing bit patterns spreads the values over many magnitudes: inverses from 2^-11 up to 2,
    // positions below 2^21 and origins below 2^11, the last two with either sign.
    cases.push_back({std::bit_cast<float>(0x3A00'0000U + next() % 0x0600'0000U),
                     std::bit_cast<float>(next() % 0x4A00'0000U | (next() & 0x8000'0000U)),
                     std::bit_cast<float>(next() % 0x4500'0000U | (next() & 0x8000'0000U))});
  }
  for (const auto& [inv, v, origin] : cases) {
    const auto expected = console_cell(inv, v, origin);
    const auto got = ic::cell_range(inv, v, origin);
    // Success must match before values are compared, since a failed result holds no cell to read.
    ASSERT_EQ(got.has_value(), expected.has_value()) << inv << " " << v << " " << origin;
    if (got) {
      ASSERT_EQ(*got, *expected) << std::hexfloat << inv << " " << v << " " << origin;
    }
  }
}

TEST(ItemGrid, ZeroExtentIsANumericDomainError) {
  // The corners differ in height alone. The cells lie in x and z, so their size would be zero and
  // has no inverse.
  auto grid = ic::new_grid({5, 0, 5}, {5, 9, 5}, 0, 0);
  ASSERT_FALSE(grid.has_value());
  EXPECT_TRUE(grid.error().starts_with("numeric domain: UnsupportedNumericDomain at "))
      << grid.error();
}

// The edge distance of a body of radius 3 and height 2 resting at (4, 0, 0)
// against one item at the origin with a definition of radius 2 and height 3
// (by default): 4 - the item's radius, or -1 when it is not touched.
struct KindCase {
  // Each case names what it sets. test_answer is what the context's test callback returns, count
  // goes into the context, and an empty tweak leaves the instance as place made it.
  const char* what;
  DefSpec def;
  std::function<void(ItemInstance&)> tweak;
  std::int32_t count = 1;
  bool test_answer = true;
  float expected = 2.0F;
};

TEST(CollideItem, KindsAndFlags) {
  // These helpers build tweaks. The inner lambdas capture by value because they run after the
  // helper's own parameters are gone.
  const auto set8 = [](std::size_t at, std::int8_t v) {
    return [=](ItemInstance& it) { it.set_i8(at, v); };
  };
  const auto status = [](std::uint16_t v) {
    return [=](ItemInstance& it) { it.set_u16(kStatus, v); };
  };
  const auto override_radius = [](float r) {
    return [=](ItemInstance& it) { it.set_f32(252, r); };
  };
  const auto kind5 = [](std::uint16_t flags, std::int8_t value) {
    return [=](ItemInstance& it) {
      it.set_u16(244, flags);
      it.set_i8(246, value);
    };
  };
  const auto kind7 = [](std::int8_t state, std::int16_t counter) {
    return [=](ItemInstance& it) {
      it.set_i8(220, state);
      it.set_i16(218, counter);
    };
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Most expected values follow from 4 less the radius in force: an override of 2.5 gives 1.5, and
  // one of 1.5 gives 2.5. For kind 4 a negative or NaN override leaves a radius of 3, hence 1. A 0
  // marks cases where contact is reported without the usual distance. Neighbouring cases sit on
  // either side of a limit, such as counters 30 and 31 for kind 7.
  const KindCase cases[] = {
      {"plain cylinder", {}, {}},
      {"no-collision status", {}, status(kCollides | 0x100), 1, true, -1},
      {"status without collide bits", {}, status(0x0001), 1, true, -1},
      {"collision off byte", {}, set8(225, 1), 1, true, -1},
      {"shape 0", {.shape = 0}, {}, 1, true, -1},
      {"shape 5", {.shape = 5}, {}, 1, true, -1},
      {"placeholder kind", {.kind = -1}, {}, 1, true, -1},
      {"kind 2 subtype 43 state 2", {.kind = 2, .subtype = 43}, set8(220, 2), 1, true, -1},
      {"kind 2 subtype 43 state 1", {.kind = 2, .subtype = 43}, set8(220, 1)},
      {"kind 3 bit 7, height 3", {.kind = 3}, set8(227, -128), 1, true, -1},
      {"kind 3 bit 7, height 4", {.kind = 3, .height = 4}, set8(227, -128)},
      {"kind 4 negative override", {.kind = 4, .shape = 2}, override_radius(-1), 1, true, 1},
      {"kind 4 NaN override", {.kind = 4}, override_radius(nan), 1, true, 1},
      {"kind 4 override", {.kind = 4}, override_radius(2.5F), 1, true, 1.5F},
      {"kind 5 off", {.kind = 5}, status(kCollides | 0x400), 1, true, -1},
      {"kind 5 override", {.kind = 5}, override_radius(1.5F), 1, true, 2.5F},
      {"kind 5 subtype 27", {.kind = 5, .subtype = 27}, {}, 1, true, 0},
      {"kind 5 flag 0x200", {.kind = 5}, kind5(0x200, 0), 1, true, -1},
      {"kind 5 test yes", {.kind = 5}, kind5(0x40, 5), 1, true, 0},
      {"kind 5 test no", {.kind = 5}, kind5(0x40, 5), 1, false, 2},
      {"kind 5 value over 99", {.kind = 5}, kind5(0x40, 100), 1, true, 2},
      {"kind 7 state 2", {.kind = 7}, kind7(2, 0), 1, true, -1},
      {"kind 7 state 1 counter 31", {.kind = 7}, kind7(1, 31), 1, true, -1},
      {"kind 7 state 1 counter 30", {.kind = 7}, kind7(1, 30)},
      {"kind 9 count 1", {.kind = 9}, {}, 1},
      {"kind 9 count 3", {.kind = 9}, {}, 3, true, 0},
      {"kind 9 subtype 50 count 3", {.kind = 9, .subtype = 50}, {}, 3},
      {"kind 10 subtype 44 state 1", {.kind = 10, .subtype = 44}, set8(220, 1), 1, true, -1},
      {"kind 10 subtype 44 state 0", {.kind = 10, .subtype = 44}, {}},
      {"kind 13", {.kind = 13}, {}, 1, true, -1},
  };
  for (const KindCase& c : cases) {
    Game game = game_with({make_def(c.def)});
    ItemInstance& it = place(game, 0, {0, 0, 0});
    if (c.tweak) c.tweak(it);
    ItemContext ctx{.test =
                        [&](std::uint8_t v, CollisionWorld&, const ItemContext&) {
                          // This also proves that the callback is not consulted for the value 100,
                          // which would fail the check here.
                          EXPECT_EQ(v, 5) << c.what;
                          return c.test_answer;
                        },
                    .count = c.count};
    Vec3 base = {4, 0, 0};
    // Base and target are equal, so the body is at rest, and the null output asks for the distance
    // alone.
    auto r = ic::collide_item(game, game.collision.world, ctx, 0, base, {4, 0, 0}, nullptr, 3, 2);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.what;
  }
}

struct Touch {
  Game game;
  // -2 is used for a failed call, because -1 already means no contact.
  float result = -2;
  Vec3 base{};
  Vec3 out{};
};

// Body of radius 1 and height 2 moving from `base` to `target`.
Touch touch(const DefSpec& def, Vec3 base, const Vec3& target, Vec3 item = {0, 0, 0}) {
  Touch t{game_with({make_def(def)})};
  place(t.game, 0, item);
  // These values show whether the call wrote an output position at all.
  t.out = {99, 99, 99};
  auto r = ic::collide_item(t.game, t.game.collision.world, {}, 0, base, target, &t.out, 1, 2);
  EXPECT_TRUE(r.has_value()) << r.error();
  t.result = r.value_or(-2);
  t.base = base;
  return t;
}

TEST(CollideItem, CylinderAndSphere) {
  // Walking into a cylinder from outside: stopped at the base, 0.5 inside the edge.
  Touch into = touch({}, {5, 0, 0}, {2.5F, 0, 0});
  EXPECT_EQ(into.result, 0.5F);
  EXPECT_EQ(into.out, (Vec3{5, 0, 0}));
  // Too far above the item.
  EXPECT_EQ(touch({}, {5, 6, 0}, {2.5F, 6, 0}).result, -1);
  // Leaving it: no contact, so the body can walk out.
  Touch leaving = touch({}, {2.5F, 0, 0}, {2.8F, 0, 0});
  EXPECT_EQ(leaving.result, -1);
  EXPECT_EQ(leaving.out, (Vec3{99, 99, 99}));
  // A fast move towards the centre slides along the tangent, one unit at most.
  Touch fast = touch({}, {2.5F, 0, 0}, {-0.5F, 0, 1.5F});
  EXPECT_EQ(fast.result, 0.0F);
  const float dx = fast.out[0] - 2.5F;
  const float dz = fast.out[2];
  EXPECT_NEAR(dx, 0.0F, 1e-6F);
  EXPECT_GT(dz, 0.4F);
  EXPECT_LE(std::hypot(dx, dz), 1.0001F);

  // A sphere has no height test of its own but a round reach.
  EXPECT_EQ(touch({.shape = 2}, {5, 1, 0}, {2, 1, 0}).result, 0.0F);
  // At height 2.5 and 2 units out, the target is about 3.2 from the item's origin, more than the
  // two radii 2 + 1 together.
  EXPECT_EQ(touch({.shape = 2}, {5, 2.5F, 0}, {0, 2.5F, 2}).result, -1);
}

TEST(CollideItem, OrientedBox) {
  // Half-extents 1 along x and 2 along z, reach radius 4; body radius 1.
  const DefSpec box{.shape = 3, .radius = 4, .half_a = 1, .half_z = 2};
  // Deeper along z than along x: pushed out along x by the missing 0.5,
  // which also moves the base.
  Touch push = touch(box, {3, 0, 0.5F}, {1.5F, 0, 0.5F});
  EXPECT_EQ(push.result, 0.0F);
  EXPECT_EQ(push.out, (Vec3{2, 0, 0.5F}));
  EXPECT_EQ(push.base, (Vec3{2, 0, 0.5F}));
  // Equally deep both ways: no push, the move is cancelled.
  Touch cancel = touch(box, {3, 0, 2.5F}, {1.5F, 0, 2.5F});
  EXPECT_EQ(cancel.out, (Vec3{3, 0, 2.5F}));
  EXPECT_EQ(cancel.base, (Vec3{3, 0, 2.5F}));
  // Beside the box along its x axis.
  EXPECT_EQ(touch(box, {3, 0, 0}, {2.5F, 0, 0}).result, -1);
  // A box turned a quarter about y has its x half-extent along z.
  Game game = game_with({make_def(box)});
  ItemInstance& it = place(game, 0, {0, 0, 0});
  // With these axes the reach along world z is 1 + 1 = 2, so a target at 2.5 is clear. The
  // unturned box reaches 3 there and would have been hit.
  record::write_vec3(it, 16, {0, 0, -1});
  record::write_vec3(it, 48, {1, 0, 0});
  Vec3 base = {0, 0, 3};
  Vec3 out{};
  auto r = ic::collide_item(game, game.collision.world, {}, 0, base, {0, 0, 2.5F}, &out, 1, 2);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, -1);
}

TEST(CollideItem, OwnTriangles) {
  // The item's wall across x -4..4 at z = 0, facing -z, in its own frame.
  testkit::CollisionWorldBuilder b;
  const std::size_t node = b.node({.flags = 0x1000});
  b.wall(node, {4, 0, 0}, {-4, 0, 0}, 3.0F);
  CollisionWorld world = b.world();
  Game game = game_with({make_def({.shape = 4, .radius = 5})});
  ItemInstance& it = place(game, 0, {0, 0, 0});
  // Offset 212 holds the index of the item's first triangle and 214 their number, here the two
  // that make up the wall. They refer to the world passed in the call.
  it.set_i16(212, static_cast<std::int16_t>(b.triangle_index(node, 0)));
  it.set_i16(214, 2);

  Vec3 base = {0.5F, 1, -3};
  Vec3 out{};
  auto r = ic::collide_item(game, world, {}, 0, base, {0.5F, 1, 0.25F}, &out, 0.5F, 2);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, 0.0F);
  // The target centre lies 0.25 behind the wall, and the body is put back to its radius of 0.5 in
  // front of it.
  EXPECT_EQ(out, (Vec3{0.5F, 1, -0.5F})) << "held one radius in front of the wall";
  // Moving along the wall's front, clear of it: no hit.
  base = {0.5F, 1, -3};
  r = ic::collide_item(game, world, {}, 0, base, {0.5F, 1, -2}, &out, 0.5F, 2);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, -1);

  // An index beyond the table and a negative index are reported differently: the first as an
  // unsupported path, the second as an item without triangles.
  it.set_i16(212, 1000);
  r = ic::collide_item(game, world, {}, 0, base, {0.5F, 1, 0.25F}, &out, 0.5F, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "collision: unsupported collision path: triangle index");
  it.set_i16(212, -1);
  r = ic::collide_item(game, world, {}, 0, base, {0.5F, 1, 0.25F}, &out, 0.5F, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "ItemObjectCol without triangles (FatalErrorC)");
}

TEST(ItemCollisionHelpers, NormalizeXz) {
  Vec3 v = {3, 5, 4};
  auto len = ic::normalize_xz(v);
  ASSERT_TRUE(len.has_value());
  EXPECT_EQ(*len, 5.0F);
  EXPECT_NEAR(v[0], 0.6F, 1e-6F);
  // The height is dropped, not scaled, so the result is a flat direction; the length 5 comes from
  // 3 and 4 alone.
  EXPECT_EQ(v[1], 0.0F);
  EXPECT_NEAR(v[2], 0.8F, 1e-6F);
  Vec3 up = {0, 7, 0};
  // Without any x or z part the length is 0, and the vector becomes zero instead of being divided
  // by it.
  EXPECT_EQ(ic::normalize_xz(up), 0.0F);
  EXPECT_EQ(up, (Vec3{0, 0, 0}));
  // The square of 3.0e38 is beyond the float range, so the length cannot be formed.
  Vec3 huge = {3.0e38F, 0, 0};
  EXPECT_FALSE(ic::normalize_xz(huge).has_value());
}

TEST(ItemNames, ListsAndLookups) {
  Game game = testkit::make_game();
  // 58 bytes is the least that holds the fields read back here: a float at 52 and two bytes at 56,
  // which end at 58.
  std::vector<std::uint8_t> part(58, 0);
  ByteRecord fields(part);
  fields.set_f32(52, 1.5F);
  fields.set_u16(56, 7);
  const std::vector<LevelItem> first = {
      {"CHEST", std::nullopt},
      {"BOSSKEY", std::vector<std::uint8_t>(fields.bytes().begin(), fields.bytes().end())}};
  // Ten bytes are too few for those fields, so they must read as zero and not as the 0xFF filling.
  const std::vector<LevelItem> second = {{"BOSSKEY", std::vector<std::uint8_t>(10, 0xFF)}};
  ic::list_item_objects(game, 0, first);
  ic::list_item_objects(game, 1, second);

  // Both sets list this name and the first set wins. The value holds the item's place in its set,
  // the two fields, and 128 plus the set number.
  EXPECT_EQ(ic::find_item_def(game, "BOSSKEY"), (ItemNameValue{1, 1.5F, 7, 128}));
  EXPECT_EQ(ic::find_item_def(game, "bosskey"), std::nullopt);
  // A search within a set goes through world_sets, which is still empty here, so the listed name
  // cannot be found yet.
  EXPECT_EQ(ic::find_item_def_in_set(game, 0, "BOSSKEY"), std::nullopt) << "no set byte";
  game.collision.world_sets = {std::uint8_t{128}, std::uint8_t{129}};
  EXPECT_EQ(ic::find_item_def_in_set(game, 1, "BOSSKEY"), (ItemNameValue{0, 0, 0, 129}));
  EXPECT_EQ(ic::find_item_def_in_set(game, 0, "CHEST"), (ItemNameValue{0, 0, 0, 128}));
  EXPECT_EQ(ic::find_item_def_in_set(game, 2, "CHEST"), std::nullopt);
}

}  // namespace
}  // namespace zef::core
