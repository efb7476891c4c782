// The walking, wandering, lookout and ambush logics.

#include <cmath>

#include "../collision/exact.hpp"
#include "move_logic_common.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/move_logic.hpp"
#include "zef/core/game/enemies/mover.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/pcontact.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/cues.hpp"
#include "zef/core/game/sound/play.hpp"
#include "zef/core/game/sound/tables.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
namespace act = enemy_action;
using collision::detail::Exact;
using detail::HandOver;

// The turn that move_logic2 makes when a block ends: an eighth of a circle, added or subtracted
// according to its turn_right argument.
constexpr float kQuarterPi = bits_float(0x3F49'0FDBU);  // 0.7853982
constexpr float kCloseScore = 8.0F;
constexpr std::int32_t kTurnsBeforeSwitch = 3;  // the fourth turn switches the logic
constexpr std::int32_t kSwitchCountdown = 4;
constexpr std::int32_t kWanderTurns = 4;
constexpr float kProbeRise = 0.1F;
constexpr float kLookAhead = 0.5F;
constexpr std::uint32_t kProbeQuery = 2;
constexpr std::int32_t kWanderBlock = 20;
constexpr float kChaseShare = 0.8F;  // of the awareness range: a lookout walker chases
// Starting best distance for the lookout search, so a lookout this far away or farther is not
// chosen.
constexpr float kFar = 100000.0F;
constexpr float kReachedHeight = 4.0F;
constexpr float kReachedDistance = 1.0F;
constexpr std::uint32_t kWalkSpread = 90;  // a walk of 30 + rand mod 90 vertical blanks
constexpr std::int32_t kWalkBase = 30;
constexpr float kStepSound1 = 10.0F;
constexpr float kStepSound2 = 25.0F;
constexpr float kSwingSound = 2.0F;
constexpr std::int32_t kSwingVolume = 224;
constexpr std::int32_t kSwingPriority = 12;

// Bounds-checked access to one enemy's record. The reference points into the shared record table,
// so writes through it are seen by the helpers called with the same slot.
EnemyRecord& rec(Game& game, std::size_t k) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  return game.enemies.records[k];
}

// Shared ending of logics 2, 5 and 15: a full-speed step along the heading stored in the record,
// then the standard tail. Callers must store the new heading first, because it is read here and
// not passed in.
StepError walk_on(Game& game, std::size_t k) {
  if (StepError err = walk(game, 1.0F, rec(game, k).f32_at(ef::kHeading), k)) return err;
  return standard_tail(game, k);
}

// Whether the way ahead along the heading is blocked within the radius plus
// 0.5, or one step of `speed` ahead.
std::expected<bool, std::string> way_blocked(Game& game, std::size_t k) {
  // Two tests must pass. A sweep reaches the radius plus 0.5 ahead, and probe_step then judges the
  // point one frame's travel ahead. With radius 1 the sweep runs 1.5 forward at 1.1 above the
  // position. Sine feeds x and cosine feeds z, so heading 0 points along +z.
  const EnemyRecord& e = rec(game, k);
  const float h = e.f32_at(ef::kHeading);
  const ps2fpu::Result s = libm::sinf(h);
  const ps2fpu::Result c = libm::cosf(h);
  if (!s || !c) return std::unexpected(errors::numeric_domain());
  const auto speed = enemies::type_entry(game.enemies.frame_speed, e.i32_at(ef::kType));
  if (!speed) return std::unexpected(speed.error());
  const Vec3 pos = record::read_vec3(e, ef::kPos);
  const float r = e.f32_at(ef::kRadius);
  Exact x;
  const float ahead = x.add(r, kLookAhead);
  const Vec3 from{pos[0], x.add(pos[1], x.add(r, kProbeRise)), pos[2]};
  const Vec3 to{x.add(pos[0], x.mul(*s, ahead)), from[1], x.add(pos[2], x.mul(*c, ahead))};
  const Vec3 step{x.add(pos[0], x.mul(*s, *speed)), from[1], x.add(pos[2], x.mul(*c, *speed))};
  // One check covers the whole chain of sums above, so none of the points is used if a step of the
  // arithmetic failed.
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const auto wall = pcontact::sweep_blocked(game, from, to, kProbeQuery);
  if (!wall) return std::unexpected(wall.error());
  if (wall->blocked) return true;
  const auto free = probe_step(game, step, k);
  if (!free) return std::unexpected(free.error());
  return *free == 0;
}

// Logic 15's first lookout: the nearest that leads on.
std::expected<std::int32_t, std::string> first_lookout(const Game& game, const Vec3& at) {
  // The result stays -1 when no lookout has a link or none is nearer than kFar. The comparison is
  // strict, so of two equally near lookouts the lower index wins.
  float best = kFar;
  std::int32_t found = -1;
  for (std::size_t i = 0; i < game.lookouts.size(); ++i) {
    const Lookout& l = game.lookouts[i];
    // A negative link leads nowhere, so a route cannot start at such a lookout.
    if (l.link < 0) continue;
    Exact x;
    const float dx = x.sub(l.position[0], at[0]);
    const float dy = x.sub(l.position[1], at[1]);
    const float dz = x.sub(l.position[2], at[2]);
    const float sq = x.add(x.add(x.mul(dy, dy), x.mul(dx, dx)), x.mul(dz, dz));
    if (x.failed || sq < 0.0F) return std::unexpected(errors::numeric_domain());
    const float d = std::sqrt(sq);
    if (d < best) {
      best = d;
      found = static_cast<std::int32_t>(i);
    }
  }
  return found;
}

// Logic 19's sounds at the steps and the swings of its walk.
StepError ambush_sounds(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  const float a = e.f32_at(ef::kPrevActionClock);
  const float b = action_clock(game, k);
  const std::int32_t action = e.i32_at(ef::kAction);
  // The interval excludes the previous clock and includes the current one, so a mark sounds once
  // however the frames fall. With clocks 9 and 11 the mark at 10 fires; on the next frame the
  // interval starts at 11 and it does not.
  const auto passed = [a, b](float t) { return a < t && t <= b; };
  if (action == act::kWalk) {
    // While the enemy is blocked, the rest of its walk time is cut to 1, so the next countdown of
    // at least one blank in move_logic19 ends the walk.
    if (e.i32_at(ef::kBlockTimer) > 0 && e.i32_at(ef::kLogicC) > 1) e.set_i32(ef::kLogicC, 1);
    if (passed(kStepSound1) || passed(kStepSound2)) {
      if (StepError err = sound::play_enemy_special(game, k)) return err;
    }
  } else if ((action == 12 || action == 14 || action == 16) && passed(kSwingSound) &&
             game.sound.tables) {
    if (StepError err =
            sound::play_at(game, game.sound.tables->golem_swing, record::read_vec3(e, ef::kPos),
                           kSwingVolume, kSwingPriority)) {
      return err;
    }
  }
  // Stored last, because the interval test above needs the old clock. An error from a sound
  // returns earlier and leaves the old value in place.
  rec(game, k).set_f32(ef::kPrevActionClock, b);
  return std::nullopt;
}

// Logic 19 awake: the stages of its walks.
void ambush_walk(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  // Stage 0 asks for a walk, stage 1 waits until the walk action is really playing, and stage 2 is
  // the walk itself, run by move_logic19. The local s keeps the stage from entry, so a call that
  // enters at 0 can pass through 1 and end at 2 if the walk is already playing.
  const std::int16_t s = e.i16_at(ef::kLogicStage);
  if (s != 1 && s != 2) {
    e.set_i32(ef::kLogicC, 1);
    e.set_i16(ef::kLogicStage, static_cast<std::int16_t>(s + 1));
  }
  if (s != 2) {
    request_action(game, k, act::kWalk);
    if (e.i32_at(ef::kAction) == act::kWalk) {
      // The length is drawn only once the walk action has begun, so waiting frames use up no
      // random numbers. The result lies between 30 and 119 blanks; a draw of 200 gives 200 mod 90
      // + 30 = 50.
      e.set_i32(ef::kLogicC, static_cast<std::int32_t>(draw(game) % kWalkSpread) + kWalkBase);
      e.set_i16(ef::kLogicStage, static_cast<std::int16_t>(e.i16_at(ef::kLogicStage) + 1));
    }
  }
}

}  // namespace

// Walks straight and turns 45 degrees each time a block timer runs out, handing over to logic
// `other` after the fourth turn. A bomber check that takes over, or a target with a score of 8 or
// less, ends the call before any of this state is touched.
StepError move_logic2(Game& game, std::size_t k, bool turn_right, std::uint16_t other) {
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  {
    const EnemyRecord& e = rec(game, k);
    if (e.i16_at(ef::kTarget) >= 0 && e.f32_at(ef::kTargetScore) <= kCloseScore) {
      return detail::run_as(game, k, 0);
    }
  }
  detail::init_if_changed(game, k);
  EnemyRecord& e = rec(game, k);
  // Only a running timer is counted down, so the turn comes once, on the frame where the timer
  // drops below 1, and not on each later frame.
  if (e.i32_at(ef::kBlockTimer) > 0) {
    const std::int32_t t = e.i32_at(ef::kBlockTimer) - game.globals.vb_elapsed;
    e.set_i32(ef::kBlockTimer, t);
    if (t < 1) {
      if (StepError err = turn_heading(game, k, turn_right ? kQuarterPi : -kQuarterPi)) return err;
      const std::int32_t turns = e.i32_at(ef::kLogicTimer) + 1;
      e.set_i32(ef::kLogicTimer, turns);
      // Turns 1 to 3 only raise the count. The fourth resets it and writes both the current and
      // the next logic, so the two agree after the switch.
      if (turns > kTurnsBeforeSwitch) {
        e.set_i32(ef::kLogicTimer, 0);
        e.set_u16(ef::kLogic, other);
        e.set_u16(ef::kNextLogic, other);
        e.set_i32(ef::kSwitchCount, kSwitchCountdown);
      }
    }
  }
  const std::int32_t p = e.i32_at(ef::kContactPlayer);
  // A touching player overrides the heading, including a turn made just above, so this must come
  // after the timer step and before walk_on.
  if (p >= 0) {
    ZEF_ASSERT(p < 4, "contact player row");
    const auto h =
        heading_to(record::read_vec3(game.players[static_cast<std::size_t>(p)], pf::kTranslation),
                   record::read_vec3(e, ef::kPos));
    if (!h) return h.error();
    e.set_f32(ef::kHeading, *h);
  }
  return walk_on(game, k);
}

// Wanders by turning a fixed angle, given by the caller, whenever a block timer ends or the way
// ahead is closed. Both can happen in one call, which then turns twice.
StepError move_logic5(Game& game, std::size_t k, float turn) {
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  detail::init_if_changed(game, k);
  EnemyRecord& e = rec(game, k);
  if (e.i32_at(ef::kBlockTimer) > 0) {
    const std::int32_t t = e.i32_at(ef::kBlockTimer) - game.globals.vb_elapsed;
    e.set_i32(ef::kBlockTimer, t);
    if (t < 1) {
      if (StepError err = turn_heading(game, k, turn)) return err;
      const std::int32_t turns = e.i32_at(ef::kLogicTimer) + 1;
      // The count runs 0, 1, 2, 3 and back to 0, so unlike in move_logic2 it does not lead to
      // another logic.
      e.set_i32(ef::kLogicTimer, turns == kWanderTurns ? 0 : turns);
    }
  }
  // Tested after the timer's turn, so the probe looks along the heading that will be walked.
  const auto blocked = way_blocked(game, k);
  if (!blocked) return blocked.error();
  if (*blocked) {
    if (StepError err = turn_heading(game, k, turn)) return err;
    // The new timer makes the enemy turn again when it runs out, even if the way has cleared by
    // then.
    start_block_timer(game.enemies.records, k, kWanderBlock);
  }
  return walk_on(game, k);
}

// Follows a chain of linked lookouts and breaks off to chase a near target. kLogicA holds the
// index of the lookout being walked to, and stage 0 means that none has been picked yet.
StepError move_logic15(Game& game, std::size_t k) {
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  {
    const EnemyRecord& e = rec(game, k);
    const std::int16_t t = e.i16_at(ef::kTarget);
    Exact x;
    const float chase = x.mul(e.f32_at(ef::kAwareRange), kChaseShare);
    if (x.failed) return errors::numeric_domain();
    // Both the target score and the horizontal distance must be within 80 percent of the awareness
    // range. With a range of 10 the chase needs both at 8 or less.
    if (t >= 0 && e.f32_at(ef::kTargetScore) <= chase) {
      ZEF_ASSERT(t < 4, "target player row");
      const PlayerRecord& p = game.players[static_cast<std::size_t>(t)];
      const float h = x.hypot(x.sub(p.f32_at(pf::kTranslation), e.f32_at(ef::kPos)),
                              x.sub(p.f32_at(pf::kTranslation + 8), e.f32_at(ef::kPos + 8)));
      if (x.failed) return errors::numeric_domain();
      if (h <= chase) {
        StepError err = detail::run_as(game, k, 0);
        // Clearing the stage makes the patrol pick the nearest linked lookout afresh after a
        // chase, instead of returning to the one it had left.
        if (!err) rec(game, k).set_i16(ef::kLogicStage, 0);
        return err;
      }
    }
  }
  detail::init_if_changed(game, k);
  EnemyRecord& e = rec(game, k);
  std::int16_t stage = e.i16_at(ef::kLogicStage);
  const Vec3 pos = record::read_vec3(e, ef::kPos);
  if (stage == 0) {
    const auto first = first_lookout(game, pos);
    if (!first) return first.error();
    e.set_i32(ef::kLogicA, *first);
    e.set_i16(ef::kLogicStage, 1);
    stage = 1;
  }
  if (stage == 1) {
    const std::int32_t a = e.i32_at(ef::kLogicA);
    // Catches both a search that found nothing and a link that ended the chain, before the index
    // is used.
    if (a < 0 || static_cast<std::size_t>(a) >= game.lookouts.size()) {
      return "move_logic15 without a linked lookout (Lookouts[-1])";
    }
    const Lookout& l = game.lookouts[static_cast<std::size_t>(a)];
    const auto h = heading_to(l.position, pos);
    if (!h) return h.error();
    e.set_f32(ef::kHeading, *h);
    Exact x;
    const float up = x.sub(l.position[1], pos[1]);
    const float across = x.hypot(x.sub(l.position[0], pos[0]), x.sub(l.position[2], pos[2]));
    if (x.failed) return errors::numeric_domain();
    // Arrival needs a height difference under 4 and a horizontal distance under 1. Only the index
    // changes here; the heading stays on the reached lookout for this frame and swings to the next
    // one on the following call.
    if (std::fabs(up) < kReachedHeight && across < kReachedDistance) e.set_i32(ef::kLogicA, l.link);
  }
  return walk_on(game, k);
}

// Sleeps with its animation frozen until a target comes near, then approaches in timed walks.
// kLogicA is 0 while asleep and 1 once awake; nothing in this function sets it back.
StepError move_logic19(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  if (e.i32_at(ef::kLogicA) == 0) {
    if (e.i16_at(ef::kTarget) >= 0 && e.f32_at(ef::kTargetDist) < e.f32_at(ef::kAwareRange) &&
        e.u16_at(ef::kNear) != 0) {
      e.set_i32(ef::kLogicA, 1);
      if (StepError err = sound::play_world_special(game, record::read_vec3(e, ef::kPos))) {
        return err;
      }
    }
    // Read again because the block above may just have woken the enemy. One still asleep skips the
    // standard tail as well as the movement.
    if (rec(game, k).i32_at(ef::kLogicA) == 0) {
      freeze_anim(game, k);
      return std::nullopt;
    }
  }
  // Restarts the animation that freeze_anim held during sleep; it is set again on each awake
  // frame.
  rec(game, k).set_i16(ef::kAnimRun, 1);
  if (k < game.enemy_anims.size() && game.enemy_anims[k]) game.enemy_anims[k]->channel.active = 1;
  if (HandOver h = detail::awareness_check(game, k)) return *h;
  detail::init_if_changed(game, k);
  const auto heading = heading_to_target(game, k);
  if (!heading) return heading.error();
  rec(game, k).set_f32(ef::kHeading, *heading);
  ambush_walk(game, k);
  EnemyRecord& w = rec(game, k);
  if (w.i16_at(ef::kLogicStage) == 2) {
    if (w.i32_at(ef::kBlockTimer) > 0) {
      w.set_i32(ef::kBlockTimer, w.i32_at(ef::kBlockTimer) - game.globals.vb_elapsed);
    }
    // A blocked enemy does not step forward, but its walk time below still runs down. The timer is
    // tested again after the countdown, so walking resumes on the frame where it ends.
    if (w.i32_at(ef::kBlockTimer) <= 0) {
      if (StepError err = walk(game, 1.0F, *heading, k)) return err;
    }
    w.set_i32(ef::kLogicC, w.i32_at(ef::kLogicC) - game.globals.vb_elapsed);
    // Only a pending walk request is replaced, so an action that something else has asked for is
    // kept.
    if (w.i32_at(ef::kLogicC) < 1 && w.i32_at(ef::kActionRequest) == act::kWalk) {
      w.set_i32(ef::kActionRequest, act::kReady);
    }
    // A block of kind 1, or reaching the ready action, returns the stage to 0, and the next call
    // starts a new walk with a new length.
    if ((w.i32_at(ef::kBlockTimer) > 0 && w.i16_at(ef::kBlockKind) == 1) ||
        w.i32_at(ef::kAction) == act::kReady) {
      w.set_i16(ef::kLogicStage, 0);
    }
  }
  if (StepError err = standard_tail(game, k)) return err;
  return ambush_sounds(game, k);
}

}  // namespace zef::core::enemy_ai
