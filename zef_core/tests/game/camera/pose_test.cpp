/*
 * Checks how a camera record's yaw, pitch, distance and field of view become an eye, a set of axes
 * and the view that drawing uses. update_pose is the full path: it fills the record's direction,
 * axes and eye, stores the pose rows in the camera state and marks the view as changed. The
 * remaining tests take its neighbours one at a time: the basis, the shake, the field of view and
 * the matrix hand-over. Errors come back as text, and nullopt means success.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "zef/core/game/camera/camera.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

namespace cf = cam_field;

std::array<PlayerRecord, 4> no_players() { return {}; }

PlayerCamInput input_of(const std::array<PlayerRecord, 4>& players, std::int32_t elapsed) {
  return PlayerCamInput{.players = players, .vb_elapsed = elapsed};
}

// Reads three consecutive floats, so the offset must be the start of a vector in the record.
Vec3 row(const CamRecord& cam, std::size_t offset) { return record::read_vec3(cam, offset); }

TEST(CamPose, YawAndPitchZeroLookAlongZ) {
  CameraState state;
  CamRecord cam;
  cam.set_f32(cf::kDistance, 10.0F);
  cam.set_f32(cf::kFov, std::numbers::pi_v<float> / 3.0F);
  const auto players = no_players();
  ASSERT_EQ(camera::update_pose(state, input_of(players, 1), cam), std::nullopt);
  EXPECT_EQ(row(cam, cf::kDirection), (Vec3{0, 0, 1}));
  EXPECT_EQ(row(cam, cf::kRight), (Vec3{1, 0, 0}));
  EXPECT_EQ(row(cam, cf::kUp), (Vec3{0, 1, 0}));
  EXPECT_EQ(row(cam, cf::kForward), (Vec3{0, 0, 1}));
  // The eye sits the camera distance behind the focus against the view direction: 0 - 10 x (0, 0,
  // 1).
  EXPECT_EQ(row(cam, cf::kEye), (Vec3{0, 0, -10}));
  EXPECT_EQ(cam.f32_at(60), 1.0F);  // the w column is set by the view hand-over
  ASSERT_TRUE(state.pose_rows.has_value());
  // The fourth pose row is the eye position; the same point must also reach eye_point and the
  // view, or those readers would disagree.
  EXPECT_EQ((*state.pose_rows)[3], (Vec3{0, 0, -10}));
  EXPECT_EQ(state.eye_point, (Vec3{0, 0, -10}));
  EXPECT_EQ(state.view.eye, (Vec3{0, 0, -10}));
  EXPECT_EQ(state.view.look, (Vec3{0, 0, 1}));
  EXPECT_EQ(state.view.orientation_dirty, 1);
  EXPECT_EQ(state.view.projection_dirty, 1);
}

TEST(CamPose, PitchAndYawSigns) {
  // A negative pitch looks down; yaw pi/2 looks along +x.
  CameraState state;
  CamRecord cam;
  cam.set_f32(cf::kYaw, std::numbers::pi_v<float> / 2.0F);
  cam.set_f32(cf::kPitch, -0.5F);
  cam.set_f32(cf::kFov, 1.0F);
  const auto players = no_players();
  ASSERT_EQ(camera::update_pose(state, input_of(players, 1), cam), std::nullopt);
  // Pitch shortens the flat part and yaw turns it: x = cos(0.5) = 0.878 and y = -sin(0.5) =
  // -0.479, with nothing left along z.
  const Vec3 d = row(cam, cf::kDirection);
  EXPECT_NEAR(d[0], std::cos(0.5), 1e-6);
  EXPECT_NEAR(d[1], -std::sin(0.5), 1e-6);
  EXPECT_NEAR(d[2], 0.0, 1e-6);

  // The vector helpers' own texts pass through; the direction is not written.
  CamRecord broken;
  broken.set_f32(cf::kYaw, NAN);
  EXPECT_EQ(camera::update_pose(state, input_of(players, 1), broken), "cosf");
  EXPECT_EQ(row(broken, cf::kDirection), (Vec3{}));
  // Yaw is made finite again so that the infinite distance is what fails, which shows that a later
  // stage reports a different text.
  broken.set_f32(cf::kYaw, 0.0F);
  broken.set_f32(cf::kDistance, INFINITY);
  const auto err = camera::update_pose(state, input_of(players, 1), broken);
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->starts_with("numeric domain: UnsupportedNumericDomain at ")) << *err;
}

TEST(CamBasis, ShortAndVerticalDirections) {
  CamRecord cam;
  // A length of 0.0005 is too short to give a direction, so the axes fall back to the identity and
  // the call still succeeds.
  ASSERT_EQ(camera::set_cam_basis(cam, {0.0F, 0.0005F, 0.0F}), std::nullopt);
  EXPECT_EQ(row(cam, cf::kRight), (Vec3{1, 0, 0}));
  EXPECT_EQ(row(cam, cf::kUp), (Vec3{0, 1, 0}));
  EXPECT_EQ(row(cam, cf::kForward), (Vec3{0, 0, 1}));

  // Straight down is parallel to the world's up, so the usual cross product would vanish. The
  // fixed replacement keeps the handedness: right cross up is still forward.
  ASSERT_EQ(camera::set_cam_basis(cam, {0.0F, -1.0F, 0.0F}), std::nullopt);
  EXPECT_EQ(row(cam, cf::kRight), (Vec3{-1, 0, 0}));
  EXPECT_EQ(row(cam, cf::kUp), (Vec3{0, 0, -1}));
  EXPECT_EQ(row(cam, cf::kForward), (Vec3{0, -1, 0}));

  EXPECT_TRUE(camera::set_cam_basis(cam, {NAN, 0.0F, 1.0F}).has_value());
}

// The delay of 6 loses 2 a tick, so ticks one and two move nothing and the third, reaching 0, is
// the first to offset.
TEST(CamShake, DelayAndLastFrame) {
  Shake shake{.active = 1, .mode = 0, .level = 100, .delay = 6, .frames_left = 30,
              .amplitude = 0.3F};
  Vec3 eye{};
  Vec3 focus{};
  for (int tick = 1; tick <= 2; ++tick) {
    ASSERT_EQ(camera::apply_shake(shake, 0, 0, 2, eye, focus), std::nullopt);
    EXPECT_EQ(focus, (Vec3{})) << tick;
  }
  ASSERT_EQ(camera::apply_shake(shake, 0, 0, 2, eye, focus), std::nullopt);
  EXPECT_EQ(shake.delay, 0);
  // The remaining frames also run down during the delay: three ticks of 2 take 30 to 24.
  EXPECT_EQ(shake.frames_left, 24);
  EXPECT_NE(focus, (Vec3{}));
  EXPECT_EQ(focus[1], 0.0F);
  EXPECT_EQ(eye, (Vec3{}));  // mode 0 leaves the eye
  // The offset is horizontal, and at level 100 its length equals the amplitude.
  EXPECT_NEAR(std::hypot(focus[0], focus[2]), 0.3, 1e-6);

  // The tick in which frames_left runs out still offsets, then the shake stops.
  Shake ending{.active = 1, .mode = 1, .level = 200, .delay = 0, .frames_left = 1,
               .amplitude = 0.1F};
  Vec3 eye2{};
  Vec3 focus2{};
  ASSERT_EQ(camera::apply_shake(ending, 0, 0, 2, eye2, focus2), std::nullopt);
  // Two elapsed blanks use up the single remaining frame, and both active and level are cleared so
  // that the next call does nothing. Mode 1 moves the eye and leaves the focus, the reverse of
  // mode 0.
  EXPECT_EQ(ending.active, 0);
  EXPECT_EQ(ending.level, 0);
  EXPECT_NE(eye2, (Vec3{}));
  EXPECT_EQ(focus2, (Vec3{}));
  const Vec3 after = eye2;
  ASSERT_EQ(camera::apply_shake(ending, 0, 0, 2, eye2, focus2), std::nullopt);
  EXPECT_EQ(eye2, after);

  // Paused: nothing changes.
  Shake paused = shake;
  // The copy still has 24 frames left and no delay, so only the pause argument can keep it from
  // changing.
  ASSERT_EQ(camera::apply_shake(paused, 1, 0, 2, eye, focus), std::nullopt);
  EXPECT_EQ(paused, shake);
}

TEST(CamShake, EyeOnlyShakeDoesNotMoveThePose) {
  CameraState state;
  state.shake = Shake{.active = 1, .mode = 1, .level = 100, .delay = 0, .frames_left = 30,
                      .amplitude = 0.3F};
  CamRecord cam;
  cam.set_f32(cf::kDistance, 10.0F);
  cam.set_f32(cf::kFov, 1.0F);
  const auto players = no_players();
  ASSERT_EQ(camera::update_pose(state, input_of(players, 1), cam), std::nullopt);
  EXPECT_EQ(row(cam, cf::kEye), (Vec3{0, 0, -10}));
  // The counter fell from 30 to 29, which proves that the shake ran even though the recorded eye
  // stayed at its unshaken place.
  EXPECT_EQ(state.shake.frames_left, 29);
}

// A positive angle derives the vertical one with the factor 384/448 x 0.75, so 60 degrees across
// gives about 40.7. A negative angle uses 448/640 and gives about 44.0; fov_h loses the sign while
// fov_degrees keeps it.
TEST(CamFov, SetFovAndApplyCam) {
  CameraState state;
  const float angle = std::numbers::pi_v<float> / 3.0F;
  ASSERT_EQ(camera::set_fov(state, angle), std::nullopt);
  EXPECT_EQ(state.view.fov_h, angle);
  EXPECT_NEAR(state.view.fov_v, 2.0 * std::atan(std::tan(M_PI / 6.0) * 384.0 / 448.0 * 0.75),
              2e-6);
  EXPECT_NEAR(state.view.fov_degrees, 60.0F, 2e-5F);
  EXPECT_EQ(state.view.aspect_scale, 1.0F);
  EXPECT_EQ(state.view.projection_dirty, 1);

  // A negative angle uses the screen's own ratio and keeps the sign in the degrees.
  ASSERT_EQ(camera::set_fov(state, -angle), std::nullopt);
  EXPECT_EQ(state.view.fov_h, angle);
  EXPECT_NEAR(state.view.fov_v, 2.0 * std::atan(std::tan(M_PI / 6.0) * 448.0 / 640.0), 2e-6);
  EXPECT_NEAR(state.view.fov_degrees, -60.0F, 2e-5F);

  CamRecord cam;
  cam.set_f32(cf::kFov, angle);
  cam.set_f32(cf::kAspect, 0.0F);
  // The odd value 3 makes the reset visible. An aspect of 0 means a scale of 1 instead of a
  // division by zero; otherwise the scale is the reciprocal, so 4 gives 0.25.
  state.view.aspect_scale = 3.0F;
  ASSERT_EQ(camera::apply_cam(state, cam), std::nullopt);
  EXPECT_EQ(state.view.aspect_scale, 1.0F);
  cam.set_f32(cf::kAspect, 4.0F);
  ASSERT_EQ(camera::apply_cam(state, cam), std::nullopt);
  EXPECT_EQ(state.view.aspect_scale, 0.25F);
}

TEST(CamViewMatrix, RowsIntoTheView) {
  CameraState state;
  ByteRecord m(64);
  // Numbering the floats from 1 to 16 shows where each one goes: the rows start at 1, 5, 9 and 13,
  // and the third feeds both forward and look.
  for (std::size_t i = 0; i < 16; ++i) m.set_f32(i * 4, static_cast<float>(i + 1));
  camera::set_view_matrix(state, m);
  // The call also changes the matrix passed in: the 4 at offset 12 becomes 0 and the 16 at offset
  // 60 becomes 1.
  EXPECT_EQ(m.f32_at(12), 0.0F);
  EXPECT_EQ(m.f32_at(60), 1.0F);
  EXPECT_EQ(state.view.right, (Vec3{1, 2, 3}));
  EXPECT_EQ(state.view.up, (Vec3{5, 6, 7}));
  EXPECT_EQ(state.view.forward, (Vec3{9, 10, 11}));
  EXPECT_EQ(state.view.look, (Vec3{9, 10, 11}));
  EXPECT_EQ(state.view.eye, (Vec3{13, 14, 15}));
  EXPECT_EQ(state.view.orientation_dirty, 1);
}

}  // namespace
}  // namespace zef::core
