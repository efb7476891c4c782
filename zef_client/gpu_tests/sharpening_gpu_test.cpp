// Contrast-adaptive sharpening of the world camera on lavapipe: a grey
// edge between two flat halves.
#include <gtest/gtest.h>

#include <vector>

#include "render_fixture.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::client::render::testing {
namespace {

namespace gpu = engine::gpu;

// A rectangle of target pixels [x0, x1) x [0, height) in the fixture's
// one-unit-a-pixel view.
void rectangle(Scene& scene, float x0, float x1, float grey) {
  // Moves the origin from the target's left edge to its centre: column 0 is world x -320 and
  // column 320 is world x 0.
  const float left = x0 - kWidth / 2.0f;
  const float right = x1 - kWidth / 2.0f;
  const float top = kHeight / 2.0f;
  engine::MeshAsset mesh;
  mesh.set_positions(std::vector<std::array<float, 3>>{
      {left, -top, 0}, {right, -top, 0}, {right, top, 0}, {left, top, 0}});
  mesh.indices = {0, 1, 2, 0, 2, 3};
  engine::MeshHandle handle = scene.world().resource_mut<engine::MeshStore>().add(std::move(mesh));
  scene.world().spawn(engine::Mesh3d{handle},
                      engine::MeshMaterial3d<GsMaterial>{scene.material(flat(grey))},
                      engine::Transform{}, engine::Visibility::kInherited,
                      engine::VisibilityClass::of<engine::Mesh3d>());
}

// Builds a new scene for each call, so no state carries over between strengths. std::nullopt
// leaves the component out altogether, which differs from one that is present but disabled.
Rgba8Image edge(std::optional<engine::ContrastAdaptiveSharpening> cas) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  rectangle(scene, 0, 320, 64.0f);
  // Both halves meet on the boundary before column 320, so no pixel mixes the two greys.
  rectangle(scene, 320, kWidth, 192.0f);
  if (cas) scene.world().insert(scene.camera(), *cas);
  return scene.frame();
}

class SharpeningGpu : public ValidatedTest {};

TEST_F(SharpeningGpu, RaisesEdgeContrastAndOffChangesNothing) {
  const Rgba8Image baseline = edge(std::nullopt);
  // Full strength but disabled: the image must match the baseline byte for byte.
  EXPECT_EQ(edge(engine::ContrastAdaptiveSharpening{false, 1.0f}).pixels, baseline.pixels);

  const std::uint32_t y = kHeight / 2;
  ASSERT_EQ(red(baseline, 319, y), 64);
  ASSERT_EQ(red(baseline, 320, y), 192);
  int last_dark = 64;
  int last_bright = 192;
  // The strengths must rise, since each result has to go beyond the last one. The first is
  // compared with the unsharpened 64 and 192, so even strength 0 has to sharpen while enabled.
  for (float strength : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(strength);
    const Rgba8Image sharp = edge(engine::ContrastAdaptiveSharpening{true, strength});
    const int dark = red(sharp, 319, y);
    const int bright = red(sharp, 320, y);
    EXPECT_LT(dark, last_dark);
    EXPECT_GT(bright, last_bright);
    last_dark = dark;
    last_bright = bright;
    // Flat areas keep their values.
    EXPECT_EQ(red(sharp, 100, y), 64);
    EXPECT_EQ(red(sharp, 500, y), 192);
  }
}

}  // namespace
}  // namespace zef::client::render::testing
