/*
 * Checks how attacks find what they hit: test_attack_hit measures one critter from a point,
 * attack_critters searches along a segment, and attack_players lets a critter strike the players.
 * target() supplies a live critter whose record the tests then overwrite, and attack_scene() adds
 * players around the origin. A hit in test_attack_hit is the distance to the surface, centre
 * distance minus radius, and kMiss stands for no hit. A NaN position comes back as a numeric
 * domain error, not as a miss.
 */
#include "zef/core/game/critters/attack_sweeps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "critter_fixture.hpp"

namespace zef::core {
namespace {

using critter_test::ogre_set;
using critter_test::spawned_game;
using testkit::CritterSetBuilder;
namespace cf = critter_field;

constexpr std::size_t kSphereFlag = 0x2;

// One live critter (state 2) of body radius 1 with its centre at `centre`;
// with spheres, two node blocks whose NODE records are given.
Game target(const Vec3& centre, std::vector<testkit::CritterNodeFields> spheres = {}) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS",
            .flags = spheres.empty() ? 0U : static_cast<std::uint32_t>(kSphereFlag),
            .radius = 1.0F,
            .node_count = static_cast<std::int16_t>(spheres.size())});
  for (const auto& s : spheres) set.node(s);
  Game game = spawned_game(set);
  CritterRecord& rec = critters::live_record(game, 0);
  // Set after spawning because states 0 and 1 cannot be hit.
  rec.set_i32(cf::kState, 2);
  record::write_vec3(rec, cf::kCentre, centre);
  return game;
}

void place_sphere(Game& game, std::size_t k, const Vec3& at) {
  record::write_vec3(critters::live_record(game, 0),
                     cf::kNodeBlocks + cf::kNodeBlockSize * k + cf::kBlockCentre, at);
}

TEST(CritterAttackHit, Body) {
  struct Case {
    const char* what;
    Vec3 centre;
    float cone;
    float reach;
    float want;
  };
  // The body has radius 1, so (0, 0, 10) gives 10 - 1 = 9. Reach 0 sets no limit; reach 5 rejects
  // 9 and admits 4 - 1 = 3. At (10, 0, 7) the cosine is 7 / 12.2 = 0.57, under 0.707. Straight
  // ahead it is 1, and a cone of 1 still misses, so the cosine must exceed the cone. At (0, 100,
  // 1) the height does not count against the cone but does count in the distance: sqrt(10001) - 1
  // = 99.005.
  const Case cases[] = {
      {"ahead", {0, 0, 10}, 0.707F, 0.0F, 9.0F},
      {"far above, small hd", {0, 100, 1}, 0.707F, 0.0F, 99.005F},
      {"beside", {10, 0, 7}, 0.707F, 0.0F, critter_hits::kMiss},
      {"cone 1 never", {0, 0, 10}, 1.0F, 0.0F, critter_hits::kMiss},
      {"past the reach", {0, 0, 10}, 0.707F, 5.0F, critter_hits::kMiss},
      {"inside the reach", {0, 0, 4}, 0.707F, 5.0F, 3.0F},
  };
  for (const Case& c : cases) {
    Game game = target(c.centre);
    Vec3 dir{};
    const auto got = critter_hits::test_attack_hit(game, c.cone, c.reach, 0, {0, 0, 0}, 0, 1, dir);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_NEAR(*got, c.want, 1e-3 * std::abs(c.want)) << c.what;
    if (c.want != critter_hits::kMiss) {
      EXPECT_NEAR(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2], 1.0F, 1e-5) << c.what;
    }
  }
}

TEST(CritterAttackHit, NotHittable) {
  for (const auto& [state, health] : {std::pair{1, 100.0F}, {0, 100.0F}, {2, 0.0F}}) {
    Game game = target({0, 0, 10});
    CritterRecord& rec = critters::live_record(game, 0);
    rec.set_i32(cf::kState, state);
    rec.set_f32(cf::kHealth, health);
    Vec3 dir{};
    EXPECT_EQ(*critter_hits::test_attack_hit(game, 0.707F, 0, 0, {0, 0, 0}, 0, 1, dir),
              critter_hits::kMiss);
  }
}

TEST(CritterAttackHit, Spheres) {
  struct Case {
    const char* what;
    std::vector<testkit::CritterNodeFields> nodes;
    std::vector<Vec3> centres;
    float want;
  };
  const testkit::CritterNodeFields plain{.name = "ARM", .radius = 0.5F};
  const testkit::CritterNodeFields limited{.name = "ARM", .reach = 2.0F, .radius = 0.5F};
  const testkit::CritterNodeFields weightless{.name = "ARM", .weight = 0.0F, .radius = 0.5F};
  const testkit::CritterNodeFields heavy{.name = "ARM", .weight = 4.0F, .radius = 0.5F};
  const float body = 9.0F;  // the body at (0, 0, 10)
  // A qualifying sphere takes precedence over the body, whose 9 is the answer when none qualifies.
  // With reach 2, a sphere whose surface is exactly 2 away is already out. A weight of 0 makes a
  // sphere count only from inside it: 0.25 - 0.5 = -0.25. The heavy sphere wins from further away
  // because weight lowers its score, yet the result is its plain distance, 5 - 0.5 = 4.5.
  const Case cases[] = {
      {"one sphere", {plain}, {{0, 0, 3}}, 2.5F},
      {"reach limit", {limited}, {{0, 0, 2.5F}}, body},
      {"weight 0 outside", {weightless}, {{0, 0, 3}}, body},
      {"weight 0 inside", {weightless, plain}, {{0, 0, 0.25F}, {0, 0, 3}}, -0.25F},
      {"lower score wins", {plain, heavy}, {{0, 0, 3}, {0, 0, 5}}, 4.5F},
      {"tie keeps the first", {plain, plain}, {{0, 0, 3}, {0, 0, 3}}, 2.5F},
      {"outside the cone", {plain}, {{5, 0, 0}}, body},
  };
  for (const Case& c : cases) {
    Game game = target({0, 0, 10}, c.nodes);
    for (std::size_t k = 0; k < c.centres.size(); ++k) place_sphere(game, k, c.centres[k]);
    Vec3 dir{};
    const auto got = critter_hits::test_attack_hit(game, 0.707F, 0, 0, {0, 0, 0}, 0, 1, dir);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_FLOAT_EQ(*got, c.want) << c.what;
  }
}

TEST(CritterAttackHit, DamagedAndEmptyBlocksAreSkipped) {
  const testkit::CritterNodeFields arm{.name = "ARM", .radius = 0.5F};
  Game game = target({0, 0, 10}, {arm, arm});
  place_sphere(game, 0, {0, 0, 3});
  place_sphere(game, 1, {0, 0, 6});
  CritterRecord& rec = critters::live_record(game, 0);
  // Damage equal to health takes block 0 out, so the second sphere answers with 6 - 0.5 = 5.5.
  rec.set_f32(cf::kNodeBlocks + cf::kBlockDamage, rec.f32_at(cf::kNodeBlocks + cf::kBlockHealth));
  Vec3 dir{};
  EXPECT_FLOAT_EQ(*critter_hits::test_attack_hit(game, 0.707F, 0, 0, {0, 0, 0}, 0, 1, dir), 5.5F);
  critters::get_live_critter(game, 0).node_list[1].has_node = 0;
  EXPECT_FLOAT_EQ(*critter_hits::test_attack_hit(game, 0.707F, 0, 0, {0, 0, 0}, 0, 1, dir), 9.0F);
  // A NaN damage counts as intact.
  rec.set_f32(cf::kNodeBlocks + cf::kBlockDamage, NAN);
  EXPECT_FLOAT_EQ(*critter_hits::test_attack_hit(game, 0.707F, 0, 0, {0, 0, 0}, 0, 1, dir), 2.5F);
}

TEST(CritterAttackHit, NumericDomain) {
  Game game = target({0, 0, 10});
  Vec3 dir{};
  const auto got = critter_hits::test_attack_hit(game, 0.707F, 0, 0, {NAN, 0, 0}, 0, 1, dir);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("numeric domain: UnsupportedNumericDomain at"));
}

TEST(CritterAttackCritters, SegmentSquaresAndSkips) {
  Game game = target({0, 0, 10});
  EXPECT_TRUE(critter_hits::attack_critters(game, 0, {NAN, 0, 0}, {}, 0, std::nullopt, std::nullopt)
                  .error()
                  .starts_with("numeric domain"));
  // The segment runs through the body.
  const auto struck =
      critter_hits::attack_critters(game, 1, {0, 0, 0}, {0, 0, 20}, 1, 3, std::nullopt);
  ASSERT_TRUE(struck.has_value());
  // Two layers: the outer one reports a failed calculation, the inner one whether a critter was
  // struck.
  ASSERT_TRUE(struck->has_value());
  EXPECT_EQ((*struck)->critter, 0U);
  // The last argument names a critter to pass over, and critter 0 is the sole one here, so the
  // call succeeds with nothing struck.
  EXPECT_EQ(*critter_hits::attack_critters(game, 1, {0, 0, 0}, {0, 0, 20}, 1, 3, 0), std::nullopt);
}

// The attack point at (0, 0, 0); players with their body centres at the
// given points (radius 1, half-height 1), in play unless marked.
struct PlayerAt {
  Vec3 centre;
  std::int32_t play_state = 1;
  float protection = 0.0F;
};

Game attack_scene(const std::vector<PlayerAt>& players) {
  Game game = target({0, 0, 5});
  CritterRecord& rec = critters::live_record(game, 0);
  // The attack point comes from this matrix, not from the critter's centre at (0, 0, 5); the
  // identity puts it at the origin.
  for (std::size_t k = 0; k < 16; ++k) rec.set_f32(cf::kHitMatrix + 4 * k, kIdentity4[k]);
  rec.set_f32(cf::kHitMatrix + 48 + 8, 0.0F);
  game.level_record.set_f32(188, 1.0F);
  // Protection is an end time measured against this clock: 11 still protects at time 10.
  game.globals.time = 10.0F;
  for (std::size_t p = 0; p < players.size(); ++p) {
    PlayerRecord& r = game.players[p];
    r.set_i32(player_field::kPlayState, players[p].play_state);
    record::write_vec3(r, player_field::kCentre, players[p].centre);
    r.set_f32(player_field::kReach, 1.0F);
    r.set_f32(player_field::kReach2, 1.0F);
    r.set_f32(2240, players[p].protection);
  }
  return game;
}

// A whole DAMG record: a hurt player reads its hit fields.
ByteRecord attack_record(float damage) {
  ByteRecord r(80);
  r.set_i16(66, -1);
  r.set_f32(44, damage);
  return r;
}

TEST(CritterAttackPlayers, NearestReachedPlayer) {
  struct Case {
    const char* what;
    std::vector<PlayerAt> players;
    float damage;
    bool scaled;
    std::int32_t want;
  };
  // Both players of the first case are 0.5 from the attack point. The choice is by distance to the
  // critter's centre at (0, 0, 5): 4.5 for player 1 against about 5.02 for player 0. Reach is 1,
  // which leaves out the player at 3, and the half-height of 1 leaves out the one at 1.5. A result
  // of -1 means no player.
  const Case cases[] = {
      {"nearest to the centre", {{{0.5F, 0, 0}}, {{0, 0, 0.5F}}}, 5, true, 1},
      {"a tie keeps the first", {{{0.5F, 0, 0}}, {{-0.5F, 0, 0}}}, 5, true, 0},
      {"out of reach", {{{3, 0, 0}}}, 5, true, -1},
      {"not in play", {{{0, 0, 0}, 4}}, 5, true, -1},
      {"protected from a damaging attack", {{{0, 0, 0}, 1, 11.0F}}, 5, true, -1},
      {"protection ignored without damage", {{{0, 0, 0}, 1, 11.0F}}, 0, true, 0},
      {"protection ignored unscaled", {{{0, 0, 0}, 1, 11.0F}}, 5, false, 0},
      {"above the half-height", {{{0, 1.5F, 0}}}, 5, true, -1},
  };
  for (const Case& c : cases) {
    Game game = attack_scene(c.players);
    const ByteRecord attack = attack_record(c.damage);
    // The number and the flag go together: 48 with a scaled attack, 44 with an unscaled one.
    // Passing 44 as scaled ends the process.
    const auto got = critter_hits::attack_players(game, 0, attack, c.scaled ? 48 : 44, c.scaled);
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

TEST(CritterAttackPlayers, ReachAndOffset) {
  Game game = attack_scene({{{1.5F, 0, 0}}});
  ByteRecord attack = attack_record(5);
  // 1.5 is past the player's reach of 1; the extra 1 raises the limit to 2.
  EXPECT_EQ(*critter_hits::attack_players(game, 0, attack, 48, true), -1);
  attack.set_f32(12, 1.0F);  // extra reach
  EXPECT_EQ(*critter_hits::attack_players(game, 0, attack, 48, true), 0);
  attack.set_f32(12, 0.0F);
  attack.set_f32(32, 1.0F);                      // the attack point moved along row 0
  Game unhurt = attack_scene({{{1.5F, 0, 0}}});  // the hit above hurt the player
  // From the moved point at x = 1 the player is 0.5 away, within the plain reach.
  EXPECT_EQ(*critter_hits::attack_players(unhurt, 0, attack, 48, true), 0);
  attack.set_f32(44, INFINITY);
  EXPECT_TRUE(critter_hits::attack_players(game, 0, attack, 48, true)
                  .error()
                  .starts_with("numeric domain: "));
  EXPECT_DEATH((void)critter_hits::attack_players(game, 0, attack, 44, true),
               "critter attack record");
}

}  // namespace
}  // namespace zef::core
