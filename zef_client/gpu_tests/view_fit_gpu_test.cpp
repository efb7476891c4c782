// The program's cameras in a 1920 x 1080 window with the view fitting: the
// picture fills the 1543 pixels of the console frame from x = 188, with
// black bars beside it.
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

// A screenshot of the program's cameras and overlay in a 1920 x 1080 window
// whose world camera shows display value 100 (the front-end panel hidden);
// `overlay_active` turns on the overlay camera with nothing to draw.
Rgba8Image fitted_window(bool overlay_active) {
  engine::App app;
  testing::add_headless_renderer(app);
  engine::Window window;
  window.width = 1920;
  window.height = 1080;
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

TEST(ViewFitGpu, AnOverlayWithNothingShownKeepsTheWindowsPixels) {
  testing::clear_validation_messages();
  const Rgba8Image without = fitted_window(false);
  const Rgba8Image with = fitted_window(true);
  EXPECT_TRUE(with.pixels == without.pixels);
  EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zef::client::render
