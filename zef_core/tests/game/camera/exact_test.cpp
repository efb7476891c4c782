// The camera's zero shortcuts give the bits of the ps2fpu operations.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "../../../src/game/camera/exact.hpp"

namespace zef::core {
namespace {

// Tries all 100 ordered pairs, so each special value stands on both sides: signed zeros,
// subnormals, infinities, NaN, and 3e38, whose square exceeds the float range.
TEST(CameraExact, ZeroShortcutsMatchTheOperations) {
  const float subnormal = std::numeric_limits<float>::denorm_min();
  const float values[] = {0.0F, -0.0F, subnormal, -subnormal, 1.5F, -2.25F, 3e38F,
                          INFINITY, -INFINITY, NAN};
  for (float a : values) {
    for (float b : values) {
      // A new object for each operation ties `failed` to this pair alone.
      camera::detail::Exact e;
      const float product = e.mul(a, b);
      const ps2fpu::Result want_product = ps2fpu::mul(a, b);
      EXPECT_EQ(e.failed, !want_product) << a << " * " << b;
      if (want_product) {
        // Bits are compared because float equality treats -0.0 and 0.0 as the same.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(product), std::bit_cast<std::uint32_t>(*want_product))
            << a << " * " << b;
      }
      camera::detail::Exact s;
      const float sum = s.sum(a, b);
      // The reference for `sum` is add_exact, not the plain add.
      const ps2fpu::Result want_sum = ps2fpu::add_exact(a, b);
      EXPECT_EQ(s.failed, !want_sum) << a << " + " << b;
      if (want_sum) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sum), std::bit_cast<std::uint32_t>(*want_sum))
            << a << " + " << b;
      }
    }
  }
}

}  // namespace
}  // namespace zef::core
