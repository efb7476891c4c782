// The HUD quads and an overlay text presented to a real window: runs under
// Xvfb on Mesa's CPU Vulkan driver with validation. The window's
// screenshot is kept as the build tree's artifacts/hud_overlay_window.png.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hud_quads_fixture.hpp"
#include "zef/client/render/gs_render.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::client::render {
namespace {

using namespace std::chrono_literals;

// Validation messages, locked because the device may report from another thread. Shared ownership
// keeps them alive for the callback and for the check after the app is gone.
struct Messages {
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST(HudWindow, QuadListAndOverlayTextInTheWindow) {
  // SDL reads the hint when video starts, so it must precede the app.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  auto messages = std::make_shared<Messages>();
  {
    // The app is destroyed at the end of this block, so messages raised during teardown are also
    // in the list when it is checked.
    engine::App app;
    engine::PluginGroup plugins = engine::default_plugins();
    engine::WindowPlugin window;
    window.primary_window = engine::Window{};
    window.primary_window->title = "zef HUD window test";
    window.primary_window->width = 512;
    window.primary_window->height = 384;
    plugins.set(std::move(window)).disable<engine::GamepadPlugin>();
    app.add_plugins(std::move(plugins));
    engine::RenderPlugin renderer;
    renderer.device.label = "zef HUD window test";
    renderer.device.validation = true;
    renderer.device.on_message = [messages](engine::gpu::MessageSeverity, std::string_view text) {
      std::lock_guard lock(messages->mutex);
      messages->lines.emplace_back(text);
    };
    app.add_plugin(std::move(renderer));
    app.add_plugin(GsMaterialPlugin());
    app.finish();
    // Without a device nothing could be drawn, so the test stops here.
    ASSERT_TRUE(app.world().has_resource<engine::gpu::GpuDevice>());

    engine::Camera background;
    background.clear_colour = std::array<float, 4>{0.2F, 0.3F, 0.4F, 1};
    // The projection has the window's own 512 x 384 size, so world units and window pixels match
    // in scale.
    app.world().spawn(background, engine::Projection{engine::FixedOrthographic{512, 384}},
                      engine::Transform{});
    // Two frames a picture: the screenshot is read back after the frame
    // that asked for it.
    const auto screenshot = [&app] {
      // Shared with the callback, which may still fire after this function has given up waiting.
      auto shot = std::make_shared<std::optional<Rgba8Image>>();
      app.world().resource_mut<engine::Screenshots>().capture_primary_window(
          [shot](engine::World&, const Rgba8Image& image) { *shot = image; });
      // Stops as soon as the picture arrives; four frames leave room beyond the usual two without
      // hanging when none comes.
      for (int frame = 0; frame < 4 && !shot->has_value(); ++frame) app.update(16ms);
      EXPECT_TRUE(shot->has_value()) << "no screenshot of the window";
      // An empty image stands in for a missing one, so the optional is never read while empty.
      return shot->value_or(Rgba8Image{});
    };
    testing::check_quads_and_overlay_text(
        app.world(), engine::WindowTarget{}, screenshot,
        std::filesystem::path(ZEF_ARTIFACTS_DIR) / "hud_overlay_window.png");
  }
  std::lock_guard lock(messages->mutex);
  // Any message at all fails the test, whatever its severity, since the callback drops that
  // argument.
  EXPECT_THAT(messages->lines, ::testing::IsEmpty());
}

}  // namespace
}  // namespace zef::client::render
