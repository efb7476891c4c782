// Skin effect blocks and the player's skin step.

#include "zef/core/game/players/skin.hpp"

#include <cmath>
#include <limits>

#include "zef/core/errors.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::skin {

namespace {

namespace pf = player_field;

constexpr float kValue = 999.0F;
constexpr std::int16_t kFlagsChrome = -3;
constexpr std::int16_t kFlagsOther = -4;

// Truncating float to i32: NaN 0, out of range saturated.
std::int32_t to_i32(float v) {
  if (std::isnan(v)) return 0;
  // The limit is 2^31 because a float cannot hold INT32_MAX exactly. Casting an out-of-range float
  // is undefined, so both bounds are tested before the cast.
  if (v >= 2147483648.0F) return std::numeric_limits<std::int32_t>::max();
  if (v < -2147483648.0F) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Time starts one rate below zero, so an update of one step lands exactly on 0.
void write_block(ByteRecord& r, std::size_t at, float rate, std::int32_t kind,
                 std::int32_t duration, std::int32_t repeats) {
  r.set_f32(at + kDuration, static_cast<float>(duration));
  r.set_f32(at + kTime, -rate);
  r.set_f32(at + kRate, rate);
  r.set_i32(at + kKind, kind);
  r.set_i32(at + kRepeats, repeats);
  // The qualified name is the field's offset, while the plain one is the 999 constant of this
  // unnamed namespace.
  r.set_f32(at + skin::kValue, kValue);
}

}  // namespace

void set_effect(ByteRecord& record, std::size_t offset, float rate, std::uint8_t kind,
                std::int32_t duration, float repeats) {
  write_block(record, offset, rate, kind, duration, to_i32(repeats));
}

void set_effect_raw(ByteRecord& record, std::size_t offset, float rate, std::int32_t kind,
                    std::int32_t duration, std::int32_t repeats) {
  write_block(record, offset, rate, kind, duration, repeats);
}

// Returns false and leaves `entry` untouched when the block is idle, meaning a duration of zero or
// less. True means `entry` was written, possibly with kNoEffect.
std::expected<bool, std::string> update_effect(ByteRecord& record, std::size_t offset,
                                               std::int32_t vb, SkinDrawEntry& entry) {
  const float duration = record.f32_at(offset + kDuration);
  // A NaN duration gets past this test. It never compares as finished either, so such a block
  // keeps running and draws no effect.
  if (!(duration > 0.0F) && !std::isnan(duration)) return false;
  // Two blanks make one step and an odd one is dropped: vb 3 gives 1 step, vb 1 gives none.
  const float steps = static_cast<float>(vb >> 1);
  ps2fpu::Result gained = ps2fpu::mul(record.f32_at(offset + kRate), steps);
  if (!gained) return std::unexpected(errors::numeric_domain());
  ps2fpu::Result time = ps2fpu::add(record.f32_at(offset + kTime), *gained);
  if (!time) return std::unexpected(errors::numeric_domain());
  float t = *time;
  record.set_f32(offset + kTime, t);
  // A repeat count of 2 plays the effect three times in all. Time past the end is discarded on a
  // restart. When no repeats remain, the zeroed duration marks the block idle for later calls.
  if (t >= duration) {
    const std::int32_t repeats = record.i32_at(offset + kRepeats);
    if (repeats <= 0) {
      record.set_f32(offset + kDuration, 0.0F);
      entry = kNoEffect;
      return true;
    }
    t = 0.0F;
    record.set_f32(offset + kTime, t);
    record.set_i32(offset + kRepeats, repeats - 1);
  }
  if (std::isnan(duration)) {
    entry = kNoEffect;
    return true;
  }
  const std::int32_t kind = record.i32_at(offset + kKind);
  entry = SkinDrawEntry{.kind = kind,
                        .time = to_i32(t),
                        .value = to_i32(record.f32_at(offset + skin::kValue)),
                        .flags = kind == 2 || kind == 3 ? kFlagsChrome : kFlagsOther};
  return true;
}

// Fades the glow first and runs the skin block second, so a running effect replaces the value the
// glow has just set.
StepError update_player_skin(Game& game, std::size_t row) {
  PlayerRecord& p = game.players[row];
  SkinDrawEntry& e = game.player_state.skin.players[row];
  const float glow = p.f32_at(pf::kGlow);
  if (glow != 0.0F) {
    ps2fpu::Result next = ps2fpu::mul(glow, 0.9F);
    if (!next) return errors::numeric_domain();
    // The value shown is the one before this tick's decay: a glow of 1.0 shows 255 and stores 0.9.
    // Once the next value would be under 0.05, both the stored and the shown glow drop to 0.
    float shown = glow;
    if (std::fabs(*next) < 0.05F) {
      p.set_f32(pf::kGlow, 0.0F);
      shown = 0.0F;
    } else {
      p.set_f32(pf::kGlow, *next);
    }
    ps2fpu::Result value = ps2fpu::mul(shown, 255.0F);
    if (!value) return errors::numeric_domain();
    e.value = to_i32(*value);
  }
  // Sampled before the block is advanced, so the active word stays 1 on the tick the effect ends
  // and is cleared on the next call.
  const bool active = p.f32_at(pf::kSkinBlock + kDuration) > 0.0F;
  if (active || p.u16_at(pf::kSkinActive) != 0) p.set_u16(pf::kSkinActive, active ? 1 : 0);
  SkinDrawEntry copy = e;
  std::expected<bool, std::string> produced =
      update_effect(p, pf::kSkinBlock, game.globals.vb_elapsed, copy);
  if (!produced) return std::move(produced.error());
  if (*produced) {
    e = copy;
  } else if (e.flags < -1) {
    e = kNoEffect;
  }
  return std::nullopt;
}

}  // namespace zef::core::skin
