/*
 * Runs the per-tick player motion in a small prepared world and checks what it leaves in the
 * player record. Most tests set the stick, the motion code or some fields of a MotionWorld,
 * replace single ops, call tick() and then read the position, facing, request code or meters;
 * tick() gives an error text when the step fails. The checks cover walking, falling, knock-back,
 * turning, the choice of request, and contact with enemies and other players. The last test drives
 * whole frames from pad input and checks that two equal starts give equal games.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "motion_fixture.hpp"
#include "zef/core/game/collision/player_collision.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/game/players/update.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

using namespace motion_test;

constexpr float kHalfPi = 1.5707964F;
// Radians per second. In a tick of 1/60 s this allows 0.2618 radians, or 15 degrees.
constexpr float kTurnRate = 15.707963F;

// Compares each component by itself and names the failing one by its index. The default tolerance
// suits single-tick results; sums over several steps pass a wider one.
void expect_near(const Vec3& got, const Vec3& want, const char* what, float within = 1e-6F) {
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], want[k], within) << what << " [" << k << "]";
}

bool moved_flag(const PlayerRecord& p) {
  return (p.u16_at(pf::kMotionBits) & motion_bit::kMoved) != 0;
}

TEST(MotionStep, AStickPushMovesAlongTheCameraRelativeAngleWithinTheStepLimit) {
  struct Case {
    const char* what;
    float angle;
    float magnitude;
    float stick_factor;
    float step_multiplier;
    Vec3 d;
  };
  // The camera's yaw is pi: stick angle 0 walks along -z, -pi/2 along +x.
  // One tick walks v x 6 x 1/60 x the step factor; the limit is 1.5 x 6 / 60.
  const std::vector<Case> cases = {
      {"full stick", 0.0F, 1.0F, 1.0F, 1.0F, {0, 0, -0.1F}},
      {"half stick to the side", -kHalfPi, 0.5F, 1.0F, 1.0F, {0.05F, 0, 0}},
      {"stick-speed factor", 0.0F, 1.0F, 0.5F, 1.0F, {0, 0, -0.05F}},
      {"step factor clamped at the limit", 0.0F, 1.0F, 1.0F, 2.0F, {0, 0, -0.15F}},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.request = 8;
    w.stick(c.angle, c.magnitude);
    w.player().set_f32(mf::kStickFactor, c.stick_factor);
    w.player().set_f32(mf::kStepMultiplier, c.step_multiplier);
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    expect_near(w.displacement(), c.d, c.what);
    expect_near(w.position(), c.d, c.what);
    EXPECT_TRUE(moved_flag(w.player())) << c.what;
    // The recorded request stays 8 in each case: the clamp and the speed factors change the step
    // and not the request.
    EXPECT_EQ(w.player().i32_at(pf::kRequestCode), 8) << c.what;
  }
  MotionWorld clamped;
  clamped.request = 8;
  clamped.stick(0.0F, 1.0F);
  clamped.player().set_f32(mf::kStepMultiplier, 2.0F);
  ASSERT_EQ(clamped.tick(), std::nullopt);
  // The limit is built with the same emulated multiplications as the motion code, so that it can
  // be compared for equality. An ordinary float product may round differently in the last bit.
  const float limit = *ps2fpu::mul(*ps2fpu::mul(kWalk, kSpf), 1.5F);
  EXPECT_EQ(clamped.displacement()[2], -limit);
}

TEST(MotionStep, AFallDropsAtMostSixteenUnitsASecondAndLandsExactlyOnTheFloor) {
  MotionWorld w;
  w.place({0, 1.0F, 0});
  // Clears the recorded floor and puts its height far below, so the floor values checked at the
  // end must have been found during the fall.
  w.player().set_i32(pf::kFloorObject, 0);
  w.player().set_f32(pf::kFloorHeight, -100.0F);
  w.player().set_u32(pf::kHitFlags, player_collision::kAirborne);
  float y = 1.0F;
  int ticks = 0;
  // The tick bound ends the loop if the player never reaches the floor. Three ticks bring the
  // height from 1.0 to 0.2, and the fourth has to stop at 0 instead of going on to -0.0667.
  while (y > 0.0F && ticks < 10) {
    ASSERT_EQ(w.tick(), std::nullopt);
    const float now = w.position()[1];
    EXPECT_GE(now, y - 16.0F * kSpf - 1e-6F) << "tick " << ticks;
    y = now;
    ++ticks;
  }
  EXPECT_EQ(ticks, 4);  // 1.0 at 0.2667 a tick
  EXPECT_EQ(w.position()[1], 0.0F);
  EXPECT_EQ(w.player().f32_at(pf::kFloorHeight), 0.0F);
  EXPECT_EQ(w.player().i32_at(pf::kFloorObject), 1);
  // A further tick on the ground must neither sink the player nor lift it.
  ASSERT_EQ(w.tick(), std::nullopt);
  EXPECT_EQ(w.position()[1], 0.0F);
}

TEST(MotionStep, ARiderOfAMovingObjectIsRecordedAndNotDropped) {
  struct Case {
    const char* what;
    std::uint32_t node_flags;
    ObjectParent parent;
  };
  // The two floors differ in bit 0x1000 of the node flags. With it the floor object is recorded as
  // the player's parent, without it the parent stays empty; walking and height come out the same.
  const std::vector<Case> cases = {
      {"moving object", 0x1008, {1, 0}},
      {"static floor", 0x8, {}},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.game.collision.world.node_flags[0] = c.node_flags;
    w.request = 8;
    w.stick(0.0F, 1.0F);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_EQ(w.game.player_state.object_parents[0], c.parent) << c.what;
    EXPECT_EQ(w.position()[1], 0.0F) << c.what;
    EXPECT_NEAR(w.position()[2], -0.3F, 1e-5F) << c.what;
  }
}

TEST(MotionStep, ABrokenMatrixOrAPlayerAtTheWorldBottomIsPlacedBeforeMoving) {
  struct Case {
    const char* what;
    bool nan;
    float y;
    std::vector<std::string> calls;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The order of the calls matters. A broken matrix is replaced before the request is worked out,
  // while a player at the bottom is placed after it. In both cases the walk of 0.1 then starts
  // from the new place, so z goes from 5 to 4.9.
  const std::vector<Case> cases = {
      {"NaN in the rotation", true, 0.0F, {"place", "request"}},
      {"at the world bottom", false, -100.0F, {"request", "place"}},
      {"neither", false, 0.0F, {"request"}},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.request = 8;
    w.stick(0.0F, 1.0F);
    w.place({0, c.y, 0});
    // Offset 20 is element 5 of the matrix, which lies in its rotation part.
    if (c.nan) w.player().set_f32(pf::kMatrix + 20, nan);
    w.ops.control_request = [&w](Game&, std::size_t, float) {
      w.calls.push_back("request");
      return w.request;
    };
    w.ops.get_player_pos = [&w](Game& game, std::size_t row, bool joining) -> StepError {
      EXPECT_FALSE(joining);
      w.calls.push_back("place");
      PlayerRecord& p = game.players[row];
      // The replacement has to rewrite the whole matrix, as the real placement would otherwise
      // leave the NaN in place for the move that follows.
      for (std::size_t k = 0; k < 16; ++k) p.set_f32(pf::kMatrix + 4 * k, kIdentity4[k]);
      record::write_vec3(p, pf::kTranslation, {5, 0, 5});
      record::write_vec3(p, pf::kCentre, {5, 1, 5});
      return std::nullopt;
    };
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_EQ(w.calls, c.calls) << c.what;
    if (c.calls.size() == 2) expect_near(w.position(), {5, 0, 4.9F}, c.what);
  }
  // An error from the placement ends the tick and comes back unchanged.
  MotionWorld failing;
  failing.player().set_f32(pf::kMatrix, nan);
  failing.ops.get_player_pos = [](Game&, std::size_t, bool) -> StepError { return "no spot"; };
  EXPECT_EQ(failing.tick(), "no spot");
}

TEST(MotionStep, TheQuestItemChaseNeedsTheBossCritter) {
  MotionWorld w;
  w.game.globals.quest_item_state = 2;
  // Both errors are checked before the valid setup: first no critter is named, then a number
  // beyond the table.
  EXPECT_EQ(w.tick(), "QuestItemState 2 without BossCritInst");
  w.game.extra.boss_crit_inst = 3;
  EXPECT_EQ(w.tick(), "BossCritInst 3 names no critter");
  // The critter number counts from one, so 3 names index 2.
  w.game.critters.table.resize(3);
  w.game.critters.table[2] = CritterInstance{};
  record::write_vec3(w.game.critters.table[2]->record, 64, {-4, 0, 0});
  // The bare critter has no set: the body contacts leave it out.
  w.ops.contact.attack_critters = [](Game&, float, const Vec3&, const Vec3&, std::int32_t,
                                     std::optional<std::int16_t>, std::optional<std::size_t>)
      -> std::expected<std::optional<critter_hits::CritterStrike>, std::string> {
    return std::nullopt;
  };
  w.request = 8;
  w.stick(0.0F, 1.0F);
  ASSERT_EQ(w.tick(), std::nullopt);
  // The player turns toward the critter and does not walk.
  EXPECT_EQ(w.position(), (Vec3{0, 0, 0}));
  // The critter lies toward -x, a quarter turn away, and one tick covers the capped 0.2618 of it.
  EXPECT_NEAR(w.player().f32_at(pf::kAngles + 4), -kSpf * kTurnRate, 1e-6F);
}

TEST(MotionStep, AKnockBackAgainstTheWantedDirectionCancelsTheOwnSpeed) {
  struct Case {
    const char* what;
    Vec3 knock;  // units per second
    Vec3 d;
  };
  // The player walks along -z at 0.1 a tick.
  const std::vector<Case> cases = {
      {"straight against", {0, 0, 6}, {0, 0, 0.1F}},
      {"across", {6, 0, 0}, {0.1F, 0, -0.1F}},
      {"too weak to cancel", {0, 0, 1.2F}, {0, 0, -0.08F}},
      {"upward part kept within the limit", {0, 60, 6}, {0, 0.15F, 0.1F}},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.request = 8;
    w.stick(0.0F, 1.0F);
    record::write_vec3(w.player(), pf::kKnockBack, c.knock);
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    expect_near(w.displacement(), c.d, c.what);
    // The knock-back loses a third every tick.
    expect_near(record::read_vec3(w.player(), pf::kKnockBack),
                {c.knock[0] * 0.667F, c.knock[1] * 0.667F, c.knock[2] * 0.667F}, c.what, 1e-5F);
  }
}

TEST(MotionStep, TheKnockBackDecaysEvenWhenItCannotMoveThePlayer) {
  MotionWorld w;
  // A partner move (group 12) cannot be pushed.
  w.player().set_i32(pf::kMotion, 88);
  w.player().set_i32(pf::kMotionGroup, 12);
  record::write_vec3(w.player(), pf::kKnockBack, {0, 0, 3});
  for (int i = 0; i < 2; ++i) ASSERT_EQ(w.tick(), std::nullopt);
  // Two ticks take 3.0 to about 1.335. The decay must not depend on the push having moved the
  // player, or the knock-back would wait at full strength until the partner move ends.
  EXPECT_NEAR(w.player().f32_at(pf::kKnockBack + 8), 3.0F * 0.667F * 0.667F, 1e-6F);
  EXPECT_EQ(w.position(), (Vec3{0, 0, 0}));
  EXPECT_FALSE(moved_flag(w.player()));
}

TEST(MotionStep, ABounceTurnsByThreeEighthsAndBlocksBouncesForTenTicks) {
  MotionWorld w;
  w.player().set_i32(pf::kMotion, 137);
  // The replaced camera test answers 5 on each tick, which makes the dash bounce without a wall or
  // an enemy in the world.
  w.ops.trial_camera = [](Game&, std::size_t, Vec3&, bool) {
    return std::expected<std::int32_t, std::string>(5);
  };
  ASSERT_EQ(w.tick(), std::nullopt);
  const float bounced = w.player().f32_at(pf::kFacingYaw);
  // Three eighths of a turn from facing 0 is 3 pi / 4.
  EXPECT_NEAR(bounced, 2.3561947F, 1e-7F);
  EXPECT_EQ(w.player().f32_at(pf::kAngles + 4), bounced);
  EXPECT_EQ(w.player().i16_at(pf::kBounceCooldown), 10);
  // The forward vector is rebuilt in the same tick; its x is the sine of the new yaw.
  EXPECT_NEAR(w.player().f32_at(pf::kForward), std::sin(bounced), 1e-5F);
  // The camera still sends the dash back, but the cooldown turns normally.
  w.player().set_i16(pf::kBounceCooldown, 9);
  ASSERT_EQ(w.tick(), std::nullopt);
  EXPECT_EQ(w.player().i16_at(pf::kBounceCooldown), 9);
  EXPECT_NEAR(w.player().f32_at(pf::kAngles + 4), bounced, 1e-6F);
  // A wall bounce needs the wall's normal.
  MotionWorld walls;
  walls.ops.request_motion = [](Game&, std::size_t, MotionRequest&) { return StepError{}; };
  MotionStep s;
  // Calls the stage directly so that the bounce can be set without a normal. The stage must then
  // give an error instead of reflecting off an unset direction.
  s.bounce = 2;
  EXPECT_EQ(pmotion::action_stage(walls.game, 0, s, walls.ops),
            "team-move wall bounce without a normal");
}

TEST(MotionStep, TurningIsCappedAtTheTurnRatePerTick) {
  struct Case {
    const char* what;
    float right_angle;    // the wanted facing is pi + this
    std::int32_t motion;  // the code left this tick sets the turn-rate multiplier
    std::int32_t request;
    float yaw;
    float stored;
  };
  const float cap = kSpf * kTurnRate;
  // The wanted facing is pi plus the stick angle: -pi/2 gives a quarter turn one way, +pi/2 gives
  // 3 pi / 2, which is a quarter turn the other way, and -3.1 gives 0.0416, less than the cap of
  // 0.2618. Motion 128 halves the cap. With request 34 the body still turns by the cap, but the
  // stored facing takes the full pi/2.
  const std::vector<Case> cases = {
      {"far left", -kHalfPi, 0, 1, cap, cap},
      {"far right, half rate", kHalfPi, 128, 1, -cap * 0.5F, -cap * 0.5F},
      {"within the cap", -3.1F, 0, 1, 0.04159265F, 0.04159265F},
      {"request 34 keeps the wanted facing", -kHalfPi, 0, 34, cap, kHalfPi},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.pad().set_f32(pad_word::kAngle2, c.right_angle);
    w.pad().set_f32(pad_word::kMagnitude2, 1.0F);
    w.player().set_i32(pf::kMotion, c.motion);
    w.ops.request_motion = [&c](Game&, std::size_t, MotionRequest& m) -> StepError {
      m.request = c.request;
      return std::nullopt;
    };
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_NEAR(w.player().f32_at(pf::kAngles + 4), c.yaw, 1e-6F) << c.what;
    EXPECT_NEAR(w.player().f32_at(pf::kFacingYaw), c.stored, 1e-6F) << c.what;
    // Turning on the spot counts as having moved, even with no step taken.
    EXPECT_TRUE(moved_flag(w.player())) << c.what;
  }
}

TEST(MotionStep, ASlowedIdlePlayerGetsRequest32AndStaysPut) {
  struct Case {
    const char* what;
    std::int32_t request;
    float slowed_until;
    std::int32_t recorded;
    bool moves;
  };
  // The end times 11 and 9 lie on either side of the game's clock. The slow state replaces the
  // idle request 1 with 32 and holds the player although the stick is pushed; a walking player
  // keeps request 8 and moves.
  const std::vector<Case> cases = {
      {"slowed and idle", 1, 11.0F, 32, false},
      {"slow state over", 1, 9.0F, 1, true},
      {"slowed but walking", 8, 11.0F, 8, true},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.request = c.request;
    w.stick(0.0F, 1.0F);
    w.player().set_f32(mf::kSlowedUntil, c.slowed_until);
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_EQ(w.player().i32_at(pf::kRequestCode), c.recorded) << c.what;
    EXPECT_EQ(w.position() != (Vec3{0, 0, 0}), c.moves) << c.what;
  }
}

TEST(MotionStep, StaggerMotionsKeepTheirRequestsAndOnlyMotion130NeedsASmallHitCode) {
  struct Case {
    std::int32_t motion;
    std::uint32_t hit_flags;  // 0x10 knock-back 10, 0x40 from behind 21, 0x80 flinch 2
    Vec3 push;
    std::int32_t recorded;
  };
  // Motion 131 gives 36 for both hit kinds. Motion 130 follows the hit code: code 21 gives 35 and
  // the small code 2 gives 34. Motion 133 gives 34 even with code 21.
  const std::vector<Case> cases = {
      {131, 0x10, {0, 0, 1}, 36},  {131, 0x40, {0, 0, -1}, 36}, {133, 0x40, {0, 0, -1}, 34},
      {130, 0x40, {0, 0, -1}, 35}, {130, 0x80, {}, 34},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.player().set_i32(pf::kMotion, c.motion);
    w.player().set_u32(pf::kHitFlags, c.hit_flags);
    w.player().set_f32(damage_field::kAccumulator, 5.0F);
    record::write_vec3(w.player(), contact_field::kHitVector, c.push);
    ASSERT_EQ(w.tick(), std::nullopt) << c.motion;
    EXPECT_EQ(w.player().i32_at(pf::kRequestCode), c.recorded)
        << c.motion << " flags " << c.hit_flags;
  }
}

TEST(MotionStep, TheTurboMeterDrainsInTurboAndRefillsUpToExactly100) {
  struct Case {
    const char* what;
    std::int32_t motion;
    std::uint32_t aux_levels;
    float meter;
    float after;
    std::vector<std::uint32_t> helps;
  };
  // One tick drains 0.333, or adds 0.033, or 0.25 with bit 0x10 of aux_levels. So 0.1 would fall
  // below 0 and 99.99 would pass 100, and both must stop at the end of the range. Help 111 belongs
  // to a partly filled meter and 110 to a full one, while below 40 and during turbo none is shown.
  const std::vector<Case> cases = {
      {"turbo drains 20 a second", 8, 0, 50.0F, 50.0F - 20.0F * kSpf, {}},
      {"drained to 0, not below", 8, 0, 0.1F, 0.0F, {}},
      {"refills 2 a second", 0, 0, 50.0F, 50.0F + 2.0F * kSpf, {111}},
      {"refills 15 a second with the fast refill", 0, 0x10, 50.0F, 50.0F + 15.0F * kSpf, {111}},
      {"stops at 100", 0, 0, 99.99F, 100.0F, {110}},
      {"stays at 100", 0, 0, 100.0F, 100.0F, {110}},
      {"below 40 no hint", 0, 0, 30.0F, 30.0F + 2.0F * kSpf, {}},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.player().set_i32(pf::kMotion, c.motion);
    w.player().set_f32(pf::kTurbo, c.meter);
    w.game.globals.aux_levels = c.aux_levels;
    w.game.globals.num_visible_enemies = 15;
    w.game.globals.num_active_players = 2;
    std::vector<std::uint32_t> helps;
    w.ops.new_help_at_player = [&helps](Game&, std::uint32_t help, std::uint64_t) {
      helps.push_back(help);
    };
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_NEAR(w.player().f32_at(pf::kTurbo), c.after, 2e-5F) << c.what;
    EXPECT_EQ(helps, c.helps) << c.what;
  }
  // The table's tolerance would accept a value just short of 100, so the full meter is checked
  // again for equality.
  MotionWorld full;
  full.player().set_f32(pf::kTurbo, 99.99F);
  ASSERT_EQ(full.tick(), std::nullopt);
  EXPECT_EQ(full.player().f32_at(pf::kTurbo), 100.0F);
}

TEST(MotionStep, RunningStaysAWalkForItsFirstTenthOfASecondWithoutABoss) {
  struct Case {
    const char* what;
    std::int32_t request;
    float timer;
    std::int32_t boss_type;
    std::int32_t recorded;
    float timer_after;
  };
  // Request 13 is recorded as 8 while the timer is below 0.1 and boss_type is -1. The timer still
  // counts during that time, which is what lets the run begin; a standing player sets it back to
  // 0.
  const std::vector<Case> cases = {
      {"run starting", 13, 0.0F, -1, 8, kSpf},
      {"run under way", 13, 0.1F, -1, 13, 0.1F + kSpf},
      {"run starting with a boss", 13, 0.0F, 3, 13, kSpf},
      {"walking counts on", 8, 0.05F, -1, 8, 0.05F + kSpf},
      {"standing clears", 1, 0.5F, -1, 1, 0.0F},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.request = c.request;
    w.stick(0.0F, 1.0F);
    w.game.globals.boss_type = c.boss_type;
    w.player().set_f32(mf::kRunTimer, c.timer);
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_EQ(w.player().i32_at(pf::kRequestCode), c.recorded) << c.what;
    EXPECT_NEAR(w.player().f32_at(mf::kRunTimer), c.timer_after, 1e-6F) << c.what;
  }
}

TEST(MotionStep, TheBossesDeathGivesTheVictoryRequest) {
  struct Case {
    const char* what;
    std::int32_t boss_index;
    std::int32_t good_wizard;
    std::uint16_t bits;
    std::int32_t recorded;
  };
  // Each later case changes one condition of the first, and each change alone is enough to keep
  // request 8.
  const std::vector<Case> cases = {
      {"boss dead", 0, 0, 0, 28},
      {"no boss index", -1, 0, 0, 8},
      {"good wizard done", 0, 2, 0, 8},
      {"kept out by flag bit 11", 0, 0, motion_bit::kNoVictory, 8},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.request = 8;
    w.game.globals.boss_type = 0;
    w.game.globals.boss_index = c.boss_index;
    w.game.globals.good_wizard = c.good_wizard;
    w.game.globals.boss_is_dead = 1;
    w.player().set_u16(pf::kMotionBits, c.bits);
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_EQ(w.player().i32_at(pf::kRequestCode), c.recorded) << c.what;
  }
}

TEST(MotionStep, TramplingAType30EnemyDamagesItAndSoundsOnlyTheFirstTime) {
  MotionWorld w;
  EnemyRecord& e = w.game.enemies.records[3];
  e.set_i32(enemy_field::kState, 1);
  e.set_i32(0, 30);
  e.set_i16(538, 2);
  e.set_f32(enemy_field::kRadius, 0.5F);
  record::write_vec3(e, 96, {0, 1, 4});
  // Bit 19 of the resistance word is the ability that makes trampling possible; the second world
  // below leaves it out.
  w.player().set_u32(pf::kResistance, 1U << 19);
  std::vector<std::string> log;
  w.ops.hits.damage_enemy = [&log](Game&, float amount, std::size_t enemy, std::int32_t attacker,
                                   std::uint32_t, std::uint32_t, const HitVector&,
                                   std::int32_t) -> std::expected<std::int32_t, std::string> {
    log.push_back("damage " + std::to_string(amount) + " " + std::to_string(enemy) + " by " +
                  std::to_string(attacker));
    return 0;
  };
  w.ops.play_player_sound = [&log](Game&, std::size_t, std::int32_t sound,
                                   std::int32_t priority) -> StepError {
    log.push_back("sound " + std::to_string(sound) + " " + std::to_string(priority));
    return std::nullopt;
  };
  w.ops.play_cue_101 = [&log](Game&, const Vec3& at) -> StepError {
    log.push_back("cue 101 at z " + std::to_string(at[2]));
    return std::nullopt;
  };
  ASSERT_EQ(w.tick(), std::nullopt);
  ASSERT_EQ(w.tick(), std::nullopt);
  // Damage and cue 101 come on both ticks, but sound 82 on the first alone, because kTrampleSound
  // remembers that it has been played.
  const std::vector<std::string> want = {"damage 1.000000 3 by 0", "sound 82 60",
                                         "cue 101 at z 4.000000", "damage 1.000000 3 by 0",
                                         "cue 101 at z 4.000000"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(w.player().i32_at(pf::kRequestCode), 27);
  EXPECT_EQ(w.player().i32_at(mf::kTrampleMarks), 3);
  EXPECT_EQ(w.player().i16_at(mf::kTrampleSound), 1);
  EXPECT_EQ(w.player().i16_at(mf::kReaction), 0);

  // Without the ability the enemy is only a target.
  MotionWorld plain;
  plain.game.enemies.records = w.game.enemies.records;
  // The damage recorder copied below still writes to this same log, so the entries of the first
  // world have to go first. The other two recorders are not copied, so the empty log speaks for
  // damage.
  log.clear();
  plain.ops.hits.damage_enemy = w.ops.hits.damage_enemy;
  ASSERT_EQ(plain.tick(), std::nullopt);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(plain.player().i32_at(pf::kRequestCode), 1);
  // The enemy sets target flags, and the request stays at the idle 1 instead of the trample
  // request 27.
  EXPECT_EQ(plain.player().u32_at(mf::kTargetFlags), 0x10U | 8U);
}

TEST(MotionStep, WalkingIntoAPlayerPushesItAndPassesTheTagAfter61Frames) {
  struct Case {
    const char* what;
    std::int16_t tag;
    std::int16_t other_exit_wait;
    std::int16_t tag_after;
    std::int16_t other_tag;
    bool pushed;
    std::vector<std::string> calls;
  };
  // With two frames elapsed, a running count of 5 becomes 7. At 61 the tag passes on: the walker's
  // count returns to 0, the other player's starts at 1 and globals.it names player 1. A count of 0
  // means not tagged and stays 0.
  const std::vector<Case> cases = {
      {"tag passed", 61, 0, 0, 1, true, {"help 50 for 1", "cue 58"}},
      {"tag counting", 5, 0, 7, 0, true, {}},
      {"not tagged", 0, 0, 0, 0, true, {}},
      {"a leaving player is not pushed", 0, 3, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.game.globals.vb_elapsed = 2;
    w.request = 8;
    w.stick(0.0F, 1.0F);
    PlayerRecord& other = w.player(1);
    // Copies the whole record to get a complete second body. The number, the exit wait and the
    // place have to be set afterwards, or the copy would overwrite them.
    other = w.player(0);
    other.set_i32(pf::kNumber, 1);
    other.set_i16(pf::kExitWait, c.other_exit_wait);
    w.place({0, 0, -1.05F}, 1);
    record::write_vec3(other, pf::kCentre, {0, 1, -1.05F});
    w.player().set_i16(mf::kTagCounter, c.tag);
    w.ops.new_help_at_player = [&w](Game&, std::uint32_t help, std::uint64_t number) {
      w.calls.push_back("help " + std::to_string(help) + " for " + std::to_string(number));
    };
    w.ops.play_cue_58 = [&w](Game&, const Vec3&) -> StepError {
      w.calls.push_back("cue 58");
      return std::nullopt;
    };
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_EQ(w.calls, c.calls) << c.what;
    EXPECT_EQ(w.player().i16_at(mf::kTagCounter), c.tag_after) << c.what;
    EXPECT_EQ(other.i16_at(mf::kTagCounter), c.other_tag) << c.what;
    EXPECT_EQ(w.game.globals.it, c.other_tag != 0 ? 1 : 0) << c.what;
    EXPECT_EQ((other.u16_at(pf::kMotionBits) & motion_bit::kPushValid) != 0, c.pushed) << c.what;
    if (c.pushed) {
      // The push equals the step the walker wanted to take, 0.1 along -z. It is left pending in
      // the other player's record.
      expect_near(record::read_vec3(other, pf::kPendingPush), {0, 0, -0.1F}, c.what);
    }
    // The walker is held back at the other body.
    EXPECT_GT(w.position()[2], -0.1F + 1e-4F) << c.what;
  }
}

TEST(MotionStep, TouchingAnEnemySlidesStopsSlowsOrHitsByMotion) {
  struct Case {
    const char* what;
    std::int32_t motion;
    std::int32_t setting14;
    float z;  // where the player ends
    std::vector<float> hits;
  };
  // A free step would end at -0.1. Motion 8 keeps three quarters of it and hits for 3, the pad
  // setting removes the step without a hit, and the dash covers 0.5 in the tick and hits for 50.
  const std::vector<Case> cases = {
      {"turbo slows to three quarters", 8, 0, -0.075F, {3.0F}},
      {"pad word 14 stops", 0, 1, 0.0F, {}},
      {"team dash hits with 50", 137, 0, -0.5F, {50.0F}},
  };
  for (const Case& c : cases) {
    MotionWorld w;
    w.request = 8;
    w.stick(0.0F, 1.0F);
    w.player().set_i32(pf::kMotion, c.motion);
    w.pad().set_i32(pad_word::kSetting14, c.setting14);
    EnemyRecord& e = w.game.enemies.records[0];
    e.set_i32(enemy_field::kState, 1);
    e.set_f32(532, 10.0F);
    e.set_f32(enemy_field::kRadius, 0.5F);
    e.set_f32(592, 2.0F);
    record::write_vec3(e, 96, {0, 1, -1.05F});
    // The enemy's state, place and radius must be filled in before the grid is built from them.
    ASSERT_EQ(enemies::dyn_grid(w.game), std::nullopt);  // the enemy is found through the grid
    std::vector<float> hits;
    w.ops.hits.damage_enemy = [&hits](Game&, float amount, std::size_t, std::int32_t, std::uint32_t,
                                      std::uint32_t, const HitVector&,
                                      std::int32_t) -> std::expected<std::int32_t, std::string> {
      hits.push_back(amount);
      return 0;
    };
    ASSERT_EQ(w.tick(), std::nullopt) << c.what;
    EXPECT_NEAR(w.position()[2], c.z, 1e-6F) << c.what;
    EXPECT_EQ(hits, c.hits) << c.what;
  }
}

TEST(MotionTick, ScriptedPadsMoveThePlayersAndEqualRunsGiveEqualGames) {
  MotionWorld w;
  Game& game = w.game;
  // Special moves that never get past their first step.
  Controls controls;
  for (std::size_t move = 0; move < kSpecialMoves; ++move) {
    std::uint8_t* at = controls.special_moves.data() + kSpecialMoveBytes * move;
    for (const auto& [offset, word] : {std::pair{8U, 0x8000U}, std::pair{12U, 0x7FFF'FFFFU}}) {
      // Writes each word with its lowest byte first, at byte offsets 8 and 12 of the move's entry.
      for (std::size_t i = 0; i < 4; ++i)
        at[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
  }
  controls.repeat_delays.fill(5);
  controls.direction_index.fill(3);
  game.player_state.controls = controls;
  // The power-up step derives the walking speed from the class range.
  game.player_state.class_tables.ranges[3] = {kWalk, kWalk};
  game.globals.vb_elapsed = 1;
  game.globals.active_players = 1;
  pad::assign_pad(game.player_state.pads, 0, 0);
  game.player_state.pads.records[0].set_i32(pad_word::kControlMode, 2);
  std::array<PadStatus, kPorts> input{};
  input[0].connected = 1;
  input[0].levels_valid = 1;
  input[0].vectors_valid = 1;
  // The full value of 0xFF makes this a full push; the input stays the same for the whole run.
  input[0].slots[static_cast<std::size_t>(pad::PadButton::kRightStickLeft)] = {.flags = 3,
                                                                               .value = 0xFF};
  const PlayersCallback players = [&input](Game& g) { return doplayers::players_step(g, input); };

  // Both copies are taken after the setup is finished, so the runs start from equal states, and a
  // difference at the end must come from the frames themselves.
  Game a = game;
  Game b = game;
  for (int i = 0; i < 20; ++i) {
    mod::do_frame(a, nullptr, players);
    mod::do_frame(b, nullptr, players);
  }
  // The profile is left out of the comparison, as it describes the run and not the state of the
  // game.
  a.profile.clear();
  b.profile.clear();
  EXPECT_TRUE(a == b);
  // The text after the check is evaluated on failure alone, so begin() is not read from an empty
  // container.
  EXPECT_TRUE(a.step_errors.empty()) << a.step_errors.begin()->first;
  const Vec3 start = record::read_vec3(game.players[0], pf::kTranslation);
  const Vec3 end = record::read_vec3(a.players[0], pf::kTranslation);
  // A full push to the side walks 0.1 a tick along -x, on the floor.
  EXPECT_NEAR(end[0], start[0] - 2.0F, 1e-4F);
  EXPECT_EQ(end[1], 0.0F);
  EXPECT_NEAR(end[2], start[2], 1e-4F);
  // Twenty ticks last a third of a second, well past the first tenth in which a run is recorded as
  // a walk, so the request has become 13.
  EXPECT_EQ(a.players[0].i32_at(pf::kRequestCode), 13);
  EXPECT_NE(a.players[0].f32_at(mf::kRunTimer), 0.0F);
}

}  // namespace
}  // namespace zef::core
