/*
 * Covers the loot a boss throws when hit, from the choice of items to their flight, bounce and
 * rest. loot_game prepares the item definitions and a fixed random seed; drop_boss_loot or
 * spawn_loot_item then creates item instances and adds a LootFlight for each one. move_loot
 * advances those flights frame by frame. A flight refers to its item by slot, so the tests follow
 * that slot to read names and positions, and freeing the item is what ends the flight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/enemies/boss.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core {
namespace {

constexpr Vec3 kHit{5, 2, -3};
constexpr Vec3 kLaunch{0, 8, 10};

// A boss level on `world` with `players` active players and the three coins'
// definitions (subtype 1) plus the last boss's items (subtype 9).
Game loot_game(std::int32_t world, std::int32_t players, std::int32_t kind = 34) {
  testkit::GameBuilder b;
  b.world(world);
  // The three coins share kind and subtype, so only the name tells them apart.
  b.item_defs({testkit::ItemDefBuilder().kind(1).subtype(1).name("COIN_BRONZE").build(),
               testkit::ItemDefBuilder().kind(1).subtype(1).name("COIN_SILVER").build(),
               testkit::ItemDefBuilder().kind(1).subtype(1).name("COIN_GOLD").build(),
               testkit::ItemDefBuilder().kind(1).subtype(9).name("KEY").build()});
  Game game = b.build();
  game.globals.boss_type = kind;
  game.globals.num_active_players = players;
  // Far above the 32 items a boss may throw, so the item table is not what limits the loot.
  game.items.max_items = 200;
  game.rand_seed = 77;
  return game;
}

// Replays the game's random generator to count how many numbers were drawn. The unsigned
// arithmetic wraps at 32 bits by definition. After ten coins the seed must equal 30 steps from 77.
std::uint32_t lcg(std::uint32_t seed, int steps) {
  for (int i = 0; i < steps; ++i) seed = seed * 1103515245U + 12345U;
  return seed;
}

std::string def_name(const Game& game, std::size_t slot) {
  const ItemDef& d = items::instance_def(game.items, slot);
  return items::cstr_bytes(d.range(def_field::kName, def_field::kNameSize));
}

TEST(BossLoot, CoinsByWorldAndPlayers) {
  struct Case {
    std::int32_t world;
    std::int32_t players;
    std::vector<std::string> names;  // in throwing order
  };
  const std::vector<std::string> none;
  // World 1 with one player gives two bronze, one silver and one gold coin, thrown in that order.
  // Without players there are no coins, and world numbers outside 0 to 13 are clamped instead of
  // being refused.
  const Case cases[] = {
      {5, 2, none},
      {1, 0, none},
      {2, 2, std::vector<std::string>(10, "COIN_SILVER")},
      {1, 1, {"COIN_BRONZE", "COIN_BRONZE", "COIN_SILVER", "COIN_GOLD"}},
      {20, 3, none},  // clamped to world 13
      {-1, 3, none},  // clamped to world 0
  };
  for (const Case& c : cases) {
    Game game = loot_game(c.world, c.players);
    ASSERT_EQ(boss::drop_boss_loot(game, 1.0F, kHit, kLaunch), std::nullopt) << c.world;
    std::vector<std::string> names;
    for (const LootFlight& f : game.enemies.boss.loot_flights) {
      names.push_back(def_name(game, f.slot));
      // Only x is compared, because creation sets the item on the floor and its height need not be
      // that of the hit.
      EXPECT_EQ(items::instance_position(game.items.instances[f.slot])[0], kHit[0]);
    }
    EXPECT_EQ(names, c.names) << c.world << " " << c.players;
    // Three draws per coin.
    EXPECT_EQ(game.rand_seed, lcg(77, 3 * static_cast<int>(c.names.size()))) << c.world;
  }
}

TEST(BossLoot, SilverCoinsFanOutEvenly) {
  Game game = loot_game(2, 2);
  const float x = 0.5F;
  ASSERT_EQ(boss::drop_boss_loot(game, x, kHit, kLaunch), std::nullopt);
  const std::vector<LootFlight>& flights = game.enemies.boss.loot_flights;
  ASSERT_EQ(flights.size(), 10U);
  // With x = 0.5 and ten coins the first angle is -0.5 + 0.05 = -0.45 and the step is 0.1, so the
  // last is 0.45 and the fan is symmetric about the launch direction.
  for (std::size_t i = 0; i < flights.size(); ++i) {
    // Starting at -x + x/10, a step of 2x/10; silver keeps the launch speed.
    const float angle = -x + x / 10.0F + static_cast<float>(i) * (2.0F * x / 10.0F);
    const auto expected = critter_ai::rotate_y(angle, kLaunch);
    ASSERT_TRUE(expected.has_value());
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(flights[i].velocity[c], (*expected)[c], 1e-4F) << i << " " << c;
    }
    const ItemInstance& item = game.items.instances[flights[i].slot];
    EXPECT_EQ(item.i32_at(244), 1000);
    EXPECT_EQ(item.i16_at(256), 120);
  }
}

TEST(BossLoot, GoldCoinsTakeTheDrawnSpeed) {
  Game game = loot_game(10, 1);  // three gold coins
  // A spread of 0 turns no coin, so the whole speed stays in z: 10 x 0.75 = 7.5 at the least and
  // 10 x 0.85 = 8.5 at the most.
  ASSERT_EQ(boss::drop_boss_loot(game, 0.0F, kHit, {0, 0, 10}), std::nullopt);
  for (const LootFlight& f : game.enemies.boss.loot_flights) {
    // Angle 0: the launch scaled by 0.75 plus a draw of at most 0.1.
    EXPECT_GE(f.velocity[2], 7.5F);
    EXPECT_LE(f.velocity[2], 8.5F);
  }
}

TEST(BossLoot, NoMoreThanThirtyTwoItemsInALevel) {
  Game game = loot_game(6, 4);  // sixteen gold coins a hit
  // Two hits of sixteen coins reach the limit of 32 exactly.
  for (int hit = 0; hit < 2; ++hit) {
    ASSERT_EQ(boss::drop_boss_loot(game, 1.0F, kHit, kLaunch), std::nullopt);
  }
  ASSERT_EQ(game.enemies.boss.loot_flights.size(), 32U);
  // Frees the items as a pick-up would. The limit counts what has been thrown in the level, so
  // free slots must not allow more.
  for (ItemInstance& item : game.items.instances) {
    item.set_u16(item_field::kStatus, item_field::kFree);
  }
  const std::size_t items = game.items.instances.size();
  ASSERT_EQ(boss::drop_boss_loot(game, 1.0F, kHit, kLaunch), std::nullopt);
  EXPECT_EQ(game.enemies.boss.loot_flights.size(), 32U);
  EXPECT_EQ(game.items.instances.size(), items);
  // The unchanged size alone would not reveal a coin placed in a freed slot, so the status of each
  // one is checked too.
  for (const ItemInstance& item : game.items.instances) {
    EXPECT_EQ(item.u16_at(item_field::kStatus), item_field::kFree);
  }
}

TEST(BossLoot, LastBossThrowsItsFourItems) {
  Game game = loot_game(2, 2, 42);
  for (std::int32_t i = 0; i < 4; ++i) {
    // The low half of the word ends up at offset 244 and the high half at 240. Row 1 holds 11 and
    // 21, and its value 31 goes to 248. The second number is widened to 64 bits before the shift,
    // which would otherwise be undefined for a 32-bit type.
    const std::uint64_t word = static_cast<std::uint32_t>(10 + i) |
                               (std::uint64_t{static_cast<std::uint32_t>(20 + i)} << 32);
    game.enemies.boss_items.push_back(
        BossItemRow{.name = {'K', 'E', 'Y'}, .word = word, .value = 30 + i});
  }
  ASSERT_EQ(boss::drop_boss_loot(game, 1.0F, kHit, kLaunch), std::nullopt);
  const std::vector<LootFlight>& flights = game.enemies.boss.loot_flights;
  ASSERT_EQ(flights.size(), 4U);
  // These equal the coins' fan for x = 1 and four items: -1 + 1/4 = -0.75, then steps of 2/4 =
  // 0.5.
  const float angles[] = {-0.75F, -0.25F, 0.25F, 0.75F};
  for (std::size_t i = 0; i < 4; ++i) {
    const ItemInstance& item = game.items.instances[flights[i].slot];
    EXPECT_EQ(item.i32_at(244), 10 + static_cast<std::int32_t>(i));
    EXPECT_EQ(item.i32_at(240), 20 + static_cast<std::int32_t>(i));
    EXPECT_EQ(item.i32_at(248), 30 + static_cast<std::int32_t>(i));
    const auto expected = critter_ai::rotate_y(angles[i], kLaunch);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(flights[i].velocity, *expected) << i;
  }
  // Unlike coins, these items draw no random numbers.
  EXPECT_EQ(game.rand_seed, 77U);
}

TEST(BossLoot, ShortLastBossTableIsAnError) {
  Game game = loot_game(2, 2, 42);
  // One row short of the four needed; the size is checked before anything is thrown, so no flight
  // is left behind.
  game.enemies.boss_items.resize(3);
  EXPECT_EQ(boss::drop_boss_loot(game, 1.0F, kHit, kLaunch), "boss1_items size");
  EXPECT_TRUE(game.enemies.boss.loot_flights.empty());
}

// One coin flying at `y` with velocity `v`; no floor under it.
Game flying_coin(float y, const Vec3& v) {
  Game game = loot_game(2, 1);
  // Without a floor an item rests 1.0 above this, at -19.
  game.globals.world_bottom = -20.0F;
  EXPECT_EQ(boss::spawn_loot_item(game, 0, 1, "COIN_SILVER", 1000, 0, {0, y, 0}, v), std::nullopt);
  // Creation set it on the floor; start the flight at y.
  game.items.instances.at(game.enemies.boss.loot_flights.at(0).slot)
      .set_f32(item_field::kPosition + 4, y);
  return game;
}

TEST(BossLoot, LandingBounceAndRest) {
  struct Case {
    const char* what;
    float fall;  // the fall speed on landing
    float bounce;
  };
  // A landing at 0.25 or faster returns 0.4 of the fall speed: 10 becomes 4 and 0.3 becomes 0.12,
  // while 0.2 stops dead.
  const Case cases[] = {
      {"below 0.25 stops", 0.2F, 0.0F},
      {"0.3 bounces", 0.3F, 0.3F * 0.4F},
      {"fast", 10.0F, 4.0F},
  };
  for (const Case& c : cases) {
    // Just above the rest height 1.0 above the world's bottom.
    Game game = flying_coin(-18.95F, {0, -c.fall, 0});
    // With no time passing, the fall speed on landing is exactly the one in the case. The coin at
    // -18.95 still counts as landed and is set to -19.
    game.globals.spf = 0.0F;
    ASSERT_EQ(boss::move_loot(game), std::nullopt) << c.what;
    const LootFlight& f = game.enemies.boss.loot_flights[0];
    EXPECT_NEAR(f.velocity[1], c.bounce, 1e-6F) << c.what;
    EXPECT_EQ(items::instance_position(game.items.instances[f.slot])[1], -19.0F) << c.what;
  }
}

TEST(BossLoot, WithoutAFloorACoinSettlesAboveTheBottom) {
  Game game = flying_coin(10.0F, {3, 5, -0.05F});
  // Enough frames for the coin to fall, bounce and lose its sideways speed, so the velocity can be
  // compared with exact zeros.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(boss::move_loot(game), std::nullopt);
  const LootFlight& f = game.enemies.boss.loot_flights[0];
  EXPECT_EQ(f.velocity, (Vec3{0, 0, 0}));
  const Vec3 at = items::instance_position(game.items.instances[f.slot]);
  EXPECT_EQ(at[1], -19.0F);
  EXPECT_GT(at[0], 0.0F);
  // A coin at rest keeps its flight active; it is the pick-up tested below that ends it.
  EXPECT_EQ(f.active, 1);

  // A small sideways speed stops at once: |u| <= spf x 0.5.
  Game slow = flying_coin(10.0F, {0.01F, 5, 0});
  ASSERT_EQ(boss::move_loot(slow), std::nullopt);
  EXPECT_EQ(slow.enemies.boss.loot_flights[0].velocity[0], 0.0F);
}

TEST(BossLoot, APickedUpItemEndsItsFlight) {
  Game game = flying_coin(10.0F, {1, 1, 1});
  const std::size_t slot = game.enemies.boss.loot_flights[0].slot;
  game.items.instances[slot].set_u16(item_field::kStatus, item_field::kFree);
  const Vec3 at = items::instance_position(game.items.instances[slot]);
  ASSERT_EQ(boss::move_loot(game), std::nullopt);
  // The flight stays in the list and is only marked inactive, so indexes into the list remain
  // valid.
  EXPECT_EQ(game.enemies.boss.loot_flights[0].active, 0);
  EXPECT_EQ(items::instance_position(game.items.instances[slot]), at);
}

}  // namespace
}  // namespace zef::core
