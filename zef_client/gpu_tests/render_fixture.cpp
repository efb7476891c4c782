/*
 * Builds headless apps that draw into an image and hands the pixels back to the tests. One
 * validated device is created on first use and shared, and its messages collect in a log that
 * tests clear and read. A scene finishes its app, creates its target and spawns a camera on it;
 * tests then add images, materials and quads, and each frame call updates the app before reading
 * the target. Creation and readback errors throw.
 */
#include "render_fixture.hpp"

#include <chrono>
#include <memory>
#include <optional>

#include "zef/client/render/msaa_writeback.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/render/post_process.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::client::render::testing {

namespace gpu = engine::gpu;

namespace {

// The device's message callback and the tests both reach this list, so every access takes the
// mutex.
struct Log {
  std::mutex mutex;
  std::vector<std::string> messages;
};

Log& log() {
  static Log instance;
  return instance;
}

}  // namespace

// Returns a copy made under the lock, so the caller can go through it while new messages arrive.
std::vector<std::string> validation_messages() {
  std::lock_guard lock(log().mutex);
  return log().messages;
}

void clear_validation_messages() {
  std::lock_guard lock(log().mutex);
  log().messages.clear();
}

// The static is initialised once, by the first caller. If creation throws, it stays uninitialised
// and the next call tries again.
std::shared_ptr<gpu::Device> shared_device() {
  static std::shared_ptr<gpu::Device> device = [] {
    gpu::DeviceDesc desc;
    desc.label = "zef render test";
    desc.validation = true;
    // The severity is ignored: a warning is logged just like an error and fails a validated test.
    desc.on_message = [](gpu::MessageSeverity, std::string_view text) {
      std::lock_guard lock(log().mutex);
      log().messages.emplace_back(text);
    };
    auto made = gpu::create_device(desc);
    if (!made) throw std::runtime_error(made.error().display());
    return std::shared_ptr<gpu::Device>(std::move(*made));
  }();
  return device;
}

// Must run before the app is finished. The device is inserted ahead of the render plugin, so the
// resource already exists when that plugin is added.
void add_headless_renderer(engine::App& app) {
  engine::PluginGroup plugins = engine::default_plugins();
  plugins.disable<engine::WindowPlugin>().disable<engine::GamepadPlugin>();
  app.add_plugins(std::move(plugins));
  app.insert_resource(gpu::GpuDevice{shared_device()});
  app.add_plugin(engine::RenderPlugin());
  app.add_plugin(engine::ContrastAdaptiveSharpeningPlugin());
  app.add_plugin(engine::SmaaPlugin());
  app.add_plugin(engine::BloomPlugin());
  app.add_plugin(writeback::MsaaWritebackPlugin());
  app.add_plugin(GsMaterialPlugin());
}

Rgba8Image screenshot_of_primary_window(engine::App& app) {
  // The callback holds its own reference to the result, so it stays valid even if it is run or
  // kept after this function returns.
  auto shot = std::make_shared<std::optional<Rgba8Image>>();
  app.world().resource_mut<engine::Screenshots>().capture_primary_window(
      [shot](engine::World&, const Rgba8Image& image) { *shot = image; });
  app.update(std::chrono::milliseconds(16));
  app.update(std::chrono::milliseconds(16));
  EXPECT_TRUE(shot->has_value());
  return shot->value_or(Rgba8Image{});
}

Scene::Scene(gpu::Format format, std::array<float, 4> clear, std::uint32_t width,
             std::uint32_t height)
    : width_(width), height_(height) {
  add_headless_renderer(app_);
  app_.finish();
  auto made = device().create_image({"target", width_, height_, 1, 1, format,
                                     gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
  if (!made) throw std::runtime_error(made.error().display());
  target_ = *made;
  // The orthographic area equals the target size and is centred on the origin, so a 640 x 384
  // target spans x from -320 to 320 and y from -192 to 192.
  engine::Camera camera;
  camera.target = engine::ImageTarget{target_};
  camera.clear_colour = clear;
  camera_ = world().spawn(camera,
                          engine::Projection{engine::FixedOrthographic{
                              static_cast<float>(width_), static_cast<float>(height_)}},
                          engine::Transform{});
}

// The members are destroyed after this body, so the wait keeps the GPU from still using the app's
// resources. A failure is reported by an expectation because a destructor must not throw.
Scene::~Scene() {
  auto idle = device().wait_idle();
  EXPECT_TRUE(idle.has_value());
}

engine::ImageHandle Scene::image(std::uint32_t width, std::uint32_t height,
                                 std::vector<std::uint8_t> rgba) {
  // The bytes must be width * height * 4 long, four per texel; nothing here checks that.
  engine::ImageAsset asset;
  asset.width = width;
  asset.height = height;
  asset.data = std::move(rgba);
  asset.sampler = engine::ImageSampler{};
  asset.sampler->mag_filter = gpu::Filter::Linear;
  asset.sampler->min_filter = gpu::Filter::Linear;
  return image(std::move(asset));
}

engine::ImageHandle Scene::image(engine::ImageAsset asset) {
  return world().resource_mut<engine::ImageStore>().add(std::move(asset));
}

engine::AssetHandle<GsMaterial> Scene::material(GsMaterial material) {
  return world().resource_mut<engine::AssetStore<GsMaterial>>().add(std::move(material));
}

engine::Entity Scene::quad(std::uint32_t x, std::uint32_t y, float z,
                           engine::AssetHandle<GsMaterial> material, QuadOptions options,
                           engine::Transform transform) {
  // Turns the pixel corner into centred units with y up. For x = 16, y = 0 on a 640 x 384 target,
  // the quad spans x -304 to -296 and y 184 to 192.
  const float x0 = static_cast<float>(x) - static_cast<float>(width_) / 2.0f;
  const float x1 = x0 + 8.0f;
  const float y1 = static_cast<float>(height_) / 2.0f - static_cast<float>(y);
  const float y0 = y1 - 8.0f;
  engine::MeshAsset mesh;
  // Counter-clockwise with y up: (x0, y0), (x1, y0), (x1, y1), (x0, y1).
  mesh.set_positions(
      std::vector<std::array<float, 3>>{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
  // Only the index order changes with the winding, so per-corner UVs stay at the same corners
  // either way.
  mesh.indices = options.clockwise ? std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}
                                   : std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3};
  if (options.normals) mesh.normals = std::vector<std::array<float, 3>>(4, {0, 0, 1});
  if (options.uv0) mesh.uv0 = std::vector<std::array<float, 2>>(4, {0.5f, 0.5f});
  if (options.uv1) mesh.uv1 = std::vector<std::array<float, 2>>(4, {0.5f, 0.5f});
  // Runs after the constant UVs so that explicit corner values replace them. They also work alone,
  // without the matching flag.
  if (options.uv0_at) mesh.uv0 = std::vector(options.uv0_at->begin(), options.uv0_at->end());
  if (options.uv1_at) mesh.uv1 = std::vector(options.uv1_at->begin(), options.uv1_at->end());
  if (options.colour) mesh.colours = std::vector<std::array<float, 4>>(4, *options.colour);
  engine::MeshHandle handle = world().resource_mut<engine::MeshStore>().add(std::move(mesh));
  return world().spawn(engine::Mesh3d{handle}, engine::MeshMaterial3d<GsMaterial>{material},
                       transform, engine::Visibility::kInherited,
                       engine::VisibilityClass::of<engine::Mesh3d>());
}

Rgba8Image Scene::frame() {
  // A fixed 16 ms step keeps the result independent of real time.
  app_.update(std::chrono::milliseconds(16));
  auto image = device().read_rgba8(*target_);
  if (!image) throw std::runtime_error(image.error().display());
  return std::move(*image);
}

std::array<std::uint8_t, 4> pixel(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
  // Rows are stored top to bottom, four bytes a pixel: (4, 1) in a 640-wide image starts at byte
  // 2576. The coordinates must lie inside the image.
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

}  // namespace zef::client::render::testing
