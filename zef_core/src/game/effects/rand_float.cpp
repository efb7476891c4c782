// The effects' random value from the game's seed.

#include "zef/core/errors.hpp"
#include "zef/core/game/effects.hpp"
#include "zef/core/game/game.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::effects {

namespace {
constexpr std::uint32_t kSeedMultiplier = 1103515245U;
constexpr std::uint32_t kSeedIncrement = 12345U;
constexpr std::uint32_t kLow15 = 0x7FFFU;
constexpr float kLargest = 32767.0F;
}  // namespace

// The seed advances before the checked arithmetic, so a call that fails still consumes one draw.
// Unsigned overflow wraps and is defined for every seed.
std::expected<float, std::string> rand_float(Game& game, float x) {
  game.rand_seed = game.rand_seed * kSeedMultiplier + kSeedIncrement;
  // The mask leaves 0 to 32767, exact in a float, so 32767 gives x itself: 2 * 32767 / 32767 = 2.
  const auto r = static_cast<float>(game.rand_seed & kLow15);
  const ps2fpu::Result scaled = ps2fpu::mul(x, r);
  if (!scaled) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result value = ps2fpu::div(*scaled, kLargest);
  if (!value) return std::unexpected(errors::numeric_domain());
  return *value;
}

}  // namespace zef::core::effects
