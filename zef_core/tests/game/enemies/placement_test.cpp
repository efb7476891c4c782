/*
 * Checks where an enemy may be put down and what stands in its way, on a small scene of one floor,
 * one wall and a moving enemy in slot 0. A test builds the scene, adds players, enemies or items
 * through the helpers, links them into the grid and then asks the query under test. Linking has to
 * follow the last enemy or item added, since the grid is built from the records as they stand at
 * that moment. The critter sweep is replaced by a stub that logs its arguments in a global list.
 */
#include "zef/core/game/enemies/placement.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "movement_fixture.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace pf = player_field;
using enemies::placement::kPlaced;
using enemies::placement::kTaken;
using enemies::placement::kUnusable;

// Slot of the enemy under test; the other enemies are put in slots 4, 5 and 6 so that they don't
// overwrite it.
constexpr std::size_t kMover = 0;

// A floor at y 0 over [-16, 16] x [-16, 16] with a wall at x 4 facing -x.
Game placement_game() {
  Game game = testkit::GameBuilder().build();
  testkit::CollisionWorldBuilder b;
  const std::size_t ground = b.node();
  b.floor(ground, -16, -16, 16, 16, 0.0F).wall(ground, {4, 0, -8}, {4, 0, 8}, 3.0F);
  game.collision.world = b.world();
  game.enemies.records.assign(kEnemyRecords, EnemyRecord{});
  enemies::size_side_tables(game);
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 2.0F);
  EnemyRecord& e = game.enemies.records[kMover];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, 1);
  e.set_f32(ef::kRadius, 0.5F);
  e.set_f32(ef::kHeight, 1.0F);
  // Slot numbers start at 0, so "no contact" and "no next sibling" have to be -1.
  e.set_i32(ef::kContactEnemy, -1);
  e.set_i32(ef::kGenNext, -1);
  // The collision centre lies 1 above the position, which is why a placed enemy is expected at y 0
  // with its centre at y 1.
  record::write_vec3(e, ef::kCollOffset, {0.0F, 1.0F, 0.0F});
  // A marker position that no case asks for: if it is still there afterwards, the call returned
  // without writing the position.
  record::write_vec3(e, ef::kPos, {-9.0F, -9.0F, -9.0F});
  // A step of 20 bytes is one row of four floats plus one float, so the ones land at 0, 20, 40 and
  // 60, the diagonal of a 4 by 4 matrix.
  for (std::size_t r = 0; r < 4; ++r) e.set_f32(ef::kMatrix + 20 * r, 1.0F);
  return game;
}

void add_player(Game& game, std::size_t row, const Vec3& centre) {
  PlayerRecord& p = game.players[row];
  p.set_i32(pf::kPlayState, 1);
  record::write_vec3(p, pf::kCentre, centre);
  // With the mover's radius of 0.5 this makes contact at about 1.0: a centre 0.5 away in x is in
  // the way, one 1.5 away is not.
  p.set_f32(pf::kReach, 0.5F);
  p.set_f32(pf::kReach2, 1.0F);
}

// The given point is the collision centre; the position gets the same x and z but stays on the
// floor at y 0.
void add_enemy(Game& game, std::size_t slot, std::int32_t type, const Vec3& at, float height) {
  EnemyRecord& e = game.enemies.records[slot];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, type);
  e.set_f32(ef::kRadius, 0.5F);
  e.set_f32(ef::kHeight, height);
  e.set_i32(ef::kGenNext, -1);
  record::write_vec3(e, ef::kPos, {at[0], 0.0F, at[2]});
  record::write_vec3(e, ef::kCollPos, at);
}

using movement_fixture::add_cylinder_item;

// Links the enemies and the items into the grid.
void rebuild_grids(Game& game) {
  // ASSERT needs a function returning void and leaves only this helper when it fails, so the
  // calling test would still run on.
  ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
}

TEST(PlaceEnemy, FloorWallAndOccupants) {
  struct Case {
    const char* what;
    Vec3 point;
    std::optional<Vec3> offset;
    void (*setup)(Game&);
    std::int32_t result;
    Vec3 pos;  // the record's position afterwards
  };
  // The expected positions also show how far a call got. The path from x 2 to x 6 meets the wall
  // at x 4 and leaves the marker position, while the point 7 above the floor is refused after it
  // was written to the record. A taken spot keeps the new position as well.
  const std::vector<Case> cases = {
      {"7 above the floor", {0, 7, 0}, std::nullopt, nullptr, kUnusable, {0, 7, 0}},
      {"5 above the floor is put on it", {0, 5, 0}, std::nullopt, nullptr, kPlaced, {0, 0, 0}},
      {"offset path through the wall", {2, 1, 0}, Vec3{4, 0, 0}, nullptr, kUnusable, {-9, -9, -9}},
      {"offset path clear", {2, 1, 0}, Vec3{0, 0, 3}, nullptr, kPlaced, {2, 0, 3}},
      {"a player in the way",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_player(g, 2, {0.5F, 1.0F, 0.0F});
       },
       kTaken,
       {0, 0, 0}},
      {"a player out of reach",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_player(g, 2, {1.5F, 1.0F, 0.0F});
       },
       kPlaced,
       {0, 0, 0}},
      {"another enemy",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_enemy(g, 5, 1, {0.2F, 1.0F, 0.0F}, 1.0F);
       },
       kTaken,
       {0, 0, 0}},
      {"a type-29 enemy of height 2.0 never blocks",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         // Same place as the type-1 enemy above, so type and height alone make the difference; the
         // height at which type 29 starts to block lies between 2.0 and 2.5.
         add_enemy(g, 5, 29, {0.2F, 1.0F, 0.0F}, 2.0F);
       },
       kPlaced,
       {0, 0, 0}},
      {"a type-29 enemy of height 2.5 blocks",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_enemy(g, 5, 29, {0.2F, 1.0F, 0.0F}, 2.5F);
       },
       kTaken,
       {0, 0, 0}},
      {"a later sibling of the same generator",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_enemy(g, 5, 1, {0.2F, 1.0F, 0.0F}, 1.0F);
         // Slot 5 would block as in the earlier case; linking it behind the mover in the
         // generator's chain is what lets it pass.
         g.enemies.records[kMover].set_i32(ef::kGenNext, 5);
       },
       kPlaced,
       {0, 0, 0}},
      {"a blocking item",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_cylinder_item(g, 6, {0, 0, 0});
       },
       kTaken,
       {0, 0, 0}},
      {"the enemy's own generator",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_cylinder_item(g, 6, {0, 0, 0});
         // The generator number counts from 1, so 1 means item 0, the item just added; the same
         // item blocks in the case before.
         g.enemies.records[kMover].set_u32(ef::kGenerator, 1);
       },
       kPlaced,
       {0, 0, 0}},
      {"an item that never blocks",
       {0, 0, 0},
       std::nullopt,
       [](Game& g) {
         add_cylinder_item(g, 5, {0, 0, 0});
       },
       kPlaced,
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Game game = placement_game();
    if (c.setup) c.setup(game);
    // Has to come after the setup, or the added enemy or item would not be in the grid.
    rebuild_grids(game);
    const auto r = enemies::place_enemy(game, c.point, c.offset, kMover);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, c.result) << c.what;
    const EnemyRecord& e = game.enemies.records[kMover];
    EXPECT_EQ(record::read_vec3(e, ef::kPos), c.pos) << c.what;
    // An unusable spot promises nothing about the collision centre, so it is compared just for
    // placed and taken results.
    if (c.result != kUnusable) {
      const Vec3 coll{c.pos[0], c.pos[1] + 1.0F, c.pos[2]};
      EXPECT_EQ(record::read_vec3(e, ef::kCollPos), coll) << c.what;
    }
  }
}

// Both enemies touch the path from x 0 to x 0.5: slot 6 at 0.1 is nearer, slot 4 at 1.0 is the
// remembered contact. The last argument decides between them: false returns the remembered slot 4,
// true passes over it and finds slot 6.
TEST(FindBlocker, RememberedContactWinsOverANearerEnemy) {
  Game game = placement_game();
  add_enemy(game, 4, 1, {1.0F, 1.0F, 0.0F}, 1.0F);
  add_enemy(game, 6, 1, {0.1F, 1.0F, 0.0F}, 1.0F);
  game.enemies.records[kMover].set_i32(ef::kContactEnemy, 4);
  rebuild_grids(game);
  const Vec3 a{0, 1, 0};
  const Vec3 b{0.5F, 1, 0};
  const auto remembered = enemies::find_blocker(game, 0.5F, 1.0F, kMover, a, b, false);
  ASSERT_TRUE(remembered.has_value());
  EXPECT_EQ(*remembered, 4);
  const auto nearest = enemies::find_blocker(game, 0.5F, 1.0F, kMover, a, b, true);
  ASSERT_TRUE(nearest.has_value());
  EXPECT_EQ(*nearest, 6);
}

// What the critter sweep was asked.
struct SweepCall {
  float radius;
  Vec3 a, b;
  std::int32_t mode;
  bool with_attacker, with_exclude;
};
// Global because the stub is a plain function and cannot carry state; a test has to clear it
// before counting calls.
std::vector<SweepCall> g_sweeps;

// Stands in for the critter sweep: it logs the request and reports critter 3 hit at the end of the
// path, whatever the arguments are.
std::expected<std::optional<critter_hits::CritterStrike>, std::string> critter_in_slot_3(
    Game&, float radius, const Vec3& a, const Vec3& b, std::int32_t mode,
    std::optional<std::int16_t> attacker, std::optional<std::size_t> exclude) {
  g_sweeps.push_back({radius, a, b, mode, attacker.has_value(), exclude.has_value()});
  return critter_hits::CritterStrike{.critter = 3, .point = b};
}

TEST(FindBlocker, ALiveCritterOnThePathIsReportedFirst) {
  Game game = placement_game();
  add_enemy(game, 6, 1, {0.2F, 1.0F, 0.0F}, 1.0F);
  rebuild_grids(game);
  const Vec3 a{0, 1, 0};
  const Vec3 b{0.5F, 1, 0};

  // No critter alive: the sweep is not run, the enemy blocks.
  g_sweeps.clear();
  const auto enemy = enemies::find_blocker(game, 0.5F, 1.0F, kMover, a, b, true, critter_in_slot_3);
  ASSERT_TRUE(enemy.has_value()) << enemy.error();
  EXPECT_EQ(*enemy, 6);
  EXPECT_TRUE(g_sweeps.empty());

  // The table holds optional entries: resizing makes four empty ones and just slot 3 is filled,
  // which matches the critter the stub reports.
  game.critters.table.resize(4);
  game.critters.table[3].emplace();
  EXPECT_FALSE(enemies::no_live_critters(game));
  const auto critter =
      enemies::find_blocker(game, 0.5F, 1.0F, kMover, a, b, true, critter_in_slot_3);
  ASSERT_TRUE(critter.has_value()) << critter.error();
  // Critters are returned as a base value plus their slot, so the caller can tell critter 3 from
  // enemy 3. Enemy 6 still touches the path but is no longer the answer.
  EXPECT_EQ(*critter, enemies::kCritterBlocker + 3);
  ASSERT_EQ(g_sweeps.size(), 1U);
  EXPECT_EQ(g_sweeps[0].radius, 0.5F);
  EXPECT_EQ(g_sweeps[0].a, a);
  EXPECT_EQ(g_sweeps[0].b, b);
  EXPECT_EQ(g_sweeps[0].mode, 2);
  EXPECT_FALSE(g_sweeps[0].with_attacker);
  EXPECT_FALSE(g_sweeps[0].with_exclude);
}

TEST(NearestPlayer, TiesGoToTheLowerRow) {
  Game game = placement_game();
  // No placement runs here, so the centre from which distances are measured is written by hand.
  record::write_vec3(game.enemies.records[kMover], ef::kCollPos, {0, 1, 0});
  // Rows 3 and 1 are both 2 away and row 2 is 5 away. Row 3 is filled first, yet row 1 must win.
  add_player(game, 3, {2, 1, 0});
  add_player(game, 1, {-2, 1, 0});
  add_player(game, 2, {0, 1, 5});
  const auto r = enemies::nearest_player(game, kMover);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 1);
}

TEST(ItemBlocksEnemy, KindRulesWithAndWithoutAnEnemy) {
  struct Case {
    const char* what;
    std::uint32_t kind, subtype;
    std::int32_t type;
    bool with_enemy;
    bool blocks;
  };
  // The two type-31 cases belong together: kind 8 lets that type through, but the same item blocks
  // when the call is made without an enemy, so the type set in the record must not count then.
  const std::vector<Case> cases = {
      {"kind 1 never", 1, 0, 1, false, false},
      {"kind 10 subtype 49 lets through", 10, 49, 1, true, false},
      {"kind 10 subtype 54 blocks", 10, 54, 1, false, true},
      {"kind 2 blocks most types", 2, 0, 1, true, true},
      {"kind 2 lets type 32 through", 2, 0, 32, true, false},
      {"kind 8 blocks type 1", 8, 0, 1, true, true},
      {"kind 8 lets type 31 through", 8, 0, 31, true, false},
      {"kind 8 without an enemy blocks", 8, 0, 31, false, true},
      {"kind 13 blocks", 13, 0, 1, true, true},
  };
  for (const Case& c : cases) {
    Game game = placement_game();
    add_cylinder_item(game, c.kind, {0, 0, 0});
    // The definitions are shared and const, so they are copied, changed and put back as a new
    // list; the item added last owns the last entry.
    std::vector<ItemDef> defs = *game.items.defs;
    defs.back().set_u32(4, c.subtype);
    game.items.defs = std::make_shared<const std::vector<ItemDef>>(std::move(defs));
    game.enemies.records[kMover].set_i32(ef::kType, c.type);
    const auto r = enemies::item_blocks_enemy(game, c.with_enemy, kMover, 0);
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(*r, c.blocks) << c.what;
  }
}

// Kind 8 blocks type 1 in the table above; here type 3 walks in and pays with health instead.
TEST(ItemBlocksEnemy, AnArmedTrapHurtsTypesZeroAndThree) {
  Game game = placement_game();
  // With these table and level values the damage arrives unscaled, so the expected loss is exactly
  // the item's own 7.
  game.enemies.tables.health.assign(kTunedEnemyTypes, 100.0F);
  game.enemies.tables.fight.assign(kTunedEnemyTypes, 1.0F);
  game.level_record.set_f32(172, 1.0F);
  game.globals.boss_type = -1;
  game.globals.enemy_shrink = 1.0F;
  add_cylinder_item(game, 8, {0, 0, 0});
  game.items.instances[0].set_u8(220, 2);
  game.items.instances[0].set_f32(240, 7.0F);
  EnemyRecord& e = game.enemies.records[kMover];
  e.set_i32(ef::kType, 3);
  e.set_f32(ef::kHealth, 20.0F);
  const auto r = enemies::item_blocks_enemy(game, true, kMover, 0);
  ASSERT_TRUE(r.has_value()) << r.error();
  // The item does not block, but the query has changed the record: 20 - 7 leaves 13.
  EXPECT_FALSE(*r);
  EXPECT_EQ(game.enemies.records[kMover].f32_at(ef::kHealth), 13.0F);
}

}  // namespace
}  // namespace zef::core
