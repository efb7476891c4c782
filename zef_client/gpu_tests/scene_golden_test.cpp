#include <gtest/gtest.h>

#include "golden_image.hpp"
#include "render_fixture.hpp"
#include "small_level.hpp"

namespace zef::client::render::testing {
namespace {

TEST(GoldenImage, DifferingPixels) {
  const Rgba8Image base{2, 1, {10, 20, 30, 255, 0, 0, 0, 255}};
  const struct {
    std::vector<std::uint8_t> pixels;
    std::uint64_t differing;
  } cases[] = {
      {{10, 20, 30, 255, 0, 0, 0, 255}, 0},
      {{12, 18, 30, 253, 0, 0, 2, 255}, 0},
      {{13, 20, 30, 255, 0, 0, 0, 255}, 1},
      {{10, 20, 30, 252, 3, 3, 3, 255}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(differing_pixels(Rgba8Image{2, 1, c.pixels}, base, 2), c.differing);
  }
  EXPECT_EQ(differing_pixels(Rgba8Image{1, 2, base.pixels}, base, 2), 2u);
}

TEST(SceneGolden, SmallLevelWithOnePlayer) {
  // The floor is textured (mip levels, the sharp filter's full chain and
  // anisotropy) and lightmapped (smooth).
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  ASSERT_TRUE(write_enhance(scene.device(), {.sharp = true, .smooth_lightmaps = true}));

  small_level::spawn(world);

  EXPECT_TRUE(matches_golden(scene.frame(), "scene_small_level_one_player"));
  EXPECT_TRUE(validation_messages().empty());
  ASSERT_TRUE(write_enhance(scene.device(), {}));
}

}  // namespace
}  // namespace zef::client::render::testing
