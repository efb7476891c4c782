#include "zef/engine/math.hpp"

#include <gtest/gtest.h>

namespace zef::engine {
namespace {

TEST(Math, ProjectionDepthRunsFromZeroToOne) {
  // The renderer's clip space: the near plane at depth 0, the far plane at 1.
  Mat4 projection = glm::perspective(glm::radians(60.0F), 1.0F, 0.5F, 100.0F);
  Vec4 near_point = projection * Vec4(0, 0, -0.5F, 1);
  Vec4 far_point = projection * Vec4(0, 0, -100.0F, 1);
  EXPECT_NEAR(near_point.z / near_point.w, 0.0F, 1e-6F);
  EXPECT_NEAR(far_point.z / far_point.w, 1.0F, 1e-6F);
}

}  // namespace
}  // namespace zef::engine
