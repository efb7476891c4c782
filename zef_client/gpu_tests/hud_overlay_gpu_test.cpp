// The HUD quads and the overlay on Mesa's CPU driver with validation,
// rendered into an image target; the picture is kept as the build tree's
// artifacts/hud_overlay.png (the window's is hud_window_test.cpp's).
#include <filesystem>

#include <gtest/gtest.h>

#include "hud_quads_fixture.hpp"
#include "render_fixture.hpp"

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

}  // namespace
}  // namespace zef::client::render
