// The boss camera's angle and vector routines, the players' box and the
// margin of a point inside the view cone. Each fails with the numeric-domain
// text and then writes nothing.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera {

inline constexpr std::string_view kNoPlayerInPlay =
    "GetPlayerAvgPos with no player in state 1 (PlayerStartPos)";

// The view's cone, built from the view angles.
struct ViewCone {
  float tan_h = 0.0F;  // tangent of half the horizontal view angle
  float tan_v = 0.0F;
  float cos_h = 0.0F;  // cosine of half the horizontal view angle
  float cos_v = 0.0F;
  float near = 1.0F;
  bool operator==(const ViewCone&) const = default;
};

// The players' box: its centre and corners.
struct PlayerBox {
  Vec3 centre{};
  Vec3 min{};
  Vec3 max{};
  bool operator==(const PlayerBox&) const = default;
};

// One step of 2 pi into (-pi, pi]; an angle beyond 3 pi stays outside.
std::expected<float, std::string> fix_angle(float angle);

// The opposite angle: angle + pi, wrapped once.
std::expected<float, std::string> flip_angle(float angle);

// (yaw, pitch) of a direction; +z has yaw 0 and pitch 0.
std::expected<std::pair<float, float>, std::string> yaw_pitch_of(const Vec3& v);

std::expected<Vec3, std::string> vec_add(const Vec3& a, const Vec3& b);
std::expected<Vec3, std::string> vec_sub(const Vec3& a, const Vec3& b);

// The ordinary square root of (x·x + y·y) + z·z.
std::expected<float, std::string> vec_length(const Vec3& v);

// Sets y to 0 and scales x and z to unit length (console hypot); returns the
// horizontal length. A zero length leaves x and z.
std::expected<float, std::string> flatten_normalize(Vec3& v);

// As `flatten_normalize` with the ordinary square root.
std::expected<float, std::string> normalize_flat(Vec3& v);

// Horizontal distance of two points.
std::expected<float, std::string> flat_distance(const Vec3& a, const Vec3& b);

// Centre of the box (lo, hi) widened to the point.
std::expected<Vec3, std::string> box_centre_with(const Vec3& lo, const Vec3& hi, const Vec3& p);

// Centre and corners of the players in play (state 1); mode 2 clamps the
// centre to the camera's bounds.
std::expected<PlayerBox, std::string> GetPlayerAvgPos(std::span<const PlayerRecord, 4> players,
                                                      std::int32_t mode, const CameraState& state);

// How far the point, widened by `margin`, lies inside the view of the Cam
// (negative outside or nearer than the cone's near distance).
std::expected<float, std::string> frustum_margin(const CamRecord& cam, const ViewCone& cone,
                                                 float margin, const Vec3& point);

// The smallest margin of the players in play; 1e20 with none.
std::expected<float, std::string> players_frustum_margin(const CamRecord& cam,
                                                         const ViewCone& cone,
                                                         std::span<const PlayerRecord, 4> players);

}  // namespace zef::core::camera
