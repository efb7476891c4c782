/*
 * Checks how select_target picks a player for one enemy, and how choose_side and step_forward use
 * the result or the heading. The choice runs on a score, the distance plus what crowding adds, and
 * leaves its outcome in the enemy record and in the crowd fields of the chosen player. Because
 * those player fields carry over, an earlier enemy's choice can change a later one's. The frame
 * count decides which slots may choose again, so tests set it to suit the slot they call.
 */
#include "zef/core/game/enemies/targeting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace pf = player_field;

// Byte offsets into the player record: an i32 count of the enemies on that player, then the f32
// they add to its score.
constexpr std::size_t kCrowdCount = 2368;
constexpr std::size_t kCrowdScore = 2372;
// Slightly more than pi. A heading is at most pi either way, so an enemy facing 0 has nobody
// outside its cone.
constexpr float kAllRound = 3.1590462F;

// Enemies at the origin with awareness range 30, radius 1, seeing all round;
// the tick counter chooses for slot 0.
Game target_game() {
  Game game = testkit::GameBuilder().build();
  // With -1 nobody holds the tag, which would otherwise override the ordinary choice.
  game.globals.it = -1;
  // (0 ^ 8) & 7 is 0, which makes this a choosing tick for slot 0.
  game.frame_count = 8;
  for (EnemyRecord& e : game.enemies.records) {
    e.set_i32(ef::kState, enemy_state::kActive);
    e.set_i32(ef::kType, 5);
    e.set_f32(ef::kRadius, 1.0F);
    e.set_f32(ef::kAwareRange, 30.0F);
    e.set_f32(ef::kViewAngle, kAllRound);
    e.set_i16(ef::kTarget, -1);
  }
  return game;
}

void put_player(Game& game, std::size_t row, const Vec3& centre) {
  PlayerRecord& p = game.players[row];
  // Play state 1 is in play. The tests use 2 for a player who no longer counts.
  p.set_i32(pf::kPlayState, 1);
  record::write_vec3(p, pf::kCentre, centre);
  record::write_vec3(p, pf::kTranslation, centre);
}

std::int16_t target_of(const Game& game, std::size_t slot) {
  return game.enemies.records[slot].i16_at(ef::kTarget);
}

TEST(SelectTarget, NearestInRangeWinsTiesGoToTheLowerPlayer) {
  Game game = target_game();
  put_player(game, 3, {0.0F, 0.0F, 8.0F});
  put_player(game, 1, {0.0F, 0.0F, -8.0F});
  put_player(game, 0, {40.0F, 0.0F, 0.0F});  // out of range
  ASSERT_EQ(enemy_ai::select_target(game, 0), std::nullopt);
  const EnemyRecord& e = game.enemies.records[0];
  EXPECT_EQ(target_of(game, 0), 1);
  EXPECT_EQ(e.f32_at(ef::kTargetDist), 8.0F);
  EXPECT_EQ(e.f32_at(ef::kTargetScore), 8.0F);
  EXPECT_EQ(e.u16_at(ef::kAware), 1);
  EXPECT_EQ(game.players[1].i32_at(kCrowdCount), 1);
  // One enemy's weight on its target. It is what lifts a distance of 10 to a score of 12 in the
  // crowding test below.
  EXPECT_EQ(game.players[1].f32_at(kCrowdScore), 2.0F);
}

// For slot 2, tick 1 gives 3 and tick 3 gives 1, so target 3 stays although player 0 is nearer.
// Ticks 10 and 2 give 0 and choose again. In the last case the tick says keep, but player 3 is out
// of play, which forces a new choice.
TEST(SelectTarget, KeepsItsTargetSevenTicksInEight) {
  struct Case {
    std::uint32_t tick;
    bool kept_in_play;
    std::int16_t target;
  };
  // Slot 2 re-chooses when (2 ^ tick) & 7 is 0.
  const std::vector<Case> cases = {
      {1, true, 3}, {3, true, 3}, {10, true, 0}, {2, true, 0}, {1, false, 0}};
  for (const Case& c : cases) {
    Game game = target_game();
    game.frame_count = c.tick;
    put_player(game, 0, {0.0F, 0.0F, 5.0F});
    put_player(game, 3, {0.0F, 0.0F, 20.0F});
    if (!c.kept_in_play) game.players[3].set_i32(pf::kPlayState, 2);
    EnemyRecord& e = game.enemies.records[2];
    e.set_i16(ef::kTarget, 3);
    e.set_f32(ef::kTargetDist, 20.0F);
    ASSERT_EQ(enemy_ai::select_target(game, 2), std::nullopt);
    EXPECT_EQ(target_of(game, 2), c.target) << "tick " << c.tick;
  }
}

TEST(SelectTarget, TheTagHolderIsTargetedAtAnyDistance) {
  Game game = target_game();
  // Much nearer than player 2, so an ordinary choice would take player 0 and the expected 2 can
  // come only from the tag.
  put_player(game, 0, {0.0F, 0.0F, 5.0F});
  put_player(game, 2, {0.0F, 0.0F, 50.0F});
  game.globals.it = 2;
  EnemyRecord& e = game.enemies.records[0];
  e.set_i16(ef::kTarget, 0);
  ASSERT_EQ(enemy_ai::select_target(game, 0), std::nullopt);
  EXPECT_EQ(target_of(game, 0), 2);
  EXPECT_EQ(e.i16_at(ef::kPrevTarget), 0);
  EXPECT_EQ(e.f32_at(ef::kTargetDist), 50.0F);
  EXPECT_EQ(e.u16_at(ef::kAware), 0);  // beyond the awareness range: not counted
  EXPECT_EQ(game.players[2].i32_at(kCrowdCount), 0);

  // An untargetable tag holder leaves the ordinary choice.
  game.players[2].set_u32(pf::kFlags, 0x4);
  ASSERT_EQ(enemy_ai::select_target(game, 0), std::nullopt);
  EXPECT_EQ(target_of(game, 0), 0);
}

// With radius 1 the limit is 5, so player 0 scores 10 + 2 = 12 and loses to 11.5. With radius 3
// the limit is 15, the crowd is ignored, and 10 beats 11.5.
TEST(SelectTarget, CrowdingCountsOnlyBeyondFiveRadii) {
  struct Case {
    float radius;
    std::int16_t second;  // the second enemy's choice
  };
  // Player 0 at 10, player 1 at 11.5: the first enemy takes player 0 and
  // makes it score 12 for enemies more than five radii away.
  const std::vector<Case> cases = {{1.0F, 1}, {3.0F, 0}};
  for (const Case& c : cases) {
    Game game = target_game();
    game.frame_count = 0;
    put_player(game, 0, {0.0F, 0.0F, 10.0F});
    put_player(game, 1, {0.0F, 0.0F, -11.5F});
    game.enemies.records[1].set_f32(ef::kRadius, c.radius);
    ASSERT_EQ(enemy_ai::select_target(game, 0), std::nullopt);
    ASSERT_EQ(target_of(game, 0), 0);
    // (1 ^ 1) & 7 is 0, so the second enemy gets its choosing tick.
    game.frame_count = 1;
    ASSERT_EQ(enemy_ai::select_target(game, 1), std::nullopt);
    EXPECT_EQ(target_of(game, 1), c.second) << "radius " << c.radius;
  }
}

TEST(SelectTarget, TheConeIsNotWrappedAcrossPi) {
  Game game = target_game();
  EnemyRecord& e = game.enemies.records[0];
  e.set_f32(ef::kFacing, 3.0F);
  e.set_f32(ef::kViewAngle, 0.5F);
  // Heading -3.0, 0.28 from the facing across the seam; then heading 2.8.
  put_player(game, 0, {10.0F * std::sin(-3.0F), 0.0F, 10.0F * std::cos(-3.0F)});
  // The plain difference to the first player is 6.0, outside the cone of 0.5, and to this one 0.2,
  // inside it. The first is nearer and would win if the angle were wrapped.
  put_player(game, 1, {12.0F * std::sin(2.8F), 0.0F, 12.0F * std::cos(2.8F)});
  ASSERT_EQ(enemy_ai::select_target(game, 0), std::nullopt);
  EXPECT_EQ(target_of(game, 0), 1);
}

TEST(SelectTarget, TheDrainerRecordsTheProtectedPlayerItLeaves) {
  Game game = target_game();
  game.enemies.records[0].set_i32(ef::kType, 30);
  put_player(game, 0, {0.0F, 0.0F, 5.0F});
  put_player(game, 2, {0.0F, 0.0F, 3.0F});
  put_player(game, 1, {0.0F, 0.0F, 20.0F});
  game.players[0].set_u8(pf::kResistanceByte2, 0x8);
  game.players[2].set_u8(pf::kResistanceByte2, 0x8);
  ASSERT_EQ(enemy_ai::select_target(game, 0), std::nullopt);
  EXPECT_EQ(target_of(game, 0), 1);
  // Both protected players are passed over, and the one recorded is player 2 at 3.0, not player 0
  // at 5.0.
  EXPECT_EQ(game.enemies.records[0].i32_at(ef::kLogicD), 2);
}

// Slot 1 has no choosing tick at frame 8, yet the target goes, as nobody is in play. The old
// target moves to kPrevTarget, and 100000 stands for no distance.
TEST(SelectTarget, NoPlayerInPlayForgetsEverything) {
  Game game = target_game();
  EnemyRecord& e = game.enemies.records[1];
  e.set_u16(ef::kAware, 1);
  e.set_i16(ef::kTarget, 2);
  e.set_f32(ef::kTargetDist, 4.0F);
  ASSERT_EQ(enemy_ai::select_target(game, 1), std::nullopt);
  EXPECT_EQ(e.u16_at(ef::kAware), 0);
  EXPECT_EQ(target_of(game, 1), -1);
  EXPECT_EQ(e.i16_at(ef::kPrevTarget), 2);
  EXPECT_EQ(e.f32_at(ef::kTargetDist), 100000.0F);
  EXPECT_EQ(e.f32_at(ef::kTargetScore), 100000.0F);
}

// The players mirror each other in x, so only the choice of player decides the sign: -1 towards
// -x, 1 towards +x.
TEST(ChooseSide, ProbesTowardsTheTargetOrPlayerZero) {
  Game game = target_game();
  put_player(game, 0, {-10.0F, 0.0F, 10.0F});
  put_player(game, 1, {10.0F, 0.0F, 10.0F});
  EnemyRecord& e = game.enemies.records[0];
  auto side = enemy_ai::choose_side(game, 0);
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(*side, -1);  // no target: player 0, to the left
  e.set_i16(ef::kTarget, 1);
  side = enemy_ai::choose_side(game, 0);
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(*side, 1);
}

TEST(StepForward, AddsTheTypesStepAlongTheHeading) {
  Game game = target_game();
  // Indexed by enemy type. Type 5 is the last entry, so type 9 below falls outside and must give
  // an error.
  game.enemies.frame_speed = {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 2.0F};
  EnemyRecord& e = game.enemies.records[0];
  e.set_f32(ef::kHeading, 0.0F);
  // No heading has this value, so the 0.0 afterwards shows that the call stored the heading.
  e.set_f32(ef::kHeadingCache + 8, -999.9F);
  record::write_vec3(e, ef::kStep, {1.0F, 0.5F, 1.0F});
  ASSERT_EQ(enemy_ai::step_forward(game, 1.5F, 0), std::nullopt);
  // The step is added to what was there: 1.0 + 1.5 * 2.0 = 4.0 in z, with x and y untouched.
  EXPECT_EQ(record::read_vec3(e, ef::kStep), (Vec3{1.0F, 0.5F, 4.0F}));
  EXPECT_EQ(e.f32_at(ef::kHeadingCache + 8), 0.0F);
  e.set_i32(ef::kType, 9);
  EXPECT_EQ(enemy_ai::step_forward(game, 1.0F, 0), "enemy type 9 table");
}

}  // namespace
}  // namespace zef::core
