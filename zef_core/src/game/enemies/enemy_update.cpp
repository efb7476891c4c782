/*
 * Runs one frame of enemy behaviour. Frame-wide values come first: crowd counters, speed per type,
 * the bomber slot and the visibility flags. Then each slot is worked according to its state and
 * closed off before the next one starts. The behaviour itself is reached through EnemyOps, so this
 * code mainly fixes the order of the calls. An error from any step ends the frame at once, and
 * slots already worked keep their changes.
 */
#include "zef/core/game/enemies/enemy_update.hpp"

#include <algorithm>
#include <cmath>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/skin.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::enemy_ai {

namespace {

namespace ef = enemy_field;
namespace act = enemy_action;

constexpr std::size_t kSpeedFactor = 176;  // level record f32
constexpr std::size_t kCrowdCount = 2368;  // player i32
constexpr std::size_t kCrowdScore = 2372;  // player f32
constexpr std::int32_t kPlayerInPlay = 1;
constexpr std::uint16_t kBomberLogic = 18;
constexpr std::int32_t kWalkingType = 0;    // requests WALK by default
constexpr std::int32_t kSplitterType = 29;  // says a death line when removed
constexpr std::int32_t kGhostType = 30;     // rises and fades when dying
constexpr std::int32_t kGhostOpaque = 255;
constexpr std::int32_t kGhostFadePerVb = 4;
constexpr float kGhostRise = 10.0F;
constexpr std::uint32_t kHelpGhostFreed = 129;  // variant 2
constexpr std::uint32_t kHelpGhostGone = 131;
constexpr std::uint16_t kGhostHelpVariant = 2;
constexpr float kKnockDecay = bits_float(0x3F4C'CCCDU);  // 0.8
constexpr float kKnockRest = 0.01F;
constexpr float kKnockFall = 100.0F;
constexpr std::size_t kFadeActive = 0;
constexpr std::size_t kFadeValue = 4;

// An f32 console step that ends the routine on failure.
#define ZEF_EXACT(out, expr)                  \
  do {                                        \
    const ps2fpu::Result r_ = (expr);         \
    if (!r_) return errors::numeric_domain(); \
    (out) = *r_;                              \
  } while (false)

// Only type 0 asks to walk when nothing else has been requested; the others ask for READY.
std::int32_t default_request(const EnemyRecord& e) {
  return e.i32_at(ef::kType) == kWalkingType ? act::kWalk : act::kReady;
}

// action := the state machine's answer; request_met follows when `mark`.
StepError run_actions(Game& game, std::size_t k, const EnemyOps& ops, bool mark) {
  const std::expected<std::int32_t, std::string> a = ops.update_action(game, k);
  if (!a) return a.error();
  EnemyRecord& e = game.enemies.records[k];
  e.set_i32(ef::kAction, *a);
  if (mark) e.set_i32(ef::kRequestMet, *a == e.i32_at(ef::kActionRequest) ? -1 : 0);
  return std::nullopt;
}

// Only a failure matters here; whether an effect was produced is ignored.
StepError skin_step(Game& game, std::size_t k, const EnemyOps& ops) {
  const std::expected<bool, std::string> produced = ops.update_enemy_effect(game, k);
  if (!produced) return produced.error();
  return std::nullopt;
}

// The wall index that comes back is dropped, so only an error has any effect on the caller.
StepError collide_still(Game& game, std::size_t k, const EnemyOps& ops) {
  const std::expected<std::int32_t, std::string> wall = ops.collide_world(game, 0.0F, k);
  if (!wall) return wall.error();
  return std::nullopt;
}

// The stage-start camera wait: only START, WALK or READY requests.
StepError stage_start_pass(Game& game, const EnemyOps& ops) {
  const std::size_t n = enemies::processed_slots(game);
  for (std::size_t k = 0; k < n; ++k) {
    EnemyRecord& e = game.enemies.records[k];
    const std::int32_t type = e.i32_at(ef::kType);
    // Only kActive passes here, while the normal frame also works kActiveToo. The boss type is
    // left out in both.
    if (e.i32_at(enemy_field::kState) != enemy_state::kActive || type == game.globals.boss_type)
      continue;
    e.set_i32(ef::kActionRequest, type == kSplitterType ? act::kStart : default_request(e));
    if (e.i32_at(ef::kAnimated) != 0) {
      if (StepError err = run_actions(game, k, ops, false)) return err;
    }
  }
  return std::nullopt;
}

// The level factor and the elapsed vertical blanks are multiplied once, then applied to each type.
// With 2 blanks, a factor of 1.5 and a table speed of 4, the result is 2 x 1.5 x 4 = 12. It must
// run before any slot is worked, or enemies would move at the previous frame's speed.
StepError rebuild_frame_speed(Game& game) {
  const std::vector<float>& speed = game.enemies.tables.speed;
  std::vector<float>& out = game.enemies.frame_speed;
  out.resize(speed.size(), 0.0F);
  float m = 0.0F;
  ZEF_EXACT(m, ps2fpu::mul(static_cast<float>(game.globals.vb_elapsed),
                           mod::level_f32(game, kSpeedFactor)));
  for (std::size_t t = 0; t < speed.size(); ++t) ZEF_EXACT(out[t], ps2fpu::mul(speed[t], m));
  return std::nullopt;
}

// Takes the first match in slot order. It runs before the visibility pass, so the near flag it
// reads was set in an earlier frame. If no enemy matches, the stored bomber is left as it was.
void find_bomber(Game& game) {
  const std::size_t n = enemies::processed_slots(game);
  for (std::size_t k = 0; k < n; ++k) {
    const EnemyRecord& e = game.enemies.records[k];
    if (e.i32_at(enemy_field::kState) != enemy_state::kActive ||
        e.u16_at(ef::kLogic) != kBomberLogic || e.u16_at(ef::kNear) == 0)
      continue;
    if (e.i32_at(ef::kAction) == act::kRun || e.i32_at(ef::kActionRequest) == act::kRun) {
      game.enemies.bomber = static_cast<std::int32_t>(k);
      return;
    }
  }
}

void visibility_pass(Game& game, const EnemyVisibilityTest* visibility) {
  game.globals.num_visible_enemies = 0;
  const std::size_t n = enemies::processed_slots(game);
  for (std::size_t k = 0; k < n; ++k) {
    if (game.enemies.records[k].i32_at(enemy_field::kState) == enemy_state::kFree) continue;
    // A null pointer and an empty function are treated alike: the enemy counts as both visible and
    // near.
    const auto [visible, near] =
        visibility != nullptr && *visibility ? (*visibility)(game, k) : std::pair{true, true};
    // The reference is taken after the callback, which receives the game itself, so it points at
    // the table as it is now.
    EnemyRecord& e = game.enemies.records[k];
    e.set_u16(ef::kVisible, visible ? 1 : 0);
    e.set_u16(ef::kNear, near ? 1 : 0);
    if (visible) ++game.globals.num_visible_enemies;
  }
}

// States 1 and 7: time stop, trigger camera or the full behaviour.
StepError active_work(Game& game, std::size_t k, const EnemyOps& ops) {
  if (game.enemies.records[k].i32_at(ef::kType) == game.globals.boss_type) return std::nullopt;
  // The enemy is first moved with its ground, so the steps below work from its current place.
  if (StepError err = ops.follow_ground(game, k)) return err;
  if (game.extra.stop_time != 0) {
    EnemyRecord& e = game.enemies.records[k];
    const float spf = game.globals.spf;
    float start = 0.0F;
    // Moving the start time on by one frame keeps the animation where it is: if the clock goes
    // from 10 to 10.5 while the start goes from 9 to 9.5, the elapsed time is still 1. The record
    // and the animation channel each have their own start, and both must move.
    ZEF_EXACT(start, ps2fpu::add(e.f32_at(ef::kClockStart), spf));
    e.set_f32(ef::kClockStart, start);
    if (k < game.enemy_anims.size() && game.enemy_anims[k]) {
      AnimChannel& clock = game.enemy_anims[k]->channel;
      ZEF_EXACT(clock.start_time, ps2fpu::add(clock.start_time, spf));
    }
    if (StepError err = ops.hit_reaction(game, k)) return err;
    if (StepError err = collide_still(game, k, ops)) return err;
  } else if (game.globals.trig_cam_active != 0) {
    // The trigger camera replaces any request with READY, and the enemy neither picks a target nor
    // thinks. The request-met field isn't updated in this branch.
    game.enemies.records[k].set_i32(ef::kActionRequest, act::kReady);
    if (StepError err = run_actions(game, k, ops, false)) return err;
    if (StepError err = collide_still(game, k, ops)) return err;
    if (StepError err = ops.hit_reaction(game, k)) return err;
  } else {
    if (StepError err = ops.select_target(game, k)) return err;
    if (StepError err = ops.resolve_attacks(game, k)) return err;
    if (StepError err = ops.hit_reaction(game, k)) return err;
    const std::expected<bool, std::string> stop = ops.think_enemy(game, k);
    if (!stop) return stop.error();
    // A true answer ends the work on this slot: no action, no skin step and no new ground
    // attachment.
    if (*stop) return std::nullopt;
    if (StepError err = run_actions(game, k, ops, true)) return err;
  }
  if (StepError err = skin_step(game, k, ops)) return err;
  return ops.attach_ground(game, k);
}

// A dying type-30 enemy rises and fades, then goes.
StepError ghost_work(Game& game, std::size_t k, const EnemyOps& ops) {
  if (StepError err = ops.follow_ground(game, k)) return err;
  EnemyRecord& e = game.enemies.records[k];
  if (const std::int32_t effect = e.i32_at(ef::kEffectSlot); effect >= 0) {
    ops.kill_effect(game, static_cast<std::size_t>(effect), true);
    // Clearing the slot number stops the same effect from being killed again on the next frame.
    game.enemies.records[k].set_i32(ef::kEffectSlot, -1);
  }
  const std::int32_t v = game.enemies.records[k].i32_at(ef::kFade);
  // The fade counts up and the enemy goes once it reaches 255. From 0, at one vertical blank a
  // frame, it rises by 4 each time: 252 after 63 frames is still too low, and 256 after 64 means
  // removal on the frame after that.
  if (v >= kGhostOpaque) {
    const EnemyRecord& g = game.enemies.records[k];
    if (g.i32_at(ef::kLogicB) != 0) {
      const std::uint32_t help =
          g.u16_at(ef::kVariant) == kGhostHelpVariant ? kHelpGhostFreed : kHelpGhostGone;
      // A negative contact player is raised to 0, so the help text then goes to the first row.
      const auto row = static_cast<std::uint64_t>(std::max(g.i32_at(ef::kContactPlayer), 0));
      ops.new_help_at_player(game, help, row);
    }
    return ops.remove_enemy(game, k);
  }
  EnemyState& s = game.enemies;
  // The value from before this frame's increase is used, and it is below 255 here. The fade entry
  // becomes active only once the value is above zero, so a first frame at 0 leaves it off.
  if (k < s.alpha.size()) s.alpha[k] = v & 0xFF;
  if (k < s.fade.size()) {
    s.fade[k].set_i32(kFadeActive, v > 0 ? 1 : 0);
    s.fade[k].set_i32(kFadeValue, v);
  }
  EnemyRecord& g = s.records[k];
  g.set_i32(ef::kFade, v + kGhostFadePerVb * game.globals.vb_elapsed);
  float rise = 0.0F;
  float y = 0.0F;
  ZEF_EXACT(rise, ps2fpu::mul(game.globals.spf, kGhostRise));
  ZEF_EXACT(y, ps2fpu::add(rise, g.f32_at(ef::kPos + 4)));
  g.set_f32(ef::kPos + 4, y);
  // Without this the next follow_ground would rebuild the matrix from the old copy and the rise
  // could be lost.
  return ops.attach_ground(game, k);
}

// Any other dying enemy turns, moves and plays its death until its skin
// effect has ended, then goes.
StepError dying_work(Game& game, std::size_t k, const EnemyOps& ops) {
  if (StepError err = ops.follow_ground(game, k)) return err;
  if (game.enemies.records[k].i32_at(ef::kType) == game.globals.boss_type) return std::nullopt;
  if (StepError err = ops.hit_reaction(game, k)) return err;
  // The request is set after the hit reaction, so DEATH replaces whatever that step may have asked
  // for.
  game.enemies.records[k].set_i32(ef::kActionRequest, act::kDeath);
  const std::expected<float, std::string> facing =
      ops.turn_facing(game, game.enemies.records[k].f32_at(ef::kHeading), k);
  if (!facing) return facing.error();
  game.enemies.records[k].set_f32(ef::kFacing, *facing);
  if (StepError err = ops.move_enemy(game, k)) return err;
  if (game.enemies.records[k].i32_at(ef::kAnimated) != 0) {
    if (StepError err = run_actions(game, k, ops, true)) return err;
  }
  // The action is read before the skin step and the duration after it, so the test below combines
  // this frame's action with the updated effect.
  const std::int32_t a = game.enemies.records[k].i32_at(ef::kAction);
  if (StepError err = skin_step(game, k, ops)) return err;
  // The enemy stays only while both hold: a hit or death action, and a skin effect with time left.
  // Any other action removes it at once, even if the effect is still running.
  const bool hurt = a == act::kHit1 || a == act::kHit2 || a == act::kDeath;
  if (hurt && game.enemies.records[k].f32_at(ef::kSkin + skin::kDuration) > 0.0F)
    return ops.attach_ground(game, k);
  if (game.enemies.records[k].i32_at(ef::kType) == kSplitterType) {
    // The seed is advanced first, so the low bit that selects the line comes from a new draw.
    effects::next_seed(game);
    const std::int16_t killer = game.enemies.records[k].i16_at(ef::kBlockKind);
    ops.queue_bank1_line(game, (game.rand_seed & 1U) != 0,
                         static_cast<std::size_t>(static_cast<std::int64_t>(killer)));
  }
  return ops.remove_enemy(game, k);
}

StepError slot_work(Game& game, std::size_t k, const EnemyOps& ops) {
  EnemyRecord& e = game.enemies.records[k];
  // The next logic defaults to the current one, so the logic number changes at the end of the
  // frame only if some step writes a different one.
  e.set_u16(ef::kNextLogic, e.u16_at(ef::kLogic));
  // Adding as unsigned makes an overflow wrap around; signed overflow would be undefined
  // behaviour.
  e.set_i32(ef::kReaimCount,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(e.i32_at(ef::kReaimCount)) +
                                      static_cast<std::uint32_t>(game.globals.vb_elapsed)));
  // The last step may go slightly below zero, for example 0.25 - 0.5 = -0.25. The value then stays
  // there, because only a positive cooldown is counted down.
  if (const float cooldown = e.f32_at(ef::kAttackCooldown); cooldown > 0.0F) {
    float left = 0.0F;
    ZEF_EXACT(left, ps2fpu::add(cooldown, -game.globals.spf));
    e.set_f32(ef::kAttackCooldown, left);
  }
  e.set_i32(ef::kActionRequest, default_request(e));
  switch (e.i32_at(enemy_field::kState)) {
    case enemy_state::kActive:
    case enemy_state::kActiveToo:
      return active_work(game, k, ops);
    case enemy_state::kNoAi:
      return ops.follow_ground(game, k);
    case enemy_state::kDying:
      return e.i32_at(ef::kType) == kGhostType ? ghost_work(game, k, ops)
                                               : dying_work(game, k, ops);
    default:
      return std::nullopt;
  }
}

}  // namespace

// Closes a slot's frame by making the chosen next logic current, wrapping the re-aim counter and
// damping the knock-back. It relies on slot_work having filled in the next logic first.
StepError end_enemy_frame(Game& game, std::size_t slot) {
  ZEF_ASSERT(slot < game.enemies.records.size(), "enemy slot " + std::to_string(slot));
  EnemyRecord& e = game.enemies.records[slot];
  e.set_u16(ef::kPrevLogic, e.u16_at(ef::kLogic));
  e.set_u16(ef::kLogic, e.u16_at(ef::kNextLogic));
  const auto wrapped =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(e.i32_at(ef::kReaimCount)) -
                                static_cast<std::uint32_t>(e.i32_at(ef::kReaimPeriod)));
  // At most one period is taken off per frame. With a period of 8, a count of 9 becomes 1, 5 is
  // left alone and 20 becomes 12.
  if (wrapped >= 0) e.set_i32(ef::kReaimCount, wrapped);
  Vec3 knock = record::read_vec3(e, ef::kKnock);
  for (float& c : knock) {
    // The decay is applied once per call, whatever the frame time. Since multiplying by 0.8 only
    // creeps towards zero, parts smaller than 0.01 are set to 0 to bring the knock to rest.
    ZEF_EXACT(c, ps2fpu::mul(c, kKnockDecay));
    if (std::abs(c) < kKnockRest) c = 0.0F;
  }
  // An upward knock also loses 100 units per second and stops at 0, so this step can't turn it
  // downward. With 5 before the decay and a frame of 0.02 s, it becomes 4 and then 2.
  if (knock[1] > 0.0F) {
    float fall = 0.0F;
    float y = 0.0F;
    ZEF_EXACT(fall, ps2fpu::mul(game.globals.spf, kKnockFall));
    ZEF_EXACT(y, ps2fpu::add(knock[1], -fall));
    knock[1] = std::max(0.0F, y);
  }
  record::write_vec3(e, ef::kKnock, knock);
  return std::nullopt;
}

// Critters are updated and the boss slot is set active even while help, a pause or a camera wait
// holds back the rest. During a camera wait, enemies get the reduced pass at the start of a stage
// and nothing at other times.
StepError do_enemies(Game& game, const EnemyVisibilityTest* visibility, const EnemyOps& ops) {
  if (StepError err = ops.update_critters(game)) return err;
  Globals& g = game.globals;
  if (g.boss_index >= 0) {
    const auto boss = static_cast<std::size_t>(g.boss_index);
    ZEF_ASSERT(boss < game.enemies.records.size(), "boss_index " + std::to_string(boss));
    game.enemies.records[boss].set_i32(enemy_field::kState, enemy_state::kActive);
  }
  if (g.help != 0 || g.paused != 0) return std::nullopt;
  if (g.cam_wait != 0) {
    if (g.start_of_stage == 0) return std::nullopt;
    return stage_start_pass(game, ops);
  }
  for (PlayerRecord& p : game.players) {
    if (p.i32_at(player_field::kPlayState) != kPlayerInPlay) continue;
    // The crowd totals are cleared before any slot is worked, so they start from zero each full
    // frame. Players not in play keep their old totals.
    p.set_i32(kCrowdCount, 0);
    p.set_f32(kCrowdScore, 0.0F);
  }
  if (StepError err = rebuild_frame_speed(game)) return err;
  find_bomber(game);
  // This is a separate pass, so each slot's flags and the visible count are complete before the
  // first enemy acts.
  visibility_pass(game, visibility);
  // The slot count is fixed here, so a change to the number of enemies during the loop takes
  // effect on the next frame.
  const std::size_t n = enemies::processed_slots(game);
  for (std::size_t k = 0; k < n; ++k) {
    if (StepError err = slot_work(game, k, ops)) return err;
    if (StepError err = end_enemy_frame(game, k)) return err;
  }
  return std::nullopt;
}

// Runs the same frame with a default-constructed set of operations.
StepError do_enemies(Game& game, const EnemyVisibilityTest* visibility) {
  return do_enemies(game, visibility, EnemyOps{});
}

#undef ZEF_EXACT

}  // namespace zef::core::enemy_ai
