// Small console-exact vector helpers of the critter behaviours, shared with
// the camera. Each returns its value or an error text: "cosf" or "sinf" for a
// failing sine or cosine, else the numeric-domain text.
#pragma once

#include <array>
#include <expected>
#include <string>

#include "zef/core/game/state/types.hpp"

namespace zef::core::critter_ai {

// v turned about the vertical axis: (c·x - s·z, y, c·z + s·x).
std::expected<Vec3, std::string> rotate_y(float angle, const Vec3& v);

// v tilted in its vertical plane: c·v + s·(x·y, -(x·x + z·z), z·y).
std::expected<Vec3, std::string> pitch_vector(float angle, const Vec3& v);

// Normalises v in place and returns its length before; a zero vector stays.
std::expected<float, std::string> normalize_vec3(Vec3& v);

// The horizontal direction of v as (x, z) scaled to unit length; (x, z)
// unchanged when the horizontal length is not above 0. v is not changed.
std::expected<std::array<float, 2>, std::string> normalize_xz(const Vec3& v);

// One step of wrapping into (-pi, pi], the players' contact wrap.
std::expected<float, std::string> wrap_angle(float angle);

}  // namespace zef::core::critter_ai
