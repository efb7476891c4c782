// The renderer's frame on Mesa's CPU driver with validation: cameras in
// order over parts of one target, and images and materials changed between
// frames (without pipelines made again).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace zef::client::render {
namespace {

using testing::flat;
using testing::red;
using testing::Scene;

class RenderFrame : public ::testing::Test {
 protected:
  void SetUp() override { testing::clear_validation_messages(); }
  void TearDown() override { EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty()); }
};

TEST_F(RenderFrame, LaterCamerasDrawOverEarlierOnesInTheirViewports) {
  // The scene's camera (order 0) clears to 50 and draws a quad of 100 at
  // pixels 0..8. A second camera of order 1 over the right half clears it
  // to 150; a third of order 2 over the bottom half keeps what is there.
  Scene scene(engine::gpu::Format::Rgba8Unorm, {50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1});
  scene.quad(0, 0, -10, scene.material(flat(100)));
  const auto* first = scene.world().get<engine::Camera>(scene.camera());
  engine::Camera right = *first;
  right.order = 1;
  right.viewport = engine::ViewportRect{320, 0, 320, 384};
  right.clear_colour = std::array<float, 4>{150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 1};
  engine::Camera bottom = *first;
  bottom.order = 2;
  bottom.viewport = engine::ViewportRect{0, 192, 640, 192};
  bottom.clear_colour.reset();
  // Spawned in the reverse of their order.
  scene.world().spawn(bottom, engine::Projection{}, engine::Transform{});
  scene.world().spawn(right, engine::Projection{}, engine::Transform{});
  const Rgba8Image out = scene.frame();
  EXPECT_EQ(red(out, 4, 4), 100);
  EXPECT_EQ(red(out, 100, 4), 50);
  EXPECT_EQ(red(out, 400, 4), 150);
  EXPECT_EQ(red(out, 100, 300), 50);
  EXPECT_EQ(red(out, 400, 300), 150);
}

// The frame's first camera clears the whole target, also outside its
// viewport, in every frame: nothing there is left undrawn or kept from the
// frame before.
TEST_F(RenderFrame, TheFirstCameraOverAPartClearsTheWholeTarget) {
  Scene scene(engine::gpu::Format::Rgba8Unorm, {50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1});
  scene.quad(0, 0, -10, scene.material(flat(100)));
  scene.world().get_mut<engine::Camera>(scene.camera())->viewport =
      engine::ViewportRect{0, 0, 320, 192};
  for (int frame = 0; frame < 2; ++frame) {
    const Rgba8Image out = scene.frame();
    EXPECT_EQ(red(out, 2, 2), 100) << frame;
    for (const auto& [x, y] : {std::pair{100u, 100u}, {400u, 100u}, {100u, 300u}, {600u, 380u}}) {
      EXPECT_EQ(testing::pixel(out, x, y), (std::array<std::uint8_t, 4>{50, 50, 50, 255}))
          << frame << ": " << x << ", " << y;
    }
  }
}

TEST_F(RenderFrame, ChangedImagesAndMaterialsAreDrawnTheNextFrame) {
  Scene scene;
  GsMaterial textured = flat(255);
  textured.params.tint = {1.0f, 1.0f, 1.0f, 1.0f};  // unity (128): the texel as it is
  textured.params.options[0] = 1.0f;
  const engine::ImageHandle image = scene.image(1, 1, {200, 200, 200, 0x80});
  textured.base_texture = image;
  const auto material = scene.material(textured);
  scene.quad(0, 0, -10, material, {.uv0 = true});
  const auto plain = scene.material(flat(10));
  scene.quad(16, 0, -10, plain);
  EXPECT_EQ(red(scene.frame(), 4, 4), 200);

  // New pixels: the image is uploaded again and the material's group made again.
  (*scene.world().resource_mut<engine::ImageStore>().get_mut(image)->data)[0] = 120;
  Rgba8Image out = scene.frame();
  EXPECT_EQ(red(out, 4, 4), 120);
  EXPECT_EQ(red(out, 20, 4), 10);

  // A changed material value.
  scene.world().resource_mut<engine::AssetStore<GsMaterial>>().get_mut(plain)->params.tint[0] =
      30 / 255.0f;
  out = scene.frame();
  EXPECT_EQ(red(out, 20, 4), 30);

  // A removed image: the white fallback (modulate by 255 at unity).
  scene.world().resource_mut<engine::ImageStore>().remove(image);
  EXPECT_EQ(red(scene.frame(), 4, 4), 255);
}

TEST_F(RenderFrame, ChangedAndCopiedMaterialsKeepTheirPipelines) {
  // The looks write material values every frame and draw copies of
  // materials: their groups are made again, their pipelines are not.
  Scene scene;
  const auto material = scene.material(flat(10));
  scene.quad(0, 0, -10, material);
  EXPECT_EQ(red(scene.frame(), 4, 4), 10);
  const std::uint64_t made = scene.device().stats().pipelines_made;
  auto& store = scene.world().resource_mut<engine::AssetStore<GsMaterial>>();
  std::uint32_t x = 16;
  for (const int grey : {30, 60, 90}) {
    store.get_mut(material)->params.tint[0] = static_cast<float>(grey) / 255.0f;
    scene.quad(x, 0, -10, scene.material(*store.get(material)));
    const Rgba8Image out = scene.frame();
    EXPECT_EQ(red(out, 4, 4), grey);
    EXPECT_EQ(red(out, x + 4, 4), grey);
    x += 16;
  }
  EXPECT_EQ(scene.device().stats().pipelines_made, made);
}

TEST_F(RenderFrame, PartsComingIntoViewOrTurningMirroredFindTheirPipelinesMade) {
  // An additive part starts hidden and a back-culled part unmirrored; the
  // frame that shows the one and mirrors the other makes no pipeline, and
  // the pipelines made out of sight drew nothing then.
  Scene scene;
  scene.quad(0, 0, -10, scene.material(flat(100)));
  GsMaterial additive = flat(60);
  additive.key.additive = true;
  const engine::Entity hidden = scene.quad(16, 0, -10, scene.material(additive));
  *scene.world().get_mut<engine::Visibility>(hidden) = engine::Visibility::kHidden;
  GsMaterial culled = flat(200);
  culled.key.cull_back = true;
  // At pixels 600..608 once mirrored (scale x -1).
  const engine::Entity turning = scene.quad(32, 0, -10, scene.material(culled));

  Rgba8Image out = scene.frame();
  EXPECT_EQ(red(out, 4, 4), 100);
  EXPECT_EQ(red(out, 20, 4), 0);
  EXPECT_EQ(red(out, 36, 4), 200);
  for (const auto& [x, y] : {std::pair{319u, 191u}, {320u, 192u}, {604u, 4u}}) {
    EXPECT_EQ(red(out, x, y), 0) << x << ", " << y;
  }
  const std::uint64_t made = scene.device().stats().pipelines_made;

  *scene.world().get_mut<engine::Visibility>(hidden) = engine::Visibility::kInherited;
  scene.world().get_mut<engine::Transform>(turning)->scale = engine::Vec3(-1.0f, 1.0f, 1.0f);
  out = scene.frame();
  EXPECT_EQ(red(out, 4, 4), 100);
  EXPECT_EQ(red(out, 20, 4), 60);
  EXPECT_EQ(red(out, 36, 4), 0);
  EXPECT_EQ(red(out, 604, 4), 200);
  EXPECT_EQ(scene.device().stats().pipelines_made, made);
}

}  // namespace
}  // namespace zef::client::render
