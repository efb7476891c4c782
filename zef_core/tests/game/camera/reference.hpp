// Double-precision re-computations of the camera's view geometry, written
// from the textbook formulas, for comparing the console-exact results with.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "zef/core/game/camera/camera.hpp"

namespace zef::core::camera_ref {

using D3 = std::array<double, 3>;
using D4 = std::array<double, 4>;
using DMat = std::array<std::array<double, 4>, 4>;

inline D3 widen(const Vec3& v) { return {v[0], v[1], v[2]}; }
inline double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The order of the factors matters, since swapping them negates the result. view_matrix relies on
// up cross look giving right.
inline D3 cross(const D3& a, const D3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The vector must not be zero; there is no check, and the division would yield NaN.
inline D3 unit(const D3& v) {
  const double l = std::sqrt(dot(v, v));
  return {v[0] / l, v[1] / l, v[2] / l};
}

// Points are row vectors in this header, so the product applies a first and then b. The result
// must start at zero because the inner loop accumulates.
inline DMat mul(const DMat& a, const DMat& b) {
  DMat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

inline D4 row_times(const D4& v, const DMat& m) {
  D4 r{};
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) r[j] += v[k] * m[k][j];
  return r;
}

// World to camera: the camera's axes (right, up, look) as columns.
inline DMat view_matrix(const CameraView& v, const Window& w) {
  // The look direction must not be parallel to world_up, or the cross product for the right axis
  // is zero. The up axis needs no normalising, being the cross product of two perpendicular unit
  // vectors.
  const D3 l = unit(widen(v.look));
  const D3 r = unit(cross(widen(w.world_up), l));
  const D3 u = cross(l, r);
  const D3 e = widen(v.eye);
  return {{{r[0], u[0], l[0], 0}, {r[1], u[1], l[1], 0}, {r[2], u[2], l[2], 0},
           {-dot(e, r), -dot(e, u), -dot(e, l), 1}}};
}

// The field of view is horizontal and halved by the 360: 60 degrees gives tan(30 degrees) = 0.577.
// The vertical term is negative because screen y grows downwards. After division by w, the near
// distance maps to -1 and the far distance to 1.
inline DMat projection(const CameraView& v, const Window& w) {
  const double vw = w.width - w.margin_left - w.margin_right;
  const double vh = w.height - w.margin_top - w.margin_bottom;
  const double aspect = v.aspect_scale * vw / vh;
  const double t = std::tan(v.fov_degrees * M_PI / 360.0);
  const double n = w.near;
  const double f = w.far;
  return {{{1 / t, 0, 0, 0},
           {0, -aspect / t, 0, 0},
           {0, 0, (n + f) / (f - n), 1},
           {0, 0, -2 * n * f / (f - n), 0}}};
}

inline DMat viewport(const Window& w) {
  const double left = w.margin_left;
  const double right = w.width - w.margin_right;
  const double top = w.margin_top;
  const double bottom = w.height - w.margin_bottom;
  // The centre is measured from the middle of the screen, so equal margins leave only the offset.
  const double cx = (left + right - w.width) / 2 + w.x_offset;
  const double cy = (top + bottom - w.height) / 2 + w.y_offset;
  // Depth runs backwards: -1 at the near plane lands on depth_max and 1 at the far plane on
  // depth_min.
  return {{{(right - left) / 2, 0, 0, 0},
           {0, (bottom - top) / 2, 0, 0},
           {0, 0, (w.depth_min - static_cast<double>(w.depth_max)) / 2, 0},
           {cx, cy, (w.depth_min + static_cast<double>(w.depth_max)) / 2, 1}}};
}

inline DMat world_to_screen(const CameraView& v, const Window& w) {
  return mul(mul(view_matrix(v, w), projection(v, w)), viewport(w));
}

// |a - b| within 1e-5 of the larger magnitude (or of `scale` near zero).
inline void expect_near(double got, double want, double scale, const std::string& what) {
  const double tol = 1e-5 * std::max({std::fabs(got), std::fabs(want), scale});
  EXPECT_NEAR(got, want, tol) << what;
}

// Entries that should be zero cannot be held to a relative error, so a tenth of the largest entry
// sets the floor. With a largest entry of 2000 the tolerance never drops below 0.002.
inline void expect_matrix_near(const Mat4& got, const DMat& want, const std::string& what) {
  double scale = 0;
  for (const auto& row : want)
    for (double x : row) scale = std::max(scale, std::fabs(x));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      expect_near(got[static_cast<std::size_t>(i * 4 + j)], want[i][j], scale * 0.1,
                  what + " [" + std::to_string(i) + "][" + std::to_string(j) + "]");
}

}  // namespace zef::core::camera_ref
