// The fleeing, throwing, bomber, stand-off and creeping logics.

#include <bit>
#include <cmath>

#include "../collision/exact.hpp"
#include "move_logic_common.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/action_machine.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/enemies/enemy_damage.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"
#include "zef/core/game/enemies/move_logic.hpp"
#include "zef/core/game/enemies/steering.hpp"
#include "zef/core/game/enemies/targeting.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/sound/play.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace pf = player_field;
namespace a = action;
using collision::detail::Exact;
using detail::HandOver;

constexpr float kPi = bits_float(0x4049'0FDBU);        // 3.1415927
constexpr float kAimMoved = bits_float(0x3DD6'7750U);  // 0.10471976, 6 degrees
constexpr float kReachHeight = 10.0F;
constexpr float kCloseRange = 6.0F;
// Shares of the awareness range. With a range of 50, backing off starts at 30 and ends beyond 40;
// the gap keeps the enemy from switching on each update.
constexpr float kBackOffShare = 0.6F;
constexpr float kBackOffEndShare = 0.8F;
// The middle-distance limits come in pairs: retreat starts at 8 and ends beyond 10, approach
// starts beyond 18 and ends at 16.
constexpr float kTooClose = 8.0F;
constexpr float kCloseEnough = 10.0F;
constexpr float kFarEnough = 16.0F;
constexpr float kTooFar = 18.0F;
constexpr float kStrikeRange = 7.5F;
constexpr float kShortAttackRange = 10.0F;
constexpr float kFleeShare = 0.9F;
// The last index that may be used, not a count: 0 to 7 are eight offsets, and the bomber's 0 to 15
// are sixteen.
constexpr std::int32_t kOffsets = 7;
constexpr std::int32_t kBomberOffsets = 15;
constexpr std::int32_t kWindUp = 60;
constexpr std::int32_t kFuse = 239;  // vertical blanks of charging before the blast
constexpr std::int32_t kChargeSound = 55;
constexpr std::int32_t kChargeVolume = 224;
constexpr std::int32_t kChargePriority = 52;
constexpr float kSelfDestruct = 999.0F;
constexpr std::uint32_t kAttackSpread = 30;
constexpr std::uint16_t kChaser = 0;
constexpr std::uint16_t kSlider = 7;
constexpr std::uint16_t kWander = 5;  // + (slot & 1)

EnemyRecord& rec(Game& game, std::size_t k) {
  ZEF_ASSERT(k < game.enemies.records.size(), "enemy slot");
  return game.enemies.records[k];
}

StepError wander(Game& game, std::size_t k) {
  // Even slots take logic 5 and odd ones 6, so neighbours in the table wander by different rules.
  return detail::run_as(game, k, static_cast<std::uint16_t>(kWander + (k & 1)));
}

void init_unless(Game& game, std::size_t k, std::uint16_t logic) {
  // Runs on each update but resets the state only on the first one under this logic. Without the
  // test, counters such as the cooldown would start over every time.
  if (rec(game, k).u16_at(ef::kPrevLogic) != logic) enemies::init_logic_state(game, k);
}

// The next walk-around offset while a block holds the enemy and the series
// is not used up; else 0.
std::expected<float, std::string> walk_around(Game& game, std::size_t k, std::int32_t limit) {
  EnemyRecord& e = rec(game, k);
  const std::int32_t i = e.i32_at(ef::kLogicC);
  if (e.i32_at(ef::kBlockTimer) <= 0 || i > limit) return 0.0F;
  // Guards against a table shorter than the limit and returns an error instead of reading past its
  // end.
  if (i < 0 || static_cast<std::size_t>(i) >= game.offset_step5.size()) {
    return std::unexpected(std::string("offset_step5 index"));
  }
  e.set_i32(ef::kLogicC, i + 1);
  // Using up an offset also clears the block, so the next offset is taken only after the enemy has
  // been blocked again.
  e.set_i32(ef::kBlockTimer, 0);
  return game.offset_step5[static_cast<std::size_t>(i)];
}

// A mode held up by a block walks round it while offsets are left, and
// ends once they are used up.
std::expected<float, std::string> walk_around_or_stop(Game& game, std::size_t k) {
  if (rec(game, k).i32_at(ef::kLogicC) <= kOffsets) return walk_around(game, k, kOffsets);
  // kLogicA holds the mode of the calling logic, and 0 ends the retreat or approach.
  rec(game, k).set_i32(ef::kLogicA, 0);
  return 0.0F;
}

// wrap(base + pi + off) when `away`, else wrap(off + base).
std::expected<float, std::string> offset_heading(float base, float off, bool away) {
  Exact x;
  const float h = away ? x.add(x.add(base, kPi), off) : x.add(off, base);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return wrap_angle(h);
}

// After the mover: a move clears the block timer; a new block keeps the
// heading it met and restarts the walk-around series.
void block_rules(Game& game, std::size_t k, std::int32_t t0) {
  // t0 is the block timer from the start of the update. If it was 5, walk_around cleared it and
  // the move was blocked again, the block is not new and the series goes on; only t0 at or below 0
  // restarts it.
  EnemyRecord& e = rec(game, k);
  if (e.u16_at(ef::kMoved) != 0) e.set_i32(ef::kBlockTimer, 0);
  if (t0 <= 0 && e.i32_at(ef::kBlockTimer) > 0) {
    // The angle is kept as raw float bits in an integer field, and charge turns it back with the
    // same cast.
    e.set_u32(ef::kBlockHeading, std::bit_cast<std::uint32_t>(e.f32_at(ef::kHeading)));
    e.set_i32(ef::kLogicC, 0);
  }
}

StepError tail_with_block_rules(Game& game, std::size_t k, std::int32_t t0) {
  if (StepError err = standard_tail(game, k)) return err;
  block_rules(game, k, t0);
  return std::nullopt;
}

StepError face_target(Game& game, std::size_t k) {
  const auto h = heading_to_target(game, k);
  if (!h) return h.error();
  // Later steps add their offsets to this heading, so it has to be set before them in the update.
  rec(game, k).set_f32(ef::kHeading, *h);
  return std::nullopt;
}

// Target set, near, and within 10 units of height.
std::expected<bool, std::string> in_reach(const Game& game, std::size_t k) {
  const EnemyRecord& e = game.enemies.records[k];
  const std::int16_t t = e.i16_at(ef::kTarget);
  if (t < 0) return false;
  // The target is used as an index into the player rows, 0 to 3.
  ZEF_ASSERT(t < 4, "target player row");
  Exact x;
  const float dy = x.sub(e.f32_at(ef::kPos + 4),
                         game.players[static_cast<std::size_t>(t)].f32_at(pf::kTranslation + 4));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return e.u16_at(ef::kNear) != 0 && std::fabs(dy) <= kReachHeight;
}

void count_down(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  // Subtracts the blanks that passed, so the result can fall below 0. Callers therefore compare
  // with 1 rather than test for 0.
  e.set_i32(ef::kLogicB, e.i32_at(ef::kLogicB) - game.globals.vb_elapsed);
}

// ATTACK1 and ATTACK2 by turns (ATTACK3 for variants above 2).
void alternating_attack(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  // Here kLogicD counts attacks: even values give ATTACK1, odd ones ATTACK2. It also advances for
  // the higher variants, whose pick ignores it.
  const std::int32_t d = e.i32_at(ef::kLogicD);
  e.set_i32(ef::kLogicD, d + 1);
  const std::int32_t pick =
      e.u16_at(ef::kVariant) > 2 ? a::kAttack3 : ((d & 1) != 0 ? a::kAttack2 : a::kAttack1);
  request_action(game, k, pick);
}

// The attack or throw once the cooldown ran out, else the countdown; only
// within the awareness range and in reach.
StepError attack_in_range(Game& game, std::size_t k, bool throws) {
  if (rec(game, k).i16_at(ef::kTarget) < 0) return std::nullopt;
  const std::expected<bool, std::string> reach = in_reach(game, k);
  if (!reach) return reach.error();
  const EnemyRecord& e = rec(game, k);
  if (!*reach || e.f32_at(ef::kTargetDist) > e.f32_at(ef::kAwareRange)) return std::nullopt;
  // The distance test comes first, so the cooldown stands still while the target is out of range
  // or out of reach.
  if (e.i32_at(ef::kLogicB) >= 1) {
    count_down(game, k);
  } else if (throws) {
    request_action(game, k, a::kThrow1);
  } else {
    alternating_attack(game, k);
  }
  return std::nullopt;
}

StepError flee(Game& game, std::size_t k) {
  // Read before anything else, because walk_around below may clear the timer that block_rules
  // compares with.
  const std::int32_t t0 = rec(game, k).i32_at(ef::kBlockTimer);
  {
    const EnemyRecord& e = rec(game, k);
    // An enemy that has noticed a target stops fleeing and acts as a chaser for this update.
    if (e.u16_at(ef::kAware) != 0 && e.i16_at(ef::kTarget) >= 0)
      return detail::run_as(game, k, kChaser);
    // A negative kLogicD ends the flight; in this logic the field is a marker and not an attack
    // counter.
    if (e.i32_at(ef::kLogicD) < 0) return wander(game, k);
  }
  const auto off = walk_around(game, k, kOffsets);
  if (!off) return off.error();
  const auto from = heading_to_flee_source(game, k);
  if (!from) return from.error();
  // Half a turn from the source, plus the offset: a source at heading 0 without a block gives pi.
  const auto h = offset_heading(*from, *off, true);
  if (!h) return h.error();
  rec(game, k).set_f32(ef::kHeading, *h);
  if (StepError err = walk(game, 1.0F, *h, k)) return err;
  const auto facing = turn_facing(game, *h, k);
  if (!facing) return facing.error();
  EnemyRecord& e = rec(game, k);
  e.set_f32(ef::kFacing, *facing);
  Exact x;
  Vec3 step = record::read_vec3(e, ef::kStep);
  // The step must be shortened between walk, which sets it, and move_enemy, which uses it.
  // Afterwards it would not affect this move.
  for (float& s : step) s = x.mul(s, kFleeShare);
  if (x.failed) return errors::numeric_domain();
  record::write_vec3(e, ef::kStep, step);
  // Fleeing moves the enemy itself instead of calling standard_tail, so block_rules is also called
  // here by hand.
  if (StepError err = move_enemy(game, k)) return err;
  block_rules(game, k, t0);
  return std::nullopt;
}

StepError throw_and_back_off(Game& game, std::size_t k) {
  const std::int32_t t0 = rec(game, k).i32_at(ef::kBlockTimer);
  // When another logic takes over, its result ends this update before any state is touched.
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  detail::init_if_changed(game, k);
  if (StepError err = face_target(game, k)) return err;
  const auto reach = in_reach(game, k);
  if (!reach) return reach.error();
  if (*reach) {
    EnemyRecord& e = rec(game, k);
    Exact x;
    const float r = e.f32_at(ef::kAwareRange);
    const float end = x.mul(r, kBackOffEndShare);
    const float start = x.mul(r, kBackOffShare);
    if (x.failed) return errors::numeric_domain();
    const float dist = e.f32_at(ef::kTargetDist);
    float off = 0.0F;
    // Read before the mode can change, so a retreat that ends now cannot start again in the same
    // update.
    const bool was_backing = e.i32_at(ef::kLogicA) != 0;
    if (was_backing) {
      if (dist > end) {
        e.set_i32(ef::kLogicA, 0);
      } else if (e.i32_at(ef::kBlockTimer) > 0) {
        const auto o = walk_around_or_stop(game, k);
        if (!o) return o.error();
        off = *o;
      }
    } else if (dist <= start) {
      e.set_i32(ef::kLogicA, 1);
    }
    // The cooldown comes first: while it runs the enemy neither throws nor retreats, though the
    // mode above is still kept up to date.
    if (e.i32_at(ef::kLogicB) >= 1) {
      count_down(game, k);
    } else if (e.i32_at(ef::kLogicA) != 0) {
      // The retreat heading is handed to walk and not stored, so kHeading still holds the aim at
      // the target.
      const auto h = offset_heading(e.f32_at(ef::kHeading), off, true);
      if (!h) return h.error();
      request_action(game, k, a::kRunAttack1);
      // The request need not take effect at once, so the action is read back and the enemy moves
      // only during a running attack.
      const std::int32_t act = rec(game, k).i32_at(ef::kAction);
      if (act == a::kRunAttack1 || act == a::kRunAttack2) {
        if (StepError err = walk(game, 0.8F, *h, k)) return err;
      }
      // Drops the old block after the retreat step, so a timer above 0 after the tail belongs to
      // this update's move.
      rec(game, k).set_i32(ef::kBlockTimer, 0);
    } else {
      request_action(game, k, a::kThrow1);
    }
  }
  return tail_with_block_rules(game, k, t0);
}

StepError stand_and_throw(Game& game, std::size_t k) {
  // No walk call in this logic: the enemy turns to the target and throws while it is within range.
  detail::init_if_changed(game, k);
  if (StepError err = face_target(game, k)) return err;
  if (StepError err = attack_in_range(game, k, true)) return err;
  return standard_tail(game, k);
}

StepError blow_up(Game& game, std::size_t k) {
  // Cleared before the damage is dealt, so no bomber is registered while the hit is handled.
  game.enemies.bomber = -1;
  const auto r = enemies::damage_enemy_at(game, k,
                                          enemies::EnemyHit{.amount = kSelfDestruct,
                                                            .attacker = -2,
                                                            .flags = 1,
                                                            .point = std::nullopt,
                                                            .knock = std::nullopt,
                                                            .sound = 0});
  if (!r) return r.error();
  return std::nullopt;
}

// The charge: on after a block by another enemy has run out, round a block
// by the walk-around offsets, standing while those are used up and the aim
// has not moved.
StepError charge(Game& game, std::size_t k) {
  EnemyRecord& e = rec(game, k);
  std::int32_t d = e.i32_at(ef::kBlockTimer);
  bool run = true;
  bool enemy_block_over = false;
  if (e.i16_at(ef::kBlockKind) == 2) {
    // A block by another enemy is waited out. With the timer at 3 and 2 blanks per update it drops
    // to 1, then -1, and on the update after that the enemy runs straight on.
    if (d < 1) {
      e.set_i32(ef::kBlockTimer, 0);
      enemy_block_over = true;
    } else {
      d -= game.globals.vb_elapsed;
      e.set_i32(ef::kBlockTimer, d);
    }
  }
  if (!enemy_block_over && d > 0) {
    float off = 0.0F;
    // While offsets are left, walk_around clears the timer and the run continues. Once they are
    // used up, off stays 0 and the timer stays above 0, which lets the test below stop the enemy.
    if (e.i32_at(ef::kLogicC) <= kBomberOffsets) {
      const auto o = walk_around(game, k, kBomberOffsets);
      if (!o) return o.error();
      off = *o;
    }
    EnemyRecord& r = rec(game, k);
    const auto h = offset_heading(r.f32_at(ef::kHeading), off, false);
    if (!h) return h.error();
    r.set_f32(ef::kHeading, *h);
    Exact x;
    const float moved = x.sub(*h, std::bit_cast<float>(r.u32_at(ef::kBlockHeading)));
    if (x.failed) return errors::numeric_domain();
    // The enemy stands still as long as its aim is within 6 degrees of the heading at which it was
    // blocked, and runs again when the target has moved enough.
    if (r.i32_at(ef::kBlockTimer) > 0 && std::fabs(moved) < kAimMoved) run = false;
  }
  if (run) {
    EnemyRecord& r = rec(game, k);
    r.set_i32(ef::kBlockTimer, 0);
    return walk(game, 1.5F, r.f32_at(ef::kHeading), k);
  }
  return std::nullopt;
}

// The stage moves from 0, waiting for a target in range, to 1, a wind-up of 60 blanks, and then 2,
// the charge. kLogicA counts the wind-up down and kLogicB the fuse up.
StepError bomber(Game& game, std::size_t k) {
  const std::int32_t t0 = rec(game, k).i32_at(ef::kBlockTimer);
  init_unless(game, k, 18);
  if (StepError err = face_target(game, k)) return err;
  EnemyRecord& e = rec(game, k);
  const std::int16_t stage = e.i16_at(ef::kLogicStage);
  if (stage == 1 || stage == 2) {
    if (stage == 1 && e.i16_at(ef::kTarget) >= 0 && e.i32_at(ef::kAction) != a::kRun) {
      e.set_i32(ef::kLogicA, e.i32_at(ef::kLogicA) - game.globals.vb_elapsed);
      // Asked again on each update until the action becomes kRun, which is what starts the charge.
      if (e.i32_at(ef::kLogicA) < 1) request_action(game, k, a::kReadyToWalk);
    }
    const bool charging = stage == 2 || rec(game, k).i32_at(ef::kAction) == a::kRun;
    // Runs only on the change from stage 1 to 2, so the charge sound starts once.
    if (stage == 1 && charging) {
      rec(game, k).set_i16(ef::kLogicStage, 2);
      if (StepError err =
              sound::play_at(game, kChargeSound, record::read_vec3(rec(game, k), ef::kAttnPos),
                             kChargeVolume, kChargePriority)) {
        return err;
      }
    }
    if (charging) {
      EnemyRecord& c = rec(game, k);
      // The fuse burns only while charging. At 2 blanks per update it reaches 240 on update 120,
      // which is past the limit of 239.
      c.set_i32(ef::kLogicB, c.i32_at(ef::kLogicB) + game.globals.vb_elapsed);
      // Losing the target hands over before the tail, so the blast is not tested in this update.
      if (c.u16_at(ef::kAware) == 0 || c.i16_at(ef::kTarget) < 0) return wander(game, k);
      if (StepError err = charge(game, k)) return err;
    }
  } else if (e.i16_at(ef::kTarget) >= 0 && e.f32_at(ef::kTargetDist) <= e.f32_at(ef::kAwareRange)) {
    e.set_i16(ef::kLogicStage, static_cast<std::int16_t>(stage + 1));
    e.set_i32(ef::kLogicA, kWindUp);
    e.set_i32(ef::kLogicB, 0);
  }
  if (StepError err = standard_tail(game, k)) return err;
  EnemyRecord& r = rec(game, k);
  if (r.u16_at(ef::kMoved) != 0) r.set_i32(ef::kBlockTimer, 0);
  // Tested after the tail, so a player contact found during this update's move counts at once.
  // Contact fields below 0 mean no player.
  if (r.i32_at(ef::kLogicB) <= kFuse && r.i32_at(ef::kContactPlayer) < 0) {
    if (t0 <= 0 && r.i32_at(ef::kBlockTimer) > 0) {
      r.set_u32(ef::kBlockHeading, std::bit_cast<std::uint32_t>(r.f32_at(ef::kHeading)));
      r.set_i32(ef::kLogicC, 0);
    }
    return std::nullopt;
  }
  // Comes last, since the hit may end the enemy and its record should not be used afterwards.
  return blow_up(game, k);
}

StepError away_from_bomber(Game& game, std::size_t k) {
  const std::int32_t t0 = rec(game, k).i32_at(ef::kBlockTimer);
  init_unless(game, k, 24);
  const auto off = walk_around(game, k, kOffsets);
  if (!off) return off.error();
  const std::int32_t b = game.enemies.bomber;
  // This logic makes sense only while a bomber is registered; a negative slot gives an error and
  // not an index.
  if (b < 0) return "move_logic24 without a bomber";
  ZEF_ASSERT(static_cast<std::size_t>(b) < game.enemies.records.size(), "bomber slot");
  const auto to =
      heading_to(record::read_vec3(game.enemies.records[static_cast<std::size_t>(b)], ef::kPos),
                 record::read_vec3(rec(game, k), ef::kPos));
  if (!to) return to.error();
  Exact x;
  // The half turn is added here, so offset_heading is called with away false; true would turn the
  // enemy back towards the bomber.
  const float back = x.add(*to, kPi);
  if (x.failed) return errors::numeric_domain();
  const auto h = offset_heading(back, *off, false);
  if (!h) return h.error();
  rec(game, k).set_f32(ef::kHeading, *h);
  if (StepError err = walk(game, 2.0F, *h, k)) return err;
  return tail_with_block_rules(game, k, t0);
}

StepError attack_in_reach(Game& game, std::size_t k) {
  {
    const EnemyRecord& e = rec(game, k);
    // A target within 6 units is left to logic 7, and this logic's state is not set up for that
    // update.
    if (e.i16_at(ef::kTarget) >= 0 && e.f32_at(ef::kTargetDist) <= kCloseRange) {
      return detail::run_as(game, k, kSlider);
    }
  }
  init_unless(game, k, 28);
  if (StepError err = face_target(game, k)) return err;
  if (StepError err = attack_in_range(game, k, false)) return err;
  return standard_tail(game, k);
}

StepError middle_distance(Game& game, std::size_t k) {
  const std::int32_t t0 = rec(game, k).i32_at(ef::kBlockTimer);
  if (HandOver h = detail::bomber_check(game, k)) return *h;
  {
    const EnemyRecord& e = rec(game, k);
    if (e.i16_at(ef::kTarget) >= 0 && e.f32_at(ef::kTargetDist) <= kCloseRange) {
      return detail::run_as(game, k, kSlider);
    }
  }
  detail::init_if_changed(game, k);
  if (StepError err = face_target(game, k)) return err;
  const auto reach = in_reach(game, k);
  if (!reach) return reach.error();
  if (*reach) {
    EnemyRecord& e = rec(game, k);
    const float dist = e.f32_at(ef::kTargetDist);
    float off = 0.0F;
    // Mode 1 backs off, 2 closes in and 0 holds. At distance 7 mode 1 starts, at 9 it still runs
    // and at 10.5 it ends. At 19 mode 2 starts, at 17 it still runs and at 16 it ends.
    const std::int32_t mode = e.i32_at(ef::kLogicA);
    if (mode != 0) {
      if ((mode == 1 && dist > kCloseEnough) || (mode != 1 && dist <= kFarEnough)) {
        e.set_i32(ef::kLogicA, 0);
      }
      if (e.i32_at(ef::kLogicA) != 0 && e.i32_at(ef::kBlockTimer) > 0) {
        const auto o = walk_around_or_stop(game, k);
        if (!o) return o.error();
        off = *o;
      }
    } else if (dist <= kTooClose) {
      e.set_i32(ef::kLogicA, 1);
    } else if (dist > kTooFar) {
      e.set_i32(ef::kLogicA, 2);
    }
    if (e.i32_at(ef::kLogicB) >= 1) {
      // Waiting out the cooldown also stops the walking; the enemy only turns and runs its tail.
      count_down(game, k);
    } else if (e.i32_at(ef::kLogicA) != 0 && e.i16_at(ef::kBlockKind) != 1) {
      // away is true just for mode 1, so the same call serves retreat and approach. A block of
      // kind 1 skips the walk and leads to an attack instead.
      const auto w = offset_heading(e.f32_at(ef::kHeading), off, e.i32_at(ef::kLogicA) == 1);
      if (!w) return w.error();
      if (StepError err = walk(game, 0.8F, *w, k)) return err;
      request_action(game, k, a::kWalk);
      rec(game, k).set_i32(ef::kBlockTimer, 0);
    } else {
      alternating_attack(game, k);
    }
  }
  return tail_with_block_rules(game, k, t0);
}

StepError creep(Game& game, std::size_t k) {
  init_unless(game, k, 31);
  if (StepError err = face_target(game, k)) return err;
  EnemyRecord& e = rec(game, k);
  const std::int16_t t = e.i16_at(ef::kTarget);
  if (t >= 0) {
    // The default request for this update; request_action below may put an attack in its place.
    e.set_i32(ef::kActionRequest, a::kReady);
    if (e.u16_at(ef::kNear) != 0) {
      const std::int32_t act = e.i32_at(ef::kAction);
      // Clearing the lowest bit treats an even action number and the odd one after it as one case.
      switch (act & ~1) {
        case a::kAttack3:
          // Gives 30 to 59 blanks. It is drawn anew on each update of the attack, so the countdown
          // really starts when the attack is over.
          e.set_i32(ef::kLogicB,
                    static_cast<std::int32_t>(draw(game) % kAttackSpread + kAttackSpread));
          break;
        case a::kAttack1: {
          if (StepError err = step_forward(game, 1.0F, k)) return err;
          EnemyRecord& r = rec(game, k);
          r.set_i32(ef::kLogicB,
                    static_cast<std::int32_t>(draw(game) % kAttackSpread + kAttackSpread));
          // The lunge marks the target as struck only if it is within 7.5 units after the step.
          if (r.f32_at(ef::kTargetDist) <= kStrikeRange) r.set_i16(ef::kStruckPlayer, t);
          break;
        }
        default:
          if (e.i32_at(ef::kLogicB) < 1) {
            request_action(
                game, k,
                e.f32_at(ef::kTargetDist) <= kShortAttackRange ? a::kAttack1 : a::kAttack3);
          } else if (act != a::kStart) {
            count_down(game, k);
            // Between attacks the enemy creeps on at half the lunge's step factor, but not during
            // its start action.
            if (StepError err = step_forward(game, 0.5F, k)) return err;
          }
          break;
      }
    }
  }
  return standard_tail(game, k);
}

}  // namespace

// Expects a logic number from the cases below. Several numbers share one routine, which then tells
// them apart, if at all, by the logic stored in the record.
StepError move_logic_standoff(Game& game, std::size_t k) {
  switch (rec(game, k).u16_at(ef::kLogic)) {
    case 3:
      return flee(game, k);
    case 16:
    case 26:
      return throw_and_back_off(game, k);
    case 17:
    case 23:
      return stand_and_throw(game, k);
    case 18:
      return bomber(game, k);
    case 24:
      return away_from_bomber(game, k);
    case 28:
      return attack_in_reach(game, k);
    case 29:
      return middle_distance(game, k);
    case 31:
      return creep(game, k);
    default:
      // Any other number is a mistake by the caller and stops with a fault instead of a returned
      // error.
      zef::fault("not a stand-off logic");
  }
}

}  // namespace zef::core::enemy_ai
