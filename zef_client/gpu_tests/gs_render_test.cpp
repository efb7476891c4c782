// The console-style material drawn by the engine's renderer on Mesa's CPU
// driver with validation: each case draws 8 x 8 quads into a 640 x 384
// target (one pixel a console pixel) and reads the display values back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "render_fixture.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::client::render {
namespace {

using testing::flat;
using testing::pixel;
using testing::QuadOptions;
using testing::red;
using testing::Scene;

class GsRender : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::clear_validation_messages();
    ::unsetenv("ZEF_CULL_FACE");
  }
  void TearDown() override {
    ::unsetenv("ZEF_CULL_FACE");
    auto cleared = write_point_lights(*testing::shared_device(), {});
    EXPECT_TRUE(cleared.has_value());
    auto plain = write_enhance(*testing::shared_device(), {});
    EXPECT_TRUE(plain.has_value());
    EXPECT_THAT(testing::validation_messages(), ::testing::IsEmpty());
  }
};

TEST_F(GsRender, FrontFacesUnderTheMirrorAndTheCullSwitch) {
  // With cull_back: a counter-clockwise quad (facing the camera), a
  // clockwise one, and a counter-clockwise one under a mirror (scale x -1),
  // which still faces the camera. Unset or any other text than "front" and
  // "none" (such as "Front") culls back faces.
  struct Case {
    const char* cull_face;  // null: unset
    std::uint8_t ccw, cw, mirrored;
  };
  for (const Case& c : {Case{nullptr, 200, 0, 200}, Case{"front", 0, 200, 0},
                        Case{"none", 200, 200, 200}, Case{"Front", 200, 0, 200}}) {
    if (c.cull_face != nullptr) ::setenv("ZEF_CULL_FACE", c.cull_face, 1);
    const char* name = c.cull_face ? c.cull_face : "unset";
    Scene scene;
    GsMaterial m = flat(200);
    m.key.cull_back = true;
    auto material = scene.material(m);
    scene.quad(0, 0, -10, material);
    scene.quad(16, 0, -10, material, {.clockwise = true});
    // At pixels 32..40 after the mirror.
    scene.quad(640 - 8 - 32, 0, -10, material, {},
               engine::Transform::from_scale(engine::Vec3(-1.0f, 1.0f, 1.0f)));
    const Rgba8Image out = scene.frame();
    EXPECT_EQ(red(out, 4, 4), c.ccw) << name;
    EXPECT_EQ(red(out, 20, 4), c.cw) << name;
    EXPECT_EQ(red(out, 36, 4), c.mirrored) << name;
    if (c.cull_face == nullptr) {
      EXPECT_EQ(pixel(out, 4, 4), (std::array<std::uint8_t, 4>{200, 200, 200, 255}));
      // The y axis points up: the quad's top row is the target's row 0.
      EXPECT_EQ(red(out, 4, 0), 200);
      EXPECT_EQ(red(out, 4, 8), 0);
    }
  }
}

// A light of attenuation 0.1 and radius 4 one unit off the surface,
// straight along the normal: 7.5 x 0.1 x (1 - 1 / 16).
constexpr double kLitOneUnitAway = 0.75 * (1.0 - 1.0 / 16.0);

// One quad's material and mesh, and the value expected at a pixel of it
// (x, y within the target).
struct PixelCase {
  const char* name;
  std::function<GsMaterial(Scene&)> material;
  QuadOptions options;
  std::function<int(std::uint32_t x, std::uint32_t y)> expected;
};

std::vector<std::uint8_t> rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return {r, g, b, a};
}

GsMaterial textured(Scene& scene, std::uint8_t texel, float tint) {
  GsMaterial m = GsMaterial::create({0, 0, 0, 1}, {}, render::point_light_buffer());
  m.params.tint = {tint, tint, tint, 1.0f};
  m.params.options[0] = 1.0f;
  m.base_texture = scene.image(1, 1, rgba(texel, texel, texel, 0x80));
  return m;
}

GsMaterial folded_lightmap(Scene& scene, float grey, std::uint8_t lightmap) {
  GsMaterial m = flat(grey);
  m.params.options[1] = 1.0f;
  m.params.extra[3] = 1.0f;
  m.lightmap_texture = scene.image(1, 1, rgba(lightmap, 0, 0, 255));
  return m;
}

TEST_F(GsRender, CaseGrid) {
  const std::vector<PixelCase> cases = {
      {"vertex colour 255 on texel 255 clamps 508 to 255",
       [](Scene& s) { return textured(s, 255, 1.0f); },
       {.uv0 = true, .colour = std::array<float, 4>{255 / 128.0f, 255 / 128.0f, 255 / 128.0f, 1}},
       [](auto, auto) { return 255; }},
      {"modulate truncates: 64 x 200 / 128",
       [](Scene& s) { return textured(s, 200, 0.5f); },
       {.uv0 = true},
       [](auto, auto) { return 100; }},
      {"Av 1 is discarded",
       [](Scene&) { return flat(200, 1.5f / 128.0f); },
       {},
       [](auto, auto) { return 0; }},
      {"Av 2 is drawn",
       [](Scene&) { return flat(200, 2.5f / 128.0f); },
       {},
       [](auto, auto) { return 200; }},
      {"additive with dither",
       [](Scene&) {
         GsMaterial m = flat(100, 1.0f, {AlphaModeKind::Add});
         m.key.additive = true;
         m.params.extra[3] = 1.0f;
         return m;
       },
       {},
       [](std::uint32_t x, std::uint32_t y) { return testing::dithered(100, x, y); }},
      {"additive without the frame model",
       [](Scene&) {
         GsMaterial m = flat(100, 0.5f, {AlphaModeKind::Add});
         m.key.additive = true;
         return m;
       },
       {},
       [](auto, auto) { return 50; }},
      {"folded lightmap at unity keeps the frame write",
       [](Scene& s) { return folded_lightmap(s, 101, 128); },
       {.uv1 = true},
       [](std::uint32_t x, std::uint32_t y) { return testing::dithered(101, x, y); }},
      {"folded lightmap at half halves the frame write",
       [](Scene& s) { return folded_lightmap(s, 101, 64); },
       {.uv1 = true},
       [](std::uint32_t x, std::uint32_t y) { return testing::dithered(101, x, y) / 2; }},
      {"keep-A overlay over an opaque pixel: 100 x 200 / 255",
       [](Scene& s) {
         GsMaterial m = flat(100);
         m.params.extra[0] = 1.0f;
         m.overlay_texture = s.image(1, 1, rgba(200, 200, 200, 0x80));
         return m;
       },
       {.uv0 = true},
       [](auto, auto) { return 78; }},
      {"uv_xform moves the lookup onto the left texel",
       [](Scene& s) {
         GsMaterial m = textured(s, 0, 1.0f);
         m.base_texture = s.image(2, 1, {50, 50, 50, 0x80, 150, 150, 150, 0x80});
         m.params.extra[2] = 1.0f;
         m.params.uv_xform = {0.5f, 0.0f, 1.0f, 0.0f};
         return m;
       },
       {.uv0 = true},
       [](auto, auto) { return 50; }},
      {"one point light in front (checked apart)",
       [](Scene&) { return flat(0); },
       {.normals = true},
       [](auto, auto) { return 0; }},
  };
  Scene scene;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::uint32_t x = static_cast<std::uint32_t>(i % 8) * 16;
    const std::uint32_t y = static_cast<std::uint32_t>(i / 8) * 16;
    scene.quad(x, y, -10, scene.material(cases[i].material(scene)), cases[i].options);
    cells.emplace_back(x, y);
  }
  // The point-light case is the last one: the centre of its pixel (4, 4).
  const auto [lx, ly] = cells.back();
  const float cx = static_cast<float>(lx) + 4.5f - 320.0f;
  const float cy = 192.0f - static_cast<float>(ly) - 4.5f;
  // col.a 0.1, radius 4 at distance 1: 7.5 x 0.1 x (1 - 1/16) x 1 / 1 = 0.703; the
  // other quads lie beyond the radius.
  const std::vector<PointLight> lights{{{cx, cy, -9.0f, 4.0f}, {1.0f, 1.0f, 1.0f, 0.1f}}};
  ASSERT_TRUE(write_point_lights(scene.device(), lights).has_value());
  const Rgba8Image out = scene.frame();
  for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
    const auto [x0, y0] = cells[i];
    for (std::uint32_t y = y0; y < y0 + 8; ++y) {
      for (std::uint32_t x = x0; x < x0 + 8; ++x) {
        ASSERT_EQ(red(out, x, y), cases[i].expected(x, y))
            << cases[i].name << " at " << x << ", " << y;
      }
    }
  }
  // Within 1 of 0.703 x 255 under the light.
  EXPECT_NEAR(red(out, lx + 4, ly + 4), kLitOneUnitAway * 255, 1.5);
}

TEST_F(GsRender, FullColourPrecisionDropsTheSteps) {
  // The same arithmetic at the truncations' mean level.
  struct Case {
    const char* name;
    std::function<GsMaterial(Scene&)> material;
    QuadOptions options;
    double expected;  // within 0.5
  };
  const std::vector<Case> cases = {
      {"modulate: 0.5 x 201 - 0.5",
       [](Scene& s) { return textured(s, 201, 0.5f); },
       {.uv0 = true},
       100},
      {"folded lightmap starts from x - 4.5",
       [](Scene& s) { return folded_lightmap(s, 101, 128); },
       {.uv1 = true},
       96},
      // 248 - 0.5 lies halfway between two bytes.
      {"folded lightmap at most 248",
       [](Scene& s) { return folded_lightmap(s, 255, 128); },
       {.uv1 = true},
       247.5},
      {"folded lightmap of a dark texel is 0",
       [](Scene& s) { return folded_lightmap(s, 3, 128); },
       {.uv1 = true},
       0},
  };
  Scene scene;
  ASSERT_TRUE(write_enhance(scene.device(), {.full_colour = true}).has_value());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    scene.quad(static_cast<std::uint32_t>(i) * 16, 0, -10, scene.material(cases[i].material(scene)),
               cases[i].options);
  }
  const Rgba8Image out = scene.frame();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NEAR(red(out, static_cast<std::uint32_t>(i) * 16 + 4, 4), cases[i].expected, 0.5)
        << cases[i].name;
  }
}

TEST_F(GsRender, PointLightBehindTheSurfaceOrAfterAnEmptySlotAddsNothing) {
  Scene scene;
  auto material = scene.material(flat(0));
  scene.quad(0, 0, -10, material, {.normals = true});
  // The centre of pixel (4, 4).
  const float cx = 4.5f - 320.0f;
  const float cy = 192.0f - 4.5f;
  struct Case {
    const char* name;
    std::vector<PointLight> lights;
    double expected;
  };
  const PointLight front{{cx, cy, -9.0f, 4.0f}, {1.0f, 1.0f, 1.0f, 0.1f}};
  const PointLight behind{{cx, cy, -11.0f, 4.0f}, {1.0f, 1.0f, 1.0f, 0.1f}};
  const PointLight empty{{cx, cy, -9.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.1f}};
  for (const Case& c :
       {Case{"in front (+1)", {front}, kLitOneUnitAway * 255}, Case{"behind (-1)", {behind}, 0.0},
        Case{"radius 0 in slot 0 ends the list", {empty, front}, 0.0}}) {
    ASSERT_TRUE(write_point_lights(scene.device(), c.lights).has_value());
    const Rgba8Image out = scene.frame();
    EXPECT_NEAR(red(out, 4, 4), c.expected, 1.5) << c.name;
  }
}

// A switch of the parameters picks a pipeline of its own: a material changed
// after it was drawn is drawn by its new switches from the next frame on.
TEST_F(GsRender, AMaterialsSwitchChangedAfterItWasDrawnTakesEffect) {
  Scene scene;
  GsMaterial m = flat(100);
  m.overlay_texture = scene.image(1, 1, rgba(200, 200, 200, 0x80));
  auto material = scene.material(m);
  scene.quad(0, 0, -10, material, {.uv0 = true});
  auto& store = scene.world().resource_mut<engine::AssetStore<GsMaterial>>();
  // 100 alone; with the keep-A overlay 100 x 200 / 255.
  for (const auto& [overlay, expected] : {std::pair{0.0f, 100}, {1.0f, 78}, {0.0f, 100}}) {
    store.get_mut(material)->params.extra[0] = overlay;
    const Rgba8Image out = scene.frame();
    EXPECT_EQ(red(out, 4, 4), expected) << "overlay " << overlay;
  }
}

TEST_F(GsRender, LightmapPassMultipliesTheFrame) {
  Scene scene;
  GsMaterial base = flat(200);
  base.lightmap_texture = scene.image(1, 1, rgba(64, 0, 0, 255));
  auto pass = lightmap_pass_variant(base);
  ASSERT_TRUE(pass.has_value());
  scene.quad(0, 0, -10, scene.material(base), {.uv1 = true});
  scene.quad(0, 0, -10, scene.material(*pass), {.uv1 = true});
  const Rgba8Image out = scene.frame();
  // floor(64 x 255 / 255 + 0.5) / 128 = 0.5 of 200.
  EXPECT_EQ(red(out, 4, 4), 100);
}

TEST_F(GsRender, TransparentOrderFollowsTheSortBias) {
  // Two Blend quads of alpha 1 at one depth: the one drawn last shows. The
  // entity order breaks the tie: a (60) is drawn before b (180).
  struct Case {
    const char* name;
    std::function<void(GsMaterialKey& a, GsMaterialKey& b)> keys;
    std::uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"entity order", [](GsMaterialKey&, GsMaterialKey&) {}, 180},
      {"sort_nearer draws after", [](GsMaterialKey& a, GsMaterialKey&) { a.sort_nearer = true; },
       60},
      {"sort_first draws before", [](GsMaterialKey&, GsMaterialKey& b) { b.sort_first = true; },
       60},
  };
  for (const Case& c : cases) {
    Scene scene;
    GsMaterial a = flat(60, 1.0f, {AlphaModeKind::Blend});
    GsMaterial b = flat(180, 1.0f, {AlphaModeKind::Blend});
    c.keys(a.key, b.key);
    scene.quad(0, 0, -10, scene.material(a));
    scene.quad(0, 0, -10, scene.material(b));
    const Rgba8Image out = scene.frame();
    EXPECT_EQ(red(out, 4, 4), c.expected) << c.name;
  }
}

TEST_F(GsRender, ZModifierBringsAFartherPartForward) {
  struct Case {
    std::int16_t zmod;
    std::uint8_t expected;
  };
  for (const Case& c : {Case{0, 100}, Case{-800, 200}}) {
    Scene scene;
    // Near quad 100 at z -10; far quad 200 at z -11 with the modifier.
    scene.quad(0, 0, -10, scene.material(flat(100)));
    scene.quad(0, 0, -11, scene.material(with_zmod(flat(200), c.zmod)));
    const Rgba8Image out = scene.frame();
    EXPECT_EQ(red(out, 4, 4), c.expected) << c.zmod;
  }
}

}  // namespace
}  // namespace zef::client::render
