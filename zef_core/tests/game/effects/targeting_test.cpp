/*
 * Checks how effects::apply_player_attack picks what player 0 aims at among enemies, critters,
 * items and other players. Tests place candidates in a Game from target_game or a critter fixture;
 * attack then rebuilds the dynamic grid and makes the call from the origin along +z. Results are a
 * distance to the target's surface, an aim direction and the chosen enemy or item. Grids must be
 * rebuilt after candidates are placed and before the attack: the item grid first where items were
 * added, then the dynamic grid.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../critters/critter_fixture.hpp"
#include "../enemies/movement_fixture.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

constexpr std::size_t kAimPoint = 96;

// Player 0 attacks from the origin facing +z (yaw 0, hand at the origin).
Game target_game() {
  Game game = testkit::GameBuilder().build();
  game.enemies.grid = *item_collision::new_grid({-64, -10, -64}, {64, 10, 64}, 2.0F, 2.0F);
  game.globals.num_enemies = 0;
  return game;
}

// Enemy `slot` of `type` (radius 0.5) whose aim point lies `distance` away
// at `angle` radians from +z.
void put_enemy(Game& game, std::size_t slot, float distance, float angle, std::int32_t type = 5) {
  EnemyRecord& e = game.enemies.records.at(slot);
  e.set_i32(enemy_field::kState, 1);
  e.set_i32(enemy_field::kType, type);
  e.set_f32(enemy_field::kRadius, 0.5F);
  // The angle is measured from +z towards +x, so 0 lies straight ahead and 3.0, just under pi,
  // almost directly behind.
  const Vec3 at = {distance * std::sin(angle), 0.0F, distance * std::cos(angle)};
  record::write_vec3(e, enemy_field::kPos, at);
  // Position and aim point are kept equal, so distance and angle hold for either.
  record::write_vec3(e, kAimPoint, at);
}

struct Aimed {
  float distance;
  std::int32_t target;
  Vec3 aim;
};

Aimed attack(Game& game, std::int32_t target = -1) {
  // EXPECT is used here because the ASSERT macros return without a value and need a void function.
  EXPECT_EQ(enemies::dyn_grid(game), std::nullopt);
  Vec3 aim{};
  std::int32_t item = -1;
  // target goes both ways: it passes in the current enemy, or -1 for none, and comes back as the
  // choice. The chosen item is not reported, so a test that needs it has to make this call itself.
  const auto d = effects::apply_player_attack(game, 0, {0, 0, 0}, {0, 0, 1}, aim, target, item);
  EXPECT_TRUE(d.has_value()) << d.error();
  return {d.value_or(-1.0F), target, aim};
}

TEST(ApplyPlayerAttack, ConeNarrowsWithDistance) {
  struct Case {
    float distance;  // centre distance; the radius 0.5 comes off
    float cosine;
    bool taken;
  };
  // Range 30, cone 0.5: at 15 the horizontal cosine must reach 0.75, at
  // 29.9 0.9983; beyond the range nothing counts.
  const Case cases[] = {{15.5F, 0.77F, true},   {15.5F, 0.73F, false}, {2.5F, 0.6F, true},
                        {30.4F, 0.998F, false}, {30.4F, 0.999F, true}, {31.0F, 1.0F, false}};
  for (const Case& c : cases) {
    Game game = target_game();
    put_enemy(game, 3, c.distance, std::acos(c.cosine));
    const Aimed a = attack(game);
    EXPECT_EQ(a.target, c.taken ? 3 : -1) << c.distance << " " << c.cosine;
    if (c.taken) {
      EXPECT_NEAR(a.distance, c.distance - 0.5F, 1e-4F);
    }
  }
}

TEST(ApplyPlayerAttack, CurrentEnemyKeptOrDropped) {
  struct Case {
    const char* what;
    float distance;
    float angle;
    std::int32_t type;
    std::int32_t kept;
  };
  // At centre distance 0.3 the player is inside the enemy's radius of 0.5. Such contact keeps an
  // enemy even behind the player, except for type 30. Type 31 is dropped even straight ahead.
  const Case cases[] = {
      {"in front", 10.0F, 0.2F, 5, 3},        {"walked behind", 10.0F, 3.0F, 5, -1},
      {"touching behind", 0.3F, 3.0F, 5, 3},  {"touching behind, type 30", 0.3F, 3.0F, 30, -1},
      {"type 31 never", 10.0F, 0.0F, 31, -1},
  };
  for (const Case& c : cases) {
    Game game = target_game();
    put_enemy(game, 3, c.distance, c.angle, c.type);
    const Aimed a = attack(game, 3);
    EXPECT_EQ(a.target, c.kept) << c.what;
  }
}

TEST(ApplyPlayerAttack, NothingInRangeAimsAlongTheYaw) {
  for (const std::int32_t boss : {0, 1}) {
    Game game = target_game();
    game.extra.boss_crit_inst = boss;
    // The yaw differs from the +z direction passed to the attack, so the aim shows which of the
    // two is used when nothing is found.
    game.players[0].set_f32(220, 0.5F);
    put_enemy(game, 2, 50.0F, 0.0F);
    const Aimed a = attack(game);
    // Range 30 misses the enemy at 50; a boss critter widens it to 200.
    EXPECT_EQ(a.target, boss != 0 ? 2 : -1);
    if (boss != 0) {
      EXPECT_NEAR(a.distance, 49.5F, 1e-4F);
    } else {
      // Without a target the full range is returned as the distance, not an error or a negative
      // value.
      EXPECT_EQ(a.distance, 30.0F);
      EXPECT_NEAR(a.aim[0], std::sin(0.5F), 1e-6F);
      EXPECT_EQ(a.aim[1], 0.0F);
      EXPECT_NEAR(a.aim[2], std::cos(0.5F), 1e-6F);
    }
  }
}

TEST(ApplyPlayerAttack, OneVersusModePicksTheNearerPlayer) {
  Game game = target_game();
  game.globals.pvp_mode = 2;
  // The farther player sits in the lower row, so taking the first match would fail. Both stand
  // slightly to the side at x = 0.5, which makes the aim differ from plain +z.
  for (const auto& [row, z] : {std::pair{1, 8.0F}, std::pair{2, 5.0F}}) {
    PlayerRecord& p = game.players[static_cast<std::size_t>(row)];
    p.set_u32(252, 1);
    p.set_f32(2088, 0.5F);
    record::write_vec3(p, 80, {0.5F, 0.0F, z});
  }
  const Aimed a = attack(game);
  // Another player is not reported as an enemy: target stays -1 and only the distance and aim show
  // the choice. The distance is about 5.025 - 0.5 = 4.525.
  EXPECT_EQ(a.target, -1);
  EXPECT_NEAR(a.distance, std::hypot(0.5F, 5.0F) - 0.5F, 1e-5F);
  EXPECT_NEAR(a.aim[2], 5.0F / std::hypot(0.5F, 5.0F), 1e-6F);
}

TEST(ApplyPlayerAttack, ANearerItemBeatsTheEnemy) {
  Game game = target_game();
  put_enemy(game, 3, 10.5F, 0.0F);
  const std::size_t item =
      movement_fixture::add_cylinder_item(game, item_kind::kGenerator, {0.0F, 0.0F, 6.0F});
  // The item grid has to take in the new item before the dynamic grid is built and the attack
  // looks for candidates.
  ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
  ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
  Vec3 aim{};
  std::int32_t target = -1;
  std::int32_t chosen = -1;
  const auto d = effects::apply_player_attack(game, 0, {0, 0, 0}, {0, 0, 1}, aim, target, chosen);
  ASSERT_TRUE(d.has_value()) << d.error();
  EXPECT_EQ(*d, 5.0F);  // 6 less the item's radius
  // The enemy, 10.5 - 0.5 = 10 away, loses to the item at 5, and its slot must not be left in
  // target beside the chosen item.
  EXPECT_EQ(target, -1);
  EXPECT_EQ(chosen, static_cast<std::int32_t>(item));
  EXPECT_EQ(aim, (Vec3{0.0F, 0.0F, 1.0F}));
}

TEST(ApplyPlayerAttack, ADoorThePlayerStandsAtBlocksTheChosenTarget) {
  for (const bool at_door : {false, true}) {
    Game game = target_game();
    put_enemy(game, 3, 10.5F, 0.0F);
    const std::size_t door =
        movement_fixture::add_cylinder_item(game, item_kind::kDoor, {0.0F, 0.0F, 2.0F});
    ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
    game.players[0].set_f32(2088, 1.5F);
    // The field stores the item index plus one, so item 0 can be told from a zero field.
    if (at_door) game.players[0].set_i32(2176, static_cast<std::int32_t>(door) + 1);
    const Aimed a = attack(game);
    // The door lies in the line of fire in both runs, but only the one the player stands at
    // blocks. The enemy is then given up and the result is that of an empty range: -1 and 30.
    EXPECT_EQ(a.target, at_door ? -1 : 3) << at_door;
    EXPECT_EQ(a.distance, at_door ? 30.0F : 10.0F) << at_door;
  }
}

TEST(ApplyPlayerAttack, ANearerCritterBeatsTheEnemyAndAnItemBeatsBoth) {
  struct Case {
    const char* what;
    float critter_z;  // body radius 1
    float enemy_z;    // radius 0.5
    std::optional<float> item_z;
    std::int32_t target;
    float distance;
  };
  // Distances are taken to the surface: critter 6 - 1 = 5 against enemy 10.5 - 0.5 = 10, then 12 -
  // 1 = 11 against 8.5 - 0.5 = 8, then the item at 4 - 1 = 3 before both. Critter 0 is reported as
  // 0x10000, which keeps it apart from enemy slots such as 3.
  const Case cases[] = {
      {"critter nearer", 6.0F, 10.5F, std::nullopt, 0x10000, 5.0F},
      {"enemy nearer", 12.0F, 8.5F, std::nullopt, 3, 8.0F},
      {"item nearest", 6.0F, 10.5F, 4.0F, -1, 3.0F},
  };
  for (const Case& c : cases) {
    testkit::CritterSetBuilder set = critter_test::ogre_set();
    set.type({.name = "BOSS", .flags = 0, .radius = 1.0F, .node_count = 0});
    Game game = critter_test::spawned_game(set);
    // The grid is set after spawning, because spawned_game returns a complete new Game that would
    // replace an earlier one.
    game.enemies.grid = *item_collision::new_grid({-64, -10, -64}, {64, 10, 64}, 2.0F, 2.0F);
    game.globals.num_enemies = 0;
    CritterRecord& rec = critters::live_record(game, 0);
    rec.set_i32(critter_field::kState, 2);
    record::write_vec3(rec, critter_field::kCentre, {0.0F, 0.0F, c.critter_z});
    put_enemy(game, 3, c.enemy_z, 0.0F);
    if (c.item_z) {
      movement_fixture::add_cylinder_item(game, item_kind::kGenerator, {0.0F, 0.0F, *c.item_z});
      ASSERT_TRUE(item_collision::rebuild_item_grid(game.enemies.grid, game.items).has_value());
    }
    const Aimed a = attack(game);
    EXPECT_EQ(a.target, c.target) << c.what;
    EXPECT_NEAR(a.distance, c.distance, 1e-3F) << c.what;
    EXPECT_NEAR(a.aim[2], 1.0F, 1e-6F) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
