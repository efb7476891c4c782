#include "zef/core/game/enemies/enemy_angles.hpp"

#include <bit>

#include "zef/core/errors.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::enemy_ai {

namespace {

constexpr float kPi = std::bit_cast<float>(0x40490FDBU);
constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBU);
constexpr int kDownLimit = 65;
constexpr int kTotalLimit = 129;

}  // namespace

std::expected<float, std::string> FixAngle(float angle) {
  int steps = 0;
  while (angle > kPi) {
    const ps2fpu::Result r = ps2fpu::add_exact(angle, -kTwoPi);
    if (!r) return std::unexpected(errors::numeric_domain());
    angle = *r;
    if (++steps == kDownLimit) return std::unexpected(std::string("FixAngle range"));
  }
  while (angle <= -kPi) {
    const ps2fpu::Result r = ps2fpu::add(angle, kTwoPi);
    if (!r) return std::unexpected(errors::numeric_domain());
    angle = *r;
    if (++steps == kTotalLimit) return std::unexpected(std::string("FixAngle range"));
  }
  return angle;
}

}  // namespace zef::core::enemy_ai
