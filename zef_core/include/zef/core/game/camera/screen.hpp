// Screen positions and the view's side planes: world points to the
// projected-point space (out_width x out_height) and back, the players'
// centre, the screen positions of the players' group movement (from the last
// pose and the view angles, not the matrices) and the side-plane normals.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

inline constexpr std::string_view kScreenPosBeforePose =
    "get_screen_pos before this level's first CamUpdate (Cam[0] holds the previous camera)";
inline constexpr std::string_view kScreenPosBeforeAngles = "get_screen_pos before MBWindowSetAng";

// (a.x·b.x + a.y·b.y) + a.z·b.z.
std::expected<float, std::string> dot(const Vec3& a, const Vec3& b);

// (x, y, depth) of a world point. Refreshes a dirty projection or
// orientation first, but projects with the `world_to_screen` of the last
// `update_view`.
std::expected<Vec3, std::string> project_point(CameraView& view, const Window& window,
                                               const Vec3& point);

// The world point at (x, y) of the projected-point space and depth `d`.
std::expected<Vec3, std::string> unproject_point(CameraView& view, const Window& window,
                                                 const Vec3& screen);

// A screen coordinate cut to a whole number: clamped to [-32767, 32767],
// truncated toward zero, NaN 0.
float whole_screen_coordinate(float v);

// Screen (x, y) of a world point from the last pose; points nearer than 3.0
// (or behind) are placed as if at depth 3.0.
std::expected<std::array<float, 2>, std::string> get_screen_pos(const CameraState& state,
                                                                const Vec3& point);

// Left, right, bottom and top of the screen rectangle the players stay in.
std::expected<std::array<std::int32_t, 4>, std::string> screen_margins(const CameraState& state);

// The four side-plane normals (not normalised) of a view looking along
// `direction` with the given yaw.
std::expected<std::array<Vec3, 4>, std::string> frustum_planes(const CameraState& state, float yaw,
                                                               const Vec3& direction);

}  // namespace zef::core::camera
