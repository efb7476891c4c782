// The pose of a Cam record (direction from yaw and pitch, shake, eye, basis
// rows) and its hand-over to the view (matrix rows and field of view).
// Every failing console-exact step ends the operation with the
// numeric-domain text; what was written before it stays. The vector helpers'
// own texts ("cosf", "sinf", "FixAngle range") pass through unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

// The view direction for (yaw, pitch): +z turned by -yaw, then pitched by -pitch.
std::expected<Vec3, std::string> direction_of(float yaw, float pitch);

// Direction from the Cam's yaw and pitch, shake, eye from the focus and the
// distance, basis rows, the state's pose copies, then `apply_cam`.
StepError update_pose(CameraState& state, const PlayerCamInput& input, CamRecord& cam);

// Advances the shake by `elapsed` vertical blanks and offsets the eye and/or
// the focus point; nothing while paused, in help or without a shake.
StepError apply_shake(Shake& shake, std::int32_t paused, std::int32_t help, std::int32_t elapsed,
                      Vec3& eye, Vec3& focus);

// Rows 0-2 (right, up, forward) of the Cam from a direction; the identity
// rows for a direction shorter than 0.001.
StepError set_cam_basis(CamRecord& cam, const Vec3& direction);

// The Cam's matrix and field of view into the view.
StepError apply_cam(CameraState& state, CamRecord& cam);

// A matrix (rows right, up, forward, eye; at least 64 bytes) into the view's
// rows; its w column is set to (0, 0, 0, 1) in place. Marks the orientation dirty.
void set_view_matrix(CameraState& state, ByteRecord& matrix);

// The view's angles from one field-of-view angle; marks the projection dirty.
StepError set_fov(CameraState& state, float angle);

}  // namespace zef::core::camera
