/*
 * Checks how the client settings reach the window and the cameras: first the plain choice of a
 * sample count, then the system that applies it along with vsync, full screen and the frame queue.
 * The fixture adds a camera that draws to an image, which must keep its own sample count. The
 * later tests change settings between runs, or leave them alone, and look at what was written and
 * what was only marked as changed.
 */
#include "zef/client/present/display_settings.hpp"

#include <gtest/gtest.h>

#include "present_fixture.hpp"

namespace zef::play {
namespace {

using test::PresentWorld;

TEST(CameraSamples, AntiAliasingChoices) {
  struct Case {
    std::uint32_t msaa;
    bool smaa, ambient_occlusion;
    std::uint32_t samples;
  };
  // Counts go down to the nearest of 1, 2, 4 and 8: 3 gives 2, 7 gives 4, 16 gives 8, and 0 gives
  // 1. SMAA or ambient occlusion gives 1 whatever the count asked for.
  const Case cases[] = {
      {4, false, false, 4},  {4, true, false, 1},  {4, false, true, 1},  {8, false, false, 8},
      {1, false, false, 1},  {2, false, false, 2}, {3, false, false, 2}, {7, false, false, 4},
      {16, false, false, 8}, {0, false, false, 1},
  };
  for (const Case& c : cases) {
    client::Settings s;
    s.msaa = c.msaa;
    s.smaa = c.smaa;
    s.ambient_occlusion = c.ambient_occlusion;
    EXPECT_EQ(camera_samples(s), c.samples) << c.msaa << " " << c.smaa << c.ambient_occlusion;
  }
}

struct Displays : PresentWorld {
  engine::Entity offscreen;
  // One system serves all runs of a fixture, so a later run can tell what changed since the one
  // before.
  std::unique_ptr<engine::TypedSystem<void>> system = engine::make_system(&apply_display_settings);

  Displays() {
    engine::Camera image_camera;
    image_camera.target = engine::ImageTarget{};
    // Differs from the 2 set below, so an overwrite by the settings would show.
    image_camera.sample_count = 4;
    offscreen = world.spawn(std::move(image_camera));
    client::Settings& s = world.resource_mut<client::Settings>();
    // Both must be off, or the sample count would be 1 instead of the 2 set here.
    s.ambient_occlusion = false;
    s.smaa = false;
    s.msaa = 2;
  }
  void run() { system->run(world); }
  // Takes the resource for writing, so even a call that stores nothing stands for a save.
  client::Settings& settings() { return world.resource_mut<client::Settings>(); }
  const engine::Window& window_state() { return *world.get<engine::Window>(window); }
};

TEST(ApplyDisplaySettings, FirstRunAppliesWindowChoicesAndSamples) {
  Displays f;
  f.settings().vsync = false;
  f.settings().fullscreen = true;
  f.settings().frame_queue = 1;
  f.run();
  EXPECT_EQ(f.window_state().present_mode, engine::PresentMode::kAutoNoVsync);
  EXPECT_EQ(f.window_state().mode, engine::WindowMode::borderless_fullscreen());
  EXPECT_EQ(f.window_state().desired_maximum_frame_latency, std::optional<std::uint32_t>(1));
  EXPECT_EQ(f.camera(f.follow).sample_count, 2u);
  EXPECT_EQ(f.camera(f.hud).sample_count, 2u);
  EXPECT_EQ(f.camera(f.offscreen).sample_count, 4u);

  f.settings().fullscreen = false;
  // Zero clears the latency request, where 1 above was passed on as it is.
  f.settings().frame_queue = 0;  // the engine's default
  f.run();
  EXPECT_EQ(f.window_state().mode.kind, engine::WindowMode::Kind::kWindowed);
  EXPECT_FALSE(f.window_state().desired_maximum_frame_latency.has_value());
}

TEST(ApplyDisplaySettings, FullScreenElsewhereIsMovedToTheCurrentMonitor) {
  for (const engine::WindowMode mode :
       {engine::WindowMode::borderless_fullscreen(engine::MonitorSelection::primary()),
        engine::WindowMode::fullscreen()}) {
    Displays f;
    // Set before the first run, as if the window had already been full screen; the wish for full
    // screen alone must not count as fulfilled.
    f.world.get_mut<engine::Window>(f.window)->mode = mode;
    f.settings().fullscreen = true;
    f.run();
    EXPECT_EQ(f.window_state().mode, engine::WindowMode::borderless_fullscreen());
  }
}

TEST(ApplyDisplaySettings, SmaaOrAmbientOcclusionTurnMultisamplingOff) {
  // Turns on one of the two options per pass, then off again. The msaa value stays 2 in the
  // settings throughout, so the cameras go from 2 to 1 and back.
  for (const bool smaa : {true, false}) {
    Displays f;
    f.run();
    (smaa ? f.settings().smaa : f.settings().ambient_occlusion) = true;
    f.run();
    EXPECT_EQ(f.camera(f.follow).sample_count, 1u);
    EXPECT_EQ(f.camera(f.hud).sample_count, 1u);
    EXPECT_EQ(f.camera(f.offscreen).sample_count, 4u) << "an image target keeps its own";
    (smaa ? f.settings().smaa : f.settings().ambient_occlusion) = false;
    f.run();
    EXPECT_EQ(f.camera(f.follow).sample_count, 2u);
  }
}

TEST(ApplyDisplaySettings, UnchangedSettingsOrAnUnchangedSaveMarkNothing) {
  Displays f;
  f.run();
  // Change ticks of the window, then of the follow camera.
  const auto ticks = [&] {
    return std::array{f.world.get_ref<engine::Window>(f.window)->last_changed(),
                      f.world.get_ref<engine::Camera>(f.follow)->last_changed()};
  };
  const auto first = ticks();
  // Something else changes a camera while the settings stay untouched.
  f.world.get_mut<engine::Camera>(f.follow)->sample_count = 8;
  // The 8 survives because the settings were not touched: the system does not correct cameras on
  // its own.
  f.run();
  EXPECT_EQ(f.camera(f.follow).sample_count, 8u);
  // Back to the value the settings ask for, so the run after the save finds nothing to write. The
  // ticks are taken after this line because the write itself moves the camera's.
  f.world.get_mut<engine::Camera>(f.follow)->sample_count = 2;
  const auto before_save = ticks();
  f.settings();  // saved with the same values
  f.run();
  EXPECT_EQ(ticks(), before_save);
  // The window was not written by the test either, so its tick still dates from the first run.
  EXPECT_EQ(ticks()[0], first[0]);
}

}  // namespace
}  // namespace zef::play
