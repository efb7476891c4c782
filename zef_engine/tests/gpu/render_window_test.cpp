// The renderer presenting to a real window: runs under Xvfb with Mesa's CPU
// Vulkan driver.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "close_window.hpp"
#include "gpu_fixture.hpp"
#include "zef/base/png.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;

// Renders two overlapping cameras to a 96 by 64 window, saves one frame as a PNG, closes the
// window and then checks exit code, log and pixels in that order.
TEST(RenderWindow, CamerasPresentToTheWindowAndItClosesCleanly) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  testkit::TempDir dir;
  auto log = std::make_shared<gpu::testing::MessageLog>();
  const std::filesystem::path shot = dir / "frame.png";
  {
    App app;
    PluginGroup plugins = default_plugins();
    WindowPlugin window;
    window.primary_window = Window{};
    window.primary_window->title = "zef render window test";
    window.primary_window->width = 96;
    window.primary_window->height = 64;
    plugins.set(std::move(window)).disable<GamepadPlugin>();
    app.add_plugins(std::move(plugins));
    RenderPlugin render;
    render.device = gpu::testing::validated_desc(log);
    app.add_plugin(std::move(render));
    // Blue over the window, then red over its left half.
    Camera whole;
    whole.clear_colour = std::array<float, 4>{0, 0, 1, 1};
    // This camera is spawned before the full-window one but has to draw after it, so the picture
    // depends on the order field and not on spawn order. If blue were cleared last, the left half
    // would fail the pixel check.
    Camera left;
    left.order = 1;
    left.viewport = ViewportRect{0, 0, 48, 64};
    left.clear_colour = std::array<float, 4>{1, 0, 0, 1};
    app.world().spawn(left, Projection{});
    app.world().spawn(whole, Projection{});

    // The static counter lives across updates. The capture is requested on frame 2 and the close
    // on frame 4, so the app goes on for a while between the two and the capture is not requested
    // in the frame that shuts down.
    app.add_systems(Stage::kUpdate, [shot](World& world) {
      static int frame = 0;
      ++frame;
      if (frame == 2) {
        world.resource_mut<Screenshots>().capture_primary_window(screenshot::save_to_disk(shot));
      }
      if (frame == 4) gpu::testing::close_primary_window(world);
    });
    // The runner is given exit code 3, so the 0 expected below cannot come from that value; it has
    // to come from the window close ending the app.
    app.set_runner(headless_runner(16ms, 50, AppExit::error(3)));
    EXPECT_EQ(app.run().exit_code(), 0);
  }
  // The app has been destroyed by now, so validation messages raised during teardown count too.
  EXPECT_THAT(log->messages(), ::testing::IsEmpty());
  auto image = png::read_file(shot);
  ASSERT_TRUE(image) << image.error().display();
  ASSERT_EQ(image->width, 96u);
  // The steps sample a grid rather than every pixel. Columns 45 and 50 fall on either side of the
  // edge at 48, and row 63 is the last one.
  for (std::uint32_t y = 0; y < 64; y += 7) {
    for (std::uint32_t x = 0; x < 96; x += 5) {
      const std::array<std::uint8_t, 4> expected =
          x < 48 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                 : std::array<std::uint8_t, 4>{0, 0, 255, 255};
      ASSERT_EQ(gpu::testing::pixel(*image, x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zef::engine
