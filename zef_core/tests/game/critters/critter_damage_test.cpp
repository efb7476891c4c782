/*
 * Checks how a hit on a critter turns into lost life, credit for the player, reactions and deaths,
 * and how a critter remembers who has just struck it. damage_game builds a living beast with one
 * hit zone, a test changes a few record fields, and hits go in through damage_critter or
 * player_hits_critter. Both return 0 for a hit that was taken, 1 for a kill and -1 for one that
 * was refused. Effects are collected in an AttackLog, which keeps growing over the hits of a test.
 */
#include <gtest/gtest.h>

#include "critter_hits_fixture.hpp"
#include "zef/core/game/critters/hit_memory.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
using testkit::BytePatch;

constexpr std::uint16_t kFighter = 3;
constexpr std::uint16_t kBoss = 4;
constexpr std::size_t kDamageTaken = 520;
constexpr std::size_t kKillTally = 2860;
// The fields of zone 0, the first block. Another zone would need its block's offset added.
constexpr std::size_t kZoneDamage = cf::kNodeBlocks + cf::kBlockDamage;
constexpr std::size_t kZoneHealth = cf::kNodeBlocks + cf::kBlockHealth;

// The defaults describe a beast with nothing that changes a hit, so a case names only what it is
// about.
struct Beast {
  std::uint16_t kind = kFighter;
  float life = 1000.0F;
  float armour = 0.0F;
  std::uint32_t armour_flags = 0;
  std::int32_t move_code = 32;
  std::uint16_t zone_flags = 0;
};

// The beast alive (state 3) with one hit zone (durability 10, factor 1) and
// the spark as its hit reaction; player 0 in play at level 10.
Game damage_game(const Beast& b) {
  // Built by hand rather than with beast_set, because armour, zones, effects and experience have
  // to be in the set before the game is linked.
  testkit::CritterSetBuilder set;
  set.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = b.kind, .patches = {}});
  set.type({.name = "BEAST",
            .armour = b.armour,
            .armour_flags = b.armour_flags,
            .base_health = 100.0F,
            .sfxx_heads = {0, -1},
            .move_count = 1,
            .node_count = 1,
            .sight = kWideRequest,
            .experience = 101.0F});
  auto m = move_of(b.move_code);
  m.sfxx = {0, -1};
  m.patches = {BytePatch::i16(90, 1000)};
  set.move(m);
  set.node({.flags = b.zone_flags, .patches = {BytePatch::i16(18, -1), BytePatch::f32(64, 1.0F)}});
  set.sfxx(spark());
  Game game = beast_game(set, b.kind);
  with_spark_header(game);
  // 1 is neutral. Damage is divided by this value, so 0.5 doubles a hit.
  game.globals.enemy_shrink = 1.0F;
  CritterRecord& r = beast(game);
  r.set_i32(cf::kState, 3);
  r.set_f32(cf::kHealth, b.life);
  // No zone is struck unless a test sets this to 0, so by default the whole hit goes to the
  // critter's life.
  r.set_i16(cf::kHitBlock, -1);
  r.set_f32(kZoneHealth, 10.0F);
  // Ties zone 0 to model node 3, the number that later turns up in aux_list when the zone is used
  // up.
  critters::get_live_critter(game, 0).node_list.at(0) = {.has_node = 1, .node = 3};
  place_player(game, 0, {0, 0, 5});
  game.players[0].set_i32(player_field::kLevel, 10);
  game.critters.players_in_play = 1;
  return game;
}

std::int32_t hit(Game& game, float amount, std::int32_t attacker, std::uint32_t flags,
                 AttackLog& log) {
  const auto r = critter_hits::damage_critter(game, amount, 0, attacker, flags, std::nullopt,
                                              std::nullopt, 1, log.ops());
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  // -99 is none of the real results, so a failed call can't pass for a kill, a survived hit or a
  // refused one.
  return r.value_or(-99);
}

TEST(CritterDamage, AmountTakenByTheRules) {
  struct Case {
    const char* what;
    Beast beast;
    void (*setup)(Game&);
    float amount;
    std::int32_t attacker;
    float taken;
  };
  // Attacker 0 is a player, -1 is not, and only players suffer the level penalty of 2% a level:
  // two levels leave 96 of 100. Fifty levels would leave nothing, so a floor of a tenth applies
  // and 10 remain. Options 3 multiplies a player's hit by 100 and skips the armour: 100 becomes
  // 10000, then 9600, which is why that beast has 20000 life and survives.
  const std::vector<Case> cases = {
      {"armour", {.armour = 5}, nullptr, 100, -1, 95},
      {"options 3 for a player, then the level penalty",
       {.life = 20000, .armour = 5},
       [](Game& g) { g.globals.options = 3; },
       100,
       0,
       9600},
      {"options 3 not for others",
       {.armour = 5},
       [](Game& g) { g.globals.options = 3; },
       100,
       -1,
       95},
      {"shrink doubles", {}, [](Game& g) { g.globals.enemy_shrink = 0.5F; }, 10, -1, 20},
      {"boss with three players",
       {.kind = kBoss},
       [](Game& g) { g.critters.players_in_play = 3; },
       100,
       -1,
       30},
      {"boss under quest state 2",
       {.kind = kBoss},
       [](Game& g) {
         // The same three players as in the case before, so only the quest state can explain why
         // the full 100 gets through.
         g.critters.players_in_play = 3;
         g.globals.quest_item_state = 2;
       },
       100,
       -1,
       100},
      {"two levels below the rating",
       {},
       [](Game& g) { g.level_record.set_f32(156, 12.0F); },
       100,
       0,
       96},
      {"fifty levels below", {}, [](Game& g) { g.level_record.set_f32(156, 60.0F); }, 100, 0, 10},
      {"no penalty for a boss",
       {.kind = kBoss},
       [](Game& g) { g.level_record.set_f32(156, 60.0F); },
       100,
       0,
       100},
      {"guard move quarters", {.move_code = 35}, nullptr, 100, -1, 25},
  };
  for (const Case& c : cases) {
    Game game = damage_game(c.beast);
    // Set before the case's own setup, which may then replace it.
    game.level_record.set_f32(156, 12.0F);  // two levels above player 0
    if (c.setup) c.setup(game);
    AttackLog log;
    EXPECT_EQ(hit(game, c.amount, c.attacker, 0, log), 0) << c.what;
    // Factors such as 0.96 have no exact float value, hence the tolerance.
    EXPECT_NEAR(beast(game).f32_at(cf::kHealth), c.beast.life - c.taken, 1e-3) << c.what;
  }
}

TEST(CritterDamage, AKillPaysForTheLifeDealt) {
  Game game = damage_game({.life = 5.0F});
  AttackLog log;
  EXPECT_EQ(hit(game, 1'000'000.0F, 0, 0, log), 1);
  EXPECT_EQ(beast(game).i32_at(cf::kState), 1);
  // The credit is limited to the life that was left: 5, not the million of the hit.
  EXPECT_EQ(beast(game).f32_at(kDamageTaken), 5.0F);
  EXPECT_EQ(game.players[0].i32_at(kKillTally), 1);
  // A dying critter takes no more hits.
  EXPECT_EQ(hit(game, 1.0F, 0, 0, log), -1);
}

TEST(CritterDamage, HitZones) {
  {
    Game game = damage_game({.zone_flags = 0x2});
    beast(game).set_i16(cf::kHitBlock, 0);
    beast(game).set_f32(kZoneDamage, 8.0F);
    AttackLog log;
    EXPECT_EQ(hit(game, 5.0F, -1, 0, log), 0);
    // Zone 0 can take 10 and has taken 8, so only 2 of the 5 go through: the zone is filled up to
    // 10 and life falls by the same 2.
    EXPECT_EQ(beast(game).f32_at(cf::kHealth), 998.0F);
    EXPECT_EQ(beast(game).f32_at(kZoneDamage), 10.0F);
    EXPECT_EQ(critters::get_live_critter(game, 0).aux_list, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(beast(game).i32_at(1428), 2);  // the zone's reaction request
  }
  {
    // A used-up zone: no life lost, but the player is still paid.
    Game game = damage_game({});
    beast(game).set_i16(cf::kHitBlock, 0);
    beast(game).set_f32(kZoneDamage, 10.0F);
    AttackLog log;
    EXPECT_EQ(hit(game, 5.0F, 0, 0, log), 0);
    // With 10 of 10 already taken the zone lets nothing through, yet the hit still counts as taken
    // and returns 0.
    EXPECT_EQ(beast(game).f32_at(cf::kHealth), 1000.0F);
    EXPECT_EQ(beast(game).f32_at(kDamageTaken), 5.0F);
    EXPECT_TRUE(log.effects.empty());
  }
  {
    // An absorbing critter: a negative tenth, no life change, no pay, the zone mends.
    Game game = damage_game({.armour_flags = 0x100000});
    beast(game).set_i16(cf::kHitBlock, 0);
    beast(game).set_f32(kZoneDamage, 4.0F);
    AttackLog log;
    EXPECT_EQ(hit(game, 5.0F, 0, 0, log), 0);
    EXPECT_EQ(beast(game).f32_at(cf::kHealth), 1000.0F);
    EXPECT_EQ(beast(game).f32_at(kDamageTaken), 0.0F);
    // A tenth of 5 is 0.5, taken off the zone's 4.0.
    EXPECT_EQ(beast(game).f32_at(kZoneDamage), 3.5F);
  }
}

TEST(CritterDamage, ReactionAndTheGuardEffectOnce) {
  Game game = damage_game({.move_code = 35});
  AttackLog log;
  EXPECT_EQ(hit(game, 8.0F, -1, 0, log), 0);
  EXPECT_EQ(hit(game, 8.0F, -1, 0x10, log), 0);
  // The guard effect once, then the hit reaction (the spark) for each hit.
  EXPECT_EQ(log.effects.size(), 3U);
  // The guard move quarters each hit, so two hits of 8 cost 2 + 2.
  EXPECT_EQ(beast(game).f32_at(cf::kHealth), 996.0F);
  EXPECT_EQ(beast(game).u32_at(cf::kReactionFlags), 0U);  // 0x10 dropped by the guard
  // These flags together keep the effect from being logged, so the count stays at the 3 from the
  // first two hits, and kFlash stays at -1.
  EXPECT_EQ(hit(game, 8.0F, -1, 0x1000000 | 0x20, log), 0);
  EXPECT_EQ(log.effects.size(), 3U);  // no reaction
  EXPECT_EQ(beast(game).i16_at(cf::kFlash), -1);
  EXPECT_EQ(hit(game, 8.0F, -1, 0x100000, log), 0);
  EXPECT_EQ(beast(game).i16_at(cf::kFlash), 2);  // whole body
}

TEST(CritterDamage, ChainMembersAndTheirHead) {
  // Slot 1 copies the beast and hangs from it.
  auto chained = [] {
    Game game = damage_game({});
    chain_copies(game, 1);
    return game;
  };
  {
    Game game = chained();
    critters::live_record(game, 1).set_f32(cf::kHealth, 5.0F);
    AttackLog log;
    // The member dies by its own life of 5; the head has 1000 and could not be the cause of this
    // kill.
    EXPECT_EQ(*critter_hits::damage_critter(game, 10.0F, 1, -1, 0, std::nullopt, std::nullopt, 1,
                                            log.ops()),
              1);
    EXPECT_EQ(critters::live_record(game, 1).i32_at(cf::kState), 1);
  }
  {
    Game game = chained();
    beast(game).set_f32(cf::kHealth, 5.0F);
    AttackLog log;
    // The member has 1000 life, but a hit on it also counts against the head, which has only 5.
    // The result is 1 because the head dies, although another slot was struck.
    EXPECT_EQ(*critter_hits::damage_critter(game, 10.0F, 1, -1, 0, std::nullopt, std::nullopt, 1,
                                            log.ops()),
              1);
    EXPECT_EQ(beast(game).i32_at(cf::kState), 1);
    EXPECT_EQ(critters::live_record(game, 1).f32_at(cf::kHealth), 1.0F);  // the head's death
  }
  {
    // A head whose move was chosen with members alive shares half the hit among them.
    Game game = chained();
    beast(game).set_u8(cf::kChildCount, 1);
    AttackLog log;
    EXPECT_EQ(hit(game, 10.0F, -1, 0, log), 0);
    EXPECT_EQ(beast(game).f32_at(cf::kHealth), 990.0F);
    // Half of 10 is shared among one member, so it loses 5, on top of the full 10 taken by the
    // head.
    EXPECT_EQ(critters::live_record(game, 1).f32_at(cf::kHealth), 995.0F);
  }
}

TEST(CritterAttackerMemory, ASweepCountsOnceWithinTheHoldTime) {
  Game game = damage_game({});
  AttackLog log;
  auto swing = [&](float hold) {
    return *critter_hits::player_hits_critter(game, 10.0F, hold, 0, 0, 0, std::nullopt, log.ops());
  };
  EXPECT_EQ(swing(0.5F), 0);
  EXPECT_EQ(swing(0.5F), -1);
  EXPECT_EQ(beast(game).f32_at(cf::kHealth), 990.0F);
  // The hold ends exactly at its limit: a hit at 10.0 held for 0.5 s no longer blocks one at 10.5.
  game.globals.time += 0.5F;
  EXPECT_EQ(swing(0.5F), 0);
  // Hold 0 neither asks nor writes the memory.
  EXPECT_EQ(swing(0.0F), 0);
  EXPECT_EQ(swing(0.0F), 0);
}

TEST(CritterAttackerMemory, HeadAndMemberRules) {
  Game game = damage_game({});
  chain_copies(game, 2);
  // Remembering on the head covers the whole chain, so one swing can't count again on a member.
  // Only the remembered player is ignored; player 3 can still hit.
  ASSERT_EQ(critter_hits::remember_attacker(game, 0, 1.0F, 2), std::nullopt);
  EXPECT_TRUE(critter_hits::ignores_attacker(game, 1, 2));
  EXPECT_TRUE(critter_hits::ignores_attacker(game, 2, 2));
  EXPECT_FALSE(critter_hits::ignores_attacker(game, 1, 3));

  Game member = damage_game({});
  chain_copies(member, 2);
  // Remembering on a member also covers its head but not its sibling in slot 2, so the same swing
  // may still strike another member.
  ASSERT_EQ(critter_hits::remember_attacker(member, 1, 1.0F, 2), std::nullopt);
  EXPECT_TRUE(critter_hits::ignores_attacker(member, 0, 2));
  EXPECT_TRUE(critter_hits::ignores_attacker(member, 1, 2));
  EXPECT_FALSE(critter_hits::ignores_attacker(member, 2, 2));
}

TEST(CritterAttackerMemory, OwnStrengthDoubledAndThePush) {
  struct Case {
    float amount;
    float strength;
    std::uint8_t bits;
    float taken;
    float rise;
  };
  // Amount 0 stands for the player's own strength: 12.5, doubled by the bit, gives 25. A given
  // amount is used as it is. The upward push grows with the hit but not in proportion: 25 gives
  // 1.25, and at that ratio 60 would give 3, yet it stays at 2.
  const Case cases[] = {{0, 12.5F, 1, 25.0F, 1.25F}, {60, 0, 0, 60.0F, 2.0F}};
  for (const Case& c : cases) {
    Game game = damage_game({});
    // A rating below the player's level 10 keeps the level penalty out of the expected amounts.
    game.level_record.set_f32(156, 0.0F);
    game.players[0].set_f32(280, c.strength);
    game.players[0].set_u8(313, c.bits);
    record::write_vec3(game.players[0], player_field::kForward, {0.6F, 0, 0.8F});
    AttackLog log;
    EXPECT_EQ(
        *critter_hits::player_hits_critter(game, c.amount, 0, 0, 0, 0, std::nullopt, log.ops()), 0);
    EXPECT_EQ(beast(game).f32_at(cf::kHealth), 1000.0F - c.taken) << c.amount;
    // The player's forward direction passes into the push unchanged in x and z; only the height
    // comes from the hit.
    EXPECT_EQ(record::read_vec3(beast(game), cf::kPush), (Vec3{0.6F, c.rise, 0.8F})) << c.amount;
  }
}

}  // namespace
}  // namespace zef::core::critter_test
