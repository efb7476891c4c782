// The view's matrices: the world-to-camera matrix and its inverse from the
// eye and look direction, the projection and viewport from the field of view
// and the window, and their products up to the world-to-screen matrix.
//
// Matrices are row-major with row vectors (p' = p x M, row 3 the
// translation). Every step is console-exact; a failing step ends the
// operation with the numeric-domain text and leaves what it already stored.
#pragma once

#include <array>
#include <expected>
#include <string>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

using Vec4 = std::array<float, 4>;

// v scaled to unit length (squares summed by the subtraction rule, the
// reciprocal truncated); a zero vector fails.
std::expected<Vec3, std::string> normalize(const Vec3& v);

// a x b, each component one product minus another by the subtraction rule.
std::expected<Vec3, std::string> cross(const Vec3& a, const Vec3& b);

// The inverse of a matrix whose upper 3 x 3 part is a rotation; a zero in
// the translation row is stored as +0.0.
std::expected<Mat4, std::string> rigid_inverse(const Mat4& m);

// Rebuilds `projection` and `viewport` from the field of view and the window.
StepError refresh_projection(CameraView& view, const Window& window);

// Normalises `look` and rebuilds `view_matrix` and `camera_matrix`.
StepError refresh_orientation(CameraView& view, const Window& window);

// `update_view` (declared with the camera state) rebuilds everything on every
// call, whatever the dirty flags say, and clears both flags.

}  // namespace zef::core::camera
