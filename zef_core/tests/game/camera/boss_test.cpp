/*
 * Checks the boss camera from the bottom up: the speed-limited approach of a single value, the
 * moving target, the player and boss phases, and then BossCameraUpdate and do_camera, which choose
 * between those phases. BossCamState carries everything between ticks: the Cam record, its own
 * copy of the BCAM bytes, the transmitter and the running mark. The first successful update
 * prepares that copy and places the camera; later ones run the boss phase if boss_active is set
 * and the player phase otherwise. Many expected values are computed with ps2fpu in the same order
 * of operations as the camera, because they are compared bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "level.hpp"
#include "zef/core/game/camera/boss.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

namespace lvl = camera_level;
namespace cf = cam_field;
namespace bf = camera::boss_cam_field;
namespace bk = camera::bcam_field;

constexpr float kPi = std::bit_cast<float>(0x40490FDBU);
constexpr float kSpf = 1.0F / 30.0F;

// Copies the bytes because the buffer is a plain byte vector and gives no promise of float
// alignment. The caller must leave four bytes from the offset on; nothing checks this.
void put_f32(std::vector<std::uint8_t>& b, std::size_t at, float v) {
  std::memcpy(&b[at], &v, 4);
}
float get_f32(const std::vector<std::uint8_t>& b, std::size_t at) {
  float v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}
std::uint32_t get_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// Constants whose accelerations let a value arrive within one tick.
BossCamConsts fast_consts() {
  // The second value is the factor for the preferred distance in the player phase. An acceleration
  // of 1e4 over 1/30 s changes a velocity by about 333, so the limits decide the speed here and
  // not the ramp.
  return BossCamConsts{{90.0F, 1.25F, 3.0F, 1e4F, 3.0F, 1e4F, 1.0F, 1e4F, 1.0F, 1e4F}};
}

std::vector<std::uint8_t> bcam(std::uint32_t flags) {
  std::vector<std::uint8_t> b(bk::kSize, 0);
  // The flag word is the first four bytes of the record. The phases read it as last tick's state
  // and write the new state back.
  std::memcpy(b.data(), &flags, 4);
  put_f32(b, bk::kConeAngle, 0.5F);
  // The cosine has to match the angle above it. FirstStepPreparesTheBcamCopy clears it to show
  // that the first step computes it again.
  put_f32(b, bk::kConeCos, std::cos(0.5F));
  put_f32(b, bk::kBossDistance, 100.0F);
  put_f32(b, bk::kPlayerDistance, 100.0F);
  put_f32(b, bk::kNearPitch, 0.2F);
  put_f32(b, bk::kFarPitch, 0.4F);
  return b;
}

BossCamState boss_state(std::uint32_t flags) {
  // Starts with transmitter -1, meaning none chosen yet, and with running at 0.
  BossCamState s = camera::new_cam(fast_consts(), bcam(flags), -1, 9);
  return s;
}

// A Cam at the origin looking down +z, `distance` from its target.
void look_down_z(CamRecord& cam, const Vec3& target, float distance) {
  // The axes are written directly so that a point's depth is simply its z. No update of the view
  // is needed before a phase is called.
  record::write_vec3(cam, cf::kRight, {1, 0, 0});
  record::write_vec3(cam, cf::kUp, {0, 1, 0});
  record::write_vec3(cam, cf::kForward, {0, 0, 1});
  record::write_vec3(cam, cf::kEye, {0, 0, 0});
  record::write_vec3(cam, cf::kFocus, target);
  // Target and base are equal, so no move of the target is under way when a test begins.
  record::write_vec3(cam, bf::kTargetBase, target);
  cam.set_f32(cf::kDistance, distance);
}

// A cone of 90 degrees each way: a point at depth z on the axis has margin z - 1.
constexpr camera::ViewCone kCone{.tan_h = 1.0F, .tan_v = 1.0F, .cos_h = 1.0F, .cos_v = 1.0F};

// One player in play at (x, 0, z).
Game one_player(float x, float z) {
  Game g = lvl::game(0);
  lvl::place_player(g, 0, {x, 0.0F, z});
  record::write_vec3(g.players[0], player_field::kPosition, {x, 0.0F, z});
  return g;
}

std::vector<std::uint8_t> boss_record(const Vec3& pos, float ai, float ah, const Vec3& focus) {
  // The same size that boss_cam_inputs passes on for a live boss. Fields the tests do not set stay
  // zero.
  std::vector<std::uint8_t> r(2928, 0);
  for (std::size_t k = 0; k < 3; ++k) {
    put_f32(r, camera::boss_record_field::kPosition + 4 * k, pos[k]);
    put_f32(r, camera::boss_record_field::kFocus + 4 * k, focus[k]);
  }
  put_f32(r, camera::boss_record_field::kFacingX, ai);
  put_f32(r, camera::boss_record_field::kFacingZ, ah);
  return r;
}

TEST(BossCamApproach, MovesWithLimitedVelocityAndArrives) {
  // From 0 toward 10 at rest, highest velocity 5, acceleration 2.
  const float dv = *ps2fpu::mul(kSpf, 2.0F);
  float v = 0.0F;
  float x = 0.0F;
  std::vector<float> velocities{0.0F};
  std::vector<float> values{0.0F};
  // The cap turns a value that never arrives into a failed assertion instead of an endless loop.
  while (velocities.size() < 2000) {
    x = *camera::approach(kSpf, x, 10.0F, -5.0F, 5.0F, 2.0F, 0.1F, v, false);
    velocities.push_back(v);
    values.push_back(x);
    // Ends on arrival, or when the stop band sets the velocity to 0. The check comes after the
    // step because the velocity is also 0 at the start.
    if (x == 10.0F || v == 0.0F) break;
  }
  ASSERT_LT(velocities.size(), 2000U);
  EXPECT_EQ(velocities[1], dv);  // accelerates from rest
  const auto peak = std::max_element(velocities.begin(), velocities.end());
  // Speeding up for half of 10 units at 2 gives a peak of about the square root of 20, or 4.5, so
  // the run turns to braking before it meets the limit of 5.
  EXPECT_GT(*peak, 2.0F);
  EXPECT_LE(*peak, 5.0F);
  // Each tick changes the velocity by at most one step, except the arrival,
  // whose velocity covers the rest exactly (remaining / spf); a stop may follow.
  std::vector<std::size_t> jumps;
  for (std::size_t i = 1; i < velocities.size(); ++i) {
    // The small factor allows for rounding in the ordinary steps, so that just the arrival step
    // counts as a jump.
    if (std::abs(velocities[i] - velocities[i - 1]) > dv * 1.001F) jumps.push_back(i);
  }
  ASSERT_EQ(jumps.size(), 1U);
  const std::size_t k = jumps[0];
  // The arrival is the last recorded velocity or the one before it, since one more tick may set
  // the velocity to 0.
  EXPECT_GE(k + 2, velocities.size());
  EXPECT_LT(velocities[k - 1], *peak);  // slowed down before the goal
  const float rest = *ps2fpu::add(10.0F, -values[k - 1]);
  // Multiplies by 1 / spf instead of dividing by spf. The two can differ in the last bit, and this
  // comparison is exact.
  EXPECT_EQ(velocities[k], *ps2fpu::mul(rest, *ps2fpu::div(1.0F, kSpf)));
  EXPECT_NEAR(x, 10.0F, 1e-4F);
}

TEST(BossCamApproach, Cases) {
  struct Case {
    const char* name;
    float current, target, lo, hi, accel, stop, velocity;
    bool angle;
    float want_value, want_velocity;
  };
  const float dv = *ps2fpu::mul(kSpf, 2.0F);
  // In "exact arrival" a speed of 1 would cover 0.033 in a tick but the gap is 0.01, so the
  // velocity becomes 0.01 * 30 = 0.3. In "slow down" stopping from 4 at 2 takes 2 s while the goal
  // is 0.25 s away, so the velocity drops by one step to about 3.93.
  const Case cases[] = {
      // Reach beyond the gap: the velocity covers the rest exactly.
      {"exact arrival", 9.99F, 10.0F, -5, 5, 2, 0.0F, 1.0F, false,
       *ps2fpu::add(9.99F, *ps2fpu::mul(kSpf, *ps2fpu::mul(*ps2fpu::add(10.0F, -9.99F),
                                                           *ps2fpu::div(1.0F, kSpf)))),
       *ps2fpu::mul(*ps2fpu::add(10.0F, -9.99F), *ps2fpu::div(1.0F, kSpf))},
      // Inside the stop band with a slow velocity: stops short.
      {"stop band", 9.99F, 10.0F, -5, 5, 2, 0.1F, 0.01F, false, 9.99F, 0.0F},
      // At rest the time to the goal is the largest float: accelerate.
      {"div_or_max at rest", 0.0F, 10.0F, -5, 5, 2, 0.1F, 0.0F, false, *ps2fpu::mul(kSpf, dv), dv},
      // Fast and close: the time to stop exceeds the time to the goal.
      {"slow down", 0.0F, 1.0F, -5, 5, 2, 0.0F, 4.0F, false,
       *ps2fpu::mul(kSpf, *ps2fpu::add(4.0F, -dv)), *ps2fpu::add(4.0F, -dv)},
      // Limited to the highest velocity.
      {"limit", 0.0F, 100.0F, -5, 5, 2, 0.0F, 5.0F, false, *ps2fpu::mul(kSpf, 5.0F), 5.0F},
      // Across the seam the short way: from 3.1 toward -3.1 is upward.
      {"angle across pi", 3.1F, -3.1F, -3, 3, 2, 0.0F, 0.0F, true,
       *ps2fpu::add(3.1F, *ps2fpu::mul(kSpf, dv)), dv},
      {"angle across -pi", -3.1F, 3.1F, -3, 3, 2, 0.0F, 0.0F, true,
       *ps2fpu::add(-3.1F, *ps2fpu::mul(kSpf, -dv)), -dv},
  };
  for (const Case& c : cases) {
    // The velocity is both input and output, so a case works on its own copy and the table stays
    // constant.
    float v = c.velocity;
    const auto x =
        camera::approach(kSpf, c.current, c.target, c.lo, c.hi, c.accel, c.stop, v, c.angle);
    ASSERT_TRUE(x.has_value()) << c.name;
    EXPECT_EQ(*x, c.want_value) << c.name;
    EXPECT_EQ(v, c.want_velocity) << c.name;
  }
  float v = 1.0F;
  EXPECT_FALSE(camera::approach(kSpf, INFINITY, 0, -1, 1, 1, 0, v, false).has_value());
  EXPECT_EQ(v, 1.0F);  // unchanged on failure
}

TEST(BossCamTarget, SnapsAtFocusAndRestartsOnATurn) {
  BossCamState s = boss_state(0);
  record::write_vec3(s.cam, cf::kFocus, {1, 2, 3});
  record::write_vec3(s.cam, bf::kTargetBase, {1, 2, 3});
  // A leftover move distance, to show that a snap also ends the move it belonged to.
  s.cam.set_f32(bf::kMoveDistance, 4.0F);
  // The new focus is 0.0005 from the current target, close enough to be taken over directly
  // instead of approached.
  ASSERT_TRUE(camera::move_boss_target(s, kSpf, {1.0F, 2.0F, 3.0005F}).has_value());
  EXPECT_EQ(record::read_vec3(s.cam, cf::kFocus), (Vec3{1.0F, 2.0F, 3.0005F}));
  EXPECT_EQ(record::read_vec3(s.cam, bf::kTargetBase), (Vec3{1.0F, 2.0F, 3.0005F}));
  EXPECT_EQ(s.cam.f32_at(bf::kMoveDistance), 0.0F);

  // A move under way along +x; the focus swings to +z: the move restarts from
  // the current target.
  record::write_vec3(s.cam, cf::kFocus, {5, 0, 0});
  record::write_vec3(s.cam, bf::kTargetBase, {0, 0, 0});
  // From the target at (5, 0, 0) the new focus lies along (-5, 0, 50), far from this stored
  // direction, and that is what makes the move restart.
  record::write_vec3(s.cam, bf::kMoveDirection, {1, 0, 0});
  s.cam.set_f32(bf::kMoveDistance, 5.0F);
  ASSERT_TRUE(camera::move_boss_target(s, kSpf, {0, 0, 50}).has_value());
  EXPECT_EQ(record::read_vec3(s.cam, bf::kTargetBase), (Vec3{5, 0, 0}));
  EXPECT_EQ(s.cam.f32_at(bf::kMoveDistance), 0.0F);
  // The restart takes up the tick: the base moves to the current target and the target itself
  // stays put until the next call.
  EXPECT_EQ(record::read_vec3(s.cam, cf::kFocus), (Vec3{5, 0, 0}));
}

// Player phase zoom: distance 100, phase distance 100 (Y = 150), one player
// at depth z (margin z - 1); flags of last tick given.
TEST(BossCamPlayerPhase, ZoomCarriesLastTicksDirection) {
  struct Case {
    float depth;
    std::uint32_t last;
    float want;
    std::uint32_t flags;
  };
  // Growing adds 2 * (2.5 - margin): at margin 2.2 that is 0.6. Shrinking takes off 2 * (margin -
  // 2.25), 0.1 at margin 2.3, but margin 3.0 gives 1 and not 1.5. A player outside the view, at
  // margin -0.5, adds 10 at once. Between the bands nothing moves unless the last tick already
  // moved the same way, which keeps the zoom from flickering.
  const Case cases[] = {
      // Margin 2.2 keeps growing after a grow only; 2.3 keeps shrinking after a shrink only.
      {3.2F, camera::bcam_flag::kGrown, 100.0F + 2 * (2.5F - 2.2F), camera::bcam_flag::kGrown},
      {3.2F, 0, 100.0F, 0},
      {3.3F, camera::bcam_flag::kShrunk, 100.0F - 2 * (2.3F - 2.25F), camera::bcam_flag::kShrunk},
      {3.3F, camera::bcam_flag::kGrown, 100.0F, 0},
      {3.3F, 0, 100.0F, 0},
      {0.5F, 0, 110.0F, camera::bcam_flag::kGrown},
      {4.0F, camera::bcam_flag::kGrown, 99.0F, camera::bcam_flag::kShrunk},
      {2.5F, camera::bcam_flag::kShrunk | 0x8, 102.0F, camera::bcam_flag::kGrown | 0x8},
  };
  for (const Case& c : cases) {
    Game g = one_player(0.0F, c.depth);
    BossCamState s = boss_state(c.last);
    s.transmitter = 1;
    look_down_z(s.cam, {0, 0, c.depth}, 100.0F);
    std::int32_t sos = 0;
    ASSERT_TRUE(camera::BossCamPlayerCalc(s, *g.camera.state, g.players, kSpf, kCone, sos))
        << c.depth;
    EXPECT_NEAR(s.cam.f32_at(cf::kDistance), c.want, 2e-4F) << c.depth << " " << c.last;
    // The direction bits are replaced while other bits pass through, as the row with 0x8 shows.
    // Losing the word between ticks would lose the memory that the two bands depend on.
    EXPECT_EQ(get_u32(*s.bcam, 0), c.flags) << c.depth << " " << c.last;
    EXPECT_NEAR(s.cam.f32_at(bf::kMargin), c.depth - 1.0F, 1e-6F);
    // 1.25 comes from fast_consts and 150 from the phase distance, giving 187.5 whatever the zoom
    // did in this tick.
    EXPECT_EQ(s.cam.f32_at(cf::kPreferredDistance), 1.25F * 150.0F);
  }
}

TEST(BossCamPlayerPhase, LoneTransmitterAlternatesWithMinusOne) {
  Game g = one_player(0.0F, 3.3F);
  g.camera.state = lvl::state({{100.0F, 50.0F, 0.0F}});  // transmitter 1 is the only ordinary one
  BossCamState s = boss_state(0);
  look_down_z(s.cam, {0, 0, 3.3F}, 100.0F);
  std::vector<std::int32_t> seen;
  // The state is kept across the calls on purpose. From -1 a tick picks transmitter 1; from 1
  // there is no other candidate, so the next tick falls back to -1.
  for (int tick = 0; tick < 4; ++tick) {
    std::int32_t sos = 0;
    ASSERT_TRUE(camera::BossCamPlayerCalc(s, *g.camera.state, g.players, kSpf, kCone, sos));
    seen.push_back(s.transmitter);
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, -1, 1, -1}));
}

TEST(BossCamBossPhase, ZoomCarriesLastTicksDirection) {
  struct Case {
    float depth;
    std::uint32_t last;
    float want;
    std::uint32_t flags;
  };
  // At margin 3.0 a shrink goes on by 0.5 but does not start by itself, while margin 5.0 starts
  // one and takes off 2.5. Growing follows the player phase: 2 * (2.5 - 2.2) = 0.6.
  const Case cases[] = {
      {4.0F, camera::bcam_flag::kShrunk, 89.5F,
       camera::bcam_flag::kShrunk},  // margin 3.0 after a shrink
      {4.0F, 0, 90.0F, 0},           // without the bit it stays
      {3.2F, camera::bcam_flag::kGrown, 90.0F + 2 * (2.5F - 2.2F), camera::bcam_flag::kGrown},
      {3.3F, 0, 90.0F, 0},
      {6.0F, 0, 87.5F, camera::bcam_flag::kShrunk},  // margin 5.0: above 4.0
  };
  for (const Case& c : cases) {
    Game g = one_player(0.0F, c.depth);
    BossCamState s = boss_state(c.last);
    look_down_z(s.cam, {0, 0, 1000}, 90.0F);  // the boss phase distance is 100
    const std::vector<std::uint8_t> rec = boss_record({0, 0, 1000}, 0.0F, -1.0F, {0, 0, 1000});
    camera::BossCamInputs in{.players = g.players};
    in.boss = rec;
    in.spf = kSpf;
    in.hold_word = 1;  // the target holds: no snap
    // Starts at 1 so that the check for 0 shows the phase clearing it.
    std::int32_t sos = 1;
    ASSERT_TRUE(camera::BossCamBossCalc(s, *g.camera.state, in, kCone, sos)) << c.depth;
    EXPECT_EQ(sos, 0);
    EXPECT_NEAR(s.cam.f32_at(cf::kDistance), c.want, 2e-4F) << c.depth << " " << c.last;
    EXPECT_EQ(get_u32(*s.bcam, 0), c.flags) << c.depth << " " << c.last;
    // The fraction uses the distance at the start of the tick. The first row ends at 89.5 and
    // still expects 90 / 100.
    EXPECT_EQ(s.cam.f32_at(bf::kFraction), *ps2fpu::div(90.0F, 100.0F));
  }
}

TEST(BossCamBossPhase, BothSidesOffClampToTheConeEdge) {
  // Must equal the cone angle that bcam writes, since the expected yaw is built from it.
  const float kTurn = 0.5F;  // the cone's half angle
  struct Case {
    float player_x;
    float want_yaw;
  };
  const Case cases[] = {
      {10.0F, *camera::fix_angle(*ps2fpu::add(-kTurn, kPi))},
      {-10.0F, *camera::fix_angle(*ps2fpu::add(kTurn, kPi))},
  };
  for (const Case& c : cases) {
    Game g = one_player(c.player_x, 3.3F);
    // With both sides switched off, the yaw has to go to one edge of the cone, and the player's
    // side decides which.
    BossCamState s = boss_state(camera::bcam_flag::kNoFirstSide | camera::bcam_flag::kNoSecondSide);
    look_down_z(s.cam, {0, 0, 1000}, 100.0F);
    const std::vector<std::uint8_t> rec = boss_record({0, 0, 1000}, 0.0F, 1.0F, {0, 0, 1000});
    camera::BossCamInputs in{.players = g.players};
    in.boss = rec;
    in.spf = kSpf;
    in.hold_word = 1;
    std::int32_t sos = 0;
    ASSERT_TRUE(camera::BossCamBossCalc(s, *g.camera.state, in, kCone, sos));
    // The step wraps the moved yaw; the phase leaves it as moved.
    EXPECT_NEAR(*camera::fix_angle(s.cam.f32_at(cf::kYaw)), c.want_yaw, 1e-5F) << c.player_x;
  }
}

TEST(BossCamBossPhase, FocusJumpSnapsTheAim) {
  struct Case {
    const char* name;
    bool event;      // framing mode 2 through the event point, else mode 1 by the boss focus
    float distance;  // before the tick
    bool takes_length;
  };
  // With the event point the distance follows the new length even when that is shorter, as from
  // 50. With the boss focus it can grow, as from 5, but 50 is kept.
  const Case cases[] = {
      {"mode 2 shrinks", true, 50.0F, true},
      {"mode 1 keeps a longer distance", false, 50.0F, false},
      {"mode 1 grows", false, 5.0F, true},
  };
  for (const Case& c : cases) {
    Game g = one_player(0.0F, 3.3F);
    BossCamState s = boss_state(0);
    look_down_z(s.cam, {0, 0, 10}, c.distance);
    // A marker value: the snap sets the angles directly and must leave the running velocities
    // alone.
    s.cam.set_f32(cf::kYawStep, 0.25F);
    const std::vector<std::uint8_t> rec = boss_record({40, 0, 40}, 0.0F, 1.0F, {40, 0, 40});
    camera::BossCamInputs in{.players = g.players};
    in.boss = rec;
    in.spf = kSpf;
    in.event_point_set = c.event ? 1 : 0;
    in.event_point = {30, 0, 10};
    std::int32_t sos = 0;
    ASSERT_TRUE(camera::BossCamBossCalc(s, *g.camera.state, in, kCone, sos)) << c.name;
    const Vec3 target = record::read_vec3(s.cam, cf::kFocus);
    EXPECT_NE(target, (Vec3{0, 0, 10})) << c.name;  // moved toward the focus this tick
    // The eye is at the origin, so this difference is the view vector. The yaw, pitch and length
    // below come from the camera's own helpers and can therefore be compared exactly.
    const Vec3 v = *camera::vec_sub(target, {0, 0, 0});
    const auto [yaw, pitch] = *camera::yaw_pitch_of(v);
    EXPECT_EQ(s.cam.f32_at(cf::kYaw), yaw) << c.name;
    EXPECT_EQ(s.cam.f32_at(cf::kPitch), pitch) << c.name;
    EXPECT_EQ(s.cam.f32_at(cf::kDistance), c.takes_length ? *camera::vec_length(v) : c.distance)
        << c.name;
    EXPECT_EQ(s.cam.f32_at(cf::kYawStep), 0.25F) << c.name;  // velocities untouched
  }
}

TEST(BossCamStep, PhaseErrorsAreNamedAndTheStartIsRetried) {
  Game g = lvl::game(2);
  CameraState state = *g.camera.state;
  // Leaves the start phase without a transmitter to place the camera on, which makes the first
  // update fail.
  state.current_transmitter.reset();
  BossCamState s = boss_state(0);
  std::int32_t cam_wait = 5;
  std::int32_t sos = 0;
  // The words refer to the two locals, so what an update writes shows up in them and carries over
  // into the next call.
  auto words = [&] { return camera::BossCamWords{.cam_wait = cam_wait, .start_of_stage = sos}; };
  camera::BossCamInputs in{.players = g.players};
  in.spf = kSpf;
  in.game_mode = 0x4010;

  auto r = camera::BossCameraUpdate(s, state, in, words());
  EXPECT_EQ(r.error(), "BossCamStartCalc: BossCamStartCalc without StartTransmitter");
  // running stays 0 after a failed start, so the next update tries the start phase again. The
  // start mark is already 1 by then and is not taken back.
  EXPECT_EQ(s.running, 0);
  EXPECT_EQ(sos, 1);
  EXPECT_EQ(cam_wait, 0);  // start_of_stage was 0 on entry

  state.current_transmitter = 0;
  r = camera::BossCameraUpdate(s, state, in, words());
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  EXPECT_EQ(s.running, 1);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(state.eye_point[k], state.transmitters[0].pos[k], 1e-3F);  // eye on the transmitter
  }

  // The boss phase is chosen while in.boss is still empty. The error carries the name of the phase
  // in front of the phase's own message.
  in.boss_active = 1;
  r = camera::BossCameraUpdate(s, state, in, words());
  EXPECT_EQ(r.error(), "BossCamBossCalc: BossCamBossCalc without BossCritInst");

  in.boss_active = 0;
  // Takes the players out of play, so there is no position to average and the player phase has
  // nothing to frame.
  for (PlayerRecord& p : g.players) p.set_i32(player_field::kPlayState, 0);
  r = camera::BossCameraUpdate(s, state, in, words());
  EXPECT_EQ(r.error(),
            "BossCamPlayerCalc: GetPlayerAvgPos with no player in state 1 (PlayerStartPos)");
  EXPECT_EQ(camera::wrap_phase_error("BossCamPlayerCalc", camera::kNoBcam),
            "BossCamPlayerCalc: boss camera without BCAM");
}

TEST(BossCamStep, FirstStepPreparesTheBcamCopy) {
  Game g = lvl::game(2);
  BossCamState s = boss_state(0);
  put_f32(*s.bcam, bk::kPlayerDistance, 0.0F);
  put_f32(*s.bcam, bk::kBossDistance, 80.0F);
  // Setting one component to this value is enough for the whole far offset to be replaced by the
  // near one, giving 1, 2, 3 below.
  put_f32(*s.bcam, bk::kFarOffset + 4, 999999.0F);
  for (std::size_t k = 0; k < 3; ++k) put_f32(*s.bcam, bk::kNearOffset + 4 * k, 1.0F + k);
  put_f32(*s.bcam, bk::kConeCos, 0.0F);
  s.cam.set_f32(cf::kYawStep, 3.0F);
  s.cam.set_f32(bf::kMoveDistance, 3.0F);
  std::int32_t cam_wait = 0;
  std::int32_t sos = 0;
  camera::BossCamInputs in{.players = g.players};
  in.spf = kSpf;
  in.game_mode = 0x4010;
  ASSERT_TRUE(camera::BossCameraUpdate(s, *g.camera.state, in,
                                       {.cam_wait = cam_wait, .start_of_stage = sos}));
  // A player distance of 0 is filled in from the boss distance, so later code can divide by it.
  EXPECT_EQ(get_f32(*s.bcam, bk::kPlayerDistance), 80.0F);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(get_f32(*s.bcam, bk::kFarOffset + 4 * k), 1.0F + k);
  }
  EXPECT_EQ(get_f32(*s.bcam, bk::kConeCos), *libm::cosf(0.5F));
  // Old velocities and the old move distance are cleared on the first step; otherwise the camera
  // would start off with motion from before.
  EXPECT_EQ(s.cam.f32_at(cf::kYawStep), 0.0F);
  EXPECT_EQ(s.cam.f32_at(bf::kMoveDistance), 0.0F);
}

TEST(BossCamStep, SpecialModeRunsNoPhaseAndWithoutBcamNothingIsPlaced) {
  // 0x4013: running at once, no start phase; the next tick in play runs the player phase.
  Game g = lvl::game(2);
  BossCamState s = boss_state(0);
  std::int32_t cam_wait = 0;
  std::int32_t sos = 0;
  camera::BossCamInputs in{.players = g.players};
  in.spf = kSpf;
  in.game_mode = 0x4013;
  ASSERT_TRUE(camera::BossCameraUpdate(s, *g.camera.state, in,
                                       {.cam_wait = cam_wait, .start_of_stage = sos}));
  EXPECT_EQ(s.running, 1);
  EXPECT_EQ(sos, 0);  // the start phase would have set it
  // running is already 1 from the special mode, so this tick goes straight to the player phase and
  // the start mark stays 0.
  in.game_mode = 0x4010;
  ASSERT_TRUE(camera::BossCameraUpdate(s, *g.camera.state, in,
                                       {.cam_wait = cam_wait, .start_of_stage = sos}));
  EXPECT_EQ(sos, 0);
  EXPECT_EQ(record::read_vec3(s.cam, bf::kTargetBase),
            camera::GetPlayerAvgPos(g.players, 2, *g.camera.state)->centre);

  // No BCAM: false every tick, velocities zeroed again, the view untouched.
  BossCamState bare = camera::new_cam(fast_consts(), std::nullopt, -1, 9);
  const CameraState before = *g.camera.state;
  for (int tick = 0; tick < 2; ++tick) {
    // Written again before each update, because clearing it once would not show that the
    // preparation repeats while running stays 0.
    bare.cam.set_f32(cf::kDistanceStep, 7.0F);
    const auto r = camera::BossCameraUpdate(bare, *g.camera.state, in,
                                            {.cam_wait = cam_wait, .start_of_stage = sos});
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(*r);
    EXPECT_EQ(bare.running, 0);
    EXPECT_EQ(bare.cam.f32_at(cf::kDistanceStep), 0.0F);
  }
  // The result false tells the caller that nothing was placed, and the shared camera state must
  // agree with that.
  EXPECT_EQ(*g.camera.state, before);
}

// A boss level run through the camera step: the start, the player phase and
// the boss phase with players and boss moving.
Game boss_level_start() {
  Game g = lvl::game(2);
  EXPECT_EQ(camera::init_level_camera(g), std::nullopt);
  // Put in place after init_level_camera so that the level setup cannot replace the prepared
  // state.
  g.camera.boss = boss_state(camera::bcam_flag::kIncludeBoss);
  g.critters.types.resize(1);
  g.critters.types[0].types = {ByteRecord(320)};
  g.critters.types[0].types[0].set_f32(120, 2.0F);  // the framing radius
  g.critters.table.emplace_back(CritterInstance{});
  CritterRecord& rec = g.critters.table[0]->record;
  record::write_vec3(rec, camera::boss_record_field::kPosition, {0, 0, 40});
  rec.set_f32(camera::boss_record_field::kFacingX, 0.0F);
  rec.set_f32(camera::boss_record_field::kFacingZ, -1.0F);
  record::write_vec3(rec, camera::boss_record_field::kFocus, {0, 10, 40});
  // The instance number counts from one: 1 refers to slot 0 of the critter table.
  g.extra.boss_crit_inst = 1;
  return g;
}

// Takes the game by value, so both runs begin from the same untouched start.
Game boss_level_run(Game g) {
  CritterRecord& rec = g.critters.table[0]->record;
  for (int tick = 0; tick < 600; ++tick) {
    // The first 200 ticks use the player phase and the other 400 the boss phase, so the run also
    // crosses the change between them.
    if (tick == 200) g.globals.boss_active = 1;
    const float t = static_cast<float>(tick) * 0.05F;
    // The player walks an ellipse of 20 by 10, one round in about 126 ticks. Positions are set
    // before the camera step, so the camera sees this tick's places.
    lvl::place_player(g, 0, {20.0F * std::sin(t), 0.0F, 10.0F * std::cos(t)});
    record::write_vec3(rec, camera::boss_record_field::kPosition,
                       {5.0F * std::cos(t), 0.0F, 40.0F});
    const StepError err = camera::do_camera(g);
    EXPECT_EQ(err, std::nullopt) << "tick " << tick;
  }
  return g;
}

TEST(BossCamStep, LongRunIsRepeatable) {
  const Game start = boss_level_start();
  const Game a = boss_level_run(start);
  const Game b = boss_level_run(start);
  // Compares the whole game and not just the view, so a difference in any compared field fails the
  // test. The two checks that follow make sure the camera really ran.
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.camera.boss->running, 1);
  EXPECT_NE(a.camera.state->eye_point, (Vec3{}));
}

TEST(BossCamStep, InputsComeFromTheBossTheGoodWizardAndTheKeyPoint) {
  struct Case {
    const char* name;
    bool live;  // the boss critter still stands in its slot
    bool kept;  // its removal kept a record
    bool wizard_on_stage;
    bool key;
    std::size_t boss_bytes;  // 0: no record
    float radius;
  };
  // A live boss wins over a kept record: the first row has both and expects the 2928 bytes and the
  // radius 3.5 of its type. After removal the kept 16 bytes and 2.25 take over, and with neither
  // the record is absent and the radius 0.
  const Case cases[] = {
      {"live boss", true, true, false, false, 2928, 3.5F},
      {"removed boss", false, true, true, true, 16, 2.25F},
      {"no boss", false, false, false, false, 0, 0.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = lvl::game(1);
    game.extra.boss_crit_inst = 1;
    game.critters.types.resize(1);
    game.critters.types[0].types = {ByteRecord(320)};
    game.critters.types[0].types[0].set_f32(120, 3.5F);
    game.critters.table.resize(1);
    if (c.live) game.critters.table[0] = CritterInstance{};
    if (c.kept) {
      game.critters.boss.kept_record.assign(16, 7);
      game.critters.boss.kept_type_value = 2.25F;
    }
    GoodWizard& wizard = game.player_state.good_wizard;
    wizard.present = c.wizard_on_stage ? 1 : 0;
    wizard.matrix[12] = 1.0F;
    wizard.matrix[13] = 2.0F;
    wizard.matrix[14] = 3.0F;
    if (c.key) game.critters.boss.key_focus = Vec3{4.0F, 5.0F, 6.0F};

    const camera::BossCamInputs in = camera::boss_cam_inputs(game);
    EXPECT_EQ(in.boss ? in.boss->size() : 0U, c.boss_bytes);
    EXPECT_EQ(in.boss_radius, c.radius);
    EXPECT_EQ(in.good_wizard_present, c.wizard_on_stage);
    // The position is copied from the matrix translation even when the wizard is not on stage, so
    // a reader must look at the present flag first.
    EXPECT_EQ(in.good_wizard_pos, (Vec3{1.0F, 2.0F, 3.0F}));
    EXPECT_EQ(in.event_point_set, c.key ? 1 : 0);
    // Without a key focus just the flag is defined by this test; the point itself is left open.
    if (c.key) {
      EXPECT_EQ(in.event_point, (Vec3{4.0F, 5.0F, 6.0F}));
    }
  }
}

TEST(BossCamConsts, ReadBySymbolAndBuilt) {
  // The third argument becomes the transmitter, shown by the 7. A new camera is not running, so
  // its first update goes through the preparation.
  const BossCamState s = camera::new_cam(fast_consts(), bcam(0), 7, 9);
  EXPECT_EQ(s.transmitter, 7);
  EXPECT_EQ(s.running, 0);
  EXPECT_EQ(s.consts, fast_consts());
  EXPECT_EQ(s.cam.f32_at(cf::kYaw), kPi);  // init_cam ran
}

}  // namespace
}  // namespace zef::core
