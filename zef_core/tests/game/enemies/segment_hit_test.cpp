/*
 * Tests a segment against an upright cylinder, and the closest-point and length helpers beside it.
 * A hit reports the point of the segment closest to the centre; input that is not finite gives an
 * error rather than a miss.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zef/core/game/enemies/segment_hit.hpp"

namespace zef::core {
namespace {

TEST(SegmentHit, CylinderAgainstSegmentTable) {
  struct Case {
    const char* what;
    Vec3 a;
    Vec3 b;
    bool facing;
    bool hit;
    Vec3 point;
  };
  // Cylinder at the origin, radius 1, half-height 1.
  const std::vector<Case> cases = {
      {"still point inside", {0.5F, 0, 0}, {0.5F, 0, 0}, true, true, {0.5F, 0, 0}},
      {"still point outside", {2, 0, 0}, {2, 0, 0}, false, false, {}},
      {"level, exactly at the radius", {-1, 0, 1}, {1, 0, 1}, false, true, {0, 0, 1}},
      {"exactly at the half-height", {-1, 1, 0}, {1, 1, 0}, false, true, {0, 1, 0}},
      {"past the quick reject, above", {-1, 1.8F, 0.5F}, {1, 1.8F, 0.5F}, false, false, {}},
      {"swing away from the centre", {0.5F, 0, 0}, {0.9F, 0, 0}, true, false, {}},
      {"the same without facing", {0.5F, 0, 0}, {0.9F, 0, 0}, false, true, {0.5F, 0, 0}},
      {"sideways swing", {0.5F, 0, 0}, {0.5F, 0, 0.5F}, true, true, {0.5F, 0, 0}},
      {"start outside the radius", {-2, 0, 0.5F}, {2, 0, 0.5F}, true, true, {0, 0, 0.5F}},
      {"from the centre line outwards", {0, 0, 0}, {0.5F, 0, 0}, true, false, {}},
      {"on the centre line, vertical", {0, 0, 0}, {0, 0.5F, 0}, true, true, {0, 0, 0}},
      {"end beyond the segment", {-3, 0, 0}, {-0.5F, 0, 0}, true, true, {-0.5F, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto r = enemies::segment_hit_test({0, 0, 0}, c.a, c.b, 1.0F, 1.0F, c.facing);
    ASSERT_TRUE(r.has_value()) << c.what;
    EXPECT_EQ(r->hit, c.hit) << c.what;
    // The point means nothing on a miss, so it is not compared.
    if (c.hit) {
      EXPECT_EQ(r->point, c.point) << c.what;
    }
  }
}

TEST(SegmentHit, ClosestPointAndFailures) {
  const auto q = enemies::closest_point_on_segment({0, 0, 0}, {-1, 0, 1}, {1, 0, 1});
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->point, (Vec3{0, 0, 1}));
  EXPECT_EQ(q->distance, 1.0F);
  // 9 + 144 + 16 is 169, whose root is exactly 13.
  EXPECT_EQ(*enemies::length3({3, 12, 4}), 13.0F);

  const auto bad = enemies::segment_hit_test({0, 0, 0}, {INFINITY, 0, 0}, {1, 0, 0}, 1, 1, true);
  ASSERT_FALSE(bad.has_value());
  // rfind with position 0 matches only at the start, so this checks the prefix of the message.
  EXPECT_EQ(bad.error().rfind("numeric domain", 0), 0U) << bad.error();
}

}  // namespace
}  // namespace zef::core
