/*
 * Draws small prepared levels into a 640 x 448 image and compares each picture with a stored one
 * by name, after a first test that fixes how differing_pixels counts. A scene test builds a Scene,
 * fills its world, adjusts the camera's components where needed and hands the result of frame() to
 * matches_golden. Enhancement settings go to the device and not to the world, so the tests that
 * change them do so before the frame and write the defaults back at the end. The torch test
 * instead runs the particle, streak and light steps by hand, in that order, and compares two
 * frames of one world.
 */
#include <gtest/gtest.h>

#include "golden_image.hpp"
#include "render_fixture.hpp"
#include "small_level.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/present/present_frame.hpp"
#include "zef/client/render/graphics_settings.hpp"
#include "zef/client/scene/particles.hpp"
#include "zef/client/scene/scene_lights.hpp"
#include "zef/client/scene/weapon_streaks.hpp"
#include "zef/engine/hierarchy.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/lights.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::client::render::testing {
namespace {

// The last argument is the tolerance per channel, here 2, and a pixel counts once however many of
// its channels exceed it. 12 against 10 and 253 against 255 pass, 13 against 10 does not. The last
// row has one channel off by 3 in its first pixel and three in its second, which gives 2.
TEST(GoldenImage, DifferingPixels) {
  const Rgba8Image base{2, 1, {10, 20, 30, 255, 0, 0, 0, 255}};
  const struct {
    std::vector<std::uint8_t> pixels;
    std::uint64_t differing;
  } cases[] = {
      {{10, 20, 30, 255, 0, 0, 0, 255}, 0},
      {{12, 18, 30, 253, 0, 0, 2, 255}, 0},
      {{13, 20, 30, 255, 0, 0, 0, 255}, 1},
      {{10, 20, 30, 252, 3, 3, 3, 255}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(differing_pixels(Rgba8Image{2, 1, c.pixels}, base, 2), c.differing);
  }
  // The bytes are equal but the shape is 1 x 2 against 2 x 1: with unequal sizes both pixels count
  // as differing.
  EXPECT_EQ(differing_pixels(Rgba8Image{1, 2, base.pixels}, base, 2), 2u);
}

TEST(SceneGolden, SmallLevelWithOnePlayer) {
  // The floor is textured (mip levels, the sharp filter's full chain and
  // anisotropy) and lightmapped (smooth).
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  ASSERT_TRUE(write_enhance(scene.device(), {.sharp = true, .smooth_lightmaps = true}));

  small_level::spawn(world);

  EXPECT_TRUE(matches_golden(scene.frame(), "scene_small_level_one_player"));
  // The test has no ValidatedTest fixture, so it checks the validation messages itself.
  EXPECT_TRUE(validation_messages().empty());
  ASSERT_TRUE(write_enhance(scene.device(), {}));
}

// The sample disc's playable level as the test kit makes it: the walled
// floor (textured, lightmapped), the banner and the crystal, seen from above
// the player start through the game's projection.
TEST(SceneGolden, SampleDiscLevel) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  ASSERT_TRUE(write_enhance(scene.device(), {.smooth_lightmaps = true}));
  small_level::spawn_scene(world, small_level::sample_disc_level(), {});
  // Takes the place of the fixture's projection and transform. The field of view is 60 degrees in
  // radians, and the last vector has length 1 and points 30 degrees below the horizontal.
  world.insert(scene.camera(),
               engine::Projection{std::make_shared<play::ConsoleProjection>(
                   play::ConsoleProjection::from_fov(1.0471976f))},
               play::camera_transform({10, 25, -45}, {0, 1, 0}, {0, -0.5f, 0.866f}));

  EXPECT_TRUE(matches_golden(scene.frame(), "scene_sample_disc_level"));
  EXPECT_TRUE(validation_messages().empty());
  ASSERT_TRUE(write_enhance(scene.device(), {}));
}

// The same level with the character shadows (a light from the upper left)
// and the ambient occlusion on.
TEST(SceneGolden, SmallLevelWithShadowsAndOcclusion) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  ASSERT_TRUE(
      write_enhance(scene.device(), {.sharp = true, .smooth_lightmaps = true, .shadows = true}));
  small_level::spawn(world);
  engine::DirectionalLight light;
  light.shadows_enabled = true;
  const engine::Vec3 dir = glm::normalize(engine::Vec3(0.5f, -0.4f, -1.0f));
  // The light travels along `dir` and looks down its local -z, so -dir is the rotation's third
  // column; right and up follow from cross products. `dir` must not be vertical, or this cross
  // product would be zero and could not be normalised.
  const engine::Vec3 right = glm::normalize(glm::cross(engine::Vec3(0, 1, 0), -dir));
  const engine::Transform transform = engine::Transform::from_rotation(
      glm::quat_cast(engine::Mat3(right, glm::cross(-dir, right), -dir)));
  world.spawn(light, engine::CascadeShadowConfig{}, transform,
              engine::GlobalTransform::from(transform));
  world.insert(scene.camera(), engine::ScreenSpaceAmbientOcclusion{}, engine::DepthPrepass{},
               engine::NormalPrepass{});

  EXPECT_TRUE(matches_golden(scene.frame(), "scene_small_level_shadows_ao"));
  EXPECT_TRUE(validation_messages().empty());
  ASSERT_TRUE(write_enhance(scene.device(), {}));
}

// The same level at 4 samples with the game's bloom and sharpening at 50 %,
// under an empty HUD camera that keeps the picture through the writeback.
TEST(SceneGolden, SmallLevelWithMsaaBloomAndSharpening) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  ASSERT_TRUE(write_enhance(scene.device(), {.sharp = true, .smooth_lightmaps = true}));
  small_level::spawn(world);
  engine::Camera& camera = *world.get_mut<engine::Camera>(scene.camera());
  camera.sample_count = 4;
  camera.writeback = engine::Writeback::Always;
  // The copy comes after the sample count and the writeback are set, so both cameras agree on
  // them. Order 1 draws the HUD camera second, and without a clear colour it does not wipe the
  // level.
  engine::Camera hud = camera;
  hud.order = 1;
  hud.clear_colour = std::nullopt;
  hud.three_d = false;
  world.spawn(hud, engine::Projection{}, engine::Transform{});
  engine::Bloom bloom = play::settings_bloom();
  // The level's display values stay below the game's threshold of 1.
  bloom.prefilter_threshold = 0.6f;
  world.insert(scene.camera(), bloom, engine::ContrastAdaptiveSharpening{true, 0.5f});

  EXPECT_TRUE(matches_golden(scene.frame(), "scene_small_level_msaa_bloom_sharpening"));
  EXPECT_TRUE(validation_messages().empty());
  ASSERT_TRUE(write_enhance(scene.device(), {}));
}

// The same level with SMAA at preset High (one sample, as the settings
// give it).
TEST(SceneGolden, SmallLevelWithSmaa) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  ASSERT_TRUE(write_enhance(scene.device(), {.sharp = true, .smooth_lightmaps = true}));
  small_level::spawn(world);
  world.insert(scene.camera(), engine::Smaa{engine::SmaaPreset::High});

  EXPECT_TRUE(matches_golden(scene.frame(), "scene_small_level_smaa"));
  EXPECT_TRUE(validation_messages().empty());
  ASSERT_TRUE(write_enhance(scene.device(), {}));
}

// An orange torch in front of the floor, a white streak below the wall
// and a lamp over the floor's right edge, drawn with the lights and
// without them.
TEST(SceneGolden, TorchStreakAndLitFloor) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.1f, 0.1f, 0.2f, 1.0f}, 640, 448);
  auto& world = scene.world();
  small_level::spawn(world);
  auto& images = world.resource_mut<engine::ImageStore>();
  auto& meshes = world.resource_mut<engine::MeshStore>();
  auto& materials = world.resource_mut<engine::AssetStore<GsMaterial>>();
  auto white = [&] {
    engine::ImageAsset a;
    a.width = 2;
    a.height = 2;
    // 2 x 2 pixels of four bytes are 16 bytes. Plain white leaves the colours to the emitter and
    // the streak quad.
    a.data = std::vector<std::uint8_t>(16, 0xFF);
    return images.add(std::move(a));
  };
  play::PackageAssetMap assets;
  assets.packages["STATIC"].images_by_name["PARTICLE2_A"] = white();
  assets.packages["WEAPONS"].images_by_name["WEP_STREAK"] = white();

  core::PsysEmitter effect = core::psys::new_emitter(0);
  effect.emitter_flags = core::kEmitterRepeat;
  effect.phase1 = core::kForever;
  effect.rate = {1, 1, 1, 1};
  effect.spread = 0.0F;
  effect.speed = 3.0F;
  effect.size = {7200, 7200, 7200, 7200};  // 16 units
  // Red keeps the value new_emitter gave it; green at 128 and blue at 0 turn the torch orange.
  effect.green = {128, 128, 128, 128};
  effect.blue = {0, 0, 0, 0};
  play::Emitter emitter;
  emitter.effect = effect;
  emitter.emits_light = true;
  emitter.position = {-120, -120, -5};
  std::optional<engine::Entity> root;
  for (auto [e] : world.query<engine::Entity, engine::With<play::MirrorRoot>>()) root = e;
  ASSERT_TRUE(root);
  const engine::Entity torch = world.spawn(
      std::move(emitter), engine::Mesh3d{meshes.add(engine::MeshAsset{})}, engine::Transform{},
      engine::Visibility::kHidden, engine::VisibilityClass::of<engine::Mesh3d>());
  // Under the mirror root the game's x is negated: the torch at game x -120 appears at world x
  // 120.
  engine::hierarchy::set_parent(world, torch, *root);

  core::Game game;
  game.camera.state.emplace();
  game.camera.state->view.right = {1, 0, 0};
  game.camera.state->view.up = {0, 1, 0};
  core::ParticlePool pool = core::psys::new_particle_pool(1);
  const std::vector<std::string> active;
  play::draw_particles(world, game, 12, pool,
                       {assets, active, images, meshes, materials, point_light_buffer()});
  // torch_sources below reads the emitter after draw_particles has updated it, so a torch without
  // its light stops the test here and not at an image comparison.
  ASSERT_EQ(world.get<play::Emitter>(torch)->light_flag, 1U);

  play::StreakQuad quad;
  quad.corners = {{{60, -150, -5}, {180, -150, -5}, {180, -130, -5}, {60, -130, -5}}};
  quad.colour = 0x808080;
  quad.alpha = 128;
  const std::vector<play::StreakQuad> quads = {quad};
  // The same quads go in twice, so the picture shows the streak after a repeated update and not
  // only after its first one.
  for (int i = 0; i < 2; ++i) {
    play::update_weapon_streaks(world, quads, {assets, meshes, materials, point_light_buffer()});
  }

  const std::vector<play::GameLight> lamp = {{60, 4.0F, {-180, -30, -5}, {1, 1, 1}}};
  const std::vector<play::TorchSource> torches = play::torch_sources(world);
  play::SceneLights lights;
  ASSERT_TRUE(play::refresh_point_lights({.game_lights = lamp, .torches = torches}, lights,
                                         &scene.device()));
  ASSERT_EQ(lights.uploaded.size(), 2U);
  const Rgba8Image lit = scene.frame();
  EXPECT_TRUE(matches_golden(lit, "scene_torch_streak_lit_floor"));
  // Same lamp and torch list, with the lights disabled; the torch and the streak themselves stay
  // in the world. `lit` has to be drawn before this call, which changes the lights for later
  // frames.
  ASSERT_TRUE(play::refresh_point_lights(
      {.game_lights = lamp, .torches = torches, .disabled = true}, lights, &scene.device()));
  const Rgba8Image dark = scene.frame();
  EXPECT_TRUE(matches_golden(dark, "scene_torch_streak_no_lights"));
  // Under the lamp: game (-180, -40) is world (180, -40).
  auto sum = [](const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t{y} * image.width + x) * 4;
    return image.pixels[at] + image.pixels[at + 1] + image.pixels[at + 2];
  };
  // World (0, 0) is the image centre (320, 224), one unit is one pixel and rows run downwards, so
  // world (180, -40) is pixel (500, 264).
  EXPECT_LT(sum(dark, 320 + 180, 224 + 40), sum(lit, 320 + 180, 224 + 40));
  EXPECT_TRUE(validation_messages().empty());
}

}  // namespace
}  // namespace zef::client::render::testing
