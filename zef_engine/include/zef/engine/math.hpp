// Vectors, matrices and quaternions for the engine and its users: glm's
// types under short names. Clip-space depth runs from 0 to 1 (the target is
// built with GLM_FORCE_DEPTH_ZERO_TO_ONE).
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

}  // namespace zef::engine
