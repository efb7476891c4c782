/*
 * Runs one enemy's turn and fades enemies in and out. think_enemy ages the hit counter, leaves
 * early for an enemy out of range, removes the enemy while a boss is dying, and otherwise hands
 * over to move_logic. It answers true when the enemy needs no further work this tick: out of
 * range, removed, or its slot free after the move. fade_enemy keeps the alpha, fade and shadow
 * records of a slot in step.
 */
#include "zef/core/game/enemies/think.hpp"

#include <algorithm>

#include "zef/base/fault.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/move_logic.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/state/game.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace act = enemy_action;

constexpr std::size_t kTargetResetA = 864;
constexpr std::size_t kTargetResetB = 868;
constexpr std::int32_t kResetB = 4;
constexpr std::int32_t kFadingType = 24;
constexpr std::int32_t kFadeRate = 16;
constexpr std::uint32_t kPhaseSpread = 60;  // a phase of 60 + rand mod 60 vertical blanks
constexpr std::int32_t kPhaseBase = 60;
constexpr std::int32_t kFull = 255;
constexpr std::size_t kFadeActive = 0;
constexpr std::size_t kFadeValue = 4;
constexpr std::size_t kFadeFull = 8;  // byte
constexpr std::size_t kShadowActive = 0;
constexpr std::size_t kShadowValue = 4;
constexpr std::size_t kShadowFull = 8;  // byte

// Type 24 fades out while it stands or moves for a phase, then in for one;
// any other action fades it out.
void fade_phases(Game& game, std::size_t k) {
  EnemyRecord& e = game.enemies.records[k];
  const std::int32_t action = e.i32_at(ef::kAction);
  // For this type kTouchDelay is a signed phase clock: positive counts down while fading out,
  // negative climbs to 0 while fading in, and 0 starts a new fade-out.
  std::int32_t t = e.i16_at(ef::kTouchDelay);
  const std::int32_t v = game.globals.vb_elapsed;
  const auto phase = [&game] {
    return static_cast<std::int32_t>(draw(game) % kPhaseSpread) + kPhaseBase;
  };
  if (action == act::kReady || action == act::kWalk || action == act::kRun) {
    if (t == 0) {
      fade_enemy(game, k, -kFadeRate);
      t = phase();
    } else if (t > 0) {
      fade_enemy(game, k, -kFadeRate);
      t -= v;
      // Crossing zero flips the sign and draws a new length: t = 1 with v = 2 gives -1, and a draw
      // of 65 becomes -(65 % 60 + 60) = -65.
      if (t < 0) t = -phase();
    } else {
      fade_enemy(game, k, kFadeRate);
      t = std::min(t + v, 0);
    }
  } else {
    fade_enemy(game, k, -kFadeRate);
    t = 0;
  }
  game.enemies.records[k].set_i16(ef::kTouchDelay, static_cast<std::int16_t>(t));
}

}  // namespace

void fade_enemy(Game& game, std::size_t k, std::int32_t rate) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  EnemyState& s = game.enemies;
  if (k >= s.alpha.size()) return;
  const std::int32_t w = s.alpha[k];
  // An enemy already at the end it is fading towards is left alone, so its records are not
  // rewritten.
  if ((rate > 0 && w >= kFull) || (rate < 0 && w == 0)) return;
  const std::int32_t n = w + rate * game.globals.vb_elapsed;
  const std::int32_t d = std::clamp(n, 0, kFull);
  const bool full = n >= kFull;
  // Reaching 255 sets just the full byte and leaves alpha at its last lower value. From 240, a
  // step of 16 gives 256: full is 1, alpha stays 240, and a later fade-out resumes there.
  if (n < kFull) s.alpha[k] = d;
  if (k < s.fade.size()) {
    if (n < kFull) {
      s.fade[k].set_i32(kFadeActive, n > 0 ? 1 : 0);
      s.fade[k].set_i32(kFadeValue, d);
    }
    s.fade[k].set_u8(kFadeFull, full ? 1 : 0);
  }
  if (k < s.shadows.size() && s.shadows[k].i32_at(0) != kNoShadow) {
    if (n <= kFull - 1) {
      s.shadows[k].set_i32(kShadowActive, n > 0 ? 1 : 0);
      s.shadows[k].set_i32(kShadowValue, d);
    }
    s.shadows[k].set_u8(kShadowFull, full ? 1 : 0);
  }
}

std::expected<bool, std::string> think_enemy(Game& game, std::size_t k) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  EnemyRecord& e = game.enemies.records[k];
  // Counted before the range test, so distant enemies age too. The sum wraps at 16 bits: 32767 + 1
  // becomes -32768.
  e.set_i16(ef::kSinceHit,
            static_cast<std::int16_t>(static_cast<std::uint16_t>(e.i16_at(ef::kSinceHit)) +
                                      static_cast<std::uint16_t>(game.globals.vb_elapsed)));
  if (e.f32_at(ef::kTargetDist) > e.f32_at(ef::kAwareRange) && e.u16_at(ef::kNear) == 0) {
    return true;
  }
  const std::int16_t prev = e.i16_at(ef::kPrevTarget);
  if (prev >= 0 && e.i16_at(ef::kTarget) != prev) {
    e.set_i32(kTargetResetA, 0);
    e.set_i32(kTargetResetB, kResetB);
  }
  // This comes before move_logic, so no enemy acts while a boss is dying; the hit effect needs the
  // record's height and position and must precede remove_enemy.
  if (game.globals.boss_type >= 0 && game.extra.boss_is_dying != 0) {
    const enemies::EnemyHitOps& ops = enemies::default_hit_ops();
    const Mat4 m = enemies::read_matrix(game.enemies.records, k);
    const enemies::Orientation rows{m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    if (StepError err =
            ops.start_hit_effect(game, e.f32_at(ef::kHeight), record::read_vec3(e, ef::kAttnPos),
                                 rows, 0, true, e.i32_at(ef::kType))) {
      return std::unexpected(*err);
    }
    if (StepError err = enemies::remove_enemy(game, k)) return std::unexpected(*err);
    return true;
  }
  if (StepError err = move_logic(game, k)) return std::unexpected(*err);
  EnemyRecord& after = game.enemies.records[k];
  if (after.i32_at(ef::kAction) == act::kStart) after.set_i32(ef::kActionRequest, act::kWalk);
  if (after.i32_at(ef::kType) == kFadingType) fade_phases(game, k);
  return game.enemies.records[k].i32_at(ef::kState) == enemy_state::kFree;
}

}  // namespace zef::core::enemy_ai
