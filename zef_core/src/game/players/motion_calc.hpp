// Console-exact arithmetic of the motion step with one sticky failure: a
// failing step sets `failed` and gives 0; callers check `failed` before they
// act on the results and then report the numeric-domain error at that line.
#pragma once

#include <expected>
#include <string>

#include "zef/core/libm.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::pmotion::detail {

inline constexpr float kPi = 3.1415927F;

class Calc {
 public:
  bool failed = false;

  float add(float a, float b) { return take(ps2fpu::add(a, b)); }
  float sub(float a, float b) { return add(a, -b); }
  float mul(float a, float b) { return take(ps2fpu::mul(a, b)); }
  float div(float a, float b) { return take(ps2fpu::div(a, b)); }
  float hypot(float a, float b) { return take(ps2fpu::hypot(a, b)); }
  float sin(float x) { return take(libm::sinf(x)); }
  float cos(float x) { return take(libm::cosf(x)); }
  float atan2(float y, float x) { return take(libm::atan2f(y, x)); }
  // One step of wrapping into (-pi, pi].
  float wrap(float x) {
    const std::expected<float, std::string> w = pcontact::wrap_angle(x);
    if (w) return *w;
    failed = true;
    return 0.0F;
  }

 private:
  float take(ps2fpu::Result r) {
    if (r) [[likely]]
      return *r;
    failed = true;
    return 0.0F;
  }
};

}  // namespace zef::core::pmotion::detail
