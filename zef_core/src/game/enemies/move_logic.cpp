/*
 * Chooses where an enemy walks in one pass and then has the mover carry it there. move_logic
 * clears the step and dispatches on the logic number; a typical handler first lets the hand-over
 * checks pass the enemy to another logic, then settles a heading, calls walk, turns the facing and
 * ends in move_enemy. The handlers and the mover talk through the enemy record: the block timer,
 * side, avoid step and contact fields that move_enemy leaves behind steer the handler's next pass.
 * A StepError that holds text aborts the pass and goes straight up to the caller.
 */
#include "zef/core/game/enemies/move_logic.hpp"

#include <fmt/format.h>
#include <bit>

#include "../collision/exact.hpp"
#include "move_logic_common.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/mover.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/enemies/targeting.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace act = enemy_action;
using collision::detail::Exact;
using detail::HandOver;

constexpr std::size_t kFanSize = 9;
constexpr float kAlmostBack = bits_float(0x4046'D3F2U);  // 3.1066861, 178 degrees
// One float step above kSlideTurn. Both limits are compared with a strict >, so a turn of exactly
// this value exceeds the slide limit but not the fan limit; don't merge the two.
constexpr float kFanTurn = bits_float(0x3D0E'FA36U);     // 0.034906588, past 2 degrees
constexpr float kSlideTurn = bits_float(0x3D0E'FA35U);   // 0.034906585, 2 degrees
constexpr float kAimMoved = bits_float(0x3DD6'7750U);    // 0.10471976, 6 degrees
constexpr float kZigZagStep = bits_float(0x3E86'0A92U);  // 0.2617994, 15 degrees
constexpr float kZigZagBase = bits_float(0x3F49'0FDBU);  // 0.7853982, 45 degrees
constexpr float kHalfPi = bits_float(0x3FC9'0FDBU);      // 1.5707964
constexpr float kCloseScore = 8.0F;
constexpr float kBurstRange = 6.0F;
constexpr float kEverywhere = 999999.0F;
constexpr std::int16_t kStuckProbes = 10;
constexpr std::int32_t kZigZagTurn = 45;  // vertical blanks between turns
constexpr std::int32_t kReaimPause = 30;  // vertical blanks after a re-aim
constexpr std::int32_t kBurstBase = 20;   // vertical blanks of an attack burst, + rand mod 10
constexpr std::uint32_t kBurstSpread = 10;
constexpr std::size_t kAttackRhythm = 192;  // level record f32
constexpr float kRhythmScale = 90.0F;
constexpr std::int32_t kWalkingType = 3;  // logic 7 asks it to walk from READY
constexpr std::int32_t kAttack1 = 12;
constexpr std::int32_t kAttack3 = 16;

EnemyRecord& rec(Game& game, std::size_t k) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  return game.enemies.records[k];
}

// The fan's candidates after the offsets of entries 0 to 8; the first one a
// probe finds free is taken.
StepError choose_fan_heading(Game& game, std::size_t k) {
  const auto direct = heading_to_target(game, k);
  if (!direct) return direct.error();
  game.enemies.direct_heading = *direct;
  const auto speed = enemies::type_entry(game.enemies.frame_speed, rec(game, k).i32_at(ef::kType));
  if (!speed) return speed.error();
  float e = *direct;
  std::optional<float> accepted;
  for (std::size_t i = 0; i < kFanSize; ++i) {
    if (i >= game.angoff00.size()) return "angoff00 index";
    const EnemyRecord& r = rec(game, k);
    const float g = game.angoff00[i];
    Exact x;
    const float turned = r.i32_at(ef::kSide) < 1 ? x.sub(e, g) : x.add(e, g);
    if (x.failed) return errors::numeric_domain();
    const auto w = wrap_angle(turned);
    if (!w) return w.error();
    e = *w;
    const auto p = detail::probe_point(r, e, *speed);
    if (!p) return p.error();
    const float heading = r.f32_at(ef::kHeading);
    const float prev = r.f32_at(ef::kPrevHeading);
    const float back = x.sub(e, heading);
    const float turn = x.sub(heading, prev);
    const float from_prev = x.sub(e, prev);
    if (x.failed) return errors::numeric_domain();
    const auto d = wrap_angle(back);
    if (!d) return d.error();
    // Refuses a candidate that nearly reverses the current heading. If the last change turned by
    // more than the limit, it also refuses one that returns to the heading before it, which would
    // make the enemy swing to and fro. With a previous heading of 0 and a current one of 0.5, a
    // candidate of 0.02 is refused and 0.1 goes on to the probe.
    const bool admissible = std::fabs(*d) < kAlmostBack &&
                            (!(std::fabs(turn) > kFanTurn) || std::fabs(from_prev) > kFanTurn);
    if (!admissible) continue;
    const auto free = probe_step(game, *p, k);
    if (!free) return free.error();
    if (*free != 0) {
      rec(game, k).set_i16(ef::kAvoidStep, static_cast<std::int16_t>(i));
      accepted = e;
      break;
    }
  }
  EnemyRecord& r = rec(game, k);
  // The old heading must be saved before it is overwritten, since the next pass measures its last
  // turn from the two. If no candidate was free, the enemy heads straight for the target and its
  // avoid step stays as it was.
  r.set_f32(ef::kPrevHeading, r.f32_at(ef::kHeading));
  r.set_f32(ef::kHeading, accepted.value_or(game.enemies.direct_heading));
  return std::nullopt;
}

// Logic 7's step off its base heading by the offset of its avoid step.
std::expected<float, std::string> slide_offset(const Game& game, float base, std::int32_t side,
                                               std::int16_t avoid_step) {
  // An avoid step of 0 or less takes entry 0, which also keeps a negative step from becoming a
  // huge index.
  const std::size_t k = avoid_step < 1 ? 0 : static_cast<std::size_t>(avoid_step);
  if (k >= game.angoff07.size()) return std::unexpected(std::string("angoff07 index"));
  const float off = game.angoff07[k];
  Exact x;
  // Only the sign of the side counts here, so 1 and 2 slide the same way. The result is not
  // wrapped; the caller does that.
  const float e = side < 1 ? x.sub(base, off) : x.add(base, off);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return e;
}

// Logic 14's re-aim: the heading a fan width off the target, the turn
// sequence restarted.
StepError zig_zag_reaim(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  Exact x;
  // The offset widens with the re-aim count in kLogicB: a count of 0 gives 45 degrees, and 2 gives
  // 2 * 15 + 45 = 75 degrees.
  const float a = x.add(x.mul(static_cast<float>(e.i32_at(ef::kLogicB)), kZigZagStep), kZigZagBase);
  if (x.failed) return errors::numeric_domain();
  // After more than three turns the new sequence starts on the other side of the target.
  if (e.i16_at(ef::kLogicStage) > 3) e.set_i32(ef::kLogicA, -e.i32_at(ef::kLogicA));
  // Logic 14 re-aims when it finds this timer running and never counts it down itself, so a timer
  // left alone would set off another re-aim as soon as the pause ended.
  e.set_i32(ef::kBlockTimer, 0);
  const auto t = heading_to_target(game, k);
  if (!t) return t.error();
  e.set_f32(ef::kHeading, *t);
  const float aimed = e.i32_at(ef::kLogicA) < 1 ? x.sub(*t, a) : x.add(a, *t);
  if (x.failed) return errors::numeric_domain();
  const auto w = wrap_angle(aimed);
  if (!w) return w.error();
  e.set_f32(ef::kHeading, *w);
  // A zero timer makes the next pass of logic 14 flip the sign and turn at once, instead of
  // waiting out a full interval.
  e.set_i32(ef::kLogicTimer, 0);
  e.set_i16(ef::kLogicStage, 0);
  e.set_i32(ef::kLogicB, e.i32_at(ef::kLogicB) + 1);
  e.set_i32(ef::kLogicC, kReaimPause);
  return std::nullopt;
}

// Logic 30's next burst: its length, and the wait before the next one.
StepError plan_burst(Game& game, std::size_t k) {
  Exact x;
  const float p = x.mul(mod::level_f32(game, kAttackRhythm), kRhythmScale);
  if (x.failed) return errors::numeric_domain();
  // The block timer doubles as the burst length, 20 to 29 vertical blanks. It is free here because
  // the caller plans only once it has run out, and start_block_timer would ignore a running one.
  start_block_timer(game.enemies.records, k,
                    static_cast<std::int32_t>(draw(game) % kBurstSpread) + kBurstBase);
  const std::int32_t m = collision::detail::sat(p);
  const std::int32_t n = m >> 1;
  if (n < 0) return "RandInt(negative)";
  // Drawn before the test for zero, so the random sequence moves on even when this fails. An m of
  // 0 or 1 gives n = 0 and ends in the error below.
  const std::uint32_t r = draw(game);
  if (n == 0) return "RandInt(0) trap";
  EnemyRecord& e = rec(game, k);
  // With m = 180, n = 90, a draw of 95 and a burst of 24, the wait is 180 + 5 + 24 = 209. The sum
  // is unsigned so that an overflow wraps instead of being undefined.
  const std::uint32_t wait = static_cast<std::uint32_t>(m) + r % static_cast<std::uint32_t>(n) +
                             static_cast<std::uint32_t>(e.i32_at(ef::kBlockTimer));
  e.set_i32(ef::kLogicC, static_cast<std::int32_t>(wait));
  return std::nullopt;
}

}  // namespace

// The facing is stored before the move because a strong knock-back replaces it inside move_enemy;
// stored afterwards, it would undo that.
StepError standard_tail(Game& game, std::size_t k) {
  const auto facing = turn_facing(game, rec(game, k).f32_at(ef::kHeading), k);
  if (!facing) return facing.error();
  rec(game, k).set_f32(ef::kFacing, *facing);
  return move_enemy(game, k);
}

StepError move_logic(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  // Clears the step left from the last pass, so a handler that returns without calling walk adds
  // no movement of its own. A hand-over comes through here again and starts from zero too.
  record::write_vec3(e, ef::kStep, {0.0F, 0.0F, 0.0F});
  const std::uint16_t logic = e.u16_at(ef::kLogic);
  switch (logic) {
    case 0:
      return move_logic0(game, k);
    case 1:
      return move_logic1(game, k);
    case 2:
      return move_logic2(game, k, true, 4);
    case 4:
      return move_logic2(game, k, false, 2);
    // Logics 5 and 6 differ just in the sign of the quarter turn; awareness_check spreads enemies
    // over them by slot parity.
    case 5:
      return move_logic5(game, k, -kHalfPi);
    case 6:
      return move_logic5(game, k, kHalfPi);
    case 7:
      return move_logic7(game, k);
    case 14:
      return move_logic14(game, k);
    case 15:
      return move_logic15(game, k);
    case 19:
      return move_logic19(game, k);
    case 27:
      return move_logic27(game, k);
    case 30:
      return move_logic30(game, k);
    case 3:
    case 16:
    case 17:
    case 18:
    case 23:
    case 24:
    case 26:
    case 28:
    case 29:
    case 31:
      return move_logic_standoff(game, k);
    default:
      break;
  }
  // Logic 25 and numbers from 32 up remove the enemy. What is left, 8 to 13 and 20 to 22, has no
  // handler here and returns its name as the error, such as "move_logic8".
  if (logic == 25 || logic >= 32) return enemies::remove_enemy(game, k);
  return fmt::format("move_logic{}", logic);
}

// Walks at the target and picks a new fan heading on each pass, except while a block timer runs.
// Then the current heading is kept, so a detour lasts long enough to get round the obstacle.
StepError move_logic0(Game& game, std::size_t k) {
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  if (HandOver h = detail::awareness_check(game, k)) return *h;
  detail::init_if_changed(game, k);
  EnemyRecord& e = rec(game, k);
  bool rechoose = true;
  if (e.i32_at(ef::kBlockTimer) > 0) {
    const std::int32_t t = e.i32_at(ef::kBlockTimer) - game.globals.vb_elapsed;
    e.set_i32(ef::kBlockTimer, t);
    // The pass in which the timer runs out already chooses again: a timer of 2 with 2 blanks
    // elapsed gives 0 and a new heading.
    rechoose = t < 1;
  }
  if (rechoose) {
    if (StepError err = choose_fan_heading(game, k)) return err;
  }
  if (StepError err = walk(game, 1.0F, rec(game, k).f32_at(ef::kHeading), k)) return err;
  return standard_tail(game, k);
}

// Follows the target directly and, once blocked, stands still until the timer ends or the bearing
// to the target has shifted by about 6 degrees. It makes no attempt to go round.
StepError move_logic1(Game& game, std::size_t k) {
  // Read before the move, so that the end of the method can tell a block that began in this pass
  // from one already running.
  const std::int32_t t0 = rec(game, k).i32_at(ef::kBlockTimer);
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  if (HandOver h = detail::awareness_check(game, k)) return *h;
  detail::init_if_changed(game, k);
  const auto heading = reaim_at_target(game, k);
  if (!heading) return heading.error();
  EnemyRecord& e = rec(game, k);
  std::int32_t d = e.i32_at(ef::kBlockTimer);
  // Only a block by an enemy or critter, kind 2, times out here. A block by an item, kind 3, holds
  // until the bearing shifts.
  if (d > 0 && e.i16_at(ef::kBlockKind) == 2) {
    d -= game.globals.vb_elapsed;
    e.set_i32(ef::kBlockTimer, d);
  }
  Exact x;
  const float moved = x.sub(*heading, std::bit_cast<float>(e.u32_at(ef::kBlockHeading)));
  if (x.failed) return errors::numeric_domain();
  // Blocked at a heading of 1.0, the enemy waits at 1.05 and walks again at 1.2. While it waits,
  // walk is skipped and the step stays zero, but standard_tail still runs so that knock-back and
  // contacts are handled.
  if (!(d > 0 && std::fabs(moved) < kAimMoved)) {
    e.set_i32(ef::kBlockTimer, 0);
    if (StepError err = walk(game, 1.0F, *heading, k)) return err;
  }
  if (StepError err = standard_tail(game, k)) return err;
  EnemyRecord& after = rec(game, k);
  // Stores the heading at which a new block began. A block that was already running keeps its
  // first heading, so small shifts of the target add up against it.
  if (t0 <= 0 && after.i32_at(ef::kBlockTimer) > 0) {
    after.set_u32(ef::kBlockHeading, std::bit_cast<std::uint32_t>(after.f32_at(ef::kHeading)));
  }
  return std::nullopt;
}

// Heads for the target and slides off by a table offset after a contact. The side and the avoid
// step come from blocked_logic7 in the mover, which raises the step on each block, so repeated
// blocks move through the offsets.
StepError move_logic7(Game& game, std::size_t k) {
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  if (HandOver h = detail::awareness_check(game, k)) return *h;
  detail::init_if_changed(game, k);
  const auto direct = heading_to_target(game, k);
  if (!direct) return direct.error();
  game.enemies.direct_heading = *direct;
  EnemyRecord& e = rec(game, k);
  float w = e.f32_at(ef::kHeading);
  bool accepted = false;
  bool running = false;
  if (e.i32_at(ef::kBlockTimer) > 0) {
    const std::int32_t t = e.i32_at(ef::kBlockTimer) - game.globals.vb_elapsed;
    e.set_i32(ef::kBlockTimer, t);
    running = t > 0;
    accepted = running;
  }
  if (!running) {
    float target = *direct;
    // After touching a player the enemy keeps the direct heading, as there is nothing to walk
    // round. Otherwise a kind 1 block slides off the direct heading, and contact with an item or
    // enemy slides off the current one.
    if (e.i32_at(ef::kContactPlayer) < 0) {
      std::optional<std::pair<float, std::int32_t>> base;
      if (e.i16_at(ef::kBlockKind) == 1) {
        std::int32_t s = e.i32_at(ef::kSide);
        if (s == 0) {
          const auto chosen = choose_side(game, k);
          if (!chosen) return chosen.error();
          s = *chosen;
          e.set_i32(ef::kSide, s);
        }
        base = {*direct, s};
      } else if (e.i32_at(ef::kContactItem) != 0 || e.i32_at(ef::kContactEnemy) >= 0) {
        base = {e.f32_at(ef::kHeading), e.i32_at(ef::kSide)};
      }
      if (base) {
        const auto off = slide_offset(game, base->first, base->second, e.i16_at(ef::kAvoidStep));
        if (!off) return off.error();
        target = *off;
      }
    }
    const auto a = wrap_angle(target);
    if (!a) return a.error();
    const auto speed = enemies::type_entry(game.enemies.frame_speed, e.i32_at(ef::kType));
    if (!speed) return speed.error();
    const auto p = detail::probe_point(e, *a, *speed);
    if (!p) return p.error();
    Exact x;
    const float turn = x.sub(e.f32_at(ef::kHeading), e.f32_at(ef::kPrevHeading));
    const float from_prev = x.sub(*a, e.f32_at(ef::kPrevHeading));
    if (x.failed) return errors::numeric_domain();
    bool free = false;
    // A candidate that would undo the last turn counts as blocked without being probed, which
    // stops the enemy from alternating between two headings.
    if (!(std::fabs(turn) > kSlideTurn && std::fabs(from_prev) <= kSlideTurn)) {
      const auto probe = probe_step(game, *p, k);
      if (!probe) return probe.error();
      free = *probe != 0;
    }
    EnemyRecord& r = rec(game, k);
    // The candidate is walked even when it is not free; in that case the stored heading stays, and
    // the facing as a rule stays too.
    w = *a;
    if (free) {
      r.set_i16(ef::kBlockedProbes, 0);
      r.set_f32(ef::kPrevHeading, r.f32_at(ef::kHeading));
      r.set_f32(ef::kHeading, *a);
      accepted = true;
    } else {
      const auto probes = static_cast<std::int16_t>(r.i16_at(ef::kBlockedProbes) + 1);
      r.set_i16(ef::kBlockedProbes, probes);
      // The eleventh failed probe in a row gives up sliding and points the enemy at the target.
      // The count is cleared by a free probe, not here, so further failures keep the direct
      // heading.
      if (probes > kStuckProbes) {
        r.set_f32(ef::kHeading, game.enemies.direct_heading);
        w = game.enemies.direct_heading;
      }
    }
  }
  if (StepError err = walk(game, 1.0F, w, k)) return err;
  // The exact float comparison works because the give-up case above copies direct_heading into w
  // unchanged.
  if (accepted || w == game.enemies.direct_heading) {
    const auto facing = turn_facing(game, w, k);
    if (!facing) return facing.error();
    rec(game, k).set_f32(ef::kFacing, *facing);
  }
  if (StepError err = move_enemy(game, k)) return err;
  const EnemyRecord& after = rec(game, k);
  // Checked after the move, because a long block or a long idle in the mover can have turned the
  // walk request into READY.
  if (after.i32_at(ef::kType) == kWalkingType && after.i32_at(ef::kActionRequest) == act::kReady) {
    request_action(game, k, act::kWalk);
  }
  return std::nullopt;
}

// Approaches in zigzags, with a quarter turn to alternating sides about every 45 blanks. Close to
// the target it hands over to logic 0.
StepError move_logic14(Game& game, std::size_t k) {
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  if (HandOver h = detail::awareness_check(game, k)) return *h;
  if (rec(game, k).f32_at(ef::kTargetScore) <= kCloseScore) return detail::run_as(game, k, 0);
  detail::init_if_changed(game, k);
  const auto direct = heading_to_target(game, k);
  if (!direct) return direct.error();
  game.enemies.direct_heading = *direct;
  EnemyRecord& e = rec(game, k);
  const std::int32_t timer = e.i32_at(ef::kLogicTimer) - game.globals.vb_elapsed;
  e.set_i32(ef::kLogicTimer, timer);
  if (timer < 1) {
    const std::int32_t sign = -e.i32_at(ef::kLogicA);
    e.set_i32(ef::kLogicA, sign);
    if (StepError err = turn_heading(game, k, sign > 0 ? kHalfPi : -kHalfPi)) return err;
    // Adding to the timer instead of setting it carries the overshoot: a timer of -2 restarts at
    // 43, which keeps the average interval at 45.
    e.set_i32(ef::kLogicTimer, timer + kZigZagTurn);
    e.set_i16(ef::kLogicStage, static_cast<std::int16_t>(e.i16_at(ef::kLogicStage) + 1));
  }
  const auto facing = turn_facing(game, e.f32_at(ef::kHeading), k);
  if (!facing) return facing.error();
  e.set_f32(ef::kFacing, *facing);
  if (StepError err = walk(game, 1.0F, e.f32_at(ef::kHeading), k)) return err;
  if (StepError err = move_enemy(game, k)) return err;
  EnemyRecord& r = rec(game, k);
  Exact x;
  const float off = x.sub(game.enemies.direct_heading, r.f32_at(ef::kHeading));
  if (x.failed) return errors::numeric_domain();
  const auto d = wrap_angle(off);
  if (!d) return d.error();
  // Re-aims once the pause is over, if the enemy was blocked or if, after more than three turns,
  // it points over 90 degrees away from the target. Block and heading are judged after the move,
  // so this pass's contacts count.
  const bool reaim =
      r.i32_at(ef::kLogicC) <= 0 &&
      (r.i32_at(ef::kBlockTimer) > 0 || (std::fabs(*d) > kHalfPi && r.i16_at(ef::kLogicStage) > 3));
  if (reaim) return zig_zag_reaim(game, k);
  // Each pass without a re-aim takes one off the count, so the offset narrows back towards 45
  // degrees.
  if (r.i32_at(ef::kLogicB) > 0) r.set_i32(ef::kLogicB, r.i32_at(ef::kLogicB) - 1);
  r.set_i32(ef::kLogicC, r.i32_at(ef::kLogicC) - game.globals.vb_elapsed);
  return std::nullopt;
}

// Stands still until it has a target, then becomes logic 0 for good with a practically unlimited
// awareness range. Knock-back still moves it while it waits, since move_enemy runs.
StepError move_logic27(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  if (e.i16_at(ef::kTarget) < 0) {
    record::write_vec3(e, ef::kStep, {0.0F, 0.0F, 0.0F});
    return move_enemy(game, k);
  }
  e.set_f32(ef::kAwareRange, kEverywhere);
  e.set_u16(ef::kLogic, 0);
  return move_logic0(game, k);
}

StepError move_logic30(Game& game, std::size_t k) {
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  if (HandOver h = detail::awareness_check(game, k)) return *h;
  if (rec(game, k).f32_at(ef::kTargetDist) <= kBurstRange) return detail::run_as(game, k, 7);
  detail::init_if_changed(game, k);
  if (rec(game, k).i32_at(ef::kBlockTimer) <= 0) {
    EnemyRecord& e = rec(game, k);
    // The wait runs down only between bursts, while the block timer is idle.
    e.set_i32(ef::kLogicC, e.i32_at(ef::kLogicC) - game.globals.vb_elapsed);
    if (e.i32_at(ef::kLogicC) < 1) {
      if (StepError err = plan_burst(game, k)) return err;
    }
  }
  const EnemyRecord& e = rec(game, k);
  if (e.i32_at(ef::kBlockTimer) >= 1 && e.u16_at(ef::kNear) != 0) {
    request_action(game, k, e.u16_at(ef::kVariant) < 2 ? kAttack1 : kAttack3);
  }
  // The logic number is lent out as 0 for the call, so the mover also reacts to obstacles by the
  // logic 0 rules. It goes back to 30 even after an error or a hand-over inside the call;
  // otherwise the bursts would end. During a burst the running block timer makes logic 0 hold its
  // heading.
  rec(game, k).set_u16(ef::kLogic, 0);
  StepError err = move_logic0(game, k);
  rec(game, k).set_u16(ef::kLogic, 30);
  return err;
}

}  // namespace zef::core::enemy_ai
