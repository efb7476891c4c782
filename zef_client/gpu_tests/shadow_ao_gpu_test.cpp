// The character shadows and the ambient occlusion on lavapipe: a floor
// under a floating cube seen by the console's perspective, lit by a light
// straight down; a floor meeting a wall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "render_fixture.hpp"
#include "zef/client/app/cameras.hpp"
#include "zef/client/render/shadow_systems.hpp"
#include "zef/core/game/state/record.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/render/lights.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::client::render::testing {
namespace {

using engine::Vec3;
namespace gpu = engine::gpu;

// A mesh of quads, each given by its four corners counter-clockwise as
// seen from the side it faces, with one normal per quad (none: no normals).
engine::MeshHandle quads_mesh(engine::World& world, const std::vector<std::array<Vec3, 4>>& quads,
                              const std::vector<Vec3>& normals, bool uv0 = false) {
  engine::MeshAsset mesh;
  std::vector<std::array<float, 3>> positions, ns;
  std::vector<std::array<float, 2>> uvs;
  for (std::size_t q = 0; q < quads.size(); ++q) {
    // Each quad has four vertices of its own, so its indices start at the count so far: the second
    // quad gets 4, 5, 6 and 4, 6, 7.
    const auto base = static_cast<std::uint32_t>(positions.size());
    for (const Vec3& p : quads[q]) {
      positions.push_back({p.x, p.y, p.z});
      // The quad's one normal is repeated for its four corners. `normals` must be empty or as long
      // as `quads`, since it is indexed by quad.
      if (!normals.empty()) ns.push_back({normals[q].x, normals[q].y, normals[q].z});
      // All corners share the texture's centre, enough for the one-texel image used here.
      uvs.push_back({0.5f, 0.5f});
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
  }
  mesh.set_positions(std::move(positions));
  if (!normals.empty()) mesh.normals = std::move(ns);
  if (uv0) mesh.uv0 = std::move(uvs);
  return world.resource_mut<engine::MeshStore>().add(std::move(mesh));
}

// A horizontal square at height y facing up.
std::array<Vec3, 4> floor_quad(float half, float y = 0.0f, float cx = 0.0f, float cz = 0.0f) {
  // Starts at the near left corner (+z is near) and goes round by the near right one, which is
  // counter-clockwise from above, so the front side faces up.
  return {Vec3(cx - half, y, cz + half), Vec3(cx + half, y, cz + half),
          Vec3(cx + half, y, cz - half), Vec3(cx - half, y, cz - half)};
}

// The six faces of a box facing outwards.
std::vector<std::array<Vec3, 4>> box(Vec3 lo, Vec3 hi) {
  // The faces come in the order top, bottom, +z, -z, +x, -x. A list of normals passed along with
  // them to quads_mesh must keep that order.
  return {
      {Vec3(lo.x, hi.y, hi.z), Vec3(hi.x, hi.y, hi.z), Vec3(hi.x, hi.y, lo.z),
       Vec3(lo.x, hi.y, lo.z)},
      {Vec3(lo.x, lo.y, lo.z), Vec3(hi.x, lo.y, lo.z), Vec3(hi.x, lo.y, hi.z),
       Vec3(lo.x, lo.y, hi.z)},
      {Vec3(lo.x, lo.y, hi.z), Vec3(hi.x, lo.y, hi.z), Vec3(hi.x, hi.y, hi.z),
       Vec3(lo.x, hi.y, hi.z)},
      {Vec3(hi.x, lo.y, lo.z), Vec3(lo.x, lo.y, lo.z), Vec3(lo.x, hi.y, lo.z),
       Vec3(hi.x, hi.y, lo.z)},
      {Vec3(hi.x, lo.y, hi.z), Vec3(hi.x, lo.y, lo.z), Vec3(hi.x, hi.y, lo.z),
       Vec3(hi.x, hi.y, hi.z)},
      {Vec3(lo.x, lo.y, lo.z), Vec3(lo.x, lo.y, hi.z), Vec3(lo.x, hi.y, hi.z),
       Vec3(lo.x, hi.y, lo.z)},
  };
}

engine::Entity spawn_mesh(engine::World& world, engine::MeshHandle mesh,
                          engine::AssetHandle<GsMaterial> material) {
  // The transform is the identity, so mesh positions are world positions and can be given to
  // pixel_of as they are.
  return world.spawn(engine::Mesh3d{mesh}, engine::MeshMaterial3d<GsMaterial>{material},
                     engine::Transform{}, engine::Visibility::kInherited,
                     engine::VisibilityClass::of<engine::Mesh3d>());
}

// The scene's camera becomes the console's perspective at `eye` looking at
// the origin, drawing into `viewport` of the target.
void look_from(Scene& scene, Vec3 eye, std::optional<engine::ViewportRect> viewport = {}) {
  engine::World& world = scene.world();
  world.get_mut<engine::Camera>(scene.camera())->viewport = viewport;
  world.insert(scene.camera(), engine::Projection{std::make_shared<play::ConsoleProjection>(
                                   play::ConsoleProjection::from_fov(1.0471976f))});
  // The target is the origin, so the normalised eye position is the camera's backward axis. From
  // (0, 30, 40), 50 units away, back is (0, 0.6, 0.8), right is (1, 0, 0) and up is (0, 0.8,
  // -0.6). The eye must not lie on the y axis, where the cross product for `right` is zero.
  const Vec3 back = glm::normalize(eye);
  const Vec3 right = glm::normalize(glm::cross(Vec3(0, 1, 0), back));
  const Vec3 up = glm::cross(back, right);
  world.insert(scene.camera(),
               engine::Transform{eye, glm::quat_cast(engine::Mat3(right, up, back)), Vec3(1.0f)});
}

// The target pixel of a world point after a frame has placed the camera.
std::array<std::uint32_t, 2> pixel_of(Scene& scene, Vec3 p) {
  // The view is the one the last frame stored, so a frame has to be drawn after look_from and
  // before this call.
  const auto& view = *scene.world().get<engine::CameraView>(scene.camera());
  const engine::Vec4 c = view.clip_from_world * engine::Vec4(p, 1.0f);
  // Clip coordinates from -1 to 1 become 0 to the viewport's size, with y turned over because rows
  // run downwards. The point must be in view: a negative result does not fit the unsigned pixel
  // type.
  const float x = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(view.viewport.width);
  const float y = (0.5f - c.y / c.w * 0.5f) * static_cast<float>(view.viewport.height);
  return {view.viewport.x + static_cast<std::uint32_t>(x),
          view.viewport.y + static_cast<std::uint32_t>(y)};
}

// ASSERT_TRUE needs a function that returns void, which render_shadow_case is not. A failure
// leaves only this helper, and the caller goes on.
void set_enhance(Scene& scene, bool shadows) {
  ASSERT_TRUE(write_enhance(scene.device(), {.shadows = shadows}).has_value());
}

class ShadowGpu : public ValidatedTest {};

// The table in the test fills the fields by position, so their order matters. Each row after the
// first changes one input of the plain opaque cube; `shaded` is the expected result and does not
// affect the drawing.
struct ShadowCase {
  const char* name;
  bool shadows = true;
  bool marker = false;
  bool mask_cube = false;
  bool additive_floor = false;
  bool shaded = true;  // whether the pixel under the cube darkens
};

// The floor's value under the cube and far away, and the same two with
// shadows off in the enhancement vector.
struct ShadowReadings {
  int under = 0, far = 0, under_off = 0, far_off = 0;
};

// Draws one scene three times: once to place the camera, once with the case's settings and once
// with shadows off. Sampling the same two pixels in the last two frames leaves the enhancement
// vector as the only difference between the readings.
ShadowReadings render_shadow_case(const ShadowCase& c) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  engine::World& world = scene.world();
  // From here the floor at the origin is visible below the cube: the sight line is 3.75 units high
  // at the cube's front face (z = 5), and its underside is at 5.
  look_from(scene, Vec3(0, 30, 40));
  GsMaterial floor = flat(200.0f);
  if (c.additive_floor) {
    floor.key.additive = true;
    floor.alpha_mode = AlphaMode{AlphaModeKind::Add};
  }
  spawn_mesh(world, quads_mesh(world, {floor_quad(60.0f)}, {Vec3(0, 1, 0)}), scene.material(floor));
  GsMaterial cube = flat(90.0f);
  bool uv0 = false;
  if (c.mask_cube) {
    // Every texel has alpha 1: the alpha test fails everywhere.
    cube.alpha_mode = AlphaMode{AlphaModeKind::Mask};
    cube.base_texture = scene.image(1, 1, {255, 255, 255, 1});
    cube.params.options[0] = 1.0f;
    uv0 = true;
  }
  // One normal per face, in the order box() lists them.
  std::vector<Vec3> normals = {Vec3(0, 1, 0),  Vec3(0, -1, 0), Vec3(0, 0, 1),
                               Vec3(0, 0, -1), Vec3(1, 0, 0),  Vec3(-1, 0, 0)};
  const engine::Entity cube_entity =
      spawn_mesh(world, quads_mesh(world, box(Vec3(-5, 5, -5), Vec3(5, 15, 5)), normals, uv0),
                 scene.material(cube));
  if (c.marker) world.insert(cube_entity, engine::NotShadowCaster{});
  core::ByteRecord level(play::kLevelLightRecordSize);
  // Sets the y component, the second float of the light's vector, to -1. With the light straight
  // down, the shadow lies right below the cube, from -5 to 5 in x and z, so the origin is inside
  // it and (20, 0, 5) is outside.
  level.set_f32(play::kLevelLightOffset + 4, -1.0f);
  engine::DirectionalLight light;
  light.shadows_enabled = true;
  const engine::Transform light_transform = play::shadow_light_transform(level);
  world.spawn(light, engine::CascadeShadowConfig{}, light_transform,
              engine::GlobalTransform::from(light_transform));

  ShadowReadings r;
  set_enhance(scene, c.shadows);
  scene.frame();
  const auto under = pixel_of(scene, Vec3(0, 0, 0));
  const auto far = pixel_of(scene, Vec3(20, 0, 5));
  Rgba8Image on = scene.frame();
  r.under = red(on, under[0], under[1]);
  r.far = red(on, far[0], far[1]);
  set_enhance(scene, false);
  Rgba8Image off = scene.frame();
  r.under_off = red(off, under[0], under[1]);
  r.far_off = red(off, far[0], far[1]);
  return r;
}

TEST_F(ShadowGpu, AFloorUnderACubeDarkensToTheShadowLevel) {
  const ShadowCase cases[] = {
      {"an opaque cube", true, false, false, false, true},
      {"shadows off in the enhancement vector", false, false, false, false, false},
      {"the cube with the not-a-shadow-caster marker", true, true, false, false, false},
      {"a masked cube whose texels have alpha 1", true, false, true, false, false},
      {"an additive floor", true, false, false, true, false},
  };
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ShadowReadings r = render_shadow_case(c);
    // The floor is 200, the cube 90 and the background 0, so a value above 100 tells that the
    // pixel shows the floor and is bright enough to measure.
    ASSERT_GT(r.under_off, 100);
    EXPECT_EQ(r.far, r.far_off);
    if (c.shaded) {
      // A shadowed pixel keeps 55 % of its value: 200 becomes 110, give or take 1 for rounding.
      EXPECT_NEAR(r.under, 0.55 * r.under_off, 1.0);
    } else {
      EXPECT_EQ(r.under, r.under_off);
    }
  }
}

// ---- Ambient occlusion ----

class AmbientOcclusionGpu : public ValidatedTest {
 protected:
  // The environment belongs to the whole process, so the variable would reach later tests.
  // TearDown also runs after a failed assertion has ended the test early.
  void TearDown() override {
    unsetenv("ZEF_DEBUG_AO");
    ValidatedTest::TearDown();
  }
};

// A light-baked (lightmap folded in) material.
GsMaterial baked(float grey) {
  GsMaterial m = flat(grey);
  // The occlusion tests need this flag: the normal prepass leaves out parts without it, as the
  // last test checks.
  m.params.options[1] = 1.0f;
  return m;
}

// A floor meeting a wall at z = -10, seen from the front.
struct Crease {
  Scene scene;
  // Height and viewport let a test place the same view lower in a taller target.
  explicit Crease(bool ao, std::uint32_t height = kHeight,
                  std::optional<engine::ViewportRect> viewport = {})
      : scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1}, kWidth, height) {
    engine::World& world = scene.world();
    look_from(scene, Vec3(0, 12, 30), viewport);
    const auto material = scene.material(baked(200.0f));
    spawn_mesh(world, quads_mesh(world, {floor_quad(60.0f)}, {Vec3(0, 1, 0)}), material);
    spawn_mesh(
        world,
        quads_mesh(world,
                   {{Vec3(-60, 0, -10), Vec3(60, 0, -10), Vec3(60, 40, -10), Vec3(-60, 40, -10)}},
                   {Vec3(0, 0, 1)}),
        material);
    if (ao) {
      world.insert(scene.camera(), engine::ScreenSpaceAmbientOcclusion{}, engine::DepthPrepass{},
                   engine::NormalPrepass{});
    }
  }
  // Returns the second frame; by then the camera is placed, and pixel_of can be used afterwards.
  // The failure check is an EXPECT because the function returns a value.
  Rgba8Image frame() {
    EXPECT_TRUE(write_enhance(scene.device(), {}).has_value());
    scene.frame();
    return scene.frame();
  }
};

TEST_F(AmbientOcclusionGpu, DarkensTheCreaseAndLeavesOpenFloor) {
  Crease plain(false);
  Crease occluded(true);
  const Rgba8Image without = plain.frame();
  const Rgba8Image with = occluded.frame();
  // A point 0.3 above the floor and 0.3 before the wall; the sight line through it meets the wall
  // about 0.21 above the crease. Both scenes have the same camera, so the pixel holds for both
  // images.
  const auto crease = pixel_of(occluded.scene, Vec3(0, 0.3f, -9.7f));
  const auto open = pixel_of(occluded.scene, Vec3(0, 0, 15));
  EXPECT_LT(red(with, crease[0], crease[1]) + 10, red(without, crease[0], crease[1]));
  EXPECT_NEAR(red(with, open[0], open[1]), red(without, open[0], open[1]), 1);
  // Every open-floor pixel of a row well in front of the wall.
  for (std::uint32_t x = 100; x < 540; x += 20) {
    EXPECT_NEAR(red(with, x, open[1]), red(without, x, open[1]), 1) << "x " << x;
  }
}

TEST_F(AmbientOcclusionGpu, AViewportOffsetGivesTheSameOcclusionShifted) {
  // Set before the two scenes are built, so that it holds for both from the start.
  setenv("ZEF_DEBUG_AO", "1", 1);
  Crease whole(true);
  // The target is 64 rows taller and the viewport starts at row 64 with the usual size, so pixel
  // (x, y) of the first image belongs to (x, y + 64) of this one.
  Crease offset(true, kHeight + 64, engine::ViewportRect{0, 64, kWidth, kHeight});
  const Rgba8Image a = whole.frame();
  const Rgba8Image b = offset.frame();
  int worst = 0;
  int darkened = 0;
  for (std::uint32_t y = 0; y < kHeight; y += 3) {
    for (std::uint32_t x = 0; x < kWidth; x += 3) {
      const int va = red(a, x, y);
      worst = std::max(worst, std::abs(va - red(b, x, y + 64)));
      // Counts the pixels that are neither black nor nearly white. Without this, two blank images
      // would pass the comparison.
      darkened += va > 0 && va < 250 ? 1 : 0;
    }
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(darkened, 0);
}

TEST_F(AmbientOcclusionGpu, NormalPrepassWritesUpForZeroNormalsAndSkipsUnbakedParts) {
  setenv("ZEF_DEBUG_AO", "2", 1);
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  engine::World& world = scene.world();
  // The fixture's orthographic camera: quads at z 0 face it.
  auto square = [&](float x, const std::vector<Vec3>& normals, GsMaterial m) {
    spawn_mesh(
        world,
        quads_mesh(world,
                   {{Vec3(x, -20, 0), Vec3(x + 40, -20, 0), Vec3(x + 40, 20, 0), Vec3(x, 20, 0)}},
                   normals),
        scene.material(m));
  };
  square(-200, {Vec3(0, 0, 0)}, baked(200.0f));  // zero normals
  square(-100, {Vec3(0, 0, 1)}, baked(200.0f));  // facing the camera
  square(0, {Vec3(0, 0, 1)}, flat(200.0f));      // not light-baked
  world.insert(scene.camera(), engine::ScreenSpaceAmbientOcclusion{}, engine::DepthPrepass{},
               engine::NormalPrepass{});
  ASSERT_TRUE(write_enhance(scene.device(), {}).has_value());
  scene.frame();
  const Rgba8Image image = scene.frame();
  // Compares red, green and blue within 1 and ignores alpha.
  auto near = [](std::array<std::uint8_t, 4> got, std::array<int, 3> want) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(got[static_cast<std::size_t>(c)] - want[static_cast<std::size_t>(c)]) > 1) {
        return false;
      }
    }
    return true;
  };
  const std::uint32_t y = kHeight / 2;
  // A normal is stored as n * 0.5 + 0.5: up (0, 1, 0) reads (128, 255, 128) and (0, 0, 1) reads
  // (128, 128, 255). The samples are the centres of the 40-unit squares, here world x -180; the
  // unbaked square leaves black.
  EXPECT_TRUE(near(pixel(image, kWidth / 2 - 180, y), {128, 255, 128}));
  EXPECT_TRUE(near(pixel(image, kWidth / 2 - 80, y), {128, 128, 255}));
  EXPECT_TRUE(near(pixel(image, kWidth / 2 + 20, y), {0, 0, 0}));
}

}  // namespace
}  // namespace zef::client::render::testing
