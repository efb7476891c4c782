// The bloom of the world camera on lavapipe: a bright spot on black.
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::client::render::testing {
namespace {

namespace gpu = engine::gpu;

Rgba8Image spot(std::optional<engine::Bloom> bloom) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  scene.quad(316, 188, 0.0f, scene.material(flat(255.0f)));
  if (bloom) scene.world().insert(scene.camera(), *bloom);
  return scene.frame();
}

class BloomGpu : public ValidatedTest {};

TEST_F(BloomGpu, RaisesPixelsBesideABrightSpot) {
  const Rgba8Image baseline = spot(std::nullopt);
  ASSERT_EQ(red(baseline, 320, 192), 255);
  ASSERT_EQ(red(baseline, 330, 192), 0);
  engine::Bloom bloom;
  bloom.intensity = 0.5f;
  bloom.composite = engine::BloomComposite::Additive;
  const Rgba8Image bloomed = spot(bloom);
  // Beside the spot, falling off with the distance; far away nothing.
  const int near = red(bloomed, 328, 192);
  const int farther = red(bloomed, 340, 192);
  EXPECT_GT(near, 0);
  EXPECT_GT(farther, 0);
  EXPECT_GT(near, farther);
  EXPECT_EQ(red(bloomed, 20, 20), 0);
  EXPECT_EQ(red(bloomed, 320, 192), 255);

  // Nothing above the threshold: no bloom.
  bloom.prefilter_threshold = 2.0f;
  EXPECT_EQ(spot(bloom).pixels, baseline.pixels);
}

}  // namespace
}  // namespace zef::client::render::testing
