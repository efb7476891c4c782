// A critter's missiles: a DAMG record's effect chain placed at the critter
// and made a damaging projectile (damage, flags, ground snap, turn, speed
// by wound level and aim), and the motion given to a started effect.

#include "hits_common.hpp"
#include "zef/core/game/collision/kernels.hpp"
#include "zef/core/game/collision/probes.hpp"
#include "zef/core/game/collision/transforms.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/critters/hit_memory.hpp"
#include "zef/core/game/critters/transforms.hpp"
#include "zef/core/game/effects/random.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::critter_hits {

using namespace detail;

namespace {

// Effect record fields.
namespace ef {
constexpr std::size_t kFlags = 100;        // u32
constexpr std::size_t kEndTime = 104;      // f32
constexpr std::size_t kHoldTime = 120;     // f32
constexpr std::size_t kVelocity = 128;     // f32 x 3
constexpr std::size_t kSpin = 140;         // f32 x 3
constexpr std::size_t kParamB = 152;       // f32
constexpr std::size_t kCone = 156;         // f32
constexpr std::size_t kParamA = 160;       // f32
constexpr std::size_t kDamage = 172;       // f32
constexpr std::size_t kDamageFlags = 180;  // u32
constexpr std::size_t kReach = 184;        // f32
constexpr std::size_t kImpact = 190;       // i16: EffectHeader of the impact
constexpr std::size_t kImpactSound = 204;  // i32 at 204 and 208
constexpr std::size_t kSerial = 234;       // i16
}  // namespace ef

// While this is above zero, a DAMG record with the busy gate does not launch, except kind 1, whose
// effect gets an end time derived from it.
constexpr std::size_t kBusyTime = 2896;  // critter record f32
constexpr std::int32_t kBossKind = 4;
constexpr float kOwnEffectHold = 999.0F;

// DAMG aim flags (byte 2) and flags (byte 3).
constexpr std::uint8_t kAimAtTarget = 0x1;
constexpr std::uint8_t kAimForward = 0x4;
constexpr std::uint8_t kAimNormalised = 0x8;
constexpr std::uint8_t kAimDropBits = 0x40;
constexpr std::uint8_t kFlag8000 = 0x8;
constexpr std::uint8_t kDropBit1 = 0x10;
constexpr std::uint8_t kFlag400 = 0x20;
constexpr std::uint32_t kHoldDamage = 0x4000000;  // damage flag: the effect holds
constexpr std::uint32_t kKeptDamageFlag = 0x20000;
constexpr std::uint32_t kSpinSfxx = 0x8;  // launch SFXX flag

constexpr float kDefaultHold = 15.0F;
constexpr float kSnapLift = std::bit_cast<float>(0x3DCC'CCCDU);  // 0.1
constexpr float kWoundLow = 0.5F;
constexpr float kWoundHigh = 1.5F;
constexpr float kWoundShare = 0.75F;
// Downward slope of the default aim: the shot leaves along the critter's horizontal forward
// direction and sinks by half a unit before scaling.
constexpr float kDropY = -0.5F;
constexpr float kQuarterTurn = std::bit_cast<float>(0x3FC9'0FDBU);  // pi/2

std::string collision_error(std::string_view e) {
  return "unsupported collision path: " + std::string(e);
}

// The effect's flags by DAMG kind; `damaging` turns false for kind 4.
std::uint32_t launch_flags(Game& game, std::size_t slot, const ByteRecord& d, std::int32_t effect,
                           bool& damaging, StepError& failed) {
  // Critters other than kind 4 also register the new effect's serial through remember_attacker
  // with a hold of 999, and their effect carries the extra bit 0x8. A failure here is only noted
  // in `failed`; the caller must test it before using the returned flags.
  std::uint32_t base = 0x801;
  if (critters::get_kind(game, slot) != kBossKind) {
    const std::int16_t serial = effect_record(game, effect).i16_at(ef::kSerial);
    if (StepError e = remember_attacker(game, slot, kOwnEffectHold, serial)) failed = e;
    base = 0x809;
  }
  switch (d.u16_at(df::kKind)) {
    case 1:
      // The effect ends when the critter's busy time runs out: at a game time of 100 with 2.5
      // left, the end time becomes 102.5. Without the gate, or with no busy time left, the end
      // time stays as the chain set it.
      if ((d.u8_at(df::kFlags) & df::kBusyGate) != 0 &&
          critters::live_record(game, slot).f32_at(kBusyTime) > 0.0F) {
        Exact x;
        const float end =
            x.add(game.globals.atime, critters::live_record(game, slot).f32_at(kBusyTime));
        if (x.failed) failed = errors::numeric_domain();
        effect_record(game, effect).set_f32(ef::kEndTime, end);
      }
      base |= 0x6;
      break;
    case 2:
      base |= 0x30;
      break;
    case 4:
      // Drops even the base bits, so that only the kept damage flag and 0x400 can remain, and
      // tells the caller to stop before damage and motion are filled in.
      base = 0;
      damaging = false;
      break;
    case 3:
    case 5:
    case 6:
    case 8:
      base |= 0x20;
      break;
    default:
      break;
  }
  // Of the record's damage flags only 0x20000 passes into the effect flags. The masks then clear
  // bits: for kind 1 on an ordinary critter the base is 0x80F, which the aim mask turns into 0x809
  // (bits 0x6 gone) and the drop-bit mask into 0x80E (bit 0x1 gone). Bit 0x400 is added last.
  std::uint32_t m = (d.u32_at(df::kDamageFlags) & kKeptDamageFlag) | base;
  if ((d.u8_at(df::kAimFlags) & kAimDropBits) != 0) m &= 0x20FF9;
  if ((d.u8_at(df::kFlags) & kDropBit1) != 0) m &= 0x20FFE;
  if ((d.u8_at(df::kFlags) & kFlag400) != 0) m |= 0x400;
  return m;
}

}  // namespace

// Exact collects a failure from any of the operations, so one test at the end covers them all. The
// products are summed from left to right, and another order could round differently.
std::expected<float, std::string> dot3(const Vec3& a, const Vec3& b) {
  Exact x;
  const float d = x.add(x.add(x.mul(a[0], b[0]), x.mul(a[1], b[1])), x.mul(a[2], b[2]));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return d;
}

// Starts the launch chain of DAMG record k and turns its effect into a projectile. The answer is
// the effect's index, or -1 when nothing was started: the critter is busy, the record has no
// launch SFXX, or the chain gave no effect. Callers must treat -1 as a normal outcome and not
// index with it. An `attached` effect gets its start in the critter's own axes, a free one in
// world space.
std::expected<std::int32_t, std::string> launch_damg_effect(Game& game, std::size_t slot,
                                                            std::int64_t k, bool attached,
                                                            const std::optional<Vec3>& position,
                                                            const AttackOps& ops) {
  ZEF_ASSERT(k >= 0, "critter DAMG record " + std::to_string(k));
  const ByteRecord d = critters::damg_record(game, slot, static_cast<std::size_t>(k));
  const std::uint16_t kind = d.u16_at(df::kKind);
  const float busy = critters::live_record(game, slot).f32_at(kBusyTime);
  // Kind 1 is let through while the critter is busy, since launch_flags limits its life to the
  // busy time instead.
  if ((d.u8_at(df::kFlags) & df::kBusyGate) != 0 && kind != 1 && busy > 0.0F) return -1;

  Exact x;
  const float shrink = critters::get_live_critter(game, slot).scales[0];
  const Vec3 offset = scale(x, record::read_vec3(d, df::kOffset), shrink);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const Vec3 own = record::read_vec3(critters::live_record(game, slot), cf::kPosition);
  const Vec3 rows[3] = {critters::record_row(game, slot, 0), critters::record_row(game, slot, 1),
                        critters::record_row(game, slot, 2)};
  // Three ways to the start point. A free effect takes the offset turned by the critter's rows and
  // added to the given position, or to the critter's own one. An attached effect without a
  // position uses the offset as it is. An attached effect with a position has the world difference
  // projected on each row: with a first row of (0, 0, -1), a difference of (0, 0, -2) gives 2 as
  // the first coordinate, and the offset comes on top.
  Vec3 start = offset;
  if (!attached) {
    const std::expected<Vec3, std::string> r =
        critters::rotate_offset(offset, rows[0], rows[1], rows[2]);
    if (!r) return std::unexpected(r.error());
    start = add(x, *r, position.value_or(own));
  } else if (position) {
    const Vec3 rel = sub(x, *position, own);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    for (std::size_t i = 0; i < 3; ++i) {
      const std::expected<float, std::string> p = dot3(rel, rows[i]);
      if (!p) return std::unexpected(p.error());
      start[i] = x.add(*p, offset[i]);
    }
  }
  if (x.failed) return std::unexpected(errors::numeric_domain());

  const std::int16_t launch = d.i16_at(df::kLaunchSfxx);
  if (launch < 0) return -1;
  const std::expected<std::int32_t, std::string> started =
      play_sfxx_chain(game, slot, launch, start, attached, 0, ops);
  if (!started) return started;
  const std::int32_t e = *started;
  if (e < 0) return -1;
  const ByteRecord s = critters::sfxx_record(game, slot, static_cast<std::size_t>(launch));

  bool damaging = true;
  StepError failed;
  std::uint32_t flags = launch_flags(game, slot, d, e, damaging, failed);
  if (failed) return std::unexpected(std::move(*failed));
  // Written before the early returns below, so that an effect without damage carries its flags
  // too. The local copy gathers more bits later and is stored a second time.
  effect_record(game, e).set_u32(ef::kFlags, flags);

  // Ground snap moves the effect itself only when the record has no hit SFXX. The snap flag of a
  // hit SFXX is handled further down and becomes effect flag 0x200000.
  if (EffectNode* side = side_entry(game, e);
      d.i16_at(df::kHitSfxx) < 0 && (s.u32_at(sf::kFlags) & sf::kGroundSnap) != 0 && side) {
    // The probe grows with the effect's own size: a ParamB of 2 gives radius 3 and top 7. This
    // reads the value the chain left, because the record's thickness is stored only by
    // place_effect at the end.
    const float b = effect_record(game, e).f32_at(ef::kParamB);
    const float radius = x.add(b, 1.0F);
    const float top = x.add(b, 5.0F);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    const collision::Outcome<SweepResult> probe =
        collision::probe_vertical(game.collision.world, radius, top, -10.0F, side->local_offset, 1, 0);
    if (!probe) return std::unexpected(collision_error(probe.error()));
    const SweepHit& hit = probe->hits[0];
    if (hit.kind != SweepHit::kNoHit) {
      side = side_entry(game, e);
      // Lifts the effect 0.1 above the contact, so it does not lie exactly in the surface. Without
      // a hit the offset stays where the chain put it.
      side->local_offset = {hit.contact[0], x.add(hit.contact[1], kSnapLift), hit.contact[2]};
      if (x.failed) return std::unexpected(errors::numeric_domain());
    }
  }
  // Kind 1 is left out because its yaw and pitch turn the flight direction further down. For the
  // other kinds they turn the effect's own rotation, and an angle of zero skips the work.
  if (EffectNode* side = side_entry(game, e); kind != 1 && side) {
    if (const float yaw = d.f32_at(df::kYaw); yaw != 0.0F) {
      const collision::Outcome<void> r = collision::rotate_about_y(side->local_rotation, yaw);
      if (!r) return std::unexpected(collision_error(r.error()));
    }
    if (const float roll = d.f32_at(df::kPitch); roll != 0.0F) {
      const std::expected<void, std::string> r =
          enemy_ai::rotate_matrix_axes(side->local_rotation, roll, 1, 2);
      if (!r) return std::unexpected(r.error());
    }
  }
  const float damage = d.f32_at(df::kDamage);
  // A negative damage marks an effect that is only shown: it keeps its placement and flags but
  // gets neither hit data nor motion. A damage of exactly 0 goes on and can still fly.
  if (!damaging || damage < 0.0F) return e;

  {
    EffectSlot& fx = effect_record(game, e);
    // Damage scales with the level's factor, while reach, like the thickness below, scales with
    // the critter's size. The cone is copied unscaled.
    fx.set_f32(ef::kDamage, x.mul(damage, mod::level_f32(game, kDamageFactor)));
    fx.set_f32(ef::kCone, d.f32_at(df::kCone));
    fx.set_f32(ef::kReach, x.mul(shrink, d.f32_at(df::kReach)));
    fx.set_u32(ef::kDamageFlags, d.u32_at(df::kDamageFlags));
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  if (const std::int16_t h = d.i16_at(df::kHitSfxx); h >= 0) {
    const ByteRecord hs = critters::sfxx_record(game, slot, static_cast<std::size_t>(h));
    EffectSlot& fx = effect_record(game, e);
    // The impact is held as a 16-bit index, so the SFXX's effect number is narrowed here. Both
    // sound fields receive the same sound.
    fx.set_i16(ef::kImpact, static_cast<std::int16_t>(hs.i32_at(sf::kEffect)));
    fx.set_i32(ef::kImpactSound, hs.i32_at(sf::kSound));
    fx.set_i32(ef::kImpactSound + 4, hs.i32_at(sf::kSound));
    if ((hs.u32_at(sf::kFlags) & sf::kGroundSnap) != 0) flags |= 0x200000;
  }
  if (d.i16_at(df::kWord68) >= 0) {
    if ((d.u8_at(df::kFlags) & kFlag8000) != 0) flags |= 0x8000;
    // With this damage flag the effect gets a hold time, 15 when the record gives none above zero.
    // Bit 0x20, which launch_flags sets for kinds 2, 3, 5, 6 and 8, is taken away again.
    if ((d.u32_at(df::kDamageFlags) & kHoldDamage) != 0) {
      const float hold = d.f32_at(df::kHoldTime);
      effect_record(game, e).set_f32(ef::kHoldTime, hold > 0.0F ? hold : kDefaultHold);
      flags &= ~0x20U;
    }
  }
  effect_record(game, e).set_u32(ef::kFlags, flags);

  const float motion = d.f32_at(df::kMotion);
  const float param_b = x.mul(shrink, d.f32_at(df::kThickness));
  if (x.failed) return std::unexpected(errors::numeric_domain());
  const float low = d.f32_at(df::kSpeed);
  // A speed of zero or less means a projectile that stays put; the wounded speed is not consulted
  // in that case. It still receives its motion and thickness values.
  if (low <= 0.0F) {
    place_effect(game, e, motion, param_b, std::nullopt, std::nullopt);
    return e;
  }
  const float wound = critters::live_record(game, slot).f32_at(cf::kWoundLevel);
  // Maps the wound level to 0..1, then moves the speed up to three quarters of the way towards the
  // wounded speed. With speeds 10 and 20, a level of 0.5 or less gives 10, a level of 1 gives
  // 13.75 and 1.5 or more gives 17.5.
  const float w = x.sub(critter_ai::clamp_to(wound, kWoundLow, kWoundHigh), kWoundLow);
  const float speed =
      x.add(low, x.mul(x.mul(x.sub(d.f32_at(df::kWoundedSpeed), low), w), kWoundShare));
  if (x.failed) return std::unexpected(errors::numeric_domain());

  const std::uint8_t aim = d.u8_at(df::kAimFlags);
  const Vec3 forward = rows[2];
  Vec3 dir{forward[0], kDropY, forward[2]};
  const std::int16_t target = critters::live_record(game, slot).i16_at(cf::kMoveTarget);
  // Full forward aim wins over aiming at a target. A target outside 0..3 is no player index, so
  // such a critter keeps the default sinking direction.
  if ((aim & kAimForward) != 0) {
    dir = forward;
  } else if ((aim & kAimAtTarget) != 0 && target >= 0 && target <= 3) {
    const EffectNode* side = side_entry(game, e);
    // The effect's present offset is preferred to the start point, because ground snap may have
    // moved the effect since it was started.
    const Vec3 from = side ? side->local_offset : start;
    dir = sub(
        x, record::read_vec3(game.players[static_cast<std::size_t>(target)], player_field::kCentre),
        from);
    if (x.failed) return std::unexpected(errors::numeric_domain());
  }
  // A normalised aim flies straight at the computed speed. Otherwise the direction goes to
  // shot_trail at its full length, together with the speed, its inverse and the motion value.
  if ((aim & kAimNormalised) != 0) {
    const collision::Outcome<float> n = collision::normalize_vector(dir);
    if (!n) return std::unexpected(collision_error(n.error()));
  } else {
    const float inverse = x.div(1.0F, speed);
    if (x.failed) return std::unexpected(errors::numeric_domain());
    if (StepError err = ops.shot_trail(speed, inverse, motion, 0.0F, dir)) {
      return std::unexpected(std::move(*err));
    }
  }
  if (kind == 1) {
    const float spread = d.f32_at(df::kSpread);
    float yaw = d.f32_at(df::kYaw);
    if (yaw != 0.0F || spread != 0.0F) {
      if (spread > 0.0F) {
        const std::expected<float, std::string> r = effects::rand_float(game, spread);
        if (!r) return std::unexpected(r.error());
        // Centres the random part on the record's yaw: a spread of 0.4 and a draw of 0.1 change
        // the yaw by 0.1 - 0.2 = -0.1. The drawn value must not be used without the subtraction,
        // or shots would lean to one side.
        yaw = x.add(yaw, x.sub(*r, x.mul(spread, 0.5F)));
        if (x.failed) return std::unexpected(errors::numeric_domain());
      }
      const std::expected<Vec3, std::string> turned = critter_ai::rotate_y(yaw, dir);
      if (!turned) return std::unexpected(turned.error());
      dir = *turned;
    }
    // Pitch applies only to a normalised aim; a direction that went through shot_trail keeps its
    // vertical part. The yaw turn comes first, so the tilt works on the turned direction.
    if (const float pitch = d.f32_at(df::kPitch); (aim & kAimNormalised) != 0 && pitch != 0.0F) {
      const std::expected<Vec3, std::string> tilted = critter_ai::pitch_vector(pitch, dir);
      if (!tilted) return std::unexpected(tilted.error());
      dir = *tilted;
    }
  }
  const Vec3 velocity = scale(x, dir, speed);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  std::optional<Vec3> spin;
  // The launch SFXX, not the DAMG record, decides about spin. Two separate draws fill the x and z
  // parts, and y stays 0.
  if ((s.u32_at(sf::kFlags) & kSpinSfxx) != 0) {
    const std::expected<float, std::string> r1 = effects::rand_float(game, kQuarterTurn);
    if (!r1) return std::unexpected(r1.error());
    const std::expected<float, std::string> r2 = effects::rand_float(game, kQuarterTurn);
    if (!r2) return std::unexpected(r2.error());
    spin = Vec3{*r1, 0.0F, *r2};
  }
  place_effect(game, e, motion, param_b, velocity, spin);
  return e;
}

// Stores motion in an effect that has already started. An absent velocity or spin and a negative a
// or b leave the field as the chain set it, so callers can pass only what they want to change.
void place_effect(Game& game, std::int32_t slot, float a, float b,
                  const std::optional<Vec3>& velocity, const std::optional<Vec3>& spin) {
  if (velocity) {
    // The facing comes from the horizontal part alone: a velocity along +z gives yaw 0, one along
    // +x gives pi/2. If the angle cannot be computed the turn is skipped, but the velocity is
    // stored all the same.
    const libm::Result yaw = libm::atan2f((*velocity)[0], (*velocity)[2]);
    if (EffectNode* side = side_entry(game, slot); yaw && side) {
      // A free effect faces by its world orientation, an attached one by the
      // orientation relative to its parent. A turn that fails leaves it as it was.
      Mat3& m = side->parent_kind == 2 ? side->world_rotation : side->local_rotation;
      Mat3 turned = m;
      if (collision::rotate_about_y(turned, *yaw)) m = turned;
    }
    record::write_vec3(effect_record(game, slot), ef::kVelocity, *velocity);
  }
  if (spin) record::write_vec3(effect_record(game, slot), ef::kSpin, *spin);
  if (a >= 0.0F) effect_record(game, slot).set_f32(ef::kParamA, a);
  if (b >= 0.0F) effect_record(game, slot).set_f32(ef::kParamB, b);
}

}  // namespace zef::core::critter_hits
