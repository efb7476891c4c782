/*
 * Checks the step that carries an enemy through the world, move_enemy, and how it reacts to a
 * player, another enemy or a critter in the way. Tests take the small world of movement_game, add
 * others with put_player and put_enemy, write a step or a knock-back into the mover's record, call
 * once and read the record back. When the way is blocked the move is undone, and a handler chosen
 * by the logic number sets the side and the block timer; blocked_logic0 is also called directly.
 */
#include "zef/core/game/enemies/mover.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "movement_fixture.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace pf = player_field;
namespace act = enemy_action;
using movement_fixture::flat_floor;
using movement_fixture::kMover;
using movement_fixture::movement_game;
using movement_fixture::mover;
using movement_fixture::set_step;

// Slot 0 is the mover, so contacts show up as 1 in its record and as 0 in this one.
constexpr std::size_t kOther = 1;

// Puts a player in play with its feet on the floor: the centre keeps the given height, the
// translation gets y 0. Both reaches are set because the fixture leaves them alone.
void put_player(Game& game, std::size_t row, const Vec3& centre) {
  PlayerRecord& p = game.players[row];
  p.set_i32(pf::kPlayState, 1);
  record::write_vec3(p, pf::kCentre, centre);
  record::write_vec3(p, pf::kTranslation, {centre[0], 0.0F, centre[2]});
  p.set_f32(pf::kReach, 0.5F);
  p.set_f32(pf::kReach2, 1.0F);
}

void put_enemy(Game& game, std::size_t slot, const Vec3& at) {
  EnemyRecord& e = game.enemies.records[slot];
  e.set_i32(ef::kState, enemy_state::kActive);
  e.set_i32(ef::kType, 5);
  e.set_f32(ef::kRadius, 0.5F);
  e.set_f32(ef::kHeight, 1.0F);
  record::write_vec3(e, ef::kPos, at);
  record::write_vec3(e, ef::kCollPos, {at[0], at[1] + 1.0F, at[2]});
  // Enemies find one another through this grid, so it is rebuilt after the positions are written.
  // Changing kPos or kCollPos later would call for another rebuild.
  ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
}

// The step of 0.5 brings the mover within reach of the player at x 0.8. When near, it is put back
// to 0 and the touch is recorded. With kNear at 0 the player is ignored and the same step goes
// through to 0.5.
TEST(MoveEnemy, TouchesItsNearestPlayerOnlyWhenNear) {
  for (const std::uint16_t near : {1, 0}) {
    Game game = movement_game(flat_floor);
    put_player(game, 0, {0.8F, 1.0F, 0.0F});
    mover(game).set_i16(ef::kTarget, 0);
    mover(game).set_u16(ef::kNear, near);
    set_step(game, {0.5F, 0.0F, 0.0F});
    ASSERT_EQ(enemy_ai::move_enemy(game, kMover), std::nullopt);
    const EnemyRecord& e = mover(game);
    if (near != 0) {
      EXPECT_EQ(e.i32_at(ef::kContactPlayer), 0);
      EXPECT_EQ(e.f32_at(ef::kPos), 0.0F) << "the move is undone";
      EXPECT_EQ(e.u16_at(ef::kMoved), 0);
      EXPECT_EQ(e.i16_at(ef::kStruckPlayer), 0) << "the touch effect ran";
      EXPECT_EQ(e.i32_at(ef::kActionRequest), 12);
      EXPECT_EQ(e.i32_at(ef::kSide), -1);
    } else {
      EXPECT_EQ(e.i32_at(ef::kContactPlayer), -1);
      EXPECT_EQ(e.f32_at(ef::kPos), 0.5F);
      EXPECT_EQ(e.u16_at(ef::kMoved), 1);
    }
  }
}

TEST(MoveEnemy, KnockedBackEnemyHandsOnHalfItsMomentum) {
  struct Case {
    const char* what;
    std::int32_t action;
    Vec3 knock;
    float power;
    float pos_after;
    Vec3 other_knock;
    Vec3 other_step;
  };
  const std::vector<Case> cases = {
      {"pushing",
       act::kHit1,
       {2.0F, 0.0F, 0.0F},
       900.0F,
       1.0F,
       {3.0F, 0.0F, 0.0F},
       {0.5F, 0.0F, 0.0F}},
      {"power 1.0 does not push",
       act::kHit1,
       {2.0F, 0.0F, 0.0F},
       1.0F,
       0.0F,
       {2.0F, 0.0F, 0.0F},
       {0.0F, 0.0F, 3.0F}},
  };
  for (const Case& c : cases) {
    Game game = movement_game(flat_floor);
    game.globals.spf = 0.5F;  // the step is half the knock-back
    put_enemy(game, kOther, {1.5F, 0.0F, 0.0F});
    EnemyRecord& o = game.enemies.records[kOther];
    record::write_vec3(o, ef::kKnock, {2.0F, 0.0F, 0.0F});
    record::write_vec3(o, ef::kStep, {0.0F, 0.0F, 3.0F});
    EnemyRecord& e = mover(game);
    e.set_i32(ef::kAction, c.action);
    record::write_vec3(e, ef::kKnock, c.knock);
    e.set_f32(ef::kKnockPower, c.power);
    record::write_vec3(e, ef::kStep, {0.2F, 0.0F, 0.2F});  // cancelled by the hit action
    ASSERT_EQ(enemy_ai::move_enemy(game, kMover), std::nullopt) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kContactEnemy), 1) << c.what;
    EXPECT_EQ(mover(game).i16_at(ef::kBlockKind), 2) << c.what;
    EXPECT_FLOAT_EQ(mover(game).f32_at(ef::kPos), c.pos_after) << c.what;
    // Contact is recorded on both sides, whether or not the push succeeds.
    EXPECT_EQ(o.i32_at(ef::kContactEnemy), 0) << c.what;
    EXPECT_EQ(record::read_vec3(o, ef::kKnock), c.other_knock) << c.what;
    EXPECT_EQ(record::read_vec3(o, ef::kStep), c.other_step) << c.what;
  }
}

// Each logic answers a block in its own way. Logic 0 takes the side rule's -1 and waits 60 blanks,
// logic 5 keeps its side and waits 20, and logic 7 waits 15, keeping a side of 1 but replacing a
// 4.
TEST(MoveEnemy, EnemyInTheWayStopsAndChoosesASide) {
  struct Case {
    std::uint16_t logic;
    std::int32_t side_before;
    std::int32_t side;
    std::int32_t timer;
  };
  // The other enemy lies ahead along +x, a little to -z: the side rule says -1.
  const std::vector<Case> cases = {{0, 1, -1, 60}, {5, 1, 1, 20}, {7, 4, -1, 15}, {7, 1, 1, 15}};
  for (const Case& c : cases) {
    Game game = movement_game(flat_floor);
    put_enemy(game, kOther, {1.0F, 0.0F, -0.2F});
    EnemyRecord& e = mover(game);
    e.set_u16(ef::kLogic, c.logic);
    e.set_i32(ef::kSide, c.side_before);
    e.set_i32(ef::kActionRequest, act::kWalk);
    set_step(game, {0.5F, 0.0F, 0.0F});
    ASSERT_EQ(enemy_ai::move_enemy(game, kMover), std::nullopt) << c.logic;
    EXPECT_EQ(mover(game).f32_at(ef::kPos), 0.0F) << c.logic;
    EXPECT_EQ(mover(game).i32_at(ef::kSide), c.side) << c.logic;
    EXPECT_EQ(mover(game).i32_at(ef::kBlockTimer), c.timer) << c.logic;
    // Only the wait of 60 swaps the walk for a ready stance; the shorter ones leave the request as
    // it was.
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), c.timer >= 60 ? act::kReady : act::kWalk)
        << c.logic;
  }
  Game game = movement_game(flat_floor);
  put_enemy(game, kOther, {1.0F, 0.0F, -0.2F});
  mover(game).set_u16(ef::kLogic, 8);
  set_step(game, {0.5F, 0.0F, 0.0F});
  // A logic without a handler for blocks reports an error by number instead of passing silently.
  EXPECT_EQ(enemy_ai::move_enemy(game, kMover), "blocked handler for logic 8");
}

TEST(MoveEnemy, CritterInTheWayStartsATwentyBlankBlock) {
  Game game = movement_game(flat_floor);
  game.critters.table.emplace_back(CritterInstance{});
  mover(game).set_u16(ef::kLogic, 0);
  set_step(game, {0.5F, 0.0F, 0.0F});
  // Stands in for the critter search and reports a strike on critter 2 whatever it is asked, so
  // the test needs no critter geometry.
  const auto critter = [](Game&, float, const Vec3&, const Vec3&, std::int32_t,
                          std::optional<std::int16_t>, std::optional<std::size_t>)
      -> std::expected<std::optional<critter_hits::CritterStrike>, std::string> {
    return critter_hits::CritterStrike{.critter = 2, .point = {}};
  };
  ASSERT_EQ(enemy_ai::move_enemy_with(game, kMover, critter), std::nullopt);
  // Bit 0x10000 marks the contact as a critter and the low bits hold its index, which keeps
  // critter 2 apart from enemy slot 2.
  EXPECT_EQ(mover(game).i32_at(ef::kContactEnemy), 0x10002);
  // Logic 0 waits 20 blanks for a critter, against the 60 it waits for an enemy.
  EXPECT_EQ(mover(game).i32_at(ef::kBlockTimer), 20);
  EXPECT_EQ(mover(game).f32_at(ef::kPos), 0.0F);
  EXPECT_EQ(mover(game).i16_at(ef::kBlockKind), 2);
}

// The mover has no step, so each call adds its one elapsed blank to the idle count. Past 60 a walk
// request is turned into ready.
TEST(MoveEnemy, IdleCountStopsWalkingAndWraps) {
  struct Case {
    const char* what;
    std::int16_t idle;
    std::int32_t action;
    std::uint16_t logic;
    std::int32_t type;
    std::int16_t idle_after;
    std::int32_t request;
  };
  // The limit lies between 60 and 61. Logic 18 and type 29 keep their request although the count
  // still climbs. From 180 the next blank wraps to 0, so the walk is let through again for another
  // 60 blanks, and a hit action resets the count at once.
  const std::vector<Case> cases = {
      {"60 blanks", 59, act::kReady, 5, 5, 60, act::kWalk},
      {"61 blanks", 60, act::kReady, 5, 5, 61, act::kReady},
      {"walking in place", 60, act::kWalk, 5, 5, 61, act::kReady},
      {"the bomber walks on", 60, act::kReady, 18, 5, 61, act::kWalk},
      {"type 29 walks on", 60, act::kReady, 5, 29, 61, act::kWalk},
      {"wraps after 180", 180, act::kReady, 5, 5, 0, act::kWalk},
      {"a hit action is not idle", 100, act::kHit1, 5, 5, 0, act::kWalk},
  };
  for (const Case& c : cases) {
    Game game = movement_game(flat_floor);
    EnemyRecord& e = mover(game);
    e.set_i32(ef::kGround, 1);
    e.set_i16(ef::kIdleCount, c.idle);
    e.set_i32(ef::kAction, c.action);
    e.set_i32(ef::kActionRequest, act::kWalk);
    e.set_u16(ef::kLogic, c.logic);
    e.set_i32(ef::kType, c.type);
    ASSERT_EQ(enemy_ai::move_enemy(game, kMover), std::nullopt) << c.what;
    EXPECT_EQ(mover(game).i16_at(ef::kIdleCount), c.idle_after) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), c.request) << c.what;
  }
}

// The first eight calls leave the side alone and set a wait of 5. The ninth changes it from -2 to
// 4, the opposite sign and twice the size, and takes the direct heading of 0.75.
TEST(BlockedHandlers, Logic0FlipsAfterNineBlocksAndHeadsStraightOnAtThree) {
  Game game = movement_game(flat_floor);
  EnemyRecord& e = mover(game);
  e.set_i32(ef::kSide, -2);
  game.enemies.direct_heading = 0.75F;
  for (int n = 0; n < 8; ++n) enemy_ai::blocked_logic0(game, kMover);
  EXPECT_EQ(e.i32_at(ef::kSide), -2);
  EXPECT_EQ(e.i32_at(ef::kBlockTimer), 5);
  enemy_ai::blocked_logic0(game, kMover);
  EXPECT_EQ(e.i32_at(ef::kSide), 4);
  EXPECT_EQ(e.f32_at(ef::kHeading), 0.75F);
  e.set_i32(ef::kBlockTimer, 0);
  e.set_i32(ef::kActionRequest, act::kRun);
  // With the side now at 4 the tenth block no longer tries to get round: it waits 60 blanks and
  // turns the run request into ready.
  enemy_ai::blocked_logic0(game, kMover);
  EXPECT_EQ(e.i32_at(ef::kBlockTimer), 60);
  EXPECT_EQ(e.i32_at(ef::kActionRequest), act::kReady);
}

}  // namespace
}  // namespace zef::core
