/*
 * Tests what a hit does to an enemy record and what follows when an enemy is removed. A test
 * builds a Game, fills enemy slots with put, and replaces some of the EnemyHitOps callbacks with
 * lambdas that record their calls. It then runs damage_enemy_at or remove_enemy and checks the
 * return value, the record fields and the recorded calls. The lambdas hold references to local
 * containers, so these must outlive the operations. The last test keeps the default operations and
 * reads the resulting effect records instead.
 */
#include "zef/core/game/enemies/enemy_damage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace pf = player_field;
using enemies::EnemyHit;
using enemies::EnemyHitOps;

// What the recording operations saw.
struct Seen {
  // One string per call, in the order made, so a comparison also catches extra, missing or swapped
  // calls.
  std::vector<std::string> calls;
};

// Starts from the default operations and replaces five of them; the rest keep their default
// behaviour. The lambdas keep a reference to seen, which therefore has to live as long as the
// returned operations.
EnemyHitOps recording_ops(Seen& seen) {
  EnemyHitOps ops = enemies::default_hit_ops();
  ops.play_enemy_hurt = [&seen](Game&, std::size_t k, std::int32_t kind) {
    seen.calls.push_back("hurt " + std::to_string(k) + " " + std::to_string(kind));
    return StepError{};
  };
  ops.play_enemy_death = [&seen](Game&, std::size_t k, std::int32_t kind) {
    seen.calls.push_back("death " + std::to_string(k) + " " + std::to_string(kind));
    return StepError{};
  };
  ops.play_at = [&seen](Game&, std::int32_t handle, const Vec3&, std::int32_t, std::int32_t) {
    seen.calls.push_back("sound " + std::to_string(handle));
    return StepError{};
  };
  ops.start_hit_effect = [&seen](Game&, float, const Vec3&, const enemies::Orientation&,
                                 std::uint32_t, bool killed, std::int32_t) {
    seen.calls.push_back(killed ? "impact killed" : "impact");
    return StepError{};
  };
  // No expected list contains a help entry, so a help message raised by a hit makes the comparison
  // of calls fail.
  ops.new_help_at_player = [&seen](Game&, std::uint32_t help, std::uint64_t row) {
    seen.calls.push_back("help " + std::to_string(help) + " " + std::to_string(row));
  };
  return ops;
}

// An attacker from 0 up is a player's row, and -1 stands for a hit that no player made. The hit
// point and the knock stay empty.
EnemyHit hit(float amount, std::int32_t attacker, std::int32_t sound, std::uint32_t flags = 0) {
  return EnemyHit{.amount = amount,
                  .attacker = attacker,
                  .flags = flags,
                  .point = std::nullopt,
                  .knock = std::nullopt,
                  .sound = sound};
}

// A game in which hits start from known values: one player counted in play, the four player rows
// at level 10, and a health table of 100 for the tuned types. A boss type of -1 matches no enemy
// placed here, so kills take the ordinary path unless a test changes it.
Game enemy_game() {
  Game game = testkit::GameBuilder().build();
  game.enemies.records.assign(kEnemyRecords, EnemyRecord{});
  enemies::size_side_tables(game);
  game.level_record.set_f32(172, 1.0F);
  game.level_record.set_f32(188, 1.0F);
  game.enemies.tables.health.assign(kTunedEnemyTypes, 100.0F);
  game.enemies.tables.fight.assign(kTunedEnemyTypes, 3.0F);
  game.globals.boss_type = -1;
  game.globals.enemy_shrink = 1.0F;
  game.globals.num_in_game_players = 1;
  for (std::size_t r = 0; r < 4; ++r) game.players[r].set_i32(pf::kLevel, 10);
  return game;
}

// Fills a slot and returns its record so that callers can set further fields in the same
// statement. The reference points into the records vector and is lost if that is reassigned or
// resized.
EnemyRecord& put(Game& game, std::size_t k, std::int32_t type, float health,
                 std::int32_t state = enemy_state::kActive) {
  EnemyRecord& e = game.enemies.records.at(k);
  e.set_i32(ef::kType, type);
  e.set_i32(ef::kState, state);
  e.set_f32(ef::kHealth, health);
  // The links and the effect slot must be -1 for "none", because 0 would name a real slot.
  e.set_i32(ef::kGenPrev, -1);
  e.set_i32(ef::kGenNext, -1);
  e.set_i32(ef::kEffectSlot, -1);
  return e;
}

// Runs one hit per case on a fresh enemy with health 100. The return value is 0 when the enemy
// survives and 1 when it is killed.
TEST(DamageEnemy, AmountsOfOrdinaryHits) {
  struct Case {
    const char* what;
    std::int32_t type;
    std::int32_t attacker;
    float amount;
    std::uint32_t armor_type;
    std::int32_t options;
    float level_value;  // level record f32 at 156
    std::int32_t player_level;
    std::int32_t players;
    std::int32_t result;
    float health_after;
    // The damage before it is shared out among players: a hit of 8 on type 29 leaves 8 here,
    // although health drops by 4 with two players and by 6 with four.
    float pending;
    std::int16_t hit_count;
    std::vector<std::string> calls;
  };
  const std::uint32_t immune = resistance_bit::kImmuneAll;
  // The level cases compare the level record's 12 with the player's level. At level 10 a hit of 10
  // becomes 9.8 and leaves 90.2; at level 15 it becomes 13 and leaves 87. An immune enemy still
  // loses 1 to a player's hit of 0.3, but nothing to the same hit without a player.
  const std::vector<Case> cases = {
      {"player hit on immunity does 1",
       1,
       0,
       0.3F,
       immune,
       0,
       0.0F,
       10,
       1,
       0,
       99.0F,
       1.0F,
       1,
       {"hurt 0 1", "impact"}},
      {"non-player hit on immunity does 0",
       1,
       -1,
       0.3F,
       immune,
       0,
       0.0F,
       10,
       1,
       0,
       100.0F,
       0.0F,
       0,
       {"impact"}},
      {"options 3 wipes out, silently for amount 0",
       1,
       -1,
       0.0F,
       0,
       3,
       0.0F,
       10,
       1,
       1,
       0.0F,
       0.0F,
       0,
       {"impact killed"}},
      {"level two above the player: 0.98",
       1,
       0,
       10.0F,
       0,
       0,
       12.0F,
       10,
       1,
       0,
       90.2F,
       9.8F,
       1,
       {"hurt 0 1", "impact"}},
      {"level three below the player: 1.3",
       1,
       0,
       10.0F,
       0,
       0,
       12.0F,
       15,
       1,
       0,
       87.0F,
       13.0F,
       1,
       {"hurt 0 1", "impact"}},
      {"shared type, one player: whole",
       29,
       -1,
       8.0F,
       0,
       0,
       0.0F,
       10,
       1,
       0,
       92.0F,
       8.0F,
       1,
       {"hurt 0 1", "impact"}},
      {"shared type, two players: half",
       29,
       -1,
       8.0F,
       0,
       0,
       0.0F,
       10,
       2,
       0,
       96.0F,
       8.0F,
       1,
       {"hurt 0 1", "impact"}},
      {"shared type, four players: three quarters",
       29,
       -1,
       8.0F,
       0,
       0,
       0.0F,
       10,
       4,
       0,
       94.0F,
       8.0F,
       1,
       {"hurt 0 1", "impact"}},
  };
  for (const Case& c : cases) {
    // Each case needs a new game, since a hit changes health, counters and the activity flag.
    Game game = enemy_game();
    put(game, 0, c.type, 100.0F).set_u32(ef::kArmorType, c.armor_type);
    game.globals.options = c.options;
    game.level_record.set_f32(156, c.level_value);
    game.players[0].set_i32(pf::kLevel, c.player_level);
    game.globals.num_in_game_players = c.players;
    Seen seen;
    const auto r =
        enemies::damage_enemy_at(game, 0, hit(c.amount, c.attacker, 1), recording_ops(seen));
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    const EnemyRecord& e = game.enemies.records[0];
    EXPECT_EQ(*r, c.result) << c.what;
    // A tolerance is needed because values such as 90.2 and 9.8 have no exact float form.
    EXPECT_NEAR(e.f32_at(ef::kHealth), c.health_after, 1e-4) << c.what;
    EXPECT_NEAR(e.f32_at(ef::kPendingDamage), c.pending, 1e-5) << c.what;
    EXPECT_EQ(e.i16_at(ef::kHitCount), c.hit_count) << c.what;
    EXPECT_EQ(e.i16_at(ef::kSinceHit), 0) << c.what;
    // Only a hit made by a player counts as activity.
    EXPECT_EQ(game.activity_flag, c.attacker >= 0 ? 1 : 0) << c.what;
    EXPECT_EQ(seen.calls, c.calls) << c.what;
  }
}

// A result of -1 means that the enemy cannot be damaged at all, as opposed to 0 for a hit that it
// survives. State 7 belongs here even though its constant is called kActiveToo.
TEST(DamageEnemy, UndamageableEnemiesChangeNothing) {
  struct Case {
    const char* what;
    std::int32_t type;
    std::int32_t state;
  };
  for (const Case& c :
       {Case{"type 31", 31, enemy_state::kActive}, Case{"state 7", 1, enemy_state::kActiveToo},
        Case{"state 8 (dying)", 1, enemy_state::kDying}}) {
    Game game = enemy_game();
    put(game, 0, c.type, 100.0F, c.state);
    // Comparing the whole game with a copy catches a write to a field that the test does not name.
    const Game before = game;
    Seen seen;
    const auto r = enemies::damage_enemy_at(game, 0, hit(50.0F, 1, 1), recording_ops(seen));
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(*r, -1) << c.what;
    EXPECT_EQ(game, before) << c.what;
    EXPECT_TRUE(seen.calls.empty()) << c.what;
  }
}

// A kill returns 1 in each of these cases, but a boss keeps its active state instead of being
// marked dying. The tally rises only if health was left before the hit, so further hits on a boss
// already at 0 do not count again.
TEST(DamageEnemy, KillsMarkDyingButNotTheBoss) {
  struct Case {
    const char* what;
    std::int32_t boss_type;
    float health_before;
    std::int32_t state_after;
    std::uint32_t tally;
  };
  const std::vector<Case> cases = {
      {"ordinary kill", -1, 5.0F, enemy_state::kDying, 1},
      {"boss with health left before", 4, 5.0F, enemy_state::kActive, 1},
      {"boss already at 0", 4, 0.0F, enemy_state::kActive, 0},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    game.globals.boss_type = c.boss_type;
    game.players[2].set_u32(pf::kCurrentLevel, 1);
    // Slot 3 holds an enemy of type 4, the type that the boss cases set as boss_type.
    put(game, 3, 4, c.health_before);
    Seen seen;
    const auto r = enemies::damage_enemy_at(game, 3, hit(10.0F, 2, 2), recording_ops(seen));
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(*r, 1) << c.what;
    EXPECT_EQ(game.enemies.records[3].i32_at(ef::kState), c.state_after) << c.what;
    EXPECT_EQ(game.players[2].u32_at(2860 + 28), c.tally) << c.what;
  }
}

// Type 30 does not lose health by the size of the hit. With health 3 it survives two hits of 40
// and falls to the third, as if each cost one point.
TEST(DamageEnemy, GhostTypeRules) {
  Game game = enemy_game();
  put(game, 0, 30, 3.0F);
  std::vector<std::int32_t> results;
  for (int i = 0; i < 3; ++i) {
    Seen seen;
    const auto r = enemies::damage_enemy_at(game, 0, hit(40.0F, -1, 0), recording_ops(seen));
    ASSERT_TRUE(r.has_value());
    results.push_back(*r);
  }
  EXPECT_EQ(results, (std::vector<std::int32_t>{0, 0, 1}));
  EXPECT_EQ(game.enemies.records[0].i32_at(ef::kState), enemy_state::kDying);

  // Bit 9 destroys it at once.
  Game bane = enemy_game();
  // The amount of 0.5 is far below the health of 3, so the kill can come only from the flag.
  put(bane, 0, 30, 3.0F);
  Seen seen;
  const auto r = enemies::damage_enemy_at(bane, 0, hit(0.5F, -1, 0, 0x200), recording_ops(seen));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 1);
  EXPECT_EQ(bane.enemies.records[0].i32_at(ef::kState), enemy_state::kDying);

  // Dormant: counts its touches down, then wakes.
  Game dormant = enemy_game();
  // With a delay of 2 the first hit leaves the enemy dormant and the second makes it active. Both
  // return 0, and health is still 3 afterwards, so hits that wake it do no damage.
  put(dormant, 0, 30, 3.0F, enemy_state::kNoAi).set_i16(ef::kTouchDelay, 2);
  const auto first = enemies::damage_enemy_at(dormant, 0, hit(40.0F, -1, 0), recording_ops(seen));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, 0);
  EXPECT_EQ(dormant.enemies.records[0].i32_at(ef::kState), enemy_state::kNoAi);
  const auto second = enemies::damage_enemy_at(dormant, 0, hit(40.0F, -1, 0), recording_ops(seen));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, 0);
  EXPECT_EQ(dormant.enemies.records[0].i32_at(ef::kState), enemy_state::kActive);
  EXPECT_EQ(dormant.enemies.records[0].f32_at(ef::kHealth), 3.0F);
}

// E1 (slot 1) <- E2 (slot 2) <- E3 (slot 3), E3 the newest of generator item 0.
Game three_siblings() {
  // The builder's single item acts as the generator for all three enemies.
  Game game = testkit::GameBuilder().item(0).build();
  game.enemies.records.assign(kEnemyRecords, EnemyRecord{});
  enemies::size_side_tables(game);
  for (std::size_t k = 1; k <= 3; ++k) {
    EnemyRecord& e = put(game, k, 1, 10.0F);
    // The generator is stored as the item's index plus one, so 1 means item 0, and 0 means no
    // generator.
    e.set_u32(ef::kGenerator, 1);
    // Slot 1 has no previous sibling and slot 3 no next one. Slot 2 points to 1 and 3.
    e.set_i32(ef::kGenPrev, k > 1 ? static_cast<std::int32_t>(k - 1) : -1);
    e.set_i32(ef::kGenNext, k < 3 ? static_cast<std::int32_t>(k + 1) : -1);
  }
  // Byte 245 of the item holds the slot of the newest sibling, which the removal test reads back.
  game.items.instances[0].set_i8(245, 3);
  game.items.instances[0].set_i8(242, 3);
  return game;
}

// Removal has to repair the neighbours' links as well as free the slot. When slot 2 goes, slot 1's
// next link changes from 2 to 3, and the item still names slot 3 as its newest.
TEST(RemoveEnemy, UnlinksGeneratorSiblings) {
  struct Case {
    const char* what;
    std::size_t removed;
    std::int32_t e1_next, e2_prev, e2_next, e3_prev;
    std::int8_t newest;
  };
  const std::vector<Case> cases = {
      {"newest", 3, 2, 1, -1, -1, -1},
      {"middle", 2, 3, -1, -1, -1, 3},
  };
  for (const Case& c : cases) {
    Game game = three_siblings();
    ASSERT_EQ(enemies::remove_enemy(game, c.removed, enemies::default_hit_ops()), std::nullopt);
    const auto& r = game.enemies.records;
    // The freed record also gives up its generator and both links, so that an enemy placed in the
    // slot later does not inherit them.
    EXPECT_EQ(r[c.removed].i32_at(ef::kState), enemy_state::kFree) << c.what;
    EXPECT_EQ(r[c.removed].u32_at(ef::kGenerator), 0U) << c.what;
    EXPECT_EQ(r[1].i32_at(ef::kGenNext), c.e1_next) << c.what;
    EXPECT_EQ(r[2].i32_at(ef::kGenPrev), c.e2_prev) << c.what;
    EXPECT_EQ(r[2].i32_at(ef::kGenNext), c.e2_next) << c.what;
    EXPECT_EQ(r[3].i32_at(ef::kGenPrev), c.e3_prev) << c.what;
    EXPECT_EQ(game.items.instances[0].i8_at(245), c.newest) << c.what;
  }
}

// While the trigger camera is active, removal reports no error but changes nothing. A caller
// cannot take the empty result as proof that the slot is free and has to ask again later.
TEST(RemoveEnemy, WaitsForTheTriggerCameraAndDropsTheCarriedItem) {
  Game game = three_siblings();
  // As with the generator, this is an index plus one: 1 means item 0, which is why the bag effect
  // below is given item 0.
  game.enemies.records[2].set_u32(ef::kCarriedItem, 1);
  game.globals.trig_cam_active = 1;
  const Game before = game;
  EXPECT_EQ(enemies::remove_enemy(game, 2, enemies::default_hit_ops()), std::nullopt);
  EXPECT_EQ(game, before);

  game.globals.trig_cam_active = 0;
  std::vector<std::size_t> bags;
  EnemyHitOps ops = enemies::default_hit_ops();
  ops.start_bag_effect = [&bags](Game&, const Vec3&, std::size_t item) {
    bags.push_back(item);
    return StepError{};
  };
  EXPECT_EQ(enemies::remove_enemy(game, 2, ops), std::nullopt);
  EXPECT_EQ(bags, std::vector<std::size_t>{0});
  EXPECT_EQ(game.items.instances[0].u8_at(225), 10);
  // The link is cleared along with the drop, so the freed slot no longer refers to the item.
  EXPECT_EQ(game.enemies.records[2].u32_at(ef::kCarriedItem), 0U);
  EXPECT_EQ(game.enemies.records[2].i32_at(ef::kState), enemy_state::kFree);
}

// The item definition is looked up as GARG followed by a name in upper case. The first non-empty
// slot name of kind 32 is used, then the first non-empty level text of that kind, then the world
// name. With {32, ""} and {32, "Stone"} the empty entry is passed over, giving GARGSTONE.
TEST(RemoveEnemy, Type32DropsItsGargItem) {
  struct Case {
    const char* what;
    std::vector<EnemySlotName> names;
    std::string def_name;
    std::uint32_t kind, subtype;
    bool created;
    std::vector<std::pair<std::int32_t, std::string>> texts = {};
    std::string fallback = {};
  };
  // The whole name must match, so GARGSTON is not accepted for GARGSTONE, and a subtype of 15
  // instead of 16 rules a definition out even when its name fits.
  const std::vector<Case> cases = {
      {"named and upper-cased", {{5, "ogre"}, {32, ""}, {32, "Stone"}}, "GARGSTONE", 1, 16, true},
      {"no name: plain GARG", {{32, ""}}, "GARG", 1, 16, true},
      {"wrong subtype", {{32, "stone"}}, "GARGSTONE", 1, 15, false},
      {"wrong name", {{32, "stone"}}, "GARGSTON", 1, 16, false},
      {"no name: the level's special name",
       {{32, ""}},
       "GARGRELIC",
       1,
       16,
       true,
       {{5, "moat"}, {32, ""}, {32, "Relic"}},
       "idol"},
      {"no name nor text of kind 32: the world name",
       {},
       "GARGIDOL",
       1,
       16,
       true,
       {{5, "moat"}},
       "idol"},
      {"a name goes before the texts", {{32, "stone"}}, "GARGSTONE", 1, 16, true,
       {{32, "Relic"}}, "idol"},
  };
  for (const Case& c : cases) {
    // Kind, subtype and name are written at the byte offsets where the lookup reads them; the name
    // starts at byte 40.
    ItemDef def;
    def.set_u32(0, c.kind);
    def.set_u32(4, c.subtype);
    for (std::size_t i = 0; i < c.def_name.size(); ++i) {
      def.set_u8(40 + i, static_cast<std::uint8_t>(c.def_name[i]));
    }
    // An empty definition comes first, so the match has index 1 and cannot be confused with a
    // default of 0.
    Game game = testkit::GameBuilder().item_defs({ItemDef{}, def}).build();
    game.enemies.records.assign(kEnemyRecords, EnemyRecord{});
    enemies::size_side_tables(game);
    game.enemy_slot_names = c.names;
    game.level_texts = c.texts;
    game.world_name = c.fallback;
    // The position is distinctive so that the last check can tell that the item was placed where
    // the enemy stood.
    record::write_vec3(put(game, 4, 32, 0.0F, enemy_state::kDying), ef::kPos, {1, 2, 3});
    std::vector<std::size_t> made;
    std::vector<std::size_t> with_collision;
    EnemyHitOps ops = enemies::default_hit_ops();
    // Stands in for item creation: it appends an instance and returns its index. Growing the
    // vector can move the instances, so a reference taken before this call must not be used after
    // it.
    ops.create_item =
        [&made](Game& g, std::size_t d) -> std::expected<std::optional<std::size_t>, std::string> {
      made.push_back(d);
      // The value starts at -1, so the 60 checked below must have been written by the removal
      // itself.
      g.items.instances.emplace_back().set_i16(256, -1);
      return g.items.instances.size() - 1;
    };
    ops.add_item_collision = [&with_collision](Game&, std::size_t k) {
      with_collision.push_back(k);
      return StepError{};
    };
    ASSERT_EQ(enemies::remove_enemy(game, 4, ops), std::nullopt) << c.what;
    EXPECT_EQ(game.enemies.records[4].i32_at(ef::kState), enemy_state::kFree) << c.what;
    // Without a matching definition nothing is created, yet the enemy is still freed and no error
    // is returned.
    if (!c.created) {
      EXPECT_TRUE(made.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(made, std::vector<std::size_t>{1}) << c.what;
    EXPECT_EQ(with_collision, std::vector<std::size_t>{0}) << c.what;
    const ItemInstance& it = game.items.instances[0];
    EXPECT_EQ(it.i16_at(256), 60) << c.what;
    EXPECT_EQ(record::read_vec3(it, item_field::kPosition), (Vec3{1, 2, 3})) << c.what;
  }
}

// The departing enemy stands at the origin and fires at speed 20 towards its target. A target of
// -1 picks the first player in play, here player 1, since player 0 is out. A player at (10, 0, 0)
// gives a velocity of (20, 0, 0), and one on the same spot gives +z because there is no direction
// to take.
TEST(RemoveEnemy, Type27FiresAtItsTargetAsItLeaves) {
  struct Case {
    const char* what;
    std::int16_t target;
    Vec3 player;  // player 1's position; player 0 stays out of play
    bool header;
    std::vector<Vec3> shots;
  };
  const std::vector<Case> cases = {
      {"first player in play, straight ahead", -1, {0, 0, 10}, true, {{0, 0, 20}}},
      {"on the same spot: along +z", 1, {0, 0, 0}, true, {{0, 0, 20}}},
      {"to the side", 1, {10, 0, 0}, true, {{20, 0, 0}}},
      {"target out of the rows", 5, {0, 0, 10}, true, {}},
      {"no shot effect in the level", 1, {0, 0, 10}, false, {}},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    // The table is long enough to index header 88 even when that header is left empty, which is
    // the case without a shot effect.
    game.effects.tables.headers.resize(90);
    if (c.header) game.effects.tables.headers[88] = EffectHeader{};
    game.players[1].set_i32(pf::kPlayState, 1);
    record::write_vec3(game.players[1], 80, c.player);
    put(game, 2, 27, 0.0F, enemy_state::kDying).set_i16(ef::kTarget, c.target);
    std::vector<Vec3> shots;
    // Checked in each case: the enemy's own effects end whether or not a shot is fired.
    bool owned_killed = false;
    EnemyHitOps ops = enemies::default_hit_ops();
    ops.launch_departure_shot = [&shots](Game&, const Vec3&, const Vec3& velocity) {
      shots.push_back(velocity);
      return StepError{};
    };
    ops.kill_owned_effects = [&owned_killed](Game&, std::size_t) { owned_killed = true; };
    ASSERT_EQ(enemies::remove_enemy(game, 2, ops), std::nullopt) << c.what;
    // The counts must agree before the loop below uses one index for both lists.
    ASSERT_EQ(shots.size(), c.shots.size()) << c.what;
    for (std::size_t k = 0; k < shots.size(); ++k) {
      for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(shots[k][i], c.shots[k][i], 1e-3) << c.what;
    }
    EXPECT_TRUE(owned_killed) << c.what;
  }
}

// The tolerance of the test before would hide a different arc tangent, so the velocities are
// compared bit by bit. The vertical part uses half the elevation: for (1, -3, 1) the elevation is
// about 64.8 degrees below level, and 20 sin(32.4 degrees) is about 10.71, the size of the y
// value.
TEST(RemoveEnemy, Type27DepartureShotAimsWithTheConsoleArcTangent) {
  struct Case {
    Vec3 player;
    std::array<std::uint32_t, 3> velocity;
  };
  // The host's atan2 leaves x one unit above at (1, 0, 1) and z several
  // units below at (2, -3, 1).
  const Case cases[] = {
      {{1, 0, 1}, {0x41624665U, 0x00000000U, 0x41624666U}},
      {{1, -3, 1}, {0x413F175DU, 0xC12B5F22U, 0x413F175EU}},
      {{2, -3, 1}, {0x417FCF23U, 0xC10F88D3U, 0x40FFCF28U}},
  };
  for (const Case& c : cases) {
    Game game = enemy_game();
    game.effects.tables.headers.resize(90);
    game.effects.tables.headers[88] = EffectHeader{};
    game.players[1].set_i32(pf::kPlayState, 1);
    record::write_vec3(game.players[1], 80, c.player);
    put(game, 2, 27, 0.0F, enemy_state::kDying).set_i16(ef::kTarget, 1);
    std::vector<Vec3> shots;
    EnemyHitOps ops = enemies::default_hit_ops();
    ops.launch_departure_shot = [&shots](Game&, const Vec3&, const Vec3& velocity) {
      shots.push_back(velocity);
      return StepError{};
    };
    // Ending the owned effects is replaced by a step that does nothing, since this test looks only
    // at the velocity.
    ops.kill_owned_effects = [](Game&, std::size_t) {};
    ASSERT_EQ(enemies::remove_enemy(game, 2, ops), std::nullopt);
    ASSERT_EQ(shots.size(), 1U);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(shots[0][i]), c.velocity[i])
          << c.player[0] << "," << c.player[1] << "," << c.player[2] << " axis " << i;
    }
  }
}

// Runs with the default operations, so the shot becomes a real effect record whose fields can be
// checked.
TEST(RemoveEnemy, Type27DepartureShotIsHeader88ThenItsFollowUp) {
  namespace xf = effect_field;
  Game game = enemy_game();
  game.effects.tables.headers.resize(90);
  game.effects.tables.headers[86] = EffectHeader{.frames = 10, .timing = 30};
  game.effects.tables.headers[88] = EffectHeader{.frames = 10, .timing = 30};
  game.players[1].set_i32(pf::kPlayState, 1);
  record::write_vec3(game.players[1], 80, {0, 0, 10});
  put(game, 2, 27, 0.0F, enemy_state::kDying).set_i16(ef::kTarget, -1);
  // Has to come before the removal: it occupies effect slot 0, so the departure shot lands in slot
  // 1, and it gives the removal an owned effect to end.
  ASSERT_EQ(effects::start_enemy_magic(game, 2, 86), std::nullopt);  // slot 0, on the enemy
  ASSERT_EQ(enemies::remove_enemy(game, 2, enemies::default_hit_ops()), std::nullopt);
  EXPECT_EQ(game.effects.records[0].f32_at(xf::kEndTime), 0.0F);  // its magic ends with it
  const EffectSlot& shot = game.effects.records[1];
  EXPECT_EQ(shot.i32_at(xf::kHeader), 88);
  EXPECT_EQ(shot.u32_at(xf::kFlags), 0x8C01U | 0x4000U);  // with its sequence pending
  // Player 1 is straight ahead at (0, 0, 10), so the speed of 20 lies wholly along z.
  const Vec3 velocity = record::read_vec3(shot, xf::kVelocity);
  EXPECT_EQ(velocity[0], 0.0F);
  EXPECT_NEAR(velocity[2], 20.0F, 1e-3F);
  EXPECT_EQ(shot.f32_at(xf::kBaseRadius), 3.0F);
  EXPECT_EQ(shot.f32_at(xf::kDamage), 50.0F);
  EXPECT_EQ(shot.u32_at(xf::kDamageFlags), 0x100020U);
  // The follow-ups are a list of 16-bit header numbers, two bytes apart: 89 comes next, and -1
  // ends the list.
  EXPECT_EQ(shot.i16_at(xf::kSequence), 89);
  EXPECT_EQ(shot.i16_at(xf::kSequence + 2), -1);
  EXPECT_EQ(shot.f32_at(xf::kNextDuration), 3.0F);
}

}  // namespace
}  // namespace zef::core
