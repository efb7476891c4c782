/*
 * Checks how an effect damages critters, either as an area around it or as a strike along a path.
 * Each case places one critter with target_game, sets words in effect record 0 by byte offset, and
 * passes an EffectHit to effect_hits_critters. The outcome is read from three places: the returned
 * strike, the critter's record and the effect's own record. A critter remembers an effect that hit
 * it for the given memory time, so repeated calls depend on the game clock.
 */
#include <gtest/gtest.h>

#include "critter_hits_fixture.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;
using testkit::BytePatch;

constexpr std::uint16_t kFighter = 3;
constexpr std::uint16_t kBoss = 4;
constexpr std::int16_t kSerial = 50;

// The beast of `kind`, awake with life 1000, body radius and half-height 1
// centred at `centre`, and `zones` hit zones of radius 1 at the given points.
Game target_game(std::uint16_t kind, const Vec3& centre, const std::vector<Vec3>& zones = {}) {
  testkit::CritterSetBuilder set;
  set.name("CRAB").tree(beast_tree()).desc({.name = "CRAB", .kind = kind, .patches = {}});
  set.type({.name = "BEAST",
            .flags = zones.empty() ? 0U : 0x2U,
            .radius = 1.0F,
            .move_count = 1,
            .node_count = static_cast<std::int16_t>(zones.size()),
            .sight = kWideRequest,
            .patches = {BytePatch::f32(120, 1.0F)}});
  set.move(move_of(32));
  for (std::size_t z = 0; z < zones.size(); ++z) {
    set.node({.radius = 1.0F, .patches = {BytePatch::i16(18, -1), BytePatch::f32(64, 1.0F)}});
  }
  Game game = beast_game(set, kind);
  game.globals.enemy_shrink = 1.0F;
  CritterRecord& r = beast(game);
  r.set_i32(cf::kState, 3);
  r.set_f32(cf::kHealth, 1000.0F);
  record::write_vec3(r, cf::kCentre, centre);
  // Zones are wired by hand: node_list marks entry z as present, and the node block at kNodeBlocks
  // + kNodeBlockSize * z holds its centre and its life of 100.
  for (std::size_t z = 0; z < zones.size(); ++z) {
    critters::get_live_critter(game, 0).node_list[z] = {.has_node = 1, .node = z};
    const std::size_t block = cf::kNodeBlocks + cf::kNodeBlockSize * z;
    record::write_vec3(beast(game), block + cf::kBlockCentre, zones[z]);
    beast(game).set_f32(block + cf::kBlockHealth, 100.0F);
  }
  EffectSlot& fx = game.effects.records[0];
  fx.set_i16(234, kSerial);
  fx.set_i16(190, -1);
  return game;
}

// An area hit facing +z that takes 10 life and is remembered for 1.0 of game time.
critter_hits::EffectHit area_hit(float radius) {
  return {.effect = 0,
          .area = true,
          .radius = radius,
          .dir_x = 0,
          .dir_z = 1,
          .amount = 10,
          .memory = 1.0F};
}

float life(Game& game) {
  return beast(game).f32_at(cf::kHealth);
}

// Reach is the effect radius plus the body radius, measured in x and z: with radius 4 a centre 5
// away is hit even at height 20, and one 6 away is not. Radius 0 hits nothing, though the body
// would touch the origin. The cone acts as the lowest cosine allowed between facing and target, so
// 0 still takes a target exactly beside and -1 takes all directions.
TEST(CritterEffectHits, AreaReachAndCone) {
  struct Case {
    const char* what;
    Vec3 centre;
    float radius;
    float cone;
    bool hit;
  };
  const Case cases[] = {{"radius 0", {0, 0, 1}, 0.0F, -1.0F, false},
                        {"far above, no height test", {0, 20, 5}, 4.0F, -1.0F, true},
                        {"out of reach", {0, 0, 6}, 4.0F, -1.0F, false},
                        {"cone 0: in front", {0, 0, 3}, 4.0F, 0.0F, true},
                        {"cone 0: beside", {3, 0, 0}, 4.0F, 0.0F, true},
                        {"cone 0: behind", {0, 0, -3}, 4.0F, 0.0F, false},
                        {"cone -1: all around", {0, 0, -3}, 4.0F, -1.0F, true}};
  for (const Case& c : cases) {
    Game game = target_game(kFighter, c.centre);
    game.effects.records[0].set_f32(156, c.cone);
    AttackLog log;
    const auto r = critter_hits::effect_hits_critters(game, area_hit(c.radius), log.ops());
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    // An area effect returns the empty strike whether it hit or not, so life and the count at 196
    // tell the result.
    EXPECT_EQ(*r, critter_hits::EffectStrike{}) << c.what;
    EXPECT_EQ(life(game), c.hit ? 990.0F : 1000.0F) << c.what;
    EXPECT_EQ(game.effects.records[0].u16_at(196), c.hit ? 1 : 0) << c.what;
  }
}

// The clock stands still between the two calls, so the second falls within the memory and takes
// nothing. Flag 0x400 in the word at 100 makes the effect harmless.
TEST(CritterEffectHits, AreaHitsOnceWhileRememberedAndHarmlessNever) {
  Game game = target_game(kFighter, {0, 0, 1});
  game.effects.records[0].set_f32(156, -1.0F);
  AttackLog log;
  ASSERT_TRUE(critter_hits::effect_hits_critters(game, area_hit(2), log.ops()));
  ASSERT_TRUE(critter_hits::effect_hits_critters(game, area_hit(2), log.ops()));
  EXPECT_EQ(life(game), 990.0F);

  Game harmless = target_game(kFighter, {0, 0, 1});
  harmless.effects.records[0].set_f32(156, -1.0F);
  harmless.effects.records[0].set_u32(100, 0x400);
  ASSERT_TRUE(critter_hits::effect_hits_critters(harmless, area_hit(2), log.ops()));
  EXPECT_EQ(life(harmless), 1000.0F);
}

// The body at z 50 is out of reach, so only a zone can be hit. Zone 0 at distance 2 is taken
// before the nearer zone 1, because list order decides. Damage of 100 uses up zone 0's life of
// 100, and the search moves on to zone 1. The critter's own life drops by 10 either way.
TEST(CritterEffectHits, AreaTakesTheFirstActiveZone) {
  struct Case {
    const char* what;
    float zone0_damage;
    std::int16_t want;
  };
  const Case cases[] = {{"first of two in range", 0.0F, 0},
                        {"a broken zone is skipped", 100.0F, 1}};
  for (const Case& c : cases) {
    Game game = target_game(kFighter, {0, 0, 50}, {{0, 0, 2}, {0, 0, 1}});
    game.effects.records[0].set_f32(156, -1.0F);
    beast(game).set_f32(cf::kNodeBlocks + cf::kBlockDamage, c.zone0_damage);
    AttackLog log;
    ASSERT_TRUE(critter_hits::effect_hits_critters(game, area_hit(2), log.ops()));
    EXPECT_EQ(beast(game).i16_at(cf::kHitBlock), c.want) << c.what;
    EXPECT_EQ(life(game), 990.0F) << c.what;
  }
}

critter_hits::EffectHit strike_hit(bool pierce) {
  return {.effect = 0,
          .area = false,
          .radius = 0.5F,
          .start = {0, 0, 0},
          .point = {0, 0, 20},
          .amount = 10,
          .memory = 1.0F,
          .time_value = 1.0F,
          .pierce = pierce};
}

// A stopped strike returns code 2 and a point. Piercing a kind 3 critter returns code 0 and no
// point but still takes the 10 life; kind 4 stops it regardless.
TEST(CritterEffectHits, StrikesStopOrPierce) {
  struct Case {
    const char* what;
    std::uint16_t kind;
    bool pierce;
    std::int32_t code;
    bool stops;
  };
  const Case cases[] = {{"a plain strike", kFighter, false, 2, true},
                        {"piercing a fighter", kFighter, true, 0, false},
                        {"piercing stops at a boss", kBoss, true, 2, true}};
  for (const Case& c : cases) {
    Game game = target_game(c.kind, {0, 0, 10});
    record::write_vec3(game.effects.records[0], 128, {0, 0, 4});
    AttackLog log;
    const auto r = critter_hits::effect_hits_critters(game, strike_hit(c.pierce), log.ops());
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    EXPECT_EQ(r->code, c.code) << c.what;
    EXPECT_EQ(r->point.has_value(), c.stops) << c.what;
    EXPECT_EQ(life(game), 990.0F) << c.what;
    // The vector (0, 0, 4) at 128 arrives as a unit push, so its length does not count.
    EXPECT_EQ(record::read_vec3(beast(game), cf::kPush), (Vec3{0, 0, 1})) << c.what;
  }
  // Nothing on the path.
  Game empty = target_game(kFighter, {5, 0, 10});
  // At x 5 this target is outside the 0.5 + 1 reach of the path along z.
  AttackLog log;
  EXPECT_EQ(*critter_hits::effect_hits_critters(empty, strike_hit(false), log.ops()),
            critter_hits::EffectStrike{});
}

TEST(CritterEffectHits, HarmlessStrikes) {
  struct Case {
    float hold;
    std::int32_t code;
  };
  // time value 1.0: the hold word exceeds it by more than 0.0667, or not.
  const Case cases[] = {{1.1F, -1}, {1.05F, 0}};
  // A hold word 0.1 over the time value gives code -1, and 0.05 over gives 0. Neither takes life
  // or returns a point.
  for (const Case& c : cases) {
    Game game = target_game(kFighter, {0, 0, 10});
    game.effects.records[0].set_u32(100, 0x400);
    game.effects.records[0].set_f32(108, c.hold);
    AttackLog log;
    const auto r = critter_hits::effect_hits_critters(game, strike_hit(false), log.ops());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, (critter_hits::EffectStrike{.code = c.code, .point = std::nullopt})) << c.hold;
    EXPECT_EQ(life(game), 1000.0F);
  }
}

// The stun needs quest_item_state 2, and the first hit moves it to 4. The second hit lands,
// bringing life to 980, but no longer stuns.
TEST(CritterEffectHits, Boss34IsStunnedOnce) {
  Game game = target_game(kBoss, {0, 0, 10});
  game.globals.boss_type = 34;
  game.globals.quest_item_state = 2;
  record::write_vec3(game.effects.records[0], 128, {0, 0, 4});
  AttackLog log;
  ASSERT_TRUE(critter_hits::effect_hits_critters(game, strike_hit(false), log.ops()));
  EXPECT_EQ(beast(game).i16_at(cf::kBlink), 1200);
  EXPECT_EQ(game.globals.quest_item_state, 4U);
  // Cleared by hand so that a second stun would show.
  beast(game).set_i16(cf::kBlink, 0);
  game.globals.time += 2.0F;  // the memory of the effect is over
  ASSERT_TRUE(critter_hits::effect_hits_critters(game, strike_hit(false), log.ops()));
  EXPECT_EQ(beast(game).i16_at(cf::kBlink), 0);
  EXPECT_EQ(life(game), 980.0F);
}

}  // namespace
}  // namespace zef::core::critter_test
