/*
 * Turns objects such as flat pictures towards the game's camera. facing_matrix makes a rotation
 * from a mode, a position and the camera, and two passes over the world apply it. face_camera sets
 * rotation and translation from a fixed pivot, while face_camera_local sets only the rotation,
 * relative to the parent. Without a camera both leave the transforms alone.
 */
#include "zef/client/present/camera_facing.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "zef/client/scene/level_scene.hpp"
#include "zef/client/scene/tree_records.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/transform.hpp"

namespace zef::play {
namespace {

constexpr float kPi = 3.1415927F;
constexpr float kPitch15 = 0.2617994F;
constexpr float kPitch30 = 0.5235988F;
constexpr float kPitch45 = 0.7853982F;
constexpr float kRollMinimum = 0.01F;

engine::Mat3 columns(engine::Vec3 x, engine::Vec3 y, engine::Vec3 z) {
  return {x, y, z};
}

// Y(t): a turn about the vertical axis.
engine::Mat3 yaw(float t) {
  const float s = std::sin(t);
  const float k = std::cos(t);
  return columns({k, 0.0F, -s}, {0.0F, 1.0F, 0.0F}, {s, 0.0F, k});
}

// YP(t, p): a turn about the vertical axis, then a pitch.
engine::Mat3 yaw_pitch(float t, float p) {
  const float s = std::sin(t);
  const float k = std::cos(t);
  const float sp = std::sin(p);
  const float kp = std::cos(p);
  // The third column is the unit vector with heading t and elevation p, so the object's z axis
  // ends up pointing that way.
  return columns({k, 0.0F, -s}, {-s * sp, kp, -k * sp}, {s * kp, sp, k * kp});
}

engine::Mat3 towards_eye(engine::Vec3 d, std::optional<float> pitch_limit) {
  // Elevation of the eye above the horizontal plane. For d = (0, 3, 4) it is atan2(3, 4), about
  // 0.64, which a limit of kPitch15 cuts to 0.26; the heading stays exact.
  float pitch = std::atan2(d.y, std::sqrt(d.z * d.z + d.x * d.x));
  if (pitch_limit) pitch = std::clamp(pitch, -*pitch_limit, *pitch_limit);
  return yaw_pitch(std::atan2(d.x, d.z), pitch);
}

engine::Mat3 roll_towards(engine::Vec3 d) {
  const float len = std::sqrt(d.y * d.y + d.x * d.x);
  // Too close to the axis the direction means nothing and the division would blow up. The negated
  // test also catches NaN.
  if (!(len >= kRollMinimum)) return engine::Mat3(1.0F);
  const float inv = 1.0F / len;
  // Turns about z alone until the y axis points at the eye. For d = (3, 4, 0) the length is 5, the
  // first column (0.8, -0.6, 0) and the second (0.6, 0.8, 0).
  return columns({d.y * inv, -d.x * inv, 0.0F}, {d.x * inv, d.y * inv, 0.0F}, {0.0F, 0.0F, 1.0F});
}

std::optional<FacingCamera> game_camera(engine::World& world) {
  const PlayState* play = world.get_resource<PlayState>();
  if (play == nullptr || !play->game.camera.state) return std::nullopt;
  const core::CameraView& view = play->game.camera.state->view;
  const auto vec = [](const core::Vec3& v) { return engine::Vec3(v[0], v[1], v[2]); };
  return FacingCamera{vec(view.eye), vec(view.right), vec(view.up), vec(view.forward)};
}

engine::Vec3 vec(const Float3& v) {
  return {v[0], v[1], v[2]};
}

}  // namespace

engine::Mat3 facing_matrix(std::uint32_t mode, engine::Vec3 position, const FacingCamera& camera) {
  const engine::Vec3 d = camera.eye - position;
  switch (mode) {
    case kFaceEyeYaw:
      return yaw(std::atan2(d.x, d.z));
    case kFaceAgainstView:
      // Half a turn from the heading of e3, so the z axis points against its horizontal part.
      return yaw(std::atan2(camera.e3.x, camera.e3.z) + kPi);
    case kFaceEye:
      return towards_eye(d, std::nullopt);
    case kFaceViewPlane:
      // Two axes are negated because one alone would make a mirror image, which a quaternion
      // cannot hold.
      return columns(-camera.e1, camera.e2, -camera.e3);
    case kFaceEyePitch15:
      return towards_eye(d, kPitch15);
    case kFaceEyePitch30:
      return towards_eye(d, kPitch30);
    case kFaceEyePitch45:
      return towards_eye(d, kPitch45);
    case kFaceEyeRoll:
      return roll_towards(d);
    default:
      return engine::Mat3(1.0F);
  }
}

void face_camera(engine::World& world) {
  const std::optional<FacingCamera> camera = game_camera(world);
  if (!camera) return;
  for (auto [face, transform] : world.query<const CameraFace&, engine::Mut<engine::Transform>>()) {
    const engine::Vec3 pivot = vec(face.pivot);
    const engine::Mat3 m = facing_matrix(face.mode, pivot, *camera);
    transform->rotation = engine::math::quat_from_mat3(m);
    // The offset is turned along with the object, so the pivot stays put. Starting from pivot and
    // offset each time, not from the last translation, keeps repeated runs from drifting.
    transform->translation =
        pivot + face.offset[0] * m[0] + face.offset[1] * m[1] + face.offset[2] * m[2];
  }
}

void face_camera_local(engine::World& world) {
  const std::optional<FacingCamera> camera = game_camera(world);
  if (!camera) return;
  for (auto [face, parent, transform] : world.query<const CameraFaceLocal&, const engine::Parent&,
                                                    engine::Mut<engine::Transform>>()) {
    // The parent is turned to the camera itself and carries this child along; turning the child
    // too would make its result depend on the order of the query.
    if (world.has<CameraFaceLocal>(parent.get())) continue;
    const engine::Transform* above = world.get<engine::Transform>(parent.get());
    if (above == nullptr) continue;
    const engine::Vec3 position = above->transform_point(transform.read().translation);
    const engine::Quat q =
        engine::math::quat_from_mat3(facing_matrix(face.mode, position, *camera));
    // The world rotation is the parent's times the local one, so the parent's is undone first. For
    // a unit quaternion the conjugate is the inverse.
    transform->rotation = glm::conjugate(above->rotation) * q;
  }
}

}  // namespace zef::play
