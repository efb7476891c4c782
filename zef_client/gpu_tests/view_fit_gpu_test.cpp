// The program's cameras with the view fitting: in a 1920 x 1080 window the
// picture fills the 1543 pixels of the console frame from x = 188, with
// black bars beside it; the frame below the 3D view shows the clear colour.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "render_fixture.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/present/overlay_entities.hpp"
#include "zef/client/present/view_fit.hpp"
#include "zef/client/render/gs_render.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/platform/window.hpp"

namespace zef::client::render {
namespace {

// A screenshot of the program's cameras and overlay in a window of
// `width` x `height` (1920 x 1080 by default) whose world camera clears to
// display value 100 (the front-end panel hidden); `overlay_active` turns on
// the overlay camera with nothing to draw.
Rgba8Image fitted_window(bool overlay_active, std::uint32_t width = 1920,
                         std::uint32_t height = 1080) {
  engine::App app;
  testing::add_headless_renderer(app);
  engine::Window window;
  window.width = width;
  window.height = height;
  app.world().spawn(window, engine::PrimaryWindow{});
  app.insert_resource(play::InLevel{});
  app.insert_resource(client::Settings{});
  app.insert_resource(play::HudWidth{});
  app.add_systems(engine::Stage::kStartup,
                  engine::system(
                      [](engine::Commands commands) {
                        play::spawn_cameras(commands, play::Presentation{},
                                            {100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1.0f});
                        play::spawn_overlay(commands);
                      },
                      "spawn_cameras"));
  app.add_systems(engine::Stage::kUpdate, engine::system(&play::fit_views, "fit_views"));
  app.finish();
  app.update(std::chrono::milliseconds(16));
  for (auto [camera] : app.world().query<engine::Camera&, engine::With<play::OverlayCamera>>()) {
    camera.active = overlay_active;
  }
  // The front-end panel is hidden in a level.
  for (auto [shown] : app.world().query<engine::Visibility&, engine::With<play::FrontBackdrop>>()) {
    shown = engine::Visibility::kHidden;
  }
  return testing::screenshot_of_primary_window(app);
}

TEST(ViewFitGpu, WideWindowShowsTheFrameBetweenBlackBars) {
  testing::clear_validation_messages();
  const Rgba8Image image = fitted_window(false);
  ASSERT_EQ(image.width, 1920u);
  ASSERT_EQ(image.height, 1080u);
  for (const std::uint32_t y : {0u, 500u, 925u}) {
    for (const std::uint32_t x : {0u, 187u, 1731u, 1919u}) {
      EXPECT_EQ(testing::red(image, x, y), 0) << x << ", " << y;
    }
    for (const std::uint32_t x : {188u, 960u, 1730u}) {
      EXPECT_GT(testing::red(image, x, y), 80) << x << ", " << y;
    }
  }
  EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
}

// Without a game camera the 3D view is 384 of the frame's 448 rows high
// (463 of 540, 926 of 1080); the rows under it, where the HUD's panels
// go, show the world camera's clear colour, opaque, as the view does.
TEST(ViewFitGpu, TheFrameBelowTheThreeDViewShowsTheClearColour) {
  testing::clear_validation_messages();
  const struct {
    std::uint32_t width, height, left, right, view_rows;
  } cases[] = {{960, 540, 94, 864, 463}, {1920, 1080, 188, 1730, 926}};
  for (const auto& c : cases) {
    const Rgba8Image image = fitted_window(false, c.width, c.height);
    ASSERT_EQ(image.width, c.width);
    for (const std::uint32_t y : {c.view_rows - 1, c.view_rows, c.height - 1}) {
      for (const std::uint32_t x : {c.left, c.width / 2, c.right}) {
        const auto p = testing::pixel(image, x, y);
        EXPECT_GT(int{p[0]}, 80) << c.width << ": " << x << ", " << y;
        EXPECT_EQ(int{p[3]}, 255) << c.width << ": " << x << ", " << y;
      }
    }
    for (const std::uint32_t y : {c.view_rows, c.height - 1}) {
      EXPECT_EQ(testing::pixel(image, c.left - 1, y), (std::array<std::uint8_t, 4>{0, 0, 0, 255}))
          << c.width << ": " << y;
    }
  }
  EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
}

TEST(ViewFitGpu, AnOverlayWithNothingShownKeepsTheWindowsPixels) {
  testing::clear_validation_messages();
  const Rgba8Image without = fitted_window(false);
  const Rgba8Image with = fitted_window(true);
  EXPECT_TRUE(with.pixels == without.pixels);
  EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zef::client::render
