/*
 * Chooses the action an enemy goes to next from its current action and the one requested, and
 * starts the matching clip. update_action lets leave_ready or go_on fill a Choice, settles it
 * against the clips the model has and hands the clip to play_enemy_clip. If the clip starts, the
 * change of action arms strike flags, which resolve_attacks later uses up, and may start magic
 * effects or a throw cooldown. The resulting action is returned and not written to the enemy
 * record here.
 */
#include "zef/core/game/enemies/action_machine.hpp"

#include <optional>

#include "../collision/exact.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/impacts.hpp"
#include "zef/core/game/enemies/anim_clock.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace a = action;
using collision::detail::Exact;

constexpr std::int32_t kMagicType = 27;
constexpr std::int32_t kQuietType = 29;
constexpr std::size_t kMagicHeader = 86;
constexpr std::size_t kThrowFactor = 192;  // level record f32
constexpr float kClipSeconds = 0.033333335F;
constexpr std::int32_t kMaxThrowTurns = 65536;

bool walks_from_start(std::int32_t type) {
  return type == 1 || type == 4 || type == 7 || type == 10;
}

// Entries are 8 bytes apart, so action 3 is read 24 bytes into the table. An action out of range
// answers -1, like one without a clip.
std::int32_t clip_of(const EnemyRecord& e, std::int32_t n) {
  if (n < 0 || n >= a::kCount) return -1;
  return e.i32_at(ef::kActionClips + 8 * static_cast<std::size_t>(n));
}

bool has_clip(const EnemyRecord& e, std::int32_t n) {
  return clip_of(e, n) >= 0;
}

// What a rule decides. The fallback is used when wanted has no clip, flag becomes the channel's
// looping setting and mode is passed on to the clip player.
struct Choice {
  std::int32_t wanted = a::kReady;
  std::optional<std::int32_t> fallback;
  std::int16_t flag = 1;
  std::int32_t mode = 2;
};

// Sets the wanted action and its fallback but leaves flag and mode alone, so callers can set those
// beforehand.
void request_rule(const EnemyRecord& e, std::int32_t req, Choice& c) {
  c.wanted = req;
  switch (req) {
    case a::kWalk:
    case a::kReadyToRun:
      c.fallback = a::kRun;
      break;
    case a::kRun:
    case a::kReadyToWalk:
      c.fallback = a::kWalk;
      break;
    case a::kAttack2:
    case a::kAttack3:
    case a::kAttack4:
    case a::kAttack5:
      c.fallback = a::kAttack1;
      break;
    case a::kThrow2:
      c.fallback = a::kThrow1;
      break;
    case a::kWalkToReady:
    case a::kRunToReady:
    case a::kAttToReady:
      // A model without the transition clip goes straight to READY.
      if (!has_clip(e, req)) c.wanted = a::kReady;
      break;
    default:
      break;
  }
}

// `first`, falling back on `second`, when the model has `first`'s clip;
// else the other way round.
void prefer(const EnemyRecord& e, std::int32_t first, std::int32_t second, Choice& c) {
  // When neither clip exists, first ends up as the choice and update_action plays READY's clip in
  // its place.
  const bool has = has_clip(e, first);
  c.wanted = has ? first : second;
  c.fallback = has ? second : first;
}

// A hit request, or leaving READY.
void leave_ready(const EnemyRecord& e, std::int32_t req, Choice& c) {
  const std::int32_t type = e.i32_at(ef::kType);
  if (type == kMagicType) return request_rule(e, req, c);
  if (type == kQuietType) {
    c.flag = 0;
    // For this type hit requests keep mode 2 and the rest start from mode 0.
    c.mode = req >= a::kHit1 ? 2 : 0;
  }
  switch (req) {
    case a::kWalk:
      prefer(e, a::kReadyToWalk, a::kWalk, c);
      if (c.wanted == a::kReadyToWalk) {
        c.mode = 0;
      } else {
        // Replaces the fallback left by prefer, which would be the READY_TO_WALK clip just found
        // missing.
        c.fallback = a::kRun;
      }
      return;
    case a::kRun:
      prefer(e, a::kReadyToRun, a::kRun, c);
      if (c.wanted == a::kReadyToRun) {
        c.mode = 0;
      } else {
        c.fallback = a::kWalk;
      }
      return;
    case a::kAttack1:
    case a::kAttack2:
    case a::kAttack3:
      c.mode = 0;
      return request_rule(e, req, c);
    default:
      return request_rule(e, req, c);
  }
}

// The current action's rule.
void go_on(const EnemyRecord& e, std::int32_t cur, std::int32_t req, Choice& c) {
  // Shared by the rules whose next clip does not loop and plays in mode 0.
  const auto settled = [&c] {
    c.flag = 0;
    c.mode = 0;
  };
  switch (cur) {
    case a::kStart:
      settled();
      if (walks_from_start(e.i32_at(ef::kType))) return prefer(e, a::kWalk, a::kRun, c);
      return request_rule(e, req, c);
    case a::kTaunt:
    case a::kAttack2R:
    case a::kAttack3R:
    case a::kRunAttack2:
    case a::kHit1:
    case a::kHit3:
    case a::kGetUp:
    case a::kDeath:
      settled();
      return request_rule(e, req, c);
    case a::kWalk:
    case a::kFly:
    case a::kHover:
    case a::kLanding:
      if (req != a::kReady) return request_rule(e, req, c);
      c.wanted = has_clip(e, a::kWalkToReady) ? a::kWalkToReady : a::kReady;
      c.flag = e.i32_at(ef::kType) == kQuietType ? 0 : 1;
      c.mode = 0;
      return;
    case a::kRun:
      if (req != a::kReady) return request_rule(e, req, c);
      if (has_clip(e, a::kRunToReady)) {
        c.wanted = a::kRunToReady;
        c.mode = 0;
      } else {
        c.wanted = a::kReady;
      }
      c.flag = 1;
      return;
    case a::kWalkToReady:
    case a::kRunToReady:
    case a::kAttToReady:
      settled();
      c.wanted = a::kReady;
      return;
    case a::kReadyToWalk:
      settled();
      return prefer(e, a::kWalk, a::kRun, c);
    case a::kReadyToRun:
      settled();
      return prefer(e, a::kRun, a::kWalk, c);
    case a::kAttack1:
    case a::kAttack2:
    case a::kAttack3:
    case a::kAttack4:
    case a::kAttack5:
      settled();
      // Relies on each attack's release being numbered directly after its wind-up.
      c.wanted = cur + 1;
      return;
    case a::kAttack1R:
      settled();
      // A model with an ATTACK2 clip goes on to it whatever the request says.
      if (!has_clip(e, a::kAttack2)) return request_rule(e, req, c);
      c.wanted = a::kAttack2;
      c.fallback = a::kAttack1;
      return;
    case a::kAttack4R:
    case a::kAttack5R:
      if (req != a::kReady) return request_rule(e, req, c);
      // With the request back at READY, the enemy attacks again as long as it is in contact with a
      // player.
      c.wanted = e.i32_at(ef::kContactPlayer) >= 0 ? a::kAttack1 : a::kReady;
      c.flag = 1;
      c.mode = 2;
      return;
    case a::kRunAttack1:
      settled();
      if (req == a::kRunAttack1) {
        c.wanted = a::kRunAttack2;
        return;
      }
      return request_rule(e, req, c);
    case a::kThrow1:
    case a::kThrow2:
      settled();
      c.wanted = a::kThrowF;
      return;
    case a::kThrowF:
      settled();
      if (req == a::kReady) {
        c.wanted = has_clip(e, a::kAttToReady) ? a::kAttToReady : a::kReady;
        return;
      }
      // Repeated throw requests alternate: THROW1, THROW_F, THROW2, THROW_F and so on, with THROW1
      // standing in when there is no THROW2 clip.
      if (req == a::kThrow1) {
        c.wanted = a::kThrow2;
        c.fallback = a::kThrow1;
        return;
      }
      return request_rule(e, req, c);
    case a::kHit2:
      settled();
      if (!has_clip(e, a::kGetUp)) return request_rule(e, req, c);
      c.wanted = a::kGetUp;
      return;
    default:
      return request_rule(e, req, c);
  }
}

// ATTACK3 is left out here and its release below, because armed_by gives that pair the strong
// strike instead.
bool is_wind_up(std::int32_t n) {
  return n == a::kAttack1 || n == a::kAttack2 || n == a::kAttack4 || n == a::kAttack5;
}

bool is_release(std::int32_t n) {
  return n == a::kAttack1R || n == a::kAttack2R || n == a::kAttack4R || n == a::kAttack5R;
}

// Answers the strike bits for a step from one action to the next. Stepping from a wind-up to its
// release arms a strike, stepping into a throw's release or the second half of a run attack arms a
// missile, and other steps give 0.
std::uint32_t armed_by(std::int32_t reported, std::int32_t chosen) {
  if (is_wind_up(reported) && is_release(chosen)) return 1;
  if (reported == a::kAttack3 && chosen == a::kAttack3R) return kStrongStrike;
  if (reported == a::kRunAttack1 && chosen == a::kRunAttack2) return kMissileBit;
  if ((reported == a::kThrow1 || reported == a::kThrow2) && chosen == a::kThrowF) {
    return kMissileBit;
  }
  return 0;
}

StepError type27_magic(Game& game, std::size_t k, std::int32_t chosen) {
  switch (chosen) {
    case a::kAttack1:
    case a::kAttack2:
      return effects::start_enemy_magic(game, k, kMagicHeader);
    case a::kAttack3:
      return effects::start_header87_effect(game, k);
    case a::kAttack1R:
    case a::kAttack2R:
    case a::kAttack3R:
    // Releases, HIT2 and DEATH leave the running effects alone; actions not listed here end them.
    case a::kHit2:
    case a::kDeath:
      return std::nullopt;
    default:
      effects::kill_owned_effects(game, k);
      return std::nullopt;
  }
}

// The cooldown after a throw: the carry grows by the rate times the level's
// factor; its whole units past 1 lengthen the throw clip's time.
StepError throw_cooldown(Game& game, std::size_t k) {
  EnemyRecord& e = game.enemies.records[k];
  Exact x;
  float s = x.add(e.f32_at(ef::kThrowCarry),
                  x.mul(e.f32_at(ef::kThrowRate), mod::level_f32(game, kThrowFactor)));
  if (x.failed) return errors::numeric_domain();
  // Neither the carry nor the cooldown is written in this case.
  if (s <= 0.0F) return std::nullopt;
  if (s <= 1.0F) {
    e.set_f32(ef::kThrowCarry, s);
    e.set_f32(ef::kAttackCooldown, 0.0F);
    return std::nullopt;
  }
  float n = 0.0F;
  // A carry of 0.5 plus a growth of 1.75 gives 2.25; two turns leave a carry of 0.25 and n = 2.
  // With a 30 frame clip the cooldown is about 1 + 2 = 3 seconds. A sum of exactly 1 stays in the
  // carry.
  for (std::int32_t turns = 0; s > 1.0F; ++turns) {
    const float lower = x.sub(s, 1.0F);
    n = x.add(n, 1.0F);
    if (x.failed) return errors::numeric_domain();
    // For a very large float, subtracting 1 changes nothing, so without this test the loop could
    // run on without progress.
    if (!(lower < s) || turns >= kMaxThrowTurns) return "throw cooldown policy exceeded";
    s = lower;
  }
  const float clip = x.add(x.mul(static_cast<float>(e.i16_at(ef::kClipWord)), kClipSeconds), n);
  if (x.failed) return errors::numeric_domain();
  e.set_f32(ef::kThrowCarry, s);
  e.set_f32(ef::kAttackCooldown, clip);
  return std::nullopt;
}

}  // namespace

std::expected<std::int32_t, std::string> update_action(Game& game, std::size_t k) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  EnemyRecord& e = game.enemies.records[k];
  const std::int32_t cur = e.i32_at(ef::kAction);
  const std::int32_t req = e.i32_at(ef::kActionRequest);
  Choice c;
  // Hits, and actions numbered above them, break into whatever is playing instead of following the
  // current action's rule.
  if (req >= a::kHit1 || cur == a::kReady) {
    leave_ready(e, req, c);
  } else {
    go_on(e, cur, req, c);
  }
  const std::int32_t chosen = !c.fallback || has_clip(e, c.wanted) ? c.wanted : *c.fallback;
  std::int32_t clip = clip_of(e, chosen);
  // DEATH can borrow HIT2's clip; otherwise READY's clip, or clip 0, loops in its place. The
  // chosen action keeps its own number, so what follows still treats it as that action.
  if (clip < 0) {
    if (chosen == a::kDeath && has_clip(e, a::kHit2)) {
      clip = clip_of(e, a::kHit2);
    } else {
      clip = std::max(clip_of(e, a::kReady), 0);
      c.flag = 1;
    }
  }
  // Must come before the play call, which works from the stored channel. The flag stays even if
  // the clip does not start.
  e.set_i16(ef::kClipFlag, c.flag);
  if (k < game.enemy_anims.size() && game.enemy_anims[k])
    game.enemy_anims[k]->channel.looping = c.flag;
  const std::expected<bool, std::string> started =
      play_enemy_clip(game, k, static_cast<std::uint16_t>(clip), c.mode);
  if (!started) return std::unexpected(started.error());
  EnemyRecord& r = game.enemies.records[k];
  // armed_by treats the two throws alike, so this matters for the returned action when no clip
  // starts.
  const std::int32_t reported = cur == a::kThrow1 && !has_clip(r, a::kThrow1) ? a::kThrow2 : cur;
  // Without a start nothing is armed and no effect or cooldown begins.
  if (!*started) return reported;
  r.set_u32(ef::kStrikeFlags, r.u32_at(ef::kStrikeFlags) | armed_by(reported, chosen));
  if (r.i32_at(ef::kType) == kMagicType) {
    if (StepError err = type27_magic(game, k, chosen)) return std::unexpected(*err);
  }
  // Has to follow the play call, which stores the new clip's frame count that the cooldown is
  // worked out from.
  if (chosen == a::kThrow1 || chosen == a::kThrow2 || chosen == a::kThrowF) {
    if (StepError err = throw_cooldown(game, k)) return std::unexpected(*err);
  }
  return chosen;
}

}  // namespace zef::core::enemy_ai
