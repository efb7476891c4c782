// The player move step.

#include "zef/core/game/collision/player_move.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "exact.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/libm.hpp"

namespace zef::core::player_collision {
namespace {

using collision::detail::Exact;

constexpr float kPi = 3.1415927F;
constexpr float kFivePi = 15.707963F;
constexpr float kRunMagnitude = 0.75F;
constexpr float kRunDelay = 0.1F;

constexpr std::int32_t kStand = 1;
constexpr std::int32_t kWalk = 8;
constexpr std::int32_t kRun = 13;
constexpr std::int32_t kButtonA = 15;
constexpr std::int32_t kButtonB = 16;

// Folds a failed result into the sticky flag and returns 0, so several calls can be chained as
// long as x.failed is checked before the value is used.
float take(Exact& x, const ps2fpu::Result& r) {
  if (r) return *r;
  x.failed = true;
  return 0.0F;
}

bool subnormal(float v) {
  return std::fpclassify(v) == FP_SUBNORMAL;
}

// Returns true for input that choose_motion_code does not handle, so that the step is refused
// instead of computed wrongly.
bool refuses_code(const MotionCodeInput& in) {
  if ((in.held & 0x0803'C100U) != 0 || (in.pressed & 0x3800U) != 0) return true;
  if (in.zero != 0.0F) return true;
  const float m = in.magnitude;
  // Written as a negated range so that NaN is refused too. Zero is tested apart because it is
  // valid, while tiny subnormal values are not.
  if (!(m >= 0.0F && m <= 1.0F) || (m != 0.0F && subnormal(m))) return true;
  if ((in.pose_bits & 0xD0U) != 0 || in.pose_hold != 0) return true;
  if ((in.code_flags & 0x400U) != 0 || in.code_hold != 0) return true;
  constexpr std::array<std::int32_t, 11> kStates = {0, 17, 18, 19, 20, 91, 92, 95, 96, 97, 98};
  if (std::ranges::find(kStates, in.motion_state) == kStates.end()) return true;
  // A negative index is the only value let through.
  if (in.link_index >= 0) return true;
  if (!std::isfinite(in.move_time) || in.move_time < 0.0F) return true;
  return !(in.dt > 0.0F) || !std::isfinite(in.dt) || subnormal(in.dt);
}

// The counterpart of refuses_code for motion_request. Both are pure checks, so a refusal changes
// no state.
bool refuses_request(const MotionRequestInput& in) {
  const std::int32_t s = in.motion_state;
  if (s == 8 || s == 35 || s == 37 || s == 137 || s == 143 || (s >= 62 && s <= 78)) return true;
  if (in.link_mode == 2 || in.link_index >= 0) return true;
  if (in.zero != 0.0F) return true;
  const std::int32_t c = in.motion_code;
  if (c != kStand && c != kWalk && c != kRun && c != kButtonA && c != kButtonB) return true;
  // Only zero pushes and zero extra movement pass, so the terms built from them in motion_request
  // add nothing to the displacement.
  if (in.push_x != 0.0F || in.push_z != 0.0F) return true;
  if (in.extra[0] != 0.0F || in.extra[1] != 0.0F || in.extra[2] != 0.0F) return true;
  if ((in.request_flags & 0x18160U) != 0 || in.request_level > 10) return true;
  if ((in.pose_bits & 0x8U) != 0) return true;
  // The fallback height must lie strictly below the player.
  if (in.fallback_y >= in.player_y) return true;
  return std::isnan(in.orientation_y);
}

std::optional<float> wrap(float angle) {
  std::expected<float, std::string> w = pcontact::wrap_angle(angle);
  if (!w) return std::nullopt;
  return *w;
}

// The action code paired with a motion code.
std::optional<std::int32_t> action_for(std::int32_t code) {
  switch (code) {
    case kStand:
      return 0;
    case kWalk:
      return 17;
    case kRun:
      return 19;
    case kButtonA:
      return 92;
    // kButtonB also ends here: it is a valid motion code, but has no action, and move_player turns
    // the empty result into an error.
    default:
      return std::nullopt;
  }
}

}  // namespace

std::array<ps2fpu::Result, 3> scale_vector(const Vec3& v, float k) {
  return {ps2fpu::mul(k, v[0]), ps2fpu::mul(k, v[1]), ps2fpu::mul(k, v[2])};
}

// The order sets the priority: bit 0x200 beats 0x400, and both beat the stick. Buttons and
// standing reset the move time to 0, while walking and running add dt to it.
std::optional<MotionCodeChoice> choose_motion_code(const MotionCodeInput& in) {
  if (refuses_code(in)) return std::nullopt;
  if ((in.held & 0x200U) != 0) return MotionCodeChoice{kButtonA, kButtonA, 0.0F};
  if ((in.held & 0x400U) != 0) return MotionCodeChoice{kButtonB, kButtonB, 0.0F};
  if (in.magnitude <= 0.0F) return MotionCodeChoice{kStand, kStand, 0.0F};
  Exact x;
  const float time = x.add(in.move_time, in.dt);
  if (x.failed) return std::nullopt;
  if (in.magnitude > kRunMagnitude) {
    // The first code is the one asked for, the second the one in effect. Running is asked for at
    // once but takes effect after 0.1 of move time, measured before dt is added: with 0.09 and dt
    // = 0.02 the second code is still walk and the time becomes 0.11, so the next step runs.
    return MotionCodeChoice{kRun, in.move_time >= kRunDelay ? kRun : kWalk, time};
  }
  return MotionCodeChoice{kWalk, kWalk, time};
}

std::optional<MotionRequest> motion_request(const MotionRequestInput& in) {
  if (refuses_request(in)) return std::nullopt;
  Exact x;
  // Adding pi turns the view angle around to the opposite direction.
  const float view = x.add(take(x, libm::atan2f(in.view_x, in.view_z)), kPi);
  const float m = x.mul(in.magnitude, in.input_scale);
  if (x.failed) return std::nullopt;
  // With no stick input the target stays at the current facing, so a resting player does not turn.
  float target = in.facing;
  if (m > 0.0F) {
    // The stick angle is relative to the view. The sum can leave the normal angle range, so it is
    // wrapped before use.
    const float turned = x.add(in.stick_angle, view);
    if (x.failed) return std::nullopt;
    const std::optional<float> w = wrap(turned);
    if (!w) return std::nullopt;
    target = *w;
  }
  const std::array<ps2fpu::Result, 3> extra = scale_vector(in.extra, in.dt);
  if (!extra[0] || !extra[1] || !extra[2]) return std::nullopt;
  const float px = x.add(x.mul(in.push_x, in.dt), *extra[0]);
  const float pz = x.add(x.mul(in.push_z, in.dt), *extra[2]);
  // The limit is one and a half times a full-speed step: max_speed = 4 and dt = 0.5 give 3.
  const float lim = x.mul(x.mul(in.max_speed, in.dt), 1.5F);
  const float ey = *extra[1];
  // Vertical movement is kept between 0 and lim, so a request never points downwards.
  const float vy = ey < 0.0F ? 0.0F : (ey > lim ? lim : ey);
  const float speed = x.mul(x.mul(x.mul(m, in.max_speed), in.dt), in.speed_scale);
  // Sine goes to x and cosine to z, so angle 0 faces +z. turn_toward passes its atan2 arguments in
  // the matching order.
  const float dx = x.add(x.mul(speed, take(x, libm::sinf(target))), px);
  const float dz = x.add(x.mul(speed, take(x, libm::cosf(target))), pz);
  if (x.failed) return std::nullopt;
  // Each axis is clamped on its own, so a diagonal request may be longer than lim. The returned
  // speed is not clamped.
  const auto clamp = [lim](float v) { return v < -lim ? -lim : (lim < v ? lim : v); };
  return MotionRequest{view, target, {clamp(dx), vy, clamp(dz)}, speed};
}

// Turns from the current heading towards the target by at most turn_rate * dt * 5 pi. With heading
// 0, target 1, rate 1 and dt = 1/60 the limit is about 0.262, so the result is 0.262; a target of
// 0.2 would be reached exactly.
std::optional<float> turn_toward(const FacingInput& in) {
  Exact x;
  const float a = take(x, libm::atan2f(in.row2_x, in.row2_z));
  const float m = x.mul(in.turn_rate, x.mul(in.dt, kFivePi));
  const float diff = x.add(-a, in.target);
  if (x.failed) return std::nullopt;
  // The difference is wrapped before its sign chooses the turning direction; otherwise headings on
  // either side of the wrap point would look almost a full turn apart.
  const std::optional<float> d = wrap(diff);
  if (!d) return std::nullopt;
  float out = in.target;
  if (*d > m) {
    out = x.add(a, m);
  } else if (*d < -m) {
    out = x.add(a, -m);
  }
  if (x.failed) return std::nullopt;
  return out;
}

// Runs one step in a fixed order: the stick gives the motion code, the code gives the requested
// displacement, the collision step turns that into a new position, and the facing follows. Each
// stage needs the result of the one before, and each reports its own error type.
std::expected<MoveStepResult, MoveStepError> move_player(PlayerMoveState& p, CollisionWorld& world,
                                                         std::uint32_t held,
                                                         std::uint32_t pressed) {
  const StickTable& pad = p.pad_table;
  const auto index = [&pad](std::uint32_t nibble) {
    // Only four bits are used, so the table lookup stays within 16 entries. The index found must
    // be 0 to 6, which keeps the row below 49.
    const std::int32_t i = pad.direction_index[nibble & 15U];
    ZEF_ASSERT(i >= 0 && i <= 6, "stick direction index " + std::to_string(i));
    return static_cast<std::size_t>(i);
  };
  // Bits 4 to 7 choose the group of seven and bits 0 to 3 the entry in it: indices 1 and 4 give
  // row 11.
  const std::size_t row = 7 * index(held >> 4) + index(held);
  const float angle = pad.angles[row];
  const float magnitude = pad.magnitudes[row];

  const std::optional<MotionCodeChoice> code =
      choose_motion_code({held, pressed, magnitude, 0.0F, p.code_flags, p.code_hold, p.motion_state,
                          p.link_index, p.move_time, p.dt, p.pose_bits, p.pose_hold});
  if (!code) return std::unexpected(UnsupportedMotionCode{});

  const Mat3& o = p.orientation;
  const std::optional<MotionRequest> request = motion_request({p.view_x,
                                                               p.view_z,
                                                               angle,
                                                               magnitude,
                                                               0.0F,
                                                               code->code,
                                                               p.motion_state,
                                                               p.facing,
                                                               p.max_speed,
                                                               p.speed_scale,
                                                               p.input_scale,
                                                               0.0F,
                                                               0.0F,
                                                               {0.0F, 0.0F, 0.0F},
                                                               p.request_flags,
                                                               p.request_level,
                                                               p.position[1],
                                                               o[7],
                                                               p.link_mode,
                                                               p.link_index,
                                                               p.dt,
                                                               p.fallback_y,
                                                               p.pose_bits});
  if (!request) return std::unexpected(UnsupportedMotionRequest{});

  // Works on a local copy of the ground state, so p gets back only the fields stored below.
  GroundContact contact;
  contact.standing = p.standing;
  contact.rest_y = p.rest_y;
  contact.flags = p.ground_flags;
  contact.state = p.ground_state;
  contact.body_y = p.position[1];
  const Outcome<MoveBodyResult> body = move_body(
      world,
      {o, p.centre_offset, p.offset_flags, p.position, request->displacement, request->speed,
       p.radius, p.reach, p.request_flags, p.motion_state, p.dt, p.fallback_y},
      contact);
  if (!body) return std::unexpected(UnsupportedCollision{std::string(body.error())});

  // These two entries hold the sine and cosine of the facing times the scale, as written at the
  // end of the previous step. A positive scale cancels out in atan2.
  const std::optional<float> facing = turn_toward({o[6], o[8], request->target, p.turn_rate, p.dt});
  if (!facing) return std::unexpected(UnsupportedMotionRequest{});

  // This function first writes to p here, after the collision and turning results are known to be
  // valid.
  p.facing = *facing;
  p.position = body->position;
  p.rest_y = contact.rest_y;
  p.ground_flags = contact.flags;
  // The standing node is replaced only on a positive ground code with a node found; otherwise the
  // old one carries over to the next step.
  if (body->ground_code > 0 && contact.ground) p.standing = contact.ground;
  p.move_time = code->move_time;
  p.motion_code = code->second;

  // The action follows the code asked for, not the one in effect: at the start of a run the motion
  // code is still 8 while the action is already 19.
  const std::optional<std::int32_t> action = action_for(code->code);
  if (!action) {
    return std::unexpected("interim action map has no observed pair for code " +
                           std::to_string(code->code));
  }
  p.action_code = *action;

  Exact x;
  const float sn = take(x, libm::sinf(p.facing));
  const float cs = take(x, libm::cosf(p.facing));
  const float a = x.mul(cs, p.scale);
  const float b = x.mul(-sn, p.scale);
  const float e = x.mul(sn, p.scale);
  if (x.failed) return std::unexpected(UnsupportedNumericDomain{});
  // A turn about y with uniform scale. Facing 0 gives the scale on the diagonal and zeros
  // elsewhere. The layout must match the entries turn_toward is given.
  p.orientation = {a, 0.0F, b, 0.0F, p.scale, 0.0F, e, 0.0F, a};

  return MoveStepResult{code->second, *action, body->ground_code, body->sweep_outcome};
}

}  // namespace zef::core::player_collision
