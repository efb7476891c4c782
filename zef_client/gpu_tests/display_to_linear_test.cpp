// The display-to-linear pass on a camera that draws into an sRGB target of
// 640 x 448 pixels (one pixel a console pixel of the frame), read back as
// bytes; and the same pass seen through the engine's screenshot path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "render_fixture.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/platform/window.hpp"

namespace zef::client::render {
namespace {

using testing::dithered;
using testing::red;
using testing::Scene;

constexpr std::uint32_t kW = 640;
constexpr std::uint32_t kH = 448;

// Display value k (0..255) over the 8 x 8 cell k, 80 cells a row; the
// centre of that cell.
void draw_every_value(Scene& scene) {
  for (int k = 0; k < 256; ++k) {
    scene.quad(static_cast<std::uint32_t>(k % 80) * 8, static_cast<std::uint32_t>(k / 80) * 8, -10,
               scene.material(testing::flat(static_cast<float>(k))));
  }
}
std::pair<std::uint32_t, std::uint32_t> cell_of(int k) {
  return {static_cast<std::uint32_t>(k % 80) * 8 + 3, static_cast<std::uint32_t>(k / 80) * 8 + 3};
}

// A scene whose main texture holds the display value `clear` (0..255) with
// the pass on its camera.
struct PassScene {
  explicit PassScene(DisplayToLinear settings, int clear = 0)
      : scene(engine::gpu::Format::Rgba8Srgb,
              {clear / 255.0f, clear / 255.0f, clear / 255.0f, 1.0f}, kW, kH) {
    scene.world().insert(scene.camera(), settings);
  }
  Scene scene;
};

DisplayToLinear pass(float dither = 0.0f) {
  DisplayToLinear d = play::hud_display_to_linear(dither);
  return d;
}

TEST(DisplayToLinearGpu, DisplayValuesComeBackAsTheirBytes) {
  testing::clear_validation_messages();
  PassScene s(pass());
  draw_every_value(s.scene);
  const Rgba8Image out = s.scene.frame();
  for (int k = 0; k < 256; ++k) {
    const auto [x, y] = cell_of(k);
    ASSERT_EQ(
        testing::pixel(out, x, y),
        (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k),
                                     static_cast<std::uint8_t>(k), 255}))
        << k;
  }
  EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
}

TEST(DisplayToLinearGpu, DitherQuantisesEveryValueNeverAbove248) {
  testing::clear_validation_messages();
  PassScene s(pass(1.0f));
  draw_every_value(s.scene);
  // With the mean level on too, only the dither applies.
  s.scene.world().get_mut<DisplayToLinear>(s.scene.camera())->mean_level = 1.0f;
  const Rgba8Image out = s.scene.frame();
  for (int k = 0; k < 256; ++k) {
    const int x0 = k % 80 * 8;
    const int y0 = k / 80 * 8;
    for (int y = y0; y < y0 + 8; ++y) {
      for (int x = x0; x < x0 + 8; ++x) {
        const int got = red(out, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        ASSERT_EQ(got, dithered(k, x, y)) << "value " << k << " at " << x << ", " << y;
        ASSERT_LE(got, 248);
      }
    }
  }
  EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
}

TEST(DisplayToLinearGpu, MeanLevelWithinOne) {
  PassScene s([] {
    DisplayToLinear d = pass();
    d.mean_level = 1.0f;
    return d;
  }());
  draw_every_value(s.scene);
  const Rgba8Image out = s.scene.frame();
  for (int k = 0; k < 256; ++k) {
    const auto [x, y] = cell_of(k);
    EXPECT_NEAR(red(out, x, y), std::clamp(k - 4.5, 0.0, 248.0), 1.0) << k;
  }
}

TEST(DisplayToLinearGpu, OffsetMovesThePictureRightAndBlacksOutTheLeftTenth) {
  DisplayToLinear settings = pass();
  settings.offset_x = 0.1f;
  PassScene s(settings, 200);
  // Value 100 over pixels 0..8; the rest 200.
  s.scene.quad(0, 0, -10, s.scene.material(testing::flat(100)));
  const Rgba8Image out = s.scene.frame();
  for (std::uint32_t x : {0u, 30u, 63u}) EXPECT_EQ(red(out, x, 4), 0) << x;
  for (std::uint32_t x : {64u, 71u}) EXPECT_EQ(red(out, x, 4), 100) << x;
  for (std::uint32_t x : {72u, 639u}) EXPECT_EQ(red(out, x, 4), 200) << x;
}

TEST(DisplayToLinearGpu, WideViewDithersOutsideTheFrameAtNegativeConsolePixels) {
  // The frame is the middle half of the window: f.x = (X + 0.5 - 160) / 320,
  // console pixel p.x = floor(640 f.x) = 2X - 319.
  struct Case {
    float wide;
    bool black_outside;
  };
  for (const Case& c : {Case{1.0f, false}, Case{0.0f, true}}) {
    DisplayToLinear settings = pass(1.0f);
    settings.frame = {0.25f, 0.0f, 0.5f, 1.0f};
    settings.wide = c.wide;
    PassScene s(settings, 100);
    const Rgba8Image out = s.scene.frame();
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 640; x += 3) {
        const int px = 2 * x - 319;
        const bool outside = x < 160 || x >= 480;
        const int expected = outside && c.black_outside ? 0 : dithered(100, px, y);
        ASSERT_EQ(red(out, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), expected)
            << "wide " << c.wide << " at " << x << ", " << y;
      }
    }
  }
}

// The cameras of the program in a window without a native one: the HUD
// camera's pass dithers what the world camera cleared, as a screenshot of
// the window shows, unless ZEF_NO_DITHER is set.
Rgba8Image screenshot_of_cleared_frame() {
  engine::App app;
  testing::add_headless_renderer(app);
  engine::Window window;
  window.width = kW;
  window.height = kH;
  app.world().spawn(window, engine::PrimaryWindow{});
  app.add_systems(
      engine::Stage::kStartup,
      engine::system(
          [](engine::Commands commands) { play::spawn_cameras(commands, play::Presentation{}); },
          "spawn_cameras"));
  auto shot = std::make_shared<std::optional<Rgba8Image>>();
  app.world().resource_mut<engine::Screenshots>().capture_primary_window(
      [shot](engine::World&, const Rgba8Image& image) { *shot = image; });
  app.finish();
  app.update(std::chrono::milliseconds(16));
  // The world camera clears to display value 100.
  for (auto [cam] : app.world().query<engine::Camera&, engine::With<play::FollowCamera>>()) {
    cam.clear_colour = std::array<float, 4>{100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1.0f};
  }
  return testing::screenshot_of_primary_window(app);
}

TEST(DisplayToLinearGpu, ScreenshotShowsTheDitherUnlessSwitchedOff) {
  testing::clear_validation_messages();
  struct Case {
    bool no_dither;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    if (c.no_dither) {
      ::setenv("ZEF_NO_DITHER", "", 1);
    } else {
      ::unsetenv("ZEF_NO_DITHER");
    }
    const Rgba8Image image = screenshot_of_cleared_frame();
    ASSERT_EQ(image.width, kW);
    ASSERT_EQ(image.height, kH);
    for (std::uint32_t y = 0; y < 8; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        const int expected =
            c.no_dither ? 100 : dithered(100, static_cast<int>(x), static_cast<int>(y));
        ASSERT_NEAR(red(image, x, y), expected, c.no_dither ? 1 : 0)
            << (c.no_dither ? "ZEF_NO_DITHER" : "dither") << " at " << x << ", " << y;
      }
    }
  }
  ::unsetenv("ZEF_NO_DITHER");
  EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zef::client::render
