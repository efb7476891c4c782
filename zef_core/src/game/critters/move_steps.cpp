// The steps that carry out a critter's current move each tick: following
// its target, the hit and effect frames, the locomotion and the aiming of
// its joints.

#include <cmath>

#include "ai_common.hpp"
#include "zef/base/fault.hpp"
#include "zef/core/game/camera/geometry.hpp"
#include "zef/core/game/critters/critter_hits.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/critters/critter_move.hpp"
#include "zef/core/game/critters/services.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::critter_ai {

using namespace detail;

namespace {

// MOVE fields of the hit and effect frames.
constexpr std::size_t kFirstHitFrame = 64;   // i32, negative: no hits
// Read only when kFirstHitFrame is zero or more; a negative first frame turns off both hits,
// whatever this field holds.
constexpr std::size_t kSecondHitFrame = 68;  // i32, -1 none
constexpr std::size_t kDamg1 = 72;           // i16
constexpr std::size_t kDamg2 = 74;           // i16
constexpr std::size_t kRepeatPeriod = 76;    // f32 frames
constexpr std::size_t kWindowEnd1 = 80;      // i16
constexpr std::size_t kWindowEnd2 = 82;      // i16
constexpr std::size_t kSfxx1 = 88;           // i16, its first frame at 90
constexpr std::size_t kSfxx2 = 92;           // i16, its first frame at 94
constexpr std::uint32_t kNoJointAim = 0x1;   // MOVE flags

// Record words of the current move.
constexpr std::size_t kHitDone = 592;     // u16: 0x1 hit 1, 0x2 hit 2
constexpr std::size_t kEffectDone = 594;  // u16: 0x1 effect 1, 0x2 effect 2
constexpr std::size_t kBusyTime = 2896;   // f32
constexpr std::size_t kTravel = 1088;     // f32 x 3: the travel direction of TYPE flag 0x40
constexpr std::int32_t kDying = 1;

// TYPE fields.
constexpr std::size_t kTetherRange = 172;
// One pitch offset for each of the two linked nodes; aim_joints passes it to aim_joint as
// limits[3].
constexpr std::size_t kPitchOffsets = 112;  // f32 x 2
constexpr std::uint32_t kSquareTether = 0x20;
constexpr std::uint32_t kTravelAlongVector = 0x40;
constexpr std::int32_t kTetheredKind = 4;

constexpr std::size_t kSpeedFactor = 176;  // level record f32

// Logic codes.
constexpr std::int32_t kWindowCodes[] = {128, 131, 134};
// Hit 1 runs on each tick inside its window, as with kWindowCodes, but hit 2 runs once, on the
// first tick at or past its frame.
constexpr std::int32_t kWindowOnceCode = 129;
constexpr std::int32_t kRepeatCode = 133;
constexpr std::int32_t kLockOnCode = 136;
constexpr std::int32_t kStrafeLeft = 50;
constexpr std::int32_t kStrafeRight = 51;
constexpr std::int32_t kBackOff = 53;
constexpr std::int32_t kDiagonal = 54;
constexpr std::int32_t kToGoal = 56;
constexpr std::int32_t kStillCodes[] = {0, 16};
constexpr std::int32_t kLookAwayCode = 17;

// Applied once per step_move call, without scaling by spf.
constexpr float kVelocityDecay = std::bit_cast<float>(0x3F4C'CCCDU);  // 0.8
constexpr float kVelocityFloor = std::bit_cast<float>(0x3C23'D70AU);  // 0.01
constexpr float kSettleRate = 100.0F;
constexpr float kQuarterTurn = std::bit_cast<float>(0x3FC9'0FDBU);  // pi/2

bool one_of(std::int32_t code, std::span<const std::int32_t> codes) {
  return std::ranges::find(codes, code) != codes.end();
}

// Whether frame F is a hit frame of a repeating window starting at `start`.
bool repeat_frame(std::int32_t frame, std::int32_t start, std::int32_t end, float period) {
  if (frame < start || frame > end) return false;
  if (period <= 0.0F) return true;
  const float r = std::fmod(static_cast<float>(frame - start), period);
  return collision::detail::sat(r) == 0;
}

}  // namespace

// The table is built on the first call and shared afterwards. run_move_frames takes its operations
// as a parameter, so a caller can pass this table or another one.
const FrameOps& default_frame_ops() {
  static const FrameOps ops{
      .run_damg = [](Game& game, std::size_t slot, std::int64_t k, std::int32_t damg_slot,
                     bool fire) { return critter_hits::run_damg(game, slot, k, damg_slot, fire); },
      .play_sfxx_chain =
          [](Game& game, std::size_t slot, std::int64_t k, const std::optional<Vec3>& at,
             bool attached, std::int32_t depth) {
            return critter_hits::play_sfxx_chain(game, slot, k, at, attached, depth);
          }};
  return ops;
}

// Picks the player the move is aimed at, on the first tick of the move and again on later ticks
// while the stored target is negative. Then it refreshes the hit matrix. A target once found is
// kept for the rest of the move.
StepError track_move_target(Game& game, std::size_t slot, std::int16_t move) {
  const ByteRecord& m = critters::move_record(game, slot, move);
  const bool first = rec(game, slot).i16_at(cf::kMoveStart) != 0;
  if (first || rec(game, slot).i16_at(cf::kMoveTarget) < 0) {
    std::int32_t target = -1;
    // While the timer runs, -1 is stored, so the search is repeated on the next tick. aim_joints
    // counts this timer down.
    if (rec(game, slot).i16_at(cf::kNoTargetTimer) < 1) {
      target = rec(game, slot).i16_at(cf::kChosenTarget);
      if (target < 0) {
        const std::expected<std::int32_t, std::string> t =
            choose_target(game, slot, kLimitedRating, read_request(m.bytes(), mf::kRequest), true);
        if (!t) return t.error();
        target = *t;
      }
    }
    ZEF_ASSERT(target <= 3, "critter target player " + std::to_string(target));
    CritterRecord& r = rec(game, slot);
    r.set_i16(cf::kMoveTarget, static_cast<std::int16_t>(target));
    // The done bits are cleared only at the start of the move. A target found later in the same
    // move therefore doesn't make hits or effects that already ran run again.
    if (first) {
      r.set_u16(kHitDone, 0);
      r.set_u16(kEffectDone, 0);
      CritterInstance& c = critters::get_live_critter(game, slot);
      // A negative node, or one past the end of parent_nodes, falls back to the attach node.
      const std::int16_t node = m.i16_at(mf::kNode);
      c.base_node = node >= 0 && static_cast<std::size_t>(node) < c.parent_nodes.size()
                        ? static_cast<std::size_t>(node)
                        : static_cast<std::size_t>(c.attach_node);
    }
  }
  CritterRecord& r = rec(game, slot);
  // Must come before store_world_matrix, which overwrites kHitMatrix. Byte 48 is the matrix's
  // translation row, so kHitOrigin receives the position from the previous update and the matrix
  // then receives the new one.
  record::write_vec3(r, cf::kHitOrigin, record::read_vec3(r, cf::kHitMatrix + 48));
  const std::optional<std::size_t> node = critters::get_live_critter(game, slot).base_node;
  std::expected<Mat4, std::string> w = critters::store_world_matrix(
      game, slot, node.has_value(), node.value_or(0), cf::kHitMatrix, std::nullopt);
  if (!w) return std::move(w.error());
  return std::nullopt;
}

// Runs the hits due on this frame, then starts the effects that are due. Bits 1 and 2 stand for
// the first and second hit, or effect, throughout. The done bits in the record carry over between
// ticks and are cleared by track_move_target when a move starts, so that step has to run first.
StepError run_move_frames(Game& game, std::size_t slot, std::int16_t move, std::int16_t frame,
                          const FrameOps& ops) {
  // A copy, so the MOVE values read here stay the same while the operations below change the game.
  const ByteRecord m = critters::move_record(game, slot, move);
  const std::int32_t code = m.i32_at(mf::kCode);
  const std::int32_t f = m.i32_at(kFirstHitFrame);
  const std::int32_t h = m.i32_at(kSecondHitFrame);
  const std::int32_t end1 = m.i16_at(kWindowEnd1);
  const std::int32_t end2 = m.i16_at(kWindowEnd2);
  const std::int32_t F = frame;
  // Taken before any hit is marked. The fire argument below is thus true on the first tick of a
  // hit and false on the later ticks of its window.
  const std::uint16_t done = rec(game, slot).u16_at(kHitDone);

  if (f >= 0) {
    std::uint32_t d = 0;
    if (one_of(code, kWindowCodes)) {
      if (f <= F && F <= end1) d |= 1;
      if (h >= 0 && h <= F && F <= end2) d |= 2;
    } else if (code == kWindowOnceCode) {
      if (f <= F && F <= end1) d |= 1;
      if (h >= 0 && F >= h && (done & 2) == 0) d |= 2;
    } else if (code == kRepeatCode) {
      const float period = m.f32_at(kRepeatPeriod);
      if (repeat_frame(F, f, end1, period)) d |= 1;
      if (h >= 0 && repeat_frame(F, h, end2, period)) d |= 2;
    } else if (code == kLockOnCode) {
      // Hit 1 waits for a target: without one no bit is set, and the next tick tries again. Hit 2
      // needs bit 1 in the earlier snapshot, so it comes at least one call after hit 1.
      if (F < f || (done & 1) != 0) {
        if ((done & 1) != 0 && h >= 0 && F >= h && (done & 2) == 0) d |= 2;
      } else if (const std::int16_t p = rec(game, slot).i16_at(cf::kMoveTarget); p >= 0) {
        ZEF_ASSERT(p <= 3, "critter target player " + std::to_string(p));
        // Freezes the player's centre at this moment as the goal. step_move reads the same field
        // for moves with kToGoal, which so head for where the player was and not for where the
        // player is now.
        record::write_vec3(
            rec(game, slot), cf::kGoalPoint,
            record::read_vec3(game.players[static_cast<std::size_t>(p)], player_field::kCentre));
        d |= 1;
      }
    } else {
      // Testing for at or past the frame, together with the done bit, keeps a hit from being lost
      // when a tick skips its exact frame: with f 12 and ticks on 11 and 13, it runs on 13.
      if (F >= f && (done & 1) == 0) d |= 1;
      if (h >= 0 && F >= h && (done & 2) == 0) d |= 2;
    }
    for (const std::uint16_t bit : {std::uint16_t{1}, std::uint16_t{2}}) {
      if ((d & bit) == 0) continue;
      CritterRecord& r = rec(game, slot);
      // Repeating hits stay unmarked, so each of them passes fire as true. Other hits are marked
      // before the DAMG index is checked, so a hit without a DAMG record, or one whose run fails,
      // counts as done too.
      if (code != kRepeatCode) r.set_u16(kHitDone, r.u16_at(kHitDone) | bit);
      const std::int16_t k = m.i16_at(bit == 1 ? kDamg1 : kDamg2);
      if (k < 0) continue;
      if (StepError e = ops.run_damg(game, slot, k, bit, (done & bit) == 0)) return e;
    }
  }

  if (const std::int16_t k = m.i16_at(kDamg1); k >= 0) {
    const ByteRecord damg = critters::damg_record(game, slot, static_cast<std::size_t>(k));
    // The gate looks at the first DAMG record only, yet holds back both effects. Their done bits
    // stay clear, so they can still start on a later tick of the move, once the busy time is over.
    if ((damg.u8_at(critter_hits::damg_field::kFlags) & critter_hits::damg_field::kBusyGate) != 0 &&
        rec(game, slot).f32_at(kBusyTime) > 0.0F &&
        damg.u16_at(critter_hits::damg_field::kKind) != 1) {
      return std::nullopt;
    }
  }
  for (const std::uint16_t bit : {std::uint16_t{1}, std::uint16_t{2}}) {
    const std::size_t at = bit == 1 ? kSfxx1 : kSfxx2;
    const std::int16_t k = m.i16_at(at);
    CritterRecord& r = rec(game, slot);
    // The i16 right after each effect index is its first frame; an effect whose frame was skipped
    // starts on the next tick.
    if ((r.u16_at(kEffectDone) & bit) != 0 || k < 0 || F < m.i16_at(at + 2)) continue;
    r.set_u16(kEffectDone, r.u16_at(kEffectDone) | bit);
    const std::expected<std::int32_t, std::string> e =
        ops.play_sfxx_chain(game, slot, k, std::nullopt, true, 0);
    if (!e) return e.error();
  }
  return std::nullopt;
}

// Moves the critter by its walking step plus its velocity. The result is what move_critter
// returned; it is false for a critter with no range and for the tethered kind, which don't go
// through move_critter.
std::expected<bool, std::string> step_move(Game& game, std::size_t slot, std::int16_t move) {
  const ByteRecord& m = critters::move_record(game, slot, move);
  const std::int32_t code = m.i32_at(mf::kCode);
  const float spf = game.globals.spf;
  Exact x;
  // Distance walked this tick. A speed of 60, a frame time of 0.02 and a level factor of 1.5 give
  // 1.8.
  const float t = x.mul(mod::level_f32(game, kSpeedFactor), x.mul(spf, m.f32_at(mf::kSpeed)));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const float range = critters::read_type_f32(game, slot, kTetherRange);
  // A range of zero or less pins a critter of any kind in place, and its velocity isn't decayed
  // either.
  if (range <= 0.0F) return false;

  const CritterRecord& r = rec(game, slot);
  const Vec3 pos = record::read_vec3(r, cf::kPosition);
  Vec3 along{};
  if (code == kToGoal) {
    const Vec3 goal = record::read_vec3(r, cf::kGoalPoint);
    along = {x.sub(goal[0], pos[0]), 0.0F, x.sub(goal[2], pos[2])};
    if (x.failed) return std::unexpected(errors::numeric_domain());
  } else {
    const bool travel = (critters::read_type_u32(game, slot, tf::kFlags) & kTravelAlongVector) != 0;
    // Byte 32 is the matrix's third row, the facing direction. Only x and z of the chosen vector
    // steer the walk.
    along = record::read_vec3(r, travel ? kTravel : cf::kMatrix + 32);
  }
  const std::expected<std::array<float, 2>, std::string> dir = normalize_xz(along);
  if (!dir) return std::unexpected(dir.error());
  const auto [dx, dz] = *dir;

  const float tx = x.mul(t, dx);
  const float tz = x.mul(t, dz);
  float g = tx;
  float hh = tz;
  // Turns the step relative to the direction. For a step (tx, tz) of (0, 2), strafing left gives
  // (-2, 0), strafing right (2, 0) and backing off (0, -2). The diagonal gives (-2, 2), which is
  // longer than the straight step by the square root of two.
  switch (code) {
    case kStrafeLeft:
      g = -tz;
      hh = tx;
      break;
    case kStrafeRight:
      g = tz;
      hh = -tx;
      break;
    case kBackOff:
      g = -tx;
      hh = -tz;
      break;
    case kDiagonal:
      g = x.sub(tx, tz);
      hh = x.add(tx, tz);
      break;
    default:
      break;
  }
  Vec3 v = record::read_vec3(r, cf::kVelocity);
  // Uses the velocity as stored, before the decay below, so a fresh push acts at full strength on
  // its first tick. The walking step adds nothing to the height.
  const Vec3 n{x.add(x.add(pos[0], x.mul(v[0], spf)), g),
               x.add(x.add(pos[1], x.mul(v[1], spf)), 0.0F),
               x.add(x.add(pos[2], x.mul(v[2], spf)), hh)};
  for (float& c : v) c = x.mul(c, kVelocityDecay);
  for (float& c : v) {
    // Without this floor the decay would leave ever smaller remnants: 0.012 becomes 0.0096 and is
    // cut to zero.
    if (collision::detail::abs(c) < kVelocityFloor) c = 0.0F;
  }
  // Upward speed fades faster than the decay alone, but stops at zero and doesn't turn into a
  // fall. With a frame time of 0.02, a speed of 5 decays to 4 and then drops to 2.
  if (v[1] > 0.0F) {
    v[1] = x.sub(v[1], x.mul(spf, kSettleRate));
    if (v[1] < 0.0F) v[1] = 0.0F;
  }
  if (x.failed) return std::unexpected(errors::numeric_domain());
  record::write_vec3(rec(game, slot), cf::kVelocity, v);

  if (critters::get_kind(game, slot) == kTetheredKind) {
    CritterRecord& w = rec(game, slot);
    const Vec3 a = record::read_vec3(w, cf::kBasePoint);
    Vec3 d{x.sub(n[0], a[0]), x.sub(n[1], a[1]), x.sub(n[2], a[2])};
    // A dying critter may leave its tether, and its anchor distance keeps the last value.
    if (w.i32_at(cf::kState) != kDying) {
      const float dist = x.hypot(d[0], d[2]);
      if (x.failed) return std::unexpected(errors::numeric_domain());
      // Stored before the limit is applied, so it can exceed the range.
      w.set_f32(cf::kAnchorDistance, dist);
      // With range 10 and an offset of (12, 16), the square tether gives (10, 10). The round one
      // has distance 20, scales by 0.5 and gives (6, 8). Height isn't limited by either.
      if ((critters::read_type_u32(game, slot, tf::kFlags) & kSquareTether) != 0) {
        d[0] = clamp_to(d[0], -range, range);
        d[2] = clamp_to(d[2], -range, range);
      } else if (range < dist) {
        const float s = x.div(range, dist);
        d[0] = x.mul(d[0], s);
        d[2] = x.mul(d[2], s);
      }
    }
    const Vec3 p{x.add(a[0], d[0]), x.add(a[1], d[1]), x.add(a[2], d[2])};
    if (x.failed) return std::unexpected(errors::numeric_domain());
    record::write_vec3(w, cf::kPosition, p);
    return false;
  }

  Vec3 offset{x.sub(n[0], pos[0]), x.sub(n[1], pos[1]), x.sub(n[2], pos[2])};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const std::expected<bool, std::string> moved = critter_move::move_critter(game, slot, offset);
  if (!moved) return std::unexpected(moved.error());
  // Built from the offset as it stands after move_critter, not from n.
  const Vec3 p{x.add(pos[0], offset[0]), x.add(pos[1], offset[1]), x.add(pos[2], offset[2])};
  if (x.failed) return std::unexpected(errors::numeric_domain());
  record::write_vec3(rec(game, slot), cf::kPosition, p);
  return *moved;
}

StepError aim_joints(Game& game, std::size_t slot, bool tracking, std::int16_t move) {
  bool no_target = false;
  if (tracking) {
    const ByteRecord& m = critters::move_record(game, slot, move);
    const std::int32_t code = m.i32_at(mf::kCode);
    // Returns before the timer below is touched, so kNoTargetTimer stands still during these
    // moves.
    if (one_of(code, kStillCodes)) return std::nullopt;
    no_target = code == kLookAwayCode || (m.u32_at(mf::kFlags) & kNoJointAim) != 0;
  }
  CritterRecord& r = rec(game, slot);
  const std::int16_t stun = r.i16_at(cf::kBlink);
  const std::int16_t wait = r.i16_at(cf::kNoTargetTimer);
  if (stun > 0 || wait > 0) {
    if (wait > 0) {
      // The timer may pass below zero, which counts as expired. The tick that ends it still aims
      // at nothing.
      r.set_i16(cf::kNoTargetTimer, static_cast<std::int16_t>(wait - game.globals.vb_elapsed));
    }
    no_target = true;
  }
  std::optional<Vec3> target;
  if (const std::int16_t p = r.i16_at(cf::kMoveTarget); !no_target && p >= 0) {
    ZEF_ASSERT(p <= 3, "critter target player " + std::to_string(p));
    target = record::read_vec3(game.players[static_cast<std::size_t>(p)], player_field::kPosition);
  }
  const ByteRecord& type = critters::type_record(game, slot);
  for (std::size_t j = 0; j < 2; ++j) {
    const std::optional<std::size_t> node = critters::get_live_critter(game, slot).linked_nodes[j];
    if (!node) continue;
    // In order: yaw limit, yaw offset, pitch limit, pitch offset.
    const std::array<float, 4> limits{type.f32_at(tf::kLookA + 4 * j), 0.0F,
                                      type.f32_at(tf::kLookA + 8 + 4 * j),
                                      type.f32_at(kPitchOffsets + 4 * j)};
    if (StepError e = aim_joint(game, slot, *node, target, limits, cf::kJointYaw + 4 * j,
                                cf::kJointPitch + 4 * j)) {
      return e;
    }
  }
  return std::nullopt;
}

// Without a target both desired angles are zero, so the joint swings back to rest at the same
// limited rate at which it follows a player.
StepError aim_joint(Game& game, std::size_t slot, std::size_t node,
                    const std::optional<Vec3>& target, const std::array<float, 4>& limits,
                    std::size_t yaw_at, std::size_t pitch_at) {
  Exact x;
  float yaw = 0.0F;
  float pitch = 0.0F;
  if (target) {
    const std::expected<Mat4, std::string> w =
        critter_hits::node_world_matrix(game, slot, node, std::nullopt);
    if (!w) return w.error();
    const auto facing = camera::yaw_pitch_of({(*w)[8], (*w)[9], (*w)[10]});
    if (!facing) return facing.error();
    const Vec3 d{x.sub((*target)[0], (*w)[12]), x.sub((*target)[1], (*w)[13]),
                 x.sub((*target)[2], (*w)[14])};
    if (x.failed) return errors::numeric_domain();
    const auto toward = camera::yaw_pitch_of(d);
    if (!toward) return toward.error();
    // The joint's own facing is subtracted, so the angle is relative to it. The difference may
    // exceed half a turn; turn_toward wraps it.
    yaw = x.add(limits[1], x.sub(toward->first, facing->first));
    pitch = x.add(limits[3], x.sub(toward->second, facing->second));
    if (x.failed) return errors::numeric_domain();
  }
  const float spf = game.globals.spf;
  const std::expected<float, std::string> new_yaw =
      turn_toward(spf, yaw, rec(game, slot).f32_at(yaw_at));
  if (!new_yaw) return new_yaw.error();
  const std::expected<float, std::string> new_pitch =
      turn_toward(spf, pitch, rec(game, slot).f32_at(pitch_at));
  if (!new_pitch) return new_pitch.error();
  // Both angles are stored only after both were computed, so a failure above leaves the old pair
  // intact.
  rec(game, slot).set_f32(yaw_at, *new_yaw);
  rec(game, slot).set_f32(pitch_at, *new_pitch);
  return turn_node_toward(game.critters.table, slot, node, *new_yaw, *new_pitch, limits[0],
                          limits[2]);
}

// Turns by at most a quarter turn times spf. From 0 towards 1.0 with spf 0.1 the limit is about
// 0.157, and that is the result. Wrapping the difference first picks the shorter way round; the
// sum isn't wrapped again.
std::expected<float, std::string> turn_toward(float spf, float desired, float current) {
  Exact x;
  const float diff = x.sub(desired, current);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const std::expected<float, std::string> wrapped = wrap_angle(diff);
  if (!wrapped) return wrapped;
  const float limit = x.mul(spf, kQuarterTurn);
  const float turned = x.add(current, clamp_to(*wrapped, -limit, limit));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return turned;
}

}  // namespace zef::core::critter_ai
