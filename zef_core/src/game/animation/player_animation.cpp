/*
 * Computes a clip's duration from its frame count and two factors, using console multiplication
 * whose failure is passed on to the caller.
 */
#include "zef/core/game/animation/player_animation.hpp"

#include "zef/base/numeric.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::player_animation {

namespace {

// One thirtieth of a second as the console stores it.
constexpr float kTickSeconds = bits_float(0x3D08'8889U);

}  // namespace

std::expected<float, UnsupportedNumericDomain> clip_duration(std::int16_t frames, float rate,
                                                             float speed) {
  // Written as negated comparisons so that NaN is refused along with zero and negative values.
  if (!(rate > 0.0F) || !(speed > 0.0F)) return std::unexpected(UnsupportedNumericDomain{});
  float r = rate;
  // With 30 frames, rate 2 and speed 1 the result is about 2; without a positive frame count it is
  // simply rate times speed.
  if (frames >= 1) {
    const auto per_frame = ps2fpu::mul(static_cast<float>(frames), kTickSeconds);
    if (!per_frame) return per_frame;
    const auto scaled = ps2fpu::mul(*per_frame, rate);
    if (!scaled) return scaled;
    r = *scaled;
  }
  return ps2fpu::mul(r, speed);
}

}  // namespace zef::core::player_animation
