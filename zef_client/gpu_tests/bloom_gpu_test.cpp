// The bloom of the world camera on lavapipe: a bright spot on black; and
// the post-processing effects switched off again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

#include "render_fixture.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::client::render::testing {
namespace {

namespace gpu = engine::gpu;

Rgba8Image spot(std::optional<engine::Bloom> bloom, bool smaa = false) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  scene.quad(316, 188, 0.0f, scene.material(flat(255.0f)));
  if (bloom) scene.world().insert(scene.camera(), *bloom);
  if (smaa) scene.world().insert(scene.camera(), engine::Smaa{});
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
  // The same on the other side: the glow stays centred on the spot.
  EXPECT_NEAR(red(bloomed, 311, 192), near, 1);
  EXPECT_NEAR(red(bloomed, 299, 192), farther, 1);
  EXPECT_EQ(red(bloomed, 20, 20), 0);
  EXPECT_EQ(red(bloomed, 320, 192), 255);

  // Nothing above the threshold: no bloom.
  bloom.prefilter_threshold = 2.0f;
  EXPECT_EQ(spot(bloom).pixels, baseline.pixels);
}

// With SMAA the light goes on with its blending: once on every pixel, the
// blended ones at the spot's outline and the kept ones around it. SMAA
// changes the straight-edged spot at its corners only.
TEST_F(BloomGpu, WithSmaaTheLightIsAddedOnceOnEveryPixel) {
  engine::Bloom bloom;
  bloom.intensity = 0.5f;
  bloom.composite = engine::BloomComposite::Additive;
  const Rgba8Image alone = spot(bloom);
  const Rgba8Image with_smaa = spot(bloom, true);
  ASSERT_EQ(with_smaa.width, alone.width);
  ASSERT_EQ(with_smaa.height, alone.height);
  ASSERT_GT(red(alone, 315, 192), 0);
  const std::array<std::array<int, 2>, 4> corners{{{316, 188}, {323, 188}, {316, 195}, {323, 195}}};
  int compared = 0;
  for (std::uint32_t y = 0; y < alone.height; ++y) {
    for (std::uint32_t x = 0; x < alone.width; ++x) {
      const bool at_corner = std::ranges::any_of(corners, [&](const auto& c) {
        return std::abs(static_cast<int>(x) - c[0]) <= 2 &&
               std::abs(static_cast<int>(y) - c[1]) <= 2;
      });
      if (at_corner) continue;
      ++compared;
      for (std::size_t channel = 0; channel < 3; ++channel) {
        const int a = pixel(alone, x, y)[channel];
        const int b = pixel(with_smaa, x, y)[channel];
        ASSERT_LE(std::abs(a - b), 1) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// Far from the spot only the chain's smallest levels carry light: it is
// there on every side, fades with the distance and mirrors about the spot.
TEST_F(BloomGpu, TheWideGlowOfTheSmallestLevelsStaysCentred) {
  engine::Bloom bloom;
  bloom.intensity = 1.0f;
  bloom.low_frequency_boost = 1.0f;
  bloom.composite = engine::BloomComposite::Additive;
  const Rgba8Image bloomed = spot(bloom);
  // The spot covers 316..323 x 188..195: mirrored pairs are 320 + d and
  // 319 - d across, 192 + d and 191 - d down.
  int previous = 256;
  for (const int d : {24, 40, 64, 96}) {
    SCOPED_TRACE(d);
    const int right = red(bloomed, 320 + d, 192);
    const int below = red(bloomed, 320, 192 + d);
    EXPECT_GT(right, 0);
    EXPECT_LT(right, previous);
    EXPECT_NEAR(red(bloomed, 319 - d, 192), right, 1);
    EXPECT_NEAR(red(bloomed, 320, 191 - d), below, 1);
    previous = right;
  }
}

// Each post-processing effect switched on for a frame and off again: the
// next frame is the baseline, byte for byte.
TEST_F(BloomGpu, EachEffectSwitchedOffAgainGivesTheBaseline) {
  // Grey, not black, around the square: the sharpening leaves edges next
  // to black alone.
  Scene scene(gpu::Format::Rgba8Unorm, {0.25f, 0.25f, 0.25f, 1});
  // A light grey square at the centre (the sharpening has room to raise
  // it), four times the size and tilted, so that its edges are aliased.
  const engine::Transform tilted{
      engine::Vec3(0.0f), glm::angleAxis(0.3f, engine::Vec3(0.0f, 0.0f, 1.0f)), engine::Vec3(4.0f)};
  scene.quad(316, 188, 0.0f, scene.material(flat(192.0f)), {}, tilted);
  const Rgba8Image baseline = scene.frame();
  engine::World& world = scene.world();
  const engine::Entity camera = scene.camera();
  const struct {
    const char* name;
    std::function<void()> on;
    std::function<void()> off;
  } cases[] = {
      {"bloom", [&] { world.insert(camera, engine::Bloom{}); },
       [&] { world.remove<engine::Bloom>(camera); }},
      {"sharpening",
       [&] {
         world.insert(camera, engine::ContrastAdaptiveSharpening{true, 1.0f});
       },
       [&] { world.remove<engine::ContrastAdaptiveSharpening>(camera); }},
      {"sharpening disabled",
       [&] {
         world.insert(camera, engine::ContrastAdaptiveSharpening{true, 1.0f});
       },
       [&] {
         world.insert(camera, engine::ContrastAdaptiveSharpening{false, 1.0f});
       }},
      {"SMAA", [&] { world.insert(camera, engine::Smaa{}); },
       [&] { world.remove<engine::Smaa>(camera); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.on();
    EXPECT_NE(scene.frame().pixels, baseline.pixels);
    c.off();
    EXPECT_EQ(scene.frame().pixels, baseline.pixels);
  }
}

}  // namespace
}  // namespace zef::client::render::testing
