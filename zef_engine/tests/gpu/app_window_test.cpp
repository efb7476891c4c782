// The engine's window and screenshot plug-ins on a real window: runs under
// Xvfb with Mesa's CPU Vulkan driver.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "close_window.hpp"
#include "gpu_fixture.hpp"
#include "zef/base/png.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/presentation.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::engine {
namespace {

using namespace std::chrono_literals;
using gpu::testing::must;

// Twelve bytes of position, then the colour at offset 12. The attribute offsets given to the
// pipeline in finish() must match this layout.
struct ColourVertex {
  float position[3];
  float colour[4];
};

// A minimal renderer for the test: clears the primary window to blue and
// draws a red rectangle over its left half.
class DrawPlugin : public Plugin {
 public:
  explicit DrawPlugin(std::shared_ptr<gpu::testing::MessageLog> log) : log_(std::move(log)) {}

  // Shared through the world as a main-thread resource: finish() fills it, draw() uses it and
  // empties it when the window goes. The test's update system reads frames from it to know which
  // frame is being made.
  struct State {
    std::unique_ptr<gpu::Swapchain> swapchain;
    std::shared_ptr<gpu::GraphicsPipeline> pipeline;
    std::shared_ptr<gpu::Buffer> quad;
    std::uint64_t frames = 0;
  };

  void build(App& app) override {
    // Running before the window update lets draw() drop the swapchain and the device, in the frame
    // where the window goes, before that update does its own work.
    app.add_systems(Stage::kLast, system(draw, "draw").before(kWindowUpdate));
  }

  // Needs the primary window and its native handle to exist already, as the device and the
  // swapchain are made from them. A failed ASSERT returns from this function alone and leaves the
  // state resource out of the world, a case draw() accepts by returning early.
  void finish(App& app) override {
    World& world = app.world();
    Entity primary{};
    for (auto [e] : world.query<Entity, With<PrimaryWindow>>()) primary = e;
    ASSERT_FALSE(primary.is_null());
    const Window& window = *world.get<Window>(primary);
    gpu::DeviceDesc desc = gpu::testing::validated_desc(log_);
    desc.window = world.resource<Platform>().native_window(primary);
    ASSERT_NE(desc.window, nullptr);
    desc.frames_in_flight = presentation::frames_in_flight(window);
    must(gpu::insert_gpu_device(app, desc));
    gpu::Device& device = *world.resource<gpu::GpuDevice>();

    auto state = std::make_shared<State>();
    state->swapchain = must(device.create_swapchain(presentation::swapchain_desc(window)));
    const gpu::ShaderLibrary& library = gpu::testing::test_library();
    auto layout = must(device.create_pipeline_layout({"draw", {}, {}}));
    gpu::RenderState render;
    render.colour_targets = {{state->swapchain->format()}};
    gpu::VertexBufferLayout vertices{
        sizeof(ColourVertex),
        gpu::VertexStepMode::Vertex,
        {{0, gpu::VertexFormat::Float32x3, 0}, {1, gpu::VertexFormat::Float32x4, 12}}};
    state->pipeline = must(device.graphics_pipeline(
        {layout,
         {must(library.create_module(device, "embedded://zef_engine_tests/colour.vert"))},
         gpu::ShaderStage{
             must(library.create_module(device, "embedded://zef_engine_tests/colour.frag"))},
         {vertices},
         render}));
    std::vector<ColourVertex> quad;
    // Two triangles over x from -1 to 0 and the full height of clip space. In a window 96 pixels
    // wide that is columns 0 to 47.
    for (auto [x, y] : {std::pair{-1.0f, -1.0f},
                        {0.0f, -1.0f},
                        {0.0f, 1.0f},
                        {-1.0f, -1.0f},
                        {0.0f, 1.0f},
                        {-1.0f, 1.0f}}) {
      quad.push_back({{x, y, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}});
    }
    state->quad = must(
        device.create_buffer({"quad", quad.size() * sizeof(ColourVertex), gpu::BufferUsage::Vertex},
                             gpu::testing::bytes_of(quad)));
    // Inserted last, so the world never holds a half-filled state.
    world.insert_main_thread_resource(std::move(state));
  }

  static void draw(World& world) {
    auto* state = world.get_resource_mut<std::shared_ptr<State>>();
    // No state was ever inserted, or an earlier frame has already reset it after the window went.
    if (state == nullptr || !*state) return;
    State& s = **state;
    Entity primary{};
    for (auto [e] : world.query<Entity, With<PrimaryWindow>, With<Window>>()) primary = e;
    if (primary.is_null()) {
      // The window goes in this frame: let go of what presents to it.
      state->reset();
      // The device resource goes after the state, so the swapchain, pipeline and buffer are
      // released while the device is still held.
      world.remove_resource<gpu::GpuDevice>();
      return;
    }
    // Counted before drawing, and not at all once the window is gone.
    ++s.frames;
    gpu::Device& device = *world.resource<gpu::GpuDevice>();
    auto frame = must(s.swapchain->acquire());
    // An acquire can succeed and still bring no image; this test expects one in each frame it
    // draws.
    ASSERT_TRUE(frame);
    auto list = must(device.begin_commands("frame"));
    list->begin_render_pass({"frame",
                             {{frame->image.get(),
                               0,
                               gpu::LoadOp::Clear,
                               gpu::StoreOp::Store,
                               {0.0f, 0.0f, 1.0f, 1.0f}}},
                             {}});
    list->set_pipeline(*s.pipeline);
    list->set_vertex_buffer(0, *s.quad);
    list->draw(6);
    list->end_render_pass();
    must(presentation::present(world, primary, *s.swapchain, std::move(list)));
  }

 private:
  std::shared_ptr<gpu::testing::MessageLog> log_;
};

TEST(AppWindow, OpensDrawsSavesAScreenshotAndClosesWithSuccess) {
  // The X server of the test run; no silent fallback to another driver.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  testkit::TempDir dir;
  auto log = std::make_shared<gpu::testing::MessageLog>();
  std::filesystem::path shot = dir / "frame-00002.png";
  {
    App app;
    PluginGroup plugins = default_plugins();
    WindowPlugin window;
    window.primary_window = Window{};
    window.primary_window->title = "zef window test";
    window.primary_window->width = 96;
    window.primary_window->height = 64;
    plugins.set(std::move(window)).disable<GamepadPlugin>();
    app.add_plugins(std::move(plugins));
    app.add_plugin(DrawPlugin(log));

    // Frame 2 asks for a screenshot; frame 4 closes the window as its user would.
    app.add_systems(Stage::kUpdate, [shot](World& world) {
      // This system runs before draw() has counted the current frame, so the number of the current
      // frame is one more than the count. With one frame drawn it yields 2, and the screenshot is
      // asked for.
      std::uint64_t frame = world.resource<std::shared_ptr<DrawPlugin::State>>()->frames + 1;
      if (frame == 2) {
        world.resource_mut<Screenshots>().capture_primary_window(screenshot::save_to_disk(shot));
      }
      if (frame == 4) gpu::testing::close_primary_window(world);
    });
    // The runner's limit of 50 frames ends with error 3, so a close event that has no effect shows
    // as a wrong exit code instead of a test that hangs. The close pushed in frame 4 must end the
    // run with five frames counted.
    app.set_runner(headless_runner(16ms, 50, AppExit::error(3)));
    AppExit exit = app.run();
    EXPECT_EQ(exit.exit_code(), 0);
    EXPECT_EQ(app.frame_count(), 5u);
  }
  // Checked after the app's scope has ended, so messages from tearing down the device and the
  // window count as well.
  EXPECT_THAT(log->messages(), ::testing::IsEmpty());

  auto image = png::read_file(shot);
  ASSERT_TRUE(image) << image.error().display();
  ASSERT_EQ(image->width, 96u);
  ASSERT_EQ(image->height, 64u);
  // A grid of samples is enough for two flat areas. The columns next to the edge are 45, still
  // red, and 50, already blue.
  for (std::uint32_t y = 0; y < 64; y += 3) {
    for (std::uint32_t x = 0; x < 96; x += 5) {
      std::array<std::uint8_t, 4> expected = x < 48 ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                                                    : std::array<std::uint8_t, 4>{0, 0, 255, 255};
      ASSERT_EQ(gpu::testing::pixel(*image, x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zef::engine
