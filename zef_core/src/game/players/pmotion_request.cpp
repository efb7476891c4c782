// The request resolution of the motion step: after the move, the hit
// reaction, the attack test in front of the player and a few standing rules
// (reaction words, the turbo meter, running, the boss's death) settle the
// request handed to the action stage.

#include <cmath>

#include "motion_calc.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/enemies/enemies.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/pmotion.hpp"

namespace zef::core::pmotion {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
using detail::Calc;
using detail::domain;

constexpr float kKnockBackKeep = 0.667F;
constexpr float kNoTarget = 999999.0F;
// Stored as the distance when the table settles the request without an attack test. Like
// kNoTarget, it is far beyond reach, so a reader of s.distance does not mistake an old target for
// a near one.
constexpr float kTableDistance = 999.0F;
constexpr std::uint16_t kOwnFacingLimit = 0x4000;  // movement flags at or above: no face-forward
constexpr std::uint8_t kFacingButtons = 0x50;
constexpr std::uint32_t kTargetBody = 0x10;
constexpr std::uint32_t kTargetItem = 0x20;
constexpr std::uint32_t kInStrikeReach = 0x02;
// This is kTargetItem and kInStrikeReach in one value (0x20 + 0x02), so setting it marks both the
// item and its nearness.
constexpr std::uint32_t kSmallItemInReach = 0x22;
constexpr float kSmallItem = 3.5F;
constexpr float kStrikeReach = 2.0F;
constexpr float kLowEnemy = 2.0F;
constexpr float kReach = 1.0F;
// This and the four offsets below are byte positions inside raw records, so they must change
// together with the record layout.
constexpr std::size_t kItemSize = 16;      // ItemDef f32
constexpr std::size_t kEnemyType = 0;      // i32
constexpr std::size_t kEnemyBody = 96;     // f32 x3
constexpr std::size_t kEnemyMark = 538;    // i16
constexpr std::size_t kEnemyHeight = 592;  // f32
constexpr std::int32_t kTrampledType = 30;
constexpr std::uint32_t kTramples = 1U << 19;
constexpr std::uint32_t kBumps = 1U << 21;
constexpr std::uint32_t kStrikes = 1U << 22;
constexpr std::uint32_t kAuxFastTurbo = 1U << 4;
constexpr std::uint32_t kAuxAlwaysInReach = 1U << 7;
constexpr std::int32_t kSoftKind = 4;
constexpr float kHalfPi = 1.5707964F;
constexpr std::int32_t kTrampleSound = 82;
constexpr std::int32_t kTramplePriority = 60;
constexpr std::int32_t kStrikeEffect = 55;
constexpr std::int32_t kTurbo = 8;
constexpr float kTurboDrain = 20.0F;
constexpr float kTurboFastRefill = 15.0F;
constexpr float kTurboFull = 100.0F;
constexpr float kTurboHint = 40.0F;
constexpr std::int32_t kCrowd = 15;
constexpr std::uint32_t kHelpTurboFull = 110;
constexpr std::uint32_t kHelpTurboTeam = 111;
constexpr float kRunStart = 0.1F;
constexpr std::int32_t kUnhurtGroup = 11;
constexpr std::uint32_t kAttachedReacts = 0x4000;  // hit flag bit 14

// Target numbers share one range: negative is no target, numbers below kCritter are enemy rows,
// and kCritter and up are critters, whose index is the number minus kCritter. A critter therefore
// also passes t >= 0 and has to be ruled out before an enemy lookup.
bool is_critter(std::int32_t t) {
  return t >= contact_target::kCritter;
}

// Callers must have excluded critters and the negative "no target" value, since both fail the
// assertion.
const EnemyRecord& enemy_at(const Game& game, std::int32_t t) {
  ZEF_ASSERT(t >= 0 && static_cast<std::size_t>(t) < game.enemies.records.size(),
             "enemy " + std::to_string(t));
  return game.enemies.records[static_cast<std::size_t>(t)];
}

// The critter test comes first because the subtraction would wrap to a huge index for an enemy row
// or for no target.
bool soft_critter(const Game& game, std::int32_t t, const MotionOps& ops) {
  return is_critter(t) &&
         ops.contact.critter_kind(game, static_cast<std::size_t>(t - contact_target::kCritter)) ==
             kSoftKind;
}

// Where the animation request sends the stage next.
enum class Next { kAttackTest, kReactionWords, kTurbo };

// Step 5: the table of animation requests.
Next request_table(const PlayerRecord& p, MotionStep& s) {
  const std::int32_t motion = p.i32_at(pf::kMotion);
  const std::int32_t r = s.anim_request;
  const auto table_row = [&s] {
    s.distance = kTableDistance;
    s.item_use = false;
  };
  switch (r) {
    case 300:
      s.request = 41;
      break;
    case 301:
      s.request = 35;
      break;
    case 100:
      s.request = 32;
      s.d = {0.0F, 0.0F, 0.0F};
      break;
    case 200:
      table_row();
      // Request 7 survives animation request 200 and may still be replaced by a reaction word;
      // every other request becomes 33 and skips the reaction words.
      if (s.request == 7) return Next::kReactionWords;
      s.request = 33;
      return Next::kTurbo;
    case 2:
    case 3:
      table_row();
      s.d = {0.0F, 0.0F, 0.0F};
      // Motions 127 and 129 are the ones for which resolve_request itself supplies codes 2 and 3
      // when no reaction is reported. While one of them plays, the code is dropped and the request
      // falls back to 1 instead of asking for 31 again.
      if (motion == 127 || motion == 129) {
        s.request = 1;
        s.anim_request = 0;
        return Next::kReactionWords;
      }
      s.request = 31;
      return Next::kTurbo;
    case 10:
    case 11:
      s.request = 34;
      // The codes from 10 to 31 in this table turn the player to the facing that hit_reaction
      // reported, whereas 100, 200, 300 and 301 leave the facing alone.
      s.facing = s.reaction_facing;
      break;
    case 20:
      s.request = 36;
      s.facing = s.reaction_facing;
      break;
    case 21:
      s.request = 35;
      s.facing = s.reaction_facing;
      break;
    case 30:
    case 31:
      s.request = 37;
      s.facing = s.reaction_facing;
      break;
    default:
      // Code 0 and codes not listed leave the step untouched here; distance and item_use are then
      // filled in by attack_test.
      return Next::kAttackTest;
  }
  table_row();
  return Next::kTurbo;
}

// Step 6.5: the trample of a type-30 enemy.
StepError trample(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops, float angle) {
  PlayerRecord& p = game.players[row];
  const auto enemy = static_cast<std::size_t>(s.target);
  const auto result =
      ops.hits.damage_enemy(game, 1.0F, enemy, p.i32_at(pf::kNumber), 0, 0, HitVector{}, 1);
  if (!result) return result.error();
  s.facing = angle;
  // The sound word keeps the sound from restarting on each further trample: once it is 1, tramples
  // stay silent until it is 0 again.
  if (p.i16_at(mf::kTrampleSound) == 0) {
    if (StepError e = ops.play_player_sound(game, row, kTrampleSound, kTramplePriority)) return e;
    p.set_i16(mf::kTrampleSound, 1);
  }
  // The enemy is read after the damage call, so the cue position and the mark test use the record
  // as that call left it.
  const EnemyRecord& e = game.enemies.records[enemy];
  if (StepError err = ops.play_cue_101(game, record::read_vec3(e, kEnemyBody))) return err;
  std::int32_t marks = p.i32_at(mf::kTrampleMarks) | 1;
  // The mask 3 adds bit 1 to the bit 0 set above: an enemy mark of 2 yields marks with both bits,
  // any other mark adds bit 0 alone.
  if (e.i16_at(kEnemyMark) == 2) marks |= 3;
  p.set_i32(mf::kTrampleMarks, marks);
  // The word 2 is picked up in the same call: attack_test returns kReactionWords after a trample,
  // and reaction_words turns the 2 into request 27 and clears it. The request of 1 below is thus
  // an interim value.
  p.set_i16(mf::kReaction, 2);
  s.request = 1;
  return std::nullopt;
}

// Step 6: the attack test; whether it trampled.
std::expected<Next, std::string> attack_test(Game& game, std::size_t row, MotionStep& s,
                                             const MotionOps& ops, const Vec3& forward) {
  PlayerRecord& p = game.players[row];
  Calc c;
  // Unit vector of the facing in the ground plane; a facing of 0 gives (0, 0, 1), which matches
  // the atan2(x, z) order used below.
  const Vec3 u{c.sin(s.facing), 0.0F, c.cos(s.facing)};
  // The attack is tested from the centre plus this step's displacement, so reach is judged where
  // the move ends and not where it began.
  const Vec3 moved{c.add(s.centre[0], s.d[0]), c.add(s.centre[1], s.d[1]),
                   c.add(s.centre[2], s.d[2])};
  if (c.failed) return std::unexpected(domain());
  // The touched item is stored plus one, so 0 means none and becomes -1 here, while a stored 5
  // means item 4.
  std::int32_t item = p.i32_at(pf::kTouched) - 1;
  Vec3 aim = forward;
  const auto distance = ops.apply_player_attack(game, row, moved, u, aim, s.target, item);
  if (!distance) return std::unexpected(distance.error());
  s.distance = *distance;
  s.item_target = item;
  // Read after the attack call, so the rest of the step works with the target that call leaves in
  // s.target.
  const std::int32_t t = s.target;

  // The player looks along the record's forward vector when four things hold together: movement
  // flags below the limit, neither facing button bit down, the face-forward setting on, and the
  // second stick exactly at rest. Failing any of them, the look follows s.facing.
  const bool own_facing = p.u16_at(pf::kMotionBits) < kOwnFacingLimit &&
                          (s.pad.u8_at(pad_word::kCurrent + 1) & kFacingButtons) == 0 &&
                          s.pad.i32_at(pad_word::kFaceForward) != 0 &&
                          s.pad.f32_at(pad_word::kMagnitude2) == 0.0F;
  s.look = own_facing ? forward : u;
  const float angle = c.atan2(s.look[0], s.look[2]);
  const float to_target = c.wrap(c.sub(angle, s.heading));
  if (c.failed) return std::unexpected(domain());
  p.set_f32(mf::kTargetAngle, to_target);

  std::uint32_t flags = 0;
  const float radius = p.f32_at(pf::kReach);
  const float strike = c.add(radius, kStrikeReach);
  if (c.failed) return std::unexpected(domain());
  // The order of these branches matters. Critters go first because they also satisfy t >= 0 and
  // would fail the enemy lookup; an item counts when there is no target at all.
  if (is_critter(t)) {
    flags |= kTargetBody;
  } else if (t < 0 && item >= 0) {
    flags |= kTargetItem;
    ZEF_ASSERT(static_cast<std::size_t>(item) < game.items.instances.size(), "item target");
    const std::uint32_t def =
        game.items.instances[static_cast<std::size_t>(item)].u32_at(item_field::kDefIndex);
    ZEF_ASSERT(def < game.items.defs->size(), "item definition " + std::to_string(def));
    // Reach here is the player's radius plus 2, compared strictly: with a radius of 1, an item of
    // size 3.5 at distance 2.9 is in reach, and at 3.0 it is not.
    if ((*game.items.defs)[def].f32_at(kItemSize) <= kSmallItem && strike > s.distance) {
      flags |= kSmallItemInReach;
    }
  } else if (t >= 0) {
    flags |= kTargetBody;
    const EnemyRecord& e = enemy_at(game, t);
    // An enemy must be at most 2.0 high to count as in strike reach, unless the shrink factor is
    // below 1, which waives the height test but not the distance.
    if ((e.f32_at(kEnemyHeight) <= kLowEnemy || game.globals.enemy_shrink < 1.0F) &&
        strike > s.distance) {
      flags |= kInStrikeReach;
    }
  }
  // This level bit sets the reach flag even with no target, so the flag does not prove that a
  // target exists.
  if ((game.globals.aux_levels & kAuxAlwaysInReach) != 0) flags |= kInStrikeReach;
  p.set_u32(mf::kTargetFlags, flags);

  const std::uint32_t ability = p.u32_at(pf::kResistance);
  // Needs a real enemy row of type 30, less than a quarter turn to either side of the heading, and
  // the ability bit. It runs before the contact branches, so a trample excludes them.
  if (t >= 0 && !is_critter(t) && enemy_at(game, t).i32_at(kEnemyType) == kTrampledType &&
      std::fabs(to_target) < kHalfPi && (ability & kTramples) != 0) {
    if (StepError e = trample(game, row, s, ops, angle)) return std::unexpected(*e);
    return Next::kReactionWords;
  }

  const float reach = c.add(radius, kReach);
  if (c.failed) return std::unexpected(domain());
  const std::int32_t motion = p.i32_at(pf::kMotion);
  bool keep_mark = false;
  // The first matching branch wins. A player with both ability bits bumps and does not strike, and
  // a bumping player in contact with a target does not reach the turbo or request 15 branches,
  // even if no hit is made.
  if (reach > s.distance) {
    if (t >= 0 && (ability & kBumps) != 0) {
      // Request 1 is raised to 8 first, so the test below then lets it hit at once.
      if (s.request == 1) s.request = 8;
      if (s.request == 8 || s.request == 13) {
        const auto hit = hit_target(game, 3.0F, 0.0F, row, t, 1, moved, ops);
        if (!hit) return std::unexpected(hit.error());
      }
    } else if (t >= 0 && (ability & kStrikes) != 0) {
      const auto hit = hit_target(game, 20.0F, 1.0F, row, t, 34, moved, ops);
      if (!hit) return std::unexpected(hit.error());
      if (*hit >= 0) {
        const auto started =
            ops.start_effect(game, 0.0F, kStrikeEffect, record::read_vec3(p, pf::kTranslation), 0);
        if (!started) return std::unexpected(started.error());
      }
    } else if (motion == kTurbo && t >= 0 && !soft_critter(game, t, ops)) {
      const auto hit = hit_target(game, 3.0F, 1.0F, row, t, 32, moved, ops);
      if (!hit) return std::unexpected(hit.error());
    } else if ((s.request == 8 || s.request == 13) && (motion < 39 || motion > 114) &&
               p.u32_at(mf::kChangedBits) == 0 && s.pad.i32_at(pad_word::kSetting14) != 0) {
      s.request = 15;
      keep_mark = true;
      // With boss type 37 or 41 any target allows item use; otherwise soft critters are excluded.
      // Without a target, the touched item has to pass item_is_kind3.
      const bool boss_grab = game.globals.boss_type == 37 || game.globals.boss_type == 41;
      s.item_use = (t >= 0 && (boss_grab || !soft_critter(game, t, ops))) ||
                   (t < 0 && item >= 0 && item_is_kind3(game, static_cast<std::size_t>(item)));
    }
  }
  // Clears a value left from an earlier step; item_use survives only when request 15 was chosen
  // just above.
  if (!keep_mark) s.item_use = false;
  // Requests from 31 up outrank the reaction words, so a pending word stays stored for a later
  // step.
  return s.request >= 31 ? Next::kTurbo : Next::kReactionWords;
}

// A word is cleared once it has become a request. In the secret world, word 1 returns before the
// clearing, so it stays pending; an unknown or zero word changes nothing.
void reaction_words(Game& game, PlayerRecord& p, MotionStep& s) {
  switch (p.i16_at(mf::kReaction)) {
    case 1:
      if (game.globals.secret_world != 0) return;
      s.request = 14;
      break;
    case 3:
      s.request = 32;
      break;
    case 2:
      s.request = 27;
      break;
    default:
      return;
  }
  p.set_i16(mf::kReaction, 0);
}

// Motion 8 drains the meter and other motions refill it, both scaled by spf. With spf at 0.02, one
// call drains 0.4, refills 0.04, or refills 0.3 with the fast bit set. Motion groups from 11 up
// freeze the meter and show no hints.
StepError turbo_meter(Game& game, std::size_t row, const MotionOps& ops) {
  PlayerRecord& p = game.players[row];
  if (p.i32_at(pf::kMotionGroup) >= kUnhurtGroup) return std::nullopt;
  const float spf = game.globals.spf;
  Calc c;
  float meter = p.f32_at(pf::kTurbo);
  if (p.i32_at(pf::kMotion) == kTurbo) {
    meter = c.sub(meter, c.mul(spf, kTurboDrain));
    if (c.failed) return domain();
    if (meter < 0.0F) meter = 0.0F;
    p.set_f32(pf::kTurbo, meter);
    return std::nullopt;
  }
  if (meter < kTurboFull) {
    const float refill = (game.globals.aux_levels & kAuxFastTurbo) != 0
                             ? c.mul(spf, kTurboFastRefill)
                             : c.add(spf, spf);
    meter = c.add(meter, refill);
    if (c.failed) return domain();
    if (meter >= kTurboFull) meter = kTurboFull;
  }
  p.set_f32(pf::kTurbo, meter);
  const bool crowd = game.globals.num_visible_enemies >= kCrowd;
  // The exact comparison works because the refill above clamps to precisely 100.
  if (meter == kTurboFull) {
    if (crowd) ops.new_help_at_player(game, kHelpTurboFull, row);
  } else if (meter >= kTurboHint && game.globals.num_active_players >= 2 && crowd) {
    ops.new_help_at_player(game, kHelpTurboTeam, row);
  }
  return std::nullopt;
}

// Accumulates spf while the request is 8 or 13 and restarts at zero on any other request. It runs
// after the reaction words, so a word that replaces the request also resets the timer.
StepError run_timer(Game& game, PlayerRecord& p, MotionStep& s) {
  Calc c;
  const float timer = p.f32_at(mf::kRunTimer);
  if (s.request == 8) {
    p.set_f32(mf::kRunTimer, c.add(timer, game.globals.spf));
  } else if (s.request == 13) {
    p.set_f32(mf::kRunTimer, c.add(timer, game.globals.spf));
    // Compares the time from before this step's addition. Without a boss, a stored 0.08 turns 13
    // into 8, while 0.12 leaves 13 standing; with a boss, 13 stands from the first step.
    if (timer < kRunStart && game.globals.boss_type < 0) s.request = 8;
  } else {
    p.set_f32(mf::kRunTimer, 0.0F);
  }
  if (c.failed) return domain();
  return std::nullopt;
}

}  // namespace

// Runs the steps in a fixed order: knock-back decay, hit reaction, choice of animation request,
// table, attack test if the table asks for it, reaction words, turbo meter, run timer, and last
// the boss rule. Each step reads the request left by the one before, so moving one changes the
// outcome. An error ends the call with earlier record writes kept.
StepError resolve_request(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops) {
  PlayerRecord& p = game.players[row];
  // Cleared up front so that paths without an attack test do not leave the previous step's target
  // flags behind.
  p.set_u32(mf::kTargetFlags, 0);
  const Vec3 forward = record::read_vec3(p, pf::kForward);
  s.look = forward;
  s.radius = p.f32_at(pf::kReach);
  // An attached player without hit flag bit 14 skips everything below, including knock-back decay,
  // turbo and the boss rule. The step gets neutral values and the request passes through as it
  // came.
  if ((p.u16_at(pf::kMotionBits) & motion_bit::kAttached) != 0 &&
      (p.u32_at(pf::kHitFlags) & kAttachedReacts) == 0) {
    s.anim_request = 0;
    s.reaction_facing = s.facing;
    s.distance = kNoTarget;
    s.item_use = false;
    s.weight = 0.0F;
    s.radius = 0.0F;
    return std::nullopt;
  }

  Calc c;
  const Vec3 k = record::read_vec3(p, pf::kKnockBack);
  // Each call keeps about two thirds of the knock-back, so 3.0 becomes 2.001 and then about 1.33.
  // The reduced vector is stored before hit_reaction runs.
  record::write_vec3(
      p, pf::kKnockBack,
      {c.mul(k[0], kKnockBackKeep), c.mul(k[1], kKnockBackKeep), c.mul(k[2], kKnockBackKeep)});
  if (c.failed) return domain();

  float g = 0.0F;
  const auto code = pcontact::hit_reaction(game, s.heading, row, g, ops.contact);
  if (!code) return code.error();
  s.reaction_facing = g;
  const std::int32_t motion = p.i32_at(pf::kMotion);
  const std::int32_t pr = *code;
  // The order sets the priority. Codes from 300 up beat everything, then motions 133 and 131 force
  // their own codes, and motion 130 overrides just the codes below 10. The slowed state applies to
  // request 1 alone and hides codes from 1 to 299.
  if (pr >= 300) {
    s.anim_request = pr;
  } else if (motion == 133) {
    s.anim_request = 11;
  } else if (motion == 131) {
    s.anim_request = 20;
  } else if (motion == 130 && pr < 10) {
    s.anim_request = 10;
  } else if (game.globals.time < p.f32_at(mf::kSlowedUntil) && s.request == 1) {
    s.anim_request = 100;
  } else if (pr >= 1) {
    s.anim_request = pr;
  } else {
    s.anim_request = motion == 127 ? 2 : motion == 129 ? 3 : pr;
  }
  // Taken from the request as it arrives; a request of 15 chosen later by attack_test does not
  // raise the weight in this call.
  s.weight = (s.request == 15 || s.request == 16) ? 1.0F : 0.0F;

  Next next = request_table(p, s);
  if (next == Next::kAttackTest) {
    const auto tested = attack_test(game, row, s, ops, forward);
    if (!tested) return tested.error();
    next = *tested;
  }
  if (next == Next::kReactionWords) reaction_words(game, p, s);
  if (StepError e = turbo_meter(game, row, ops)) return e;
  if (StepError e = run_timer(game, p, s)) return e;
  // Last on purpose: it overrides whatever request the earlier steps chose, and the run timer has
  // already been advanced or reset from the request it replaces.
  if (game.globals.boss_type >= 0 && game.globals.boss_index >= 0 && game.globals.good_wizard < 2 &&
      game.globals.boss_is_dead != 0 && (p.u16_at(pf::kMotionBits) & motion_bit::kNoVictory) == 0) {
    s.request = 28;
  }
  return std::nullopt;
}

}  // namespace zef::core::pmotion
