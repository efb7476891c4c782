// The console's alpha steps: an opacity of 0..255 becomes the GS alpha
// trunc(v x 128/255) and, divided by 128, a material alpha (1.0 = 0x80).
#pragma once

#include <bit>
#include <cstdint>

#include "zef/base/numeric.hpp"

namespace zef::play {

inline constexpr float kGsAlphaScale = std::bit_cast<float>(0x3F00'8081U);  // 128 / 255
inline constexpr float kGsAlphaUnit = 0.0078125f;                           // 1 / 128

// NaN gives 0.
inline float console_alpha(float opacity) {
  return static_cast<float>(saturating_cast<std::int32_t>(opacity * kGsAlphaScale)) * kGsAlphaUnit;
}

}  // namespace zef::play
