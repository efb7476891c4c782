/*
 * Tests the enemy angle, matrix, pose and animation slot functions of enemy_ai. Some tests hold
 * literal bit patterns or tolerances. Two others compare with ConsoleSteps, a second
 * implementation that sends its sums and products through ps2fpu and gives no value when one
 * fails. edge_angles supplies the inputs for both comparisons, and bits_of turns floats into
 * integers so that results must agree to the last bit. The tests share constants and helpers but
 * no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "zef/core/game/enemies/enemy_angles.hpp"
#include "zef/core/game/state/types.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

// The float nearest pi, about 3.1415927, given by its bits so that the range bounds below are
// exact. kTwoPi has the same mantissa with the exponent one higher, so it is exactly twice kPi.
constexpr float kPi = std::bit_cast<float>(0x40490FDBU);
constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBU);

// The result range is open at -pi and closed at pi, which is why -kPi comes back as kPi. For 30,
// four turns down leave about 4.87, still above pi, so a fifth gives about -1.42.
TEST(FixAngle, WrapsByWholeTurns) {
  EXPECT_EQ(*enemy_ai::FixAngle(1.0F), 1.0F);
  EXPECT_EQ(*enemy_ai::FixAngle(-kPi), kPi);
  EXPECT_EQ(*enemy_ai::FixAngle(7.0F), *ps2fpu::add_exact(7.0F, -kTwoPi));
  const float far = *enemy_ai::FixAngle(30.0F);
  EXPECT_GT(far, -kPi);
  EXPECT_LE(far, kPi);
  // NaN comes back as a value, while infinity is an error. Callers cannot take has_value() as
  // proof of a usable angle.
  EXPECT_TRUE(std::isnan(*enemy_ai::FixAngle(NAN)));
  EXPECT_EQ(enemy_ai::FixAngle(1000.0F).error(), "FixAngle range");
  EXPECT_EQ(enemy_ai::FixAngle(-1000.0F).error(), "FixAngle range");
  EXPECT_FALSE(enemy_ai::FixAngle(INFINITY).has_value());
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// Float equality treats 0 and -0 as equal and NaN as unequal to itself. Comparing the patterns
// makes a wrong zero sign or a last-bit difference show up.
std::uint32_t bits_of(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

// The expected bits are not the correctly rounded sines. At pi/2 the result is 0x3F80001F,
// slightly above 1, so code using these functions must not assume a magnitude of at most 1. For
// -1e-9 the small part is lost when a whole turn is added, leaving exactly 2 pi, which one turn
// down takes to +0.
TEST(FfSinCos, ConsoleBits) {
  constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBU);
  struct Case {
    const char* what;
    float x;
    bool cosine;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"sin 1", 1.0F, false, 0x3F576AA5U},
      {"sin pi/2", kHalfPi, false, 0x3F80001FU},
      {"cos 0", 0.0F, true, 0x3F80001FU},
      {"sin pi", kPi, false, 0x80000000U},
      {"cos pi/2", kHalfPi, true, 0x80000000U},
      {"cos pi", kPi, true, 0xBF80001EU},
      {"sin -402, 64 turns up", -402.0F, false, 0x3DFC8512U},
      {"sin 805, 128 turns down", 805.0F, false, 0x3F2EDCA1U},
      {"sin -0", -0.0F, false, 0x00000000U},
      {"sin -1e-9", -1e-9F, false, 0x00000000U},
      {"sin inf", INFINITY, false, 0x00000000U},
      {"sin nan", NAN, false, 0x00000000U},
  };
  for (const Case& c : cases) {
    const auto r = c.cosine ? enemy_ai::ffcos(c.x) : enemy_ai::ffsin(c.x);
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(bits_of(*r), c.expected) << c.what << " " << std::hex << bits_of(*r);
  }
  // The turn limits differ by direction: 64 up and 128 down. -403 would need a 65th turn up, and
  // 806 plus a turn, about 812.3, would need a 129th down.
  EXPECT_EQ(enemy_ai::ffsin(-403.0F).error(), "ffsin range");
  EXPECT_EQ(enemy_ai::ffsin(806.0F + 6.2831855F).error(), "ffsin range");
  // The sine takes NaN and infinity to 0, but the cosine first adds pi/2, and that addition
  // already fails on them.
  EXPECT_FALSE(enemy_ai::ffcos(NAN).has_value());
  EXPECT_FALSE(enemy_ai::ffcos(INFINITY).has_value());
}

// The matrix is stored by rows, with element [4 * row + column].
TEST(RotationMatrix, RowsOfThreeAngles) {
  const auto zero = enemy_ai::rotation_matrix(0.0F, 0.0F, 0.0F);
  ASSERT_TRUE(zero.has_value());
  const float c = *enemy_ai::ffcos(0.0F);
  // The diagonal is compared with a product and not with 1, because the cosine of 0 is slightly
  // above 1 here and its square is too.
  EXPECT_EQ(bits_of((*zero)[0]), bits_of(*ps2fpu::mul(c, c)));
  EXPECT_EQ(bits_of((*zero)[5]), bits_of(*ps2fpu::mul(c, c)));
  EXPECT_EQ(bits_of((*zero)[10]), bits_of(*ps2fpu::mul(c, c)));
  EXPECT_EQ(bits_of((*zero)[1]), 0x80000000U);  // -(c0 s2)
  for (std::size_t k : {3U, 7U, 11U, 12U, 13U, 14U}) EXPECT_EQ(bits_of((*zero)[k]), 0U) << k;
  EXPECT_EQ((*zero)[15], 1.0F);

  // A quarter turn of yaw: forward (row 2) along +x, right (row 0) along -z.
  constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBU);
  const Mat4 yaw = *enemy_ai::rotation_matrix(0.0F, kHalfPi, 0.0F);
  const float s1 = *enemy_ai::ffsin(kHalfPi);
  const float c1 = *enemy_ai::ffcos(kHalfPi);
  EXPECT_EQ(bits_of(yaw[8]), bits_of(*ps2fpu::mul(s1, c)));
  EXPECT_EQ(bits_of(yaw[10]), bits_of(*ps2fpu::mul(c1, c)));
  // Element 2 is (c1 s0) s2 - s1 c2. With pitch and roll 0 its first product is zero, so what
  // remains is 0 - s1 c2, and c2 equals c.
  EXPECT_EQ(bits_of(yaw[2]), bits_of(*ps2fpu::add(0.0F, -*ps2fpu::mul(s1, c))));
  EXPECT_NEAR(yaw[2], -1.0F, 1e-5F);

  EXPECT_EQ(enemy_ai::rotation_matrix(0.0F, 2000.0F, 0.0F).error(), "ffsin range");
  // A NaN pitch fails through its cosine, although its sine alone would give 0.
  EXPECT_FALSE(enemy_ai::rotation_matrix(NAN, 0.0F, 0.0F).has_value());
}

}  // namespace
}  // namespace zef::core

namespace zef::core {
namespace {

// ffsin, ffcos and rotation_matrix as the console steps them, one ps2fpu
// operation at a time: whole turns, folding, the polynomial, the products and
// sums of the matrix. The failure of any step gives no value.
class ConsoleSteps {
 public:
  // Brings x into one turn, folds it to the first quarter, evaluates an odd polynomial and
  // restores the sign. For example, x = 4 lies between pi and 3 pi/2, folds to about 0.858 and
  // gives about -0.757.
  std::optional<float> sine(float x) {
    if (!std::isfinite(x)) return 0.0F;
    int steps = 0;
    // The upward loop has to come first: a tiny negative x can become exactly kTwoPi here, and the
    // next loop then takes it to 0.
    while (x < 0.0F) {
      x = add(x, kTwoPi);
      // The 65th step gives no value even if it would have brought x into range, so 64 turns are
      // the most that succeed.
      if (++steps == 65) return std::nullopt;
    }
    while (x >= kTwoPi) {
      x = add(x, -kTwoPi);
      if (++steps == 129) return std::nullopt;
    }
    // Must be read before the folding below changes x.
    bool negate = x >= kPi;
    if (x >= kHalfPi && x < kPi)
      x = add(kPi, -x);
    else if (x >= kPi && x < kThreeHalfPi)
      x = add(x, -kPi);
    else if (x >= kThreeHalfPi)
      x = add(kTwoPi, -x);
    // Horner's scheme in s = x * x gives x + C3 x^3 + C5 x^5 + C7 x^7 + C9 x^9. Each operation
    // rounds by itself, so regrouping the terms can change the last bits.
    const float s = mul(x, x);
    float t = add(mul(s, kC9), kC7);
    t = add(mul(t, s), kC5);
    t = add(mul(t, s), kC3);
    t = mul(s, t);
    const float r = add(x, mul(x, t));
    // One check at the end is enough: a failed operation yields 0, which also ends the loops
    // above, and leaves failed_ set.
    if (failed_) return std::nullopt;
    return negate ? -r : r;
  }
  // Takes the sine of x + pi/2. The rounding of that sum is part of the result, and the turn
  // limits apply to the shifted angle.
  std::optional<float> cosine(float x) {
    const float shifted = add(x, kHalfPi);
    if (failed_) return std::nullopt;
    return sine(shifted);
  }
  // Gives no value if one sine, cosine or matrix operation fails. Cosines go to the even places of
  // trig and sines to the odd ones, and the structured binding below depends on that order.
  std::optional<Mat4> rotation(float pitch, float yaw, float roll) {
    float trig[6];
    const float angles[3] = {pitch, yaw, roll};
    for (std::size_t i = 0; i < 3; ++i) {
      const std::optional<float> c = cosine(angles[i]);
      const std::optional<float> s = sine(angles[i]);
      if (!c || !s) return std::nullopt;
      trig[2 * i] = *c;
      trig[2 * i + 1] = *s;
    }
    const auto [c0, s0, c1, s1, c2, s2] = trig;
    Mat4 m{};
    // p and q are rounded before they are multiplied again, so the grouping (s1 s0) s2 has to stay
    // as it is.
    const float p = mul(s1, s0);
    m[0] = add(mul(c1, c2), mul(p, s2));
    m[4] = add(mul(c1, s2), -mul(p, c2));
    m[8] = mul(s1, c0);
    const float q = mul(c1, s0);
    m[2] = add(mul(q, s2), -mul(s1, c2));
    m[6] = add(-mul(s1, s2), -mul(q, c2));
    m[10] = mul(c1, c0);
    // The sign is flipped after the multiplication, so a product of +0 becomes the -0 that
    // RowsOfThreeAngles expects.
    m[1] = -mul(c0, s2);
    m[5] = mul(c0, c2);
    m[9] = s0;
    m[15] = 1.0F;
    if (failed_) return std::nullopt;
    return m;
  }

 private:
  static constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBU);
  static constexpr float kThreeHalfPi = std::bit_cast<float>(0x4096CBE4U);
  static constexpr float kC9 = std::bit_cast<float>(0x3638EF1DU);
  static constexpr float kC7 = std::bit_cast<float>(0xB9500D01U);
  static constexpr float kC5 = std::bit_cast<float>(0x3C088889U);
  static constexpr float kC3 = std::bit_cast<float>(0xBE2AAAABU);
  // Lets the formulas be written without a check after each step: a failure is remembered and 0
  // stands in for the missing value.
  float take(ps2fpu::Result r) {
    failed_ = failed_ || !r;
    return r ? *r : 0.0F;
  }
  float add(float a, float b) { return take(ps2fpu::add(a, b)); }
  float mul(float a, float b) { return take(ps2fpu::mul(a, b)); }
  // Nothing resets this, so one failure spoils later results of the same object. Use a new object
  // for each independent calculation, as the tests do.
  bool failed_ = false;
};

// Angles around the edges of the fast paths: the thresholds of the whole
// turns' cuts (2, 16), the folding bounds (pi/2, pi, 3 pi/2 and the float just
// under 3 pi/2), the last sum's cut (sine near pi/2), folded angles too small
// for the polynomial in doubles, the bounds of the turns taken without a loop
// (4 pi, and 2.5 pi and 3.5 pi, where a cosine's shifted angle meets -2 pi and
// 4 pi), the turn limits, subnormals and zeros.
std::vector<float> edge_angles() {
  std::vector<float> v;
  for (const float centre :
       {0.0F, 2.0F, 16.0F, 1.497F, kPi / 2.0F, kPi, 4.712389F, kTwoPi, 2.5F * kPi, 3.5F * kPi,
        4.0F * kPi, 255.9F, 256.0F, 401.0F, 402.0F, 804.0F, 0x1p-32F, 0x1p-20F, 0x1p-126F}) {
    for (const float sign : {1.0F, -1.0F}) {
      float x = sign * centre;
      // Three floats back and then seven values forward put the centre in the middle, with three
      // neighbours on either side of it.
      for (int k = 0; k < 3; ++k) x = std::nextafter(x, -INFINITY);
      for (int k = 0; k < 7; ++k, x = std::nextafter(x, INFINITY)) v.push_back(x);
    }
  }
  // Angles one ulp above a multiple of pi leave a tiny folded angle.
  for (int turns = -8; turns <= 8; ++turns) v.push_back(std::nextafter(turns * kPi, INFINITY));
  // The smallest positive subnormal, followed by a negative subnormal half the size of the
  // smallest normal float.
  v.push_back(std::bit_cast<float>(0x00000001U));
  v.push_back(std::bit_cast<float>(0x80400000U));
  return v;
}

TEST(FfSinCos, SameBitsAsTheConsoleSteps) {
  std::vector<float> angles = edge_angles();
  // And a sweep of the float patterns of [-1000, 1000].
  for (std::uint32_t u = 0; u < 0x447A0000U; u += 9973) {
    // Stepping through bit patterns instead of values samples tiny and large magnitudes alike;
    // 0x447A0000 is the pattern of 1000.
    angles.push_back(std::bit_cast<float>(u));
    angles.push_back(-std::bit_cast<float>(u));
  }
  for (const float x : angles) {
    ConsoleSteps steps;
    const std::optional<float> s = steps.sine(x);
    const auto got_s = enemy_ai::ffsin(x);
    // Success must agree before the values are read. The sweep passes the turn limits, so angles
    // without a result are compared too.
    ASSERT_EQ(got_s.has_value(), s.has_value()) << "ffsin " << x;
    if (s) {
      ASSERT_EQ(bits_of(*got_s), bits_of(*s)) << "ffsin " << std::hex << bits_of(x);
    }
    const std::optional<float> c = ConsoleSteps().cosine(x);
    const auto got_c = enemy_ai::ffcos(x);
    ASSERT_EQ(got_c.has_value(), c.has_value()) << "ffcos " << x;
    if (c) {
      ASSERT_EQ(bits_of(*got_c), bits_of(*c)) << "ffcos " << std::hex << bits_of(x);
    }
  }
}

TEST(RotationMatrix, SameBitsAsTheConsoleSteps) {
  std::vector<float> angles = edge_angles();
  angles.insert(angles.end(), {1e-20F, -3e-13F, 0.5F, -2.5F, 100.0F});
  // A fixed seed and a plain remainder, instead of a library distribution, give the same triples
  // with each standard library.
  std::mt19937 rng(77);
  for (int i = 0; i < 20000; ++i) {
    const float pitch = angles[rng() % angles.size()];
    const float yaw = angles[rng() % angles.size()];
    const float roll = angles[rng() % angles.size()];
    const std::optional<Mat4> want = ConsoleSteps().rotation(pitch, yaw, roll);
    const auto got = enemy_ai::rotation_matrix(pitch, yaw, roll);
    ASSERT_EQ(got.has_value(), want.has_value()) << pitch << " " << yaw << " " << roll;
    if (!want) continue;
    for (std::size_t k = 0; k < 16; ++k) {
      ASSERT_EQ(bits_of((*got)[k]), bits_of((*want)[k]))
          << k << ": " << pitch << " " << yaw << " " << roll;
    }
  }
}

// From 403, 64 turns leave about 0.88, and from 405 about 2.88. From 406 they leave about 3.88,
// above pi, so a 65th would be needed and the call fails.
TEST(FixAngle, ConsoleBitsAndStepLimit) {
  struct Case {
    const char* what;
    std::uint32_t in;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"pi stays", 0x40490FDBU, 0x40490FDBU},
      {"-pi becomes pi", 0xC0490FDBU, 0x40490FDBU},
      {"3 pi, truncated below pi", 0x4116CBE4U, 0x40490FDAU},
      {"403, 64 steps", std::bit_cast<std::uint32_t>(403.0F), 0x3F605AE0U},
      {"405", std::bit_cast<std::uint32_t>(405.0F), 0x403816A6U},
  };
  for (const Case& c : cases) {
    const auto r = enemy_ai::FixAngle(std::bit_cast<float>(c.in));
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(bits_of(*r), c.expected) << c.what << " " << std::hex << bits_of(*r);
  }
  EXPECT_EQ(enemy_ai::FixAngle(406.0F).error(), "FixAngle range");
}

// At most one turn is added or taken, so the result is in range only if the input is within about
// 3 pi. 20 becomes about 13.7.
TEST(WrapAngle, OneStep) {
  EXPECT_EQ(bits_of(*enemy_ai::wrap_angle(-kPi)), 0x40490FDBU);
  EXPECT_EQ(bits_of(*enemy_ai::wrap_angle(kPi)), 0x40490FDBU);
  EXPECT_EQ(*enemy_ai::wrap_angle(4.0F), *ps2fpu::add(4.0F, -kTwoPi));
  EXPECT_EQ(*enemy_ai::wrap_angle(20.0F), *ps2fpu::add(20.0F, -kTwoPi));  // one step only
  EXPECT_TRUE(std::isnan(*enemy_ai::wrap_angle(NAN)));
  EXPECT_FALSE(enemy_ai::wrap_angle(INFINITY).has_value());
  EXPECT_FALSE(enemy_ai::wrap_angle(-INFINITY).has_value());
}

// The heading is 0 along +z and grows towards +x. Height plays no part: "right" has y = 9 and
// still gives about pi/2.
TEST(HeadingTo, QuadrantsAndEqualPoints) {
  struct Case {
    const char* what;
    Vec3 target;
    float lo;
    float hi;
  };
  const std::vector<Case> cases = {
      {"ahead", {0.0F, 0.0F, 5.0F}, 0.0F, 0.0F},
      {"behind", {0.0F, 0.0F, -5.0F}, kPi, kPi},
      {"right", {5.0F, 9.0F, 0.0F}, 1.5705F, 1.5708F},
      {"left", {-5.0F, 0.0F, 0.0F}, -1.5708F, -1.5705F},
      {"behind left", {-1.0F, 0.0F, -1.0F}, -2.3563F, -2.3561F},
  };
  for (const Case& c : cases) {
    const auto r = enemy_ai::heading_to(c.target, {0.0F, 0.0F, 0.0F});
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_GE(*r, c.lo) << c.what;
    EXPECT_LE(*r, c.hi) << c.what;
  }
  // The points differ only in height, so there is no direction, and the result must be +0 and not
  // -0 or an error.
  EXPECT_EQ(bits_of(*enemy_ai::heading_to({2.0F, 1.0F, 3.0F}, {2.0F, 7.0F, 3.0F})), 0U);
  EXPECT_FALSE(enemy_ai::heading_to({INFINITY, 0.0F, 0.0F}, {0.0F, 0.0F, 0.0F}).has_value());
}

// Zero angles match a pitch of -0 and a yaw of pi, so an unrotated object looks along -z. The
// position fills elements 12 to 14.
TEST(ObjectMatrix, ZerosTurnHalfAroundAtOrigin) {
  const auto m = enemy_ai::object_matrix(PlacedObject{});
  ASSERT_TRUE(m.has_value());
  const Mat4 r = *enemy_ai::rotation_matrix(-0.0F, kPi, 0.0F);
  for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(bits_of((*m)[k]), bits_of(r[k])) << k;
  EXPECT_NEAR((*m)[0], -1.0F, 1e-5F);
  EXPECT_NEAR((*m)[10], -1.0F, 1e-5F);
  EXPECT_EQ((*m)[12], 0.0F);
  EXPECT_EQ((*m)[13], 0.0F);
  EXPECT_EQ((*m)[14], 0.0F);
  EXPECT_EQ((*m)[15], 1.0F);

  const auto placed = enemy_ai::object_matrix({.position = {1.0F, 2.0F, 3.0F}, .angles = {}});
  EXPECT_EQ((*placed)[12], 1.0F);
  EXPECT_EQ((*placed)[14], 3.0F);
  EXPECT_EQ(enemy_ai::object_matrix({.position = {}, .angles = {0.0F, INFINITY, 0.0F}}).error(),
            "UnsupportedNumericDomain");
  // -500 would need about 80 turns, past FixAngle's limit of 64, and that error is passed on
  // unchanged.
  EXPECT_EQ(enemy_ai::object_matrix({.position = {}, .angles = {-500.0F, 0.0F, 0.0F}}).error(),
            "FixAngle range");
}

TEST(RotateMatrixAxes, SmallAngleAndQuarterTurn) {
  const Mat3 id = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
  Mat3 m = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F, 6.0F, 7.0F, 8.0F, 9.0F};
  const Mat3 before = m;
  // An angle this small counts as success but leaves the matrix untouched, to the bit.
  ASSERT_TRUE(enemy_ai::rotate_matrix_axes(m, 0.00009F, 1, 2).has_value());
  EXPECT_EQ(m, before);

  Mat3 q = id;
  constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBU);
  ASSERT_TRUE(enemy_ai::rotate_matrix_x(q, kHalfPi).has_value());
  EXPECT_EQ(q[0], 1.0F);
  EXPECT_NEAR(q[4], 0.0F, 1e-6F);  // row 1: (0, c, s)
  EXPECT_NEAR(q[5], 1.0F, 1e-6F);
  EXPECT_NEAR(q[7], -1.0F, 1e-6F);  // row 2: (0, -s, c)

  Mat3 bad = id;
  EXPECT_EQ(enemy_ai::rotate_matrix_axes(bad, NAN, 0, 1).error(),
            "numeric domain: UnsupportedNumericDomain");
}

// The pitch is half the elevation: straight up is pi/2, so the matrix is turned by pi/4. The index
// pairs compare the 3x3 result with the upper left part of the 4x4 one.
TEST(DirectionMatrix, HalfElevationAndFallback) {
  const Mat3 up = enemy_ai::direction_matrix({0.0F, 1.0F, 0.0F}, 0.0F);
  const Mat4 quarter = *enemy_ai::rotation_matrix(0.5F * std::atan2(1.0F, 0.0F), 0.0F, 0.0F);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(up[3 * r + c], quarter[4 * r + c]);
  EXPECT_NEAR(up[7], 0.70710677F, 1e-5F);  // row 2 y = sin(pi/4)

  // A yaw out of the sine's range gives the identity, unrolled by a NaN roll.
  const Mat3 fallback = enemy_ai::direction_matrix({NAN, 0.0F, 1.0F}, NAN);
  EXPECT_EQ(fallback, (Mat3{1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F}));
}

// Element 0 blends as an angle: from 3 to -3 the short way is +0.283, so halfway is about 3.14.
// Element 4 blends as a plain number, 1 and 3 giving 2.
TEST(BlendPose, AnglesShortWayAndBadInput) {
  enemy_ai::Pose a{};
  enemy_ai::Pose b{};
  a[0] = 3.0F;
  b[0] = -3.0F;  // the short way crosses pi
  a[4] = 1.0F;
  b[4] = 3.0F;
  const auto half = enemy_ai::blend_pose(a, b, 0.5F, false);
  ASSERT_TRUE(half.has_value());
  EXPECT_GT((*half)[0], 3.0F);
  EXPECT_EQ((*half)[4], 2.0F);
  EXPECT_EQ(*enemy_ai::blend_pose(a, a, 0.3F, false), a);
  const auto mirrored = enemy_ai::blend_pose(a, b, 1.0F, true);
  // Mirroring flips the sign of element 3, which turns its 0 into -0, and leaves element 4 alone.
  EXPECT_EQ(bits_of((*mirrored)[3]), 0x80000000U);
  EXPECT_EQ((*mirrored)[4], 3.0F);
  EXPECT_NEAR((*mirrored)[0], 3.2832F, 1e-4F);  // 3 + (2 pi - 6): past pi, not mirrored
  // A subnormal input is refused, as is a NaN weight even between equal poses.
  b[8] = 1e-40F;
  EXPECT_FALSE(enemy_ai::blend_pose(a, b, 0.5F, false).has_value());
  EXPECT_FALSE(enemy_ai::blend_pose(a, a, NAN, false).has_value());
}

// A slot holds the entry's index and its value, or -1 and 0 when nothing matches. The first WALK
// wins over the one at index 2, and DEATHX does not count as DEATH, so whole names are compared.
TEST(EnemyAnimSlots, FirstNamedEntryPerAction) {
  const std::vector<enemy_ai::NamedValue> entries = {
      {"WALK", 7}, {"READYTOWALK", 3}, {"WALK", 9}, {"DEATHX", 1}, {"DEATH", -2}};
  const auto slots = enemy_ai::enemy_anim_slots(entries);
  EXPECT_EQ(slots[3], (std::pair<std::int32_t, std::int16_t>{0, 7}));
  EXPECT_EQ(slots[9], (std::pair<std::int32_t, std::int16_t>{1, 3}));
  EXPECT_EQ(slots[11], slots[9]);
  EXPECT_EQ(slots[32], (std::pair<std::int32_t, std::int16_t>{4, -2}));
  EXPECT_EQ(slots[0], (std::pair<std::int32_t, std::int16_t>{-1, 0}));
}

}  // namespace
}  // namespace zef::core
