/*
 * Derives a camera's matrices from its look direction, its eye point and the window settings.
 * update_view runs the stages in order: projection and viewport first, then the view matrix and
 * its inverse, then the two products that take a world point to clip space and to the screen.
 * Points are row vectors, so a product applies its left factor first. The arithmetic of a function
 * goes through one local Exact, and its failed flag is read before results are stored in the view.
 */
#include "zef/core/game/camera/view.hpp"

#include "exact.hpp"
#include "zef/core/errors.hpp"

namespace zef::core::camera {

namespace detail {

// Divides by the length: (3, 0, 4) gives s = 25, a root of 5 and a factor of about 0.2, so about
// (0.6, 0, 0.8). The vector must not be zero, since the factor would then be 1 / 0.
Vec3 normalize(Exact& e, const Vec3& v) {
  const float s = e.sum(e.sum(e.mul(v[0], v[0]), e.mul(v[1], v[1])), e.mul(v[2], v[2]));
  const float inv = e.div_trunc(1.0F, e.sqrt(s));
  return {e.mul(v[0], inv), e.mul(v[1], inv), e.mul(v[2], inv)};
}

// The argument order sets the sign: (0, 1, 0) with (0, 0, 1) gives (1, 0, 0), and swapping them
// gives its negative.
Vec3 cross(Exact& e, const Vec3& a, const Vec3& b) {
  return {e.usub(e.mul(a[1], b[2]), e.mul(a[2], b[1])),
          e.usub(e.mul(a[2], b[0]), e.mul(a[0], b[2])),
          e.usub(e.mul(a[0], b[1]), e.mul(a[1], b[0]))};
}

// Holds only for orthonormal rows with a translation in row 3: the transpose then undoes the
// rotation, and the new translation is the old one projected on each row and negated. Without
// rotation, (5, 0, -2) becomes (-5, 0, 2).
Mat4 rigid_inverse(Exact& e, const Mat4& m) {
  Mat4 r{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) at(r, i, j) = at(m, j, i);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const float g = e.sum(e.sum(e.mul(at(m, 3, 0), at(m, i, 0)), e.mul(at(m, 3, 1), at(m, i, 1))),
                          e.mul(at(m, 3, 2), at(m, i, 2)));
    // Negating a zero would store -0.0, so both zeros are written as +0.0.
    at(r, 3, i) = g == 0.0F ? 0.0F : -g;
  }
  at(r, 3, 3) = at(m, 3, 3);
  return r;
}

// Component i is v times column i, summed from left to right; regrouping the sums can change the
// last bits.
Vec4 row_times_matrix(Exact& e, const Vec4& v, const Mat4& m) {
  Vec4 out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = e.sum(e.sum(e.sum(e.mul(v[0], at(m, 0, i)), e.mul(v[1], at(m, 1, i))),
                         e.mul(v[2], at(m, 2, i))),
                   e.mul(v[3], at(m, 3, i)));
  }
  return out;
}

// Row r of the product is row r of a carried through b, so a point times the result passes through
// a and then b.
Mat4 mat_mul(Exact& e, const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (std::size_t r = 0; r < 4; ++r) {
    const Vec4 row = row_times_matrix(e, {at(a, r, 0), at(a, r, 1), at(a, r, 2), at(a, r, 3)}, b);
    for (std::size_t c = 0; c < 4; ++c) at(out, r, c) = row[c];
  }
  return out;
}

float dot(Exact& e, const Vec3& a, const Vec3& b) {
  return e.add(e.add(e.mul(a[0], b[0]), e.mul(a[1], b[1])), e.mul(a[2], b[2]));
}

}  // namespace detail

namespace {

using detail::at;
using detail::checked;
using detail::Exact;

// pi / 360.
constexpr float kDegreesToHalfRadians = detail::bits(0x3C0EFA35);

}  // namespace

std::expected<Vec3, std::string> normalize(const Vec3& v) {
  Exact e;
  return checked(e, detail::normalize(e, v));
}

std::expected<Vec3, std::string> cross(const Vec3& a, const Vec3& b) {
  Exact e;
  return checked(e, detail::cross(e, a, b));
}

std::expected<Mat4, std::string> rigid_inverse(const Mat4& m) {
  Exact e;
  return checked(e, detail::rigid_inverse(e, m));
}

StepError refresh_projection(CameraView& view, const Window& window) {
  Exact e;
  const auto w = static_cast<float>(window.width);
  const auto h = static_cast<float>(window.height);
  // A negative margin counts from the opposite edge: with w = 640, a left margin of 20 gives 20
  // and one of -100 gives 540. For the right edge, 20 gives 620 and -100 gives 100.
  const float left = e.add(window.margin_left < 0.0F ? w : 0.0F, window.margin_left);
  const float right = e.add(window.margin_right < 0.0F ? 0.0F : w, -window.margin_right);
  const float top = e.add(window.margin_top < 0.0F ? h : 0.0F, window.margin_top);
  const float bottom = e.add(window.margin_bottom < 0.0F ? 0.0F : h, -window.margin_bottom);
  const float vw = e.add(right, -left);
  const float vh = e.add(bottom, -top);
  // The shift of the rectangle's middle from the window's middle: edges 20 and 600 in a width of
  // 640 give (620 - 640) / 2 = -10, before the offset.
  const float cx = e.add(e.mul(e.add(e.add(left, right), -w), 0.5F), window.x_offset);
  const float cy = e.add(e.mul(e.add(e.add(top, bottom), -h), 0.5F), window.y_offset);
  const float aspect = e.div(e.mul(view.aspect_scale, vw), vh);
  const float half = e.mul(view.fov_degrees, kDegreesToHalfRadians);
  const float t = e.div(e.sin(half), e.cos(half));
  // The field of view is the horizontal one, and the vertical tangent follows from the aspect: 90
  // degrees gives t = 1, and an aspect of 4/3 then gives ty = 0.75.
  const float ty = e.div(t, aspect);
  const float depth = e.add(window.far, -window.near);
  // With pz this maps near to -1 and far to +1 after the division by w. For near 1 and far 3, pq =
  // -3 and pz = 2: z = 1 gives (2 - 3) / 1 = -1, and z = 3 gives (6 - 3) / 3 = 1.
  const float pq = e.div(e.mul(e.mul(window.near, -2.0F), window.far), depth);
  const float pz = e.div(e.add(window.near, window.far), depth);
  const float sx = e.div(1.0F, t);
  const float sy = e.div(1.0F, ty);
  if (e.failed) return errors::numeric_domain();
  view.projection = {sx, 0.0F, 0.0F, 0.0F, 0.0F, -sy, 0.0F, 0.0F,
                     0.0F, 0.0F, pz, 1.0F, 0.0F, 0.0F, pq, 0.0F};

  const float hx = e.mul(vw, 0.5F);
  const float hy = e.mul(vh, 0.5F);
  const auto d0 = static_cast<float>(window.depth_min);
  const auto d1 = static_cast<float>(window.depth_max);
  // Near ends up at depth_max: for a range of 0 to 100, dz = -50 and mz = 50, so -1 maps to 100
  // and +1 to 0.
  const float dz = e.mul(e.add(d0, -d1), 0.5F);
  const float mz = e.mul(e.add(d0, d1), 0.5F);
  if (e.failed) return errors::numeric_domain();
  view.viewport = {hx, 0.0F, 0.0F, 0.0F, 0.0F, hy, 0.0F, 0.0F,
                   0.0F, 0.0F, dz, 0.0F, cx, cy, mz, 1.0F};
  return std::nullopt;
}

StepError refresh_orientation(CameraView& view, const Window& window) {
  Exact e;
  const Vec3 look = detail::normalize(e, view.look);
  if (e.failed) return errors::numeric_domain();
  view.look = look;
  // Needs a look direction that is not parallel to world_up, or the cross product is zero and has
  // no direction.
  const Vec3 right = detail::normalize(e, detail::cross(e, window.world_up, look));
  // Normalizing twice can still move the last bits, because the first result is rounded. The
  // matrix takes this second result, while view.look keeps the first.
  const Vec3 l = detail::normalize(e, look);
  const Vec3 u = detail::cross(e, l, right);
  // -0.0 becomes +0.0.
  const Vec3 eye{e.add(0.0F, view.eye[0]), e.add(0.0F, view.eye[1]), e.usub(0.0F, -view.eye[2])};
  const Mat4 m = {right[0], right[1], right[2], 0.0F, u[0],   u[1],   u[2],   0.0F,
                  l[0],     l[1],     l[2],     0.0F, eye[0], eye[1], eye[2], 1.0F};
  const Mat4 view_matrix = detail::rigid_inverse(e, m);
  // Inverts the view matrix back instead of storing m, so the camera matrix carries the rounding
  // of both inversions.
  const Mat4 camera_matrix = detail::rigid_inverse(e, view_matrix);
  if (e.failed) return errors::numeric_domain();
  view.view_matrix = view_matrix;
  view.camera_matrix = camera_matrix;
  return std::nullopt;
}

StepError update_view(CameraView& view, const Window& window) {
  if (StepError err = refresh_projection(view, window)) return err;
  if (StepError err = refresh_orientation(view, window)) return err;
  // Reached only when both refreshes succeeded; an error return above leaves the two flags as they
  // were.
  view.projection_dirty = 0;
  view.orientation_dirty = 0;
  Exact e;
  const Mat4 view_projection = detail::mat_mul(e, view.view_matrix, view.projection);
  if (e.failed) return errors::numeric_domain();
  view.view_projection = view_projection;
  // Starts from the product just stored, so the viewport is applied last; a transformed point
  // still has to be divided by its w.
  const Mat4 world_to_screen = detail::mat_mul(e, view.view_projection, view.viewport);
  if (e.failed) return errors::numeric_domain();
  view.world_to_screen = world_to_screen;
  return std::nullopt;
}

}  // namespace zef::core::camera
