// Console-exact arithmetic of the motion step: the collision code's sticky
// `Exact` steps plus the sine, cosine, atan2 and angle wrap. A failing step
// sets `failed` and gives 0; callers check `failed` before they act on the
// results and then report the numeric-domain error at that line.
#pragma once

#include <expected>
#include <source_location>
#include <string>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::pmotion::detail {

inline constexpr float kPi = 3.1415927F;

// The numeric-domain error naming the caller's line.
inline std::string domain(std::source_location where = std::source_location::current()) {
  return errors::numeric_domain(where);
}

class Calc : public collision::detail::Exact {
 public:
  float sin(float x) { return pick(libm::sinf(x)); }
  float cos(float x) { return pick(libm::cosf(x)); }
  float atan2(float y, float x) { return pick(libm::atan2f(y, x)); }
  // One step of wrapping into (-pi, pi].
  float wrap(float x) {
    const std::expected<float, std::string> w = pcontact::wrap_angle(x);
    if (w) return *w;
    failed = true;
    return 0.0F;
  }

 private:
  float pick(libm::Result r) {
    if (r) [[likely]]
      return *r;
    failed = true;
    return 0.0F;
  }
};

}  // namespace zef::core::pmotion::detail
