// Frames per second of the renderer drawing the small level of the GPU
// tests (a textured, lightmapped floor with the sharp filter's mip chain, a
// wall and one player, through the console-style material) into an RGBA8
// image at 640 x 448 and 1280 x 896, each frame waited for. budget_ratio is
// the rate against the 60 fps budget (1.0 = exactly 60 fps). The device is
// whatever the driver offers: Mesa's CPU driver (lavapipe) here, a CPU
// rasteriser, so the rates measure the CPU's work, not a GPU's. The third
// argument adds the character shadows (a shadow-casting light straight
// down, 1), the ambient occlusion with its prepasses (2), or, alone, the
// contrast-adaptive sharpening at 40 % (3), multisampling at 4 samples (4),
// the game's bloom (5), multisampling, bloom and sharpening together
// under an empty HUD camera with the multisample writeback (6), SMAA at
// preset High (7), or SMAA, bloom and sharpening together (8: SMAA leaves
// multisampling off).
// BM_MaterialDraws draws the level into a 64 x 48 image (rasterising next to
// nothing) with 0, 12 or 48 more walls, each with a material of its own,
// which the second argument (1) writes again every frame as the looks and
// the distance fade do: the frame's cost per draw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "small_level.hpp"
#include "zef/client/render/graphics_settings.hpp"
#include "zef/client/render/gs_render.hpp"
#include "zef/client/render/msaa_writeback.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/render/lights.hpp"
#include "zef/engine/render/post_process.hpp"
#include "zef/engine/render/render.hpp"

namespace {

namespace engine = zef::engine;
namespace gpu = zef::engine::gpu;
namespace render = zef::client::render;
namespace writeback = zef::client::writeback;

// One device for the process: the point-light buffer is made once.
std::shared_ptr<gpu::Device> shared_device() {
  static std::shared_ptr<gpu::Device> device = [] {
    gpu::DeviceDesc desc;
    desc.label = "zef frame bench";
    auto made = gpu::create_device(desc);
    if (!made) throw std::runtime_error(made.error().display());
    return std::shared_ptr<gpu::Device>(std::move(*made));
  }();
  return device;
}

// The renderer's plug-ins on the shared device.
void add_renderer(engine::App& app) {
  engine::PluginGroup plugins = engine::default_plugins();
  plugins.disable<engine::WindowPlugin>().disable<engine::GamepadPlugin>();
  app.add_plugins(std::move(plugins));
  app.insert_resource(gpu::GpuDevice{shared_device()});
  app.add_plugin(engine::RenderPlugin());
  app.add_plugin(engine::ContrastAdaptiveSharpeningPlugin());
  app.add_plugin(engine::SmaaPlugin());
  app.add_plugin(engine::BloomPlugin());
  app.add_plugin(writeback::MsaaWritebackPlugin());
  app.add_plugin(render::GsMaterialPlugin());
  app.finish();
}

// A camera showing the level's 640 x 448 units over a whole new image.
engine::Entity spawn_view(engine::App& app, std::uint32_t width, std::uint32_t height) {
  auto target =
      shared_device()->create_image({"frame", width, height, 1, 1, gpu::Format::Rgba8Unorm,
                                     gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
  if (!target) throw std::runtime_error(target.error().display());
  engine::Camera camera;
  camera.target = engine::ImageTarget{*target};
  camera.clear_colour = std::array<float, 4>{0.1f, 0.1f, 0.2f, 1.0f};
  return app.world().spawn(camera, engine::Projection{engine::FixedOrthographic{640.0f, 448.0f}},
                           engine::Transform{});
}

// Runs `before` and a frame as the benchmark's loop, each frame waited for,
// after one frame of uploads and pipelines; reports the rate.
template <class Before>
void run_frames(benchmark::State& state, engine::App& app, Before before) {
  gpu::Device& device = *shared_device();
  auto frame = [&] {
    before();
    app.update(std::chrono::milliseconds(16));
    if (auto idle = device.wait_idle(); !idle) throw std::runtime_error(idle.error().display());
  };
  frame();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) frame();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  const double fps = static_cast<double>(state.iterations()) / seconds.count();
  state.counters["fps"] = fps;
  state.counters["budget_ratio"] = fps / 60.0;
}

void BM_SmallLevelFrame(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const auto extras = state.range(2);
  engine::App app;
  add_renderer(app);
  gpu::Device& device = *shared_device();
  const engine::Entity view = spawn_view(app, width, height);
  const engine::Camera camera = *app.world().get<engine::Camera>(view);
  if (extras == 3 || extras == 6 || extras == 8) {
    app.world().insert(view, engine::ContrastAdaptiveSharpening{true, 0.4f});
  }
  if (extras == 4 || extras == 6) app.world().get_mut<engine::Camera>(view)->sample_count = 4;
  if (extras == 5 || extras == 6 || extras == 8) {
    app.world().insert(view, zef::play::settings_bloom());
  }
  if (extras == 7 || extras == 8) app.world().insert(view, engine::Smaa{engine::SmaaPreset::High});
  if (extras == 6) {
    engine::Camera hud;
    hud.order = 1;
    hud.target = camera.target;
    hud.clear_colour = std::nullopt;
    hud.three_d = false;
    hud.sample_count = 4;
    hud.writeback = engine::Writeback::Always;
    app.world().spawn(hud, engine::Projection{}, engine::Transform{});
  }
  if (extras == 1 || extras == 2) {
    engine::DirectionalLight light;
    light.shadows_enabled = true;
    // Straight down the view axis.
    const engine::Transform down{};
    app.world().spawn(light, engine::CascadeShadowConfig{}, down,
                      engine::GlobalTransform::from(down));
  }
  if (extras == 2) {
    app.world().insert(view, engine::ScreenSpaceAmbientOcclusion{}, engine::DepthPrepass{},
                       engine::NormalPrepass{});
  }
  if (!render::write_enhance(
          device,
          {.sharp = true, .smooth_lightmaps = true, .shadows = extras == 1 || extras == 2})) {
    throw std::runtime_error("the enhancement vector could not be written");
  }
  render::small_level::spawn(app.world());
  run_frames(state, app, [] {});
  auto plain = render::write_enhance(device, {});
  if (!plain) throw std::runtime_error(plain.error().display());
}
BENCHMARK(BM_SmallLevelFrame)
    ->Args({640, 448, 0})
    ->Args({1280, 896, 0})
    ->Args({640, 448, 1})
    ->Args({640, 448, 2})
    ->Args({1280, 896, 2})
    ->Args({640, 448, 3})
    ->Args({1280, 896, 3})
    ->Args({640, 448, 4})
    ->Args({1280, 896, 4})
    ->Args({640, 448, 5})
    ->Args({1280, 896, 5})
    ->Args({640, 448, 6})
    ->Args({1280, 896, 6})
    ->Args({640, 448, 7})
    ->Args({1280, 896, 7})
    ->Args({640, 448, 8})
    ->Args({1280, 896, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MaterialDraws(benchmark::State& state) {
  const auto walls = static_cast<int>(state.range(0));
  const bool written = state.range(1) != 0;
  engine::App app;
  add_renderer(app);
  spawn_view(app, 64, 48);
  render::small_level::spawn(app.world());
  engine::World& world = app.world();
  std::optional<std::pair<engine::MeshHandle, render::MaterialHandle>> wall;
  for (auto [mesh, material] :
       world.query<const engine::Mesh3d&, const engine::MeshMaterial3d<render::GsMaterial>&>()) {
    wall = {mesh.mesh, material.material};
  }
  if (!wall) throw std::runtime_error("the level has no part");
  auto& store = world.resource_mut<render::MaterialStore>();
  std::vector<render::MaterialHandle> materials;
  for (int i = 0; i < walls; ++i) {
    materials.push_back(store.add(*store.get(wall->second)));
    world.spawn(engine::Mesh3d{wall->first},
                engine::MeshMaterial3d<render::GsMaterial>{materials.back()},
                engine::Transform::from_translation({-300.0f + 12.0f * i, -100.0f, -5.0f}),
                engine::Visibility::kVisible, engine::VisibilityClass::of<engine::Mesh3d>());
  }
  int frame = 0;
  run_frames(state, app, [&] {
    if (!written) return;
    ++frame;
    for (const render::MaterialHandle m : materials) {
      store.get_mut(m)->params.tint[3] = 0.5f + 0.004f * static_cast<float>(frame % 100);
    }
  });
}
BENCHMARK(BM_MaterialDraws)
    ->ArgsProduct({{0, 12, 48}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
