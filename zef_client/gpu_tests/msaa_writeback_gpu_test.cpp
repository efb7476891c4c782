// Multisampling and the multisample writeback node on lavapipe.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "render_fixture.hpp"
#include "zef/client/render/msaa_writeback.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::client::render::testing {
namespace {

namespace gpu = engine::gpu;
using engine::Writeback;

// A mesh of target-pixel triangles (x, y with y down) at one grey.
void triangles(Scene& scene, const std::vector<std::array<float, 2>>& corners, float grey) {
  // Corners go from target pixels with y down to the camera's centred space with y up. On the 640
  // x 384 target, corner (100, 300) becomes (-220, -108, 0).
  std::vector<std::array<float, 3>> positions;
  for (const auto& [x, y] : corners) {
    positions.push_back({x - kWidth / 2.0f, kHeight / 2.0f - y, 0.0f});
  }
  engine::MeshAsset mesh;
  mesh.set_positions(positions);
  // No corner is shared through the indices. Each run of three corners is one triangle, so the
  // corner count must be a multiple of three and a rectangle repeats two of its corners.
  for (std::uint32_t i = 0; i < positions.size(); ++i) mesh.indices.push_back(i);
  engine::MeshHandle handle = scene.world().resource_mut<engine::MeshStore>().add(std::move(mesh));
  scene.world().spawn(engine::Mesh3d{handle},
                      engine::MeshMaterial3d<GsMaterial>{scene.material(flat(grey))},
                      engine::Transform{}, engine::Visibility::kInherited,
                      engine::VisibilityClass::of<engine::Mesh3d>());
}

// Collects the distinct red bytes of the whole picture. The triangles are grey, so red stands for
// all three colour channels, and the size of the set shows whether an edge has blended values.
std::set<std::uint8_t> reds(const Rgba8Image& image) {
  std::set<std::uint8_t> out;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) out.insert(image.pixels[i]);
  return out;
}

// The base class clears the validation log before each test and fails the test if a message is
// left afterwards, so multisample mistakes show up even when the pixels match.
class MsaaGpu : public ValidatedTest {};

TEST_F(MsaaGpu, TiltedEdgeIsSmoothedOnlyWithFourSamples) {
  struct Case {
    std::uint32_t samples;
    bool smoothed;
  };
  for (const Case& c : {Case{1, false}, Case{4, true}}) {
    SCOPED_TRACE(c.samples);
    Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
    // The scene's constructor has already spawned the camera, so its sample count is changed in
    // place, before the first frame runs.
    scene.world().get_mut<engine::Camera>(scene.camera())->sample_count = c.samples;
    // Counter-clockwise on screen (y down: clockwise in these coordinates).
    triangles(scene, {{100, 300}, {500, 260}, {200, 40}}, 255.0f);
    const std::set<std::uint8_t> values = reds(scene.frame());
    // With one sample a pixel is either covered or not, which leaves just the clear value 0 and
    // the triangle's 255. With four, an edge pixel can be partly covered and resolve to a grey
    // between them.
    if (c.smoothed) {
      EXPECT_GT(values.size(), 2u);
    } else {
      EXPECT_EQ(values, (std::set<std::uint8_t>{0, 255}));
    }
  }
}

enum class PostEffect { kNone, kSharpening, kBloom };

// Two grey halves drawn by the scene's 3D camera at 4 samples, with the
// post-processing effect asked for, and an empty 2D camera without a clear
// colour drawing over them at 4 samples with `writeback`.
Rgba8Image halves_under_hud(PostEffect effect, std::optional<Writeback> writeback) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  engine::World& world = scene.world();
  world.get_mut<engine::Camera>(scene.camera())->sample_count = 4;
  // Each half is two triangles, and together they cover the target. The halves meet at x = 320, a
  // pixel boundary, so no pixel mixes 64 and 192, and the step gives sharpening an edge to work
  // on.
  triangles(scene, {{0, 384}, {320, 384}, {320, 0}, {0, 384}, {320, 0}, {0, 0}}, 64.0f);
  triangles(scene, {{320, 384}, {640, 384}, {640, 0}, {320, 384}, {640, 0}, {320, 0}}, 192.0f);
  if (effect == PostEffect::kSharpening) {
    world.insert(scene.camera(), engine::ContrastAdaptiveSharpening{true, 1.0f});
  } else if (effect == PostEffect::kBloom) {
    engine::Bloom bloom;
    bloom.intensity = 0.5f;
    bloom.composite = engine::BloomComposite::Additive;
    world.insert(scene.camera(), bloom);
  }
  // An empty option spawns no second camera at all, which gives the reference picture. That
  // differs from passing Writeback::Off, which would still spawn one.
  if (writeback) {
    engine::Camera hud;
    hud.order = 1;
    // Both cameras must share one target, and order 1 puts this one after the scene's camera. With
    // no meshes of its own, it can alter the picture only through what its samples start with.
    hud.target = world.get<engine::Camera>(scene.camera())->target;
    hud.clear_colour = std::nullopt;
    hud.three_d = false;
    hud.sample_count = 4;
    hud.writeback = *writeback;
    world.spawn(hud,
                engine::Projection{engine::FixedOrthographic{static_cast<float>(kWidth),
                                                             static_cast<float>(kHeight)}},
                engine::Transform{});
  }
  return scene.frame();
}

TEST_F(MsaaGpu, AlwaysKeepsThePostProcessedPictureUnderTheHud) {
  const Rgba8Image plain = halves_under_hud(PostEffect::kNone, std::nullopt);
  // With no effect the round trip must be exact: the picture written to the samples and resolved
  // again has to give the same bytes.
  EXPECT_EQ(halves_under_hud(PostEffect::kNone, Writeback::Always).pixels, plain.pixels);
  for (const PostEffect effect : {PostEffect::kSharpening, PostEffect::kBloom}) {
    SCOPED_TRACE(static_cast<int>(effect));
    const Rgba8Image processed = halves_under_hud(effect, std::nullopt);
    // If the effect changed nothing, the two pictures would be equal and the checks below could
    // not tell Always from Automatic.
    ASSERT_NE(processed.pixels, plain.pixels);
    EXPECT_EQ(halves_under_hud(effect, Writeback::Always).pixels, processed.pixels);
    // Without the writeback the HUD camera's samples hold the picture from
    // before the post-processing.
    EXPECT_EQ(halves_under_hud(effect, Writeback::Automatic).pixels, plain.pixels);
  }
}

TEST_F(MsaaGpu, NodeDrawsOnlyForAlwaysWithAPreparedPipeline) {
  Scene scene(gpu::Format::Rgba8Unorm, {0, 0, 0, 1});
  // A frame runs before the resource is looked up. Nothing in this scene sets a writeback mode,
  // yet the pipeline is expected to be there.
  scene.frame();
  const auto* prepared = scene.world().get_resource<writeback::WritebackPipelines>();
  ASSERT_NE(prepared, nullptr);
  // lavapipe multisamples at 4 only.
  ASSERT_EQ(prepared->pipelines.size(), 1u);
  EXPECT_EQ(prepared->pipelines[0].first, 4u);
  // A borrowed pointer into the scene's world, which must outlive the cases. They compare pointer
  // identity, so a different pipeline would not pass.
  const gpu::GraphicsPipeline* four = prepared->pipelines[0].second.get();

  struct Case {
    const char* name;
    writeback::WritebackView view;
    const writeback::WritebackPipelines* pipelines;
    const gpu::GraphicsPipeline* expected;
  };
  const gpu::Format hdr = gpu::Format::Rgba16Float;
  // The first row meets every condition. Each later row breaks one of them, except "msaa off",
  // which changes both the sample count and the texture flag. A count with no prepared entry, such
  // as 2 or 8, must give null and not fall back to the pipeline for 4.
  const Case cases[] = {
      {"always at 4", {Writeback::Always, 4, hdr, true}, prepared, four},
      {"auto", {Writeback::Automatic, 4, hdr, true}, prepared, nullptr},
      {"off", {Writeback::Off, 4, hdr, true}, prepared, nullptr},
      {"msaa off", {Writeback::Always, 1, hdr, false}, prepared, nullptr},
      {"8 samples", {Writeback::Always, 8, hdr, true}, prepared, nullptr},
      {"2 samples", {Writeback::Always, 2, hdr, true}, prepared, nullptr},
      {"not hdr", {Writeback::Always, 4, gpu::Format::Rgba8Unorm, true}, prepared, nullptr},
      {"no multisampled texture", {Writeback::Always, 4, hdr, false}, prepared, nullptr},
      {"not prepared", {Writeback::Always, 4, hdr, true}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(writeback::writeback_pipeline(c.view, c.pipelines), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zef::client::render::testing
