// Camera-facing objects: the rotations of the scene's camera-facing entities
// from the game camera, every frame.
//
// `face_camera` places and turns every CameraFace entity in the game's world
// space; `face_camera_local` turns every CameraFaceLocal child so that its
// parent's rotation times its own faces the camera. Both compute the
// rotation with `facing_matrix`, and neither runs without a game camera.
#pragma once

#include <cstdint>

#include "zef/engine/math.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The facing modes; any other word gives the identity.
inline constexpr std::uint32_t kFaceEyeYaw = 0x0100'0000;       // about y towards the eye
inline constexpr std::uint32_t kFaceAgainstView = 0x0200'0000;  // about y against the forward axis
inline constexpr std::uint32_t kFaceEye = 0x0300'0000;          // yaw and pitch towards the eye
inline constexpr std::uint32_t kFaceViewPlane = 0x0400'0000;    // parallel to the view plane
inline constexpr std::uint32_t kFaceEyePitch15 = 0x0500'0000;   // pitch within +-15 degrees
inline constexpr std::uint32_t kFaceEyePitch30 = 0x0600'0000;   // pitch within +-30 degrees
inline constexpr std::uint32_t kFaceEyePitch45 = 0x0700'0000;   // pitch within +-45 degrees
inline constexpr std::uint32_t kFaceEyeRoll = 0x0800'0000;      // about z towards the eye

// The game camera's eye and its three axes (e1, e2 up, e3 forward).
struct FacingCamera {
  engine::Vec3 eye{0.0F};
  engine::Vec3 e1{1.0F, 0.0F, 0.0F};
  engine::Vec3 e2{0.0F, 1.0F, 0.0F};
  engine::Vec3 e3{0.0F, 0.0F, 1.0F};
};

// The facing rotation of an object at `position` in `mode` (its columns are
// the images of the unit axes); single-precision trigonometry.
engine::Mat3 facing_matrix(std::uint32_t mode, engine::Vec3 position, const FacingCamera& camera);

// The facing system (in-game group, after the distance fade): rotation from
// the matrix, translation pivot + M * offset, scale kept.
void face_camera(engine::World& world);

// The local facing system (in-game group, after the posed trees): a child
// whose parent has no transform or faces locally itself is left alone.
void face_camera_local(engine::World& world);

}  // namespace zef::play
