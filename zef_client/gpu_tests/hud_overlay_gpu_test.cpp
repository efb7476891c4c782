// The HUD quads and the overlay on Mesa's CPU driver with validation,
// rendered into an image target; the picture is kept as the build tree's
// artifacts/hud_overlay.png (the window's is hud_window_test.cpp's). The
// start-up texts on the after-world camera.
#include <filesystem>

#include <gtest/gtest.h>

#include "hud_quads_fixture.hpp"
#include "render_fixture.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/render/text_2d.hpp"

namespace zef::client::render {
namespace {

class HudOverlay : public testing::ValidatedTest {};

TEST_F(HudOverlay, QuadListAndOverlayTextOverTheEarlierCameras) {
  testing::Scene scene(engine::gpu::Format::Rgba8Unorm, {0.2F, 0.3F, 0.4F, 1}, 512, 384);
  const auto target = scene.world().get<engine::Camera>(scene.camera())->target;
  testing::check_quads_and_overlay_text(
      scene.world(), target, [&] { return scene.frame(); },
      std::filesystem::path(ZEF_ARTIFACTS_DIR) / "hud_overlay.png");
}

// The start-up texts have no render layers: the after-world camera (2D,
// layer 0, one unit a pixel) draws them over the world camera's picture.
TEST_F(HudOverlay, StartUpTextsOnTheAfterWorldCamera) {
  constexpr std::uint32_t kWidth = 512;
  constexpr std::uint32_t kHeight = 384;
  testing::Scene scene(engine::gpu::Format::Rgba8Unorm, {0.2F, 0.3F, 0.4F, 1}, kWidth, kHeight);
  auto& world = scene.world();
  world.spawn(testing::camera_2d_over(scene, 1),
              engine::Projection{std::make_shared<play::PixelOrthographic>()}, engine::Transform{},
              play::AfterWorldCamera{});
  const Rgba8Image world_only = scene.frame();

  // Top-left anchor on (-200, 100): 56 and 92 pixels from the left and top.
  world.spawn(play::Text{"Status", 20.0f, {1, 1, 1, 1}, {-0.5f, 0.5f}},
              engine::Transform::from_translation(engine::Vec3(-200.0f, 100.0f, 0.0f)),
              play::Hud{});
  play::draw_texts(world);
  const Rgba8Image shown = scene.frame();
  using testing::changed_pixels;
  EXPECT_GT(changed_pixels(shown, world_only, 56, 92, 56 + 80, 92 + 24), 40u);
  EXPECT_EQ(changed_pixels(shown, world_only, 0, 0, 54, kHeight), 0u) << "none left of it";
  EXPECT_EQ(changed_pixels(shown, world_only, 0, 0, kWidth, 90), 0u) << "none above it";
}

}  // namespace
}  // namespace zef::client::render
