// The menu icon on Mesa's CPU driver with validation: the saver scene's icon
// camera draws the arrow into its image, and the HUD quad shows that image
// (transparent where the arrow is not) over the HUD.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "small_level.hpp"
#include "zef/client/scene/saver_scene.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/visibility.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::client::render {
namespace {

using testing::Scene;

constexpr std::uint32_t kWidth = 512;
constexpr std::uint32_t kHeight = 384;

class SaverIcon : public testing::ValidatedTest {};

// The front-end package: "ICON_ARROW" with one triangle five units in front
// of the icon camera.
LoadedPackage icon_package() {
  LoadedPackage package = small_level::package_of({{"ARROW_TIP", 2}});
  testkit::AnimTreeFields arrow = play::scene_test::tree_of("ICON_ARROW", {"TIP"}, "ARROW_");
  arrow.nodes[0].translation = {0, 0, -5};
  package.anim_bytes = play::scene_test::anim_of({arrow});
  package.anim = *formats::animation::parse(package.anim_bytes);
  return package;
}

// Pixels that differ from the background, the top-left pixel of `plain`.
std::size_t changed_pixels(const Rgba8Image& image, const Rgba8Image& plain) {
  const auto background = testing::pixel(plain, 0, 0);
  std::size_t changed = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      if (testing::pixel(image, x, y) != background) ++changed;
    }
  }
  return changed;
}

TEST_F(SaverIcon, TheArrowDrawnByTheIconCameraShowsOnTheHudQuad) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {0.5F, 0.5F, 0.5F, 1}, kWidth, kHeight);
  auto& world = scene.world();
  world.spawn(testing::camera_2d_over(scene, 2),
              engine::Projection{engine::FixedOrthographic{512, 384}}, engine::Transform{},
              engine::RenderLayers::layer(1));

  const LoadedPackage package = icon_package();
  play::AssetStores stores = small_level::scene_stores(world);
  engine::CommandQueue queue;
  engine::Commands commands(queue, world.entities());
  play::build_saver_scene(commands, &package,
                          {stores, world.resource_mut<engine::AssetStore<BlitMaterial>>()});
  queue.apply(world);

  // Hidden as built: the background alone.
  const Rgba8Image plain = scene.frame();
  EXPECT_EQ(changed_pixels(plain, plain), 0U);

  std::vector<engine::Entity> shown;
  for (auto [e] : world.query<engine::Entity, engine::With<play::MenuIconNode>>())
    shown.push_back(e);
  for (auto [e] : world.query<engine::Entity, engine::With<play::MenuIconQuad>>())
    shown.push_back(e);
  ASSERT_EQ(shown.size(), 2U);
  for (engine::Entity e : shown)
    *world.get_mut<engine::Visibility>(e) = engine::Visibility::kVisible;
  const std::size_t changed = changed_pixels(scene.frame(), plain);
  EXPECT_GT(changed, 0U);
  // The icon image is cleared to transparent: the full-screen quad changes
  // only where the arrow is.
  EXPECT_LT(changed, std::size_t{kWidth} * kHeight / 4);
}

}  // namespace
}  // namespace zef::client::render
