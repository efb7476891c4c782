/*
 * Checks how an enemy finds the item that stops it. nearest_item searches the item grid for the
 * closest blocking item of a wanted kind; check_item_contact works on the enemy's record, testing
 * again an item it remembers and counting down a timer that puts off the next search. Each test
 * builds item_game, adds its items and then calls link_items, because the search goes through the
 * grid.
 */
#include "zef/core/game/enemies/item_contact.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "movement_fixture.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;

constexpr std::size_t kMover = 4;
constexpr std::int32_t kWallKind = 2;   // blocks ordinary enemies

// An enemy of radius 4 (contact radius 2) and inverse speed 0.5.
Game item_game() {
  Game game = testkit::GameBuilder().build();
  game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 2.0F, 12.0F);
  EnemyRecord& e = game.enemies.records[kMover];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, 1);
  e.set_f32(ef::kRadius, 4.0F);
  e.set_f32(ef::kInvSpeed, 0.5F);
  return game;
}

using movement_fixture::add_cylinder_item;

void link_items(Game& game) {
  ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
}

const Vec3 kA{0.0F, 1.0F, 0.0F};
const Vec3 kB{0.5F, 1.0F, 0.0F};

// The item has radius 1, so its edge is 11.5 - 0.5 - 1 = 10 from B: too far to touch, and the next
// search is put off by 2. The enemy stands (last argument false) but remembers no item, so it does
// search.
TEST(CheckItemContact, SearchDelayFollowsTheGapAndTheSameTickTests) {
  Game game = item_game();
  add_cylinder_item(game, kWallKind, {11.5F, 0.0F, 0.0F});  // edge 10 from B
  link_items(game);
  const auto r = enemy_ai::check_item_contact(game, kMover, kA, kB, false);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ(game.enemies.records[kMover].i32_at(ef::kItemTimer), 2);
  EXPECT_EQ(game.enemies.records[kMover].i32_at(ef::kContactItem), 0);
}

TEST(CheckItemContact, TouchingItemBlocksAndIsRemembered) {
  Game game = item_game();
  const std::size_t near = add_cylinder_item(game, kWallKind, {1.5F, 0.0F, 0.0F});
  link_items(game);
  auto r = enemy_ai::check_item_contact(game, kMover, kA, kB, true);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(*r);
  // The record holds the item's index plus one, which leaves 0 to mean that nothing is remembered.
  EXPECT_EQ(game.enemies.records[kMover].i32_at(ef::kContactItem),
            static_cast<std::int32_t>(near + 1));

  // Standing: only the remembered item is tested.
  r = enemy_ai::check_item_contact(game, kMover, kA, kB, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
}

// The remembered item's edge is 20 - 0.5 - 1 = 18.5 from B, so contact is lost and the field
// returns to 0. The answer is false even though the other item is within reach.
TEST(CheckItemContact, StandingEnemyLeavingItsItemDoesNotSearch) {
  Game game = item_game();
  add_cylinder_item(game, kWallKind, {1.5F, 0.0F, 0.0F});
  const std::size_t far = add_cylinder_item(game, kWallKind, {20.0F, 0.0F, 0.0F});
  link_items(game);
  EnemyRecord& e = game.enemies.records[kMover];
  e.set_i32(ef::kContactItem, static_cast<std::int32_t>(far + 1));
  const auto r = enemy_ai::check_item_contact(game, kMover, kA, kB, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  EXPECT_EQ(e.i32_at(ef::kContactItem), 0);
  EXPECT_EQ(e.i32_at(ef::kItemTimer), 0);  // no search: the near item was not looked at
}

// The timer drops by vb_elapsed, 5 - 2 = 3, and while it is still running even an item within
// reach does not block.
TEST(CheckItemContact, MovingEnemyIgnoresItemsWhileItsTimerRuns) {
  Game game = item_game();
  game.globals.vb_elapsed = 2;
  add_cylinder_item(game, kWallKind, {1.5F, 0.0F, 0.0F});
  link_items(game);
  EnemyRecord& e = game.enemies.records[kMover];
  e.set_i32(ef::kItemTimer, 5);
  const auto r = enemy_ai::check_item_contact(game, kMover, kA, kB, true);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  EXPECT_EQ(e.i32_at(ef::kItemTimer), 3);
}

// Both items have radius 1, which gives the edges 5 and 10. The nearer one is not returned but
// still sets smallest, so smallest can lie below best. The item field is the plain index, without
// the plus one of kContactItem.
TEST(NearestItem, OnlyBlockingCandidatesAreFoundButAllLowerTheSmallest) {
  Game game = item_game();
  add_cylinder_item(game, kWallKind, {6.0F, 0.0F, 0.0F}, 0x0001);  // edge 5, not a candidate
  const std::size_t blocking = add_cylinder_item(game, kWallKind, {11.0F, 0.0F, 0.0F});
  link_items(game);
  const auto n = enemy_ai::nearest_item(game, 2.0F, {0.0F, 0.0F, 0.0F}, 0);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, (enemy_ai::NearestItem{
                    .found = true, .item = blocking, .best = 10.0F, .smallest = 5.0F}));

  // With no item both distances stay at 100000 and item is 0, which is also a valid index, so
  // found has to be read first.
  Game empty = item_game();
  link_items(empty);
  EXPECT_EQ(
      *enemy_ai::nearest_item(empty, 2.0F, {0.0F, 0.0F, 0.0F}, 0),
      (enemy_ai::NearestItem{.found = false, .item = 0, .best = 100000.0F, .smallest = 100000.0F}));
}

// The item's edge is 2 from the origin in each case, so only its kind and the edited fields
// decide. A search for kind 0 passes over kind 13, which must be asked for by number. The flag at
// byte 248 hides a kind 4 item from a search for kind 4 but not from one for kind 0.
TEST(NearestItem, KindRules) {
  struct Case {
    const char* what;
    std::int32_t def_kind;
    std::int32_t search;
    void (*edit)(ItemInstance&);
    bool found;
  };
  const auto none = [](ItemInstance&) {};
  const std::vector<Case> cases = {
      {"any kind", 2, 0, none, true},
      {"kind 13 never for kind 0", 13, 0, none, false},
      {"kind 13 when asked for", 13, 13, none, true},
      {"kind 8 unarmed", 8, 0, none, false},
      {"kind 8 state 2 with status bit 0", 8, 0,
       [](ItemInstance& i) {
         i.set_u8(220, 2);
         i.set_u16(216, 0x4041);
       },
       true},
      {"kind 8 state 4 without status bit 0", 8, 0, [](ItemInstance& i) { i.set_u8(220, 4); },
       false},
      {"kind 1 held", 1, 0, [](ItemInstance& i) { i.set_i32(252, 7); }, false},
      {"kind 1 free", 1, 1, none, true},
      {"kind 4 flagged for kind-4 searches", 4, 4, [](ItemInstance& i) { i.set_u8(248, 1); },
       false},
      {"kind 4 flagged in a kind-0 search", 4, 0, [](ItemInstance& i) { i.set_u8(248, 1); }, true},
      {"other kind than asked", 2, 3, none, false},
      {"no kind", -1, 0, none, false},
      {"status 0x100", 2, 0, [](ItemInstance& i) { i.set_u16(216, 0x4140); }, false},
      {"dropped", 2, 0, [](ItemInstance& i) { i.set_u8(225, 10); }, false},
  };
  for (const Case& c : cases) {
    Game game = item_game();
    const std::size_t k = add_cylinder_item(game, c.def_kind == -1 ? 2 : c.def_kind, {3.0F, 0.0F, 0.0F});
    c.edit(game.items.instances[k]);
    link_items(game);
    if (c.def_kind == -1) {
      // Linked while it had a kind; the kind is taken away afterwards.
      std::vector<ItemDef> defs = *game.items.defs;
      // The definitions are shared and constant, so the kind is changed in a copy, which then
      // replaces the pointer.
      defs[0].set_i32(0, -1);
      game.items.defs = std::make_shared<const std::vector<ItemDef>>(std::move(defs));
    }
    const auto n = enemy_ai::nearest_item(game, 2.0F, {0.0F, 0.0F, 0.0F}, c.search);
    ASSERT_TRUE(n.has_value()) << c.what;
    EXPECT_EQ(n->found, c.found) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
