/*
 * Checks the critter attack code from the DAMG action down to the damage on a player: melee, beam,
 * grab and loot actions, missiles, SFXX chains, breakable links, segment tests against zones and
 * body, and the final hit. Most tests build a game with hits_game or zoned_game, place players or
 * enemies relative to the critter's aim point, and pass the operations of an AttackLog. Those
 * operations record the request and return a fixed answer, so a value found in an effect or player
 * record was written by the attack code itself. Tests of skin flashes and camera shakes also use
 * the default operations.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "critter_hits_fixture.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
using testkit::BytePatch;

constexpr std::uint16_t kFighter = 3;
constexpr std::uint16_t kBoss = 4;
// Game time until which the player cannot be hurt again by these attacks. A hit at time 10 writes
// 10.25, and a value equal to the current time no longer protects.
constexpr std::size_t kCooldown = 2240;
// Row of the player the critter is holding, as a 16-bit value, or -1 when it holds nobody.
constexpr std::size_t kHeldPlayer = 308;
constexpr float kNow = 10.0F;

// The beast of `kind` with the given DAMG records and SFXX 0 (the spark),
// the level's damage factor 1, game time 10.
Game hits_game(std::uint16_t kind, std::vector<testkit::CritterDamgFields> damgs,
               std::vector<testkit::CritterSfxxFields> sfxxs = {spark()}) {
  // The records are added in the order given, so the index used in a test, as in run_damg(game, 0,
  // 0, ...), is the position in these lists. The damage factor and the shrink are both 1, which
  // lets the tests expect the plain damage of the DAMG record.
  testkit::CritterSetBuilder set = beast_set(kind, {move_of(32)});
  for (auto& d : damgs) set.damg(d);
  for (auto& s : sfxxs) set.sfxx(s);
  Game game = beast_game(set, kind);
  game.level_record.set_f32(188, 1.0F);
  game.globals.enemy_shrink = 1.0F;
  with_spark_header(game);
  return game;
}

// Player `p` in play at `at` (its centre and target point), hit radius and half-height 0.5.
void stand(Game& game, std::size_t p, const Vec3& at) {
  // The position is written to the translation as well as through place_player, so that the attack
  // tests agree on where the player is whichever of the two they read.
  place_player(game, p, at);
  record::write_vec3(game.players[p], player_field::kTranslation, at);
  game.players[p].set_f32(player_field::kReach, 0.5F);
  game.players[p].set_f32(player_field::kReach2, 0.5F);
}

// Byte 48 is the thirteenth float of the hit matrix, where its translation begins. The point is
// read from the live record, so tests place targets against the matrix in use rather than a fixed
// coordinate.
Vec3 aim_point(Game& game) {
  return record::read_vec3(beast(game), cf::kHitMatrix + 48);
}

// --- DAMG actions ---

TEST(CritterDamg, MeleeHurtsEveryCallAndLaunchesOnlyOnFire) {
  // The fire flag governs the launch alone. The cooldown shows that the player was hit in both
  // runs, while the effect of SFXX 0 appears just when fire is true.
  for (const bool fire : {false, true}) {
    Game game =
        hits_game(kFighter, {damg_of(0, 0, {BytePatch::f32(12, 1.0F), BytePatch::f32(44, 10.0F)})});
    stand(game, 0, aim_point(game));
    AttackLog log;
    ASSERT_EQ(critter_hits::run_damg(game, 0, 0, 1, fire, log.ops()), std::nullopt);
    EXPECT_EQ(game.players[0].f32_at(kCooldown), kNow + 0.25F) << fire;
    EXPECT_EQ(log.effects.size(), fire ? 1U : 0U);
  }
}

// An enemy is hit if its state is 1 or 6, its type is not 31, and its immunity time is over. That
// time is compared with the game time of 10, so 11 protects, but a DAMG record with zero damage
// skips the comparison and still hits.
TEST(CritterDamg, MeleeHitsOnlyEnemiesInStateOneOrSixThatAreNotType31) {
  struct Case {
    const char* what;
    std::int32_t type;
    std::int32_t state;
    float immune_until;
    float damage;
    bool hit;
  };
  const Case cases[] = {{"state 1", 2, 1, 0, 10, true},
                        {"state 6", 2, 6, 0, 10, true},
                        {"state 3", 2, 3, 0, 10, false},
                        {"type 31", 31, 1, 0, 10, false},
                        {"immune", 2, 1, 11.0F, 10, false},
                        {"immunity plays no part without damage", 2, 1, 11.0F, 0, true}};
  for (const Case& c : cases) {
    Game game = hits_game(
        kFighter, {damg_of(0, -1, {BytePatch::f32(12, 1.0F), BytePatch::f32(44, c.damage)})});
    // The grid is created before the enemy is written and updated by dyn_grid after it, so that
    // the update sees the finished record.
    game.enemies.grid = *item_collision::new_grid({-32, -10, -32}, {32, 10, 32}, 0.0F, 0.0F);
    game.globals.num_enemies = 0;
    EnemyRecord& e = game.enemies.records.at(3);
    e.set_i32(enemy_field::kState, c.state);
    e.set_i32(enemy_field::kType, c.type);
    e.set_f32(enemy_field::kRadius, 0.5F);
    e.set_f32(enemy_field::kHeight, 0.5F);
    e.set_f32(712, c.immune_until);
    // Both positions lie exactly on the aim point, so distance cannot decide a case and just the
    // state, type and immunity are tested.
    record::write_vec3(e, enemy_field::kPos, aim_point(game));
    record::write_vec3(e, enemy_field::kCollPos, aim_point(game));
    ASSERT_EQ(enemies::dyn_grid(game), std::nullopt) << c.what;
    AttackLog log;
    ASSERT_EQ(critter_hits::run_damg(game, 0, 0, 1, false, log.ops()), std::nullopt) << c.what;
    ASSERT_EQ(log.enemy_hits.size(), c.hit ? 1U : 0U) << c.what;
    if (c.hit) {
      // Index 3 shows that the hit reports the enemy's record index and not its place among the
      // enemies found.
      EXPECT_EQ(log.enemy_hits[0].enemy, 3U) << c.what;
    }
  }
}

// The distance is measured along z from the aim point, with a minimum of 0.5 and a length of 4. A
// player exactly at 0.5 is not hurt, nor is one at 4.5, while 2.0 is inside. An item between the
// two stops the beam.
TEST(CritterDamg, BeamHurtsBetweenItsMinimumAndItsLength) {
  struct Case {
    const char* what;
    float ahead;
    float cooldown;
    std::int32_t blocker;
    bool hurt;
  };
  // A hit 0.1 s ago happened at 9.9 and set the cooldown to 9.9 + 0.25 = 10.15, which is still
  // ahead of 10, so the player is spared. A cooldown of exactly 10 is over.
  const Case cases[] = {
      {"too near", 0.5F, 0, -1, false},        {"inside", 2.0F, 0, -1, true},
      {"too far", 4.5F, 0, -1, false},         {"hit 0.1 s ago", 2.0F, kNow + 0.15F, -1, false},
      {"cooldown over", 2.0F, kNow, -1, true}, {"an item between", 2.0F, 0, 7, false}};
  for (const Case& c : cases) {
    Game game =
        hits_game(kFighter, {damg_of(4, -1,
                                     {BytePatch::f32(8, 0.5F), BytePatch::f32(12, 4.0F),
                                      BytePatch::f32(16, 1.0F), BytePatch::f32(44, 10.0F)})});
    Vec3 at = aim_point(game);
    at[2] += c.ahead;
    stand(game, 0, at);
    game.players[0].set_f32(kCooldown, c.cooldown);
    AttackLog log;
    // The log returns this number from item_between: -1 means a free line, and 7 stands for an
    // item in the way.
    log.blocker = c.blocker;
    ASSERT_EQ(critter_hits::run_damg(game, 0, 0, 1, false, log.ops()), std::nullopt) << c.what;
    ASSERT_EQ(log.player_hits.size(), c.hurt ? 1U : 0U) << c.what;
    if (c.hurt) {
      EXPECT_EQ(log.player_hits[0].amount, 10.0F);
      EXPECT_EQ(log.player_hits[0].push, (HitVector{1, 0, 0, 1})) << c.what;
      EXPECT_EQ(game.players[0].f32_at(kCooldown), kNow + 0.25F);
    }
  }
}

// The choice is (first eligible index + previous choice + 1) mod the count. With the first
// eligible index 2 and the previous choice 1, that is 4 mod 3 = 1. With no eligible item the
// choice becomes -1 and no effect timer is checked.
TEST(CritterDamg, OneTargetItemChoice) {
  struct Case {
    const char* what;
    std::vector<bool> eligible;
    std::int32_t previous;
    std::int32_t want;
  };
  const Case cases[] = {{"(2 + 0 + 1) mod 3", {false, false, true}, 0, 0},
                        {"(2 + 1 + 1) mod 3", {false, false, true}, 1, 1},
                        {"(0 + 0 + 1) mod 3", {true, true, true}, 0, 1},
                        {"none eligible", {false, false, false}, 1, -1}};
  for (const Case& c : cases) {
    Game game = hits_game(kFighter, {damg_of(6, 0)});
    game.items.instances.resize(3);
    CritterBossState boss{
        .target_items = {.items = {0, 1, 2}, .timers = {0, 0, 0}, .count = 3, .chosen = c.previous}};
    // The reference looks into the local boss state that the replaced boss_state operation hands
    // out, so changes made by run_damg can be read here after the call.
    CritterTargetItems& targets = boss.target_items;
    for (std::size_t i = 0; i < 3; ++i) {
      // An item counts as eligible here when both words, at 228 and at 242, are zero; the
      // ineligible ones get 1 in both.
      game.items.instances[i].set_i16(228, c.eligible[i] ? 0 : 1);
      game.items.instances[i].set_i16(242, c.eligible[i] ? 0 : 1);
    }
    beast(game).set_i16(cf::kMoveTarget, -1);
    AttackLog log;
    critter_hits::AttackOps ops = log.ops();
    ops.boss_state = [&](Game&) { return &boss; };
    ASSERT_EQ(critter_hits::run_damg(game, 0, 0, 1, true, ops), std::nullopt) << c.what;
    EXPECT_EQ(targets.chosen, c.want) << c.what;
    if (c.want >= 0) {
      // The spark's 12 frames: 11 x 0.0333333 s.
      EXPECT_NEAR(targets.timers[static_cast<std::size_t>(c.want)], 11.0F / 30.0F, 1e-5) << c.what;
    }
  }
}

// Follows one hold from the grab, called with action 1, through the movement of the node to the
// throw, called with action 2. The player link, the critter's held row and two flag words on the
// player must change together, otherwise one side would still believe in the hold after the other
// has ended it.
TEST(CritterDamg, AGrabbedPlayerFollowsTheHoldNodeUntilTheThrow) {
  Game game = hits_game(kFighter, {damg_of(7, -1,
                                           {BytePatch::f32(12, 1.0F), BytePatch::f32(32, 0.0F),
                                            BytePatch::f32(40, 2.0F), BytePatch::f32(44, 5.0F),
                                            BytePatch::f32(48, 8.0F)})});
  // The grab tests the aim point moved 2 along the node's forward row.
  Vec3 at = aim_point(game);
  at[2] += 2.0F;
  stand(game, 1, at);
  // The link offset leaves out the player's local point: the player is (0, 0, 2) from the node,
  // and subtracting (0, 0.5, 0) gives the (0, -0.5, 2) expected below.
  record::write_vec3(game.players[1], player_field::kLocalPoint, {0, 0.5F, 0});
  AttackLog log;
  ASSERT_EQ(critter_hits::run_damg(game, 0, 0, 1, false, log.ops()), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(kHeldPlayer), 1);
  const PlayerLink& link = game.player_state.links[1];
  EXPECT_EQ(link.slot, 0U);
  EXPECT_EQ(link.offset, (Vec3{0, -0.5F, 2}));
  EXPECT_NE(game.players[1].u32_at(player_field::kHitFlags) & 0x4000, 0U);
  EXPECT_NE(game.players[1].u16_at(player_field::kMotionBits) & 0x20, 0U);
  // The grab itself does no damage; the hit comes with the throw.
  EXPECT_TRUE(log.player_hits.empty());

  const std::optional<Vec3> held = critter_hits::linked_critter_position(game, 1);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ((*held)[2], aim_point(game)[2] + 2.0F);
  // Element 12 is the x of the node's translation. The link stores an offset and not a position,
  // so the held point must move by the same 5 in x and keep its z.
  critters::get_live_critter(game, 0).node_matrices[0][12] += 5.0F;  // the hold node moves
  const std::optional<Vec3> moved = critter_hits::linked_critter_position(game, 1);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ((*moved)[0], (*held)[0] + 5.0F);
  EXPECT_EQ((*moved)[2], (*held)[2]);

  // The throw: flags 0x8050, along the forward axis, the player let go.
  ASSERT_EQ(critter_hits::run_damg(game, 0, 0, 2, false, log.ops()), std::nullopt);
  ASSERT_EQ(log.player_hits.size(), 1U);
  EXPECT_EQ(log.player_hits[0].row, 1U);
  EXPECT_EQ(log.player_hits[0].flags & 0x8050, 0x8050U);
  // The throw direction is the forward axis tilted down by 0.1 and brought back to unit length,
  // then scaled by the speed 8: 8 / sqrt(1.01) is about 7.96 in z, with a negative y.
  EXPECT_NEAR(log.player_hits[0].push.z, 8.0F * 1.0F / std::hypot(1.0F, 0.1F), 1e-5);
  EXPECT_LT(log.player_hits[0].push.y, 0.0F);
  // After the throw the link's tag is 2 and the link gives no position any more.
  EXPECT_EQ(game.player_state.links[1].tag, 2U);
  EXPECT_EQ(beast(game).i16_at(kHeldPlayer), -1);
  EXPECT_EQ(game.players[1].u32_at(player_field::kHitFlags) & 0x4000, 0U);
  EXPECT_FALSE(critter_hits::linked_critter_position(game, 1).has_value());

  // A second throw with nobody held does nothing.
  ASSERT_EQ(critter_hits::run_damg(game, 0, 0, 2, false, log.ops()), std::nullopt);
  EXPECT_EQ(log.player_hits.size(), 1U);
}

// A link can outlive its critter, so the lookup must cope with an emptied slot and with a slot
// number that has no critter. Both give no position instead of an error.
TEST(CritterDamg, HeldPlayerOfARemovedCritterHasNoPosition) {
  Game game = hits_game(kFighter, {});
  // With tag 0 and a zero offset, the held position is the critter's own position.
  game.player_state.links[2] = PlayerLink{.tag = 0, .node = 0, .slot = 0, .offset = {}};
  EXPECT_EQ(critter_hits::linked_critter_position(game, 2),
            std::optional<Vec3>(record::read_vec3(beast(game), cf::kPosition)));
  game.critters.table[0].reset();
  EXPECT_FALSE(critter_hits::linked_critter_position(game, 2).has_value());
  game.player_state.links[2].slot = 40;
  EXPECT_FALSE(critter_hits::linked_critter_position(game, 2).has_value());
}

// The float at 24 is the cosine of the cone's half-angle, or at least is passed to acosf, which is
// defined from -1 to 1. The value 1.5 therefore fails with the text "acosf" before any loot is
// dropped, while 0.5 gives about 1.047 radians.
TEST(CritterDamg, LootSprayNeedsAConeCosine) {
  for (const auto& [cone, ok] : {std::pair{1.5F, false}, {0.5F, true}}) {
    Game game = hits_game(kFighter, {damg_of(9, -1, {BytePatch::f32(24, cone)})});
    AttackLog log;
    const StepError e = critter_hits::run_damg(game, 0, 0, 1, true, log.ops());
    if (!ok) {
      EXPECT_EQ(e, std::optional<std::string>("acosf"));
      EXPECT_TRUE(log.loot_angles.empty());
    } else {
      EXPECT_EQ(e, std::nullopt);
      ASSERT_EQ(log.loot_angles.size(), 1U);
      EXPECT_EQ(log.loot_angles[0], *libm::acosf(0.5F));
    }
  }
}

// --- missiles ---

constexpr std::size_t kEffectVelocity = 128;
// Offsets into an effect record that a launch fills after the effect has been allocated.
constexpr std::size_t kEffectDamage = 172;
constexpr std::size_t kEffectFlags = 100;

// The expected speeds follow low + (high - low) x 0.75 x t, where t is the wound level minus 0.5,
// held between 0 and 1. For 10, 20 and a wound of 1.0, t is 0.5 and the speed is 10 + 10 x 0.375 =
// 13.75. From 1.5 upward it stays at 17.5, and the formula also works downward, 20 to 10 giving
// 12.5.
TEST(CritterMissiles, SpeedGrowsWithTheWoundLevel) {
  struct Case {
    float low;
    float high;
    float wound;
    float want;
  };
  const Case cases[] = {{10, 20, 0.5F, 10},
                        {10, 20, 1.0F, 13.75F},
                        {10, 20, 1.5F, 17.5F},
                        {10, 20, 4.0F, 17.5F},
                        {20, 10, 1.5F, 12.5F}};
  for (const Case& c : cases) {
    Game game =
        hits_game(kFighter, {damg_of(2, 0,
                                     {BytePatch::u8(2, 0x4 | 0x8), BytePatch::f32(44, 3.0F),
                                      BytePatch::f32(48, c.low), BytePatch::f32(52, c.high)})});
    beast(game).set_f32(cf::kWoundLevel, c.wound);
    AttackLog log;
    // The result is the slot of the launched effect. The log hands out slot 0 first without
    // filling the record, so velocity and damage read from record 0 come from the launch.
    const auto e = critter_hits::launch_damg_effect(game, 0, 0, false, std::nullopt, log.ops());
    ASSERT_TRUE(e.has_value()) << c.wound;
    ASSERT_EQ(*e, 0) << c.wound;
    EXPECT_EQ(record::read_vec3(game.effects.records[0], kEffectVelocity), (Vec3{0, 0, c.want}))
        << c.low << " " << c.high << " " << c.wound;
    EXPECT_EQ(game.effects.records[0].f32_at(kEffectDamage), 3.0F);
  }
}

// A critter keeps the ids of its own missiles in four 16-bit entries. The id 77 is put into effect
// record 0 beforehand, since the log returns that slot, and the test looks for it in the four
// entries: a fighter has it and a boss does not.
TEST(CritterMissiles, OnlyNonBossesRememberTheirOwnMissiles) {
  for (const std::uint16_t kind : {kFighter, kBoss}) {
    Game game = hits_game(kind, {damg_of(2, 0)});
    game.effects.records[0].set_i16(234, 77);
    AttackLog log;
    ASSERT_TRUE(critter_hits::launch_damg_effect(game, 0, 0, false, std::nullopt, log.ops()));
    bool remembered = false;
    for (std::size_t k = 0; k < 4; ++k)
      remembered |= beast(game).i16_at(cf::kAttackerIds + 2 * k) == 77;
    EXPECT_EQ(remembered, kind == kFighter) << kind;
  }
}

// The DAMG record has damage 3 and speed 10, yet neither reaches the effect. A beam hurts through
// run_damg, as the beam test above shows, so damage on the effect as well could count the same
// attack twice.
TEST(CritterMissiles, ABeamEffectHasNoDamageAndNoVelocity) {
  Game game =
      hits_game(kFighter, {damg_of(4, 0, {BytePatch::f32(44, 3.0F), BytePatch::f32(48, 10.0F)})});
  AttackLog log;
  const auto e = critter_hits::launch_damg_effect(game, 0, 0, true, std::nullopt, log.ops());
  ASSERT_TRUE(e.has_value());
  ASSERT_EQ(*e, 0);
  EXPECT_EQ(game.effects.records[0].f32_at(kEffectDamage), 0.0F);
  EXPECT_EQ(record::read_vec3(game.effects.records[0], kEffectVelocity), (Vec3{0, 0, 0}));
  EXPECT_EQ(game.effects.records[0].u32_at(kEffectFlags), 0U);
}

// A launch held back by the gate is not an error: the call succeeds with -1 in place of a slot and
// asks for no effect. Kind 1 passes the gate, and the 5.0 found in its effect equals the atime of
// 3.0 plus the 2.0 stored in the critter at 2896.
TEST(CritterMissiles, TheBusyGateStopsAllButKindOne) {
  for (const std::uint16_t kind : {std::uint16_t{1}, std::uint16_t{2}}) {
    Game game = hits_game(kFighter, {damg_of(kind, 0, {BytePatch::u8(3, 0x40)})});
    game.globals.atime = 3.0F;
    beast(game).set_f32(2896, 2.0F);
    AttackLog log;
    const auto e = critter_hits::launch_damg_effect(game, 0, 0, false, std::nullopt, log.ops());
    ASSERT_TRUE(e.has_value());
    if (kind == 1) {
      EXPECT_EQ(*e, 0);
      EXPECT_EQ(game.effects.records[0].f32_at(104), 5.0F);
    } else {
      EXPECT_EQ(*e, -1);
      EXPECT_TRUE(log.effects.empty());
    }
  }
}

// --- SFXX chains ---

TEST(PlaceEffect, TurnsAFreeEffectsWorldOrientationAndAnAttachedOnesRelativeOne) {
  Game game = testkit::make_game();
  game.effects = effects::new_effect_state({});
  game.effects.tables.headers.resize(6);
  game.effects.tables.header_words.assign(6, {0, 0});
  game.effects.tables.headers[5] = EffectHeader{.frames = 10, .timing = 30};
  const std::expected<std::int32_t, std::string> e =
      effects::start_effect(game, 2.0F, 5, Vec3{0.0F, 0.0F, 0.0F}, 0);
  // The comparison with 0 also fails if the call returned an error, so the slot is known to be
  // valid from here on.
  ASSERT_EQ(e, 0);
  // Parent kind 2 marks the free effect, whose world rotation is turned. The copy further down
  // uses kind 0 for an attached effect, whose rotation relative to its parent is turned instead.
  ASSERT_EQ(game.effects.nodes[0].parent_kind, 2U);
  Mat3 faced = collision::kIdentity3;
  // The flight goes along +x, and atan2(1, 0) is a quarter turn about y. The same libm function is
  // used here so that the matrices can be compared exactly.
  ASSERT_TRUE(collision::rotate_about_y(faced, *libm::atan2f(1.0F, 0.0F)));
  const Mat3 relative = game.effects.nodes[0].local_rotation;
  critter_hits::place_effect(game, 0, -1.0F, -1.0F, Vec3{1.0F, 0.0F, 0.0F}, std::nullopt);
  EXPECT_EQ(game.effects.nodes[0].world_rotation, faced);
  EXPECT_EQ(game.effects.nodes[0].local_rotation, relative);
  // The flight keeps facing its velocity.
  ASSERT_EQ(effects::process_effects(game), std::nullopt);
  EXPECT_EQ(game.effects.nodes[0].world_rotation, faced);
  EXPECT_GT(game.effects.nodes[0].world_position[0], 0.0F);

  // A full copy, so that the attached case starts from the same node without disturbing the free
  // one.
  Game held = game;
  EffectNode& n = held.effects.nodes[0];
  n.parent_kind = 0;
  n.local_rotation = collision::kIdentity3;
  // The world rotation is saved to show that turning an attached effect leaves it alone.
  const Mat3 world = n.world_rotation;
  critter_hits::place_effect(held, 0, -1.0F, -1.0F, Vec3{1.0F, 0.0F, 0.0F}, std::nullopt);
  EXPECT_EQ(held.effects.nodes[0].local_rotation, faced);
  EXPECT_EQ(held.effects.nodes[0].world_rotation, world);
}

// The record names itself as its successor, so the chain would never end. The walk gives up with
// an error after 65 records, and the effects already started by then stay started.
TEST(CritterSfxx, ALoopingChainStopsAfter65Records) {
  Game game = hits_game(kFighter, {}, {spark(0, 0)});
  AttackLog log;
  const auto r = critter_hits::play_sfxx_chain(game, 0, 0, std::nullopt, false, 0, log.ops());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "critter SFXX chain cycle");
  EXPECT_EQ(log.effects.size(), 65U);
}

// With bit 0x80 in aux_levels, a record flagged 0x400 is skipped and its successor is not reached
// either, though that one has no flag: the result is -1 and nothing starts. Without the bit, both
// records start and the result is 0, the slot of the first effect in the chain.
TEST(CritterSfxx, AuxLevelsSkipFlaggedRecordsAndTheirChain) {
  for (const std::uint32_t aux : {0x80U, 0U}) {
    Game game = hits_game(kFighter, {}, {spark(0x400, 1), spark()});
    game.globals.aux_levels = aux;
    AttackLog log;
    const auto r = critter_hits::play_sfxx_chain(game, 0, 0, std::nullopt, false, 0, log.ops());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, aux != 0 ? -1 : 0);
    EXPECT_EQ(log.effects.size(), aux != 0 ? 0U : 2U);
  }
}

// For a record flagged 0x100, the effect field is the kind of a skin flash and not an effect
// header. The value -1 leaves the kind to the critter's reaction word, so that 3 gives 13, 0 gives
// 10, and both 0x17 and 5 give 4.
TEST(CritterSfxx, SkinFlashKindByTheLastHitsElement) {
  struct Case {
    std::uint32_t reaction;
    std::int32_t kind;
    float frames;
  };
  const Case cases[] = {{3, 13, 10}, {0, 10, 10}, {0x17, 4, 10}, {5, 4, 10}};
  for (const Case& c : cases) {
    testkit::CritterSfxxFields flash{.flags = 0x100, .effect = -1};
    Game game = hits_game(kFighter, {}, {flash});
    beast(game).set_u32(cf::kReactionFlags, c.reaction);
    AttackLog log;
    ASSERT_TRUE(critter_hits::play_sfxx_chain(game, 0, 0, std::nullopt, false, 0, log.ops()));
    // In the skin block, the kind lies at byte 12, the duration in frames at 0, the rate at 8 and
    // the repeats at 16. Without values of its own, a record gives 10 frames at rate 0.5.
    EXPECT_EQ(beast(game).i32_at(cf::kSkin + 12), c.kind) << c.reaction;
    EXPECT_EQ(beast(game).f32_at(cf::kSkin), c.frames) << c.reaction;
    EXPECT_EQ(beast(game).f32_at(cf::kSkin + 8), 0.5F) << c.reaction;
    EXPECT_TRUE(log.effects.empty());
  }
  // A record's own kind, duration in seconds, rate and repeats.
  testkit::CritterSfxxFields own{
      .flags = 0x100,
      .effect = 6,
      .patches = {BytePatch::f32(60, 0.5F), BytePatch::f32(64, 2.0F), BytePatch::i16(68, 3)}};
  Game game = hits_game(kFighter, {}, {own});
  ASSERT_TRUE(critter_hits::play_sfxx_chain(game, 0, 0, std::nullopt, false, 0));
  EXPECT_EQ(beast(game).i32_at(cf::kSkin + 12), 6);
  // The duration is converted from seconds to frames at 30 per second, so 0.5 s becomes 15.
  EXPECT_EQ(beast(game).f32_at(cf::kSkin), 15.0F);
  EXPECT_EQ(beast(game).f32_at(cf::kSkin + 8), 2.0F);
  EXPECT_EQ(beast(game).i32_at(cf::kSkin + 16), 3);
}

// A running shake is kept just when its level is higher than the new one, which is 100 here. Level
// 150 survives, an equal level is replaced, and an inactive shake is replaced whatever its level.
TEST(CritterSfxx, AShakeDoesNotOverrideAStrongerOne) {
  struct Case {
    Shake before;
    bool replaced;
  };
  const Case cases[] = {{Shake{}, true},
                        {Shake{.active = 1, .level = 150}, false},
                        {Shake{.active = 1, .level = 100}, true},
                        {Shake{.active = 0, .level = 150}, true}};
  for (const Case& c : cases) {
    Game game = hits_game(kFighter, {}, {testkit::CritterSfxxFields{.flags = 0x2}});
    // The camera state is optional and has to exist before the shake can be set or read.
    game.camera.state.emplace();
    game.camera.state->shake = c.before;
    ASSERT_TRUE(critter_hits::play_sfxx_chain(game, 0, 0, std::nullopt, false, 0));
    const Shake& s = game.camera.state->shake;
    if (c.replaced) {
      EXPECT_EQ(s.active, 1);
      EXPECT_EQ(s.level, 100);
      EXPECT_EQ(s.frames_left, 90);
      EXPECT_EQ(s.amplitude, 0.1F);
    } else {
      EXPECT_EQ(s, c.before);
    }
  }
}

// The beast with `zones` hit zones whose NODE records have the given flags.
Game zoned_game(const std::vector<std::uint16_t>& zone_flags,
                std::vector<testkit::CritterSfxxFields> sfxxs = {spark()},
                std::vector<testkit::CritterDamgFields> damgs = {}) {
  testkit::CritterSetBuilder set;
  set.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = kFighter, .patches = {}});
  set.type({.name = "BEAST",
            .flags = 0x2,
            .move_count = 1,
            .node_count = static_cast<std::int16_t>(zone_flags.size()),
            .sight = kWideRequest});
  set.move(move_of(32));
  for (std::uint16_t f : zone_flags) set.node({.flags = f, .radius = 1.0F});
  for (auto& s : sfxxs) set.sfxx(s);
  for (auto& d : damgs) set.damg(d);
  Game game = beast_game(set, kFighter);
  with_spark_header(game);
  CritterInstance& c = critters::get_live_critter(game, 0);
  // Zone z is tied to tree node z and centred at x = z, so a test can tell from an x coordinate
  // which zone was used. The health of 10 per zone lets a test use one up by writing a damage of
  // 10.
  for (std::size_t z = 0; z < c.node_list.size(); ++z) {
    c.node_list[z] = {.has_node = 1, .node = z, .has_resolved = 0, .resolved = 0};
    CritterRecord& r = c.record;
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * z;
    record::write_vec3(r, block + cf::kBlockCentre, {static_cast<float>(z), 0, 0});
    r.set_f32(block + cf::kBlockHealth, 10.0F);
  }
  return game;
}

TEST(CritterSfxx, EveryZoneFlagStartsOneEffectPerZoneWithoutFlagOne) {
  Game game = zoned_game({0, 0, 0x1, 0, 0}, {spark(0x200, -1, {BytePatch::f32(48, 0.5F)})});
  AttackLog log;
  const auto r = critter_hits::play_sfxx_chain(game, 0, 0, std::nullopt, true, 0, log.ops());
  ASSERT_TRUE(r.has_value());
  // For one record that starts several effects, the result is the slot of the last, here 3 after
  // slots 0 to 2.
  EXPECT_EQ(*r, 3);
  ASSERT_EQ(log.effects.size(), 4U);
  const std::vector<float> xs{0.5F, 1.5F, 3.5F, 4.5F};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(log.effects[i].at, (Vec3{xs[i], 0, 0}));
}

// Both records carry flag 0x40000, but the critter has room for one remembered slot. The first
// effect takes it, because it was -1, and the second must not replace it.
TEST(CritterSfxx, TheMoveEffectIsRememberedOnce) {
  Game game = hits_game(kFighter, {}, {spark(0x40000, 1), spark(0x40000)});
  beast(game).set_i16(cf::kEffectSlot, -1);
  AttackLog log;
  ASSERT_TRUE(critter_hits::play_sfxx_chain(game, 0, 0, std::nullopt, false, 0, log.ops()));
  EXPECT_EQ(beast(game).i16_at(cf::kEffectSlot), 0);
  EXPECT_EQ(game.effects.records[1].i32_at(effect_field::kHeader), kSparkHeader);
  // The second effect is still marked with the critter's serial number and bit 0x1000, though its
  // slot is not the remembered one.
  EXPECT_EQ(game.effects.records[1].u16_at(188), beast(game).u16_at(cf::kSerial) | 0x1000);
}

// --- links ---

std::vector<std::uint64_t> hidden(const Game& game) {
  std::vector<std::uint64_t> out;
  for (const auto& [node, _] : critters::get_live_critter(game, 0).aux_map) out.push_back(node);
  return out;
}

// Breaking node 1 with flag 0x4 puts the node itself in aux_list and its descendants 2, 3 and 4 in
// aux_map. The zones of the descendants lose their link, while the zone of the broken node keeps
// its own.
TEST(CritterLinks, BreakingHidesTheSubtreeAndUnlinksItsMoves) {
  Game game = zoned_game({0, 0, 0, 0, 0});
  CritterInstance& c = critters::get_live_critter(game, 0);
  c.parent_nodes[4] = 3;  // BODY: HEAD and CLAWL, which holds CLAWR
  // The move refers to node 3, which lies below the broken node, so the reference must be cleared
  // to -1. The move belongs to the critter type and not to the instance.
  game.critters.types[0].moves[0].set_i16(14, 3);
  testkit::CritterNodeFields hide{.flags = 0x6};
  ByteRecord node(80);
  node.set_u16(16, 0x6);
  // The word at 18 is the DAMG index of the break action, and -1 means that breaking fires
  // nothing.
  node.set_i16(18, -1);
  ASSERT_EQ(critter_hits::break_link(game, 0, 1, node), std::nullopt);
  const CritterInstance& after = critters::get_live_critter(game, 0);
  EXPECT_EQ(after.aux_list, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(hidden(game), (std::vector<std::uint64_t>{2, 3, 4}));
  const std::vector<std::uint64_t> tags{after.node_list[0].has_node, after.node_list[1].has_node,
                                        after.node_list[2].has_node, after.node_list[3].has_node,
                                        after.node_list[4].has_node};
  EXPECT_EQ(tags, (std::vector<std::uint64_t>{1, 1, 0, 0, 0}));
  EXPECT_EQ(game.critters.types[0].moves[0].i16_at(14), -1);

  // Without flag 0x4 only the node itself breaks.
  Game plain = zoned_game({0, 0, 0, 0, 0});
  node.set_u16(16, 0x2);
  ASSERT_EQ(critter_hits::break_link(plain, 0, 1, node), std::nullopt);
  EXPECT_EQ(critters::get_live_critter(plain, 0).aux_list, (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(hidden(plain).empty());
}

// Nodes 3 and 4 name each other as parent, so a walk along the parents would never reach a root.
// The call must end with an error instead of looping.
TEST(CritterLinks, AParentCycleFails) {
  Game game = zoned_game({0, 0, 0, 0, 0});
  CritterInstance& c = critters::get_live_critter(game, 0);
  c.parent_nodes[3] = 4;
  c.parent_nodes[4] = 3;
  ByteRecord node(80);
  node.set_u16(16, 0x6);
  node.set_i16(18, -1);
  EXPECT_EQ(critter_hits::break_link(game, 0, 3, node),
            std::optional<std::string>("critter node tree cycle"));
}

// The critter has two zones, so zone 5 has no link to break. The call still succeeds and runs
// break action 0, whose DAMG record launches SFXX 0, but no node is marked as broken.
TEST(CritterLinks, AZoneBeyondTheLinksOnlyFiresItsBreakAction) {
  Game game = zoned_game({0, 0}, {spark()}, {damg_of(2, 0)});
  ByteRecord node(80);
  node.set_u16(16, 0x6);
  node.set_i16(18, 0);
  AttackLog log;
  ASSERT_EQ(critter_hits::break_link(game, 0, 5, node, log.ops()), std::nullopt);
  EXPECT_EQ(log.effects.size(), 1U);
  EXPECT_TRUE(critters::get_live_critter(game, 0).aux_list.empty());
}

// --- attack tests ---

TEST(CritterHitTests, ZonesInLinkOrderThenTheBody) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> flags;
    std::int32_t mode;
    std::vector<std::size_t> used_up;
    std::int16_t want;
  };
  // Zones at x = 0 and x = 1 both on the segment; zone 0 lies farther along it.
  const Case cases[] = {{"first in link order", {0, 0}, 0, {}, 0},
                        {"mode 2 needs flag 0x8", {0, 0x8}, 2, {}, 1},
                        {"mode 2 without any flag 0x8", {0, 0}, 2, {}, -1},
                        {"a used-up zone is passed", {0, 0}, 0, {0}, 1},
                        {"all used up", {0, 0}, 0, {0, 1}, -1}};
  // The segment runs along z at x = 0.5 and passes both zones at a distance of 0.5, inside their
  // radius of 1. Geometry therefore allows either, and the link order, the mode and the damage
  // decide.
  for (const Case& c : cases) {
    Game game = zoned_game(c.flags);
    for (std::size_t z : c.used_up) {
      // A damage equal to the health of 10 uses the zone up, so the test goes on to the next one.
      beast(game).set_f32(cf::kNodeBlocks + cf::kNodeBlockSize * z + cf::kBlockDamage, 10.0F);
    }
    const Vec3 a{0.5F, 0, -5};
    const Vec3 b{0.5F, 0, 5};
    const auto hit = critter_hits::test_zone_hits(game, 0, 0.0F, 100.0F, 0.0F, a, b, c.mode);
    ASSERT_TRUE(hit.has_value()) << c.what;
    EXPECT_EQ(hit->hit, c.want >= 0) << c.what;
    // The zone that was hit is also left in the critter record, and a miss writes -1 there rather
    // than keeping an older value.
    EXPECT_EQ(beast(game).i16_at(cf::kHitBlock), c.want) << c.what;
  }
}

// The critter has no zones, so the body alone is tested. Both of its extents are 1 around the
// origin: a line at z = 0.5 passes through, one at z = 3 goes beside it and one at y = 3 goes
// above.
TEST(CritterHitTests, BodyCylinder) {
  Game game = zoned_game({});
  record::write_vec3(beast(game), cf::kCentre, {0, 0, 0});
  game.critters.types[0].types[0].set_f32(120, 1.0F);
  game.critters.types[0].types[0].set_f32(124, 1.0F);
  struct Case {
    const char* what;
    Vec3 a;
    Vec3 b;
    bool hit;
  };
  const Case cases[] = {{"through", {-5, 0, 0.5F}, {5, 0, 0.5F}, true},
                        {"beside", {-5, 0, 3}, {5, 0, 3}, false},
                        {"above", {-5, 3, 0}, {5, 3, 0}, false}};
  for (const Case& c : cases) {
    const auto hit = critter_hits::test_body_hit(game, 0, 0.0F, 100.0F, 0.0F, c.a, c.b, 0);
    ASSERT_TRUE(hit.has_value()) << c.what;
    EXPECT_EQ(hit->hit, c.hit) << c.what;
  }
}

// --- hits on players ---

TEST(CritterHitsPlayer, ShrinkHalvesNonBossHits) {
  struct Case {
    std::uint16_t kind;
    float shrink;
    float want;
  };
  const Case cases[] = {{kFighter, 0.5F, 5}, {kBoss, 0.5F, 10}, {kFighter, 1.0F, 10}};
  for (const Case& c : cases) {
    Game game = hits_game(c.kind, {damg_of(0, -1, {BytePatch::f32(44, 10.0F)})});
    game.globals.enemy_shrink = c.shrink;
    stand(game, 0, {0, 0, 0});
    AttackLog log;
    const ByteRecord d = critters::damg_record(game, 0, 0);
    ASSERT_EQ(critter_hits::critter_hits_player(game, 0, 0, d, 0, {0, 0, 1}, true, log.ops()),
              std::nullopt);
    ASSERT_EQ(log.player_hits.size(), 1U);
    EXPECT_EQ(log.player_hits[0].amount, c.want) << c.kind << " " << c.shrink;
  }
}

// The flags passed on join the 0x20 of the DAMG record with the 0x10 of the caller, giving 0x30.
// Bit 0x1000000 is added when the caller asks for the hit SFXX and the record has one, and the
// effect then starts at the player's position.
TEST(CritterHitsPlayer, HitSfxxFlagAndTheCooldownAfterAnIgnoredHit) {
  struct Case {
    const char* what;
    std::int16_t hit_sfxx;
    bool play;
    std::uint32_t flags;
  };
  const Case cases[] = {{"played", 0, true, 0x1000000 | 0x30},
                        {"not asked", 0, false, 0x30},
                        {"no hit SFXX", -1, true, 0x30}};
  for (const Case& c : cases) {
    Game game =
        hits_game(kFighter, {testkit::CritterDamgFields{
                                .kind = 0,
                                .sfxx = {-1, c.hit_sfxx, -1, -1},
                                .patches = {BytePatch::f32(44, 4.0F), BytePatch::u32(4, 0x20)}}});
    stand(game, 2, {1, 2, 3});
    // A value other than zero, so that the check below shows that the hit clears this field.
    game.players[2].set_f32(2284, 7.0F);
    AttackLog log;  // the player ignores every hit
    const ByteRecord d = critters::damg_record(game, 0, 0);
    ASSERT_EQ(critter_hits::critter_hits_player(game, 0, 2, d, 0x10, {0, 0, 1}, c.play, log.ops()),
              std::nullopt)
        << c.what;
    ASSERT_EQ(log.player_hits.size(), 1U);
    EXPECT_EQ(log.player_hits[0].flags, c.flags) << c.what;
    EXPECT_EQ(log.effects.size(), c.flags & 0x1000000 ? 1U : 0U) << c.what;
    if (!log.effects.empty()) {
      EXPECT_EQ(log.effects[0].at, (Vec3{1, 2, 3})) << c.what;
    }
    // The log's damage operation returns false, and the cooldown is written all the same.
    EXPECT_EQ(game.players[2].f32_at(kCooldown), kNow + 0.25F) << c.what;
    EXPECT_EQ(game.players[2].f32_at(2284), 0.0F) << c.what;
    // The critter also notes what it did to the player: the entry for player 2 has the damage at
    // byte 32 and the game time at byte 36.
    EXPECT_EQ(beast(game).f32_at(cf::kPlayerDamage + 32), 4.0F) << c.what;
    EXPECT_EQ(beast(game).f32_at(cf::kPlayerDamage + 36), kNow) << c.what;
  }
}

}  // namespace
}  // namespace zef::core::critter_test
