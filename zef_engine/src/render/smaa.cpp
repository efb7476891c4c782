#include "zef/engine/render/smaa.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "zef/engine/render/full_screen.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::engine {
namespace smaa {
namespace {

// Height of the revectorised line at a run's end, in pixels towards the
// edge's first side.
double end_height(Crossing crossing) {
  switch (crossing) {
    case Crossing::First:
      return 0.5;
    case Crossing::Second:
      return -0.5;
    case Crossing::None:
    case Crossing::Both:
      break;
  }
  return 0.0;
}

// The integral of max(h, 0) for h linear from h0 to h1 over a width.
double positive_part(double width, double h0, double h1) {
  if (h0 >= 0.0 && h1 >= 0.0) return width * (h0 + h1) / 2.0;
  if (h0 <= 0.0 && h1 <= 0.0) return 0.0;
  // One sign change: the triangle on the positive side.
  const double zero = width * h0 / (h0 - h1);
  return h0 > 0.0 ? zero * h0 / 2.0 : (width - zero) * h1 / 2.0;
}

std::uint8_t unorm8(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::array<float, 2> area(Crossing start, Crossing end, std::uint32_t before, std::uint32_t after) {
  const double n = static_cast<double>(before) + static_cast<double>(after) + 1.0;
  const double middle = n / 2.0;
  const double h_start = end_height(start);
  const double h_end = end_height(end);
  // The line's height at x in 0..n.
  auto height = [&](double x) {
    return x <= middle ? h_start * (1.0 - x / middle) : h_end * (x - middle) / (n - middle);
  };
  const double x0 = before;
  const double x1 = x0 + 1.0;
  double first = 0.0;
  double second = 0.0;
  // Split the pixel at the middle: the line bends there.
  const double split = std::clamp(middle, x0, x1);
  for (const auto& [a, b] : {std::pair{x0, split}, std::pair{split, x1}}) {
    if (b <= a) continue;
    first += positive_part(b - a, height(a), height(b));
    second += positive_part(b - a, -height(a), -height(b));
  }
  return {static_cast<float>(second), static_cast<float>(first)};
}

gpu::ImageData area_texture() {
  const std::uint32_t size = 4 * kAreaCell;
  gpu::ImageData data{gpu::Format::Rg8Unorm, size, size,
                      std::vector<std::uint8_t>(size * size * 2)};
  for (std::uint32_t start = 0; start < 4; ++start) {
    for (std::uint32_t end = 0; end < 4; ++end) {
      for (std::uint32_t before = 0; before < kAreaCell; ++before) {
        for (std::uint32_t after = 0; after < kAreaCell; ++after) {
          const auto weights =
              area(static_cast<Crossing>(start), static_cast<Crossing>(end), before, after);
          const std::size_t at =
              (std::size_t{end * kAreaCell + after} * size + start * kAreaCell + before) * 2;
          data.bytes[at] = unorm8(weights[0]);
          data.bytes[at + 1] = unorm8(weights[1]);
        }
      }
    }
  }
  return data;
}

std::array<std::uint32_t, 2> pair_codes(const PairBits& b) {
  auto code = [](bool near, bool far, bool near_before, bool far_before) {
    return 21u * near + 7u * far + 3u * near_before + 1u * far_before;
  };
  return {code(b.near_crossing, b.far_crossing, b.near_crossing_before, b.far_crossing_before),
          code(b.near_edge, b.far_edge, b.near_edge_before, b.far_edge_before)};
}

bool run_goes_on(const PairBits& b) {
  return b.near_edge && b.far_edge && !b.near_crossing && !b.far_crossing &&
         !b.near_crossing_before && !b.far_crossing_before;
}

int run_end(const PairBits& b, bool forward) {
  const bool near_crossing = b.near_crossing || b.near_crossing_before;
  const bool far_crossing = b.far_crossing || b.far_crossing_before;
  if (forward) {
    // A crossing at the near side of a pixel ends the run before it.
    if (near_crossing || !b.near_edge) return -1;
    if (far_crossing || !b.far_edge) return 0;
    return 1;
  }
  // A crossing at the far side of a pixel ends the run at it.
  if (!b.near_edge) return -1;
  if (near_crossing || !b.far_edge) return 0;
  return 1;
}

gpu::ImageData search_texture() {
  gpu::ImageData data{gpu::Format::R8Unorm, 2 * kSearchCodes, kSearchCodes,
                      std::vector<std::uint8_t>(2 * kSearchCodes * kSearchCodes, 1)};
  for (std::uint32_t bits = 0; bits < 256; ++bits) {
    auto bit = [&](std::uint32_t i) { return ((bits >> i) & 1u) != 0; };
    const PairBits pair{bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)};
    const auto [crossing, edge] = pair_codes(pair);
    for (const bool forward : {false, true}) {
      const std::size_t at =
          std::size_t{edge} * 2 * kSearchCodes + (forward ? kSearchCodes : 0) + crossing;
      data.bytes[at] = static_cast<std::uint8_t>(run_end(pair, forward) + 1);
    }
  }
  return data;
}

PresetValues preset_values(SmaaPreset preset) {
  switch (preset) {
    case SmaaPreset::Low:
      return {0.15f, 4};
    case SmaaPreset::Medium:
      return {0.1f, 8};
    case SmaaPreset::High:
      return {0.1f, 16};
    case SmaaPreset::Ultra:
      return {0.05f, 32};
  }
  return {};
}

}  // namespace smaa

namespace {

constexpr std::string_view kEdges = "embedded://zef_engine/smaa_edges.frag";
constexpr std::string_view kWeights = "embedded://zef_engine/smaa_weights.frag";
constexpr std::string_view kBlend = "embedded://zef_engine/smaa_blend.frag";
constexpr gpu::Format kPassFormat = gpu::Format::Rgba8Unorm;

struct SmaaUniform {
  // x: edge threshold, y: search steps.
  std::array<float, 4> params{};
};

// The tables, the passes' group layout and the edge and weight textures by
// target size.
struct SmaaResources {
  std::shared_ptr<gpu::Image> area, search;
  std::shared_ptr<gpu::BindGroupLayout> layout;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<std::shared_ptr<gpu::Image>, 2>>
      targets;
};

gpu::GpuResult<std::shared_ptr<gpu::Image>> table(gpu::Device& device, std::string label,
                                                  const gpu::ImageData& data) {
  auto image = device.create_image(
      {std::move(label), data.width, data.height, 1, 1, data.format, gpu::ImageUsage::Sampled});
  if (!image) return image;
  if (auto written = device.write_image(**image, 0, data.bytes); !written) {
    return std::unexpected(written.error());
  }
  return image;
}

gpu::GpuResult<void> prepare(gpu::Device& device, SmaaResources& res) {
  if (res.layout != nullptr) return {};
  auto area = table(device, "smaa area", smaa::area_texture());
  if (!area) return std::unexpected(area.error());
  auto search = table(device, "smaa search", smaa::search_texture());
  if (!search) return std::unexpected(search.error());
  auto layout = device.create_bind_group_layout(
      {"smaa",
       {{0, gpu::BindingKind::SampledImage, gpu::ShaderStages::Fragment},
        {1, gpu::BindingKind::Sampler, gpu::ShaderStages::Fragment},
        {2, gpu::BindingKind::UniformBuffer, gpu::ShaderStages::Fragment},
        {3, gpu::BindingKind::SampledImage, gpu::ShaderStages::Fragment},
        {4, gpu::BindingKind::SampledImage, gpu::ShaderStages::Fragment}}});
  if (!layout) return std::unexpected(layout.error());
  res.area = *area;
  res.search = *search;
  res.layout = *layout;
  return {};
}

// One full-screen pass of `fragment` into `destination` reading `first`
// (binding 0), `second` (3) and `third` (4).
gpu::GpuResult<void> pass(render::RenderContext& context, gpu::CommandList& list,
                          const SmaaResources& res, std::string_view fragment,
                          const gpu::Image& destination,
                          std::array<std::shared_ptr<gpu::Image>, 3> inputs,
                          const SmaaUniform& uniform) {
  gpu::Device& device = render::device(context);
  auto pipeline = render::pass_pipeline(context, fragment, res.layout, destination.format(),
                                        std::nullopt, "smaa");
  if (!pipeline) return std::unexpected(pipeline.error());
  auto sampler = device.sampler({});
  if (!sampler) return std::unexpected(sampler.error());
  auto data = device.allocate_frame_data(sizeof(SmaaUniform));
  if (!data) return std::unexpected(data.error());
  std::memcpy(data->bytes.data(), &uniform, sizeof(uniform));
  auto group = device.create_frame_bind_group(
      {"smaa",
       res.layout,
       {{0, gpu::ImageBinding{std::move(inputs[0])}},
        {1, *sampler},
        {2, gpu::BufferBinding{data->buffer, data->offset, data->bytes.size()}},
        {3, gpu::ImageBinding{std::move(inputs[1])}},
        {4, gpu::ImageBinding{std::move(inputs[2])}}}});
  if (!group) return std::unexpected(group.error());
  render::draw_full_screen(list, "smaa", destination, gpu::LoadOp::DontCare, **pipeline, **group);
  return {};
}

gpu::GpuResult<void> draw_smaa(World& world, render::RenderContext& context, gpu::CommandList& list,
                               Entity camera, render::ViewTarget& target) {
  const Smaa* settings = world.get<Smaa>(camera);
  if (settings == nullptr) return {};
  gpu::Device& device = render::device(context);
  SmaaResources& res = world.init_resource<SmaaResources>();
  if (auto ready = prepare(device, res); !ready) return ready;
  const std::shared_ptr<gpu::Image>& main = target.main[target.current];
  auto& [edges, weights] = res.targets[{main->width(), main->height()}];
  for (auto* image : {&edges, &weights}) {
    if (*image != nullptr) continue;
    auto made = device.create_image({image == &edges ? "smaa edges" : "smaa weights", main->width(),
                                     main->height(), 1, 1, kPassFormat,
                                     gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
    if (!made) return std::unexpected(made.error());
    *image = *made;
  }
  const smaa::PresetValues preset = smaa::preset_values(settings->preset);
  const SmaaUniform uniform{
      {preset.threshold, static_cast<float>(preset.search_steps), 0.0f, 0.0f}};
  if (auto done = pass(context, list, res, kEdges, *edges, {main, res.area, res.search}, uniform);
      !done) {
    return done;
  }
  if (auto done =
          pass(context, list, res, kWeights, *weights, {edges, res.area, res.search}, uniform);
      !done) {
    return done;
  }
  const render::ViewTarget::Write write = target.post_process_write();
  return pass(context, list, res, kBlend, *write.destination, {write.source, weights, res.search},
              uniform);
}

}  // namespace

void SmaaPlugin::build(App& app) {
  app.world().init_resource<render::RenderHooks>().after_main_pass.push_back(&draw_smaa);
}

}  // namespace zef::engine
