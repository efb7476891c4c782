/*
 * Checks the collision kernels on hand-worked points, planes and edges, with exact comparisons
 * because the arithmetic follows ps2fpu and not the host's rounding. Where the last bit matters,
 * the expected value is built from the same ps2fpu steps. Kernels return a value or an error; an
 * infinity, an overflow or a zero length that has to be divided by gives "numeric domain".
 */
#include "zef/core/game/collision/kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zef/base/numeric.hpp"
#include "zef/core/math/ps2fpu.hpp"

namespace zef::core {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Float == treats -0 and +0 as equal, so a lost sign is only visible in the bit patterns.
std::array<std::uint32_t, 3> bits(const Vec3& v) {
  return {float_bits(v[0]), float_bits(v[1]), float_bits(v[2])};
}

TEST(NormalizeVector, ZeroStaysZeroAndLengthIsTheConsoleHypot) {
  Vec3 zero = {0, 0, 0};
  EXPECT_EQ(collision::normalize_vector(zero), 0.0F);
  EXPECT_EQ(zero, (Vec3{0, 0, 0}));

  // A denormal component of a zero-length vector becomes a signed zero.
  Vec3 tiny = {-bits_float(1), 0, 0};
  EXPECT_EQ(collision::normalize_vector(tiny), 0.0F);
  EXPECT_EQ(float_bits(tiny[0]), 0x8000'0000U);

  Vec3 v = {3, 0, 4};
  auto len = collision::normalize_vector(v);
  ASSERT_TRUE(len.has_value());
  EXPECT_EQ(*len, *ps2fpu::hypot(*ps2fpu::hypot(3, 4), 0));
  // The vector is scaled by the reciprocal of the length, so a component can differ in the last
  // bit from one divided by the length.
  const float f = *ps2fpu::recip(*len);
  EXPECT_EQ(v, (Vec3{*ps2fpu::mul(3, f), 0, *ps2fpu::mul(4, f)}));

  Vec3 bad = {1, kInf, 0};
  EXPECT_EQ(collision::normalize_vector(bad).error(), "numeric domain");
}

// Unlike normalize_vector, which returns length 0 for a zero vector, normalize3 fails on it, so a
// caller must handle that case.
TEST(Normalize3, FailsOnZeroAndTruncatesTheInverse) {
  EXPECT_EQ(collision::normalize3({0, 0, 0}).error(), "numeric domain");
  auto n = collision::normalize3({3, 0, 4});
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->length, 5.0F);
  // 1/5 has no exact binary form; cutting it gives a float below 0.2F, and that bias carries into
  // the unit vector.
  const float k = *ps2fpu::div_trunc(1.0F, 5.0F);
  EXPECT_LT(k, 0.2F);  // truncated below the nearest float
  EXPECT_EQ(n->unit, (Vec3{*ps2fpu::mul(3, k), 0, *ps2fpu::mul(4, k)}));
}

TEST(PlaneFrame, FixedFramesKeepTheBits) {
  // Minus zero and a denormal are values that arithmetic could alter, so their survival shows a
  // plain copy for an upward normal.
  const Vec3 v = {-0.0F, bits_float(0x0000'0005U), 1.5F};
  auto up = collision::to_plane_frame(v, 7.0F, {0, 1, 0});
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(bits(*up), bits(v));
  auto back = collision::from_plane_frame(v, 7.0F, {0, 1, 0});
  EXPECT_EQ(bits(*back), bits(v));

  // For a normal straight down, y and z change sign. That mapping is its own inverse, so both
  // directions give (1, -2, -3).
  auto down = collision::to_plane_frame({1, 2, 3}, 1.0F, {0, -1, 0});
  EXPECT_EQ(*down, (Vec3{1, -2, -3}));
  EXPECT_EQ(*collision::from_plane_frame({1, 2, 3}, 1.0F, {0, -1, 0}), (Vec3{1, -2, -3}));
}

TEST(PlaneFrame, WallFrameRoundTrips) {
  // A wall facing +x: u runs along +z, w up.
  const Vec3 n = {1, 0, 0};
  auto p = collision::to_plane_frame({2, 3, 4}, 1.0F, n);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, (Vec3{4, 2, 3}));
  EXPECT_EQ(*collision::from_plane_frame(*p, 1.0F, n), (Vec3{2, 3, 4}));
  EXPECT_EQ(collision::to_plane_frame({kInf, 0, 0}, 1.0F, n).error(), "numeric domain");
}

TEST(PlaneBasis, UsesTheLooserLimit) {
  // At y = 0.9995 plane_basis already returns the plain axes, while to_plane_frame still builds a
  // tilted frame. Code that mixes the two for one normal gets different axes here.
  const Vec3 n = {0, 0.9995F, 0.0316F};
  auto basis = collision::plane_basis(30.0F, n);
  ASSERT_TRUE(basis.has_value());
  EXPECT_EQ((*basis)[0], (std::array<float, 4>{1, 0, 0, 0}));
  EXPECT_EQ((*basis)[2], (std::array<float, 4>{0, 0, 1, 0}));
  // The plane frame of the same normal is the general one.
  auto p = collision::to_plane_frame({1, 0, 0}, 30.0F, n);
  ASSERT_TRUE(p.has_value());
  EXPECT_NE(*p, (Vec3{1, 0, 0}));

  auto down = collision::plane_basis(1.0F, {0, -0.9995F, 0});
  EXPECT_EQ((*down)[1], (std::array<float, 4>{0, -1, 0, 0}));
  auto wall = collision::plane_basis(1.0F, {0, 0, 1});
  EXPECT_EQ((*wall)[0], (std::array<float, 4>{-1, 0, 0, 0}));
  EXPECT_EQ((*wall)[2], (std::array<float, 4>{0, 1, 0, 0}));
}

TEST(EdgeSide, OnTheEdgeIsInside) {
  // Vertices (0, 0), (0, 4), (4, 0) in plane coordinates.
  const std::array<float, 4> c = {0, 4, 4, 0};
  // The four numbers in c place two corners relative to the first, which is the origin. outside[e]
  // belongs to edge e: (3, 3) lies beyond the slanted edge a + b = 4, which is edge 1.
  struct Case {
    float a, b;
    std::array<bool, 3> outside;
  };
  const Case cases[] = {
      {1, 1, {false, false, false}}, {0, 2, {false, false, false}},  // on edge 0
      {2, 2, {false, false, false}}, {2, 0, {false, false, false}},  // on edges 1, 2
      {-1, 1, {true, false, false}}, {3, 3, {false, true, false}},
      {1, -1, {false, false, true}}, {-0.0F, -0.0F, {false, false, false}},
  };
  for (const Case& t : cases) {
    for (std::size_t e = 0; e < 3; ++e) {
      auto side = collision::edge_side(c, t.a, t.b, e);
      ASSERT_TRUE(side.has_value());
      EXPECT_EQ(*side, t.outside[e]) << t.a << "," << t.b << " edge " << e;
    }
  }
  // A degenerate triangle (all corners 0) has no outside.
  for (std::size_t e = 0; e < 3; ++e) EXPECT_FALSE(*collision::edge_side({0, 0, 0, 0}, 5, 5, e));
  EXPECT_EQ(collision::edge_side(c, kInf, 0, 0).error(), "numeric domain");
}

TEST(ClosestOnSegment, ClampsToTheEnds) {
  const Vec3 d = {1, 0, 0};
  // The distance is squared: from (-2, 1, 0) to the segment's start it is 4 + 1 = 5.
  struct Case {
    Vec3 p;
    Vec3 point;
    float distance;
  };
  const Case cases[] = {
      {{-2, 1, 0}, {0, 0, 0}, 5},  // before the start: Q stays
      {{1, 2, 0}, {1, 0, 0}, 4},   // inside
      {{4, 0, 3}, {4, 0, 0}, 9},   // t exactly L: the end
      {{9, 0, 0}, {4, 0, 0}, 25},  // beyond the end
  };
  for (const Case& c : cases) {
    // q goes in as the segment's start and comes out as the closest point, so each case needs a
    // fresh one.
    Vec3 q = {0, 0, 0};
    auto r = collision::closest_on_segment(c.p, q, d, 4.0F);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->distance, c.distance);
    EXPECT_EQ(q, c.point);
    EXPECT_EQ(r->point, c.point);
  }
}

TEST(ClosestOnSegmentXz, MeasuresInXAndZ) {
  // The edge is passed as its whole vector, not as unit direction and length. t = 2 * 4 / 4^2 =
  // 0.5 comes from x and z alone, but also lifts y from 5 to 6.
  Vec3 q = {0, 5, 0};
  auto r = collision::closest_on_segment_xz({2, -7, 3}, q, {4, 2, 0});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->distance, 9.0F);          // only z differs
  EXPECT_EQ(r->point, (Vec3{2, 6, 0}));  // the point moves in 3D
  // This edge has no extent in x and z, so t has no divisor; the start is used, giving 3^2 + 4^2 =
  // 25.
  Vec3 same = {1, 1, 1};
  auto zero = collision::closest_on_segment_xz({4, 0, 5}, same, {0, 3, 0});
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->distance, 25.0F);
  EXPECT_EQ(same, (Vec3{1, 1, 1}));
}

TEST(LineLineDist, CrossingParallelAndClampedSegments) {
  // Crossing at right angles, one unit apart in y.
  auto cross = collision::LineLineDist({-2, 0, 0}, {1, 0, 0}, 4, {0, 1, -2}, {0, 0, 1}, 4);
  ASSERT_TRUE(cross.has_value());
  EXPECT_EQ(cross->distance, 1.0F);
  EXPECT_EQ(cross->point, (Vec3{0, 0, 0}));

  // Side by side: the perpendicular distance, the foot of P2 on segment 1,
  // not clamped to segment 2.
  auto side = collision::LineLineDist({0, 0, 0}, {1, 0, 0}, 10, {3, 0, 2}, {1, 0, 0}, 100);
  ASSERT_TRUE(side.has_value());
  EXPECT_EQ(side->distance, 4.0F);
  EXPECT_EQ(side->point, (Vec3{3, 0, 0}));

  // Segment 2 starts beyond the end of segment 1.
  auto apart = collision::LineLineDist({0, 0, 0}, {1, 0, 0}, 2, {5, 0, -1}, {0, 0, 1}, 2);
  ASSERT_TRUE(apart.has_value());
  // Segment 1 ends at x = 2 and segment 2 lies at x = 5, so the gap is 3 and its square 9.
  EXPECT_EQ(apart->distance, 9.0F);
  EXPECT_EQ(apart->point, (Vec3{2, 0, 0}));
}

TEST(SweepEdgeDistance, VerticalSweepUsesTheNearerEndHeight) {
  const Vec3 a = {1, 3, 2};
  // The sweep passes y = 0 between its ends, yet only the end heights count: 0.5 is nearer the
  // edge than 3, which adds 0.25.
  const Vec3 b = {1, -0.5F, 2};
  Vec3 e0 = {0, 0, 0};
  auto r = collision::sweep_edge_distance(a, b, e0, {4, 0, 0}, false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->distance, 4.25F);  // 2^2 in z plus 0.5^2
  EXPECT_EQ(r->point, (Vec3{1, 0, 0}));
  Vec3 f0 = {0, 0, 0};
  auto flat = collision::sweep_edge_distance(a, b, f0, {4, 0, 0}, true);
  EXPECT_EQ(flat->distance, 4.0F);

  // A degenerate edge under a slanted sweep cannot be normalised.
  Vec3 g0 = {1, 0, 1};
  EXPECT_EQ(collision::sweep_edge_distance({0, 1, 0}, {3, -1, 0}, g0, {1, 5, 1}, false).error(),
            "numeric domain");
}

TEST(VectorSteps, UseTheUnmaskedAddition) {
  // 1 + 2^-24: the masked addition would cut the small operand to 0.
  const float small = bits_float(0x3380'0000U);
  const float big = bits_float(0x3F80'0001U);  // 1 + 2^-23
  auto s = collision::vec_add({big, 0, 0}, {small, 0, 0});
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ((*s)[0], *ps2fpu::add_exact(big, small));
  // Opposite signs: 1 - 2^-30 is 0x3F800000 with the masked addition.
  auto d = collision::vec_add({1, 0, 0}, {-bits_float(0x3080'0000U), 0, 0});
  ASSERT_TRUE(d.has_value());
  // This is the largest float below 1. Rounding to nearest would give 1, so the result also shows
  // that the sum is cut towards zero.
  EXPECT_EQ(float_bits((*d)[0]), 0x3F7F'FFFFU);
  auto c = collision::cross({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(*c, (Vec3{0, 0, 1}));
  EXPECT_EQ(*collision::triple({1, 0, 0}, {0, 1, 0}, {0, 0, 2}), 2.0F);
  EXPECT_EQ(*collision::dot_xz(1, 2, 3, 4), 11.0F);
  EXPECT_EQ(*collision::vec_scale({1, -2, 0}, -0.5F), (Vec3{-0.5F, 1, -0.0F}));
  // Both inputs are finite; it is the product that overflows.
  EXPECT_EQ(collision::dot({3.0e38F, 0, 0}, {3.0e38F, 0, 0}).error(), "numeric domain");
}

}  // namespace
}  // namespace zef::core
