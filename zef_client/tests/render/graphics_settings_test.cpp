/*
 * Checks how the graphics settings reach rendering: graphics_step decides from its memory and the
 * changed settings what a run has to do, sharp_bias_from reads a bias from text, and
 * apply_graphics_settings puts the settings on the cameras. Tests of graphics_step pass one
 * GraphicsSettingsMemory through successive calls, since the earlier values and the wait before a
 * material refresh carry over in it. The camera tests run the system on CameraWorld, with one
 * follow camera and one HUD camera, and read the components back.
 */
#include "zef/client/render/graphics_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "zef/client/app/cameras.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/render.hpp"
#include "zef/engine/system.hpp"

namespace zef::play {
namespace {

using client::Settings;
using client::TextureFilter;

Settings with_filter(TextureFilter filter) {
  Settings s;
  s.texture_filter = filter;
  return s;
}

// What each run did: the filter call, the enhancement write, the refresh.
struct FrameRun {
  // 1 for sharp, 0 for original, and nullopt when the run makes no filter call.
  std::optional<std::uint8_t> filter;
  bool enhance;
  bool refresh;
  bool operator==(const FrameRun&) const = default;
};

// A nullopt frame is passed as a null pointer and stands for a run without changed settings; it
// still counts toward the refresh.
std::vector<FrameRun> run_frames(const std::vector<std::optional<Settings>>& frames) {
  GraphicsSettingsMemory memory;
  std::vector<FrameRun> out;
  for (const auto& frame : frames) {
    GraphicsStep step = graphics_step(memory, frame ? &*frame : nullptr, -0.5f);
    out.push_back({step.filter_mode, step.enhance.has_value(), step.refresh_materials});
  }
  return out;
}

// The memory begins on the original filter, so starting with that one makes no filter call, though
// the enhancement is written. Each filter change restarts the wait: with changes in runs 1, 2 and
// 3, the refresh due in run 3 is dropped and a single one comes in run 5.
TEST(GraphicsSettings, FilterChangesAndTheMaterialRefreshTwoRunsLater) {
  const Settings sharp = with_filter(TextureFilter::kSharp);
  const Settings original = with_filter(TextureFilter::kOriginal);
  struct Case {
    const char* name;
    std::vector<std::optional<Settings>> frames;
    std::vector<FrameRun> runs;
  };
  const Case cases[] = {
      {"sharp at start",
       {sharp, std::nullopt, std::nullopt, std::nullopt},
       {{1, true, false},
        {std::nullopt, false, false},
        {std::nullopt, false, true},
        {std::nullopt, false, false}}},
      {"original at start",
       {original, std::nullopt, std::nullopt},
       {{std::nullopt, true, false}, {std::nullopt, false, false}, {std::nullopt, false, false}}},
      {"sharp, original, sharp on consecutive frames",
       {sharp, original, sharp, std::nullopt, std::nullopt, std::nullopt},
       {{1, true, false},
        {0, true, false},
        {1, true, false},
        {std::nullopt, false, false},
        {std::nullopt, false, true},
        {std::nullopt, false, false}}},
      {"settings changed but not the filter or the enhancements",
       {original,
        [] {
          // Differs from the frame before in sharpen alone, which belongs to neither the filter
          // nor the enhancement.
          Settings s = with_filter(TextureFilter::kOriginal);
          s.sharpen = 7;
          return s;
        }()},
       {{std::nullopt, true, false}, {std::nullopt, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_frames(c.frames), c.runs);
  }
}

// The whole text has to be a number: a space before or after 0.5 is enough to fall back to -0.5. A
// value such as -3 passes through unchanged.
TEST(GraphicsSettings, SharpBiasSwitch) {
  struct Case {
    std::optional<std::string_view> text;
    float bias;
  };
  const Case cases[] = {
      {"-1.25", -1.25f}, {"", -0.5f},           {"abc", -0.5f}, {" 0.5", -0.5f},
      {"0.5 ", -0.5f},   {std::nullopt, -0.5f}, {"2e-1", 0.2f}, {"-3", -3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string(*c.text) : "unset");
    EXPECT_FLOAT_EQ(sharp_bias_from(c.text), c.bias);
  }
  // Checked apart from the table because NaN compares unequal to everything, itself included.
  EXPECT_TRUE(std::isnan(sharp_bias_from("NaN")));
}

// A remembered NaN never equals the new one, so the enhancement is written whenever settings are
// passed. The first 0.25 still differs from the stored NaN; the second is equal and writes
// nothing.
TEST(GraphicsSettings, ANanBiasWritesTheEnhancementAtEveryChange) {
  GraphicsSettingsMemory memory;
  const Settings s;
  const float nan = sharp_bias_from("NaN");
  EXPECT_TRUE(graphics_step(memory, &s, nan).enhance.has_value());
  EXPECT_TRUE(graphics_step(memory, &s, nan).enhance.has_value());
  // A usable bias that did not change writes nothing.
  EXPECT_TRUE(graphics_step(memory, &s, 0.25f).enhance.has_value());
  EXPECT_FALSE(graphics_step(memory, &s, 0.25f).enhance.has_value());
}

TEST(GraphicsSettings, TheEnhancementCarriesTheSettings) {
  GraphicsSettingsMemory memory;
  Settings s = with_filter(TextureFilter::kSharp);
  s.full_colour = false;
  s.smooth_lightmaps = true;
  s.shadows = true;
  const auto enhance = graphics_step(memory, &s, -1.25f).enhance;
  ASSERT_TRUE(enhance);
  EXPECT_TRUE(enhance->sharp);
  EXPECT_FALSE(enhance->full_colour);
  EXPECT_TRUE(enhance->smooth_lightmaps);
  EXPECT_TRUE(enhance->shadows);
  EXPECT_FLOAT_EQ(enhance->lod_bias, -1.25f);
}

// ---- The cameras ----

struct CameraWorld {
  engine::World world;
  std::unique_ptr<engine::TypedSystem<void>> system = engine::make_system(apply_graphics_settings);
  engine::Entity follow;
  engine::Entity hud;

  explicit CameraWorld(const Settings& settings) {
    world.insert_resource(settings);
    follow = world.spawn(engine::Camera{}, FollowCamera{}, engine::ContrastAdaptiveSharpening{});
    engine::Camera hud_camera;
    hud_camera.order = 2;
    hud = world.spawn(hud_camera, hud_display_to_linear(1.0f));
  }
  // Includes one run, which is the run of the change when later ones are counted.
  void change(void (*edit)(Settings&)) {
    edit(world.resource_mut<Settings>());
    system->run(world);
  }
};

// Ambient occlusion with msaa 4 adds SMAA even though the smaa setting is off; with msaa 1 it does
// not. Switching ambient occlusion off has to remove what it brought along, the two prepasses and
// SMAA included.
TEST(GraphicsSettings, AmbientOcclusionWithMultisamplingTakesSmaa) {
  Settings s;
  s.ambient_occlusion = true;
  s.msaa = 4;
  s.smaa = false;
  CameraWorld f(s);
  f.system->run(f.world);
  const auto* ao = f.world.get<engine::ScreenSpaceAmbientOcclusion>(f.follow);
  ASSERT_NE(ao, nullptr);
  EXPECT_EQ(ao->quality, engine::AoQuality::High);
  EXPECT_FLOAT_EQ(ao->constant_object_thickness, 0.25f);
  EXPECT_TRUE(f.world.has<engine::DepthPrepass>(f.follow));
  EXPECT_TRUE(f.world.has<engine::NormalPrepass>(f.follow));
  ASSERT_TRUE(f.world.has<engine::Smaa>(f.follow));
  EXPECT_EQ(f.world.get<engine::Smaa>(f.follow)->preset, engine::SmaaPreset::High);

  f.change([](Settings& s) { s.ambient_occlusion = false; });
  EXPECT_FALSE(f.world.has<engine::ScreenSpaceAmbientOcclusion>(f.follow));
  EXPECT_FALSE(f.world.has<engine::DepthPrepass>(f.follow));
  EXPECT_FALSE(f.world.has<engine::NormalPrepass>(f.follow));
  EXPECT_FALSE(f.world.has<engine::Smaa>(f.follow));

  // Multisampling off: ambient occlusion alone brings no SMAA.
  f.change([](Settings& s) {
    s.ambient_occlusion = true;
    s.msaa = 1;
  });
  EXPECT_TRUE(f.world.has<engine::ScreenSpaceAmbientOcclusion>(f.follow));
  EXPECT_FALSE(f.world.has<engine::Smaa>(f.follow));
}

// sharpen is a percentage, so 50 becomes strength 0.5. Either effect alone sets writeback to
// Always, on the HUD camera as well as the follow camera. Sharpening is switched by its enabled
// field while the component stays; Bloom is present only when switched on.
TEST(GraphicsSettings, SharpeningBloomAndWriteback) {
  struct Case {
    std::uint32_t sharpen;
    bool bloom;
    bool enabled;
    float strength;
    engine::Writeback writeback;
  };
  const Case cases[] = {
      {50, false, true, 0.5f, engine::Writeback::Always},
      {0, false, false, 0.0f, engine::Writeback::Automatic},
      {0, true, false, 0.0f, engine::Writeback::Always},
      {100, true, true, 1.0f, engine::Writeback::Always},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sharpen " << c.sharpen << ", bloom " << c.bloom);
    Settings s;
    s.sharpen = c.sharpen;
    s.bloom = c.bloom;
    CameraWorld f(s);
    f.system->run(f.world);
    const auto& cas = *f.world.get<engine::ContrastAdaptiveSharpening>(f.follow);
    EXPECT_EQ(cas.enabled, c.enabled);
    EXPECT_FLOAT_EQ(cas.sharpening_strength, c.strength);
    EXPECT_EQ(f.world.get<engine::Camera>(f.follow)->writeback, c.writeback);
    EXPECT_EQ(f.world.get<engine::Camera>(f.hud)->writeback, c.writeback);
    EXPECT_EQ(f.world.has<engine::Bloom>(f.follow), c.bloom);
    if (c.bloom) {
      EXPECT_EQ(*f.world.get<engine::Bloom>(f.follow), settings_bloom());
    }
  }
}

// Dither goes with reduced colour and the mean level with full colour; ZEF_NO_DITHER turns off
// both.
TEST(GraphicsSettings, DisplayToLinearDitherAndMeanLevel) {
  struct Case {
    bool full_colour;
    bool no_dither;
    float dither;
    float mean_level;
  };
  const Case cases[] = {
      {true, true, 0.0f, 0.0f},
      {true, false, 0.0f, 1.0f},
      {false, false, 1.0f, 0.0f},
      {false, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "full " << c.full_colour << ", no dither " << c.no_dither);
    // Set before the system runs and removed straight after it, so the next case starts without
    // it. Cases with and without it share one process, so its state must not be remembered from an
    // earlier case.
    if (c.no_dither) setenv("ZEF_NO_DITHER", "", 1);
    Settings s;
    s.full_colour = c.full_colour;
    CameraWorld f(s);
    f.system->run(f.world);
    unsetenv("ZEF_NO_DITHER");
    const auto& pass = *f.world.get<client::render::DisplayToLinear>(f.hud);
    EXPECT_FLOAT_EQ(pass.dither, c.dither);
    EXPECT_FLOAT_EQ(pass.mean_level, c.mean_level);
  }
}

// The filter changes in the second run; the third leaves the flag down and the fourth raises it.
// The image store and the change flags are added only in this test, so the system also has to run
// without them.
TEST(GraphicsSettings, AFilterChangeRefreshesTheMaterialsTwoRunsLater) {
  Settings s = with_filter(TextureFilter::kOriginal);
  CameraWorld f(s);
  f.world.init_resource<engine::ImageStore>();
  auto& changes = f.world.init_resource<engine::RenderAssetChanges>();
  f.system->run(f.world);
  f.change([](Settings& s) { s.texture_filter = TextureFilter::kSharp; });
  f.system->run(f.world);
  EXPECT_FALSE(changes.materials);
  f.system->run(f.world);
  EXPECT_TRUE(changes.materials);
}

}  // namespace
}  // namespace zef::play
