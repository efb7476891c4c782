// Texture semantics of the console-style material on Mesa's CPU driver with
// validation: each image's own sampler (levels, clamp or repeat), the
// explicit-level and bias paths, single-channel lightmaps bilinear and
// smooth, the keep-A overlay, and changes shown on the next frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.hpp"

namespace zef::client::render {
namespace {

namespace gpu = engine::gpu;
using testing::kWholeImage;
using testing::pixel;
using testing::QuadOptions;
using testing::red;
using testing::Scene;
using testing::uv_everywhere;

class TextureRender : public ::testing::Test {
 protected:
  void SetUp() override { testing::clear_validation_messages(); }
  void TearDown() override {
    auto plain = write_enhance(*testing::shared_device(), {});
    EXPECT_TRUE(plain.has_value());
    EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
  }
};

// A square image whose level i is one flat grey, kGreys[i].
constexpr std::array<std::uint8_t, 4> kGreys{40, 100, 160, 220};

engine::ImageAsset levels_image(std::uint32_t size, std::uint32_t levels, float lod_max) {
  engine::ImageAsset asset;
  asset.width = asset.height = size;
  asset.mip_level_count = levels;
  asset.data.emplace();
  for (std::uint32_t i = 0; i < levels; ++i) {
    const std::uint32_t side = std::max(1u, size >> i);
    for (std::uint32_t t = 0; t < side * side; ++t) {
      asset.data->insert(asset.data->end(), {kGreys[i], kGreys[i], kGreys[i], 0x80});
    }
  }
  engine::ImageSampler s;
  s.address_u = s.address_v = gpu::AddressMode::Repeat;
  s.mag_filter = s.min_filter = s.mipmap_filter = gpu::Filter::Linear;
  s.lod_max_clamp = lod_max;
  asset.sampler = s;
  return asset;
}

// A textured material showing its texel as it is (tint 1.0 = unity).
GsMaterial textured(engine::ImageHandle image) {
  GsMaterial m = GsMaterial::create({1, 1, 1, 1}, {}, render::point_light_buffer());
  m.params.tint = {1, 1, 1, 1};
  m.params.light_dir[3] = -1.0f;
  m.params.options[0] = 1.0f;
  m.base_texture = image;
  return m;
}

TEST_F(TextureRender, LevelOfDetailPicksTheLevelAndStopsAtTheSamplersLast) {
  // lod = log2(view depth) + K on the explicit path (scale.w); the bias
  // path (sharp) takes the implicit level plus enhance.w: an 8-texel image
  // over 8 pixels is level 0, with bias 1 level 1.
  struct Case {
    const char* name;
    float depth, k;
    bool explicit_level, sharp;
    float bias;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"depth 2, lod 1", 2.0f, 0.0f, true, false, 0.0f, kGreys[1]},
      {"depth 1, K 1: lod 1", 1.0f, 1.0f, true, false, 0.0f, kGreys[1]},
      {"lod 3 beyond max LOD 2", 8.0f, 0.0f, true, false, 0.0f, kGreys[2]},
      {"depth 0.5: lod clamped to 0", 0.5f, 0.0f, true, false, 0.0f, kGreys[0]},
      {"implicit level", 8.0f, 0.0f, false, false, 0.0f, kGreys[0]},
      {"sharp ignores the explicit level", 8.0f, 0.0f, true, true, 0.0f, kGreys[0]},
      {"sharp with bias 1", 8.0f, 0.0f, true, true, 1.0f, kGreys[1]},
  };
  for (const Case& c : cases) {
    Scene scene;
    auto enhanced = write_enhance(scene.device(), {.sharp = c.sharp, .lod_bias = c.bias});
    ASSERT_TRUE(enhanced.has_value());
    GsMaterial m = textured(scene.image(levels_image(8, 4, 2.0f)));
    m.params.scale[2] = c.k;
    m.params.scale[3] = c.explicit_level ? 1.0f : 0.0f;
    scene.quad(0, 0, -c.depth, scene.material(m), {.uv0_at = kWholeImage});
    EXPECT_EQ(red(scene.frame(), 4, 4), c.expected) << c.name;
  }
}

// A 2 x 1 image of 50 and 200, filtered linearly, addressed in U as given.
engine::ImageAsset two_texels(gpu::AddressMode address_u) {
  engine::ImageAsset asset;
  asset.width = 2;
  asset.height = 1;
  asset.data = std::vector<std::uint8_t>{50, 50, 50, 0x80, 200, 200, 200, 0x80};
  engine::ImageSampler s;
  s.address_u = address_u;
  s.mag_filter = s.min_filter = gpu::Filter::Linear;
  asset.sampler = s;
  return asset;
}

TEST_F(TextureRender, ClampFlagsDecideWhatUvBeyondOneShows) {
  // Two texels, 50 and 200: u = 1.25 repeats onto texel 0's centre, or is
  // clamped to the edge texel.
  for (const auto& [address, expected] :
       {std::pair{gpu::AddressMode::Repeat, 50}, std::pair{gpu::AddressMode::ClampToEdge, 200}}) {
    Scene scene;
    scene.quad(0, 0, -1, scene.material(textured(scene.image(two_texels(address)))),
               {.uv0_at = uv_everywhere(1.25f, 0.5f)});
    EXPECT_EQ(red(scene.frame(), 4, 4), expected);
  }
}

TEST_F(TextureRender, UvTransformShiftAndChromeMoveTheLookup) {
  // Two texels, 50 and 200, repeated; UV0 0.25 is texel 0's centre, 0.75
  // texel 1's. Chrome replaces UV0 by the normal's projections: with the
  // normal (0, 0, 1) on the U axis, u = -0.5 + U offset - 0.5.
  struct Case {
    const char* name;
    void (*change)(GsParams&);
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"plain", [](GsParams&) {}, 50},
      {"shift", [](GsParams& p) { p.options[2] = 0.5f; }, 200},
      {"uv_xform add",
       [](GsParams& p) {
         p.extra[2] = 1.0f;
         p.uv_xform = {1.0f, 0.5f, 1.0f, 0.0f};
       },
       200},
      {"uv_xform scale",
       [](GsParams& p) {
         p.extra[2] = 1.0f;
         p.uv_xform = {3.0f, 0.0f, 1.0f, 0.0f};
       },
       200},
      {"uv_xform off",
       [](GsParams& p) {
         p.uv_xform = {3.0f, 0.0f, 1.0f, 0.0f};
       },
       50},
      {"chrome",
       [](GsParams& p) {
         p.extra[1] = 1.0f;
         p.chrome_u = {0.0f, 0.0f, 1.0f, 1.75f};
         p.chrome_v = {0.0f, 0.0f, 0.0f, 1.0f};
       },
       200},
      {"chrome at the other texel",
       [](GsParams& p) {
         p.extra[1] = 1.0f;
         p.chrome_u = {0.0f, 0.0f, 1.0f, 1.25f};
         p.chrome_v = {0.0f, 0.0f, 0.0f, 1.0f};
         p.options[2] = 0.5f;  // chrome ignores the shift
       },
       50},
  };
  for (const Case& c : cases) {
    Scene scene;
    GsMaterial m = textured(scene.image(two_texels(gpu::AddressMode::Repeat)));
    c.change(m.params);
    scene.quad(0, 0, -1, scene.material(m),
               {.normals = true, .uv0_at = uv_everywhere(0.25f, 0.5f)});
    EXPECT_EQ(red(scene.frame(), 4, 4), c.expected) << c.name;
  }
}

// A 4 x 4 lightmap of one channel, repeated.
constexpr std::array<std::uint8_t, 16> kLightmap{0,  120, 40, 80, 16, 96, 8,   64,
                                                 24, 112, 48, 0,  72, 32, 104, 56};

double texel(int x, int y) {
  return kLightmap[static_cast<std::size_t>(((y % 4 + 4) % 4) * 4 + (x % 4 + 4) % 4)] / 255.0;
}

double bilinear(double u, double v) {
  const double x = u * 4 - 0.5, y = v * 4 - 0.5;
  const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
  const double fx = x - i, fy = y - j;
  return (1 - fy) * ((1 - fx) * texel(i, j) + fx * texel(i + 1, j)) +
         fy * ((1 - fx) * texel(i, j + 1) + fx * texel(i + 1, j + 1));
}

// The cubic B-spline through the texels.
double bspline(double u, double v) {
  auto weight = [](double t) {
    t = std::abs(t);
    if (t < 1) return (4 - 6 * t * t + 3 * t * t * t) / 6;
    if (t < 2) return (2 - t) * (2 - t) * (2 - t) / 6;
    return 0.0;
  };
  const double x = u * 4 - 0.5, y = v * 4 - 0.5;
  const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
  double sum = 0;
  for (int b = j - 1; b <= j + 2; ++b) {
    for (int a = i - 1; a <= i + 2; ++a) sum += weight(x - a) * weight(y - b) * texel(a, b);
  }
  return sum;
}

TEST_F(TextureRender, BilinearAndSmoothLightmapsFollowTheirFilters) {
  // The folded lightmap over a base of 128 gives the lightmap's own value:
  // floor(128 x L / 128). A 16 x 16 quad spans the map once. The switch
  // changes between frames of one scene: the material's pipelines are made
  // again once for it, not at every frame, and the way back finds them made.
  Scene scene;
  engine::ImageAsset lightmap;
  lightmap.width = lightmap.height = 4;
  lightmap.format = gpu::Format::R8Unorm;
  lightmap.data = std::vector<std::uint8_t>(kLightmap.begin(), kLightmap.end());
  engine::ImageSampler s;
  s.address_u = s.address_v = gpu::AddressMode::Repeat;
  s.mag_filter = s.min_filter = s.mipmap_filter = gpu::Filter::Linear;
  lightmap.sampler = s;
  GsMaterial m = GsMaterial::create({0, 0, 0, 1}, {}, render::point_light_buffer());
  m.params.tint = {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
  m.params.light_dir[3] = -1.0f;
  m.params.options[1] = 1.0f;
  m.lightmap_texture = scene.image(std::move(lightmap));
  auto material = scene.material(m);
  // Four 8 x 8 quads making one 16 x 16 square.
  for (std::uint32_t q = 0; q < 4; ++q) {
    const float u0 = static_cast<float>(q % 2) * 0.5f, v0 = static_cast<float>(q / 2) * 0.5f;
    scene.quad(8 * (q % 2), 8 * (q / 2), -1, material,
               {.uv1_at = std::array<std::array<float, 2>, 4>{
                    {{u0, v0 + 0.5f}, {u0 + 0.5f, v0 + 0.5f}, {u0 + 0.5f, v0}, {u0, v0}}}});
  }
  std::uint64_t made = 0;
  for (const bool smooth : {false, true, false}) {
    auto enhanced = write_enhance(scene.device(), {.smooth_lightmaps = smooth});
    ASSERT_TRUE(enhanced.has_value());
    const Rgba8Image out = scene.frame();
    int worst = 0;
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) {
        const double u = (x + 0.5) / 16.0, v = (y + 0.5) / 16.0;
        const double value = smooth ? bspline(u, v) : bilinear(u, v);
        const int expected = static_cast<int>(std::floor(value * 255.0 + 0.5));
        worst = std::max(worst, std::abs(static_cast<int>(red(out, x, y)) - expected));
      }
    }
    EXPECT_LE(worst, 1) << (smooth ? "smooth" : "bilinear");
    const std::uint64_t after_first = scene.device().stats().pipelines_made;
    if (smooth) {
      EXPECT_GT(after_first, made);
    } else if (made != 0) {
      EXPECT_EQ(after_first, made) << "back to bilinear";
    }
    scene.frame();
    EXPECT_EQ(scene.device().stats().pipelines_made, after_first);
    made = after_first;
  }
  // The two filters differ on this map.
  EXPECT_GT(std::abs(bspline(0.3, 0.6) - bilinear(0.3, 0.6)), 4.0 / 255.0);
}

TEST_F(TextureRender, OverlayOnlyWhereTheBaseIsOpaque) {
  // Base texel 100 with alpha 0x80 (1.0) or 0x7F (just below 0.999); the
  // overlay texel 30, opaque, replaces the base only on the opaque one.
  struct Case {
    std::uint8_t base_alpha;
    float overlay_on;
    std::uint8_t expected;
  };
  for (const Case& c : {Case{0x80, 1.0f, 30}, Case{0x7F, 1.0f, 100}, Case{0x80, 0.0f, 100}}) {
    Scene scene;
    GsMaterial m = textured(scene.image(1, 1, {100, 100, 100, c.base_alpha}));
    m.overlay_texture = scene.image(1, 1, {30, 30, 30, 0x80});
    m.params.extra[0] = c.overlay_on;
    scene.quad(0, 0, -1, scene.material(m), {.uv0 = true});
    EXPECT_EQ(red(scene.frame(), 4, 4), c.expected)
        << "alpha " << int{c.base_alpha} << " overlay " << c.overlay_on;
  }
}

TEST_F(TextureRender, ChangedTintAndReplacedImageShowOnTheNextFrame) {
  Scene scene;
  const engine::ImageHandle image = scene.image(1, 1, {100, 100, 100, 0x80});
  const auto material = scene.material(textured(image));
  scene.quad(0, 0, -1, material, {.uv0 = true});
  EXPECT_EQ(red(scene.frame(), 4, 4), 100);

  // Tint 0.5 (64 of 128) halves the texel.
  scene.world().resource_mut<engine::AssetStore<GsMaterial>>().get_mut(material)->params.tint = {
      0.5f, 0.5f, 0.5f, 1.0f};
  EXPECT_EQ(red(scene.frame(), 4, 4), 50);

  // The image replaced whole, at another size.
  *scene.world().resource_mut<engine::ImageStore>().get_mut(image) = engine::ImageAsset{
      .data = std::vector<std::uint8_t>{200, 200, 200, 0x80, 200, 200, 200, 0x80, 200, 200, 200,
                                        0x80, 200, 200, 200, 0x80},
      .width = 2,
      .height = 2};
  EXPECT_EQ(red(scene.frame(), 4, 4), 100);
}

}  // namespace
}  // namespace zef::client::render
