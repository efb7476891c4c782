/*
 * Converts points between world and screen space and derives the players' middle point, the screen
 * margins and the frustum's side planes from the camera. project_point and unproject_point undo
 * each other; both rebuild the dirty parts of the view first, so they need it mutable.
 * players_centre passes through both when it measures in screen space. get_screen_pos is a
 * separate path that reads the pose rows and view angles from const state, and it fails until a
 * pose and both angles are set. Rounding and domain errors collect in an Exact, whose failed flag
 * is tested before a result is returned.
 */
#include "zef/core/game/camera/screen.hpp"

#include <algorithm>

#include "exact.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/camera/view.hpp"
#include "zef/core/game/critters/critter_math.hpp"

namespace zef::core::camera {

namespace {

using detail::at;
using detail::Exact;

// Start value of an inverted box: the first point widened into it replaces both ends. If no point
// arrives, the ends cancel and the middle is 0.
constexpr float kFar = 1e20F;
constexpr float kNearestDepth = 3.0F;
constexpr float kHalfScreenWidth = 320.0F;
constexpr float kScreenTop = 64.0F;
constexpr float kScreenLimit = 32767.0F;

// Player record fields.
constexpr std::size_t kPosition = player_field::kTranslation;
// The names cross here: kPosition above is the record's translation field, and the field called
// kPosition in player_field is the second position.
constexpr std::size_t kSecondPosition = player_field::kPosition;
constexpr std::size_t kPlayState = player_field::kPlayState;
constexpr std::size_t kFlags = 2364;
constexpr std::uint8_t kLeftOut = 0x20;

constexpr std::uint32_t kScreenSpace = 1;
constexpr std::uint32_t kPositions = 2;
constexpr std::uint32_t kSecondPositions = 4;

// A zero angle would divide by zero, so get_screen_pos rejects zero angles before calling this.
// The two divisions round separately, so cos / sin could differ in the last bit.
float half_angle_cot(Exact& e, float a) {
  const float half = e.mul(a, 0.5F);
  return e.div(1.0F, e.div(e.sin(half), e.cos(half)));
}

// The centre is 320 across and half the view height below the top edge at 64; a view height of 384
// gives (320, 256).
std::array<float, 2> screen_centre(Exact& e, float view_height) {
  return {kHalfScreenWidth, e.add(e.mul(view_height, 0.5F), kScreenTop)};
}

// Cross product a x b. Swapping the arguments flips the normal, so the order of corners in
// frustum_planes matters.
Vec3 edge_normal(Exact& e, const Vec3& a, const Vec3& b) {
  return {e.add(e.mul(a[1], b[2]), -e.mul(a[2], b[1])),
          e.add(e.mul(a[2], b[0]), -e.mul(a[0], b[2])),
          e.add(e.mul(a[0], b[1]), -e.mul(a[1], b[0]))};
}

// Refreshes the dirty parts of the view.
StepError refresh_dirty(CameraView& view, const Window& window) {
  // Each flag is cleared only after its refresh succeeds, so a failed refresh is tried again on
  // the next call.
  if (view.projection_dirty != 0) {
    if (StepError err = refresh_projection(view, window)) return err;
    view.projection_dirty = 0;
  }
  if (view.orientation_dirty != 0) {
    if (StepError err = refresh_orientation(view, window)) return err;
    view.orientation_dirty = 0;
  }
  return std::nullopt;
}

}  // namespace

std::expected<float, std::string> dot(const Vec3& a, const Vec3& b) {
  Exact e;
  const float r = detail::dot(e, a, b);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return r;
}

std::expected<Vec3, std::string> project_point(CameraView& view, const Window& window,
                                               const Vec3& point) {
  if (StepError err = refresh_dirty(view, window)) return std::unexpected(std::move(*err));
  Exact e;
  const detail::Vec4 s =
      detail::row_times_matrix(e, {point[0], point[1], point[2], 1.0F}, view.world_to_screen);
  // Only a depth of exactly zero is refused here; a negative one is projected like the rest.
  if (e.failed || s[3] == 0.0F) return std::unexpected(errors::numeric_domain());
  const float b = e.recip(s[3]);
  const auto w = static_cast<float>(window.width);
  const auto h = static_cast<float>(window.height);
  // Moves the divided coordinate to the window's middle, then scales it to the output size. With
  // width 640, output width 320, no offset and s[0] * b = 100, x is (320 + 100) * 0.5 = 210.
  const float x = e.mul(e.div(static_cast<float>(window.out_width), w),
                        e.add(e.add(e.mul(w, 0.5F), e.mul(s[0], b)), -window.x_offset));
  const float y = e.mul(e.div(static_cast<float>(window.out_height), h),
                        e.add(e.add(e.mul(b, s[1]), e.mul(h, 0.5F)), -window.y_offset));
  if (e.failed) return std::unexpected(errors::numeric_domain());
  // The third component is the undivided depth, which unproject_point needs to reverse the
  // perspective divide.
  return Vec3{x, y, s[3]};
}

std::expected<Vec3, std::string> unproject_point(CameraView& view, const Window& window,
                                                 const Vec3& screen) {
  if (StepError err = refresh_dirty(view, window)) return std::unexpected(std::move(*err));
  Exact e;
  const auto w = static_cast<float>(window.width);
  const auto h = static_cast<float>(window.height);
  const auto [sx, sy, d] = screen;
  // Reverses the output scaling and centring of project_point: 210 * (640 / 320) - 320 gives back
  // 100.
  const float gx = e.add(
      e.add(e.mul(sx, e.div(w, static_cast<float>(window.out_width))), -e.mul(w, 0.5F)),
      window.x_offset);
  const float gy = e.add(
      e.add(e.mul(e.div(h, static_cast<float>(window.out_height)), sy), -e.mul(h, 0.5F)),
      window.y_offset);
  const Mat4& vp = view.viewport;
  const Mat4& proj = view.projection;
  // Multiplying by the depth undoes the perspective divide; the viewport's offset is removed at
  // the same depth before both scales are divided out.
  const float cx = e.div(e.add(e.mul(gx, d), -e.mul(at(vp, 3, 0), d)),
                         e.mul(at(proj, 0, 0), at(vp, 0, 0)));
  const float cy = e.div(e.add(e.mul(gy, d), -e.mul(at(vp, 3, 1), d)),
                         e.mul(at(proj, 1, 1), at(vp, 1, 1)));
  const detail::Vec4 p = detail::row_times_matrix(e, {cx, cy, d, 1.0F}, view.camera_matrix);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return Vec3{p[0], p[1], p[2]};
}

// Takes the middle of the box around the players, not their average: x values 0, 0 and 10 give 5.
// With kScreenSpace the box is built from projected points and its middle is carried back to the
// world. Both position flags may be set, and then each player widens the box twice.
std::expected<PlayersCentre, std::string> players_centre(CameraState& state,
                                                         std::span<const PlayerRecord, 4> players,
                                                         std::uint32_t flags) {
  Vec3 lo{kFar, kFar, kFar};
  Vec3 hi{-kFar, -kFar, -kFar};
  std::int32_t count = 0;
  auto widen = [&](const Vec3& world) -> StepError {
    Vec3 p = world;
    if ((flags & kScreenSpace) != 0) {
      std::expected<Vec3, std::string> projected = project_point(state.view, state.window, world);
      if (!projected) return std::move(projected.error());
      p = *projected;
    }
    for (std::size_t i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
    return std::nullopt;
  };
  for (const PlayerRecord& player : players) {
    const std::int32_t play_state = player.i32_at(kPlayState);
    if ((play_state != 1 && play_state != 4) || (player.u8_at(kFlags) & kLeftOut) != 0) continue;
    if ((flags & kPositions) != 0) {
      if (StepError err = widen(record::read_vec3(player, kPosition))) {
        return std::unexpected(std::move(*err));
      }
    }
    if ((flags & kSecondPositions) != 0) {
      if (StepError err = widen(record::read_vec3(player, kSecondPosition))) {
        return std::unexpected(std::move(*err));
      }
    }
    // Counts eligible players whichever position flags are set, so `found` says that someone
    // qualified, not that a point was measured.
    ++count;
  }
  Exact e;
  Vec3 centre{};
  for (std::size_t i = 0; i < 3; ++i) centre[i] = e.mul(e.add(hi[i], lo[i]), 0.5F);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  if ((flags & kScreenSpace) != 0) {
    std::expected<Vec3, std::string> world = unproject_point(state.view, state.window, centre);
    if (!world) return std::unexpected(std::move(world.error()));
    centre = *world;
  }
  // The bounds hold three minimums followed by three maximums, in world units, so clamping has to
  // follow the unprojection.
  for (std::size_t i = 0; i < 3; ++i) {
    const float min = state.bounds[i];
    const float max = state.bounds[i + 3];
    if (centre[i] < min) {
      centre[i] = min;
    } else if (centre[i] > max) {
      centre[i] = max;
    }
  }
  return PlayersCentre{.centre = centre, .found = count > 0};
}

// Limits the value to +-32767 before making it whole, so a point far off screen stays at the
// limit.
float whole_screen_coordinate(float v) {
  if (v < -kScreenLimit) return -kScreenLimit;
  if (v > kScreenLimit) return kScreenLimit;
  return static_cast<float>(saturating_cast<std::int32_t>(v));
}

std::expected<std::array<float, 2>, std::string> get_screen_pos(const CameraState& state,
                                                                const Vec3& point) {
  if (!state.pose_rows) return std::unexpected(std::string(kScreenPosBeforePose));
  const CameraView& view = state.view;
  if (view.fov_h == 0.0F || view.fov_v == 0.0F) {
    return std::unexpected(std::string(kScreenPosBeforeAngles));
  }
  const auto& [right, up, forward, eye] = *state.pose_rows;
  const float vh = state.window.view_height;
  Exact e;
  const Vec3 r{e.add(-eye[0], point[0]), e.add(-eye[1], point[1]), e.add(-eye[2], point[2])};
  const float xc = detail::dot(e, r, right);
  const float yc = detail::dot(e, r, up);
  const float zc = detail::dot(e, r, forward);
  const float kx = e.mul(kHalfScreenWidth, half_angle_cot(e, view.fov_h));
  const float ky = e.mul(e.mul(vh, 0.5F), half_angle_cot(e, view.fov_v));
  const auto [ox, oy] = screen_centre(e, vh);
  // Points nearer than 3, or behind the eye, are treated as if at depth 3. This keeps the divisor
  // positive and stops points behind the eye from being mirrored.
  const float inv = e.div(1.0F, std::max(kNearestDepth, zc));
  // For a 90 degree horizontal angle the cotangent is 1 and kx is 320, so xc = 10 at depth 100
  // lands at 0.1 * 320 + 320 = 352.
  const float x = e.add(e.mul(e.mul(inv, xc), kx), ox);
  const float y = e.add(e.mul(e.mul(inv, yc), ky), oy);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return std::array<float, 2>{whole_screen_coordinate(x), whole_screen_coordinate(y)};
}

std::expected<std::array<std::int32_t, 4>, std::string> screen_margins(const CameraState& state) {
  Exact e;
  const float vh = state.window.view_height;
  const auto [ox, oy] = screen_centre(e, vh);
  const float hh = e.mul(vh, 0.5F);
  // Order is left, right, then the larger y before the smaller one. A view height of 384 gives 0,
  // 640, 448 and 64.
  const std::array<float, 4> edges{e.add(ox, -kHalfScreenWidth), e.add(ox, kHalfScreenWidth),
                                   e.add(oy, hh), e.add(oy, -hh)};
  if (e.failed) return std::unexpected(errors::numeric_domain());
  std::array<std::int32_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = saturating_cast<std::int32_t>(edges[i]);
  return out;
}

// Builds four corner rays around `direction` and crosses neighbouring ones. The planes pass
// through the eye, and their normals are not scaled to unit length. The half-angle tangents are
// extents at distance 1, so `direction` is expected to have unit length.
std::expected<std::array<Vec3, 4>, std::string> frustum_planes(const CameraState& state, float yaw,
                                                               const Vec3& direction) {
  const std::expected<Vec3, std::string> turned =
      critter_ai::rotate_y(-yaw, {-1.0F, 0.0F, 0.0F});
  if (!turned) return std::unexpected(turned.error());
  const Vec3& v = *turned;
  const Vec3& o = direction;
  Exact e;
  // Cross product of `direction` and the sideways vector, giving the frustum's second transverse
  // axis.
  const Vec3 s{e.add(e.mul(v[2], o[1]), -e.mul(v[1], o[2])),
               e.add(e.mul(v[0], o[2]), -e.mul(v[2], o[0])),
               e.add(e.mul(o[0], v[1]), -e.mul(o[1], v[0]))};
  const float tx = e.tan(e.mul(state.view.fov_h, 0.5F));
  const float ty = e.tan(e.mul(state.view.fov_v, 0.5F));
  Vec3 a{};
  Vec3 b{};
  for (std::size_t i = 0; i < 3; ++i) {
    a[i] = e.mul(tx, v[i]);
    b[i] = e.mul(ty, s[i]);
  }
  // (p + sa·a) + sb·b per component, the signs applied to the operands.
  auto corner = [&](float sa, float sb) {
    Vec3 c{};
    for (std::size_t i = 0; i < 3; ++i) c[i] = e.add(e.add(o[i], sa * a[i]), sb * b[i]);
    return c;
  };
  const Vec3 c1 = corner(1.0F, 1.0F);
  const Vec3 c2 = corner(-1.0F, 1.0F);
  const Vec3 c3 = corner(1.0F, -1.0F);
  const Vec3 c4 = corner(-1.0F, -1.0F);
  // Each pair is ordered so that its normal points out of the frustum, with a negative dot product
  // against `direction`. Reversing one pair would turn that plane inside out.
  const std::array<Vec3, 4> planes{edge_normal(e, c2, c1), edge_normal(e, c1, c3),
                                   edge_normal(e, c4, c2), edge_normal(e, c3, c4)};
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return planes;
}

}  // namespace zef::core::camera
