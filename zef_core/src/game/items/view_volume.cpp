// The view volume test against the camera's view record, and the plain
// transform from view space back to the world.

#include <cmath>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/math/ps2fpu.hpp"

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

// Every value the test reads is finite and below 2^30 in magnitude. Console
// steps never give more than the exact result's magnitude, so the offsets
// then stay below 2^31, the dot products below 2^63 and the side values
// below 2^94: no step can fail.
bool steps_cannot_fail(const ViewVolume& view, float margin, const Vec3& point) {
  static_assert(kOrigin + 3 == 18);
#if defined(__SSE2__)
  // An unordered compare is false, so NaNs fail the test too.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFF'FFFF));
  const __m128 limit = _mm_set1_ps(0x1p30F);
  const auto small = [&](__m128 v) { return _mm_cmplt_ps(_mm_and_ps(v, magnitude), limit); };
  const float* v = view.data();
  const __m128 all =
      _mm_and_ps(_mm_and_ps(_mm_and_ps(small(_mm_setr_ps(point[0], point[1], point[2], margin)),
                                       small(_mm_loadu_ps(v))),
                            _mm_and_ps(small(_mm_loadu_ps(v + 4)), small(_mm_loadu_ps(v + 8)))),
                 _mm_and_ps(small(_mm_loadu_ps(v + 12)), small(_mm_loadu_ps(v + 14))));
  return _mm_movemask_ps(all) == 0xF;
#else
  const auto small = [](float v) { return std::fabs(v) < 0x1p30F ? 1U : 0U; };
  std::uint32_t all = small(margin) & small(point[0]) & small(point[1]) & small(point[2]);
  for (std::size_t i = 0; i < kOrigin + 3; ++i) all &= small(view[i]);
  return all != 0;
#endif
}

// A value of the test in double precision beside the same expression over
// the magnitudes of its inputs.
struct Bounded {
  double value;
  double magnitude;
};

// With `steps_cannot_fail` inputs, each console value of the test lies within
// kSlack * magnitude + kFlush of its double value: every console step is off
// its exact result by less than 2^-22 of its operands' magnitudes (the cut
// of the smaller operand of a sum, then the truncation), no value takes more
// than six steps, the double steps add far less, and with every input below
// 2^30 subnormals read as zero and results flushed to zero move no value by
// more than 2^-62.
constexpr double kSlack = 0x1p-16;
constexpr double kFlush = 0x1p-60;

// 1 when the console's x < y surely holds, 0 when it surely fails, -1 when
// the values lie too close to tell.
int surely_less(Bounded x, Bounded y) {
  const double bound = kSlack * (x.magnitude + y.magnitude) + 2 * kFlush;
  if (x.value + bound < y.value) return 1;
  if (x.value - bound > y.value) return 0;
  return -1;
}

// The side without the console steps where every comparison up to the
// deciding one is sure; nothing where one is too close to tell.
std::optional<std::int32_t> sure_side(const ViewVolume& view, float margin, const Vec3& point) {
  const double m = margin;
  const double mm = std::fabs(m);
  const auto offset = [&](std::size_t i) {
    const double p = point[i];
    const double o = view[kOrigin + i];
    return Bounded{p - o, std::fabs(p) + std::fabs(o)};
  };
  const Bounded dx = offset(0);
  const Bounded dy = offset(1);
  const Bounded dz = offset(2);
  const auto axis = [&](std::size_t k) {
    const double a0 = view[kAxes + 3 * k];
    const double a1 = view[kAxes + 3 * k + 1];
    const double a2 = view[kAxes + 3 * k + 2];
    return Bounded{
        dx.value * a0 + dy.value * a1 + dz.value * a2,
        dx.magnitude * std::fabs(a0) + dy.magnitude * std::fabs(a1) + dz.magnitude * std::fabs(a2)};
  };
  const auto scaled = [&view](Bounded v, std::size_t factor) {
    const double f = view[factor];
    return Bounded{v.value * f, v.magnitude * std::fabs(f)};
  };
  const auto plus_margin = [&](Bounded v) { return Bounded{v.value + m, v.magnitude + mm}; };
  const auto negated = [](Bounded v) { return Bounded{-v.value, v.magnitude}; };
  // The side when the comparison surely holds, kInside (0) when it surely
  // fails: each test below goes on only then.
  const auto side_if = [](int sure, std::int32_t side) -> std::optional<std::int32_t> {
    if (sure < 0) return std::nullopt;
    return sure == 1 ? side : view_side::kInside;
  };

  const Bounded vz = axis(2);
  std::optional<std::int32_t> side =
      side_if(surely_less(vz, {view[kNear] - m, std::fabs(view[kNear]) + mm}), view_side::kNear);
  if (side != 0) return side;
  side = side_if(surely_less({m + view[kFar], mm + std::fabs(view[kFar])}, vz), view_side::kFar);
  if (side != 0) return side;
  const Bounded a = plus_margin(scaled(vz, kSideDepth));
  const Bounded b = scaled(axis(0), kSideFactor);
  side = side_if(surely_less(a, b), view_side::kRight);
  if (side != 0) return side;
  side = side_if(surely_less(b, negated(a)), view_side::kLeft);
  if (side != 0) return side;
  const Bounded g = plus_margin(scaled(vz, kUpDepth));
  const Bounded e = scaled(axis(1), kUpFactor);
  side = side_if(surely_less(g, e), view_side::kAbove);
  if (side != 0) return side;
  return side_if(surely_less(e, negated(g)), view_side::kBelow);
}

// The test's steps in order. With `kStop` it returns at the first side it
// decides, which only `steps_cannot_fail` inputs allow; otherwise every step
// runs and a failing one makes the result an error whatever the sides say.
template <bool kStop>
std::expected<std::int32_t, std::string> test_sides(const ViewVolume& view, float margin,
                                                    const Vec3& point) {
  Exact x;
  std::int32_t side = view_side::kInside;
  const auto decide = [&side](bool holds, std::int32_t s) {
    if (side == view_side::kInside && holds) side = s;
    return kStop && side != view_side::kInside;
  };
  const Vec3 d{x.sub(point[0], view[kOrigin]), x.sub(point[1], view[kOrigin + 1]),
               x.sub(point[2], view[kOrigin + 2])};
  const float vz = dot(x, view, 2, d);
  if (decide(vz < x.add(view[kNear], -margin), view_side::kNear)) return side;
  if (decide(vz > x.add(margin, view[kFar]), view_side::kFar)) return side;
  const float vx = dot(x, view, 0, d);
  const float a = x.add(x.mul(vz, view[kSideDepth]), margin);
  const float b = x.mul(vx, view[kSideFactor]);
  if (decide(a < b, view_side::kRight) || decide(b < -a, view_side::kLeft)) return side;
  const float vy = dot(x, view, 1, d);
  const float g = x.add(x.mul(vz, view[kUpDepth]), margin);
  const float e = x.mul(vy, view[kUpFactor]);
  if (decide(g < e, view_side::kAbove) || decide(e < -g, view_side::kBelow)) return side;
  if (x.failed) return std::unexpected(errors::numeric_domain());
  return side;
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
  if (steps_cannot_fail(view, margin, point)) {
    if (std::optional<std::int32_t> side = sure_side(view, margin, point)) return *side;
    return test_sides<true>(view, margin, point);
  }
  return test_sides<false>(view, margin, point);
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

}  // namespace zef::core::item_runtime
