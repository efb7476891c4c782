/*
 * Checks what a single enemy decides in a frame: move_logic for one logic number at a time, its
 * helpers turn_facing, walk and near_bomber, and think_enemy, which wraps the logic with sleeping,
 * target changes and fading. Most tests build a chase_game, where player 0 stands ten units ahead
 * along +z unless placed elsewhere, pick a logic with set_logic, set a few record fields, make one
 * call and read the fields back. A step that answers nullopt succeeded; a string names what
 * stopped it. The last part runs sixteen logics together through do_enemies and compares whole
 * Game values.
 */
#include "zef/core/game/enemies/move_logic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "action_fixture.hpp"
#include "movement_fixture.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/enemies/think.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
namespace pf = player_field;
namespace act = enemy_action;
using movement_fixture::chase_game;
using movement_fixture::flat_floor;
using movement_fixture::kMover;
using movement_fixture::movement_game;
using movement_fixture::mover;
using movement_fixture::plain_node;
using movement_fixture::set_logic;

// Heading 0 looks along +z and turns positive towards +x, so a target at (10, 0, 0) lies at this
// heading and one at (0, 0, 10) at heading 0.
constexpr float kHalfPi = 1.5707964F;

// Walls a unit and a half round the origin, facing in.
void boxed(testkit::CollisionWorldBuilder& b) {
  const std::size_t n = plain_node(b);
  // The order of a wall's two end points gives its facing: the wall at z 1.5 runs from +x to -x
  // and so faces the origin. Swapping the points would turn it outwards.
  b.floor(n, -16, -16, 16, 16, 0.0F)
      .wall(n, {1.5F, 0, 1.5F}, {-1.5F, 0, 1.5F}, 6.0F)
      .wall(n, {-1.5F, 0, -1.5F}, {1.5F, 0, -1.5F}, 6.0F)
      .wall(n, {1.5F, 0, -1.5F}, {1.5F, 0, 1.5F}, 6.0F)
      .wall(n, {-1.5F, 0, 1.5F}, {-1.5F, 0, -1.5F}, 6.0F);
}

// A floor walled at 12 units round the origin, the walls facing in.
void boxed_arena(testkit::CollisionWorldBuilder& b) {
  const std::size_t n = plain_node(b);
  // The crowd starts at most 8 units out on either axis, so nobody begins in contact with these
  // walls, and the floor runs 4 units past them.
  b.floor(n, -16, -16, 16, 16, 0.0F)
      .wall(n, {12, 0, 12}, {-12, 0, 12}, 6.0F)
      .wall(n, {-12, 0, -12}, {12, 0, -12}, 6.0F)
      .wall(n, {12, 0, -12}, {12, 0, 12}, 6.0F)
      .wall(n, {-12, 0, 12}, {-12, 0, -12}, 6.0F);
}

// Tells two endings apart: logic 9 comes back as an error carrying its name, while 25, 40 and
// 65518 succeed and free the slot. Each of those gets a fresh game, because a freed mover can't
// serve the next pass.
TEST(MoveLogic, UnsupportedAndRemovingLogics) {
  Game game = chase_game(flat_floor);
  set_logic(game, 9);
  EXPECT_EQ(enemy_ai::move_logic(game, kMover), "move_logic9");
  for (const std::uint16_t logic : {25, 40, 65518}) {
    Game g = chase_game(flat_floor);
    set_logic(g, logic);
    ASSERT_EQ(enemy_ai::move_logic(g, kMover), std::nullopt) << logic;
    EXPECT_EQ(mover(g).i32_at(ef::kState), enemy_state::kFree) << logic;
  }
}

TEST(MoveLogic, AFrameOnlyChangeIsUndoneAtTheEndOfTheFrame) {
  Game game = chase_game(flat_floor);
  set_logic(game, 14);
  // With a score of 8, logic 14 sets kLogic to 0 during the call, although set_logic wrote 14 to
  // all three logic words.
  mover(game).set_f32(ef::kTargetScore, 8.0F);
  ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
  EXPECT_EQ(mover(game).u16_at(ef::kLogic), 0);
  // Closing the frame restores 14 and keeps the 0 that ran in kPrevLogic, so the two words differ
  // when the next frame starts.
  ASSERT_EQ(enemy_ai::end_enemy_frame(game, kMover), std::nullopt);
  EXPECT_EQ(mover(game).u16_at(ef::kLogic), 14);
  EXPECT_EQ(mover(game).u16_at(ef::kPrevLogic), 0);
}

// The fixture's turn value is 0.1 and the facing starts at 0. With one blank elapsed a walking
// enemy may turn 0.1 and a running one 0.3. A wanted angle nearer than that is met exactly, as
// 0.05 shows, and a negative one turns the same distance the other way. Action 31 stands for those
// that don't turn.
TEST(TurnFacing, RunTurnsThreeTimesAsFarAndStartNotAtAll) {
  struct Case {
    std::int32_t action;
    float wanted;
    float facing;
  };
  const std::vector<Case> cases = {
      {act::kWalk, 1.0F, 0.1F}, {act::kRun, 1.0F, 0.3F},    {act::kStart, 1.0F, 0.0F},
      {31, 1.0F, 0.0F},         {act::kWalk, 0.05F, 0.05F}, {act::kWalk, -1.0F, -0.1F},
  };
  for (const Case& c : cases) {
    Game game = chase_game(flat_floor);
    game.globals.vb_elapsed = 1;
    mover(game).set_i32(ef::kAction, c.action);
    const auto f = enemy_ai::turn_facing(game, c.wanted, kMover);
    ASSERT_TRUE(f.has_value());
    EXPECT_FLOAT_EQ(*f, c.facing) << c.action << " " << c.wanted;
  }
}

// The step is the factor times the fixture's frame speed of 0.5, so 1.25 gives 0.625 along +z. The
// first two rows bracket the change of request: 1.2 still walks, 1.25 runs. In the third the boss
// type equals the mover's own type 5, which leaves no step and a ready request.
TEST(Walk, FactorPicksTheRequestAndTheBossDoesNotWalk) {
  struct Case {
    float factor;
    std::int32_t boss_type;
    std::int32_t request;
    float step_z;
  };
  const std::vector<Case> cases = {
      {1.25F, -1, act::kRun, 0.625F}, {1.2F, -1, act::kWalk, 0.6F}, {1.0F, 5, act::kReady, 0.0F}};
  for (const Case& c : cases) {
    Game game = chase_game(flat_floor);
    game.globals.boss_type = c.boss_type;
    mover(game).set_i32(ef::kAction, act::kWalk);
    ASSERT_EQ(enemy_ai::walk(game, c.factor, 0.0F, kMover), std::nullopt);
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), c.request) << c.factor;
    EXPECT_FLOAT_EQ(mover(game).f32_at(ef::kStep + 8), c.step_z) << c.factor;
  }
}

// The mover stands at the origin, so dz is the whole distance. The limit is strict: 9.9 is near,
// 10.0 is not. A running block timer answers false even at 5 units.
TEST(NearBomber, OnlyWithinTenUnitsOfAChargingBomber) {
  struct Case {
    float dz;
    std::int32_t block_timer;
    bool near;
  };
  const std::vector<Case> cases = {{9.9F, 0, true}, {10.0F, 0, false}, {5.0F, 3, false}};
  for (const Case& c : cases) {
    Game game = chase_game(flat_floor);
    EnemyRecord& b = game.enemies.records[2];
    b.set_i32(ef::kState, enemy_state::kActive);
    record::write_vec3(b, ef::kPos, {0.0F, 0.0F, c.dz});
    game.enemies.bomber = 2;
    mover(game).set_i32(ef::kBlockTimer, c.block_timer);
    const auto near = enemy_ai::near_bomber(game, kMover);
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(*near, c.near) << c.dz;
  }
}

// Logic 0 tries the target's heading plus each angoff00 offset in table order: 0, 0.5, -1 and so
// on. In the second case the enemy now heads 0.1 and came from 0, so offset 0 would take it back
// and 0.5 wins. With no free candidate it falls back on the direct heading, but that path reads a
// ninth entry, so a table of eight gives an error only when all are blocked.
TEST(MoveLogic0, FanSearch) {
  struct Case {
    const char* what;
    void (*world)(testkit::CollisionWorldBuilder&);
    float prev_turn;  // heading - prev_heading before the frame
    std::size_t fan;  // angoff00 entries
    std::optional<std::string> error;
    float heading;
  };
  const std::vector<Case> cases = {
      {"the first free candidate", flat_floor, 0.0F, 9, std::nullopt, 0.0F},
      {"not back within 2 degrees of the heading it left", flat_floor, 0.1F, 9, std::nullopt, 0.5F},
      {"all blocked: the direct heading", boxed, 0.0F, 9, std::nullopt, 0.0F},
      {"all blocked with eight entries", boxed, 0.0F, 8, "angoff00 index", 0.0F},
      {"eight entries are enough when one is free", flat_floor, 0.0F, 8, std::nullopt, 0.0F},
  };
  for (const Case& c : cases) {
    Game game = chase_game(c.world);
    game.angoff00.resize(c.fan);
    // A step of 2 units from the origin passes the walls at 1.5, so in the boxed world every
    // direction is blocked. The fixture's 0.5 would stop well short of them.
    game.enemies.frame_speed.assign(kTunedEnemyTypes, 2.0F);
    set_logic(game, 0);
    // The target lies straight ahead (heading 0); the enemy left heading 0.
    mover(game).set_f32(ef::kHeading, c.prev_turn);
    mover(game).set_f32(ef::kPrevHeading, 0.0F);
    const StepError r = enemy_ai::move_logic(game, kMover);
    EXPECT_EQ(r, c.error) << c.what;
    // After an error the heading fields are not part of what is promised, so they go unchecked.
    if (c.error) continue;
    EXPECT_FLOAT_EQ(mover(game).f32_at(ef::kHeading), c.heading) << c.what;
    // The heading held before the call moves into kPrevHeading, which is what the next frame's 2
    // degree rule compares with.
    EXPECT_EQ(mover(game).f32_at(ef::kPrevHeading), c.prev_turn) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), act::kWalk) << c.what;
  }
}

// Logic 1 waits out a block while its aim stays within 6 degrees of the
// heading the block met; only a block by another enemy counts down.
TEST(MoveLogic1, StandsOutABlockUntilItsAimMoves) {
  struct Case {
    const char* what;
    std::int16_t kind;  // 1 a wall, 2 an enemy
    std::int32_t timer;
    float block_heading;
    bool walks;
    bool counts_down;
  };
  // The target is straight ahead, so the aim is 0 and the block heading is also the difference:
  // 0.2 radians is about 11.5 degrees, past the limit of 6. The last row keeps kind 1 with a timer
  // of 0, which shows that the timer, not the kind, marks a block as running.
  const std::vector<Case> cases = {
      {"a wall, the aim unmoved: it stands", 1, 10, 0.0F, false, false},
      {"an enemy, the aim unmoved: it stands and counts down", 2, 10, 0.0F, false, true},
      {"a wall, the aim moved past 6 degrees: it walks", 1, 10, 0.2F, true, false},
      {"no block: it walks", 1, 0, 0.0F, true, false},
  };
  for (const Case& c : cases) {
    Game game = chase_game(flat_floor);
    game.globals.vb_elapsed = 2;
    set_logic(game, 1);
    EnemyRecord& e = mover(game);
    e.set_i16(ef::kBlockKind, c.kind);
    e.set_i32(ef::kBlockTimer, c.timer);
    e.set_f32(ef::kBlockHeading, c.block_heading);
    ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt) << c.what;
    EXPECT_EQ(mover(game).i32_at(ef::kActionRequest) == act::kWalk, c.walks) << c.what;
    const std::int32_t left = mover(game).i32_at(ef::kBlockTimer);
    if (c.walks) {
      // Walking on ends the block at once, so a timer of 10 drops straight to 0.
      EXPECT_EQ(left, 0) << c.what;
    } else {
      // Two blanks have elapsed, so a block by an enemy goes from 10 to 8. One by a wall stays at
      // 10, and only a moved aim ends it.
      EXPECT_EQ(left, c.counts_down ? c.timer - 2 : c.timer) << c.what;
    }
  }
}

// The count rises by one for the blocked frame before it is judged: 9 becomes 10 and the heading
// stays 0, 10 becomes 11 and the enemy turns to the target on +x.
TEST(MoveLogic7, ElevenBlockedProbesTurnStraightAtTheTarget) {
  for (const std::int16_t probes : {9, 10}) {
    Game game = chase_game(boxed, {10.0F, 0.0F, 0.0F});
    game.enemies.frame_speed.assign(kTunedEnemyTypes, 2.0F);
    set_logic(game, 7);
    mover(game).set_i16(ef::kBlockedProbes, probes);
    ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
    EXPECT_EQ(mover(game).i16_at(ef::kBlockedProbes), probes + 1);
    const float heading = mover(game).f32_at(ef::kHeading);
    if (probes == 10) {
      // Exact equality holds because the heading is taken over from direct_heading; the comparison
      // with the computed angle needs a tolerance.
      EXPECT_EQ(heading, game.enemies.direct_heading);
      EXPECT_NEAR(heading, kHalfPi, 1e-3F);
    } else {
      EXPECT_EQ(heading, 0.0F);
    }
  }
}

// A target of -1 means none: the position, facing and request stay at 0 and the call still
// succeeds.
TEST(MoveLogic27, WithoutTargetItStandsStill) {
  Game game = chase_game(flat_floor);
  set_logic(game, 27);
  mover(game).set_i16(ef::kTarget, -1);
  mover(game).set_i32(ef::kGround, 1);
  ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
  EXPECT_EQ(record::read_vec3(mover(game), ef::kPos), (Vec3{0.0F, 0.0F, 0.0F}));
  EXPECT_EQ(mover(game).f32_at(ef::kFacing), 0.0F);
  EXPECT_EQ(mover(game).i32_at(ef::kActionRequest), 0);

  // Once it has a target, logic 27 widens its awareness range from the fixture's 30 to 999999 and
  // hands over to logic 0 in the same call.
  mover(game).set_i16(ef::kTarget, 0);
  ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
  EXPECT_EQ(mover(game).f32_at(ef::kAwareRange), 999999.0F);
  EXPECT_EQ(mover(game).u16_at(ef::kLogic), 0);
}

// The rhythms are 0, 1 and 1.5 ninetieths, all short of two. The error comes after the burst
// length is stored, and nothing rolls it back, so a caller sees both the error and a changed
// record.
TEST(MoveLogic30, ARhythmBelowTwoTrapsAfterStartingTheBurst) {
  for (const float rhythm : {0.0F, 1.0F / 90.0F, 1.5F / 90.0F}) {
    Game game = chase_game(flat_floor);
    game.level_record.set_f32(192, rhythm);
    set_logic(game, 30);
    const StepError r = enemy_ai::move_logic(game, kMover);
    EXPECT_EQ(r, StepError("RandInt(0) trap")) << rhythm;
    const std::int32_t burst = mover(game).i32_at(ef::kBlockTimer);
    // The burst is drawn at random from 20 to 29, so the test pins the range and not a value.
    EXPECT_GE(burst, 20) << rhythm;
    EXPECT_LE(burst, 29) << rhythm;
  }
}

// Four frames that each meet a block make logic 2 give up. It sets both kLogic and kNextLogic to
// 4, so the change lasts past the end of the frame.
TEST(MoveLogic2, FourBlocksTurnItRoundAndHandOverToLogic4) {
  Game game = chase_game(flat_floor);
  set_logic(game, 2);
  mover(game).set_i16(ef::kTarget, -1);
  mover(game).set_i32(ef::kSwitchCount, 100);  // the mover leaves the turn count alone
  for (int turn = 0; turn < 4; ++turn) {
    // The block has to be renewed before every call, since each frame must find a running timer to
    // count another turn.
    mover(game).set_i32(ef::kBlockTimer, 1);
    ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
  }
  const EnemyRecord& e = mover(game);
  EXPECT_EQ(e.u16_at(ef::kLogic), 4);
  EXPECT_EQ(e.u16_at(ef::kNextLogic), 4);
  EXPECT_EQ(e.i32_at(ef::kLogicTimer), 0);
  EXPECT_EQ(e.i32_at(ef::kSwitchCount), 3);  // 4, less the mover's count
  // Half a turn may come out as plus or minus pi, the same direction, so the sign is dropped.
  EXPECT_NEAR(std::fabs(e.f32_at(ef::kHeading)), 3.1415927F, 1e-6F);
}

TEST(MoveLogic5, TurnsAwayFromAWallAhead) {
  const auto wall = [](testkit::CollisionWorldBuilder& b) {
    const std::size_t n = plain_node(b);
    // The wall stands 0.75 ahead. A step of 0.5 plus the radius of 0.5 reaches 1.0, so the way
    // along heading 0 is blocked.
    b.floor(n, -16, -16, 16, 16, 0.0F).wall(n, {4, 0, 0.75F}, {-4, 0, 0.75F}, 6.0F);
  };
  for (const std::int32_t timer : {0, 5}) {
    Game game = chase_game(wall);
    set_logic(game, 5);
    mover(game).set_i32(ef::kBlockTimer, timer);
    ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
    EXPECT_FLOAT_EQ(mover(game).f32_at(ef::kHeading), -kHalfPi) << timer;
    // A timer at 0 starts a new block of 20 blanks, while one already at 5 only loses the blank
    // that elapsed. The turn away from the wall happens in both cases.
    EXPECT_EQ(mover(game).i32_at(ef::kBlockTimer), timer == 0 ? 20 : 4) << timer;
  }
}

// A link names the next lookout by index, and -1 ends the chain. kLogicA holds the lookout being
// walked to.
TEST(MoveLogic15, WalksItsLookoutChain) {
  const auto lookout = [](const Vec3& at, std::int16_t link) {
    return Lookout{.position = at, .angles = {}, .link = link, .column = 0};
  };
  Game game = chase_game(flat_floor);
  set_logic(game, 15);
  mover(game).set_i16(ef::kTarget, -1);
  // All three lie 3 units from the mover. Lookout 0 leads nowhere and is passed over, and of the
  // other two the lower index wins, which puts the heading at +x.
  game.lookouts = {lookout({0, 0, 3}, -1), lookout({3, 0, 0}, 2), lookout({0, 0, -3}, 1)};
  ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
  EXPECT_EQ(mover(game).i32_at(ef::kLogicA), 1) << "ties: the first that leads on";
  EXPECT_NEAR(mover(game).f32_at(ef::kHeading), kHalfPi, 1e-3F);

  struct Case {
    Vec3 at;
    std::int32_t next;
  };
  // Arrival needs less than 1 unit across the floor and less than 4 in height, tested apart: (0.9,
  // 3.9, 0) is slightly more than 4 units away in a straight line and still counts. At exactly 1.0
  // or 4.0 it keeps walking to lookout 1.
  const std::vector<Case> cases = {{{0.9F, 3.9F, 0}, 2}, {{1.0F, 0, 0}, 1}, {{0, 4.0F, 0}, 1}};
  for (const Case& c : cases) {
    Game g = chase_game(flat_floor);
    set_logic(g, 15);
    mover(g).set_i16(ef::kTarget, -1);
    mover(g).set_i16(ef::kLogicStage, 1);
    mover(g).set_i32(ef::kLogicA, 1);
    g.lookouts = {lookout({0, 0, 3}, -1), lookout(c.at, 2), lookout({0, 0, -3}, 1)};
    ASSERT_EQ(enemy_ai::move_logic(g, kMover), std::nullopt);
    EXPECT_EQ(mover(g).i32_at(ef::kLogicA), c.next) << c.at[0] << " " << c.at[1];
  }
  // An index of -1 is refused with an error before it can be used to read the list.
  mover(game).set_i32(ef::kLogicA, -1);
  EXPECT_EQ(enemy_ai::move_logic(game, kMover),
            StepError("move_logic15 without a linked lookout (Lookouts[-1])"));
}

// With kNear at 0 logic 19 clears kAnimRun and touches nothing else. The waiting knock-back of 3
// would move the enemy if the frame went as far as the mover.
TEST(MoveLogic19, AsleepItNeverMoves) {
  Game game = chase_game(flat_floor);
  set_logic(game, 19);
  mover(game).set_u16(ef::kNear, 0);
  mover(game).set_i16(ef::kAnimRun, 1);
  record::write_vec3(mover(game), ef::kKnock, {3.0F, 0.0F, 0.0F});
  const EnemyRecord before = mover(game);
  ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
  // Comparing the whole record catches a write to any other field, which checks on single fields
  // would miss.
  EnemyRecord expected = before;
  expected.set_i16(ef::kAnimRun, 0);
  EXPECT_EQ(mover(game), expected);

  // Coming near wakes it: the stage in kLogicA becomes 1 and the animation runs again.
  mover(game).set_u16(ef::kNear, 1);
  ASSERT_EQ(enemy_ai::move_logic(game, kMover), std::nullopt);
  EXPECT_EQ(mover(game).i32_at(ef::kLogicA), 1);
  EXPECT_EQ(mover(game).i16_at(ef::kAnimRun), 1);
}

// The target distance of 40 exceeds the awareness range of 30, so think_enemy answers true,
// meaning stop here, without running the logic. Setting kNear overrides the distance, and the
// error from logic 9 then proves that the logic ran.
TEST(ThinkEnemy, SleepsBeyondItsRangeUnlessNear) {
  Game game = chase_game(flat_floor);
  set_logic(game, 9);  // would fail if it ran
  EnemyRecord& e = mover(game);
  e.set_f32(ef::kTargetDist, 40.0F);
  e.set_u16(ef::kNear, 0);
  e.set_i16(ef::kSinceHit, 5);
  const auto stop = enemy_ai::think_enemy(game, kMover);
  ASSERT_TRUE(stop.has_value());
  EXPECT_TRUE(*stop);
  // The time since the last hit goes on counting during sleep.
  EXPECT_EQ(mover(game).i16_at(ef::kSinceHit), 5 + game.globals.vb_elapsed);
  mover(game).set_u16(ef::kNear, 1);
  EXPECT_EQ(enemy_ai::think_enemy(game, kMover), std::unexpected(std::string("move_logic9")));
}

// The previous target 2 differs from the present -1, which sets the word at 864 to 0 and the one
// at 868 to 4; both start at 7 so that each write shows.
TEST(ThinkEnemy, TargetChangeResetsTwoWordsAndABossDeathMakesItVanish) {
  Game game = chase_game(flat_floor);
  set_logic(game, 27);
  EnemyRecord& e = mover(game);
  e.set_i16(ef::kPrevTarget, 2);
  e.set_i32(864, 7);
  e.set_i32(868, 7);
  mover(game).set_i16(ef::kTarget, -1);
  auto stop = enemy_ai::think_enemy(game, kMover);
  ASSERT_TRUE(stop.has_value());
  EXPECT_FALSE(*stop);
  EXPECT_EQ(mover(game).i32_at(864), 0);
  EXPECT_EQ(mover(game).i32_at(868), 4);

  // With a boss in the level and its death under way, the enemy is freed and the answer turns to
  // true, so the caller must do no more with it this frame.
  game.globals.boss_type = 3;
  game.extra.boss_is_dying = 1;
  stop = enemy_ai::think_enemy(game, kMover);
  ASSERT_TRUE(stop.has_value());
  EXPECT_TRUE(*stop);
  EXPECT_EQ(mover(game).i32_at(ef::kState), enemy_state::kFree);
}

// The change is the rate times the elapsed blanks, here 32. From 250 it would reach 282, so the
// value stays at 250, the fade goes inactive and the full flag is set. Downwards it stops at 0: 20
// less 32 gives 0, not -12.
TEST(FadeEnemy, MovesTheValueAndReportsFullAt255) {
  struct Case {
    std::int32_t value;
    std::int32_t rate;
    std::int32_t after;
    std::int32_t active;
    std::uint8_t full;
  };
  const std::vector<Case> cases = {
      {0, 16, 32, 1, 0}, {250, 16, 250, 0, 1}, {20, -16, 0, 0, 0}, {0, -16, 0, 0, 0}};
  for (const Case& c : cases) {
    Game game = chase_game(flat_floor);
    game.globals.vb_elapsed = 2;
    game.enemies.alpha[kMover] = c.value;
    enemy_ai::fade_enemy(game, kMover, c.rate);
    EXPECT_EQ(game.enemies.alpha[kMover], c.after) << c.value << " " << c.rate;
    EXPECT_EQ(game.enemies.fade[kMover].i32_at(0), c.active) << c.value << " " << c.rate;
    EXPECT_EQ(game.enemies.fade[kMover].u8_at(8), c.full) << c.value << " " << c.rate;
  }
}

TEST(ThinkEnemy, Type24FadesOutThenIn) {
  Game game = chase_game(flat_floor);
  game.globals.vb_elapsed = 2;
  set_logic(game, 27);
  mover(game).set_i16(ef::kTarget, -1);
  mover(game).set_i32(ef::kType, 24);
  game.enemies.alpha[kMover] = 255;
  ASSERT_TRUE(enemy_ai::think_enemy(game, kMover).has_value());
  // For type 24 this field holds the phase of the fade: above 0 it fades out and runs down, below
  // 0 it fades in and climbs back towards 0.
  const std::int16_t phase = mover(game).i16_at(ef::kTouchDelay);
  EXPECT_GE(phase, 60);
  EXPECT_LE(phase, 119);
  // The fade runs at 16 a blank, so two blanks take 255 to 223.
  EXPECT_EQ(game.enemies.alpha[kMover], 223);
  // An odd phase runs below 0 and turns into a fading-in phase.
  for (int n = 0; n < 1000 && mover(game).i16_at(ef::kTouchDelay) >= 0; ++n) {
    // Phases are random and an even one lands on 0 without going below, so it may take several
    // before one turns negative. The bound of 1000 keeps the loop finite.
    ASSERT_TRUE(enemy_ai::think_enemy(game, kMover).has_value());
  }
  const std::int16_t in = mover(game).i16_at(ef::kTouchDelay);
  ASSERT_LT(in, 0);
  EXPECT_GE(in, -119);
  // Alpha needs 8 frames to fall from 255 at 32 a frame, far fewer than the shortest phase of 60
  // lasts, so it has long been at 0.
  EXPECT_EQ(game.enemies.alpha[kMover], 0);
  ASSERT_TRUE(enemy_ai::think_enemy(game, kMover).has_value());
  EXPECT_EQ(game.enemies.alpha[kMover], 32);
  EXPECT_EQ(mover(game).i16_at(ef::kTouchDelay), in + 2);

  // A hit action cancels the phase, and the alpha of 32 is back at 0 within the same frame.
  mover(game).set_i32(ef::kAction, act::kHit1);
  ASSERT_TRUE(enemy_ai::think_enemy(game, kMover).has_value());
  EXPECT_EQ(mover(game).i16_at(ef::kTouchDelay), 0);
  EXPECT_EQ(game.enemies.alpha[kMover], 0);
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// Enemies of several logics chasing two players round a walled floor.
Game crowd_game() {
  Game game = chase_game(boxed_arena, {6.0F, 0.0F, 6.0F});
  PlayerRecord& p = game.players[1];
  p.set_i32(pf::kPlayState, 1);
  record::write_vec3(p, pf::kTranslation, {-8.0F, 0.0F, -4.0F});
  record::write_vec3(p, pf::kCentre, {-8.0F, 1.0F, -4.0F});
  game.enemies.tables.speed.assign(kTunedEnemyTypes, 0.1F);
  game.level_record.set_f32(176, 1.0F);
  game.level_record.set_f32(192, 1.0F);
  game.rand_seed = 12345;
  game.angoff07 = {0.3F, 0.35F, 0.4F, 0.45F, 0.5F, 0.55F, 0.6F, 0.65F};
  game.offset_step5 = {0.2F, -0.4F, 0.6F, -0.8F, 1.0F, -1.2F, 1.4F, -1.6F,
                       0.3F, -0.5F, 0.7F, -0.9F, 1.1F, -1.3F, 1.5F, -1.7F};
  // Logic 24 joins through the bomber check while the bomber charges.
  const std::uint16_t logics[] = {0, 2, 5, 7, 14, 19, 30, 3, 16, 17, 18, 23, 26, 28, 29, 31};
  for (std::size_t k = 0; k < std::size(logics); ++k) {
    EnemyRecord& e = game.enemies.records[k];
    // Copying slot 0 carries over its type, size, matrix and tables set by the fixture. Later
    // passes copy a slot 0 already changed by the first pass, so whatever differs between enemies
    // has to be written after this line.
    e = mover(game);
    // Seven enemies stand at z -2 from x -6 to 6, the other nine at z 4 from x -8 to 8. Neighbours
    // are 2 units apart with radii of 0.5, so none overlap at the start.
    const bool front = k < 7;
    const Vec3 at{
        front ? -6.0F + 2.0F * static_cast<float>(k) : -8.0F + 2.0F * static_cast<float>(k - 7),
        0.0F, front ? -2.0F : 4.0F};
    record::write_vec3(e, ef::kPos, at);
    record::write_vec3(e, ef::kCollPos, {at[0], 1.0F, at[2]});
    e.set_u16(ef::kLogic, logics[k]);
    e.set_u16(ef::kNextLogic, logics[k]);
    // None of the listed logics is 99, so every enemy starts with a previous logic unlike its own.
    e.set_u16(ef::kPrevLogic, 99);
    // They start unaware and without a target, so the run also covers finding the players.
    e.set_u16(ef::kAware, 0);
    e.set_i16(ef::kTarget, -1);
    e.set_i32(ef::kReaimPeriod, 8);
    e.set_i32(ef::kLogicD, k % 3 == 0 ? 1 : -1);
    e.set_f32(ef::kThrowRate, 1.0F);
    if (!front) e.set_f32(ef::kViewAngle, 3.2F);
    // Every third model lacks a few clips, so the fallbacks run too.
    if (k % 3 == 1) {
      action_fixture::give_clips(game, k, act::kStart, {9, 11, 14, 24, 27, 32});
    } else {
      action_fixture::give_clips(game, k, act::kStart);
    }
  }
  game.effects.tables.enemy_missiles.assign(3 * 34, MissileRow{});  // no models: no shots
  return game;
}

// Plays n ticks. The function returns void because ASSERT needs that, and a failed one leaves only
// this helper.
void run_ticks(Game& game, int n) {
  for (int t = 0; t < n; ++t) {
    // The grid is rebuilt from the present positions before the enemies search it; otherwise they
    // would collide with where the others stood a tick ago.
    ASSERT_EQ(enemies::dyn_grid(game), std::nullopt);
    ASSERT_EQ(enemy_ai::do_enemies(game, nullptr), std::nullopt) << "tick " << t;
    game.frame_count += 1;
    game.globals.atime += movement_fixture::kSpf;
  }
}

// One game runs 300 and 300 ticks, its twin 600 in one go, and a copy taken halfway runs the last
// 300. Equal results show that everything a tick depends on is held in Game, including the random
// seed, so copying it is enough to save and resume.
TEST(MoveLogic, ATickSequenceDependsOnTheGameAlone) {
  Game a = crowd_game();
  Game b = crowd_game();
  run_ticks(a, 300);
  Game fork = a;
  run_ticks(a, 300);
  run_ticks(b, 600);
  run_ticks(fork, 300);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == fork);
  // Guards against an empty pass: games in which nothing happened would be equal too, so the seed
  // and the first enemy must have moved.
  EXPECT_NE(a.rand_seed, 12345U);
  EXPECT_NE(record::read_vec3(a.enemies.records[0], ef::kPos), (Vec3{-6.0F, 0.0F, -2.0F}));
  // The attacks landed: strikes were counted and the players fell.
  int strikes = 0;
  for (const EnemyRecord& e : a.enemies.records) strikes += e.u16_at(ef::kTouchCount);
  EXPECT_GT(strikes, 0);
  EXPECT_EQ(a.players[0].i32_at(pf::kPlayState), 8);
}

}  // namespace
}  // namespace zef::core
