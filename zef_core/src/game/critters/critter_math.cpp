/*
 * Vector and angle helpers for critters, built on the ps2fpu operations, where every intermediate
 * result is checked and a failed one ends the call with an error string instead of a number. Both
 * rotations take their sine and cosine from one shared helper, and the two normalizers leave a
 * zero vector as it is. Nothing here keeps state between calls. Each operation rounds on its own,
 * so regrouping a formula can change its last bits.
 */
#include "zef/core/game/critters/critter_math.hpp"

#include <cmath>

#include "zef/core/errors.hpp"
#include "zef/core/game/players/pcontact_math.hpp"
#include "zef/core/math/libm.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core::critter_ai {

namespace {

struct CosSin {
  float c;
  float s;
};

std::expected<CosSin, std::string> cos_sin(float angle) {
  const ps2fpu::Result c = libm::cosf(angle);
  if (!c) return std::unexpected(std::string("cosf"));
  const ps2fpu::Result s = libm::sinf(angle);
  if (!s) return std::unexpected(std::string("sinf"));
  return CosSin{*c, *s};
}

}  // namespace

// Turns v about the vertical axis and keeps y. A quarter turn takes (1, 5, 0) to (0, 5, 1), up to
// rounding.
std::expected<Vec3, std::string> rotate_y(float angle, const Vec3& v) {
  const auto cs = cos_sin(angle);
  if (!cs) return std::unexpected(cs.error());
  const auto [c, s] = *cs;
  const ps2fpu::Result xc = ps2fpu::mul(v[0], c);
  const ps2fpu::Result zs = ps2fpu::mul(v[2], s);
  if (!xc || !zs) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result x = ps2fpu::add(*xc, -*zs);
  if (!x) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result cz = ps2fpu::mul(c, v[2]);
  const ps2fpu::Result xs = ps2fpu::mul(v[0], s);
  if (!cz || !xs) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result z = ps2fpu::add(*cz, *xs);
  if (!z) return std::unexpected(errors::numeric_domain());
  return Vec3{*x, v[1], *z};
}

// Tilts v up or down within its own vertical plane. The formulas amount to a true rotation only
// when x² + z² is 1, so the caller should pass a vector of unit horizontal length. A quarter turn
// takes (1, 0, 0) to about (0, -1, 0), so a positive angle tips a level vector down.
std::expected<Vec3, std::string> pitch_vector(float angle, const Vec3& v) {
  const auto cs = cos_sin(angle);
  if (!cs) return std::unexpected(cs.error());
  const auto [c, s] = *cs;
  const auto [x, y, z] = v;
  // a·b·s + d·c, the shape of each component.
  auto term = [&](float a, float b, float d) -> ps2fpu::Result {
    const ps2fpu::Result ab = ps2fpu::mul(a, b);
    if (!ab) return ab;
    const ps2fpu::Result abs = ps2fpu::mul(*ab, s);
    const ps2fpu::Result dc = ps2fpu::mul(d, c);
    if (!abs || !dc) return std::unexpected(UnsupportedNumericDomain{});
    return ps2fpu::add(*abs, *dc);
  };
  const ps2fpu::Result nx = term(x, y, x);
  if (!nx) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result xx = ps2fpu::mul(x, x);
  const ps2fpu::Result zz = ps2fpu::mul(z, z);
  if (!xx || !zz) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result r = ps2fpu::add(*xx, *zz);
  if (!r) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result rs = ps2fpu::mul(-*r, s);
  const ps2fpu::Result yc = ps2fpu::mul(y, c);
  if (!rs || !yc) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result ny = ps2fpu::add(*rs, *yc);
  if (!ny) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result nz = term(y, z, z);
  if (!nz) return std::unexpected(errors::numeric_domain());
  return Vec3{*nx, *ny, *nz};
}

// Scales v in place and returns its former length: (3, 0, 4) becomes (0.6, 0, 0.8) and the answer
// is 5. If scaling fails midway, the components already done stay changed.
std::expected<float, std::string> normalize_vec3(Vec3& v) {
  const ps2fpu::Result xx = ps2fpu::mul(v[0], v[0]);
  const ps2fpu::Result yy = ps2fpu::mul(v[1], v[1]);
  if (!xx || !yy) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result xy = ps2fpu::add(*xx, *yy);
  const ps2fpu::Result zz = ps2fpu::mul(v[2], v[2]);
  if (!xy || !zz) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result q = ps2fpu::add(*xy, *zz);
  if (!q || *q < 0.0F) return std::unexpected(errors::numeric_domain());
  const float len = std::sqrt(*q);
  float f = 1.0F;
  // A zero vector keeps the factor 1, which avoids the reciprocal of 0, and the returned length is
  // 0.
  if (*q != 0.0F) {
    const ps2fpu::Result r = ps2fpu::recip(len);
    if (!r) return std::unexpected(errors::numeric_domain());
    f = *r;
  }
  for (float& c : v) {
    const ps2fpu::Result scaled = ps2fpu::mul(c, f);
    if (!scaled) return std::unexpected(errors::numeric_domain());
    c = *scaled;
  }
  return len;
}

// Ignores y and returns x and z alone, so (3, 9, 4) gives (0.6, 0.8). A horizontal length of zero
// returns both components unscaled.
std::expected<std::array<float, 2>, std::string> normalize_xz(const Vec3& v) {
  const ps2fpu::Result len = ps2fpu::hypot(v[0], v[2]);
  if (!len) return std::unexpected(errors::numeric_domain());
  if (!(*len > 0.0F)) return std::array<float, 2>{v[0], v[2]};
  const ps2fpu::Result r = ps2fpu::recip(*len);
  if (!r) return std::unexpected(errors::numeric_domain());
  const ps2fpu::Result x = ps2fpu::mul(v[0], *r);
  const ps2fpu::Result z = ps2fpu::mul(v[2], *r);
  if (!x || !z) return std::unexpected(errors::numeric_domain());
  return std::array<float, 2>{*x, *z};
}

std::expected<float, std::string> wrap_angle(float angle) {
  return pcontact::wrap_angle(angle);
}

}  // namespace zef::core::critter_ai
