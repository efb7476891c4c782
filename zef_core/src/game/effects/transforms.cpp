/*
 * Multiplies, turns and translates small vectors and 3x3 matrices with console-exact arithmetic.
 * Each formula runs to its end and tests the failed flag once, and a failure comes back as a
 * numeric-domain error instead of a value. Vectors count as rows, so component k of a product uses
 * matrix elements k, 3+k and 6+k. The vector and point transforms loop over the one-component
 * functions and stop at the first that fails.
 */
#include "zef/core/game/effects/transforms.hpp"

#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::psfx {

namespace {

constexpr float kMinTurn = 0.0001F;  // 0x38D1B717

using Exact = collision::detail::Exact;

// The default argument is evaluated at the call, so the error carries the caller's location, not
// this one.
std::unexpected<std::string> domain(std::source_location where = std::source_location::current()) {
  return std::unexpected(errors::numeric_domain(where));
}

// cos a, then sin a (or the other order), each console-exact.
struct SinCos {
  float sn = 0.0F;
  float cs = 0.0F;
};

std::optional<SinCos> cos_then_sin(float a) {
  const ps2fpu::Result cs = libm::cosf(a);
  if (!cs) return std::nullopt;
  const ps2fpu::Result sn = libm::sinf(a);
  if (!sn) return std::nullopt;
  // The members are filled sine first, although the cosine is computed first.
  return SinCos{*sn, *cs};
}

}  // namespace

FloatResult dot3(const Vec3& a, const Vec3& b) {
  Exact c;
  const float r = c.add(c.add(c.mul(a[0], b[0]), c.mul(a[1], b[1])), c.mul(a[2], b[2]));
  if (c.failed) return domain();
  return r;
}

FloatResult transform_vector_part(const Vec3& v, const Mat3& m, std::size_t k) {
  Exact c;
  const float r = c.add(c.add(c.mul(m[k], v[0]), c.mul(m[3 + k], v[1])), c.mul(m[6 + k], v[2]));
  if (c.failed) return domain();
  return r;
}

VecResult transform_vector(const Vec3& v, const Mat3& m) {
  Vec3 out{};
  for (std::size_t k = 0; k < 3; ++k) {
    FloatResult r = transform_vector_part(v, m, k);
    if (!r) return std::unexpected(std::move(r.error()));
    out[k] = *r;
  }
  return out;
}

// Same elements as transform_vector_part, but summed with uadd instead of add, so keep the two
// apart.
FloatResult matrix_row_dot(const Mat3& m, const Vec3& v, std::size_t k) {
  Exact c;
  const float r = c.uadd(c.uadd(c.mul(m[k], v[0]), c.mul(m[3 + k], v[1])), c.mul(m[6 + k], v[2]));
  if (c.failed) return domain();
  return r;
}

VecResult rotate_by_matrix(const Vec3& v, const Mat3& m) {
  Vec3 out{};
  for (std::size_t k = 0; k < 3; ++k) {
    FloatResult r = matrix_row_dot(m, v, k);
    if (!r) return std::unexpected(std::move(r.error()));
    out[k] = *r;
  }
  return out;
}

VecResult transform_point(const Vec3& v, const Mat3& m, const Vec3& t) {
  Vec3 out{};
  for (std::size_t k = 0; k < 3; ++k) {
    FloatResult r = matrix_row_dot(m, v, k);
    if (!r) return std::unexpected(std::move(r.error()));
    const ps2fpu::Result p = ps2fpu::add_exact(*r, t[k]);
    if (!p) return domain();
    out[k] = *p;
  }
  return out;
}

// Turns x and z and keeps y: a quarter turn takes (1,0,0) to (0,0,1).
VecResult rotate_vector_b(float a, const Vec3& v) {
  const std::optional<SinCos> sc = cos_then_sin(a);
  if (!sc) return domain();
  Exact c;
  const float x = c.add(-c.mul(sc->sn, v[2]), c.mul(sc->cs, v[0]));
  const float z = c.add(c.mul(sc->cs, v[2]), c.mul(v[0], sc->sn));
  if (c.failed) return domain();
  return Vec3{x, v[1], z};
}

// The sine terms multiply components of v together, so the result is not linear in v. A level
// (1,0,0) becomes (cos a, -sin a, 0), while (0,1,0) is only scaled by cos a.
VecResult rotate_vector(float a, const Vec3& v) {
  const std::optional<SinCos> sc = cos_then_sin(a);
  if (!sc) return domain();
  Exact c;
  const float x = c.add(c.mul(sc->cs, v[0]), c.mul(sc->sn, c.mul(v[1], v[0])));
  const float y =
      c.add(c.mul(-c.add(c.mul(v[0], v[0]), c.mul(v[2], v[2])), sc->sn), c.mul(v[1], sc->cs));
  const float z = c.add(c.mul(c.mul(v[1], v[2]), sc->sn), c.mul(v[2], sc->cs));
  if (c.failed) return domain();
  return Vec3{x, y, z};
}

// Row 0 never changes. An error in a later column leaves the earlier columns already turned.
std::expected<void, std::string> rotate_rows(Mat3& m, float a) {
  if (std::fabs(a) < kMinTurn) return {};
  const ps2fpu::Result sn = libm::sinf(a);
  if (!sn) return domain();
  const ps2fpu::Result cs = libm::cosf(a);
  if (!cs) return domain();
  for (std::size_t j = 0; j < 3; ++j) {
    // Both old values are read first, since each new row needs both.
    const float r1 = m[3 + j];
    const float r2 = m[6 + j];
    Exact c;
    const float row2 = c.add(c.mul(r1, *sn), c.mul(r2, *cs));
    const float row1 = c.add(-c.mul(r2, *sn), c.mul(r1, *cs));
    if (c.failed) return domain();
    m[6 + j] = row2;
    m[3 + j] = row1;
  }
  return {};
}

}  // namespace zef::core::psfx
