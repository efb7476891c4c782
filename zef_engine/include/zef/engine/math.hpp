// Vectors, matrices and quaternions for the engine and its users: glm's
// types under short names, and the quaternion helpers that transforms use.
// Clip-space depth runs from 0 to 1 (the target is built with
// GLM_FORCE_DEPTH_ZERO_TO_ONE). glm's quaternion constructor takes w first.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace zef::engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;
using Quat = glm::quat;

inline constexpr Quat kIdentityQuat{1.0F, 0.0F, 0.0F, 0.0F};

namespace math {

// The rotation of a matrix whose columns are orthonormal axes (determinant 1).
Quat quat_from_mat3(const Mat3& rotation);
// The rotation between a and b at t (0 gives a, 1 gives b), along the shorter
// arc. When the two are nearly equal (|dot| above 1 - 2^-23) it is a
// normalized linear blend instead.
Quat slerp(Quat a, Quat b, float t);

}  // namespace math

}  // namespace zef::engine
