/*
 * Drives enemy_ai::move_logic one call at a time for the enemy in slot 0 and checks what the
 * standoff logics ask for, what they count and whether they move. A test builds its game with
 * standoff_game, overrides the few fields its case turns on, makes the call and reads the record
 * back through mover. The call answers nullopt on success and a text on failure, so that is
 * checked before the fields are. An action asked for in kActionRequest is not yet the one playing,
 * so tests set kAction by hand where a logic waits for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "movement_fixture.hpp"
#include "zef/core/game/enemies/action_machine.hpp"
#include "zef/core/game/enemies/move_logic.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace a = enemy_ai::action;
using movement_fixture::chase_game;
using movement_fixture::flat_floor;
using movement_fixture::mover;
using movement_fixture::set_logic;

// Must equal the position chase_game gives the mover, because moved() compares with it exactly.
constexpr Vec3 kStart{0.0F, 0.0F, 0.0F};

// The mover on logic `logic`, standing ready, its delay run out, its target
// at `dist` within an awareness range of `range`.
Game standoff_game(std::uint16_t logic, float dist, float range = 30.0F) {
  Game game = chase_game(flat_floor);
  // Plus and minus of one size sit side by side, first 0.5 to 2.0, then 0.25 to 1.75.
  game.offset_step5 = {0.5F,  -0.5F,  1.0F,  -1.0F,  1.5F,  -1.5F,  2.0F,  -2.0F,
                       0.25F, -0.25F, 0.75F, -0.75F, 1.25F, -1.25F, 1.75F, -1.75F};
  set_logic(game, logic);
  EnemyRecord& e = mover(game);
  e.set_i32(ef::kAction, a::kReady);
  e.set_f32(ef::kTargetDist, dist);
  // The default of 30 covers the distances used with it, 6.0 to 18.5. Logic16 passes 5 so that its
  // fractions of the range come out as 3.0 and 4.0.
  e.set_f32(ef::kAwareRange, range);
  return game;
}

// Tells only that some coordinate changed. Tests that care about the direction read z, the float 8
// bytes into kPos.
bool moved(Game& game) {
  return record::read_vec3(mover(game), ef::kPos) != kStart;
}

// One call of a logic that keeps a mode in kLogicA. The mode before matters as much as the
// distance, since a mode starts at one limit and ends at another.
struct ModeCase {
  const char* what;
  float dist;
  std::int32_t mode_before;
  std::int32_t mode_after;
  std::int32_t request;
};

// nextafter gives the very next float above 3.0 and 4.0, which pins both limits as inclusive:
// exactly 3.0 backs off, one float more throws.
TEST(Logic16, BacksOffWithinSixTenthsOfTheRangeUntilPastEightTenths) {
  // Range 5: backing off starts at 3.0 and ends past 4.0.
  const std::vector<ModeCase> cases = {
      {"at 0.6 of the range it starts backing off", 3.0F, 0, 1, a::kRunAttack1},
      {"beyond 0.6 it throws", std::nextafter(3.0F, 4.0F), 0, 0, a::kThrow1},
      {"at 0.8 it keeps backing off", 4.0F, 1, 1, a::kRunAttack1},
      {"beyond 0.8 it stops and throws", std::nextafter(4.0F, 5.0F), 1, 0, a::kThrow1},
  };
  for (const ModeCase& c : cases) {
    Game game = standoff_game(16, c.dist, 5.0F);
    mover(game).set_i32(ef::kLogicA, c.mode_before);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kLogicA), c.mode_after) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), c.request) << c.what;
  }
}

TEST(Logic16, BacksAwayOnlyOnceItsRunAttackPlays) {
  for (const std::int32_t action : {a::kReady, a::kRunAttack1}) {
    Game game = standoff_game(16, 2.0F, 5.0F);
    mover(game).set_i32(ef::kAction, action);
    mover(game).set_i32(ef::kLogicA, 1);
    // At 2.0 the distance alone would keep the mode going, so the expected end can come only from
    // the block timer together with the used-up count.
    mover(game).set_i32(ef::kBlockTimer, 5);
    mover(game).set_i32(ef::kLogicC, 9);  // the walk-around offsets used up
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
    EXPECT_EQ(mover(game).i32_at(ef::kLogicA), 0) << "the used-up offsets end the mode";
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), a::kThrow1);
  }
  // The same distance with the block timer at 0 keeps the mode. The request is the same for both
  // actions, but the position changes only once the run attack is the action playing, so asking
  // comes before moving.
  for (const std::int32_t action : {a::kReady, a::kRunAttack1}) {
    Game game = standoff_game(16, 2.0F, 5.0F);
    mover(game).set_i32(ef::kAction, action);
    mover(game).set_i32(ef::kLogicA, 1);
    mover(game).set_i32(ef::kBlockTimer, 0);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), a::kRunAttack1);
    EXPECT_EQ(moved(game), action == a::kRunAttack1) << action;
    if (action == a::kRunAttack1) {
      // Away from the target at +z, still facing it.
      EXPECT_LT(mover(game).f32_at(ef::kPos + 8), 0.0F);
    }
  }
}

// Mode 0 holds, 1 backs off and 2 closes in. Each mode ends 2.0 beyond the limit that started it:
// backing off starts at 8.0 and lasts to 10.0, closing in starts past 18.0 and lasts until 16.0.
// The gap keeps an enemy near a limit from changing its mind on each call.
TEST(Logic29, KeepsTheMiddleDistance) {
  const std::vector<ModeCase> cases = {
      {"at 8.0 it starts backing off", 8.0F, 0, 1, a::kWalk},
      {"at 18.0 it holds and attacks", 18.0F, 0, 0, a::kAttack1},
      {"beyond 18.0 it closes in", 18.5F, 0, 2, a::kWalk},
      {"backing off goes on to 10.0", 10.0F, 1, 1, a::kWalk},
      {"backing off ends past 10.0", 10.5F, 1, 0, a::kAttack1},
      {"closing in ends at 16.0", 16.0F, 2, 0, a::kAttack1},
      {"closing in goes on past 16.0", 16.5F, 2, 2, a::kWalk},
  };
  for (const ModeCase& c : cases) {
    Game game = standoff_game(29, c.dist);
    mover(game).set_i32(ef::kLogicA, c.mode_before);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kLogicA), c.mode_after) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), c.request) << c.what;
  }
}

TEST(Logic28, AlternatesItsAttacksAndChasesWhenClose) {
  struct Case {
    std::int32_t count;
    std::uint16_t variant;
    std::int32_t request;
  };
  // Count 0 gives the first attack and count 1 the second, which variant 3 swaps for kAttack3. The
  // count goes up with the request, so the next call takes the other turn.
  for (const Case& c :
       {Case{0, 0, a::kAttack1}, Case{1, 0, a::kAttack2}, Case{1, 3, a::kAttack3}}) {
    Game game = standoff_game(28, 12.0F);
    mover(game).set_i32(ef::kLogicD, c.count);
    mover(game).set_u16(ef::kVariant, c.variant);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), c.request) << c.count << " " << c.variant;
    EXPECT_EQ(mover(game).i32_at(ef::kLogicD), c.count + 1);
    EXPECT_FALSE(moved(game));
  }
  Game game = standoff_game(28, 6.0F);
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  // The change is written to the record, so calls after this one run logic 7 and not 28.
  EXPECT_EQ(mover(game).u16_at(ef::kLogic), 7) << "within 6.0 it chases as logic 7";
}

TEST(Logic17, ThrowsFromWhereItStands) {
  Game game = standoff_game(17, 12.0F);
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), a::kThrow1);
  EXPECT_FALSE(moved(game));
  // Still waiting: the delay counts down, nothing is asked.
  Game waiting = standoff_game(17, 12.0F);
  // kLogicB holds the delay, and one call takes one blank off it, 5 to 4. Until it has run out the
  // request stays at kReady.
  mover(waiting).set_i32(ef::kLogicB, 5);
  ASSERT_EQ(enemy_ai::move_logic(waiting, 0), std::nullopt);
  EXPECT_EQ(mover(waiting).i32_at(ef::kActionRequest), a::kReady);
  EXPECT_EQ(mover(waiting).i32_at(ef::kLogicB), 4);
}

// The call adds its own blank before testing: 239 becomes 240 and explodes, 238 becomes 239 and
// does not.
TEST(Logic18, TheBomberBlowsUpAfter240BlanksOfCharging) {
  for (const auto& [charged, explodes] : {std::pair{239, true}, std::pair{238, false}}) {
    Game game = standoff_game(18, 12.0F);
    // Names slot 0 as the bomber, so that -1 afterwards shows the explosion cleared it.
    game.enemies.bomber = 0;
    EnemyRecord& e = mover(game);
    e.set_i16(ef::kLogicStage, 2);
    e.set_i32(ef::kLogicB, charged);
    e.set_i32(ef::kAction, a::kRun);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt) << charged;
    EXPECT_EQ(mover(game).i32_at(ef::kState) == enemy_state::kDying, explodes) << charged;
    EXPECT_EQ(game.enemies.bomber, explodes ? -1 : 0) << charged;
  }
}

// The four calls share one game and build on each other: stage 0 sees the target, stage 1 winds
// up, stage 2 charges, and losing the target ends it. Reordering them breaks the later checks.
TEST(Logic18, TheBomberWaitsWindsUpAndWandersWithoutATarget) {
  Game game = standoff_game(18, 12.0F);
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  EXPECT_EQ(mover(game).i16_at(ef::kLogicStage), 1) << "its target came within range";
  EXPECT_EQ(mover(game).i32_at(ef::kLogicA), 60);

  // Cuts the wind-up of 60 to its last blank, so that a single call finishes it.
  mover(game).set_i32(ef::kLogicA, 1);
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), a::kReadyToWalk);

  mover(game).set_i32(ef::kAction, a::kRun);
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  EXPECT_EQ(mover(game).i16_at(ef::kLogicStage), 2) << "running, it charges";
  // The call that enters the charge already counts one blank towards the 240.
  EXPECT_EQ(mover(game).i32_at(ef::kLogicB), 1);
  EXPECT_TRUE(moved(game));

  mover(game).set_i16(ef::kTarget, -1);
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  EXPECT_EQ(mover(game).u16_at(ef::kLogic), 5) << "without a target it wanders";
  // Losing the target in mid-charge must not set the bomb off.
  EXPECT_EQ(mover(game).i32_at(ef::kState), enemy_state::kActive);
}

TEST(Logic18, TouchingAPlayerBlowsTheBomberUp) {
  for (const std::int16_t stage : {0, 1, 2}) {
    Game game = standoff_game(18, 12.0F);
    game.enemies.bomber = 0;
    // Player 0 in the bomber's way: the mover reports the touch.
    record::write_vec3(game.players[0], player_field::kTranslation, {0.0F, 0.0F, 0.3F});
    record::write_vec3(game.players[0], player_field::kCentre, {0.0F, 1.0F, 0.3F});
    game.players[0].set_f32(player_field::kReach, 1.0F);
    game.players[0].set_f32(player_field::kReach2, 2.0F);
    mover(game).set_i16(ef::kLogicStage, stage);
    mover(game).set_i32(ef::kContactPlayer, 0);
    mover(game).set_i32(ef::kAction, stage == 2 ? a::kRun : a::kReady);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt) << stage;
    // Confirms the touch is still on record, as the dying state below would otherwise prove
    // nothing about touching.
    ASSERT_EQ(mover(game).i32_at(ef::kContactPlayer), 0) << stage;
    EXPECT_EQ(mover(game).i32_at(ef::kState), enemy_state::kDying) << stage;
    EXPECT_EQ(game.enemies.bomber, -1) << stage;
  }
}

TEST(Logic24, RunsFromTheBomber) {
  Game game = standoff_game(24, 12.0F);
  mover(game).set_i32(ef::kAction, a::kRun);
  // Logic 24 has nothing to run from here and reports that as an error instead of standing still.
  EXPECT_EQ(enemy_ai::move_logic(game, 0), "move_logic24 without a bomber");

  game.enemies.bomber = 1;
  EnemyRecord& b = game.enemies.records[1];
  b.set_i32(ef::kState, enemy_state::kActive);
  record::write_vec3(b, ef::kPos, {0.0F, 0.0F, 3.0F});
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  EXPECT_LT(mover(game).f32_at(ef::kPos + 8), 0.0F) << "away from the bomber at +z";
  // Heading 0 points along +z, so straight away is pi. The sign is dropped because pi and -pi are
  // the same direction.
  EXPECT_NEAR(std::fabs(mover(game).f32_at(ef::kHeading)), 3.1415927F, 1e-5F);
}

TEST(Logic31, CreepsWhileWaitingExceptInStart) {
  for (const std::int32_t action : {a::kReady, a::kStart}) {
    Game game = standoff_game(31, 12.0F);
    mover(game).set_i32(ef::kAction, action);
    mover(game).set_i32(ef::kLogicB, 5);
    // Starts from a walk request so that kReady afterwards is known to have been written by the
    // call. In kStart that is all that happens: no step, and the delay stays at 5.
    mover(game).set_i32(ef::kActionRequest, a::kWalk);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt) << action;
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), a::kReady) << action;
    EXPECT_EQ(moved(game), action != a::kStart) << action;
    EXPECT_EQ(mover(game).i32_at(ef::kLogicB), action == a::kStart ? 5 : 4) << action;
  }
}

TEST(Logic31, AttacksByDistanceAndNamesItsStrike) {
  for (const auto& [dist, request] :
       {std::pair{10.0F, a::kAttack1}, std::pair{10.5F, a::kAttack3}}) {
    Game game = standoff_game(31, dist);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), request) << dist;
  }
  // During the blow the logic itself names the struck player: 0 at 7.5, nobody at 8.0. The field
  // starts at -1 so that a hit on player 0 shows.
  for (const auto& [dist, struck] : {std::pair{7.5F, 0}, std::pair{8.0F, -1}}) {
    Game game = standoff_game(31, dist);
    mover(game).set_i32(ef::kAction, a::kAttack1R);
    mover(game).set_i16(ef::kStruckPlayer, -1);
    ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
    EXPECT_EQ(mover(game).i16_at(ef::kStruckPlayer), struck) << dist;
    // Checks only a lower bound for the new delay.
    EXPECT_GE(mover(game).i32_at(ef::kLogicB), 30);
    EXPECT_TRUE(moved(game)) << "it steps in with the blow";
  }
}

// kLogicD holds the player to flee from, -1 for none. Awareness is looked at first: the aware
// enemy chases although it has player 0 to flee, and the other two cases need kAware cleared.
TEST(Logic3, FleesAtNineTenthsOfAWalkAndChasesWhenAware) {
  Game aware = standoff_game(3, 12.0F);
  aware.enemies.records[0].set_i32(ef::kLogicD, 0);
  ASSERT_EQ(enemy_ai::move_logic(aware, 0), std::nullopt);
  EXPECT_EQ(mover(aware).u16_at(ef::kLogic), 0) << "an aware enemy with a target chases";

  Game game = standoff_game(3, 12.0F);
  mover(game).set_i32(ef::kAction, a::kWalk);
  mover(game).set_u16(ef::kAware, 0);
  mover(game).set_i32(ef::kLogicD, 0);
  ASSERT_EQ(enemy_ai::move_logic(game, 0), std::nullopt);
  EXPECT_EQ(mover(game).u16_at(ef::kLogic), 3);
  // A walk is a step of 0.5 (the frame speed); fleeing takes 0.9 of it,
  // away from player 0 at +z.
  EXPECT_NEAR(mover(game).f32_at(ef::kPos + 8), -0.45F, 1e-5F);

  Game lost = standoff_game(3, 12.0F);
  mover(lost).set_u16(ef::kAware, 0);
  mover(lost).set_i32(ef::kLogicD, -1);
  ASSERT_EQ(enemy_ai::move_logic(lost, 0), std::nullopt);
  EXPECT_EQ(mover(lost).u16_at(ef::kLogic), 5) << "with no one to flee it wanders";
}

}  // namespace
}  // namespace zef::core
