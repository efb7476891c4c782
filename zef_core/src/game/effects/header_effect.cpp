/*
 * Starts an effect with a duration of 10.0 from header slot 96 for variant 2, or slot 95 for any
 * other variant. The header supplies the frame count and timing for alloc_effect, and the new
 * record then receives the header number and a hold time.
 */
#include "zef/core/game/effects/header_effect.hpp"

#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::effects {

namespace {

constexpr std::size_t kGlowHeader = 95;
constexpr std::size_t kVariantGlowHeader = 96;  // variant 2
constexpr std::uint16_t kGlowVariant = 2;
constexpr float kGlowDuration = 10.0F;
constexpr float kGlowHold = 0.5F;
constexpr std::size_t kHoldTime = 112;  // f32 of the effect record

}  // namespace

std::expected<std::int32_t, std::string> start_header_effect(Game& game, std::uint16_t variant) {
  const std::size_t h = variant == kGlowVariant ? kVariantGlowHeader : kGlowHeader;
  const auto& headers = game.effects.tables.headers;
  // A level without this header is no error: the caller gets -1, the same kind of answer as a
  // negative slot from alloc_effect.
  if (h >= headers.size() || !headers[h]) return -1;
  const EffectHeader header = *headers[h];
  const std::expected<std::int32_t, std::string> slot =
      alloc_effect(game, kGlowDuration, effect_source::Header{.header = h},
                   static_cast<std::int16_t>(header.frames),
                   static_cast<std::int16_t>(header.timing), std::nullopt, 0);
  if (!slot) return slot;
  if (*slot < 0) return slot;
  // The hold time is an absolute point on the `atime` clock: at 20.0 it becomes 20.5.
  const ps2fpu::Result hold = ps2fpu::add(game.globals.atime, kGlowHold);
  if (!hold) return std::unexpected(errors::numeric_domain());
  EffectSlot& fx = game.effects.records.at(static_cast<std::size_t>(*slot));
  fx.set_i32(effect_field::kHeader, static_cast<std::int32_t>(h));
  fx.set_f32(kHoldTime, *hold);
  return slot;
}

}  // namespace zef::core::effects
