// The action stage of the motion step (range bits, the motion request and
// the actions, the move itself, turning or bouncing, footsteps), its closing
// steps, and the small motion operations other modules call.

#include <cmath>

#include "motion_calc.hpp"
#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/players/exits.hpp"
#include "zef/core/game/players/pmotion.hpp"

namespace zef::core::pmotion {

namespace {

namespace pf = player_field;
namespace mf = motion_field;
using detail::Calc;
using detail::domain;

constexpr std::uint32_t kAuxNoRange = 1U << 6;
constexpr std::uint32_t kRangeNear = 1;
constexpr std::uint32_t kRangeMid = 4;
constexpr std::uint32_t kRangeFar = 8;
constexpr std::uint32_t kStrikeBit = 0x2;
constexpr float kMovedMin = 0.0001F;
constexpr float kBounceTurn = 2.3561947F;  // 135 degrees
constexpr std::int16_t kBounceCooldown = 10;
// Five pi, or 900 degrees per second: at spf 0.02 and a turn multiplier of 1 the player turns at
// most 18 degrees a tick.
constexpr float kTurnRate = 15.707963F;  // radians per second
constexpr std::uint8_t kFacingButtons = 0x50;
constexpr std::int32_t kForcedRequest = 1;
constexpr std::int32_t kLegendForces = 2;
constexpr std::int32_t kLegendFinale = 4;
constexpr std::size_t kPartnerChain = 32;  // class data i16: damage chain index
constexpr float kDashItemHit = 50.0F;
constexpr float kSteerItemHit = 10.0F;
constexpr std::uint32_t kTeamItemFlags = 32;
constexpr std::int32_t kNoChargesWorld = 13;

void mark_moved(PlayerRecord& p) {
  p.set_u16(pf::kMotionBits,
            static_cast<std::uint16_t>(p.u16_at(pf::kMotionBits) | motion_bit::kMoved));
}

// The first match wins, so the order is a priority: flags 0x9000 give 110 and not 103, and 0x4010
// gives 104 although the last test would match too. Using an item rules out a special move, and 0
// means none.
std::int32_t special_move(const PlayerRecord& p, bool item_use) {
  if (item_use) return 0;
  const std::uint32_t flags = p.u32_at(pf::kFlags);
  const std::uint32_t moves = p.u32_at(mf::kClassMoves);
  if ((flags & 0x3000U) != 0) return 110;
  if ((flags & 0x8000U) != 0) return 103;
  if ((flags & 0x4000U) != 0) return 104;
  if ((moves & (1U << 20)) != 0) return 107;
  if ((moves & (1U << 28)) != 0) return 112;
  if ((flags & 0x70U) != 0) return 110;
  return 0;
}

// Steps 11 and 12: bounce or turn toward the wanted facing.
StepError turn(Game& game, std::size_t row, MotionStep& s, std::int32_t q) {
  PlayerRecord& p = game.players[row];
  Calc c;
  float y = 0.0F;
  // While the cooldown is above zero a new bounce is ignored and the player turns normally, so
  // contact with the same wall cannot flip the facing on every tick.
  if (s.bounce != 0 && p.i16_at(pf::kBounceCooldown) < 1) {
    if (s.bounce == 1) {
      y = c.wrap(c.add(p.f32_at(pf::kFacingYaw), kBounceTurn));
    } else {
      if (!s.wall_normal) return std::string("team-move wall bounce without a normal");
      // Works on a copy because normalize_xz changes its argument, and reflect_xz needs a unit
      // normal to give a true mirror image.
      Vec3 n = *s.wall_normal;
      const auto length = item_collision::normalize_xz(n);
      if (!length) return length.error();
      const auto r = reflect_xz(record::read_vec3(p, pf::kForward), n);
      if (!r) return r.error();
      y = c.wrap(c.atan2((*r)[0], (*r)[2]));
    }
    if (c.failed) return domain();
    p.set_f32(pf::kFacingYaw, y);
    p.set_i16(pf::kBounceCooldown, kBounceCooldown);
  } else {
    const float limit = c.mul(c.mul(game.globals.spf, kTurnRate), p.f32_at(mf::kTurnMultiplier));
    // Wrapping the difference makes the turn take the short way round: from 3.0 to -3.0 is a
    // change of about 0.28, not -6.
    const float e = c.wrap(c.sub(s.facing, s.heading));
    if (c.failed) return domain();
    if (e > limit) {
      y = c.add(s.heading, limit);
    } else if (e < -limit) {
      y = c.sub(s.heading, limit);
    } else {
      y = s.facing;
    }
    if (c.failed) return domain();
    // Requests 34 and 35 store the wanted facing at once, while the drawn angle y below still
    // turns at the limited rate. For other requests the two agree.
    p.set_f32(pf::kFacingYaw, (q == 34 || q == 35) ? s.facing : y);
  }
  const float change = c.sub(p.f32_at(pf::kAngles + 4), y);
  if (c.failed) return domain();
  if (std::fabs(change) > kMovedMin) mark_moved(p);
  p.set_f32(pf::kAngles + 4, y);
  // The matrix is derived from the angles, so it has to be rebuilt after each change to them.
  return rebuild_rotation(game, row);
}

StepError footsteps(Game& game, std::size_t row, const MotionOps& ops) {
  PlayerRecord& p = game.players[row];
  const std::int16_t marks = p.i16_at(mf::kFootMarks);
  StepError result;
  // Flag bit 0 silences the step. The surface kinds are tested in order, so a second floor above
  // the floor height gives kind 4 even on a slide.
  if ((marks & 3) != 0 && (p.u32_at(pf::kFlags) & 1U) == 0) {
    std::int32_t kind = 0;
    if (p.f32_at(mf::kSecondFloor) > p.f32_at(pf::kFloorHeight)) {
      kind = 4;
    } else if ((p.u8_at(pf::kResistanceByte2) & 1U) != 0) {
      kind = 3;
    } else if ((p.u32_at(pf::kFloorAttributes) & object_bit::kSlide) != 0) {
      kind = 2;
    }
    // The error is held back instead of returned at once, so the marks are cleared even when the
    // sound fails. If both marks are set, the second one decides the foot.
    result = ops.play_footstep(game, row, kind, (marks & 2) != 0 ? 1 : 0);
  }
  p.set_i16(mf::kFootMarks, static_cast<std::int16_t>(marks & ~3));
  return result;
}

}  // namespace

StepError action_stage(Game& game, std::size_t row, MotionStep& s, const MotionOps& ops) {
  PlayerRecord& p = game.players[row];
  std::int32_t q = s.request;
  // The record keeps the request as it came in, before a legend state replaces it with the forced
  // one.
  p.set_i32(pf::kRequestCode, q);
  if (p.i32_at(mf::kLegendState) >= kLegendForces) {
    q = kForcedRequest;
  } else if (q == 21) {
    s.weight = 0.0F;
  }

  Calc c;
  // The bands grow with the player's radius and the target's weight. With radius 1 and weight 0, a
  // distance of 1.9 is near, 2.5 is mid and exactly 3.0 is far, because the comparisons are
  // strict.
  const float near = c.add(c.add(s.radius, 1.0F), s.weight);
  const float mid = c.add(c.add(s.radius, 2.0F), s.weight);
  if (c.failed) return domain();
  float distance = s.distance;
  // With this aux bit the real distance is ignored: an idle stick gives 0 and so the near band,
  // while a pushed stick gives exactly the near bound, which fails the strict test and lands in
  // the mid band.
  if ((game.globals.aux_levels & kAuxNoRange) != 0) distance = s.stick == 0.0F ? 0.0F : near;
  const std::uint32_t range = near > distance ? kRangeNear : mid > distance ? kRangeMid : kRangeFar;
  p.set_u32(mf::kTargetFlags, p.u32_at(mf::kTargetFlags) | range);

  // Gathers the step's results for request_motion, which may change the request and the facing;
  // both are read back below, because the turn at the end depends on them.
  MotionRequest m{.request = q,
                  .anim_request = s.anim_request,
                  .reaction_facing = s.reaction_facing,
                  .special = special_move(p, s.item_use),
                  .item_use = s.item_use,
                  .strike = p.u32_at(mf::kTargetFlags) & kStrikeBit,
                  .stick = s.stick,
                  .facing = s.facing,
                  .heading = s.heading,
                  .dx = s.d[0],
                  .dz = s.d[2],
                  .pad = s.pad};
  if (StepError e = ops.request_motion(game, row, m)) return e;
  q = m.request;
  s.facing = m.facing;
  if (StepError e = ops.legend_item_step(game, row)) return e;
  if (StepError e = ops.do_player_action(game, row)) return e;

  // The finale snaps to the wanted facing without the turn limit and ends the stage, so attacks,
  // the position update and footsteps are skipped.
  if (p.i32_at(mf::kLegendState) >= kLegendFinale) {
    if (StepError e = ops.legend_finale(game, row)) return e;
    p.set_f32(pf::kFacingYaw, s.facing);
    p.set_f32(pf::kAngles + 4, s.facing);
    if (StepError e = rebuild_rotation(game, row)) return e;
    mark_moved(p);
    return std::nullopt;
  }
  // An attached player was already placed by attached_move; adding s.d would pull it off its
  // parent. The request and the action above still run for it.
  if ((p.u16_at(pf::kMotionBits) & motion_bit::kAttached) != 0) return std::nullopt;

  // A player standing still in one of these motion groups looks toward s.look, provided both
  // sticks rest, the pad asks for it and no facing button is held.
  const std::int32_t group = p.i32_at(pf::kMotionGroup);
  if (group >= 1 && group <= 10 && group != 7 &&
      (s.pad.u8_at(pad_word::kCurrent + 1) & kFacingButtons) == 0 &&
      s.pad.i32_at(pad_word::kFaceForward) != 0 && s.speed == 0.0F &&
      s.pad.f32_at(pad_word::kMagnitude2) == 0.0F) {
    s.facing = c.atan2(s.look[0], s.look[2]);
    if (c.failed) return domain();
  }

  // The centre after the move is worked out ahead of time, so player_attacks gets both ends of the
  // step while the record still holds the old position.
  const Vec3 moved{c.add(s.centre[0], s.d[0]), c.add(s.centre[1], s.d[1]),
                   c.add(s.centre[2], s.d[2])};
  if (c.failed) return domain();
  if (StepError e = ops.player_attacks(game, row,
                                       AttackInput{.radius = s.radius,
                                                   .height = p.f32_at(pf::kReach2),
                                                   .centre = s.centre,
                                                   .moved = moved,
                                                   .heading = s.heading,
                                                   .look = s.look,
                                                   .target = s.target,
                                                   .item_target = s.item_target})) {
    return e;
  }

  const Vec3 position = record::read_vec3(p, pf::kTranslation);
  // The old position must be saved before the new one overwrites it.
  record::write_vec3(p, pf::kPrevious, position);
  const auto after = add_vec3(position, s.d);
  if (!after) return after.error();
  record::write_vec3(p, pf::kTranslation, *after);
  const float length2 =
      c.add(c.add(c.mul(s.d[0], s.d[0]), c.mul(s.d[1], s.d[1])), c.mul(s.d[2], s.d[2]));
  if (c.failed) return domain();
  // The squared length is compared, so a move counts from just over 0.01 units, height included.
  if (length2 > kMovedMin) mark_moved(p);

  if (StepError e = turn(game, row, s, q)) return e;
  return footsteps(game, row, ops);
}

// Runs after action_stage for attached players and for the finale too, since their early returns
// report success.
StepError closing_steps(Game& game, std::size_t row, const MotionOps& ops) {
  if (StepError e = ops.team_move(game, row)) return e;
  if (StepError e = ops.play_move_chains(game, row)) return e;
  PlayerRecord& p = game.players[row];
  // Written last, so the calls above still find the animation time of the step before in
  // kPreviousAnimTime.
  p.set_f32(mf::kPreviousAnimTime, p.f32_at(pf::kChannelTime));
  return std::nullopt;
}

std::expected<Vec3, std::string> add_vec3(const Vec3& a, const Vec3& b) {
  return pcontact::add_vec3(a, b);
}

// Mirrors v about the wall by taking away twice its part along n, and drops the height. n must
// have unit length in xz: v (1, 0, 1) against n (-1, 0, 0) gives (-1, 0, 1).
std::expected<Vec3, std::string> reflect_xz(const Vec3& v, const Vec3& n) {
  Calc c;
  const float k = c.add(c.mul(v[0], n[0]), c.mul(v[2], n[2]));
  const float twice = c.add(k, k);
  const Vec3 r{c.sub(v[0], c.mul(twice, n[0])), 0.0F, c.sub(v[2], c.mul(twice, n[2]))};
  if (c.failed) return std::unexpected(domain());
  return r;
}

// Copies the three rotation rows and resets the fourth column to 0, 0, 0, 1. The first three words
// of the last row are left alone.
StepError rebuild_rotation(Game& game, std::size_t row) {
  PlayerRecord& p = game.players.at(row);
  const auto m = enemy_ai::rotation_matrix(p.f32_at(pf::kAngles), p.f32_at(pf::kAngles + 4),
                                           p.f32_at(pf::kAngles + 8));
  if (!m) return m.error();
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t k = 0; k < 3; ++k) p.set_f32(pf::kMatrix + 16 * r + 4 * k, (*m)[4 * r + k]);
    p.set_f32(pf::kMatrix + 16 * r + 12, 0.0F);
  }
  p.set_f32(pf::kMatrix + 60, 1.0F);
  return std::nullopt;
}

StepError add_push(Game& game, std::size_t other, const Vec3& v) {
  PlayerRecord& o = game.players.at(other);
  const std::uint16_t bits = o.u16_at(pf::kMotionBits);
  Vec3 push = v;
  // Without the valid bit the stored push is stale and gets replaced; with it, pushes add up, so
  // (1, 0, 0) and then (0, 0, 2) leave (1, 0, 2). If the sum fails, the record is unchanged.
  if ((bits & motion_bit::kPushValid) != 0) {
    const auto sum = add_vec3(record::read_vec3(o, pf::kPendingPush), v);
    if (!sum) return sum.error();
    push = *sum;
  }
  record::write_vec3(o, pf::kPendingPush, push);
  o.set_u16(pf::kMotionBits, static_cast<std::uint16_t>(bits | motion_bit::kPushValid));
  return std::nullopt;
}

void leave_if_exiting(Game& game, std::size_t row) {
  const Globals& g = game.globals;
  // Nothing happens unless skip_wave is set together with one of the two exit flags.
  if (g.skip_wave != 0 && (g.auto_exit_flag != 0 || g.someone_wants_to_exit != 0)) {
    PlayerRecord& p = game.players.at(row);
    p.set_i32(pf::kPlayState, 4);
    p.set_i16(pf::kExitCountdown, 0);
  }
}

void apply_stick_magnitude(Game& game, std::size_t row) {
  const std::int32_t number = game.players.at(row).i32_at(pf::kNumber);
  ZEF_ASSERT(number >= 0 && number < 4, "player number above 3");
  const PadRecord& pad = game.player_state.pads.records[static_cast<std::size_t>(number)];
  players::wait_at_exit(game, row, pad.f32_at(pad_word::kMoveMagnitude));
}

bool item_is_kind3(const Game& game, std::size_t item) {
  ZEF_ASSERT(item < game.items.instances.size(), "item " + std::to_string(item));
  const ItemInstance& instance = game.items.instances[item];
  const std::uint32_t def = instance.u32_at(item_field::kDefIndex);
  ZEF_ASSERT(def < game.items.defs->size(), "item definition " + std::to_string(def));
  // Both conditions must hold: the definition has kind 3, and the top bit of the instance's byte
  // 227 is clear.
  return (*game.items.defs)[def].i32_at(item_field::kDefKind) == 3 && instance.u8_at(227) < 128;
}

std::expected<std::int32_t, std::string> hit_target(Game& game, float amount, float hold,
                                                    std::size_t row, std::int32_t target,
                                                    std::uint32_t flags,
                                                    const std::optional<Vec3>& point,
                                                    const MotionOps& ops) {
  ZEF_ASSERT(target >= 0, "hit without a target");
  // Enemies and critters share one number range: values below kCritter are enemy indices, and
  // kCritter + 5 means critter 5. The contact point is passed on for critters only.
  if (target >= contact_target::kCritter) {
    return ops.player_hits_critter(game, amount, hold, row,
                                   static_cast<std::size_t>(target - contact_target::kCritter),
                                   flags, point);
  }
  return players::hit_enemy(game, amount, hold, row, static_cast<std::size_t>(target), flags, 0, 0,
                            ops.hits);
}

StepError team_move_hit_item(Game& game, std::size_t row, std::int32_t motion, std::size_t item,
                             const Vec3& contact, const MotionOps& ops) {
  const float amount = motion == 137 ? kDashItemHit : kSteerItemHit;
  // The item is hit first, so an error there means the partner's chain is not played.
  if (StepError e = players::hit_item(game, row, amount, item, kTeamItemFlags, ops.hits)) return e;
  return play_partner_hit_chain(game, row, contact, ops);
}

StepError play_partner_hit_chain(Game& game, std::size_t row, const Vec3& contact,
                                 const MotionOps& ops) {
  const std::int32_t partner = game.players.at(row).i32_at(pf::kPartner);
  if (partner == 0) return std::nullopt;
  ZEF_ASSERT(partner >= 1 && partner <= 4, "partner word above 4");
  const auto source = static_cast<std::size_t>(partner - 1);
  const std::int32_t number = game.players[source].i32_at(pf::kNumber);
  ZEF_ASSERT(number >= 0 && number < 4, "player number above 3");
  // Class data is indexed by player number and not by row, so the partner's row has to be
  // translated first.
  const std::vector<std::uint8_t>& raw = game.class_data[static_cast<std::size_t>(number)].raw_hex;
  if (raw.size() < kPartnerChain + 2) return std::nullopt;
  // Two little-endian bytes form a signed index: 0x2C 0x01 gives 300, and 0xFF 0xFF gives -1,
  // which means no chain. Data too short to hold it is skipped without an error.
  const auto chain = static_cast<std::int16_t>(raw[kPartnerChain] | (raw[kPartnerChain + 1] << 8));
  if (chain < 0) return std::nullopt;
  return ops.play_damage_chain(game, chain, -1.0F, 1.0F, source, 1, row, contact);
}

// Takes one charge from the first slot that is active, has the right kind and shares a bit with
// mask. The result is the count before the charge is taken: 3 charges return 3 and leave 2. No
// matching slot returns 0.
std::int32_t use_power_charge(Game& game, std::size_t row, std::int32_t kind, std::uint32_t mask) {
  PlayerRecord& p = game.players.at(row);
  for (std::size_t slot = 0; slot < mf::kPowerSlotCount; ++slot) {
    const std::size_t at = mf::kPowerSlots + slot * mf::kPowerSlotSize;
    if (p.f32_at(at) == 0.0F || p.i32_at(at + 4) != kind || (p.u32_at(at + 12) & mask) == 0) {
      continue;
    }
    const float charges = p.f32_at(at + 8);
    const std::int32_t n = saturating_cast<std::int32_t>(charges);
    // A negative count is reported as 1 and never used up.
    if (n < 0) return 1;
    if (game.globals.cur_world != kNoChargesWorld) {
      // Charges outside the console's range (NaN, infinities) stay as they are.
      if (const ps2fpu::Result left = ps2fpu::add(charges, -1.0F)) {
        p.set_f32(at + 8, *left);
        // Zeroing the slot's first float retires it, because the search above passes over slots
        // where that float is 0.
        if (*left <= 0.0F) p.set_f32(at, 0.0F);
      }
    }
    return n;
  }
  return 0;
}

void pin_effect_entry(std::span<EffectNode> entries, std::size_t index, std::int32_t player,
                      const Vec3& offset) {
  ZEF_ASSERT(index < entries.size(), "effect node " + std::to_string(index));
  EffectNode& e = entries[index];
  // Entries of kind 2 are left exactly as they are.
  if (e.kind == 2) return;
  e.parent_kind = 2;
  e.parent_player = static_cast<std::uint64_t>(player);
  e.local_offset = offset;
  // The identity rotation leaves the effect without a turn of its own relative to the player it is
  // pinned to.
  e.local_rotation = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
  e.parent_effect_present = 0;
}

}  // namespace zef::core::pmotion
