// The enemy logic's own angle and matrix arithmetic: a sine and cosine that
// reduce and fold the angle themselves around a fixed polynomial, the angle
// normalisation and the orientation matrix of three angles. Every step is
// console-exact; the enemies, camera, collision, items, players, effects and
// critters use them.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

// A placed object: position and three angles (pitch, yaw, roll).
struct PlacedObject {
  Vec3 position{};
  Vec3 angles{};
  bool operator==(const PlacedObject&) const = default;
};

}  // namespace zef::core

namespace zef::core::enemy_ai {

// One step of 2 pi towards (-pi, pi]: subtracted above pi, added at or
// below -pi; a NaN passes.
std::expected<float, std::string> wrap_angle(float angle);

// The angle brought into (-pi, pi] by steps of 2 pi (subtraction rule above
// pi, console add at or below -pi); "FixAngle range" after 65 steps down or
// 129 steps in all. A NaN is returned unchanged.
std::expected<float, std::string> FixAngle(float angle);

// The sine polynomial x + x·s·(C3 + s·(C5 + s·(C7 + s·C9))), s = x², for x in
// [0, pi/2].
std::expected<float, std::string> sin_kernel(float x);

// The sine: an infinity or NaN gives +0; the angle is brought into [0, 2 pi)
// by whole turns ("ffsin range" after 64 turns up or 128 in all), then
// folded into the first quadrant.
std::expected<float, std::string> ffsin(float x);
// The sine of x + pi/2.
std::expected<float, std::string> ffcos(float x);

// The 4 x 4 rotation of pitch (about x), yaw (about y) and roll (about z);
// translation 0, element [3][3] 1.
std::expected<Mat4, std::string> rotation_matrix(float pitch, float yaw, float roll);

// The yaw from `origin` towards `target` in the x-z plane (0 along +z,
// positive towards +x), |dz| floored at 0.001, in (-pi, pi].
std::expected<float, std::string> heading_to(const Vec3& target, const Vec3& origin);

// The world matrix of a placed object: rotation_matrix(-a, b + pi, c) with
// both angles fixed, translated to the position.
std::expected<Mat4, std::string> object_matrix(const PlacedObject& object);

// Rotates columns i and j of `m` by `angle` (libm sine and cosine); an angle
// below 0.0001 in magnitude changes nothing. On failure the rows already
// rotated stay rotated.
std::expected<void, std::string> rotate_matrix_axes(Mat3& m, float angle, std::size_t i,
                                                    std::size_t j);
std::expected<void, std::string> rotate_matrix_x(Mat3& m, float angle);

// An orientation along `dir` (half its elevation, its yaw) rolled by `roll`;
// a failed build gives the identity, a failed roll is ignored.
Mat3 direction_matrix(const Vec3& dir, float roll);

using Pose = std::array<float, 9>;
// Pose `a` moved towards `b` by `fraction` (the three angles the short way
// round); no value when an input is infinite, NaN or subnormal or a step fails.
std::optional<Pose> blend_pose(const Pose& a, const Pose& b, float fraction, bool mirror);

// The first of `names` equal to `name`, byte for byte, or -1.
std::int32_t first_named(std::span<const std::string_view> names, std::string_view name);

// A named animation entry and the action slots found among a list of them:
// (position of the first entry named after the action, its value) or (-1, 0).
struct NamedValue {
  std::string name;
  std::int16_t value = 0;
};
inline constexpr std::size_t kActionSlots = 33;
std::array<std::pair<std::int32_t, std::int16_t>, kActionSlots> enemy_anim_slots(
    std::span<const NamedValue> entries);

}  // namespace zef::core::enemy_ai
