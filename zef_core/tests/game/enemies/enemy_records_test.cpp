/*
 * Checks the calculations and record setup for single enemies: spawn health, variant and fight
 * values, the starting state of each logic, the side tables, and the points and matrices that tie
 * an enemy to its ground. Most tests start from tuned_game, write raw fields of one slot, call one
 * function of the enemies module and read the fields back. Floats are often compared by their
 * bits, since the exact rounding and the sign of zero count. The ground tests depend on call
 * order: attach_ground stores a matrix that later follow_ground calls turn back into a world
 * position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/base/numeric.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;

// Level factors 1.5 (health) and 2.0 (fight); type 5 has health 30 (full
// 45) and fight 12, type 30 health 40 and fight 7, type 31 health 50.
Game tuned_game() {
  Game game = testkit::GameBuilder().build();
  game.level_record.set_f32(172, 1.5F);
  game.level_record.set_f32(188, 2.0F);
  EnemyTables& t = game.enemies.tables;
  // Types without a value of their own keep health 10 and fight 1, so type 28 has a full health of
  // 10 x 1.5 = 15.
  t.health.assign(kTunedEnemyTypes, 10.0F);
  t.fight.assign(kTunedEnemyTypes, 1.0F);
  t.health[5] = 30.0F;
  t.health[30] = 40.0F;
  t.health[31] = 50.0F;
  t.fight[5] = 12.0F;
  t.fight[30] = 7.0F;
  return game;
}

// Kept as bit patterns because the variant and fight tests sit exactly on these limits, where one
// unit in the last place changes the result.
constexpr float kThirdOfFull = bits_float(0x416F'C28FU);      // 45 x 0.333
constexpr float kTwoThirdsOfFull = bits_float(0x41F0'1EB8U);  // 45 x 0.667

TEST(EnemyFormulas, SpawnHealth) {
  struct Case {
    std::int32_t type, level;
    std::uint32_t bits;
  };
  // Type 30 skips the level factor and stays at 40, while type 31 gets 50 x 1.5 = 75 even at level
  // 1. Type 5 has 30 x 1.5 = 45 as its full health and starts with about 14.985 at level 1 and
  // twice that at level 2.
  const std::vector<Case> cases = {
      {30, 3, float_bits(40.0F)},                        // the raw table value
      {31, 1, float_bits(75.0F)},                        // full health whatever the level
      {28, 3, float_bits(15.0F)}, {5, 1, 0x416F'C28FU},  // 45 x 0.333
      {5, 2, 0x41EF'C28FU},                              // 2 x (45 x 0.333)
  };
  const Game game = tuned_game();
  for (const Case& c : cases) {
    const std::expected<float, std::string> h = enemies::spawn_health(game, c.type, c.level);
    ASSERT_TRUE(h.has_value()) << c.type;
    EXPECT_EQ(float_bits(*h), c.bits) << c.type << " " << c.level;
  }
}

// A health equal to a limit falls into the lower variant: exactly 0.667 of full gives 2, and the
// next float above it gives 3. Anything above zero is at least variant 1; zero and negative health
// give 0.
TEST(EnemyFormulas, VariantFromHealthComparesStrictly) {
  struct Case {
    float health;
    std::uint16_t variant;
  };
  const std::vector<Case> cases = {
      {45.0F, 3},
      {bits_float(0x41F0'1EB9U), 3},  // just above 0.667 of full
      {kTwoThirdsOfFull, 2},
      {kThirdOfFull, 1},
      {0.001F, 1},
      {0.0F, 0},
      {-5.0F, 0},
  };
  const Game game = tuned_game();
  for (const Case& c : cases) {
    EXPECT_EQ(enemies::variant_from_health(game, 5, c.health), c.variant) << c.health;
  }
}

TEST(EnemyFormulas, FightFallsWithHealthExceptForTheGhost) {
  struct Case {
    std::int32_t type;
    float health;
    std::uint32_t bits;
  };
  // Type 5 fights with 12 x 2 = 24 at full health. The lowest step is 24 x 0.333, which also holds
  // at health 0, so the value does not drop to zero. Type 30 keeps its full 7 x 2 = 14 even at
  // health 0.
  const std::vector<Case> cases = {
      {5, 45.0F, float_bits(24.0F)},   {5, kTwoThirdsOfFull, 0x4180'1062U},  // 24 x 0.667
      {5, kThirdOfFull, 0x40FF'BE77U},                                       // 24 x 0.333
      {5, 0.0F, 0x40FF'BE77U},         {30, 0.0F, float_bits(14.0F)},
  };
  const Game game = tuned_game();
  for (const Case& c : cases) {
    const std::expected<float, std::string> f = enemies::enemy_fight(game, c.health, c.type);
    ASSERT_TRUE(f.has_value()) << c.type;
    EXPECT_EQ(float_bits(*f), c.bits) << c.type << " " << c.health;
  }
}

TEST(EnemyFormulas, TypesOutsideATableAreErrors) {
  Game game = tuned_game();
  // Shortened to two entries so that the limit is seen to come from the vector's own size: type 1
  // reads the last entry and type 2 is an error.
  game.enemies.tables.armor_type = {1, 2};
  const std::vector<std::int32_t> types = {34, -1, 1000};
  for (const std::int32_t t : types) {
    const std::string text = "enemy type " + std::to_string(t) + " table";
    EXPECT_EQ(enemies::spawn_health(game, t, 1).error(), text);
    EXPECT_EQ(enemies::variant_from_health(game, t, 1.0F).error(), text);
    EXPECT_EQ(enemies::enemy_fight(game, 1.0F, t).error(), text);
    EXPECT_EQ(enemies::type_entry(game.enemies.tables.armor_type, t).error(), text);
  }
  // A short armour-type table ends at its own length.
  EXPECT_EQ(enemies::type_entry(game.enemies.tables.armor_type, 1), 2);
  EXPECT_EQ(enemies::type_entry(game.enemies.tables.armor_type, 2).error(), "enemy type 2 table");
}

TEST(EnemyLogicState, CommonWordsAndTheLogicsRow) {
  struct Case {
    const char* what;
    std::uint16_t logic;
    std::int32_t flags;
    std::vector<std::pair<std::size_t, std::int32_t>> words;  // i32 words
    std::int32_t reaim_count;
  };
  // Seed 0: the first draw gives r = 12345, the second seed has low bits 6.
  const std::vector<Case> cases = {
      {"logic 9 clears the request", 9, 5, {{ef::kActionRequest, 0}}, 1},
      {"logic 40 adds nothing", 40, 0, {{ef::kActionRequest, 77}, {ef::kSide, 77}}, 1},
      {"logic 30 draws its wait", 30, 0, {{ef::kSide, 1}, {ef::kLogicC, 105}}, 6},
      {"logic 16 draws logic B", 16, 0, {{ef::kLogicB, 5}, {ef::kLogicC, 0}}, 6},
      {"logic 29", 29, 0, {{ef::kLogicB, 15}, {ef::kLogicC, 0}, {ef::kLogicD, 0}}, 6},
      {"logic 3", 3, 0, {{ef::kSide, 1}, {ef::kLogicB, 0}, {ef::kLogicC, 0}, {ef::kLogicD, -1}}, 1},
      {"logic 8", 8, 0, {{ef::kSide, 0}, {ef::kLogic8Words, 0}, {ef::kLogic8Words + 4, -1}}, 1},
      {"logic 11 flags", 11, 7, {}, 1},
      {"logic 2 flags", 2, 1, {{ef::kSwitchCount, 0}}, 1},
  };
  for (const Case& c : cases) {
    Game game = tuned_game();
    game.rand_seed = 0;
    EnemyRecord& e = game.enemies.records[4];
    // A marker in each word of this range shows which words a logic's row leaves alone: 77 read
    // back means untouched, as with the side of logic 40.
    for (std::size_t at = 740; at < 936; at += 4) e.set_i32(at, 77);
    e.set_i32(ef::kActionRequest, 77);
    // The logic has to be in the record before init_logic_state runs, since that call picks the
    // row to apply from it.
    e.set_u16(ef::kLogic, c.logic);
    enemies::init_logic_state(game, 4);
    // One value fits all the cases, so the view angle does not depend on whether the logic draws
    // numbers of its own.
    EXPECT_EQ(float_bits(e.f32_at(ef::kViewAngle)), 0x404A'2DD0U) << c.what;
    EXPECT_EQ(e.i32_at(ef::kLogicFlags), c.flags) << c.what;
    for (const auto& [at, v] : c.words) EXPECT_EQ(e.i32_at(at), v) << c.what << " @" << at;
    EXPECT_EQ(e.i32_at(ef::kLogicTimer), 0) << c.what;
    EXPECT_EQ(e.i32_at(ef::kBlockTimer), 0) << c.what;
    EXPECT_EQ(e.i32_at(ef::kTargetWord), -1) << c.what;
    EXPECT_EQ(e.i32_at(ef::kTargetResetA), 0) << c.what;
    EXPECT_EQ(e.i32_at(ef::kTargetResetB), 4) << c.what;
    EXPECT_EQ(e.i16_at(ef::kSinceHit), 0) << c.what;
    EXPECT_EQ(e.i32_at(ef::kAvgLevel), 1) << c.what;  // nobody in play
    EXPECT_EQ(e.i32_at(ef::kReaimPeriod), 8) << c.what;
    EXPECT_EQ(e.i32_at(ef::kReaimCount), c.reaim_count) << c.what;
  }
}

TEST(EnemyLogicState, AverageLevelOfThePlayersInPlay) {
  struct Case {
    std::vector<std::pair<std::int32_t, std::int32_t>> players;  // play state, level
    std::int32_t average;
  };
  // Only play state 1 counts, for the sum as well as for the divisor: in the last case level 50 is
  // left out and 7 / 1 = 7 remains. With nobody in play the answer is 1, not a division by zero.
  const std::vector<Case> cases = {
      {{}, 1},
      {{{1, 3}, {1, 6}, {2, 40}}, 4},  // 9 / 2, truncated; state 2 is not in play
      {{{0, 50}, {1, 7}}, 7},
  };
  for (const Case& c : cases) {
    Game game = tuned_game();
    for (std::size_t r = 0; r < c.players.size(); ++r) {
      game.players[r].set_i32(player_field::kPlayState, c.players[r].first);
      game.players[r].set_i32(player_field::kLevel, c.players[r].second);
    }
    EXPECT_EQ(enemies::average_player_level(game), c.average);
  }
}

TEST(EnemySideTables, ResetGivesShadowKindBasisAndClampedLevel) {
  struct Case {
    std::int32_t type, level;
    std::int32_t kind, stored_level;
  };
  // The stored level is held within 1 to 3: 5 becomes 3, while 0 and -7 become 1. Of these types
  // only 4 gets shadow kind 0.
  const std::vector<Case> cases = {
      {21, 5, 2, 3},
      {0, 0, 2, 1},
      {4, 2, 0, 2},
      {31, -7, 2, 1},
  };
  for (const Case& c : cases) {
    Game game = tuned_game();
    game.enemies.records[2].set_i32(ef::kType, c.type);
    // Stale values go in first, so that a reset that skipped one of the tables would show.
    game.enemies.alpha[2] = 12;
    game.enemies.fade[2].set_i32(4, 99);
    game.enemies.shadows[2].set_i32(4, 50);
    enemies::reset_side_tables(game, 2, c.level);
    const EnemyShadowRecord& s = game.enemies.shadows[2];
    EXPECT_EQ(s.i32_at(0), c.kind) << c.type;
    EXPECT_EQ(s.i32_at(4), 0) << c.type;
    EXPECT_EQ(s.i32_at(48), c.stored_level) << c.type;
    // The basis is nine floats from byte 12 to byte 47, just before the level at 48. Every fourth
    // one, k = 0, 4 and 8, lies on the diagonal and is 1.
    for (std::size_t k = 0; k < 9; ++k)
      EXPECT_EQ(s.f32_at(12 + 4 * k), k % 4 == 0 ? 1.0F : 0.0F) << c.type << " " << k;
    EXPECT_EQ(game.enemies.alpha[2], kOpaque);
    EXPECT_EQ(game.enemies.fade[2], EnemyFadeRecord{});
  }
  // A slot past a side table has no entry there.
  Game game = tuned_game();
  // With two entries left, slot 2 is the first index past the end. The reset must leave these
  // tables at their size, neither growing them nor writing beyond them.
  game.enemies.fade.resize(2);
  game.enemies.alpha.resize(2);
  enemies::reset_side_tables(game, 2, 1);
  EXPECT_EQ(game.enemies.fade.size(), 2U);
  EXPECT_EQ(game.enemies.alpha.size(), 2U);
}

TEST(EnemyPoints, CollisionAndAttentionPointsFollowTheMatrix) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    Vec3 coll, attn;
  };
  // Body axes: x -> -z, y -> y, z -> x; position (10, 0, 20); offsets
  // (1, 2, 0) and (0, 3, 0).
  const std::vector<Case> cases = {
      {"turned", 0, {10.0F, 2.0F, 19.0F}, {10.0F, 3.0F, 20.0F}},
      {"unturned", 2, {11.0F, 2.0F, 20.0F}, {10.0F, 3.0F, 20.0F}},
      {"the position itself", 1, {10.0F, 0.0F, 20.0F}, {10.0F, 0.0F, 20.0F}},
  };
  for (const Case& c : cases) {
    Game game = tuned_game();
    EnemyRecord& e = game.enemies.records[1];
    // The three axes are the first three rows and the position is the last, so elements 12 to 14
    // hold x, y and z.
    const Mat4 m = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 20, 1};
    for (std::size_t k = 0; k < 16; ++k) e.set_f32(ef::kMatrix + 4 * k, m[k]);
    record::write_vec3(e, ef::kCollOffset, {1.0F, 2.0F, 0.0F});
    record::write_vec3(e, ef::kAttnOffset, {0.0F, 3.0F, 0.0F});
    e.set_u32(ef::kPointFlags, c.flags);
    ASSERT_EQ(enemies::sync_points(game, 1), std::nullopt) << c.what;
    EXPECT_EQ(record::read_vec3(e, ef::kCollPos), c.coll) << c.what;
    EXPECT_EQ(record::read_vec3(e, ef::kAttnPos), c.attn) << c.what;
    EXPECT_EQ(enemies::read_matrix(game.enemies.records, 1), m) << c.what;
  }
}

TEST(EnemyPoints, GroundStepsKeepAMatrixOffTheGround) {
  Game game = tuned_game();
  EnemyRecord& e = game.enemies.records[0];
  // The two negative zeros, elements 0 and 10, are there to be normalised by the first
  // follow_ground call.
  const Mat4 m = {-0.0F, 0, -1, 0, 0, 1, 0, 0, 1, 0, -0.0F, 0, 10, 5, 20, 1};
  for (std::size_t k = 0; k < 16; ++k) e.set_f32(ef::kMatrix + 4 * k, m[k]);
  record::write_vec3(e, ef::kAttnOffset, {0.0F, 3.0F, 0.0F});

  // No stored matrix: the record's own, with -0 made +0.
  ASSERT_EQ(enemies::follow_ground(game, 0), std::nullopt);
  // Compared as bits, because -0 and +0 are equal as floats and a plain comparison would pass
  // either way.
  EXPECT_EQ(float_bits(e.f32_at(ef::kMatrix)), 0U);
  EXPECT_EQ(float_bits(e.f32_at(ef::kMatrix + 40)), 0U);
  EXPECT_EQ(record::read_vec3(e, ef::kAttnPos), (Vec3{10.0F, 8.0F, 20.0F}));

  // Attached to nothing, the stored matrix is the world matrix.
  ASSERT_EQ(enemies::attach_ground(game, 0), std::nullopt);
  // The local record starts with a word that marks a stored matrix, and the sixteen floats follow
  // from byte 4. Element 13 is the y of the position.
  EXPECT_EQ(game.enemies.local[0].i32_at(0), 1);
  EXPECT_EQ(game.enemies.local[0].f32_at(4 + 4 * 13), 5.0F);
  game.enemies.local[0].set_f32(4 + 4 * 13, 9.0F);  // the ground moved the enemy up
  ASSERT_EQ(enemies::follow_ground(game, 0), std::nullopt);
  EXPECT_EQ(e.f32_at(ef::kPos + 4), 9.0F);
  // The point is computed again from the new height, 9 + 3 = 12, so follow_ground must refresh the
  // points after it moves the matrix.
  EXPECT_EQ(record::read_vec3(e, ef::kAttnPos), (Vec3{10.0F, 12.0F, 20.0F}));

  // A slot past the local table stores nothing.
  game.enemies.local.resize(0);
  EXPECT_EQ(enemies::attach_ground(game, 0), std::nullopt);
  EXPECT_TRUE(game.enemies.local.empty());
}

TEST(EnemyPoints, AnEnemyOnAMovingObjectRidesIt) {
  Game game = tuned_game();
  testkit::CollisionWorldBuilder b;
  testkit::CollisionNodeSpec spec;
  spec.position = {8, 0, 4};
  const std::size_t lift = b.node(spec);
  game.collision.world = b.world();
  EnemyRecord& e = game.enemies.records[0];
  const Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 0, 4, 1};
  for (std::size_t k = 0; k < 16; ++k) e.set_f32(ef::kMatrix + 4 * k, m[k]);
  // Word 0 of the ground record says whether the enemy is attached, and the word at byte 8 is the
  // index of the collision node it stands on.
  game.enemies.ground[0].set_u32(0, 1);
  game.enemies.ground[0].set_u32(8, static_cast<std::uint32_t>(lift));

  // Attaching must come before the lift turns: it stores the enemy relative to the lift, (9, 0, 4)
  // - (8, 0, 4) = (1, 0, 0), and that is what carries over to the new orientation.
  ASSERT_EQ(enemies::attach_ground(game, 0), std::nullopt);
  EXPECT_EQ(game.enemies.local[0].f32_at(4 + 4 * 12), 1.0F);  // one unit along the lift's x
  // The lift turns by 90 degrees about y: its x axis becomes -z.
  game.collision.world.node_orientations.slot_mut(lift) = Mat3{0, 0, -1, 0, 1, 0, 1, 0, 0};
  ASSERT_EQ(enemies::follow_ground(game, 0), std::nullopt);
  // The stored unit along the lift's x now points along -z, so the enemy lands at (8, 0, 4) + (0,
  // 0, -1) = (8, 0, 3). The collision point is the same since its offset is zero.
  EXPECT_EQ(record::read_vec3(e, ef::kPos), (Vec3{8.0F, 0.0F, 3.0F}));
  EXPECT_EQ(record::read_vec3(e, ef::kCollPos), (Vec3{8.0F, 0.0F, 3.0F}));

  // Detached, the stored matrix is taken as the world matrix.
  game.enemies.ground[0].set_u32(0, 0);
  ASSERT_EQ(enemies::follow_ground(game, 0), std::nullopt);
  EXPECT_EQ(record::read_vec3(e, ef::kPos), (Vec3{1.0F, 0.0F, 0.0F}));
}

TEST(EnemyPoints, HitPointKeptForTallEnemiesOnly) {
  struct Case {
    float height;
    bool kept;
  };
  // The limit of 4 is inclusive: 4.0 keeps the point and 3.999 drops it.
  const std::vector<Case> cases = {{4.0F, true}, {9.0F, true}, {3.999F, false}, {0.0F, false}};
  for (const Case& c : cases) {
    Game game = tuned_game();
    game.enemies.records[3].set_f32(ef::kHeight, c.height);
    const std::optional<Vec3> hit = Vec3{1.0F, 2.0F, 3.0F};
    EXPECT_EQ(enemies::hit_point_if_tall(hit, game.enemies.records, 3).has_value(), c.kept)
        << c.height;
  }
}

}  // namespace
}  // namespace zef::core
