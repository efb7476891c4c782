/*
 * Compares the matrices that turn an object towards the camera with columns worked out by hand,
 * then runs the two systems that apply them to entities. facing_matrix takes a mode word, the
 * object's position and the camera. face_camera places an entity from its anchor and turned
 * offset, while face_camera_local rotates a child within its parent's frame and leaves its place
 * alone. Both systems read the camera from the PlayState resource and change nothing when it has
 * none.
 */
#include "zef/client/present/camera_facing.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/transform.hpp"

namespace zef::play {
namespace {

using engine::Mat3;
using engine::Vec3;

constexpr float kTolerance = 1e-6F;

// Matrices are indexed column first, so got[2] is the image of the z axis, the one that points at
// the eye in the yaw and pitch modes.
void expect_near(const Mat3& got, const Mat3& want, const std::string& name) {
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(got[c][r], want[c][r], kTolerance) << name << " column " << c << " row " << r;
    }
  }
}

void expect_near(const Vec3& got, const Vec3& want, const std::string& name) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], kTolerance) << name << " [" << i << "]";
}

TEST(FacingMatrix, EveryModeAgainstHandComputedColumns) {
  const float r153 = std::sqrt(153.0F);  // |(3, 12)|
  // The eye at (3, 4, 12) from the object: yaw sin 3/r153, cos 12/r153,
  // pitch sin 4/13, cos r153/13.
  const FacingCamera near_eye{
      {4.0F, 6.0F, 15.0F}, {0.0F, 0.0F, -1.0F}, {0.0F, 1.0F, 0.0F}, {0.6F, 0.0F, 0.8F}};
  // Subtracting p from near_eye's eye (4, 6, 15) gives the offset (3, 4, 12), whose length is 13.
  const Vec3 p{1.0F, 2.0F, 3.0F};
  const Mat3 yaw{Vec3(12.0F / r153, 0.0F, -3.0F / r153), Vec3(0.0F, 1.0F, 0.0F),
                 Vec3(3.0F / r153, 0.0F, 12.0F / r153)};
  const Mat3 full{Vec3(12.0F / r153, 0.0F, -3.0F / r153),
                  Vec3(-12.0F / (13.0F * r153), r153 / 13.0F, -48.0F / (13.0F * r153)),
                  Vec3(3.0F / 13.0F, 4.0F / 13.0F, 12.0F / 13.0F)};
  // An eye high above, at (3, 100, 4) from the object: yaw sin 0.6, cos 0.8,
  // pitch at each mode's limit.
  const FacingCamera high_eye{{4.0F, 102.0F, 7.0F}, {}, {}, {}};
  // sp and kp are the sine and cosine of the limited pitch. The eye's true pitch is atan(100 / 5),
  // about 87 degrees, so each limit applies. At 30 degrees the z column is (0.6 x 0.866, 0.5, 0.8
  // x 0.866), about (0.52, 0.5, 0.69).
  const auto limited = [](float sp, float kp) {
    return Mat3{Vec3(0.8F, 0.0F, -0.6F), Vec3(-0.6F * sp, kp, -0.8F * sp),
                Vec3(0.6F * kp, sp, 0.8F * kp)};
  };
  struct Case {
    std::string name;
    std::uint32_t mode;
    FacingCamera camera;
    Mat3 want;
  };
  // near_eye's right and forward axes are deliberately not perpendicular, which tells two modes
  // apart: the view plane negates right and forward as they stand, giving the x column (0, 0, 1),
  // while the yaw against the forward axis rebuilds x as (-0.8, 0, 0.6). The pitch to near_eye is
  // asin(4/13), about 17.9 degrees, so the 30 degree limit leaves it alone. In the last row the
  // eye is about 0.007 off the z axis, too near for a roll, and the result is the identity.
  const std::vector<Case> cases{
      {"yaw towards the eye", kFaceEyeYaw, near_eye, yaw},
      {"yaw against the forward axis", kFaceAgainstView, near_eye,
       Mat3{Vec3(-0.8F, 0.0F, 0.6F), Vec3(0.0F, 1.0F, 0.0F), Vec3(-0.6F, 0.0F, -0.8F)}},
      {"yaw and pitch towards the eye", kFaceEye, near_eye, full},
      {"the view plane", kFaceViewPlane, near_eye,
       Mat3{Vec3(0.0F, 0.0F, 1.0F), Vec3(0.0F, 1.0F, 0.0F), Vec3(-0.6F, 0.0F, -0.8F)}},
      {"pitch within 30 degrees, unlimited here", kFaceEyePitch30, near_eye, full},
      {"pitch limited to 15 degrees", kFaceEyePitch15, high_eye, limited(0.2588190F, 0.9659258F)},
      {"pitch limited to 30 degrees", kFaceEyePitch30, high_eye, limited(0.5F, 0.8660254F)},
      {"pitch limited to 45 degrees", kFaceEyePitch45, high_eye, limited(0.7071068F, 0.7071068F)},
      {"roll towards the eye", kFaceEyeRoll, near_eye,
       Mat3{Vec3(0.8F, -0.6F, 0.0F), Vec3(0.6F, 0.8F, 0.0F), Vec3(0.0F, 0.0F, 1.0F)}},
      {"an unlisted word", 0x0100'0001, near_eye, Mat3(1.0F)},
      {"no mode", 0, near_eye, Mat3(1.0F)},
      {"eye straight above: atan2(0, 0)", kFaceEyeYaw, FacingCamera{{1.0F, 9.0F, 3.0F}, {}, {}, {}},
       Mat3(1.0F)},
      {"roll with the eye under 0.01 off the z axis", kFaceEyeRoll,
       FacingCamera{{1.005F, 2.005F, 30.0F}, {}, {}, {}}, Mat3(1.0F)},
  };
  for (const Case& c : cases) expect_near(facing_matrix(c.mode, p, c.camera), c.want, c.name);
  // The limited pitch is the limit itself.
  const Mat3 m = facing_matrix(kFaceEyePitch15, p, high_eye);
  // m[2][1] is the sine of the pitch, so asin gives back the angle: 15 degrees is 0.2617994
  // radians.
  EXPECT_NEAR(std::asin(m[2][1]), 0.2617994F, kTolerance);
}

// A world whose PlayState holds near_eye's camera. camera() repeats the same numbers, so a test
// can ask facing_matrix for the rotation that the systems should have reached through the
// resource; the two sets must stay equal.
struct FacingWorld {
  engine::World world;

  // With false the PlayState resource is still inserted, but its camera state stays empty.
  explicit FacingWorld(bool camera = true) {
    PlayState play;
    if (camera) {
      core::CameraState& state = play.game.camera.state.emplace();
      state.view.eye = {4.0F, 6.0F, 15.0F};
      state.view.right = {0.0F, 0.0F, -1.0F};
      state.view.up = {0.0F, 1.0F, 0.0F};
      state.view.forward = {0.6F, 0.0F, 0.8F};
    }
    world.insert_resource(std::move(play));
  }
  FacingCamera camera() const {
    return {{4.0F, 6.0F, 15.0F}, {0.0F, 0.0F, -1.0F}, {0.0F, 1.0F, 0.0F}, {0.6F, 0.0F, 0.8F}};
  }
  const engine::Transform& transform(engine::Entity e) { return *world.get<engine::Transform>(e); }
};

TEST(FaceCamera, PlacesAtPivotPlusTurnedOffsetAndKeepsScale) {
  FacingWorld w;
  // The translation 9 must be overwritten by the anchor and offset, while the scale 2 must
  // survive.
  engine::Transform start{Vec3(9.0F), engine::kIdentityQuat, Vec3(2.0F)};
  // An unlisted mode turns by the identity, so the place is (1 + 0.5, 2 - 1, 3 + 2). The offset is
  // not multiplied by the entity's scale, which would give (2, 0, 7).
  const engine::Entity unlisted =
      w.world.spawn(CameraFace{0x0100'0001, {1.0F, 2.0F, 3.0F}, {0.5F, -1.0F, 2.0F}}, start);
  const engine::Entity roll =
      w.world.spawn(CameraFace{kFaceEyeRoll, {1.0F, 2.0F, 3.0F}, {1.0F, 0.0F, 2.0F}}, start);
  face_camera(w.world);
  const engine::Transform& a = w.transform(unlisted);
  expect_near(a.translation, Vec3(1.5F, 1.0F, 5.0F), "anchor + offset");
  EXPECT_EQ(a.rotation, engine::kIdentityQuat);
  EXPECT_EQ(a.scale, Vec3(2.0F));
  // Offset x along the column (0.8, -0.6, 0), z along (0, 0, 1).
  const engine::Transform& b = w.transform(roll);
  // The anchor (1, 2, 3) plus 1 x (0.8, -0.6, 0) plus 2 x (0, 0, 1) makes (1.8, 1.4, 5).
  expect_near(b.translation, Vec3(1.8F, 1.4F, 5.0F), "turned offset");
  expect_near(glm::mat3_cast(b.rotation),
              facing_matrix(kFaceEyeRoll, Vec3(1.0F, 2.0F, 3.0F), w.camera()), "rotation");
}

TEST(FaceCamera, NothingMovesWithoutAGameCamera) {
  FacingWorld w(false);
  const engine::Transform start = engine::Transform::from_translation(Vec3(7.0F));
  const engine::Entity face = w.world.spawn(CameraFace{kFaceEyeYaw, {1.0F, 2.0F, 3.0F}, {}}, start);
  const engine::Entity parent = w.world.spawn(start);
  const engine::Entity child = w.world.spawn(CameraFaceLocal{kFaceEyeYaw}, start);
  engine::hierarchy::set_parent(w.world, child, parent);
  face_camera(w.world);
  face_camera_local(w.world);
  EXPECT_EQ(w.transform(face), start);
  EXPECT_EQ(w.transform(child), start);
}

TEST(FaceCameraLocal, TurnsTheChildSoParentTimesChildFacesTheCamera) {
  FacingWorld w;
  const engine::Transform parent_at{Vec3(1.0F, 0.0F, 2.0F),
                                    glm::angleAxis(0.7F, glm::normalize(Vec3(1.0F, 2.0F, 0.5F))),
                                    Vec3(2.0F, 1.0F, 0.5F)};
  // The parent has a tilted rotation and an uneven scale, so a child that simply took the facing
  // matrix as its own rotation would fail the comparison below.
  const engine::Entity parent = w.world.spawn(parent_at);
  const engine::Transform child_at{Vec3(0.5F, 1.0F, 2.0F), engine::kIdentityQuat, Vec3(3.0F)};
  const engine::Entity child = w.world.spawn(CameraFaceLocal{kFaceEye}, child_at);
  engine::hierarchy::set_parent(w.world, child, parent);
  // A local-facing child of a local-facing parent, and one of a parent
  // without a transform, keep their rotation.
  const engine::Transform turned =
      engine::Transform::from_rotation(glm::angleAxis(1.0F, Vec3(0.0F, 1.0F, 0.0F)));
  const engine::Entity grandchild = w.world.spawn(CameraFaceLocal{kFaceEye}, turned);
  engine::hierarchy::set_parent(w.world, grandchild, child);
  const engine::Entity bare = w.world.spawn();
  const engine::Entity orphan = w.world.spawn(CameraFaceLocal{kFaceEye}, turned);
  engine::hierarchy::set_parent(w.world, orphan, bare);

  face_camera_local(w.world);
  const engine::Transform& got = w.transform(child);
  EXPECT_EQ(got.translation, child_at.translation);
  EXPECT_EQ(got.scale, child_at.scale);
  // The facing is measured from the child's origin in world space, which needs the parent's scale,
  // rotation and translation.
  const Vec3 at = parent_at.transform_point(child_at.translation);
  // Only rotations are multiplied, because the parent's uneven scale would distort the columns of
  // a full matrix product.
  expect_near(glm::mat3_cast(parent_at.rotation * got.rotation),
              facing_matrix(kFaceEye, at, w.camera()), "parent times child");
  EXPECT_EQ(w.transform(grandchild), turned);
  EXPECT_EQ(w.transform(orphan), turned);
}

}  // namespace
}  // namespace zef::play
