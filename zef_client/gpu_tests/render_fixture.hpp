// A headless app that renders with the console-style material into an image
// target on the process's one validated device (the point-light buffer is
// made once per process, so every scene shares that device).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zef/client/render/gs_material.hpp"
#include "zef/client/render/gs_render.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::client::render::testing {

// Validation messages of the shared device.
std::vector<std::string> validation_messages();
void clear_validation_messages();
std::shared_ptr<engine::gpu::Device> shared_device();
// The engine's plug-ins without native windows or gamepads, the renderer on
// the shared device and the program's materials.
void add_headless_renderer(engine::App& app);
// Asks for a screenshot of the primary window and runs two frames; the
// picture, or an empty one (a test failure) when none came.
Rgba8Image screenshot_of_primary_window(engine::App& app);

// A test that fails on any validation message of the shared device.
class ValidatedTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_validation_messages(); }
  void TearDown() override { EXPECT_THAT(validation_messages(), ::testing::IsEmpty()); }
};

// Pixels of a 640 x 384 target map one to one to the console's pixels.
inline constexpr std::uint32_t kWidth = 640;
inline constexpr std::uint32_t kHeight = 384;

struct QuadOptions {
  bool normals = false;
  bool uv0 = false;
  bool uv1 = false;
  std::optional<std::array<float, 4>> colour{};
  // Clockwise on screen instead of counter-clockwise.
  bool clockwise = false;
  // UVs at the bottom-left, bottom-right, top-right and top-left corners
  // (instead of 0.5 everywhere).
  std::optional<std::array<std::array<float, 2>, 4>> uv0_at{};
  std::optional<std::array<std::array<float, 2>, 4>> uv1_at{};
};

// UVs over the whole image: (0, 0) at the top-left corner.
inline constexpr std::array<std::array<float, 2>, 4> kWholeImage{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
// The same UV at every corner.
inline constexpr std::array<std::array<float, 2>, 4> uv_everywhere(float u, float v) {
  return {{{u, v}, {u, v}, {u, v}, {u, v}}};
}

class Scene {
 public:
  // An image target of the format, cleared to `clear` by a 3D camera with a
  // fixed orthographic area of the target's size (one unit a pixel).
  explicit Scene(engine::gpu::Format format = engine::gpu::Format::Rgba8Unorm,
                 std::array<float, 4> clear = {0, 0, 0, 1}, std::uint32_t width = kWidth,
                 std::uint32_t height = kHeight);
  ~Scene();

  engine::App& app() { return app_; }
  engine::World& world() { return app_.world(); }
  engine::gpu::Device& device() { return *shared_device(); }
  engine::Entity camera() const { return camera_; }

  engine::ImageHandle image(std::uint32_t width, std::uint32_t height,
                            std::vector<std::uint8_t> rgba);
  // An image with its own sampler and levels.
  engine::ImageHandle image(engine::ImageAsset asset);
  engine::AssetHandle<GsMaterial> material(GsMaterial material);
  // An 8 x 8 quad over target pixels [x, x + 8) x [y, y + 8), at view depth z.
  engine::Entity quad(std::uint32_t x, std::uint32_t y, float z,
                      engine::AssetHandle<GsMaterial> material, QuadOptions options = {},
                      engine::Transform transform = {});
  // Runs one frame and reads the target back.
  Rgba8Image frame();

 private:
  engine::App app_;
  std::uint32_t width_ = kWidth;
  std::uint32_t height_ = kHeight;
  std::shared_ptr<engine::gpu::Image> target_;
  engine::Entity camera_{};
};

// A 2D camera of `order` on the scene's target, drawing over what the
// earlier cameras left there.
inline engine::Camera camera_2d_over(Scene& scene, int order) {
  engine::Camera camera;
  camera.order = order;
  camera.three_d = false;
  camera.target = scene.world().get<engine::Camera>(scene.camera())->target;
  camera.clear_colour.reset();
  return camera;
}

std::array<std::uint8_t, 4> pixel(const Rgba8Image& image, std::uint32_t x, std::uint32_t y);
inline std::uint8_t red(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
  return pixel(image, x, y)[0];
}

// An unlit untextured material of display value `grey` (0..255).
inline GsMaterial flat(float grey, float alpha = 1.0f, AlphaMode mode = {}) {
  GsMaterial m = GsMaterial::create({0, 0, 0, 1}, mode, render::point_light_buffer());
  m.params.tint = {grey / 255.0f, grey / 255.0f, grey / 255.0f, alpha};
  return m;
}

// The console's dither matrix.
inline constexpr std::array<std::array<int, 4>, 4> kDither{
    {{-4, 2, -3, 3}, {0, -2, 1, -1}, {-3, 3, -4, 2}, {1, -1, 0, -2}}};

// One write of value x (0..255) to the console's dithered 16-bit frame at
// console pixel (px, py) (negative ones by their low bits).
inline int dithered(int x, int px, int py) {
  const int v = std::clamp(
      x + kDither[static_cast<std::size_t>(py & 3)][static_cast<std::size_t>(px & 3)], 0, 255);
  return v / 8 * 8;
}

}  // namespace zef::client::render::testing
