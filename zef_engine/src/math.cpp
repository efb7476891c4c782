/*
 * Converts rotation matrices to quaternions and interpolates between two quaternions along the
 * shorter arc.
 */
#include "zef/engine/math.hpp"

#include <cmath>

namespace zef::engine::math {

// In each branch the root is taken of a value of at least 1. The identity matrix gives four_wsq =
// 4 and inv = 0.25, hence Quat(1, 0, 0, 0), w first.
Quat quat_from_mat3(const Mat3& m) {
  // Columns m[c] with rows m[c][r]. The branch picks the largest of the four
  // squared components, so the square root is never taken of a small number.
  const float m00 = m[0][0], m01 = m[0][1], m02 = m[0][2];
  const float m10 = m[1][0], m11 = m[1][1], m12 = m[1][2];
  const float m20 = m[2][0], m21 = m[2][1], m22 = m[2][2];
  if (m22 <= 0.0F) {
    const float dif10 = m11 - m00;
    const float omm22 = 1.0F - m22;
    if (dif10 <= 0.0F) {
      const float four_xsq = omm22 - dif10;
      const float inv = 0.5F / std::sqrt(four_xsq);
      return Quat((m12 - m21) * inv, four_xsq * inv, (m01 + m10) * inv, (m02 + m20) * inv);
    }
    const float four_ysq = omm22 + dif10;
    const float inv = 0.5F / std::sqrt(four_ysq);
    return Quat((m20 - m02) * inv, (m01 + m10) * inv, four_ysq * inv, (m12 + m21) * inv);
  }
  const float sum10 = m11 + m00;
  const float opm22 = 1.0F + m22;
  if (sum10 <= 0.0F) {
    const float four_zsq = opm22 - sum10;
    const float inv = 0.5F / std::sqrt(four_zsq);
    return Quat((m01 - m10) * inv, (m02 + m20) * inv, (m12 + m21) * inv, four_zsq * inv);
  }
  const float four_wsq = opm22 + sum10;
  const float inv = 0.5F / std::sqrt(four_wsq);
  return Quat(four_wsq * inv, (m12 - m21) * inv, (m20 - m02) * inv, (m01 - m10) * inv);
}

Quat slerp(Quat a, Quat b, float t) {
  float d = glm::dot(a, b);
  // q and -q are the same rotation; flipping one picks the shorter way round.
  if (d < 0.0F) {
    b = -b;
    d = -d;
  }
  // Near d = 1 the sine below approaches 0 and the division breaks down, so a normalized linear
  // blend is used. It also catches a d rounded above 1, for which acos gives NaN.
  constexpr float kNearlyParallel = 1.0F - 0x1p-23F;
  if (d > kNearlyParallel) return glm::normalize(a * (1.0F - t) + b * t);
  const float theta = std::acos(d);
  const float sin_theta = std::sin(theta);
  return (a * std::sin((1.0F - t) * theta) + b * std::sin(t * theta)) / sin_theta;
}

}  // namespace zef::engine::math
