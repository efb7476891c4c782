// The enemy logic's angle normalisation.
#pragma once

#include <expected>
#include <string>

namespace zef::core::enemy_ai {

// The angle brought into (-pi, pi] by steps of 2 pi (subtraction rule above
// pi, console add at or below -pi); "FixAngle range" after 65 steps down or
// 129 steps in all. A NaN is returned unchanged.
std::expected<float, std::string> FixAngle(float angle);

}  // namespace zef::core::enemy_ai
