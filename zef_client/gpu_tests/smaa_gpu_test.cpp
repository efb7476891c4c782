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

// World corners (one unit a pixel, y up, origin at the target's centre),
// counter-clockwise.
constexpr std::array<Point, 3> kTriangle{{{-220, -40}, {250, -160}, {220, 40}}};
// Edges of slopes 0.85 and -1.2: 45-degree staircases with a flatter or a
// steeper step every few pixels.
constexpr std::array<Point, 3> kNearDiagonalTriangle{
    {{-200.3f, -140.6f}, {142.6f, -140.6f}, {0.4f, 30.0f}}};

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

// The part of target pixel (x, y) inside the convex polygon, from 16 x 16
// samples.
double coverage(const std::vector<Point>& corners, std::uint32_t x, std::uint32_t y) {
  auto side = [](Point a, Point b, Point p) {
    return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
  };
  int inside = 0;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const Point p{
          static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / 16.0f - kWidth / 2.0f,
          kHeight / 2.0f - (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / 16.0f)};
      bool in = true;
      for (std::size_t k = 0; k < corners.size(); ++k) {
        in = in && side(corners[k], corners[(k + 1) % corners.size()], p) >= 0;
      }
      inside += in ? 1 : 0;
    }
  }
  return inside / 256.0;
}

struct Window {
  const char* name;
  std::uint32_t x0, x1, y0, y1;
};

struct EdgeStats {
  double error = 0.0;         // summed |value - coverage|
  std::uint32_t between = 0;  // pixels neither black nor white
};

EdgeStats stats(const Rgba8Image& image, const std::vector<Point>& corners, const Window& w) {
  EdgeStats out;
  for (std::uint32_t y = w.y0; y < w.y1; ++y) {
    for (std::uint32_t x = w.x0; x < w.x1; ++x) {
      const int value = red(image, x, y);
      out.error += std::abs(value / 255.0 - coverage(corners, x, y));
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
  const Window windows[] = {
      // The shallow top edge (target rows 152 to 232), away from its corners.
      {"shallow", 170, 470, 150, 236},
      // The steep right edge, away from its corners.
      {"steep", 535, 575, 176, 320},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    const EdgeStats before = stats(aliased, triangle, w);
    const EdgeStats after = stats(smoothed, triangle, w);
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

// Near 45 degrees the row and column runs are one or two pixels long; the
// diagonal runs of preset High see the whole staircase.
TEST_F(SmaaGpu, DiagonalRunsFollowNearDiagonalEdges) {
  const std::vector<Point> triangle(kNearDiagonalTriangle.begin(), kNearDiagonalTriangle.end());
  const Rgba8Image aliased = draw(triangle, std::nullopt);
  const Rgba8Image orthogonal = draw(triangle, engine::Smaa{engine::SmaaPreset::Medium});
  const Rgba8Image diagonal = draw(triangle, engine::Smaa{engine::SmaaPreset::High});
  const Window windows[] = {
      // The rising left edge ("/" staircases), away from its corners.
      {"rising", 150, 290, 180, 315},
      // The falling right edge ("\" staircases).
      {"falling", 340, 440, 180, 312},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    const EdgeStats before = stats(aliased, triangle, w);
    const EdgeStats rows = stats(orthogonal, triangle, w);
    const EdgeStats after = stats(diagonal, triangle, w);
    EXPECT_LT(after.error, rows.error * 0.5) << rows.error;
    EXPECT_LT(after.error, before.error * 0.3) << before.error;
  }
}

// A rectangle's corners are no steps of a slanted line: preset High keeps a
// quarter of the blend that a preset without corner detection gives them.
TEST_F(SmaaGpu, CornerRoundingKeepsAQuarterAtShapeCorners) {
  // 12 x 10 pixels on pixel boundaries: every edge ends in two corners
  // within the search of both presets.
  const std::vector<Point> rectangle{{-6, -5}, {6, -5}, {6, 5}, {-6, 5}};
  const Rgba8Image plain = draw(rectangle, std::nullopt);
  const Rgba8Image rounded = draw(rectangle, engine::Smaa{engine::SmaaPreset::Medium});
  const Rgba8Image kept = draw(rectangle, engine::Smaa{engine::SmaaPreset::High});
  ASSERT_EQ(red(plain, 314, 187), 255);
  ASSERT_EQ(red(plain, 313, 187), 0);
  ASSERT_EQ(red(plain, 325, 196), 255);
  ASSERT_EQ(red(plain, 325, 197), 0);
  std::uint32_t blended = 0;
  for (std::uint32_t y = 180; y < 205; ++y) {
    for (std::uint32_t x = 305; x < 335; ++x) {
      const int full = red(rounded, x, y) - red(plain, x, y);
      const int quarter = red(kept, x, y) - red(plain, x, y);
      EXPECT_NEAR(quarter, full * 0.25, 2.0) << x << " " << y;
      if (std::abs(full) > 16) ++blended;
    }
  }
  EXPECT_GE(blended, 8u);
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
