/*
 * Checks the experience and kill streak a player gets for hitting items and enemies. reward_game
 * fills the four experience tables so that the amount paid reveals which table and entry were
 * read. The tests call reward_item_hit or reward_enemy_hit once per fresh game, then read the
 * queued events and the player's streak counter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "zef/core/game/effects/item_damage.hpp"
#include "zef/core/game/state/event.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

// Byte offset of the streak counter, a 32-bit integer, in a player record.
constexpr std::size_t kKillStreak = 2288;

// Experience table n holds 100 n + the class, for classes 0-9.
Game reward_game() {
  testkit::GameBuilder b;
  b.item_defs({ItemDefBuilder().kind(3).name("GEN").build()});
  b.item(0);
  Game game = b.build();
  game.effects = effects::new_effect_state({});
  for (std::uint32_t t = 0; t < 4; ++t) {
    // An amount of 307 can only be table 3, entry 7, so a wrong table shows up as clearly as a
    // wrong class.
    for (std::uint32_t c = 0; c < 10; ++c) game.effects.tables.experience[t].push_back(100 * t + c);
  }
  game.enemies.records.resize(1);
  // The enemy's class for the table lookup, and also the value the boss case is matched against.
  game.enemies.records[0].set_u32(0, 7);
  game.globals.boss_type = -1;
  return game;
}

// Collects only the Exp events, in queue order, so that other events raised by a reward do not
// disturb the comparison.
std::vector<std::int32_t> exp_amounts(const Game& game) {
  std::vector<std::int32_t> out;
  for (const GameEvent& e : game.events) {
    if (const auto* x = std::get_if<event::Exp>(&e)) out.push_back(x->amount);
  }
  return out;
}

// A hit reads table 0 and a destruction table 1, both times five: class 7 pays 5 * 7 = 35 for a
// hit and 5 * 107 = 535 when the item breaks.
TEST(HitRewards, ItemExperienceByClassAndDestruction) {
  struct Case {
    std::int16_t item_class;
    bool destroyed;
    std::int32_t amount;
  };
  // Five times the entry: class -2 is entry 1, -3 entry 2, other values below 1 entry 0.
  for (const Case c : {Case{-2, false, 5}, Case{-3, false, 10}, Case{-7, false, 0},
                       Case{7, false, 35}, Case{7, true, 535}}) {
    Game game = reward_game();
    game.items.instances[0].set_i16(240, c.item_class);
    // The streak starts above zero so that its reset on a destruction can be told from a hit,
    // which leaves it at 4.
    game.players[1].set_i32(kKillStreak, 4);
    ASSERT_EQ(effects::reward_item_hit(game, 1, 0, c.destroyed), std::nullopt);
    EXPECT_EQ(exp_amounts(game), std::vector<std::int32_t>{c.amount}) << c.item_class;
    EXPECT_EQ(game.players[1].i32_at(kKillStreak), c.destroyed ? 0 : 4) << c.item_class;
  }
  Game game = reward_game();
  // The tables have entries 0 to 9, so class 10 is the first one past the end. The call reports an
  // error and queues no event.
  game.items.instances[0].set_i16(240, 10);
  EXPECT_EQ(effects::reward_item_hit(game, 0, 0, false), StepError("exp table index"));
  EXPECT_TRUE(game.events.empty());
}

// Enemies pay the entry as it stands, without the factor of five. Table 0 is a weapon hit, 1 a
// weapon kill, 2 a hit by an attack and 3 a kill by an attack. A paid kill adds one to the streak.
TEST(HitRewards, EnemyTablesAndTheTenthKill) {
  struct Case {
    const char* what;
    std::int32_t hit_kind;
    std::int32_t killed;
    bool by_attack;
    std::int32_t boss_type;
    std::int32_t streak;
    std::vector<std::int32_t> amounts;
    std::int32_t want_streak;
  };
  const Case cases[] = {
      {"a weapon hit", 1, 0, false, -1, 0, {7}, 0},
      {"a weapon kill", 6, 1, false, -1, 0, {107}, 1},
      {"a kill by an attack", 1, 1, true, -1, 0, {307}, 1},
      {"a hit by an attack", 1, 0, true, -1, 0, {207}, 0},
      {"other hit kinds pay nothing", 2, 1, true, -1, 0, {}, 0},
      {"the tenth kill", 1, 1, false, -1, 9, {107}, 10},
      {"the tenth kill with a boss set", 1, 1, false, 3, 9, {107}, 10},
      {"a boss not yet active", 1, 1, false, 7, 0, {}, 0},
  };
  for (const Case& c : cases) {
    Game game = reward_game();
    // The enemy's record holds 7, so boss type 7 makes it the boss and the kill pays nothing,
    // while boss type 3 is some other enemy and leaves the pay unchanged.
    game.globals.boss_type = c.boss_type;
    game.players[0].set_i32(kKillStreak, c.streak);
    ASSERT_EQ(effects::reward_enemy_hit(game, 0, 0, c.hit_kind, c.killed, c.by_attack),
              std::nullopt)
        << c.what;
    EXPECT_EQ(exp_amounts(game), c.amounts) << c.what;
    EXPECT_EQ(game.players[0].i32_at(kKillStreak), c.want_streak) << c.what;
    const bool helped = std::ranges::any_of(game.events, [](const GameEvent& e) {
      const auto* h = std::get_if<event::Help>(&e);
      return h != nullptr && h->id == 22;
    });
    // Help message 22 goes with the step from 9 to 10 kills, and is held back while a boss type is
    // set even though the streak still reaches 10.
    EXPECT_EQ(helped, c.want_streak == 10 && c.boss_type < 0) << c.what;
  }
}

}  // namespace
}  // namespace zef::core
