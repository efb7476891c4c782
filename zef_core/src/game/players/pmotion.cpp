// The motion step's spine and its first stage: the stick and camera give a
// wanted heading, and the knock-back, pushes and the player's own speed a
// displacement.

#include "zef/core/game/players/pmotion.hpp"

#include <cmath>

#include "motion_calc.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/control_request.hpp"
#include "zef/core/game/players/placement.hpp"
#include "zef/core/game/players/teammove.hpp"

namespace zef::core::pmotion {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
using detail::Calc;
using detail::domain;
using detail::kPi;

constexpr std::size_t kCritterPosition = 64;  // critter record f32 x3
constexpr float kRunOnStick = 0.25F;
constexpr float kHalfStick = 0.5F;
constexpr float kCoastSpeed = 0.5F;
constexpr float kKnockBackMin = 0.0025F;  // 0.05 units per tick, squared
constexpr float kAgainst = 2.0943952F;    // 120 degrees
constexpr float kStepLimitScale = 1.5F;
constexpr float kHitStepLimit = 40.0F;  // units per second
constexpr std::uint32_t kHitLimitFlags = 0x18160;
constexpr std::uint32_t kAnyGroup = 0x8000;  // previous hit flags: knock-back in any group
constexpr std::int32_t kUnhurtGroup = 11;
constexpr std::int32_t kTeamDash = 137;
constexpr std::int32_t kTeamSteer = 143;
constexpr std::int32_t kTurbo = 8;
constexpr float kDashSpeed = 30.0F;
constexpr std::int32_t kFree = 29;
constexpr float kFreeScale = 4.0F;
constexpr float kFreeRise = 15.0F;
constexpr std::uint32_t kFacingKeepRequests = 0x1E1E7C;  // requests 2-6, 9-12, 17-20
constexpr std::int32_t kBossSlowType = 35;

// Tests the nine rotation floats, three per 16-byte row, and skips the fourth word of each row.
// move_player asks this before any of its own arithmetic and calls get_player_pos on a hit.
bool rotation_has_nan(const PlayerRecord& p) {
  for (const std::size_t row : {pf::kMatrix, pf::kMatrix + 16, pf::kMatrix + 32}) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (std::isnan(p.f32_at(row + 4 * k))) return true;
    }
  }
  return false;
}

// NaN fails both comparisons and comes back unchanged. The lower bound is tested first, so it wins
// if the bounds ever cross.
float clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Stick magnitude m and angle s of step 6.
StepError read_stick(Game& game, std::size_t row, MotionStep& s, float& angle) {
  const PlayerRecord& p = game.players[row];
  const std::int32_t motion = p.i32_at(pf::kMotion);
  Calc c;
  s.stick = s.pad.f32_at(pad_word::kMoveMagnitude);
  angle = s.pad.f32_at(pad_word::kMoveAngle);
  // Turbo runs at full stick whatever the pad says. Below a quarter push the pad angle is dropped
  // for the facing minus the camera yaw; wanted_direction adds the camera yaw back, so the player
  // carries straight on.
  if (motion == kTurbo) {
    s.stick = 1.0F;
    if (s.pad.f32_at(pad_word::kMoveMagnitude) < kRunOnStick) {
      angle = c.sub(p.f32_at(pf::kFacingYaw), s.camera_yaw);
    }
  } else if (motion == kTeamSteer && p.i32_at(pf::kPartner) != 0) {
    // The partner word is the partner's row plus one, with 0 for no partner, while pads are
    // indexed by player number. Both lookups are needed, as a row and its number may differ.
    const std::int32_t partner = p.i32_at(pf::kPartner) - 1;
    ZEF_ASSERT(partner >= 0 && partner < 4, "partner word above 4");
    const std::int32_t number = game.players[static_cast<std::size_t>(partner)].i32_at(pf::kNumber);
    ZEF_ASSERT(number >= 0 && number < 4, "partner's player number above 3");
    const PadRecord& other = game.player_state.pads.records[static_cast<std::size_t>(number)];
    // A resting partner stick leaves the player's own stick in charge.
    if (other.f32_at(pad_word::kMoveMagnitude) > 0.0F) {
      s.stick = other.f32_at(pad_word::kMoveMagnitude);
      angle = other.f32_at(pad_word::kMoveAngle);
    }
  } else if (s.stick == 0.0F && p.i32_at(pf::kClassKind) == 0 && (motion == 35 || motion == 37)) {
    // With an idle stick these two motions still advance at half magnitude along the current
    // facing.
    angle = c.sub(p.f32_at(pf::kFacingYaw), s.camera_yaw);
    s.stick = kHalfStick;
  }
  // A failure in Calc stays recorded, so one test covers all the operations above it.
  if (c.failed) return domain();
  return std::nullopt;
}

// Step 8: the move angle a and the wanted facing f.
StepError wanted_direction(Game& game, std::size_t row, MotionStep& s, float angle) {
  const PlayerRecord& p = game.players[row];
  const float target_facing = p.f32_at(pf::kFacingYaw);
  Calc c;
  // Three sources are tried in order: the boss while the quest item state is 2, the second stick
  // when it is pushed, and otherwise the request and the move stick. The first ignores the sticks
  // and stops the player's own movement by zeroing the speed.
  if (game.globals.quest_item_state == 2) {
    if (game.extra.boss_crit_inst == 0) return std::string("QuestItemState 2 without BossCritInst");
    // boss_crit_inst is one-based, so 1 names table slot 0. The slot must be checked for a value
    // before its record is read.
    const auto slot = static_cast<std::size_t>(game.extra.boss_crit_inst - 1);
    if (slot >= game.critters.table.size() || !game.critters.table[slot].has_value()) {
      return "BossCritInst " + std::to_string(slot + 1) + " names no critter";
    }
    const CritterRecord& boss = game.critters.table[slot]->record;
    const float dx = c.sub(boss.f32_at(kCritterPosition), p.f32_at(pf::kTranslation));
    const float dz = c.sub(boss.f32_at(kCritterPosition + 8), p.f32_at(pf::kTranslation + 8));
    // The x difference goes first, so yaw 0 points along +z; displacement matches this by using
    // the sine for x and the cosine for z.
    s.move_angle = c.atan2(dx, dz);
    s.facing = s.move_angle;
    s.speed = 0.0F;
  } else if (s.pad.f32_at(pad_word::kMagnitude2) > 0.0F) {
    // Facing and movement part ways here: the second stick turns the player while the move stick
    // steers, which allows sideways and backward steps.
    s.facing = c.add(s.camera_yaw, s.pad.f32_at(pad_word::kAngle2));
    s.move_angle = c.wrap(c.add(angle, s.camera_yaw));
  } else {
    s.facing = target_facing;
    // The range test must come before the shift, because a negative or too large shift count is
    // undefined. Request 9 has its bit set and keeps the old facing while the stick steers;
    // request 7 has not.
    const bool keep_facing =
        s.request >= 0 && s.request <= 20 && ((kFacingKeepRequests >> s.request) & 1U) != 0;
    if (keep_facing) {
      s.move_angle = c.wrap(c.add(angle, s.camera_yaw));
    } else if (s.speed <= 0.0F) {
      s.move_angle = target_facing;
      const std::int32_t motion = p.i32_at(pf::kMotion);
      // Motions 62 to 78 drift on along the facing after the stick is released. Later tests for
      // zero speed then treat the player as moving.
      if (motion >= 62 && motion <= 78) s.speed = kCoastSpeed;
    } else {
      s.move_angle = c.wrap(c.add(angle, s.camera_yaw));
      s.facing = s.move_angle;
    }
  }
  if (c.failed) return domain();
  return std::nullopt;
}

// Steps 9-11: knock-back and pushes, the limits and the own movement.
StepError displacement(Game& game, std::size_t row, MotionStep& s) {
  const PlayerRecord& p = game.players[row];
  const float spf = game.globals.spf;
  const std::uint32_t hit_before = p.u32_at(contact_field::kHitFlagsBefore);
  Calc c;
  s.d = {0.0F, 0.0F, 0.0F};
  // Knock-back and pushes count below motion group 11, or in any group when the previous hit flags
  // carry kAnyGroup. Otherwise s.d starts at zero and only the player's own movement fills it.
  if (p.i32_at(pf::kMotionGroup) < kUnhurtGroup || (hit_before & kAnyGroup) != 0) {
    const Vec3 k = record::read_vec3(p, pf::kKnockBack);
    const Vec3 kick{c.mul(k[0], spf), c.mul(k[1], spf), c.mul(k[2], spf)};
    const float length2 =
        c.add(c.add(c.mul(kick[0], kick[0]), c.mul(kick[1], kick[1])), c.mul(kick[2], kick[2]));
    if (c.failed) return domain();
    // The kick is already scaled to one tick, so its squared length is compared with the squared
    // minimum and needs no root. A strong enough kick more than 120 degrees away from the move
    // angle cancels the player's own speed, so walking cannot fight it.
    if (length2 >= kKnockBackMin) {
      const float off = c.wrap(c.sub(c.atan2(kick[0], kick[2]), s.move_angle));
      if (c.failed) return domain();
      if (std::fabs(off) > kAgainst) s.speed = 0.0F;
    }
    // Only x and z of the push are used; the vertical part comes from the knock-back alone.
    s.d = {c.add(c.mul(p.f32_at(pf::kPush), spf), kick[0]), kick[1],
           c.add(c.mul(p.f32_at(pf::kPush + 8), spf), kick[2])};
  }
  // Later cases override earlier ones: one and a half walking steps, then 40 units per second
  // after certain hits, then 2 units per second in the boss case. With kSpeed 10 and spf 0.02 the
  // limits are 0.3, 0.8 and 0.04.
  float limit = c.mul(c.mul(p.f32_at(pf::kSpeed), spf), kStepLimitScale);
  if ((hit_before & kHitLimitFlags) != 0) limit = c.mul(spf, kHitStepLimit);
  const std::uint32_t quest = game.globals.quest_item_state;
  if (quest >= 1 && quest <= 4 && game.globals.boss_type == kBossSlowType &&
      game.globals.boss_active != 0) {
    limit = c.add(spf, spf);
  }
  if (c.failed) return domain();
  // A downward knock-back is cut to zero here and an upward one to the limit. The dash keeps this
  // height, while free movement replaces it.
  s.d[1] = clamp(s.d[1], 0.0F, limit);

  const float walk = p.f32_at(pf::kSpeed);
  const float sin_a = c.sin(s.move_angle);
  const float cos_a = c.cos(s.move_angle);
  if (p.i32_at(pf::kMotion) == kTeamDash) {
    // The dash overwrites x and z, so knock-back and pushes are lost, and the step limit does not
    // apply. At spf 0.02 it covers 0.6 units a tick.
    s.step = c.mul(spf, kDashSpeed);
    s.d[0] = c.mul(s.step, sin_a);
    s.d[2] = c.mul(s.step, cos_a);
  } else if (s.request == kFree) {
    s.step = c.mul(c.mul(c.mul(s.speed, walk), spf), kFreeScale);
    s.d[0] = c.mul(s.step, sin_a);
    s.d[2] = c.mul(s.step, cos_a);
    // With no speed, free movement rises at 15 units per second; with any speed the height is
    // held.
    s.d[1] = s.speed == 0.0F ? c.mul(spf, kFreeRise) : 0.0F;
  } else {
    s.step = c.mul(c.mul(c.mul(s.speed, walk), spf), p.f32_at(mf::kStepMultiplier));
    s.d[0] = c.add(s.d[0], c.mul(s.step, sin_a));
    s.d[2] = c.add(s.d[2], c.mul(s.step, cos_a));
    // Each axis is clamped by itself, so a diagonal step may be about 1.41 times the limit long,
    // and cutting one axis alone bends the direction.
    s.d[0] = clamp(s.d[0], -limit, limit);
    s.d[2] = clamp(s.d[2], -limit, limit);
  }
  if (c.failed) return domain();
  return std::nullopt;
}

// Step 14: the position update of an attached player and of free movement.
StepError attached_move(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops) {
  // A player parent takes precedence over a linked critter. With neither, the position stays as it
  // is.
  if (game.player_state.player_parents[row].set != 0) {
    if (StepError e = ops.team_parent(game, row)) return e;
  } else if (const std::optional<Vec3> at = ops.linked_critter_position(game, row)) {
    record::write_vec3(game.players[row], pf::kTranslation, *at);
  }
  leave_if_exiting(game, row);
  // This path tests no walls, so turn must not find a bounce to act on.
  s.bounce = 0;
  s.wall_normal.reset();
  return std::nullopt;
}

// Prepares a move without collision: no floor object, no object parent, and both floor heights at
// the world bottom. The position itself changes later, when action_stage adds s.d.
void free_move(Game& game, std::size_t row, MotionStep& s) {
  PlayerRecord& p = game.players[row];
  p.set_i32(pf::kFloorObject, 0);
  game.player_state.object_parents[row] = ObjectParent{};
  p.set_u16(pf::kMotionBits,
            static_cast<std::uint16_t>(p.u16_at(pf::kMotionBits) | motion_bit::kMoved));
  p.set_f32(pf::kFloorHeight, game.globals.world_bottom);
  p.set_f32(mf::kSecondFloor, game.globals.world_bottom);
  s.bounce = 0;
}

}  // namespace

const MotionOps& default_motion_ops() {
  // Built on the first call and shared from then on, so the returned reference stays valid for
  // later callers.
  static const MotionOps ops{
      .contact = pcontact::default_contact_ops(),
      .hits = players::default_hit_ops(),
      .control_request = pcontact::control_request,
      .get_player_pos = [](Game& game, std::size_t row,
                           bool joining) { return get_player_pos(game, row, joining); },
      .request_motion = request_motion,
      .legend_item_step = [](Game& game, std::size_t row) { return legend_item_step(game, row); },
      .do_player_action = paction::do_player_action,
      .legend_finale = [](Game& game, std::size_t row) { return legend_finale(game, row); },
      .player_attacks = [](Game& game, std::size_t row,
                           const AttackInput& input) { return player_attacks(game, row, input); },
      .play_move_chains = play_move_chains,
      .team_move = [](Game& game, std::size_t row) { return teammove::team_move(game, row); },
      .team_parent = teammove::team_parent,
      .linked_critter_position = critter_hits::linked_critter_position,
      .trial_camera = boss::trial_camera,
      .apply_player_attack = effects::apply_player_attack,
      .player_hits_critter = critter_hits::player_hits_critter,
      .play_footstep = sound_cues::play_footstep,
      .play_cue_58 = sound_cues::play_cue_58,
      .play_cue_101 = sound_cues::play_cue_101,
      .play_player_sound = sound_cues::play_player_sound,
      .new_help_at_player = mod::new_help_at_player,
      .start_effect = effects::start_effect,
      .play_damage_chain = psfx::play_damage_chain,
  };
  return ops;
}

StepError move_player(Game& game, std::size_t row) {
  return move_player(game, row, default_motion_ops());
}

// The stages pass their results on through s: the request and pad select the stick, stick and
// camera give the move angle, and that angle gives the displacement, so their order is fixed. The
// first error ends the step and leaves earlier writes to the record in place.
StepError move_player(Game& game, std::size_t row, const MotionOps& ops) {
  ZEF_ASSERT(row < 4, "player row above 3");
  if (rotation_has_nan(game.players[row])) {
    if (StepError e = ops.get_player_pos(game, row, false)) return e;
  }
  PlayerRecord& p = game.players[row];
  p.set_u16(pf::kMotionBits,
            static_cast<std::uint16_t>(p.u16_at(pf::kMotionBits) & ~motion_bit::kMoved));

  MotionStep s;
  Calc c;
  s.camera_yaw = c.add(c.atan2(game.globals.camera_90, game.globals.camera_98), kPi);
  if (c.failed) return domain();
  const std::expected<std::int32_t, std::string> request =
      ops.control_request(game, row, s.camera_yaw);
  if (!request) return request.error();
  s.request = *request;

  const std::int32_t number = p.i32_at(pf::kNumber);
  ZEF_ASSERT(number >= 0 && number < 4, "player number above 3");
  // Copied after control_request, so changes that call makes to the pad are included, and the
  // later stages read the same input throughout.
  s.pad = game.player_state.pads.records[static_cast<std::size_t>(number)];
  s.heading = c.atan2(p.f32_at(pf::kForward), p.f32_at(pf::kForward + 8));
  if (c.failed) return domain();

  float angle = 0.0F;
  if (StepError e = read_stick(game, row, s, angle)) return e;
  s.speed = c.mul(s.stick, p.f32_at(mf::kStickFactor));
  if (c.failed) return domain();
  if (StepError e = wanted_direction(game, row, s, angle)) return e;
  if (StepError e = displacement(game, row, s)) return e;

  // A player at or below the world bottom is placed again before the centre is read, so the
  // collision stage starts from the record as get_player_pos left it. The displacement found above
  // is kept.
  if (game.globals.world_bottom >= game.players[row].f32_at(pf::kTranslation + 4)) {
    if (StepError e = ops.get_player_pos(game, row, false)) return e;
  }
  record::write_vec3(game.players[row], mf::kDisplacement, s.d);
  s.centre = record::read_vec3(game.players[row], pf::kCentre);

  // Exactly one of the three paths runs, and being attached wins over a request for free movement.
  if ((game.players[row].u16_at(pf::kMotionBits) & motion_bit::kAttached) != 0) {
    if (StepError e = attached_move(game, row, s, ops)) return e;
  } else if (s.request == kFree) {
    free_move(game, row, s);
  } else if (StepError e = collision_move(game, row, s, ops)) {
    return e;
  }
  if (StepError e = resolve_request(game, row, s, ops)) return e;
  if (StepError e = action_stage(game, row, s, ops)) return e;
  return closing_steps(game, row, ops);
}

}  // namespace zef::core::pmotion
