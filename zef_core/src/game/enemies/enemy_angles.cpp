#include "zef/core/game/enemies/enemy_angles.hpp"

#include <bit>
#include <cmath>

#include "../collision/exact.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/ps2fpu.hpp"

namespace zef::core::enemy_ai {

namespace {

using collision::detail::Exact;

constexpr float kHalfPi = std::bit_cast<float>(0x3FC9'0FDBU);
constexpr float kPi = std::bit_cast<float>(0x4049'0FDBU);
constexpr float kThreeHalfPi = std::bit_cast<float>(0x4096'CBE4U);
constexpr float kTwoPi = std::bit_cast<float>(0x40C9'0FDBU);
constexpr int kDownLimit = 65;
constexpr int kTotalLimit = 129;

// The sine polynomial's coefficients: 1/9!, -1/7!, 1/5!, -1/3!.
constexpr float kC9 = std::bit_cast<float>(0x3638'EF1DU);
constexpr float kC7 = std::bit_cast<float>(0xB950'0D01U);
constexpr float kC5 = std::bit_cast<float>(0x3C08'8889U);
constexpr float kC3 = std::bit_cast<float>(0xBE2A'AAABU);

std::unexpected<std::string> range_error(const char* text) {
  return std::unexpected(std::string(text));
}

}  // namespace

std::expected<float, std::string> FixAngle(float angle) {
  int steps = 0;
  while (angle > kPi) {
    const ps2fpu::Result r = ps2fpu::add_exact(angle, -kTwoPi);
    if (!r) return std::unexpected(errors::numeric_domain());
    angle = *r;
    if (++steps == kDownLimit) return range_error("FixAngle range");
  }
  while (angle <= -kPi) {
    const ps2fpu::Result r = ps2fpu::add(angle, kTwoPi);
    if (!r) return std::unexpected(errors::numeric_domain());
    angle = *r;
    if (++steps == kTotalLimit) return range_error("FixAngle range");
  }
  return angle;
}

std::expected<float, std::string> sin_kernel(float x) {
  Exact e;
  const float s = e.mul(x, x);
  float t = e.add(e.mul(s, kC9), kC7);
  t = e.add(e.mul(t, s), kC5);
  t = e.add(e.mul(t, s), kC3);
  t = e.mul(s, t);
  const float result = e.add(x, e.mul(x, t));
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return result;
}

std::expected<float, std::string> ffsin(float x) {
  if (!std::isfinite(x)) return 0.0F;
  Exact e;
  int steps = 0;
  while (x < 0.0F) {
    x = e.add(x, kTwoPi);
    if (e.failed) return std::unexpected(errors::numeric_domain());
    if (++steps == kDownLimit) return range_error("ffsin range");
  }
  while (x >= kTwoPi) {
    x = e.sub(x, kTwoPi);
    if (e.failed) return std::unexpected(errors::numeric_domain());
    if (++steps == kTotalLimit) return range_error("ffsin range");
  }
  bool negate = false;
  float folded = x;
  if (x < kHalfPi) {
  } else if (x < kPi) {
    folded = e.sub(kPi, x);
  } else if (x < kThreeHalfPi) {
    folded = e.sub(x, kPi);
    negate = true;
  } else {
    folded = e.sub(kTwoPi, x);
    negate = true;
  }
  if (e.failed) return std::unexpected(errors::numeric_domain());
  const std::expected<float, std::string> s = sin_kernel(folded);
  if (!s || !negate) return s;
  return -*s;
}

std::expected<float, std::string> ffcos(float x) {
  const ps2fpu::Result shifted = ps2fpu::add(x, kHalfPi);
  if (!shifted) return std::unexpected(errors::numeric_domain());
  return ffsin(*shifted);
}

std::expected<Mat4, std::string> rotation_matrix(float pitch, float yaw, float roll) {
  float trig[6];
  const float angles[3] = {pitch, yaw, roll};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::expected<float, std::string> c = ffcos(angles[i]);
    if (!c) return std::unexpected(c.error());
    const std::expected<float, std::string> s = ffsin(angles[i]);
    if (!s) return std::unexpected(s.error());
    trig[2 * i] = *c;
    trig[2 * i + 1] = *s;
  }
  const auto [c0, s0, c1, s1, c2, s2] = trig;
  Exact e;
  Mat4 m{};
  const float p = e.mul(s1, s0);
  m[0] = e.add(e.mul(c1, c2), e.mul(p, s2));
  m[4] = e.sub(e.mul(c1, s2), e.mul(p, c2));
  m[8] = e.mul(s1, c0);
  const float q = e.mul(c1, s0);
  m[2] = e.sub(e.mul(q, s2), e.mul(s1, c2));
  m[6] = e.sub(-e.mul(s1, s2), e.mul(q, c2));
  m[10] = e.mul(c1, c0);
  m[1] = -e.mul(c0, s2);
  m[5] = e.mul(c0, c2);
  m[9] = s0;
  m[15] = 1.0F;
  if (e.failed) return std::unexpected(errors::numeric_domain());
  return m;
}

}  // namespace zef::core::enemy_ai
