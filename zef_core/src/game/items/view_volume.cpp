// The view volume test against the camera's view record, and the plain
// transform from view space back to the world.

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::item_runtime {

namespace {

using collision::detail::Exact;

// Positions of the record's values.
constexpr std::size_t kNear = 0;
constexpr std::size_t kFar = 1;
constexpr std::size_t kSideDepth = 2;
constexpr std::size_t kSideFactor = 3;
constexpr std::size_t kUpDepth = 4;
constexpr std::size_t kUpFactor = 5;
constexpr std::size_t kAxes = 6;  // three axes of three values
constexpr std::size_t kOrigin = 15;

float dot(Exact& x, const ViewVolume& v, std::size_t axis, const Vec3& d) {
  const std::size_t a = kAxes + 3 * axis;
  return x.add(x.add(x.mul(d[0], v[a]), x.mul(d[1], v[a + 1])), x.mul(d[2], v[a + 2]));
}

}  // namespace

std::expected<float, std::string> dot3(const ViewVolume& view, std::size_t axis, const Vec3& d) {
  Exact x;
  const float r = dot(x, view, axis, d);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return r;
}

std::expected<std::int32_t, std::string> view_volume_test(const ViewVolume& view, float margin,
                                                          const Vec3& point) {
  Exact x;
  const Vec3 d{x.sub(point[0], view[kOrigin]), x.sub(point[1], view[kOrigin + 1]),
               x.sub(point[2], view[kOrigin + 2])};
  const float vx = dot(x, view, 0, d);
  const float vy = dot(x, view, 1, d);
  const float vz = dot(x, view, 2, d);
  const float near_limit = x.add(view[kNear], -margin);
  const float far_limit = x.add(margin, view[kFar]);
  const float a = x.add(x.mul(vz, view[kSideDepth]), margin);
  const float b = x.mul(vx, view[kSideFactor]);
  const float g = x.add(x.mul(vz, view[kUpDepth]), margin);
  const float e = x.mul(vy, view[kUpFactor]);
  if (x.failed) return std::unexpected(errors::numeric_domain());
  if (vz < near_limit) return view_side::kNear;
  if (vz > far_limit) return view_side::kFar;
  if (a < b) return view_side::kRight;
  if (b < -a) return view_side::kLeft;
  if (g < e) return view_side::kAbove;
  if (e < -g) return view_side::kBelow;
  return view_side::kInside;
}

std::expected<bool, std::string> in_view(const ViewVolume& view, float margin, const Vec3& point) {
  std::expected<std::int32_t, std::string> side = view_volume_test(view, margin, point);
  if (!side) return std::unexpected(std::move(side.error()));
  return *side == view_side::kInside;
}

Vec3 view_to_world(const ViewVolume& v, const Vec3& p) {
  Vec3 w{};
  for (std::size_t c = 0; c < 3; ++c) {
    w[c] = v[kAxes + c] * p[0] + v[kOrigin + c] + v[kAxes + 3 + c] * p[1] + v[kAxes + 6 + c] * p[2];
  }
  return w;
}

std::expected<float, std::string> console_value(float v) {
  std::uint32_t bits = 0;
  if (!ps2fpu::detail::read(v, bits)) return std::unexpected(errors::numeric_domain());
  return ps2fpu::detail::from_bits(bits);
}

}  // namespace zef::core::item_runtime
