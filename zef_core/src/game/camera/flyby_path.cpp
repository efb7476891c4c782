// The fly-by camera's path: the pair of nearest unvisited transmitters, the
// view turn toward the nearer one's angles, the travel toward the next one,
// and the aim point ahead of the camera.

#include <algorithm>
#include <cmath>
#include <string>

#include "exact.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/flyby.hpp"
#include "zef/core/game/camera/geometry.hpp"
#include "zef/core/game/camera/pose.hpp"
#include "zef/core/game/collision/item_sweep.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/enemies/segment_hit.hpp"

namespace zef::core::flyby {

namespace {

using camera::detail::Exact;

// Start value of both minima in choose_transmitters, and so also a range limit: a transmitter
// 100000 units away or farther is not picked.
constexpr float kFar = 100000.0F;
// Units per vertical blank, so a frame of 2 blanks travels 0.4. kTurnDistanceFactor is its
// inverse: distance times 5 is the number of blanks the trip takes.
constexpr float kTravelPerBlank = 0.2F;
constexpr float kTurnDistanceFactor = 5.0F;
constexpr float kSplit = 0.5F;
// Angles are in radians and speeds in radians per blank: this cap is 0.6 degrees and kSpeedStep is
// 0.05 degrees.
constexpr float kMaxYawSpeed = 0.010471976F;
constexpr float kSpeedStep = 0.0008726647F;  // also the travel turn-rate change
constexpr float kMaxPitchSpeed = 0.006283186F;
constexpr float kPitchSpeedStep = 0.0005235988F;
constexpr float kMaxTurnRate = 0.008726647F;
// Floor for the horizontal distance in pitch_to; it keeps atan2 away from two zero arguments when
// both points coincide.
constexpr float kMinFlat = 0.001F;
constexpr float kPi = 3.1415927F;
constexpr float kTwoPi = 6.2831855F;

std::unexpected<std::string> domain() {
  return std::unexpected(errors::numeric_domain());
}

float abs(float v) {
  return collision::detail::abs(v);
}

// Entry `index` of the level's transmitters; the indices come from outside
// (the attract sequence, an earlier level), so one past the list is an error.
std::expected<const Transmitter*, std::string> entry(std::span<const Transmitter> list,
                                                     std::int32_t index) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
    return std::unexpected(std::string(kStaleIndex));
  }
  return &list[static_cast<std::size_t>(index)];
}

Mat3 upper_left(const Mat4& m) {
  return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

// (0, 0, length) turned by the rotation of (pitch, yaw, roll).
std::expected<Vec3, std::string> ahead(float pitch, float yaw, float roll, float length) {
  const std::expected<Mat4, std::string> r = enemy_ai::rotation_matrix(pitch, yaw, roll);
  if (!r) return std::unexpected(r.error());
  const collision::Outcome<Vec3> v =
      player_collision::rotate_vector({0, 0, length}, upper_left(*r));
  if (!v) return domain();
  return *v;
}

// A nonzero word_02 marks a transmitter still to be visited; choose_transmitters clears it to
// retire one. Entries with flag 0 belong to the player camera's choice in follow.cpp, so the two
// cameras draw on separate sets.
bool is_candidate(const Transmitter& t) {
  return t.flag == 1 && t.word_02 != 0;
}

// With the direction at 0, later calls of turn_yaw copy target_yaw straight away, until
// choose_transmitters sets a direction again.
void arrive(FlyBy& fly) {
  fly.yaw = fly.target_yaw;
  fly.turn_direction = 0;
}

// Turns the yaw by t in the current direction and stops on the target once it is passed. The new
// yaw may have wrapped, so passing can't be told by one comparison; yaw_history catches the cases
// in which the view swings about 0.
StepError turn_yaw(FlyBy& fly, float t) {
  const float old = fly.yaw;
  if (fly.turn_direction > 0) {
    if (old == fly.target_yaw) {
      arrive(fly);
    } else {
      const ps2fpu::Result sum = ps2fpu::add(old, t);
      if (!sum) return errors::numeric_domain();
      const std::expected<float, std::string> y = wrap_angle(*sum);
      if (!y) return y.error();
      fly.yaw = *y;
      // A rising yaw that comes back smaller has wrapped: if 3.1 + 0.1 becomes -3.083, a target of
      // -3.1 has been passed and one of -3.0 has not. Without a wrap the gap must also be below
      // pi: at 0.6 a target of 0.5 is passed, but one of -3 still lies ahead, beyond the wrap.
      const bool done = *y < old ? (fly.target_yaw > old || fly.target_yaw <= *y)
                                 : (*y >= fly.target_yaw && *y - fly.target_yaw < kPi);
      if (done) arrive(fly);
    }
  } else if (fly.turn_direction < 0) {
    if (old == fly.target_yaw) {
      arrive(fly);
    } else {
      const ps2fpu::Result sum = ps2fpu::add(old, -t);
      if (!sum) return errors::numeric_domain();
      const std::expected<float, std::string> y = wrap_angle(*sum);
      if (!y) return y.error();
      fly.yaw = *y;
      // The mirror image for a falling yaw: coming back larger means that it wrapped.
      const bool done = *y > old ? (old > fly.target_yaw || fly.target_yaw >= *y)
                                 : (fly.target_yaw >= *y && fly.target_yaw - *y < kPi);
      if (done) arrive(fly);
    }
  } else {
    arrive(fly);
  }
  const auto& h = fly.yaw_history;
  // path_step has pushed the yaw before this turn into h[0], so h[1] is the one before that. Signs
  // such as 0.02, -0.01, 0.01 mean the view is swinging about 0, and it is snapped to the target.
  if ((fly.yaw > 0.0F && h[1] > 0.0F && h[0] < 0.0F) ||
      (fly.yaw < 0.0F && h[1] < 0.0F && h[0] > 0.0F)) {
    arrive(fly);
  }
  return std::nullopt;
}

// The rate moved one step toward 0.
float slowed(Exact& e, float rate) {
  if (rate > 0.0F) return e.sub(rate, kSpeedStep);
  if (rate < 0.0F) return e.add(rate, kSpeedStep);
  return rate;
}

// Steers the direction of travel towards next_pitch and next_yaw, then moves the position by s
// along it. The rates change by one kSpeedStep per call whatever n is, while the angles move by n
// times the rate. Neither angle is clamped to its goal; overshoot is damped by slowing the rate.
StepError travel(FlyBy& fly, std::int32_t n, float s) {
  Exact e;
  const float nf = static_cast<float>(n);
  // Pitch of travel.
  float m = fly.motion_pitch;
  float rate = fly.motion_pitch_rate;
  const float p = fly.next_pitch;
  if (p > m) {
    // The cap is tested before the step, so the rate can end up to one step above it.
    if (rate < kMaxTurnRate) rate = e.add(rate, kSpeedStep);
    m = e.add(m, e.mul(nf, rate));
    // On reaching the goal the step just added is taken back: with a goal of 0.1, m at 0.099, a
    // rate of 0.0005 and n = 1, the rate becomes 0.00137, m becomes 0.10037 and the rate returns
    // to 0.0005.
    if (m >= p) rate = slowed(e, rate);
  } else if (p < m) {
    if (rate > -kMaxTurnRate) rate = e.sub(rate, kSpeedStep);
    m = e.add(m, e.mul(nf, rate));
    if (p >= m) rate = slowed(e, rate);
  } else {
    rate = slowed(e, rate);
  }
  if (e.failed) return errors::numeric_domain();
  fly.motion_pitch = m;
  fly.motion_pitch_rate = rate;

  // Yaw of travel.
  const ps2fpu::Result gap = ps2fpu::add(fly.next_yaw, -fly.motion_yaw);
  if (!gap) return errors::numeric_domain();
  const std::expected<float, std::string> d = wrap_angle(*gap);
  if (!d) return d.error();
  float yr = fly.motion_yaw_rate;
  // The yaw turns by the rate of the previous call, unlike the pitch, which already uses the new
  // one. x also tells whether this turn covers the whole gap, in which case the rate is slowed.
  const float x = e.mul(nf, yr);
  bool slow = false;
  if (*d > 0.0F) {
    if (yr < kMaxTurnRate) yr = e.add(yr, kSpeedStep);
    slow = x >= 0.0F && x >= *d;
  } else if (*d < 0.0F) {
    if (yr > -kMaxTurnRate) yr = e.sub(yr, kSpeedStep);
    slow = x <= 0.0F && x <= *d;
  } else {
    slow = true;
  }
  if (slow) yr = slowed(e, yr);
  const float turned = e.add(fly.motion_yaw, x);
  if (e.failed) return errors::numeric_domain();
  const std::expected<float, std::string> my = wrap_angle(turned);
  if (!my) return my.error();
  fly.motion_yaw_rate = yr;
  fly.motion_yaw = *my;

  // The step is taken along motion_yaw plus half a turn: a motion_yaw of 0 moves the camera along
  // yaw pi. The pitch is used as it is, and roll is 0 because it must not bend the path.
  const ps2fpu::Result back = ps2fpu::add(fly.motion_yaw, kPi);
  if (!back) return errors::numeric_domain();
  const std::expected<float, std::string> back_yaw = wrap_angle(*back);
  if (!back_yaw) return back_yaw.error();
  const std::expected<Vec3, std::string> step = ahead(fly.motion_pitch, *back_yaw, 0.0F, s);
  if (!step) return step.error();
  Exact a;
  const Vec3 moved{a.add(fly.position[0], (*step)[0]), a.add(fly.position[1], (*step)[1]),
                   a.add(fly.position[2], (*step)[2])};
  if (a.failed) return errors::numeric_domain();
  fly.position = moved;
  return std::nullopt;
}

// Both angles are worked out before either is stored, so a failure keeps the old pair together.
StepError set_next_angles(FlyBy& fly, const Transmitter& next) {
  const std::expected<float, std::string> pitch = pitch_to(fly.position, next.pos);
  if (!pitch) return pitch.error();
  const std::expected<float, std::string> yaw = enemy_ai::heading_to(fly.position, next.pos);
  if (!yaw) return yaw.error();
  fly.next_pitch = *pitch;
  fly.next_yaw = *yaw;
  return std::nullopt;
}

}  // namespace

// Moves current by at most one step towards target, with the target capped at maximum. For a
// target of 0.02, a maximum of 0.0105, a current of 0 and a step of 0.0009 the answer is 0.0009. A
// gap smaller than the step lands exactly on the goal, and a current above the maximum comes down
// step by step.
std::expected<float, std::string> approach_rate(float target, float current, float maximum,
                                                float step) {
  Exact e;
  const float r = target >= maximum ? maximum : target;
  const float gap = e.sub(r, current);
  if (e.failed) return domain();
  if (abs(gap) < step) return r;
  const float next = current < r ? e.add(current, step) : e.sub(current, step);
  return camera::detail::checked(e, next);
}

std::expected<float, std::string> wrap_angle(float angle) {
  return camera::fix_angle(angle);
}

std::expected<float, std::string> distance(const Vec3& a, const Vec3& b) {
  Exact e;
  const float dx = e.sub(a[0], b[0]);
  const float dy = e.sub(a[1], b[1]);
  const float dz = e.sub(a[2], b[2]);
  // The order of the additions decides the last bits of the result, so keep x, y, z.
  const float s = e.add(e.add(e.mul(dx, dx), e.mul(dy, dy)), e.mul(dz, dz));
  if (e.failed || s < 0.0F) return domain();
  return std::sqrt(s);
}

std::expected<float, std::string> pitch_to(const Vec3& from, const Vec3& to) {
  Exact e;
  const float dx = e.sub(from[0], to[0]);
  const float dy = e.sub(from[1], to[1]);
  const float dz = e.sub(from[2], to[2]);
  const float s = e.add(e.mul(dx, dx), e.mul(dz, dz));
  if (e.failed || s < 0.0F) return domain();
  const float h = std::sqrt(s);
  const float a = e.atan2(abs(dy), std::max(kMinFlat, h));
  if (e.failed) return domain();
  return enemy_ai::FixAngle(dy < 0.0F ? a : -a);
}

// Finds the nearest and second nearest unvisited transmitters, takes the view angles from the one
// whose half of the segment the camera is on, and sets the turn direction and speeds. It writes
// near_index and next_index during the search, so an error later on leaves the new pair in place.
StepError choose_transmitters(FlyBy& fly, std::span<Transmitter> transmitters, std::int32_t n) {
  const std::int32_t a0 = fly.near_index;
  const std::int32_t v0 = fly.view_target_index;
  float best = kFar;
  float second = kFar;
  std::int32_t best_index = a0;
  int updates = 0;
  for (std::size_t i = 0; i < transmitters.size(); ++i) {
    const Transmitter& t = transmitters[i];
    if (!is_candidate(t)) continue;
    const std::expected<float, std::string> d = distance(fly.position, t.pos);
    if (!d) return d.error();
    const auto index = static_cast<std::int32_t>(i);
    // The old nearest moves down to second place. Distances of 30, 10 and 20 for entries 0, 1 and
    // 2 give near 0, then near 1 with next 0, then next 2.
    if (*d < best) {
      fly.next_index = best_index;
      fly.near_index = index;
      second = best;
      best = *d;
      best_index = index;
      ++updates;
    } else if (*d < second) {
      fly.next_index = index;
      second = *d;
      ++updates;
    }
  }
  std::span<const Transmitter> list(transmitters);
  // One update means a single candidate within range, because a second one would always have
  // changed the runner-up. Equal indices are the sign for "no pair" that path_step and
  // aim_motion_at_next test.
  if (updates == 1) {
    fly.next_index = fly.near_index;
    fly.unpaired_frames = wrapping_add(fly.unpaired_frames, n);
    return std::nullopt;
  }
  if (updates > 1) {
    const ps2fpu::Result both = ps2fpu::add(best, second);
    if (!both) return errors::numeric_domain();
    if (*both == 0.0F) {
      fly.unpaired_frames = wrapping_add(fly.unpaired_frames, n);
      return std::nullopt;
    }
    const auto near = entry(list, fly.near_index);
    if (!near) return near.error();
    const auto next = entry(list, fly.next_index);
    if (!next) return next.error();
    const std::expected<enemies::ClosestPoint, std::string> q =
        enemies::closest_point_on_segment(fly.position, (*near)->pos, (*next)->pos);
    if (!q) return q.error();
    const std::expected<float, std::string> along = distance((*near)->pos, q->point);
    if (!along) return along.error();
    const std::expected<float, std::string> span_len = distance((*near)->pos, (*next)->pos);
    if (!span_len) return span_len.error();
    // A pair on one point gives 0/0: no choice, the targets stay.
    std::int32_t chosen = v0;
    if (*span_len != 0.0F) {
      const ps2fpu::Result j = ps2fpu::div(*along, *span_len);
      if (!j) return errors::numeric_domain();
      // With the two 10 apart and the closest point 4 from the near one, the ratio is 0.4 and the
      // near angles hold; at 6 the next one's take over.
      chosen = *j <= kSplit ? fly.near_index : fly.next_index;
      const Transmitter& c = chosen == fly.near_index ? **near : **next;
      fly.target_yaw = c.yaw;
      fly.target_pitch = c.pitch;
      fly.view_target_index = chosen;
    }
    const ps2fpu::Result d = ps2fpu::add(fly.target_yaw, -fly.yaw);
    if (!d) return errors::numeric_domain();
    float diff = *d;
    // Picks the shorter way round: a difference of -4 turns up through the wrap, -1 turns down, 1
    // turns up and 4 turns down. A difference of 0 gets 1, and turn_yaw then arrives at once.
    if (diff < -kPi) {
      fly.turn_direction = 1;
    } else if (diff < 0.0F) {
      fly.turn_direction = -1;
    } else if (diff < kPi) {
      fly.turn_direction = 1;
    } else {
      fly.turn_direction = -1;
    }
    // Speeds are worked out only when the view target changes; in between, the stored ones carry
    // on.
    if (chosen != v0) {
      const auto c = entry(list, chosen);
      if (!c) return c.error();
      Exact e;
      const std::expected<float, std::string> far = distance(fly.position, (*c)->pos);
      if (!far) return far.error();
      // The blanks needed to reach the target at 0.2 per blank, so the turn lasts about as long as
      // the trip: 100 units give 500 blanks, and a turn of 1 radian gets a goal of 0.002 per
      // blank.
      float r = e.mul(*far, kTurnDistanceFactor);
      if (e.failed) return errors::numeric_domain();
      if (r == 0.0F) {
        fly.yaw_speed = fly.pitch_speed = fly.prev_yaw_speed = fly.prev_pitch_speed = 0.0F;
      } else {
        if (diff > kPi) diff = e.sub(kTwoPi, diff);
        // Close to the target the count would fall below 1 and inflate the speeds, so it is held
        // at 1.
        r = std::max(1.0F, r);
        const float yaw_goal = abs(e.div(diff, r));
        const float pitch_goal = abs(e.div(e.sub(fly.target_pitch, fly.view_pitch), r));
        if (e.failed) return errors::numeric_domain();
        const auto ys = approach_rate(yaw_goal, fly.prev_yaw_speed, kMaxYawSpeed, kSpeedStep);
        if (!ys) return ys.error();
        const auto ps =
            approach_rate(pitch_goal, fly.prev_pitch_speed, kMaxPitchSpeed, kPitchSpeedStep);
        if (!ps) return ps.error();
        fly.yaw_speed = fly.prev_yaw_speed = *ys;
        fly.pitch_speed = fly.prev_pitch_speed = *ps;
      }
    }
  }
  // When the transmitter that was nearest on entry has become the second nearest, the camera has
  // passed it. Clearing its word_02 in the level's own list keeps the camera from turning back to
  // it.
  if (a0 >= 0 && fly.next_index == a0 && static_cast<std::size_t>(a0) < transmitters.size()) {
    transmitters[static_cast<std::size_t>(a0)].word_02 = 0;
  }
  return std::nullopt;
}

StepError aim_motion_at_next(FlyBy& fly, std::span<const Transmitter> transmitters) {
  if (fly.next_index == fly.near_index) return std::nullopt;
  const auto next = entry(transmitters, fly.next_index);
  if (!next) return next.error();
  return set_next_angles(fly, **next);
}

StepError update_aim_point(FlyBy& fly) {
  const std::expected<Vec3, std::string> v = ahead(fly.pitch, fly.yaw, fly.roll, fly.aim_distance);
  if (!v) return v.error();
  Exact e;
  const Vec3& p = fly.position;
  const Vec3 aim{e.add(p[0], (*v)[0]), e.add(p[1], (*v)[1]), e.add(p[2], (*v)[2])};
  // The offset is normalised and scaled again rather than used directly, which fixes its length at
  // aim_distance; the rounding of these extra steps is part of the result.
  Vec3 u{e.sub(aim[0], p[0]), e.sub(aim[1], p[1]), e.sub(aim[2], p[2])};
  if (e.failed) return errors::numeric_domain();
  if (auto len = critter_ai::normalize_vec3(u); !len) return len.error();
  const float k = fly.aim_distance;
  const Vec3 out{e.add(p[0], e.mul(u[0], k)), e.add(p[1], e.mul(u[1], k)),
                 e.add(p[2], e.mul(u[2], k))};
  if (e.failed) return errors::numeric_domain();
  fly.aim_point = out;
  return std::nullopt;
}

StepError orient_to_aim(FlyBy& fly) {
  Exact e;
  const Vec3 d{e.sub(fly.aim_point[0], fly.position[0]), e.sub(fly.aim_point[1], fly.position[1]),
               e.sub(fly.aim_point[2], fly.position[2])};
  if (e.failed) return errors::numeric_domain();
  // A scratch record: set_cam_basis stores the axes in it and they are read back as right, up and
  // forward, the order in which publish_camera writes them.
  CamRecord cam;
  if (StepError err = camera::set_cam_basis(cam, d)) return err;
  fly.orientation = {record::read_vec3(cam, cam_field::kRight),
                     record::read_vec3(cam, cam_field::kUp),
                     record::read_vec3(cam, cam_field::kForward)};
  return std::nullopt;
}

// Advances the camera by n blanks: choose the targets, turn the yaw, travel, turn the pitch, then
// place the aim point. Each stage reads what the earlier ones stored, so the order can't change.
StepError path_step(FlyBy& fly, std::span<Transmitter> transmitters, std::int32_t n) {
  if (fly.start_frames < 2) return std::nullopt;
  const ps2fpu::Result s = ps2fpu::mul(static_cast<float>(n), kTravelPerBlank);
  if (!s) return errors::numeric_domain();
  // Must come before turn_yaw, which compares the new yaw with these older values.
  fly.yaw_history = {fly.yaw, fly.yaw_history[0], fly.yaw_history[1]};
  if (StepError err = choose_transmitters(fly, transmitters, n)) return err;
  const ps2fpu::Result t = ps2fpu::mul(fly.yaw_speed, static_cast<float>(n));
  if (!t) return errors::numeric_domain();
  if (StepError err = turn_yaw(fly, *t)) return err;
  if (fly.near_index != fly.next_index) {
    const auto next = entry(transmitters, fly.next_index);
    if (!next) return next.error();
    if (StepError err = set_next_angles(fly, **next)) return err;
    if (StepError err = travel(fly, n, *s)) return err;
  } else {
    // With a single candidate left, choose_transmitters has already added n, so such a frame
    // counts twice: at n = 1 the limit of 31 in end_test is reached after 16 frames.
    fly.unpaired_frames = wrapping_add(fly.unpaired_frames, n);
  }
  Exact e;
  const float step = e.mul(fly.pitch_speed, static_cast<float>(n));
  const float gap = e.sub(fly.target_pitch, fly.view_pitch);
  if (e.failed) return errors::numeric_domain();
  // Both branches stop at the target. A gap of 0 takes the second one, where the step down is
  // undone by the clamp.
  if (gap > 0.0F) {
    fly.view_pitch = e.add(fly.view_pitch, step);
    if (fly.view_pitch >= fly.target_pitch) fly.view_pitch = fly.target_pitch;
  } else {
    fly.view_pitch = e.sub(fly.view_pitch, step);
    if (fly.target_pitch >= fly.view_pitch) fly.view_pitch = fly.target_pitch;
  }
  if (e.failed) return errors::numeric_domain();
  fly.pitch = fly.view_pitch;
  return update_aim_point(fly);
}

}  // namespace zef::core::flyby
