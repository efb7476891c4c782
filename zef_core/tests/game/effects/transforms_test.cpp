/*
 * Checks the matrix and vector helpers down to exact float results, using small hand-written
 * matrices stored row after row. The helpers return either a value or an error string, and results
 * that overflow must come back as the error. Expected sines and cosines come from the libm
 * wrapper, so turned rows can be compared with equality.
 */
#include "zef/core/game/effects/transforms.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "zef/core/math/libm.hpp"

namespace zef::core {
namespace {

constexpr Mat3 kIdentity = {1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F};
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(EffectTransforms, RowDotSumsExactlyAndTruncates) {
  // Products 1.0, -1e-10 and 0: the exact sum is just below 1.0.
  const Mat3 m = {1.0F, 0.0F, 0.0F, -1.0e-10F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F};
  // With all ones the result is the plain sum of the entries used. Part 0 takes m[0], m[3] and
  // m[6], so x, y and z each weight one row of the matrix.
  const Vec3 v = {1.0F, 1.0F, 1.0F};
  const psfx::FloatResult exact = psfx::matrix_row_dot(m, v, 0);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*exact), 0x3F7F'FFFFU);  // 0.99999994
  // Rounding to nearest gives 1.0 here, since 1e-10 is far less than half the step between floats
  // just below 1 (about 3e-8).
  const psfx::FloatResult plain = psfx::transform_vector_part(v, m, 0);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, 1.0F);
}

TEST(EffectTransforms, IdentityLeavesPointsAndVectorsAlone) {
  const Vec3 v = {1.5F, -2.25F, 0.125F};
  EXPECT_EQ(psfx::transform_point(v, kIdentity, Vec3{}), v);
  EXPECT_EQ(psfx::transform_vector(v, kIdentity), v);
  EXPECT_EQ(psfx::rotate_by_matrix(v, kIdentity), v);
  EXPECT_EQ(psfx::transform_point(v, kIdentity, Vec3{1.0F, 1.0F, 1.0F}),
            (Vec3{2.5F, -1.25F, 1.125F}));
  EXPECT_EQ(psfx::dot3({1.0F, 2.0F, 3.0F}, {4.0F, 5.0F, 6.0F}), 32.0F);
}

TEST(EffectTransforms, RowsTurnFromTheSmallestAngle) {
  struct Case {
    float a;
    bool turns;
  };
  // The limit is inclusive: 0.0001 turns, while 0.00009 of either sign leaves the matrix untouched
  // and still counts as success.
  for (const Case c :
       {Case{0.00009F, false}, Case{-0.00009F, false}, Case{0.0001F, true}, Case{0.5F, true}}) {
    Mat3 m = kIdentity;
    ASSERT_TRUE(psfx::rotate_rows(m, c.a).has_value()) << c.a;
    EXPECT_EQ(m != kIdentity, c.turns) << c.a;
    EXPECT_EQ((Vec3{m[0], m[1], m[2]}), (Vec3{1.0F, 0.0F, 0.0F})) << c.a;  // row 0 kept
  }
  // A turn of 0.5: row 2 = r1 sn + r2 cs, row 1 = -(r2 sn) + r1 cs.
  Mat3 m = kIdentity;
  ASSERT_TRUE(psfx::rotate_rows(m, 0.5F).has_value());
  const float sn = *libm::sinf(0.5F);
  const float cs = *libm::cosf(0.5F);
  // Both rows need the old values. Had row 2 been overwritten first, row 1 would come out as (0,
  // cs - sn * sn, -sn * cs).
  EXPECT_EQ((Vec3{m[3], m[4], m[5]}), (Vec3{0.0F, cs, -sn}));
  EXPECT_EQ((Vec3{m[6], m[7], m[8]}), (Vec3{0.0F, sn, cs}));
  Mat3 bad = kIdentity;
  EXPECT_FALSE(psfx::rotate_rows(bad, kNan).has_value());
}

TEST(EffectTransforms, VectorTurns) {
  // A quarter turn about the vertical axis takes x to z.
  const psfx::VecResult b =
      psfx::rotate_vector_b(std::bit_cast<float>(0x3FC9'0FDBU), {1.0F, 7.0F, 0.0F});
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ((*b)[1], 7.0F);
  // The float nearest to a quarter turn is not exactly pi/2, so its cosine is tiny but not 0,
  // while its sine rounds to 1.
  EXPECT_NEAR((*b)[0], 0.0F, 1e-6F);
  EXPECT_EQ((*b)[2], 1.0F);
  // y is copied even when it is not a number; x and z must be finite.
  const psfx::VecResult nan_y = psfx::rotate_vector_b(0.3F, {1.0F, kNan, 2.0F});
  ASSERT_TRUE(nan_y.has_value());
  EXPECT_TRUE(std::isnan((*nan_y)[1]));
  EXPECT_FALSE(psfx::rotate_vector_b(0.3F, {kInf, 0.0F, 0.0F}).has_value());
  EXPECT_FALSE(psfx::rotate_vector_b(0.3F, {0.0F, 0.0F, kNan}).has_value());
  // A positive tilt takes a horizontal vector down.
  const psfx::VecResult t = psfx::rotate_vector(0.2F, {1.0F, 0.0F, 0.0F});
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ((*t)[1], -*libm::sinf(0.2F));
  EXPECT_EQ((*t)[0], *libm::cosf(0.2F));
  EXPECT_FALSE(psfx::rotate_vector(kInf, {1.0F, 0.0F, 0.0F}).has_value());
}

TEST(EffectTransforms, OutOfRangeIsTheNumericDomainError) {
  const float big = std::numeric_limits<float>::max();
  EXPECT_FALSE(psfx::dot3({big, 0.0F, 0.0F}, {2.0F, 0.0F, 0.0F}).has_value());
  EXPECT_FALSE(psfx::transform_point({big, 0.0F, 0.0F}, kIdentity, {big, 0.0F, 0.0F}).has_value());
  EXPECT_FALSE(psfx::matrix_row_dot(kIdentity, {kNan, 0.0F, 0.0F}, 0).has_value());
  // Part 1 of the identity weights x by 0, yet infinity times 0 is not a number, so x spoils a
  // component it seems to have no part in.
  const psfx::FloatResult r = psfx::transform_vector_part({kInf, 0.0F, 0.0F}, kIdentity, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("transforms"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace zef::core
