// The enemy logic's own angle and matrix arithmetic: a sine and cosine that
// reduce and fold the angle themselves around a fixed polynomial, the angle
// normalisation and the orientation matrix of three angles. Every step is
// console-exact; the enemies, camera, collision, items, players, effects and
// critters use them.
#pragma once

#include <expected>
#include <string>

#include "zef/core/game/types.hpp"

namespace zef::core::enemy_ai {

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

}  // namespace zef::core::enemy_ai
