/*
 * Decides what happens when an enemy touches a player. touch_player picks by enemy type: type 31
 * passes the tag to the player and dies, type 30 drains the player at intervals while spending its
 * own health, and the rest ask for an attack. The acts on player and enemy that can be swapped go
 * through TouchOps, whose default set calls the damage, progress and kill code. The first error
 * stops the sequence and goes back to the caller, leaving earlier writes in place.
 */
#include "zef/core/game/enemies/touch.hpp"

#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/header_effect.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/damage.hpp"
#include "zef/core/game/players/progress.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;

constexpr std::int32_t kDrainerType = 30;
constexpr std::int32_t kTagType = 31;
constexpr std::uint16_t kStandingLogic = 31;  // ignores touches
constexpr std::int32_t kAttack1 = 12;
constexpr std::int32_t kAttack3 = 16;
constexpr std::uint16_t kAttack3Touches = 7;  // touch_count & 7: every eighth touch
constexpr std::int32_t kDrainPeriod = 3;      // vertical blanks
constexpr std::uint16_t kProgressVariant = 2;
constexpr std::uint32_t kDrainFlags = 0x1000;
constexpr std::size_t kTagFlag = 2348;         // player i16
constexpr std::uint8_t kDrainProtected = 0x8;  // player byte 310
constexpr std::uint32_t kHelpTag = 50;
constexpr std::uint32_t kHelpProgressDrained = 128;
constexpr std::uint32_t kHelpHealthDrained = 130;
constexpr std::int32_t kDrainerDeathSound = 104;
constexpr std::int32_t kDrainerDeathVolume = 224;
constexpr std::int32_t kDrainerDeathPriority = 12;
constexpr std::size_t kPlayers = 4;

// Rows 0 to 3 are accepted. Callers must rule out a negative contact row first, as it would trip
// the assertion.
PlayerRecord& player(Game& game, std::int32_t row) {
  ZEF_ASSERT(row >= 0 && row < static_cast<std::int32_t>(kPlayers), "touched player row");
  return game.players[static_cast<std::size_t>(row)];
}

StepError touch_tag(Game& game, std::size_t slot, const TouchOps& ops) {
  std::int32_t& it = game.globals.it;
  // The old holder's flag is cleared before the new one is set, so one player at most is marked
  // through globals.it, and touching the same player again still ends with the flag at 1.
  if (it >= 0) player(game, it).set_i16(kTagFlag, 0);
  const std::int32_t p = game.enemies.records[slot].i32_at(ef::kContactPlayer);
  // Stored before the sign test, so a contact row below 0 leaves nobody tagged and the enemy
  // alive.
  it = p;
  if (p < 0) return std::nullopt;
  PlayerRecord& pl = player(game, p);
  pl.set_i16(kTagFlag, 1);
  mod::new_help(game, kHelpTag, static_cast<std::uint64_t>(pl.u32_at(pf::kNumber)),
                record::read_vec3(pl, pf::kPosition));
  return ops.kill_enemy(game, slot, p);
}

StepError touch_drain(Game& game, std::size_t slot, const TouchOps& ops) {
  EnemyRecord& e = game.enemies.records[slot];
  const std::int32_t p = e.i32_at(ef::kContactPlayer);
  if (e.i32_at(ef::kHoldTimer) > 0 || p < 0) return std::nullopt;
  if ((player(game, p).u8_at(pf::kResistanceByte2) & kDrainProtected) != 0) return std::nullopt;
  const std::int16_t delay = e.i16_at(ef::kTouchDelay);
  // This delay drops by one per call, whatever vb_elapsed is, and holds back both the attack
  // request and the drain timer.
  if (delay > 0) {
    e.set_i16(ef::kTouchDelay, static_cast<std::int16_t>(delay - 1));
    return std::nullopt;
  }
  if (e.f32_at(ef::kAttackCooldown) <= 0.0F) request_action(game, slot, kAttack1);
  const std::int32_t timer = e.i32_at(ef::kTouchTimer) - game.globals.vb_elapsed;
  e.set_i32(ef::kTouchTimer, timer);
  if (timer > 0) return std::nullopt;
  // Adding the period to what is left keeps the overshoot: a timer of 1 less 2 blanks is -1, and
  // the next wait is 2 rather than 3. One call drains once at most.
  e.set_i32(ef::kTouchTimer, timer + kDrainPeriod);

  const auto row = static_cast<std::size_t>(p);
  const float fight = e.f32_at(ef::kFight);
  bool survived = true;
  if (e.u16_at(ef::kVariant) == kProgressVariant) {
    if (StepError err = ops.drain_progress(game, row)) return err;
    mod::new_help_at_player(game, kHelpProgressDrained, row);
  } else {
    const std::expected<bool, std::string> killed = ops.drain_health(game, -fight, row);
    // The expected carries true when the player was killed; an error is passed on before the touch
    // count or the enemy's health changes.
    if (!killed) return killed.error();
    mod::new_help_at_player(game, kHelpHealthDrained, row);
    survived = !*killed;
  }
  game.activity_flag = 1;
  EnemyRecord& d = game.enemies.records[slot];
  d.set_u16(ef::kTouchCount, static_cast<std::uint16_t>(d.u16_at(ef::kTouchCount) + 1));
  if (survived) {
    // A negative slot means no effect is running, so the header effect starts once and later
    // drains reuse it.
    if (d.i32_at(ef::kEffectSlot) < 0) {
      const std::expected<std::int32_t, std::string> fx =
          effects::start_header_effect(game, d.u16_at(ef::kVariant));
      if (!fx) return fx.error();
      game.enemies.records[slot].set_i32(ef::kEffectSlot, *fx);
    }
  } else {
    // Zeroing the health first means that subtracting a positive fight value below takes it under
    // 0, so the drainer dies along with the player it killed.
    d.set_f32(ef::kHealth, 0.0F);
  }
  EnemyRecord& after = game.enemies.records[slot];
  const ps2fpu::Result health = ps2fpu::add(after.f32_at(ef::kHealth), -fight);
  if (!health) return errors::numeric_domain();
  after.set_f32(ef::kHealth, *health);
  const Vec3 pos = record::read_vec3(after, ef::kPos);
  // Exactly 0 still counts as alive. Health 8 with fight 4 goes to 4, then 0, and the third drain
  // gives -4 and the death path.
  if (*health >= 0.0F) {
    if (StepError err = sound_cues::start_loop_102(game, pos)) return err;
    game.enemies.drain_flag = 1;
    return std::nullopt;
  }
  after.set_i32(ef::kLogicB, 1);
  if (StepError err = sound::play_panned(game, kDrainerDeathSound, sound::request_at(pos),
                                         kDrainerDeathVolume, kDrainerDeathPriority)) {
    return err;
  }
  return ops.kill_enemy(game, slot, p);
}

void touch_attack(Game& game, std::size_t slot) {
  EnemyRecord& e = game.enemies.records[slot];
  if (e.u16_at(ef::kLogic) == kStandingLogic) return;
  const std::int32_t p = e.i32_at(ef::kContactPlayer);
  ZEF_ASSERT(p < static_cast<std::int32_t>(kPlayers), "touched player row");
  // The struck player is recorded even while the cooldown blocks the attack request; a negative
  // row passes the assertion and is stored as it is.
  e.set_i16(ef::kStruckPlayer, static_cast<std::int16_t>(p));
  // Counts 7, 15 and 23 choose kAttack3 and the others kAttack1. The count is just read here, not
  // advanced.
  const std::int32_t a =
      (e.u16_at(ef::kTouchCount) & kAttack3Touches) == kAttack3Touches ? kAttack3 : kAttack1;
  if (e.f32_at(ef::kAttackCooldown) <= 0.0F) request_action(game, slot, a);
}

}  // namespace

// One shared set is built on first use and lives until the program ends, so callers may keep the
// reference.
const TouchOps& default_touch_ops() {
  static const TouchOps ops{
      .drain_health =
          [](Game& game, float amount, std::size_t row) {
            return damage::damage_player(game, amount, row, 1, kDrainFlags, HitVector{});
          },
      .drain_progress = [](Game& game, std::size_t row) -> StepError {
        const auto r = progress::award_progress(game, row, -1, -2);
        if (!r) return r.error();
        return std::nullopt;
      },
      .kill_enemy = [](Game& game, std::size_t slot,
                       std::int32_t killer) { return enemies::kill_enemy(game, slot, killer); },
  };
  return ops;
}

StepError touch_player(Game& game, std::size_t slot, const TouchOps& ops) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot");
  switch (game.enemies.records[slot].i32_at(ef::kType)) {
    case kTagType:
      return touch_tag(game, slot, ops);
    case kDrainerType:
      return touch_drain(game, slot, ops);
    default:
      touch_attack(game, slot);
      return std::nullopt;
  }
}

}  // namespace zef::core::enemy_ai
