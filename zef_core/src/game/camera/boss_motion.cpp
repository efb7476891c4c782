// The boss camera's smoothing: one value toward its goal with a limited
// velocity and acceleration, the yaw/distance/pitch move and the target move.

#include <string>

#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/boss.hpp"
#include "zef/core/game/collision/kernels.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;
using detail::Exact;
namespace bc = boss_const;
namespace bf = boss_cam_field;

// The yaw, distance and pitch moves pass this as `stop`. move_boss_target() passes 0, which turns
// the early stop in approach() off.
constexpr float kStopFraction = bits(0x3DCCCCCD);  // 0.1
constexpr float kAtFocus = bits(0x3A83126F);       // 0.001
constexpr float kSameWay = bits(0x3F770A3D);       // 0.965

float abs(float v) {
  return collision::detail::abs(v);
}

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

// approach() of the Cam's value at `value_at` with its velocity at `step_at`.
std::expected<void, std::string> approach_field(CamRecord& cam, std::size_t value_at,
                                                std::size_t step_at, float spf, float target,
                                                float lo, float hi, float accel, float stop,
                                                bool angle) {
  // The velocity is worked on in a local and both fields are written only after approach()
  // succeeds, so a failure leaves this pair in the record as it was.
  float velocity = cam.f32_at(step_at);
  const std::expected<float, std::string> v =
      approach(spf, cam.f32_at(value_at), target, lo, hi, accel, stop, velocity, angle);
  if (!v) return std::unexpected(v.error());
  cam.set_f32(value_at, *v);
  cam.set_f32(step_at, velocity);
  return {};
}

}  // namespace

// Returns the value after one tick and updates `velocity` in place. Every failing return comes
// before the write to `velocity`, so the caller's velocity survives an error. An angle's result is
// not wrapped here; place() does that for yaw and pitch.
std::expected<float, std::string> approach(float spf, float current, float target, float lo,
                                           float hi, float accel, float stop, float& velocity,
                                           bool angle) {
  Exact e;
  const float dv = e.mul(spf, accel);
  float diff = e.sub(target, current);
  if (e.failed) return domain();
  if (angle) {
    const std::expected<float, std::string> wrapped = fix_angle(diff);
    if (!wrapped) return wrapped;
    diff = *wrapped;
  }
  // Close to the goal and slow, the value halts where it is instead of landing on the target. With
  // spf 0.5, hi 2 and stop 0.1 the band is 0.1, and both the remaining difference and the velocity
  // must be below it.
  const float band = e.mul(spf, e.mul(hi, stop));
  if (e.failed) return domain();
  const float v = velocity;
  if (band > abs(diff) && stop > 0.0F && band > abs(v)) {
    const float same = e.add(current, e.mul(spf, 0.0F));
    if (e.failed) return domain();
    velocity = 0.0F;
    return same;
  }
  // The furthest this tick could travel after one step of acceleration. If that passes the goal,
  // the velocity is set to land on it: spf 0.5, v 1 and accel 2 reach 1, so a difference of 0.6
  // gives velocity 1.2. An spf of 0 gives a reach of 0, and the strict comparison then keeps 1/spf
  // from being evaluated.
  const float reach = e.mul(e.add(abs(v), dv), spf);
  float next = 0.0F;
  if (reach > abs(diff)) {
    next = e.mul(diff, e.div(1.0F, spf));
  } else {
    // Compares the time to arrive at the present speed with the time needed to brake. With a
    // difference of 10, v 4 and accel 1 these are 2.5 and 4, so braking starts now. At rest the
    // first divisor is 0, which is why div_or_max is used.
    const float to_target = e.div_or_max(abs(diff), abs(v));
    const float to_stop = e.div_or_max(abs(v), accel);
    if (to_stop >= to_target) {
      if (v > 0.0F) {
        // Braking ends at zero and never reverses the direction within a tick.
        next = e.sub(v, dv);
        if (next < 0.0F) next = 0.0F;
      } else {
        next = e.add(v, dv);
        if (next > 0.0F) next = 0.0F;
      }
    } else {
      next = diff > 0.0F ? e.add(v, dv) : e.sub(v, dv);
    }
    // The limits are separate so that a caller can allow different speeds up and down; the landing
    // branch above does not apply them.
    if (lo > next) {
      next = lo;
    } else if (next > hi) {
      next = hi;
    }
  }
  const float moved = e.add(current, e.mul(spf, next));
  if (e.failed) return domain();
  velocity = next;
  return moved;
}

// Moves yaw, then distance, then pitch, each with its own stored velocity. An error stops the
// sequence but keeps the fields already moved.
std::expected<void, std::string> boss_cam_move(BossCamState& boss, float spf, float yaw,
                                               float distance, float pitch) {
  namespace cf = cam_field;
  const auto& k = boss.consts.values;
  if (auto r = approach_field(boss.cam, cf::kYaw, cf::kYawStep, spf, yaw, -k[bc::kMaxYawVel],
                              k[bc::kMaxYawVel], k[bc::kYawAccel], kStopFraction, true);
      !r) {
    return r;
  }
  // Closing in is limited to a quarter of the speed of backing away: a maximum of 40 allows -10 to
  // 40.
  const ps2fpu::Result closing = ps2fpu::mul(-k[bc::kMaxDistVel], 0.25F);
  if (!closing) return domain();
  if (auto r = approach_field(boss.cam, cf::kDistance, cf::kDistanceStep, spf, distance, *closing,
                              k[bc::kMaxDistVel], k[bc::kDistAccel], kStopFraction, false);
      !r) {
    return r;
  }
  return approach_field(boss.cam, cf::kPitch, cf::kPitchStep, spf, pitch, -k[bc::kMaxPitchVel],
                        k[bc::kMaxPitchVel], k[bc::kPitchAccel], kStopFraction, true);
}

std::expected<void, std::string> move_boss_target(BossCamState& boss, float spf,
                                                  const Vec3& focus) {
  CamRecord& cam = boss.cam;
  const auto& k = boss.consts.values;
  const std::expected<Vec3, std::string> diff =
      vec_sub(focus, record::read_vec3(cam, bf::kTargetBase));
  if (!diff) return std::unexpected(diff.error());
  Vec3 d = *diff;
  const collision::Outcome<float> n = collision::normalize_vector(d);
  if (!n) return std::unexpected("unsupported collision path: " + std::string(n.error()));
  // On arrival, motion state is cleared by walking four-byte fields from kMoveDirection through
  // kMoveDistanceStep, so these must stay contiguous in the record.
  if (*n <= kAtFocus) {
    for (std::size_t at = bf::kMoveDirection; at < bf::kMoveDistanceStep + 4; at += 4) {
      cam.set_f32(at, 0.0F);
    }
    record::write_vec3(cam, cam_field::kFocus, focus);
    record::write_vec3(cam, bf::kTargetBase, focus);
    return {};
  }
  const float max_dist = k[bc::kMaxDistVel];
  const float dist_accel = k[bc::kDistAccel];
  // A travelled distance of 0 or less means no move is under way. The new direction is then taken
  // whole, with no turning speed carried over.
  if (cam.f32_at(bf::kMoveDistance) <= 0.0F) {
    if (auto r = approach_field(cam, bf::kMoveDistance, bf::kMoveDistanceStep, spf, *n, -max_dist,
                                max_dist, dist_accel, 0.0F, false);
        !r) {
      return r;
    }
    record::write_vec3(cam, bf::kMoveDirection, d);
    record::write_vec3(cam, bf::kMoveDirectionStep, {});
  } else {
    Exact e;
    const float same_way = detail::dot(e, record::read_vec3(cam, bf::kMoveDirection), d);
    if (e.failed) return domain();
    // Beyond roughly 15 degrees between unit directions, the move restarts from the present focus.
    // With the distance at 0 the focus holds still this tick, and the next tick takes the starting
    // branch.
    if (same_way < kSameWay) {
      cam.set_f32(bf::kMoveDistance, 0.0F);
      record::write_vec3(cam, bf::kTargetBase, record::read_vec3(cam, cam_field::kFocus));
    } else if (auto r = approach_field(cam, bf::kMoveDistance, bf::kMoveDistanceStep, spf, *n,
                                       -max_dist, max_dist, dist_accel, 0.0F, false);
               !r) {
      return r;
    }
    for (std::size_t c = 0; c < 3; ++c) {
      if (auto r = approach_field(cam, bf::kMoveDirection + 4 * c, bf::kMoveDirectionStep + 4 * c,
                                  spf, d[c], -k[bc::kMaxDirVel], k[bc::kMaxDirVel],
                                  k[bc::kDirAccel], 0.0F, false);
          !r) {
        return r;
      }
    }
  }
  Exact e;
  const Vec3 dir = record::read_vec3(cam, bf::kMoveDirection);
  const Vec3 base = record::read_vec3(cam, bf::kTargetBase);
  const float dist = cam.f32_at(bf::kMoveDistance);
  // The distance is measured from a base that stays fixed during the move, not from the last
  // focus: base (0,0,0), direction (1,0,0) and distance 3 give (3,0,0).
  const Vec3 target{e.add(e.mul(dir[0], dist), base[0]), e.add(e.mul(dir[1], dist), base[1]),
                    e.add(e.mul(dir[2], dist), base[2])};
  if (e.failed) return domain();
  record::write_vec3(cam, cam_field::kFocus, target);
  return {};
}

}  // namespace zef::core::camera
