/*
 * Checks how one live effect, kept in slot 0, finds and hurts players, enemies and items. HitFx
 * supplies the game and damage callbacks that only record their arguments. A test places its
 * targets, sets the effect's flags with shot, describes one frame of movement as a missile or a
 * blast, and passes it to hit_players, hit_enemies or hit_items. Results are then read from the
 * returned outcome, the frame, which the call may change, the recorded calls, and the immunity
 * stamps left in the targets' records. item_hit_response is tested apart, against a table of item
 * kinds.
 */
#include "zef/core/game/effects/hits.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "../enemies/movement_fixture.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace ef = effect_field;
namespace pf = player_field;
using effects::EffectFrame;
using effects::HitOutcome;

constexpr float kNow = 10.0F;
// Byte offsets into the raw records. The immunity fields hold the game time until which a target
// is passed over, so a value later than kNow means immune.
constexpr std::size_t kPlayerImmune = 2240;
constexpr std::size_t kGuardBits = 310;
// Start of a row of float stamps indexed by the effect's owner number: owner 2's stamp lies 4 * 2
// bytes further on.
constexpr std::size_t kEnemyImmune = 712;
constexpr std::size_t kLastHit = 732;
constexpr std::size_t kItemImmune = 236;

constexpr std::uint32_t bit(unsigned n) {
  return 1U << n;
}

struct PlayerCall {
  float amount;
  std::size_t row;
  std::int32_t reaction;
  std::uint32_t flags;
  HitVector push;
};

struct EnemyCall {
  std::size_t enemy;
  enemies::EnemyHit hit;
};

// A game at 10 s with effect 0 live, and damage that is only recorded.
struct HitFx {
  Game game = testkit::make_game();
  std::vector<PlayerCall> players;
  std::vector<EnemyCall> enemy_hits;
  std::vector<std::size_t> item_hits;
  // What the damage callbacks report back. They are read at the time of the call, so a test can
  // change them after construction.
  std::int32_t enemy_answer = 0;
  std::int32_t item_answer = 5;
  // The callbacks capture this, so a HitFx must stay where it was built: a copy would still record
  // into the original.
  effects::HitTargets targets;

  HitFx() {
    game.effects = effects::new_effect_state({});
    game.effects.tables.headers.assign(kEffectHeaders, EffectHeader{.frames = 10, .timing = 30});
    game.effects.tables.header_words.assign(kEffectHeaders, {0, 0});
    // Zero entries keep experience lookups inside the tables and make any payout zero.
    for (auto& table : game.effects.tables.experience) table.assign(64, 0);
    game.globals.time = kNow;
    game.globals.atime = kNow;
    // Half a second per frame makes the effect's speed of 10 a step of 5 units, which the guard
    // test depends on.
    game.globals.spf = 0.5F;
    game.enemies.grid = *item_collision::new_grid({-64, -10, -64}, {64, 10, 64}, 2.0F, 2.0F);
    EffectSlot& r = game.effects.records[0];
    r.set_f32(ef::kEndTime, kNow + 1.0F);
    r.set_f32(ef::kDuration, 2.0F);
    // -1 means that no follow-up effect is chained. Tests that want one overwrite it with a header
    // number.
    r.set_i16(ef::kFollowUp, -1);
    r.set_f32(ef::kDamage, 20.0F);
    // -1 lets through targets in every direction. The cone cases raise it to 0.5 to shut out those
    // behind.
    r.set_f32(ef::kConeLimit, -1.0F);
    record::write_vec3(r, ef::kVelocity, {0.0F, 0.0F, 10.0F});
    // With only slot 0 in use, the next effect started lands in slot 1, where the tests look for
    // follow-ups.
    game.effects.used_slots = 1;
    targets.damage_player = [this](Game&, float a, std::size_t row, std::int32_t reaction,
                                   std::uint32_t flags, const HitVector& push) {
      players.push_back({a, row, reaction, flags, push});
      return std::expected<bool, std::string>(false);
    };
    targets.damage_enemy = [this](Game&, std::size_t e, const enemies::EnemyHit& hit) {
      enemy_hits.push_back({e, hit});
      return std::expected<std::int32_t, std::string>(enemy_answer);
    };
    targets.damage_item = [this](Game&, float, std::size_t item, std::uint32_t, std::int32_t) {
      item_hits.push_back(item);
      return std::expected<std::int32_t, std::string>(item_answer);
    };
  }

  EffectSlot& rec() { return game.effects.records[0]; }

  // Sets whom the effect may hit and who fired it. In the flags, bit 0 goes with players, bit 1
  // with items and bit 3 with enemies. The owner is a player's row plus one, so 1 is player 0,
  // while 0 is nobody and 4096 plus a serial is a critter.
  void shot(std::uint32_t flags, std::uint32_t damage_flags = 0, std::uint16_t owner = 0) {
    rec().set_u32(ef::kFlags, flags);
    rec().set_u32(ef::kDamageFlags, damage_flags);
    rec().set_u16(ef::kOwner, owner);
  }

  // Player `row` in play, its body (radius and half-height 1) at `at`.
  void player(std::size_t row, const Vec3& at) {
    PlayerRecord& p = game.players[row];
    p.set_i32(pf::kPlayState, 1);
    record::write_vec3(p, pf::kCentre, at);
    p.set_f32(pf::kReach, 1.0F);
    p.set_f32(pf::kReach2, 1.0F);
  }

  // Enemy `e` active, its body (radius and height 1) at `at`.
  void enemy(std::size_t e, const Vec3& at) {
    // Growing the table can move the records, so the reference below is taken only afterwards.
    // Skipped indices stay as default records that no test marks active.
    if (game.enemies.records.size() <= e) game.enemies.records.resize(e + 1);
    EnemyRecord& r = game.enemies.records[e];
    r.set_i32(enemy_field::kState, 1);
    r.set_f32(enemy_field::kHealth, 10.0F);
    record::write_vec3(r, enemy_field::kCollPos, at);
    record::write_vec3(r, enemy_field::kAttnPos, at);
    r.set_f32(enemy_field::kRadius, 1.0F);
    r.set_f32(enemy_field::kHeight, 1.0F);
  }

  // A missile moving from z -2 to z 2 along x = 0 with `remaining` seconds left.
  EffectFrame missile(float remaining = 1.0F, float damage = 20.0F) {
    // The effect lives for 2 s, so its age is 2 minus the remaining time. The two holds differ on
    // purpose: player and item stamps come out at kNow + 0.75 and missile stamps on enemies at
    // kNow + 1.25, which shows which one was used.
    return EffectFrame{.slot = 0,
                       .previous = {0.0F, 0.0F, -2.0F},
                       .position = {0.0F, 0.0F, 2.0F},
                       .radius = 0.5F,
                       .damage = damage,
                       .hold_base = 0.75F,
                       .hold = 1.25F,
                       .remaining = remaining,
                       .facing_z = 1.0F};
  }

  EffectFrame blast(float radius, float damage) {
    EffectFrame f = missile(1.0F, damage);
    // Both ends of the movement sit at the origin, and the area mark makes the hit functions test
    // reach around that point where a missile would be swept along its path.
    f.previous = f.position = {};
    f.radius = radius;
    f.area = true;
    return f;
  }

  // Unwraps a result. An error is reported as a test failure and turned into code -99, which
  // matches no expectation, so the test can carry on without reading an empty result.
  HitOutcome run(std::expected<HitOutcome, std::string> got) {
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error());
    return got.value_or(HitOutcome{.code = -99});
  }
};

TEST(EffectHitsPlayers, OwnerAndTouchOnlyMissilesWaitThenVanish) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::uint16_t owner;
    float remaining;  // of a 2 s life
    std::int32_t code;
  };
  const Case cases[] = {
      {"owner at 0.1 s", bit(0), 1, 1.9F, 0},
      {"owner at 0.5 s", bit(0), 1, 1.5F, -1},
      {"touch at 0.05 s", bit(0) | bit(9), 2, 1.95F, 0},
      {"touch at 0.15 s", bit(0) | bit(9), 2, 1.85F, -1},
  };
  for (const Case& c : cases) {
    HitFx fx;
    fx.player(0, {0.0F, 0.0F, 0.0F});
    fx.shot(c.flags, 0, c.owner);
    EffectFrame f = fx.missile(c.remaining);
    const HitOutcome o = fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
    // Code 0 lets the missile fly on and -1 removes it. Neither hurts the player it overlaps, as
    // the empty call list confirms.
    EXPECT_EQ(o.code, c.code) << c.name;
    EXPECT_EQ(o.decided, c.code != 0) << c.name;
    EXPECT_TRUE(fx.players.empty()) << c.name;
    EXPECT_FALSE(f.changed) << c.name;
  }
}

TEST(EffectHitsPlayers, AMissileStopsAtThePlayerItHurts) {
  HitFx fx;
  fx.player(1, {0.0F, 0.0F, 1.0F});
  // Owner 1 is player 0, so player 1 is a valid target and not the one who fired.
  fx.shot(bit(0), 0x42, 1);
  EffectFrame f = fx.missile();
  const HitOutcome o = fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
  EXPECT_EQ(o.code, 2);
  EXPECT_TRUE(o.decided);
  ASSERT_EQ(fx.players.size(), 1U);
  EXPECT_EQ(fx.players[0].row, 1U);
  EXPECT_EQ(fx.players[0].amount, 20.0F);
  EXPECT_EQ(fx.players[0].flags, 0x42U);
  // The push is the unit direction of flight, along +z.
  EXPECT_EQ(fx.players[0].push, (HitVector{1, 0.0F, 0.0F, 1.0F}));
  EXPECT_TRUE(f.changed);
  // The frame would have ended at z 2. The hit pulls the end back to z 1, where the body is.
  EXPECT_EQ(f.position, (Vec3{0.0F, 0.0F, 1.0F})) << "stopped at the body";
  EXPECT_EQ(fx.game.players[1].f32_at(kPlayerImmune), kNow + 0.75F);
}

TEST(EffectHitsPlayers, APiercingChainLandsOnTheFloorOnlyByTheEffectsFlags) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    float height;  // of the chained effect
  };
  const Case cases[] = {
      {"left where it starts", bit(0), 5.0F},
      {"bit 20: on the floor", bit(0) | bit(20), 0.1F},
      {"bit 21: on the floor", bit(0) | bit(21), 0.1F},
  };
  for (const Case& c : cases) {
    HitFx fx;
    testkit::CollisionWorldBuilder b;
    movement_fixture::flat_floor(b);
    fx.game.collision.world = b.world();
    fx.player(0, {0.0F, 0.0F, 1.0F});
    // The body's centre is at height 0 but the player's position at height 5. The chained effect
    // starts from the position, so 5 is the height it keeps unless it is dropped to the floor.
    record::write_vec3(fx.game.players[0], pf::kPosition, {0.0F, 5.0F, 1.0F});
    // Bits 20 and 21 are set in the damage flags for all three cases. There bit 20 means piercing,
    // and only the same bits in the effect's own flags bring the floor drop, which the first case
    // proves.
    fx.shot(c.flags, bit(20) | bit(21));
    fx.rec().set_i16(ef::kFollowUp, 7);
    EffectFrame f = fx.missile();
    fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
    ASSERT_EQ(fx.players.size(), 1U) << c.name;
    ASSERT_EQ(fx.game.effects.records[1].i32_at(ef::kHeader), 7) << c.name;
    EXPECT_EQ(fx.game.effects.nodes[1].world_position, (Vec3{0.0F, c.height, 1.0F})) << c.name;
    EXPECT_EQ(fx.rec().u32_at(ef::kDamageFlags), bit(21)) << c.name;  // the pierce is spent
  }
}

TEST(EffectHitsPlayers, AGuardTurnsTheMissileBackOntoTheEnemies) {
  HitFx fx;
  fx.player(1, {0.0F, 0.0F, 1.0F});
  fx.game.players[1].set_u16(kGuardBits, 0x100);
  fx.shot(bit(0) | bit(10) | bit(11), 0, 1);  // player 0's; passes through enemies
  // The end time is set well beyond 10 s ahead so that the cut made by the guard can be seen.
  fx.rec().set_f32(ef::kEndTime, kNow + 30.0F);
  fx.rec().set_f32(ef::kDuration, 30.0F);
  EffectFrame f = fx.missile(29.0F);
  const HitOutcome o = fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
  EXPECT_EQ(o, (HitOutcome{.code = 0, .decided = false}));
  EXPECT_TRUE(fx.players.empty());
  // Bits 10 and 11 are cleared and bit 3 is added, so the missile no longer passes through enemies
  // and can hurt them.
  EXPECT_EQ(fx.rec().u32_at(ef::kFlags), bit(0) | bit(3));
  // Negative zero compares equal to zero, so only the sign of z is really tested here.
  EXPECT_EQ(record::read_vec3(fx.rec(), ef::kVelocity), (Vec3{-0.0F, -0.0F, -10.0F}));
  // The reversed velocity of -10 over a frame of 0.5 s is a step of -5, which takes z from 2 to
  // -3.
  EXPECT_EQ(f.position, (Vec3{0.0F, 0.0F, -3.0F})) << "one frame's step back";
  // The 30 s left are cut down to 10 s.
  EXPECT_EQ(fx.rec().f32_at(ef::kEndTime), kNow + 10.0F);
  EXPECT_EQ(fx.rec().f32_at(ef::kDamage), 15.0F);
  EXPECT_LE(f.damage, 15.0F);

  // The turned missile now hits enemies.
  fx.enemy(2, {0.0F, 0.0F, -2.5F});
  // The next frame is swept from z -1 to z -3, which crosses the enemy at -2.5. The position is
  // still the one the guard left in the frame.
  f.previous = {0.0F, 0.0F, -1.0F};
  const HitOutcome back = fx.run(effects::hit_enemies(fx.game, f, 0, fx.targets));
  EXPECT_EQ(back.code, 2);
  ASSERT_EQ(fx.enemy_hits.size(), 1U);
  EXPECT_EQ(fx.enemy_hits[0].enemy, 2U);
  EXPECT_EQ(fx.enemy_hits[0].hit.amount, 15.0F);

  // An end time already within 10 s loses one second.
  HitFx near;
  near.player(1, {0.0F, 0.0F, 1.0F});
  // A different guard bit from the first half, with the same effect.
  near.game.players[1].set_u16(kGuardBits, 0x002);
  near.shot(bit(0));
  EffectFrame g = near.missile();
  near.run(effects::hit_players(near.game, g, 0, near.targets));
  // The fixture's end time is kNow + 1, so losing one second brings it to exactly kNow.
  EXPECT_EQ(near.rec().f32_at(ef::kEndTime), kNow);
}

TEST(EffectHitsPlayers, AWeakBlastSoftensTheDamageFlags) {
  struct Case {
    float damage;
    std::uint32_t flags;
  };
  // At damage 4 bits 4, 5, 6 and 8 are taken out, bit 2 is kept and bit 24 is added. At damage 6
  // the flags arrive as given, so the limit lies somewhere between.
  const std::uint32_t given = bit(4) | bit(5) | bit(6) | bit(8) | bit(2);
  for (const Case c : {Case{4.0F, bit(2) | bit(24)}, Case{6.0F, given}}) {
    HitFx fx;
    fx.player(0, {2.0F, 0.5F, 0.0F});
    fx.shot(bit(0), given);
    EffectFrame f = fx.blast(4.0F, c.damage);
    const HitOutcome o = fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
    // A blast is not used up by a hit, so the outcome stays undecided with code 0.
    EXPECT_EQ(o, (HitOutcome{.code = 0, .decided = false})) << c.damage;
    ASSERT_EQ(fx.players.size(), 1U) << c.damage;
    EXPECT_EQ(fx.players[0].flags, c.flags) << c.damage;
    // The player stands 0.5 above the blast's centre, yet the push has no vertical part.
    EXPECT_EQ(fx.players[0].push, (HitVector{1, 0.25F, 0.0F, 0.0F})) << c.damage;
  }
}

// The reach is the blast's radius plus the body's, 4 + 1 = 5, so a player at 4 is hit and one at
// 5.5 is not, whether the distance is sideways or upward. The effect faces +z, which decides what
// counts as ahead.
TEST(EffectHitsPlayers, BlastsPassOverTheOwnerTheImmuneTheFarAndThoseBehind) {
  struct Case {
    const char* name;
    Vec3 at;
    std::uint16_t owner;
    float immune_until;
    float cone;
    bool hit;
  };
  const Case cases[] = {
      {"in reach", {0.0F, 0.0F, 4.0F}, 0, 0.0F, -1.0F, true},
      {"the owner", {0.0F, 0.0F, 4.0F}, 1, 0.0F, -1.0F, false},
      {"immune", {0.0F, 0.0F, 4.0F}, 0, kNow + 0.1F, -1.0F, false},
      {"too far", {0.0F, 0.0F, 5.5F}, 0, 0.0F, -1.0F, false},
      {"too high", {0.0F, 5.5F, 0.0F}, 0, 0.0F, -1.0F, false},
      {"ahead in the cone", {0.0F, 0.0F, 4.0F}, 0, 0.0F, 0.5F, true},
      {"behind the cone", {0.0F, 0.0F, -4.0F}, 0, 0.0F, 0.5F, false},
  };
  for (const Case& c : cases) {
    HitFx fx;
    fx.player(0, c.at);
    fx.game.players[0].set_f32(kPlayerImmune, c.immune_until);
    fx.shot(bit(0), 0, c.owner);
    fx.rec().set_f32(ef::kConeLimit, c.cone);
    EffectFrame f = fx.blast(4.0F, 6.0F);
    fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
    EXPECT_EQ(fx.players.size(), c.hit ? 1U : 0U) << c.name;
  }
}

// Both enemies lie on the path from z -2 to z 2. Without piercing the missile ends at the first
// one, giving one hit and a changed frame. With it the path is left as it was and both are hit, so
// the code is 2 but the outcome stays undecided.
TEST(EffectHitsEnemies, APiercingMissileHitsEveryEnemyOnItsWay) {
  for (const bool pierce : {false, true}) {
    HitFx fx;
    fx.enemy(3, {0.0F, 0.0F, -1.0F});
    fx.enemy(7, {0.0F, 0.0F, 1.0F});
    fx.shot(bit(3), pierce ? bit(20) : 0, 2);
    EffectFrame f = fx.missile();
    const HitOutcome o = fx.run(effects::hit_enemies(fx.game, f, 0, fx.targets));
    EXPECT_EQ(o.code, 2) << pierce;
    EXPECT_EQ(o.decided, !pierce) << pierce;
    EXPECT_EQ(fx.enemy_hits.size(), pierce ? 2U : 1U) << pierce;
    EXPECT_EQ(fx.rec().i16_at(ef::kHits), pierce ? 2 : 1) << pierce;
    EXPECT_EQ(f.changed, !pierce) << pierce;
    // The attacker is a player row, one less than the effect's owner number.
    EXPECT_EQ(fx.enemy_hits[0].hit.attacker, 1);
    EXPECT_EQ(fx.enemy_hits[0].hit.sound, 2);
    EXPECT_TRUE(fx.enemy_hits[0].hit.point.has_value());
    // The stamp sits in the entry for owner 2, so it gives immunity to that owner's effects and
    // leaves the other entries alone.
    EXPECT_EQ(fx.game.enemies.records[3].f32_at(kEnemyImmune + 4 * 2), kNow + 1.25F);
  }
}

// Enemy 24 is the last one a sweep can find. Starting the search at 25 finds nothing at all, even
// with enemy 24 in the path.
TEST(EffectHitsEnemies, SweepsLookAtTheFirstTwentyFiveEnemiesOnly) {
  struct Case {
    std::size_t enemy;
    std::size_t first;
    bool hit;
  };
  for (const Case c : {Case{24, 0, true}, Case{25, 0, false}, Case{24, 25, false}}) {
    HitFx fx;
    fx.enemy(c.enemy, {0.0F, 0.0F, 0.0F});
    const auto got = effects::sweep_hits_enemy(fx.game, 0.5F, {0.0F, 0.0F, -2.0F},
                                               {0.0F, 0.0F, 2.0F}, 0, true, c.first);
    // The outer result says whether the sweep worked and the inner one whether it met an enemy, so
    // a miss is a success holding nothing.
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->has_value(), c.hit) << c.enemy << " from " << c.first;
  }
}

TEST(EffectHitsEnemies, ImmunityAndPassingThrough) {
  // An immune enemy is passed over unless the effect ignores stamps.
  for (const bool ignores : {false, true}) {
    HitFx fx;
    fx.enemy(0, {0.0F, 0.0F, 0.0F});
    // This is entry 0 of the stamps, which applies because shot leaves the effect without an
    // owner.
    fx.game.enemies.records[0].set_f32(kEnemyImmune, kNow + 1.0F);
    fx.shot(bit(3) | (ignores ? bit(24) : 0));
    EffectFrame f = fx.missile();
    fx.run(effects::hit_enemies(fx.game, f, 0, fx.targets));
    EXPECT_EQ(fx.enemy_hits.size(), ignores ? 1U : 0U) << ignores;
    if (ignores) {
      // The exemption lasts for one stamping hit, after which the effect respects immunity again.
      EXPECT_EQ(fx.rec().u32_at(ef::kFlags) & bit(24), 0U) << "a stamping hit clears bit 24";
    }
  }
  // Flag bit 10 passes through: no damage, and after 0.0667 s it vanishes.
  for (const float remaining : {1.95F, 1.5F}) {
    HitFx fx;
    fx.enemy(0, {0.0F, 0.0F, 0.0F});
    fx.shot(bit(3) | bit(10));
    EffectFrame f = fx.missile(remaining);
    const HitOutcome o = fx.run(effects::hit_enemies(fx.game, f, 0, fx.targets));
    EXPECT_TRUE(fx.enemy_hits.empty());
    // With 1.95 s left the missile is 0.05 s old and still waits. With 1.5 s left it is 0.5 s old
    // and is removed.
    EXPECT_EQ(o.code, remaining > 1.9F ? 0 : -1) << remaining;
  }
}

TEST(EffectHitsEnemies, BlastsStampTheLastHitAndStartTheFollowUp) {
  HitFx fx;
  fx.enemy(4, {3.0F, 0.0F, 0.0F});
  fx.enemy(5, {0.0F, 0.0F, 9.0F});  // out of reach
  // The blast tests make this call once the enemies are in place. The missile tests do without it,
  // since a sweep goes through the enemy records in order.
  ASSERT_EQ(enemies::dyn_grid(fx.game), std::nullopt);
  fx.shot(bit(3));
  fx.rec().set_i16(ef::kFollowUp, 12);
  EffectFrame f = fx.blast(4.0F, 6.0F);
  f.slot = 0;
  const HitOutcome o = fx.run(effects::hit_enemies(fx.game, f, 0, fx.targets));
  EXPECT_EQ(o, (HitOutcome{.code = 0, .decided = false}));
  ASSERT_EQ(fx.enemy_hits.size(), 1U);
  EXPECT_EQ(fx.enemy_hits[0].enemy, 4U);
  // A blast has no point of contact to report, unlike a missile.
  EXPECT_FALSE(fx.enemy_hits[0].hit.point.has_value());
  // The knock is a unit vector from the blast's centre towards the enemy, so (3, 0, 0) becomes (1,
  // 0, 0) whatever the distance.
  EXPECT_EQ(fx.enemy_hits[0].hit.knock, (Vec3{1.0F, 0.0F, 0.0F}));
  EXPECT_EQ(fx.game.enemies.records[4].i32_at(kLastHit), 0);
  EXPECT_EQ(fx.game.effects.records[1].i32_at(ef::kHeader), 12) << "the follow-up at the enemy";
}

// Damage of exactly 2 still hurts both targets but withholds the usual stamps: the enemy gets none
// and the player only 0.5 s. The second half shows the normal 0.75 s at 2.5.
TEST(EffectHits, DamageTwoLeavesOnlyTheShortPlayerStamp) {
  HitFx fx;
  fx.player(0, {0.0F, 0.0F, 3.0F});
  fx.enemy(2, {0.0F, 0.0F, -3.0F});
  ASSERT_EQ(enemies::dyn_grid(fx.game), std::nullopt);
  fx.shot(bit(0) | bit(3), bit(11));
  // The same frame is passed to both hit functions. That works because a blast's hits leave it
  // undecided.
  EffectFrame f = fx.blast(4.0F, 2.0F);
  fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
  fx.run(effects::hit_enemies(fx.game, f, 0, fx.targets));
  EXPECT_EQ(fx.players.size(), 1U);
  EXPECT_EQ(fx.enemy_hits.size(), 1U);
  EXPECT_EQ(fx.game.players[0].f32_at(kPlayerImmune), kNow + 0.5F);
  EXPECT_EQ(fx.game.enemies.records[2].f32_at(kEnemyImmune), 0.0F);

  // Just above 2 every target is stamped.
  HitFx more;
  more.player(0, {0.0F, 0.0F, 3.0F});
  more.shot(bit(0));
  EffectFrame g = more.blast(4.0F, 2.5F);
  more.run(effects::hit_players(more.game, g, 0, more.targets));
  EXPECT_EQ(more.game.players[0].f32_at(kPlayerImmune), kNow + 0.75F);
}

TEST(EffectHitsPlayers, ACritterEffectCreditsTheFirstCritterOfItsSerial) {
  HitFx fx;
  fx.player(2, {0.0F, 0.0F, 3.0F});
  // The table holds optional entries, so slot 1 stays empty and the search has to step over it.
  fx.game.critters.table.resize(4);
  for (const auto& [slot, serial] : {std::pair{0, 5}, std::pair{2, 7}, std::pair{3, 7}}) {
    fx.game.critters.table[static_cast<std::size_t>(slot)].emplace();
    fx.game.critters.table[static_cast<std::size_t>(slot)]->record.set_i16(critter_field::kSerial,
                                                                           serial);
  }
  // Owners from 4096 up name a critter by serial. Slots 2 and 3 both carry serial 7, and only the
  // first of them may be credited.
  fx.shot(bit(0), 0, 4096 + 7);
  EffectFrame f = fx.blast(4.0F, 6.0F);
  fx.run(effects::hit_players(fx.game, f, 0, fx.targets));
  ASSERT_EQ(fx.players.size(), 1U) << "a critter's effect has no owning player";
  // Each player row has a 16-byte entry in the critter's record, with the damage dealt first and
  // the time of the hit four bytes later. Row 2 therefore begins 32 bytes in.
  const std::size_t dealt = critter_field::kPlayerDamage + 16 * 2;
  std::vector<float> credited;
  // Empty slots are written as -1 to keep them apart from critters that dealt nothing.
  for (const auto& c : fx.game.critters.table) credited.push_back(c ? c->record.f32_at(dealt) : -1);
  EXPECT_EQ(credited, (std::vector<float>{0.0F, -1.0F, 6.0F, 0.0F}));
  EXPECT_EQ(fx.game.critters.table[2]->record.f32_at(dealt + 4), kNow);
}

// Instance 0 of a definition of `kind` and `subtype`.
Game response_game(std::int32_t kind, std::int32_t subtype, std::uint8_t plain_byte) {
  testkit::GameBuilder b;
  b.item_defs({testkit::ItemDefBuilder().kind(kind).subtype(subtype).size(1.0F, 1.0F).build()});
  b.item(0);
  Game game = b.build();
  // The byte that separates the plain items from the armoured ones in the table below: 0xFF is
  // plain and 0 is armoured.
  game.items.instances[0].set_u8(227, plain_byte);
  return game;
}

TEST(ItemHitResponse, EveryKindAnswersAsItsRow) {
  constexpr std::uint8_t kPlain = 0xFF;
  constexpr std::uint8_t kArmoured = 0;
  // These bits belong to two different words. b8 and b12 are given in the effect's flags, while
  // magic, strong and feeds are given in its damage flags.
  const std::uint32_t b8 = bit(8), b12 = bit(12), magic = bit(9), strong = bit(10), feeds = bit(23);
  struct Case {
    std::int32_t kind;
    std::int32_t subtype;
    std::uint8_t byte;
    std::uint32_t flags;
    std::uint32_t damage_flags;
    std::int32_t want;
  };
  // The answer is 0 for no response and 1 for a hit, while 2 occurs only with the feeds bit. For
  // kind 7, a plain item answers 1 to an ordinary effect and an armoured one 0, until flag bit 8
  // gets through and makes it 1. The feeds bit does not always win: a pickup of subtype 2 still
  // answers 1.
  const Case cases[] = {
      // Pickups.
      {1, 1, kPlain, b8, 0, 1},
      {1, 1, kArmoured, 0, 0, 0},
      {1, 1, kArmoured, b8, feeds, 2},
      {1, 3, kPlain, b8, magic | feeds, 2},
      {1, 2, kArmoured, b8, feeds, 1},
      // Containers.
      {2, 43, kPlain, b12, 0, 1},
      {2, 43, kArmoured, b12, 0, 1},
      {2, 43, kArmoured, 0, 0, 0},
      {2, 7, kArmoured, b12, 0, 0},
      {2, 7, kPlain, 0, strong, 0},
      // Generators answer flag bit 12 alone.
      {3, 0, kPlain, b12, 0, 1},
      {3, 0, kArmoured, 0, 0, 0},
      // Posts: magic always hits, else as the plain kinds.
      {4, 0, kPlain, 0, magic, 0},
      {4, 0, kPlain, 0, 0, 1},
      {4, 0, kArmoured, b8, 0, 1},
      // Plain kinds.
      {7, 0, kPlain, 0, 0, 1},
      {7, 0, kArmoured, 0, 0, 0},
      {7, 0, kArmoured, b8, 0, 1},
      {5, 0, kPlain, 0, strong, 0},
      // Hazards feed.
      {8, 0, kArmoured, 0, 0, 1},
      {8, 0, kArmoured, 0, feeds, 2},
      // Linked debris.
      {10, 41, kPlain, 0, magic, 1},
      {10, 41, kPlain, 0, magic | feeds, 2},
      {10, 41, kPlain, 0, strong, 0},
      {10, 41, kArmoured, 0, 0, 0},
      {10, 41, kPlain, 0, feeds, 2},
      // Other debris.
      {10, 7, kPlain, b12, strong, 1},
      {10, 7, kArmoured, 0, magic, 1},
      {10, 7, kArmoured, 0, 0, 0},
      {10, 7, kPlain, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Items are built afresh for each row and the game is const, so the call only works out an
    // answer and cannot change the item.
    const Game game = response_game(c.kind, c.subtype, c.byte);
    EXPECT_EQ(effects::item_hit_response(game, 0, c.flags, c.damage_flags), c.want)
        << "kind " << c.kind << " subtype " << c.subtype << " byte " << int{c.byte} << " flags "
        << c.flags << " damage flags " << c.damage_flags;
  }
}

TEST(EffectHitsItems, BlastsDamageAndStampItemsInReach) {
  struct Case {
    const char* name;
    float damage;
    std::uint32_t damage_flags;
    float radius;
    bool hit;
    float stamp;
  };
  // All three cases use the same item at z 4. The last one sets the strong bit and a slightly
  // smaller radius, and together they put the item out of reach.
  const Case cases[] = {
      {"in reach", 6.0F, 0, 4.0F, true, kNow + 0.75F},
      {"damage 2 leaves no stamp", 2.0F, 0, 4.0F, true, 0.0F},
      {"a strong blast shrinks by 1.5", 6.0F, bit(10), 3.5F, false, 0.0F},
  };
  for (const Case& c : cases) {
    HitFx fx;
    const std::size_t item =
        movement_fixture::add_cylinder_item(fx.game, item_kind::kDoor, {0.0F, 0.0F, 4.0F});
    ASSERT_EQ(item, 0U);
    // The grid has to be rebuilt after the item is added, because it was created before any item
    // existed.
    ASSERT_TRUE(item_collision::rebuild_item_grid(fx.game.enemies.grid, fx.game.items).has_value());
    fx.shot(bit(1), c.damage_flags);
    EffectFrame f = fx.blast(c.radius, c.damage);
    // Gives the blast a tiny movement along +z, where the blast helper leaves both ends at the
    // origin.
    f.previous = {0.0F, 0.0F, -0.1F};
    const HitOutcome o = fx.run(effects::hit_items(fx.game, f, 0, fx.targets));
    // The item callback answers 5, but that does not appear in the outcome of a blast.
    EXPECT_EQ(o, (HitOutcome{.code = 0, .decided = false})) << c.name;
    EXPECT_EQ(fx.item_hits.size(), c.hit ? 1U : 0U) << c.name;
    // The stamp uses the shorter hold, kNow + 0.75, and as with players and enemies, damage of 2
    // is too little to earn the full one.
    EXPECT_EQ(fx.game.items.instances[0].f32_at(kItemImmune), c.stamp) << c.name;
  }
}

}  // namespace
}  // namespace zef::core
