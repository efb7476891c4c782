// Small helpers shared by the collision tests.
#pragma once

#include <cstdint>

#include "zef/core/game/collision/sweep.hpp"

namespace zef::core::test {

inline constexpr float kWallNormal = 0.866F;
inline constexpr std::uint32_t kWallNodes = 314;

// A player-style wall contact: a segment (bit 0x20) or sphere sweep through
// wall triangles.
inline SweepQuery wall_query(const Vec3& start, const Vec3& end, std::uint32_t mask = 32,
                             float radius = 0.1F) {
  return SweepQuery{.radius = radius,
                    .start = start,
                    .end = end,
                    .surface_mask = mask,
                    .normal_y_min = -kWallNormal,
                    .normal_y_max = kWallNormal,
                    .node_mask = kWallNodes,
                    .node_exclude = 0};
}

// The identity moved to (x, y, z).
inline Mat4 translation(float x, float y, float z) {
  Mat4 m = kIdentity4;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

}  // namespace zef::core::test
