// The renderer with the platform on SDL's dummy video driver: its windows
// have no Vulkan surface, so the frame is drawn to the window's offscreen
// image, which a screenshot reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "gpu_fixture.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;

// Steps the app by hand: the camera is spawned before finish(), the device must exist after it,
// and the screenshot is asked for before the first update so that a drawn frame can answer it.
TEST(DummyDriverRender, AWindowWithoutVulkanIsDrawnOffscreen) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto log = std::make_shared<gpu::testing::MessageLog>();
  // Filled by the screenshot callback. Shared ownership lets the callback keep it and the test
  // read it after the app is gone.
  auto shot = std::make_shared<std::optional<Rgba8Image>>();
  {
    App app;
    PluginGroup plugins = default_plugins();
    WindowPlugin window;
    window.primary_window = Window{};
    window.primary_window->width = 40;
    window.primary_window->height = 24;
    window.vulkan = false;
    plugins.set(std::move(window)).disable<GamepadPlugin>();
    app.add_plugins(std::move(plugins));
    RenderPlugin render;
    render.device = gpu::testing::validated_desc(log);
    app.add_plugin(std::move(render));
    Camera camera;
    camera.clear_colour = std::array<float, 4>{0, 0, 1, 1};
    app.world().spawn(camera, Projection{});
    app.finish();
    ASSERT_TRUE(app.world().has_resource<gpu::GpuDevice>());
    app.world().resource_mut<Screenshots>().capture_primary_window(
        [shot](World&, const Rgba8Image& image) { *shot = image; });
    // The image may arrive some frames after the request, so up to three are run, and fewer if it
    // comes earlier. An update returning an exit would mean that the app wanted to stop.
    for (int frame = 0; frame < 3 && !shot->has_value(); ++frame) {
      EXPECT_EQ(app.update(16ms), std::nullopt);
    }
  }
  EXPECT_THAT(log->messages(), ::testing::IsEmpty());
  ASSERT_TRUE(shot->has_value());
  ASSERT_EQ((*shot)->width, 40u);
  ASSERT_EQ((*shot)->height, 24u);
  const std::array<std::uint8_t, 4> blue{0, 0, 255, 255};
  // Two opposite corners show that the clear colour reached the full extent of the image.
  EXPECT_EQ(gpu::testing::pixel(**shot, 0, 0), blue);
  EXPECT_EQ(gpu::testing::pixel(**shot, 39, 23), blue);
}

}  // namespace
}  // namespace zef::engine
