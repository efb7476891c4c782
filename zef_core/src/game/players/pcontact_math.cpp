/*
 * Brings an angle in radians into the range above -pi up to and including pi by adding at most one
 * full turn, so inputs must stay within three pi of zero.
 */
#include "zef/core/game/players/pcontact_math.hpp"

#include <bit>

#include "zef/core/errors.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::pcontact {

std::expected<float, std::string> wrap_angle(float angle) {
  constexpr float kPi = std::bit_cast<float>(0x40490FDBU);
  constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBU);
  float step = 0.0F;
  if (angle > kPi) {
    step = -kTwoPi;
  } else if (angle <= -kPi) {
    step = kTwoPi;
  } else {
    return angle;
  }
  const ps2fpu::Result r = ps2fpu::add(angle, step);
  if (!r) return std::unexpected(errors::numeric_domain());
  return *r;
}

}  // namespace zef::core::pcontact
