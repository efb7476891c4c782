/*
 * Computes directions, lengths, player boxes and view clearances for the camera code. Most
 * arithmetic runs through a local Exact object, whose failed flag is tested after a run of
 * operations, so a numeric failure returns an error string instead of a value. Nothing is kept
 * between calls. Both scans over the players skip records whose play state is not 1; one builds a
 * box, the other keeps the tightest frustum margin.
 */
#include "zef/core/game/camera/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/players/pcontact_math.hpp"

namespace zef::core::camera {

namespace {

using detail::bits;
using detail::checked;
using detail::Exact;

constexpr float kPi = bits(0x40490FDB);
// Start value for the minimum and maximum searches below, and the cap on the near-plane margin.
constexpr float kFar = bits(0x60AD78EC);  // 1e20

// Player record fields.
constexpr std::size_t kPlayState = player_field::kPlayState;
constexpr std::size_t kFlags = 2364;
// Bit in the kFlags byte that makes GetPlayerAvgPos read kAlternativePosition instead of
// kPosition.
constexpr std::uint8_t kAlternative = 0x20;
constexpr std::size_t kPosition = player_field::kPosition;
constexpr std::size_t kAlternativePosition = 240;
constexpr std::size_t kViewOffset = 2144;
constexpr std::size_t kViewMargin = 2092;

Vec3 add3(Exact& e, const Vec3& a, const Vec3& b) {
  return {e.add(a[0], b[0]), e.add(a[1], b[1]), e.add(a[2], b[2])};
}

Vec3 sub3(Exact& e, const Vec3& a, const Vec3& b) {
  return {e.sub(a[0], b[0]), e.sub(a[1], b[1]), e.sub(a[2], b[2])};
}

// x and z scaled by `inv`, y zero.
Vec3 flattened(Exact& e, const Vec3& v, float inv) {
  return {e.mul(v[0], inv), 0.0F, e.mul(v[2], inv)};
}

// Gives the smallest clearance from the near plane and four side planes, less the margin, so a
// negative result means too close or outside. No far plane is tested. With z = 10, x = 4, tan_h =
// 1, cos_h = 0.707 and margin 0, m1 is about 9.9 and m2 about 4.2.
float frustum_margin(Exact& e, const CamRecord& cam, const ViewCone& cone, float margin,
                     const Vec3& point) {
  namespace cf = cam_field;
  const Vec3 rel = sub3(e, point, record::read_vec3(cam, cf::kEye));
  const float x = detail::dot(e, rel, record::read_vec3(cam, cf::kRight));
  const float y = detail::dot(e, rel, record::read_vec3(cam, cf::kUp));
  const float z = detail::dot(e, rel, record::read_vec3(cam, cf::kForward));
  const float m0 = std::min(e.sub(e.sub(z, cone.near), margin), kFar);
  const float tx = e.mul(z, cone.tan_h);
  const float ty = e.mul(z, cone.tan_v);
  // Multiplying by the cosine turns the sideways gap at depth z into the perpendicular distance to
  // the plane.
  const float m1 = e.sub(e.mul(e.add(tx, x), cone.cos_h), margin);
  const float m2 = e.sub(e.mul(e.sub(tx, x), cone.cos_h), margin);
  const float m3 = e.sub(e.mul(e.add(ty, y), cone.cos_v), margin);
  const float m4 = e.sub(e.mul(e.sub(ty, y), cone.cos_v), margin);
  return std::min({m0, m1, m2, m3, m4});
}

}  // namespace

std::expected<float, std::string> fix_angle(float angle) { return pcontact::wrap_angle(angle); }

std::expected<float, std::string> flip_angle(float angle) {
  const ps2fpu::Result y = ps2fpu::add(angle, kPi);
  if (!y) return std::unexpected(errors::numeric_domain());
  return pcontact::wrap_angle(*y);
}

std::expected<std::pair<float, float>, std::string> yaw_pitch_of(const Vec3& v) {
  Exact e;
  const float yaw = e.atan2(v[0], v[2]);
  const float h = e.hypot(v[0], v[2]);
  const float pitch = e.atan2(v[1], h);
  return checked(e, std::pair{yaw, pitch});
}

std::expected<Vec3, std::string> vec_add(const Vec3& a, const Vec3& b) {
  Exact e;
  return checked(e, add3(e, a, b));
}

std::expected<Vec3, std::string> vec_sub(const Vec3& a, const Vec3& b) {
  Exact e;
  return checked(e, sub3(e, a, b));
}

std::expected<float, std::string> vec_length(const Vec3& v) {
  Exact e;
  const float s = e.add(e.add(e.mul(v[0], v[0]), e.mul(v[1], v[1])), e.mul(v[2], v[2]));
  return checked(e, std::sqrt(s));
}

// Drops y and scales x and z to unit length, returning the length before scaling: (3, 7, 4)
// becomes (0.6, 0, 0.8) and returns 5. A zero length uses scale 1, which avoids dividing by zero.
// On failure v keeps its old value.
std::expected<float, std::string> flatten_normalize(Vec3& v) {
  Exact e;
  const float h = e.hypot(v[0], v[2]);
  const float inv = h <= 0.0F ? 1.0F : e.div(1.0F, h);
  const Vec3 out = flattened(e, v, inv);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  v = out;
  return h;
}

std::expected<float, std::string> normalize_flat(Vec3& v) {
  Exact e;
  const float s = e.add(e.mul(v[0], v[0]), e.mul(v[2], v[2]));
  const float len = std::sqrt(s);
  // Tests the squared sum, so components whose squares vanish to zero also take scale 1.
  const float inv = s == 0.0F ? 1.0F : e.div(1.0F, len);
  const Vec3 out = flattened(e, v, inv);
  if (e.failed) return std::unexpected(errors::numeric_domain());
  v = out;
  return len;
}

std::expected<float, std::string> flat_distance(const Vec3& a, const Vec3& b) {
  Exact e;
  return checked(e, e.hypot(e.sub(a[0], b[0]), e.sub(a[2], b[2])));
}

// Centre of the box after stretching it to take in p. On one axis, lo 0, hi 10 and p 14 give 7; a
// p inside the box leaves the centre unchanged.
std::expected<Vec3, std::string> box_centre_with(const Vec3& lo, const Vec3& hi, const Vec3& p) {
  Exact e;
  Vec3 c{};
  for (std::size_t i = 0; i < 3; ++i) {
    const float low = p[i] <= lo[i] ? p[i] : lo[i];
    const float high = p[i] >= hi[i] ? p[i] : hi[i];
    c[i] = e.mul(e.add(high, low), 0.5F);
  }
  return checked(e, c);
}

// The centre is the midpoint of the players' extremes, not a mean: x values 0, 0 and 10 give 5. It
// fails when nobody is in play.
std::expected<PlayerBox, std::string> GetPlayerAvgPos(std::span<const PlayerRecord, 4> players,
                                                      std::int32_t mode, const CameraState& state) {
  Exact e;
  // The box starts inside out, so the first player in play sets both ends.
  PlayerBox box{.centre = {}, .min = {kFar, kFar, kFar}, .max = {-kFar, -kFar, -kFar}};
  float count = 0.0F;
  for (const PlayerRecord& player : players) {
    if (player.i32_at(kPlayState) != 1) continue;
    const bool alternative = (player.u8_at(kFlags) & kAlternative) != 0;
    const Vec3 p = record::read_vec3(player, alternative ? kAlternativePosition : kPosition);
    for (std::size_t i = 0; i < 3; ++i) {
      if (box.min[i] >= p[i]) box.min[i] = p[i];
      if (p[i] >= box.max[i]) box.max[i] = p[i];
    }
    count = e.add(count, 1.0F);
  }
  if (count == 0.0F) return std::unexpected(std::string(kNoPlayerInPlay));
  for (std::size_t i = 0; i < 3; ++i) {
    float c = e.mul(e.add(box.max[i], box.min[i]), 0.5F);
    // Mode 2 clamps the centre to state.bounds, lower limits at 0 to 2 and upper at 3 to 5. Only
    // the centre moves; min and max stay as measured.
    if (mode == 2) {
      if (state.bounds[i] > c) {
        c = state.bounds[i];
      } else if (c > state.bounds[i + 3]) {
        c = state.bounds[i + 3];
      }
    }
    box.centre[i] = c;
  }
  return checked(e, box);
}

std::expected<float, std::string> frustum_margin(const CamRecord& cam, const ViewCone& cone,
                                                 float margin, const Vec3& point) {
  Exact e;
  return checked(e, frustum_margin(e, cam, cone, margin, point));
}

// Each player brings their own margin, and one Exact serves them all, so a failure for one fails
// the call. With nobody in play the result is kFar, not an error as in GetPlayerAvgPos.
std::expected<float, std::string> players_frustum_margin(const CamRecord& cam,
                                                         const ViewCone& cone,
                                                         std::span<const PlayerRecord, 4> players) {
  Exact e;
  float smallest = kFar;
  for (const PlayerRecord& player : players) {
    if (player.i32_at(kPlayState) != 1) continue;
    const Vec3 point = add3(e, record::read_vec3(player, kPosition),
                            record::read_vec3(player, kViewOffset));
    smallest = std::min(smallest,
                        frustum_margin(e, cam, cone, player.f32_at(kViewMargin), point));
  }
  return checked(e, smallest);
}

}  // namespace zef::core::camera
