// 2D drawing on Mesa's CPU driver with validation: the blit material on
// Mesh2d quads of 2D cameras, sprites, render layers per camera, a camera
// drawing into an image that a later camera samples, and meshes rewritten
// between frames. Targets are 512 x 384: one blit-screen unit a pixel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::client::render {
namespace {

namespace gpu = engine::gpu;
using testing::flat;
using testing::pixel;
using testing::red;
using testing::Scene;
using Px = std::array<std::uint8_t, 4>;

constexpr std::uint32_t kWidth = 512;
constexpr std::uint32_t kHeight = 384;

class TwoDRender : public testing::ValidatedTest {};

// A 2D camera of the fixed 512 x 384 area (origin centred, y up) on one
// render layer, drawing over what the target holds.
engine::Entity camera_2d(Scene& scene, int order, unsigned layer,
                         std::optional<engine::RenderTarget> target = std::nullopt) {
  engine::Camera camera;
  camera.order = order;
  camera.three_d = false;
  camera.target = target ? *target : scene.world().get<engine::Camera>(scene.camera())->target;
  camera.clear_colour = target ? std::optional(std::array<float, 4>{0, 0, 0, 1}) : std::nullopt;
  return scene.world().spawn(camera, engine::Projection{engine::FixedOrthographic{512, 384}},
                             engine::Transform{}, engine::RenderLayers::layer(layer));
}

// A blit quad over blit-screen [x, x + w) x [y, y + h) at depth z.
engine::Entity blit(Scene& scene, float x, float y, float w, float h, const BlitMaterial& m,
                    unsigned layer = 1, float z = 0.0f) {
  auto& world = scene.world();
  const auto mesh = world.resource_mut<engine::MeshStore>().add(engine::rectangle_mesh(w, h));
  const auto material = world.resource_mut<engine::AssetStore<BlitMaterial>>().add(m);
  return world.spawn(
      engine::Mesh2d{mesh}, engine::MeshMaterial2d<BlitMaterial>{material},
      engine::Transform::from_translation(engine::Vec3(x + w / 2 - 256, 192 - (y + h / 2), z)),
      engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Mesh2d>(),
      engine::RenderLayers::layer(layer));
}

BlitMaterial plain(std::optional<engine::ImageHandle> base = std::nullopt) {
  BlitMaterial m;
  m.params.rgba = {1, 1, 1, 1};
  m.params.crop = {0, 1, 0, 1};
  m.base_texture = base;
  return m;
}

engine::ImageHandle image(Scene& scene, std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint8_t> rgba,
                          gpu::Filter filter = gpu::Filter::Linear) {
  engine::ImageAsset asset;
  asset.width = width;
  asset.height = height;
  asset.data = std::move(rgba);
  asset.sampler = engine::ImageSampler{};
  asset.sampler->mag_filter = asset.sampler->min_filter = filter;
  return scene.image(std::move(asset));
}

bool near(Px a, Px b, int tolerance) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::abs(int{a[i]} - int{b[i]}) > tolerance) return false;
  }
  return true;
}

TEST_F(TwoDRender, BlitCropsStayInsideTheirCell) {
  // A 16 x 8 atlas of two cells, red and green, each drawn at 4x: no pixel
  // takes the neighbour's colour. A gradient cell of 8 texels (10, 40, ...,
  // 220) drawn with a reversed crop starts at its last texel.
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, kHeight);
  camera_2d(scene, 2, 1);
  std::vector<std::uint8_t> atlas;
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      atlas.insert(atlas.end(),
                   {std::uint8_t(x < 8 ? 255 : 0), std::uint8_t(x < 8 ? 0 : 255), 0, 0x80});
    }
  }
  const auto cells = image(scene, 16, 8, atlas);
  BlitMaterial left = plain(cells), right = plain(cells);
  left.params.crop = {0, 0.5f, 0, 1};
  right.params.crop = {0.5f, 1, 0, 1};
  blit(scene, 0, 0, 32, 32, left);
  blit(scene, 32, 0, 32, 32, right);

  std::vector<std::uint8_t> ramp;
  for (std::uint8_t i = 0; i < 8; ++i)
    ramp.insert(ramp.end(), {std::uint8_t(10 + 30 * i), 0, 0, 0x80});
  const auto gradient = image(scene, 8, 1, ramp);
  BlitMaterial forward = plain(gradient), reversed = plain(gradient);
  reversed.params.crop = {1, 0, 0, 1};
  blit(scene, 0, 40, 32, 8, forward);
  blit(scene, 0, 56, 32, 8, reversed);

  const Rgba8Image out = scene.frame();
  for (std::uint32_t x = 0; x < 32; ++x) {
    for (std::uint32_t y : {0u, 16u, 31u}) {
      EXPECT_EQ(pixel(out, x, y), (Px{255, 0, 0, 255})) << x << ", " << y;
      EXPECT_EQ(pixel(out, 32 + x, y), (Px{0, 255, 0, 255})) << 32 + x << ", " << y;
    }
  }
  EXPECT_EQ(red(out, 0, 44), 10);
  EXPECT_EQ(red(out, 31, 44), 220);
  EXPECT_EQ(red(out, 0, 60), 220);
  EXPECT_EQ(red(out, 31, 60), 10);
  EXPECT_LT(red(out, 12, 60), red(out, 4, 60));
}

TEST_F(TwoDRender, BlitColourCornersMaskAndAlphaTest) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, kHeight);
  camera_2d(scene, 2, 1);
  // Corner colours: top-left red, top-right green, bottom-left blue,
  // bottom-right white; corners off: flat red.
  BlitMaterial gradient = plain();
  gradient.params.rgba = {1, 0, 0, 1};
  gradient.params.corners = {Vec4{0, 1, 0, 1}, Vec4{0, 0, 1, 1}, Vec4{1, 1, 1, 1},
                             Vec4{1, 0, 0, 0}};
  blit(scene, 0, 0, 32, 32, gradient);
  BlitMaterial corners_off = gradient;
  corners_off.params.corners[3][0] = 0;
  blit(scene, 40, 0, 32, 32, corners_off);

  // A mask of two texels, transparent then opaque, over the quad at
  // (0, 40): its left half is hidden. A zero-width rectangle masks nothing.
  const auto mask = image(scene, 2, 1, {0, 0, 0, 0, 0, 0, 0, 255}, gpu::Filter::Nearest);
  BlitMaterial masked = plain();
  masked.mask_texture = mask;
  masked.params.mask_rect = {0, 40, 32, 32};
  blit(scene, 0, 40, 32, 32, masked);
  BlitMaterial unmasked = masked;
  unmasked.params.mask_rect = {0, 0, 0, 0};
  blit(scene, 40, 40, 32, 32, unmasked);

  // Texel alpha: 0x80 opaque, 0x40 half, 0x02 passes, 0x01 discarded.
  const std::array<std::uint8_t, 4> alphas{0x80, 0x40, 0x02, 0x01};
  for (std::size_t i = 0; i < alphas.size(); ++i) {
    blit(scene, 80.0f + 16.0f * static_cast<float>(i), 0, 8, 8,
         plain(image(scene, 1, 1, {200, 200, 200, alphas[i]})));
  }

  const Rgba8Image out = scene.frame();
  EXPECT_TRUE(near(pixel(out, 0, 0), {255, 0, 0, 255}, 8));
  EXPECT_TRUE(near(pixel(out, 31, 0), {0, 255, 0, 255}, 8));
  EXPECT_TRUE(near(pixel(out, 0, 31), {0, 0, 255, 255}, 8));
  EXPECT_TRUE(near(pixel(out, 31, 31), {255, 255, 255, 255}, 8));
  EXPECT_EQ(pixel(out, 71, 31), (Px{255, 0, 0, 255}));

  EXPECT_EQ(pixel(out, 4, 56), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(out, 28, 56), (Px{255, 255, 255, 255}));
  EXPECT_EQ(pixel(out, 44, 56), (Px{255, 255, 255, 255}));

  EXPECT_EQ(red(out, 84, 4), 200);
  EXPECT_NEAR(red(out, 100, 4), 100, 1);
  EXPECT_NEAR(red(out, 116, 4), 200 * 2 / 128, 1);
  EXPECT_EQ(red(out, 132, 4), 0);
}

TEST_F(TwoDRender, SpritesTakeTheirSizeTintAndImage) {
  // A tinted sprite of custom size, and one of an image's size in texels.
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, kHeight);
  camera_2d(scene, 1, 0);
  auto& world = scene.world();
  world.spawn(engine::Sprite{.colour = {1, 0, 0, 0.5f}, .custom_size = {32, 16}},
              engine::Transform::from_translation(engine::Vec3(16 - 256, 192 - 8, 0)),
              engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Sprite>());
  const auto texels = image(scene, 4, 2, std::vector<std::uint8_t>(32, 255), gpu::Filter::Nearest);
  world.spawn(engine::Sprite{.image = texels},
              engine::Transform::from_translation(engine::Vec3(40 + 2 - 256, 192 - 1, 0)),
              engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Sprite>());
  const Rgba8Image out = scene.frame();
  EXPECT_NEAR(red(out, 16, 8), 128, 1);
  EXPECT_EQ(red(out, 31, 15), red(out, 16, 8));
  EXPECT_EQ(red(out, 33, 8), 0);
  EXPECT_EQ(red(out, 16, 17), 0);
  EXPECT_EQ(pixel(out, 40, 0), (Px{255, 255, 255, 255}));
  EXPECT_EQ(pixel(out, 43, 1), (Px{255, 255, 255, 255}));
  EXPECT_EQ(red(out, 44, 1), 0);
  EXPECT_EQ(red(out, 40, 2), 0);
}

TEST_F(TwoDRender, TransparentDrawsFollowTheirDepth) {
  // Overlapping opaque quads spawned top first: the larger z is drawn last,
  // sprites among the blits.
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, kHeight);
  camera_2d(scene, 2, 1);
  BlitMaterial top = plain(image(scene, 1, 1, {200, 200, 200, 0x80}));
  BlitMaterial bottom = plain(image(scene, 1, 1, {50, 50, 50, 0x80}));
  blit(scene, 0, 0, 16, 16, top, 1, 2.0f);
  blit(scene, 0, 0, 16, 16, bottom, 1, 1.0f);
  scene.world().spawn(engine::Sprite{.colour = {0.4f, 0.4f, 0.4f, 1.0f}, .custom_size = {8, 8}},
                      engine::Transform::from_translation(engine::Vec3(24 - 256, 192 - 8, 1.5f)),
                      engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Sprite>(),
                      engine::RenderLayers::layer(1));
  blit(scene, 16, 0, 16, 16, bottom, 1, 1.0f);
  const Rgba8Image out = scene.frame();
  EXPECT_EQ(red(out, 8, 8), 200);
  EXPECT_EQ(red(out, 22, 8), 102);  // the sprite over the lower quad
  EXPECT_EQ(red(out, 28, 14), 50);
}

TEST_F(TwoDRender, CamerasSeeTheirLayersAndDrawOverThe3dPicture) {
  // An opaque 3D quad of 200 under a HUD blit of white at alpha 0.5 (the
  // white texel's alpha 255 is 2.0 in console units, times 0.25), which
  // covers background as well.
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, kHeight);
  camera_2d(scene, 2, 1);
  scene.quad(100, 100, -10, scene.material(flat(200)));
  BlitMaterial half = plain();
  half.params.rgba = {1, 1, 1, 0.25f};
  blit(scene, 96, 96, 32, 32, half);

  // Layers: two 2D cameras into images of their own, on layers 0 and 3.
  auto target = [&] {
    auto made =
        scene.device().create_image({"layer target", kWidth, kHeight, 1, 1, gpu::Format::Rgba8Unorm,
                                     gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
    if (!made) throw std::runtime_error(made.error().display());
    return *made;
  };
  const auto layer_0 = target(), layer_3 = target();
  camera_2d(scene, 1, 0, engine::ImageTarget{layer_0});
  camera_2d(scene, 1, 3, engine::ImageTarget{layer_3});
  blit(scene, 0, 0, 8, 8, plain(), 0);
  blit(scene, 16, 0, 8, 8, plain(), 3);

  const Rgba8Image out = scene.frame();
  EXPECT_NEAR(red(out, 104, 104), 200 + 55 / 2, 1);
  EXPECT_NEAR(red(out, 124, 124), 255 / 2, 1);
  EXPECT_EQ(red(out, 4, 4), 0);  // the HUD camera is on layer 1 only
  auto read = [&](const gpu::Image& image) {
    auto pixels = scene.device().read_rgba8(image);
    if (!pixels) throw std::runtime_error(pixels.error().display());
    return std::move(*pixels);
  };
  const Rgba8Image seen_0 = read(*layer_0), seen_3 = read(*layer_3);
  EXPECT_EQ(red(seen_0, 4, 4), 255);
  EXPECT_EQ(red(seen_0, 20, 4), 0);
  EXPECT_EQ(red(seen_3, 4, 4), 0);
  EXPECT_EQ(red(seen_3, 20, 4), 255);
  EXPECT_EQ(red(seen_3, 104, 104), 0);
}

TEST_F(TwoDRender, AnEarlierCamerasImageShowsOnAHudQuadInTheSameFrame) {
  // The order -1 camera draws a red quad over the left half of a 16 x 16
  // image cleared to blue, on layer 2 (which the world camera does not
  // see); the HUD quad at (100, 100) shows the image at 2x.
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, kHeight);
  camera_2d(scene, 2, 1);
  auto& world = scene.world();
  const engine::ImageHandle icon =
      scene.image(engine::ImageAsset{.width = 16, .height = 16, .render_target = true});
  engine::Camera icon_camera;
  icon_camera.order = -1;
  icon_camera.target = engine::ImageTarget{.asset = icon};
  icon_camera.clear_colour = std::array<float, 4>{0, 0, 1, 1};
  world.spawn(icon_camera, engine::Projection{engine::FixedOrthographic{16, 16}},
              engine::Transform{}, engine::RenderLayers::layer(2));
  GsMaterial redder = GsMaterial::create({0, 0, 0, 1}, {}, render::point_light_buffer());
  redder.params.tint = {1, 0, 0, 1};
  engine::MeshAsset half;
  half.set_positions(
      std::vector<std::array<float, 3>>{{-8, -8, -1}, {0, -8, -1}, {0, 8, -1}, {-8, 8, -1}});
  half.indices = {0, 1, 2, 0, 2, 3};
  world.spawn(engine::Mesh3d{world.resource_mut<engine::MeshStore>().add(std::move(half))},
              engine::MeshMaterial3d<GsMaterial>{scene.material(redder)}, engine::Transform{},
              engine::Visibility::kInherited, engine::VisibilityClass::of<engine::Mesh3d>(),
              engine::RenderLayers::layer(2));
  blit(scene, 100, 100, 32, 32, plain(icon));

  const Rgba8Image out = scene.frame();
  EXPECT_EQ(pixel(out, 104, 116), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(out, 127, 116), (Px{0, 0, 255, 255}));
  EXPECT_EQ(pixel(out, 252, 192), (Px{0, 0, 0, 255}));
}

// `count` 8 x 8 quads side by side from target pixel x, 20 pixels apart,
// in the scene's 3D space.
engine::MeshAsset quads(std::uint32_t count, float x) {
  engine::MeshAsset mesh;
  std::vector<std::array<float, 3>> positions;
  for (std::uint32_t i = 0; i < count; ++i) {
    const float x0 = x + 20.0f * static_cast<float>(i) - 256.0f, y1 = 192.0f, y0 = y1 - 8.0f;
    positions.insert(positions.end(),
                     {{x0, y0, -1}, {x0 + 8, y0, -1}, {x0 + 8, y1, -1}, {x0, y1, -1}});
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(4 * i + k);
  }
  mesh.set_positions(std::move(positions));
  return mesh;
}

TEST_F(TwoDRender, DynamicMeshIsRewrittenEveryFrame) {
  // One quad off screen (culled), then three on screen in the grown
  // buffers, then none, then three hidden, then one without indices.
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, kHeight);
  auto& world = scene.world();
  const auto mesh = world.resource_mut<engine::MeshStore>().add(quads(1, 1000));
  const engine::Entity streak = world.spawn(
      engine::Mesh3d{mesh}, engine::MeshMaterial3d<GsMaterial>{scene.material(flat(200))},
      engine::Transform{}, engine::Visibility::kInherited,
      engine::VisibilityClass::of<engine::Mesh3d>());
  auto rewrite = [&](engine::MeshAsset value) {
    *world.resource_mut<engine::MeshStore>().get_mut(mesh) = std::move(value);
    world.resource_mut<engine::RenderAssetChanges>().meshes.push_back(mesh);
  };
  auto filled = [](const Rgba8Image& out) {
    return std::array{red(out, 4, 4), red(out, 24, 4), red(out, 44, 4), red(out, 14, 4)};
  };
  using Row = std::array<std::uint8_t, 4>;

  EXPECT_EQ(filled(scene.frame()), (Row{0, 0, 0, 0}));
  EXPECT_FALSE(world.get<engine::ViewVisibility>(streak)->visible);
  rewrite(quads(3, 0));
  EXPECT_EQ(filled(scene.frame()), (Row{200, 200, 200, 0}));
  rewrite(engine::MeshAsset{});
  EXPECT_EQ(filled(scene.frame()), (Row{0, 0, 0, 0}));
  rewrite(quads(3, 0));
  *world.get_mut<engine::Visibility>(streak) = engine::Visibility::kHidden;
  EXPECT_EQ(filled(scene.frame()), (Row{0, 0, 0, 0}));
  *world.get_mut<engine::Visibility>(streak) = engine::Visibility::kInherited;
  EXPECT_EQ(filled(scene.frame()), (Row{200, 200, 200, 0}));
  // Without indices: the first quad as a plain triangle list.
  engine::MeshAsset plain_list = quads(1, 0);
  std::vector<std::array<float, 3>> corners;
  for (std::uint32_t i : plain_list.indices) corners.push_back((*plain_list.positions())[i]);
  plain_list.indices.clear();
  plain_list.set_positions(std::move(corners));
  rewrite(std::move(plain_list));
  EXPECT_EQ(filled(scene.frame()), (Row{200, 0, 0, 0}));
}

}  // namespace
}  // namespace zef::client::render
