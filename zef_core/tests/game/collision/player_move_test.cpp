/*
 * Runs one player step from pad input to written-back state, then tests on their own the functions
 * that choose a motion code, build a displacement, limit a turn and scale a vector. move_player
 * works in place on the PlayerMoveState it gets, so tests pair a fresh player() with a fresh
 * flat_world() unless they want a second step to continue from the first. Failures come back as a
 * variant error. The refusals tested here leave the state untouched, but a missing action pair is
 * reported only after part of the state has been written.
 */
#include "zef/core/game/collision/player_move.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "zef/testkit/collision_world_builder.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core::player_collision {
namespace {

using testkit::CollisionWorldBuilder;

constexpr std::uint32_t kWalkStick = 0x01;  // row 1: angle 0, magnitude 0.5
constexpr std::uint32_t kRunStick = 0x02;   // row 2: angle 0, magnitude 1

CollisionWorld flat_world() {
  CollisionWorldBuilder b;
  // The floor reaches 20 units from the origin on each side, so the one-unit steps taken here stay
  // far from its edges.
  b.floor(b.node(), -20, -20, 20, 20, 0.0F);
  return b.world();
}

// A player at the origin facing +z, whose view turns the stick's angle 0 to +z.
PlayerMoveState player() {
  // The identity orientation means facing 0, and max_speed x dt = 8 x 0.125 = 1 makes a full-stick
  // step one unit long. A dt of 0.125 is exact in binary, which lets the tests compare accumulated
  // times with plain equality.
  PlayerMoveState p{.max_speed = 8.0F,
                    .speed_scale = 1.0F,
                    .input_scale = 1.0F,
                    .radius = 0.5F,
                    .reach = 4.0F,
                    .turn_rate = 1.0F,
                    .orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1},
                    .scale = 1.0F,
                    .centre_offset = {0, 5, 0},
                    .ground_state = 1,
                    .view_x = 0.0F,
                    .view_z = -1.0F,
                    .dt = 0.125F,
                    .fallback_y = -50.0F,
                    .link_index = -1};
  // The held value selects an entry of direction_index, and that entry names the row to read: 0x02
  // gives row 2, whose magnitude is 1. Entry 0 is left alone, so a held value of 0 acts as a
  // centred stick.
  p.pad_table.direction_index[1] = 1;
  p.pad_table.direction_index[2] = 2;
  p.pad_table.magnitudes[1] = 0.5F;
  p.pad_table.magnitudes[2] = 1.0F;
  return p;
}

TEST(MovePlayer, MotionCodeTable) {
  struct Case {
    std::uint32_t held;
    float move_time;
    std::int32_t motion;
    std::int32_t action;
    float new_time;
    std::int32_t ground;  // still on level ground: 0; a step over a flag-0x8 floor: resting
  };
  // The two kRunStick rows differ only in the time already spent moving. From 0.125 s the motion
  // is 13, but from 0 it is still 8, although the action is 19 in both. The button row and the
  // zero-stick row reset the time to 0, while the stick rows add dt.
  for (const Case& c :
       {Case{0x200, 0.5F, 15, 92, 0.0F, kUnsettled},
        Case{kRunStick, 0.125F, 13, 19, 0.25F, kResting},
        Case{kRunStick, 0.0F, 8, 19, 0.125F, kResting},
        Case{kWalkStick, 0.0F, 8, 17, 0.125F, kResting}, Case{0, 0.5F, 1, 0, 0.0F, kUnsettled}}) {
    CollisionWorld w = flat_world();
    PlayerMoveState p = player();
    p.move_time = c.move_time;
    auto r = move_player(p, w, c.held, 0);
    ASSERT_TRUE(r.has_value()) << c.held;
    EXPECT_EQ(r->motion_code, c.motion) << c.held;
    EXPECT_EQ(r->action_code, c.action) << c.held;
    EXPECT_EQ(r->ground_code, c.ground) << c.held;
    // The codes must be stored in the state as well as returned, because the next step starts from
    // the stored ones.
    EXPECT_EQ(p.motion_code, c.motion) << c.held;
    EXPECT_EQ(p.action_code, c.action) << c.held;
    EXPECT_EQ(p.move_time, c.new_time) << c.held;
  }
}

TEST(MovePlayer, WalksAlongTheStickAndStands) {
  CollisionWorld w = flat_world();
  PlayerMoveState p = player();
  auto r = move_player(p, w, kRunStick, 0);
  ASSERT_TRUE(r.has_value());
  // Full stick: 8 per second for 0.125 s along +z.
  EXPECT_NEAR(p.position[2], 1.0F, 1e-6F);
  EXPECT_NEAR(p.position[0], 0.0F, 1e-6F);
  EXPECT_EQ(p.position[1], 0.0F);
  EXPECT_TRUE(p.standing.has_value());
  EXPECT_EQ(p.rest_y, 0.0F);
  // A zero stick leaves the player where it is.
  const Vec3 before = p.position;
  // This step continues from the state the first one left, so exact equality shows that standing
  // still adds no drift and does not pull the player down.
  ASSERT_TRUE(move_player(p, w, 0, 0).has_value());
  EXPECT_EQ(p.position, before);
}

TEST(MovePlayer, TurnsAtALimitedRate) {
  CollisionWorld w = flat_world();
  PlayerMoveState p = player();
  p.view_z = 1.0F;  // the stick's angle 0 now points to -z: a half turn
  auto r = move_player(p, w, kWalkStick, 0);
  ASSERT_TRUE(r.has_value());
  // turn_rate x dt x 5 pi per step.
  const float m = 0.125F * 15.707963F;
  // The limit is about 1.96 rad, less than the half turn of about 3.14, so the step uses all of
  // it. The absolute value is compared because a half turn may go either way round.
  EXPECT_FLOAT_EQ(std::abs(p.facing), m);
  // The orientation must be rebuilt from the new facing as a turn about y: elements 0 and 6 carry
  // its cosine and sine, and element 4 stays 1.
  EXPECT_FLOAT_EQ(p.orientation[0], std::cos(p.facing));
  EXPECT_FLOAT_EQ(p.orientation[6], std::sin(p.facing));
  EXPECT_EQ(p.orientation[4], 1.0F);
}

TEST(MovePlayer, ButtonWithoutActionPairFailsAfterTheWriteBack) {
  CollisionWorld w = flat_world();
  PlayerMoveState p = player();
  p.move_time = 0.5F;
  // 77 is a marker that the table of expected actions above does not contain, so finding it
  // afterwards proves that action_code was not written.
  p.action_code = 77;
  p.ground_state = 0;  // settles while standing still
  const Mat3 before = p.orientation;
  auto r = move_player(p, w, 0x400, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(std::get<std::string>(r.error()),
            "interim action map has no observed pair for code 16");
  // The failure splits the state in two. Motion code, move time and standing surface already hold
  // this step's values, while action code and orientation keep the old ones. A caller that sees
  // this error can't assume the state is unchanged.
  EXPECT_EQ(p.motion_code, 16);
  EXPECT_EQ(p.move_time, 0.0F);
  EXPECT_TRUE(p.standing.has_value());
  EXPECT_EQ(p.action_code, 77);
  EXPECT_EQ(p.orientation, before);
}

TEST(MovePlayer, RefusalsLeaveTheStateAlone) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    void (*change)(PlayerMoveState&);
    std::uint32_t held;
    std::size_t error;  // variant index
  };
  const Case cases[] = {
      {"refused button", [](PlayerMoveState&) {}, 0x100, 0},
      {"pose hold", [](PlayerMoveState& p) { p.pose_hold = 1; }, kWalkStick, 0},
      {"motion state", [](PlayerMoveState& p) { p.motion_state = 5; }, kWalkStick, 0},
      {"fallback at the player", [](PlayerMoveState& p) { p.fallback_y = 0.0F; }, kWalkStick, 1},
      {"request flags", [](PlayerMoveState& p) { p.request_flags = 0x100; }, kWalkStick, 1},
      {"infinite radius",
       [](PlayerMoveState& p) { p.radius = std::numeric_limits<float>::infinity(); }, kWalkStick,
       2},
  };
  for (const Case& c : cases) {
    CollisionWorld w = flat_world();
    PlayerMoveState p = player();
    c.change(p);
    // The copy is taken after the change, so the comparison below covers the altered field too. An
    // infinite radius equals itself there, which a NaN would not.
    const PlayerMoveState before = p;
    auto r = move_player(p, w, c.held, 0);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().index(), c.error) << c.name;
    EXPECT_EQ(p, before) << c.name;
  }
  CollisionWorld w = flat_world();
  PlayerMoveState p = player();
  p.radius = std::numeric_limits<float>::infinity();
  // std::get by type throws if the error holds another alternative, so this line also checks which
  // kind of error an infinite radius gives.
  EXPECT_EQ(std::get<UnsupportedCollision>(move_player(p, w, kWalkStick, 0).error()).display(),
            "unsupported collision path: numeric domain");
}

TEST(ChooseMotionCode, RunsOnlyAfterATenthOfASecond) {
  // nextafter gives the smallest float above 0.75, which puts the input just past the threshold.
  MotionCodeInput in{.magnitude = std::nextafter(0.75F, 1.0F), .link_index = -1, .dt = 0.05F};
  std::vector<std::int32_t> seconds;
  for (int tick = 0; tick < 4; ++tick) {
    auto c = choose_motion_code(in);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->code, 13);
    seconds.push_back(c->second);
    in.move_time = c->move_time;
  }
  // The time before the tick decides. The ticks start at 0, 0.05, 0.1 and 0.15 s, and from 0.1 s
  // on the second code changes from 8 to 13, while the first code is 13 throughout.
  EXPECT_EQ(seconds, (std::vector<std::int32_t>{8, 8, 13, 13}));
  // About 0.2 s have passed by now, so the magnitude alone holds the code at 8: exactly 0.75 is
  // not yet a run.
  in.magnitude = 0.75F;
  EXPECT_EQ(choose_motion_code(in)->code, 8);
}

TEST(ChooseMotionCode, RefusesUnreproducedInputs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const MotionCodeInput ok{.magnitude = 0.5F, .link_index = -1, .dt = 0.05F};
  ASSERT_TRUE(choose_motion_code(ok).has_value());
  // Each entry differs from the accepted input in one field, so a refusal can be put down to that
  // field. An entry left unchanged would be accepted and fail the loop.
  std::vector<MotionCodeInput> refused(11, ok);
  refused[0].pressed = 0x800;
  refused[1].zero = -0.5F;
  refused[2].magnitude = 1.5F;
  refused[3].magnitude = nan;
  refused[4].magnitude = tiny;
  refused[5].code_flags = 0x400;
  refused[6].link_index = 0;
  refused[7].move_time = -1.0F;
  refused[8].dt = 0.0F;
  refused[9].dt = tiny;
  refused[10].pose_bits = 0x10;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_FALSE(choose_motion_code(refused[i]).has_value()) << i;
  }
  MotionCodeInput negative_zero = ok;
  // Negative zero compares equal to zero, so it must pass where -1 is refused.
  negative_zero.move_time = -0.0F;
  EXPECT_TRUE(choose_motion_code(negative_zero).has_value());
}

TEST(MotionRequest, ZeroStickKeepsTheFacing) {
  const MotionRequestInput in{.view_z = -1.0F,
                              .stick_angle = 1.0F,
                              .magnitude = 0.0F,
                              .motion_code = 1,
                              .facing = 0.25F,
                              .max_speed = 8.0F,
                              .speed_scale = 1.0F,
                              .input_scale = 1.0F,
                              .player_y = 1.0F,
                              .link_index = -1,
                              .dt = 0.125F,
                              .fallback_y = -50.0F};
  auto r = motion_request(in);
  ASSERT_TRUE(r.has_value());
  // With zero magnitude the stick angle of 1 is ignored and the target is the present facing.
  EXPECT_EQ(r->target, 0.25F);
  EXPECT_EQ(r->speed, 0.0F);
  EXPECT_EQ(std::abs(r->displacement[0]), 0.0F);
  EXPECT_EQ(std::abs(r->displacement[2]), 0.0F);
  // Fast moves are clamped to 1.5 x max_speed x dt in x and z.
  MotionRequestInput fast = in;
  // Unclamped, the move would be 8 x 4 x 0.125 = 4 units; the clamp gives 1.5 x 8 x 0.125 = 1.5.
  fast.magnitude = 1.0F;
  fast.speed_scale = 4.0F;
  fast.stick_angle = 0.0F;
  EXPECT_EQ(motion_request(fast)->displacement[2], 1.5F);
  // The fallback height now equals player_y, which is refused even though the rest of the request
  // is valid.
  fast.fallback_y = 1.0F;
  EXPECT_FALSE(motion_request(fast).has_value());
}

TEST(TurnToward, MovesFromTheOrientationsFacing) {
  // Facing 0 by the orientation; m = 1 x 0.05 x 5 pi.
  const float m = 0.05F * 15.707963F;
  // m is about 0.785, so targets of 2 and -2 are cut to one step in their direction, while 0.5
  // lies within reach and is returned exactly, without overshoot.
  EXPECT_FLOAT_EQ(turn_toward({0, 1, 2.0F, 1.0F, 0.05F}).value(), m);
  EXPECT_FLOAT_EQ(turn_toward({0, 1, -2.0F, 1.0F, 0.05F}).value(), -m);
  EXPECT_EQ(turn_toward({0, 1, 0.5F, 1.0F, 0.05F}).value(), 0.5F);
}

TEST(ScaleVector, EachComponentFailsAlone) {
  const auto r = scale_vector({1, std::numeric_limits<float>::infinity(), 3}, 2.0F);
  EXPECT_EQ(r[0].value(), 2.0F);
  // An infinite component yields an error in its own slot, and its finite neighbours still carry
  // usable results.
  EXPECT_FALSE(r[1].has_value());
  EXPECT_EQ(r[2].value(), 6.0F);
}

}  // namespace
}  // namespace zef::core::player_collision
