// The HUD quads and the overlay on Mesa's CPU driver with validation: a
// synthetic quad list on the HUD camera's layer, an overlay text on the
// overlay camera's, and the overlay camera leaving the picture alone while
// it draws nothing. The picture is kept in artifacts/hud_overlay.png.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "zef/base/png.hpp"
#include "zef/client/app/front_end.hpp"
#include "zef/client/cameras.hpp"
#include "zef/client/present/hud_quads.hpp"
#include "zef/client/present/markers.hpp"
#include "zef/client/present/overlay_entities.hpp"
#include "zef/client/render/text_2d.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"
#include "zef/testkit/objects_file.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::client::render {
namespace {

using testing::Scene;

constexpr std::uint32_t kWidth = 512;
constexpr std::uint32_t kHeight = 384;

class HudOverlay : public testing::ValidatedTest {};

// A front-end package whose texture 0 is an opaque 1 x 1 alpha bitmap.
LoadedPackage white_package() {
  testkit::ObjectsFileBuilder objects;
  testkit::TexturesBuilder textures;
  objects.bitmap({.format = 130, .data_offset = textures.add({128}), .size_a = 1, .size_b = 1});
  return {*formats::objects::parse(objects.build().bytes),
          *formats::texdef::parse(testkit::TexDefFileBuilder{}.build()),
          textures.bytes(),
          {},
          {}};
}

core::HudItem quad(float x, float y, core::HudColour colour) {
  core::HudItem q;
  q.x = x;
  q.y = y;
  q.width = 100.0f;
  q.height = 60.0f;
  q.colours.fill(colour);
  q.sprite = {1, 100, 0};
  return q;
}

std::size_t changed_pixels(const Rgba8Image& a, const Rgba8Image& b, std::uint32_t x0,
                           std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  std::size_t changed = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      if (testing::pixel(a, x, y) != testing::pixel(b, x, y)) ++changed;
    }
  }
  return changed;
}

TEST_F(HudOverlay, QuadListAndOverlayTextOverTheEarlierCameras) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.2F, 0.3F, 0.4F, 1}, kWidth, kHeight);
  auto& world = scene.world();
  const auto target = world.get<engine::Camera>(scene.camera())->target;
  world.spawn(testing::camera_2d_over(scene, 2),
              engine::Projection{engine::FixedOrthographic{512, 384}}, engine::Transform{},
              engine::RenderLayers::layer(play::kHudLayer));

  play::FrontEnd front;
  front.front_packages.push_back(white_package());
  world.insert_resource(std::move(front));
  world.insert_resource(play::LevelPackageSet{.names = {"STATIC"}});
  const std::vector<core::HudItem> quads{quad(20, 20, {128, 0, 0, 128}),
                                         quad(60, 40, {0, 128, 0, 64})};
  play::draw_hud_quads(world, quads, 512.0f, std::nullopt, 0);
  const Rgba8Image hud_only = scene.frame();

  // The overlay as spawned at start-up, its camera on the same target.
  engine::CommandQueue queue;
  play::spawn_overlay(engine::Commands(queue, world.entities()));
  queue.apply(world);
  engine::Entity overlay_camera{};
  for (auto [e] : world.query<engine::Entity, engine::With<play::OverlayCamera>>()) {
    overlay_camera = e;
  }
  auto& camera = *world.get_mut<engine::Camera>(overlay_camera);
  camera.target = target;
  camera.active = true;
  play::draw_texts(world);
  EXPECT_EQ(changed_pixels(scene.frame(), hud_only, 0, 0, kWidth, kHeight), 0u)
      << "an overlay that draws nothing keeps the earlier cameras' pixels";

  // A text anchored at its top-left corner on (-200, 100): 56 and 92
  // pixels from the left and top edges.
  engine::Entity text{};
  for (auto [e] : world.query<engine::Entity, engine::With<play::OverlayText>>()) text = e;
  world.get_mut<play::Text>(text)->text = "Overlay";
  *world.get_mut<engine::Transform>(text) =
      engine::Transform::from_translation(engine::Vec3(-200.0f, 100.0f, 1.0f));
  *world.get_mut<engine::Visibility>(text) = engine::Visibility::kVisible;
  play::draw_texts(world);
  const Rgba8Image shown = scene.frame();

  EXPECT_NE(testing::pixel(hud_only, 30, 30), testing::pixel(hud_only, 5, 5)) << "first quad";
  EXPECT_NE(testing::pixel(hud_only, 150, 90), testing::pixel(hud_only, 130, 30))
      << "the second quad, half transparent, over the first";
  EXPECT_GT(changed_pixels(shown, hud_only, 56, 92, 56 + 80, 92 + 24), 40u)
      << "glyphs right of and below the anchor";
  EXPECT_EQ(changed_pixels(shown, hud_only, 0, 0, 54, kHeight), 0u) << "none left of it";
  EXPECT_EQ(changed_pixels(shown, hud_only, 0, 0, kWidth, 90), 0u) << "none above it";

  std::filesystem::create_directories("artifacts");
  EXPECT_TRUE(png::write_file("artifacts/hud_overlay.png", shown));
}

// The start-up texts have no render layers: the after-world camera (2D,
// layer 0, one unit a pixel) draws them over the world camera's picture.
TEST_F(HudOverlay, StartUpTextsOnTheAfterWorldCamera) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.2F, 0.3F, 0.4F, 1}, kWidth, kHeight);
  auto& world = scene.world();
  world.spawn(testing::camera_2d_over(scene, 1),
              engine::Projection{std::make_shared<play::PixelOrthographic>()}, engine::Transform{},
              play::AfterWorldCamera{});
  const Rgba8Image world_only = scene.frame();

  // Top-left anchor on (-200, 100): 56 and 92 pixels from the left and top.
  world.spawn(play::Text{"Status", 20.0f, 400, {1, 1, 1, 1}, {-0.5f, 0.5f}},
              engine::Transform::from_translation(engine::Vec3(-200.0f, 100.0f, 0.0f)),
              play::Hud{});
  play::draw_texts(world);
  const Rgba8Image shown = scene.frame();
  EXPECT_GT(changed_pixels(shown, world_only, 56, 92, 56 + 80, 92 + 24), 40u);
  EXPECT_EQ(changed_pixels(shown, world_only, 0, 0, 54, kHeight), 0u) << "none left of it";
  EXPECT_EQ(changed_pixels(shown, world_only, 0, 0, kWidth, 90), 0u) << "none above it";
}

}  // namespace
}  // namespace zef::client::render
