/*
 * Turns a camera record's yaw, pitch, focus and distance into an eye point, basis rows and view
 * settings. update_pose drives the sequence: direction, shake, eye, basis, then apply_cam, which
 * loads the view and field of view. The camera record carries results between these steps, so
 * their order matters. An error returns at once, leaving whatever was already written to the
 * record or state.
 */
#include "zef/core/game/camera/pose.hpp"

#include "exact.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/critters/critter_math.hpp"
#include "zef/core/game/enemies/enemy_angles.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;
using detail::Exact;
namespace cf = cam_field;

// Radians per shake frame.
constexpr float kShakeStep = bits(0x3F29C920);
// 1 / pi.
constexpr float kInvPi = bits(0x3EA2F983);
// Horizontal length squared below which the basis uses a vertical reference.
constexpr float kVerticalLimit = bits(0x38D1B717);
// Length below which set_cam_basis gives up on the direction and uses the world axes.
constexpr float kShortDirection = 0.001F;

void write_row(CamRecord& cam, std::size_t offset, const Vec3& v) {
  record::write_vec3(cam, offset, v);
}

// angle x 180 x (1 / pi), two products.
float degrees(Exact& e, float angle) { return e.mul(e.mul(angle, 180.0F), kInvPi); }

}  // namespace

// Shifts the focus, the eye or both around a horizontal circle whose angle follows frames_left.
// Pause or help freezes the counters as well as the motion. The call that takes frames_left below
// zero clears active but carries on, so it can still apply an offset.
StepError apply_shake(Shake& shake, std::int32_t paused, std::int32_t help, std::int32_t elapsed,
                      Vec3& eye, Vec3& focus) {
  if (paused != 0 || help != 0 || shake.active == 0) return std::nullopt;
  shake.frames_left = wrapping_sub(shake.frames_left, elapsed);
  if (shake.frames_left < 0) {
    shake.active = 0;
    shake.level = 0;
  }
  const std::int32_t delay = wrapping_sub(shake.delay, elapsed);
  shake.delay = delay < 1 ? 0 : delay;
  // Tests the unclamped delay: 3 less 1 elapsed leaves 2 and returns, while 1 less 1 gives 0 and
  // shakes in this same call. frames_left has already been counted down either way.
  if (delay >= 1 || shake.mode < 0 || shake.mode > 2) return std::nullopt;

  Exact e;
  const float turned = e.mul(static_cast<float>(shake.frames_left), kShakeStep);
  if (e.failed) return errors::numeric_domain();
  const std::expected<float, std::string> angle = enemy_ai::FixAngle(turned);
  if (!angle) return angle.error();
  const float c = e.cos(*angle);
  const float s = e.sin(*angle);
  const float u = e.mul(c, shake.amplitude);
  const float v = e.mul(s, shake.amplitude);
  if (e.failed) return errors::numeric_domain();
  // Mode 0 moves the focus, 1 the eye and 2 both. Each new point is built and tested before it
  // replaces the old one.
  if (shake.mode != 1) {
    const Vec3 moved{e.add(u, focus[0]), focus[1], e.add(v, focus[2])};
    if (e.failed) return errors::numeric_domain();
    focus = moved;
  }
  if (shake.mode != 0) {
    const Vec3 moved{e.add(u, eye[0]), eye[1], e.add(v, eye[2])};
    if (e.failed) return errors::numeric_domain();
    eye = moved;
  }
  return std::nullopt;
}

// Right is the cross product of a reference axis and forward, and up is forward cross right.
// Forward (0, 0, 1) gives right (1, 0, 0) and up (0, 1, 0).
StepError set_cam_basis(CamRecord& cam, const Vec3& direction) {
  Vec3 f = direction;
  const std::expected<float, std::string> length = critter_ai::normalize_vec3(f);
  if (!length) return length.error();
  write_row(cam, cf::kForward, f);
  if (*length < kShortDirection) {
    write_row(cam, cf::kRight, {1.0F, 0.0F, 0.0F});
    write_row(cam, cf::kUp, {0.0F, 1.0F, 0.0F});
    write_row(cam, cf::kForward, {0.0F, 0.0F, 1.0F});
    return std::nullopt;
  }
  Exact e;
  const float h = e.add(e.mul(f[2], f[2]), e.mul(f[0], f[0]));
  if (e.failed) return errors::numeric_domain();
  float g = 0.0F;
  float hh = 1.0F;
  // Near vertical, crossing with the y axis would give a right vector close to zero, so the
  // reference becomes plus or minus z. Straight up and straight down both give right (-1, 0, 0).
  if (h < kVerticalLimit) {
    g = f[1] > 0.0F ? 1.0F : -1.0F;
    hh = 0.0F;
  }
  Vec3 r{e.sub(e.mul(f[2], hh), e.mul(g, f[1])), e.sub(e.mul(g, f[0]), e.mul(0.0F, f[2])),
         e.sub(e.mul(0.0F, f[1]), e.mul(hh, f[0]))};
  if (e.failed) return errors::numeric_domain();
  const std::expected<float, std::string> right_length = critter_ai::normalize_vec3(r);
  if (!right_length) return right_length.error();
  write_row(cam, cf::kRight, r);
  // Forward and right are perpendicular unit vectors here, so up needs no normalizing.
  const Vec3 up{e.sub(e.mul(f[1], r[2]), e.mul(f[2], r[1])),
                e.sub(e.mul(f[2], r[0]), e.mul(f[0], r[2])),
                e.sub(e.mul(f[0], r[1]), e.mul(f[1], r[0]))};
  if (e.failed) return errors::numeric_domain();
  write_row(cam, cf::kUp, up);
  return std::nullopt;
}

// Also changes the matrix passed in: the fourth float of each 16-byte row is set to 0, 0, 0, 1
// before the vectors are copied to the view.
void set_view_matrix(CameraState& state, ByteRecord& matrix) {
  matrix.set_f32(12, 0.0F);
  matrix.set_f32(28, 0.0F);
  matrix.set_f32(44, 0.0F);
  matrix.set_f32(60, 1.0F);
  CameraView& view = state.view;
  view.eye = record::read_vec3(matrix, cf::kEye);
  view.look = record::read_vec3(matrix, cf::kForward);
  view.right = record::read_vec3(matrix, cf::kRight);
  view.up = record::read_vec3(matrix, cf::kUp);
  view.forward = view.look;
  view.orientation_dirty = 1;
}

// The sign of angle picks the ratio used for the vertical angle: positive uses view_height over
// height times 0.75, otherwise height over width. For angle -pi/2 in a 640 by 480 window, the
// ratio 0.75 gives fov_v of about 1.287 radians. fov_degrees keeps the sign, while fov_h does not.
StepError set_fov(CameraState& state, float angle) {
  CameraView& view = state.view;
  const Window& window = state.window;
  view.projection_dirty = 1;
  Exact e;
  float fov_h = 0.0F;
  float fov_v = 0.0F;
  if (angle > 0.0F) {
    const float r = e.mul(e.div(window.view_height, static_cast<float>(window.height)), 0.75F);
    const float t = e.tan(e.mul(angle, 0.5F));
    const float a = e.atan(e.mul(t, r));
    fov_h = angle;
    fov_v = e.add(a, a);
  } else {
    const float r = e.div(static_cast<float>(window.height), static_cast<float>(window.width));
    const float t = e.tan(e.mul(-angle, 0.5F));
    const float a = e.atan(e.mul(r, t));
    fov_h = -angle;
    fov_v = e.add(a, a);
  }
  if (e.failed) return errors::numeric_domain();
  view.fov_h = fov_h;
  view.fov_v = fov_v;
  const float deg = degrees(e, angle);
  if (e.failed) return errors::numeric_domain();
  view.fov_degrees = deg;
  view.aspect_scale = 1.0F;
  return std::nullopt;
}

StepError apply_cam(CameraState& state, CamRecord& cam) {
  set_view_matrix(state, cam);
  const float angle = cam.f32_at(cf::kFov);
  // Must come before the aspect step, because set_fov resets aspect_scale to 1. A kAspect of 2
  // then gives 0.5; zero or less keeps 1.
  if (StepError err = set_fov(state, angle)) return err;
  const float divisor = cam.f32_at(cf::kAspect);
  if (divisor > 0.0F) {
    Exact e;
    const float deg = degrees(e, angle);
    const float scale = e.div(1.0F, divisor);
    if (e.failed) return errors::numeric_domain();
    state.view.fov_degrees = deg;
    state.view.aspect_scale = scale;
  }
  return std::nullopt;
}

// Turns +z by yaw first, then pitches the turned vector; both angles are negated for the helpers.
std::expected<Vec3, std::string> direction_of(float yaw, float pitch) {
  const std::expected<Vec3, std::string> flat = critter_ai::rotate_y(-yaw, {0.0F, 0.0F, 1.0F});
  if (!flat) return flat;
  return critter_ai::pitch_vector(-pitch, *flat);
}

StepError update_pose(CameraState& state, const PlayerCamInput& input, CamRecord& cam) {
  const std::expected<Vec3, std::string> d =
      direction_of(cam.f32_at(cf::kYaw), cam.f32_at(cf::kPitch));
  if (!d) return d.error();
  write_row(cam, cf::kDirection, *d);

  Vec3 eye = record::read_vec3(cam, cf::kEye);
  Vec3 focus = record::read_vec3(cam, cf::kFocus);
  if (StepError err =
          apply_shake(state.shake, input.paused, input.help, input.vb_elapsed, eye, focus)) {
    return err;
  }
  // The record keeps the shaken focus, not the one it held on entry.
  write_row(cam, cf::kFocus, focus);

  Exact e;
  const float nd = -cam.f32_at(cf::kDistance);
  // Places the eye behind the focus along the direction: focus at the origin, direction (0, 0, 1)
  // and distance 10 give (0, 0, -10). This replaces the eye that went through apply_shake, so only
  // a focus shift carries over.
  eye = {e.add(focus[0], e.mul((*d)[0], nd)), e.add(focus[1], e.mul((*d)[1], nd)),
         e.add(focus[2], e.mul(nd, (*d)[2]))};
  if (e.failed) return errors::numeric_domain();
  write_row(cam, cf::kEye, eye);
  if (StepError err = set_cam_basis(cam, *d)) return err;

  // Reads back the rows set_cam_basis has just written, so it has to follow that call.
  state.pose_rows = PoseRows{record::read_vec3(cam, cf::kRight), record::read_vec3(cam, cf::kUp),
                             record::read_vec3(cam, cf::kForward), eye};
  state.eye_point = eye;
  state.focus_point = focus;
  return apply_cam(state, cam);
}

}  // namespace zef::core::camera
