// SMAA of the world camera on lavapipe: a white triangle with a shallow
// and a steep edge on black, against its coverage.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render_fixture.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::client::render::testing {
namespace {

namespace gpu = engine::gpu;

using Point = std::array<float, 2>;

// World corners (one unit a pixel, y up, origin at the target's centre).
constexpr std::array<Point, 3> kTriangle{{{-220, -40}, {250, -160}, {220, 40}}};

void polygon(Scene& scene, const std::vector<Point>& corners) {
  engine::MeshAsset mesh;
  std::vector<std::array<float, 3>> positions;
  for (const Point& p : corners) positions.push_back({p[0], p[1], 0.0f});
  mesh.set_positions(std::move(positions));
  for (std::uint32_t i = 1; i + 1 < corners.size(); ++i)
    mesh.indices.insert(mesh.indices.end(), {0, i, i + 1});
  engine::MeshHandle handle = scene.world().resource_mut<engine::MeshStore>().add(std::move(mesh));
  scene.world().spawn(engine::Mesh3d{handle},
                      engine::MeshMaterial3d<GsMaterial>{scene.material(flat(255.0f))},
                      engine::Transform{}, engine::Visibility::kInherited,
                      engine::VisibilityClass::of<engine::Mesh3d>());
}

Rgba8Image draw(const std::vector<Point>& corners, std::optional<engine::Smaa> smaa) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  polygon(scene, corners);
  if (smaa) scene.world().insert(scene.camera(), *smaa);
  return scene.frame();
}

// The part of target pixel (x, y) inside the triangle, from 16 x 16 samples.
double coverage(std::uint32_t x, std::uint32_t y) {
  auto side = [](Point a, Point b, Point p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
  };
  int inside = 0;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const Point p{
          static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / 16.0f - kWidth / 2.0f,
          kHeight / 2.0f - (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / 16.0f)};
      const float s0 = side(kTriangle[0], kTriangle[1], p);
      const float s1 = side(kTriangle[1], kTriangle[2], p);
      const float s2 = side(kTriangle[2], kTriangle[0], p);
      inside += (s0 >= 0 && s1 >= 0 && s2 >= 0) ? 1 : 0;
    }
  }
  return inside / 256.0;
}

struct EdgeStats {
  double error = 0.0;         // summed |value - coverage|
  std::uint32_t between = 0;  // pixels neither black nor white
};

EdgeStats stats(const Rgba8Image& image, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                std::uint32_t y1) {
  EdgeStats out;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      const int value = red(image, x, y);
      out.error += std::abs(value / 255.0 - coverage(x, y));
      if (value != 0 && value != 255) ++out.between;
    }
  }
  return out;
}

class SmaaGpu : public ValidatedTest {};

TEST_F(SmaaGpu, SmoothsAliasedEdgesTowardsTheirCoverage) {
  const std::vector<Point> triangle(kTriangle.begin(), kTriangle.end());
  const Rgba8Image aliased = draw(triangle, std::nullopt);
  const Rgba8Image smoothed = draw(triangle, engine::Smaa{});
  const struct {
    const char* name;
    std::uint32_t x0, x1, y0, y1;
  } windows[] = {
      // The shallow top edge (target rows 152 to 232), away from its corners.
      {"shallow", 170, 470, 150, 236},
      // The steep right edge, away from its corners.
      {"steep", 535, 575, 176, 320},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    const EdgeStats before = stats(aliased, w.x0, w.x1, w.y0, w.y1);
    const EdgeStats after = stats(smoothed, w.x0, w.x1, w.y0, w.y1);
    EXPECT_EQ(before.between, 0u);
    EXPECT_GT(after.between, 30u);
    // A line through the steps' middles: most of the aliasing error goes.
    EXPECT_LT(after.error, before.error * 0.25) << before.error;
  }
  // Inside and outside stay as they are.
  EXPECT_EQ(red(smoothed, 320, 220), 255);
  EXPECT_EQ(red(smoothed, 320, 100), 0);
  EXPECT_EQ(red(smoothed, 20, 20), 0);
}

TEST_F(SmaaGpu, StraightEdgesAndNoComponentChangeNothing) {
  // The right half of the target, white: a straight edge end to end.
  const std::vector<Point> half{{0, -192}, {320, -192}, {320, 192}, {0, 192}};
  const Rgba8Image plain = draw(half, std::nullopt);
  ASSERT_EQ(red(plain, 319, 100), 0);
  ASSERT_EQ(red(plain, 320, 100), 255);
  EXPECT_EQ(draw(half, engine::Smaa{}).pixels, plain.pixels);
  for (const engine::SmaaPreset preset : {engine::SmaaPreset::Low, engine::SmaaPreset::Ultra}) {
    EXPECT_EQ(draw(half, engine::Smaa{preset}).pixels, plain.pixels);
  }
}

}  // namespace
}  // namespace zef::client::render::testing
