/*
 * Computes an animation frame time from a tick count, using the console's float arithmetic and
 * passing on any error it reports.
 */
#include "zef/core/game/collision.hpp"
#include "zef/core/ps2fpu.hpp"

#include "zef/base/numeric.hpp"

namespace zef::core::player_animation {

namespace {
// One thirtieth of a second as the console stores it.
constexpr float kTickSeconds = bits_float(0x3D08'8889U);
}  // namespace

std::expected<float, UnsupportedNumericDomain> frame_time(std::int16_t ticks, float base,
                                                          float scale) {
  // Written as negated comparisons so that NaN is rejected along with zero and negative values.
  if (!(base > 0.0F) || !(scale > 0.0F)) return std::unexpected(UnsupportedNumericDomain{});
  float t = base;
  // Counts below 1 leave the base unscaled; 2 ticks give about base * 2/30 * scale.
  if (ticks >= 1) {
    const auto per_frame = ps2fpu::mul(static_cast<float>(ticks), kTickSeconds);
    if (!per_frame) return per_frame;
    const auto scaled = ps2fpu::mul(base, *per_frame);
    if (!scaled) return scaled;
    t = *scaled;
  }
  return ps2fpu::mul(t, scale);
}

}  // namespace zef::core::player_animation
