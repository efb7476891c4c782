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

struct Point {
  double x = 0.0, y = 0.0;
};

// The part of a convex polygon where a x + b y + c >= 0.
std::vector<Point> clip(const std::vector<Point>& polygon, double a, double b, double c) {
  std::vector<Point> out;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point p = polygon[i];
    const Point q = polygon[(i + 1) % polygon.size()];
    const double fp = a * p.x + b * p.y + c;
    const double fq = a * q.x + b * q.y + c;
    if (fp >= 0.0) out.push_back(p);
    if ((fp >= 0.0) != (fq >= 0.0)) {
      const double s = fp / (fp - fq);
      out.push_back({p.x + s * (q.x - p.x), p.y + s * (q.y - p.y)});
    }
  }
  return out;
}

double polygon_area(const std::vector<Point>& polygon) {
  double twice = 0.0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point p = polygon[i];
    const Point q = polygon[(i + 1) % polygon.size()];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::abs(twice) / 2.0;
}

std::vector<Point> pixel_square(double x, double y) {
  return {{x, y}, {x + 1.0, y}, {x + 1.0, y + 1.0}, {x, y + 1.0}};
}

gpu::ImageData area_cells(std::uint32_t cell,
                          std::array<float, 2> (*weights)(Crossing, Crossing, std::uint32_t,
                                                          std::uint32_t)) {
  const std::uint32_t size = 4 * cell;
  gpu::ImageData data{gpu::Format::Rg8Unorm, size, size,
                      std::vector<std::uint8_t>(std::size_t{size} * size * 2)};
  for (std::uint32_t start = 0; start < 4; ++start) {
    for (std::uint32_t end = 0; end < 4; ++end) {
      for (std::uint32_t before = 0; before < cell; ++before) {
        for (std::uint32_t after = 0; after < cell; ++after) {
          const auto pair =
              weights(static_cast<Crossing>(start), static_cast<Crossing>(end), before, after);
          const std::size_t at =
              (std::size_t{end * cell + after} * size + start * cell + before) * 2;
          data.bytes[at] = unorm8(pair[0]);
          data.bytes[at + 1] = unorm8(pair[1]);
        }
      }
    }
  }
  return data;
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
  return area_cells(kAreaCell, &area);
}

std::array<float, 2> diagonal_area(Crossing start, Crossing end, std::uint32_t before,
                                   std::uint32_t after) {
  // Along the staircase t = x - y (the first pair's pixel centre at 0, two
  // a pair), across it u = x + y - 1/2 (the centre line at 0, the first
  // side below 0); h is the line's move towards the first side.
  const double n = static_cast<double>(before) + static_cast<double>(after) + 1.0;
  const double h_start = end_height(start);
  const double h_end = end_height(end);
  // Where the line is half a step off: halfway between the last pixel
  // centre that the run's level holds and the first that the next holds.
  auto start_at = [](Crossing crossing) {
    switch (crossing) {
      case Crossing::First:
        return -2.0;
      case Crossing::Second:
        return -1.0;
      case Crossing::None:
      case Crossing::Both:
        break;
    }
    return -1.5;
  };
  auto end_at = [&](Crossing crossing) {
    switch (crossing) {
      case Crossing::First:
        return 2.0 * n;
      case Crossing::Second:
        return 2.0 * n - 1.0;
      case Crossing::None:
      case Crossing::Both:
        break;
    }
    return 2.0 * n - 0.5;
  };
  const double t_start = start_at(start);
  const double t_end = end_at(end);
  const double middle = (t_start + t_end) / 2.0;
  const double half = middle - t_start;
  // Pieces of h(t) = a + b t over [from, to]; level beyond the ends.
  constexpr double kFar = 4.0 * kMaxDiagonalDistance + 8.0;
  const struct {
    double from, to, a, b;
  } pieces[] = {{-kFar, t_start, h_start, 0.0},
                {t_start, middle, h_start * middle / half, -h_start / half},
                {middle, t_end, -h_end * middle / half, h_end / half},
                {t_end, 2.0 * n + kFar, h_end, 0.0}};
  const double i = before;
  const std::vector<Point> own = pixel_square(i, -i);
  const std::vector<Point> above = pixel_square(i, -i - 1.0);
  double first = 0.0;
  double second = 0.0;
  for (const auto& piece : pieces) {
    // from <= x - y <= to.
    auto slab = [&](const std::vector<Point>& square) {
      return clip(clip(square, 1.0, -1.0, -piece.from), -1.0, 1.0, piece.to);
    };
    // The first side, u + h(t) <= 0: (1 + b) x + (1 - b) y + a - 1/2 <= 0.
    const double along_x = 1.0 + piece.b;
    const double along_y = 1.0 - piece.b;
    const double constant = piece.a - 0.5;
    first += polygon_area(clip(slab(own), -along_x, -along_y, -constant));
    second += polygon_area(clip(slab(above), along_x, along_y, constant));
  }
  return {static_cast<float>(first), static_cast<float>(second)};
}

gpu::ImageData diagonal_area_texture() {
  return area_cells(kDiagonalCell, &diagonal_area);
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
      return {0.15f, 4, 0, 100};
    case SmaaPreset::Medium:
      return {0.1f, 8, 0, 100};
    case SmaaPreset::High:
      return {0.1f, 16, 8, 25};
    case SmaaPreset::Ultra:
      return {0.05f, 32, 16, 25};
  }
  return {};
}

}  // namespace smaa

namespace {

constexpr std::string_view kEdges = "embedded://zef_engine/smaa_edges.frag";
constexpr std::string_view kWeights = "embedded://zef_engine/smaa_weights.frag";
constexpr std::string_view kBlend = "embedded://zef_engine/smaa_blend.frag";
constexpr std::string_view kBlendLight = "embedded://zef_engine/smaa_blend_light.frag";
// The edges hold two values (left, top), the weights four.
constexpr gpu::Format kEdgeFormat = gpu::Format::Rg8Unorm;
constexpr gpu::Format kWeightFormat = gpu::Format::Rgba8Unorm;

struct SmaaUniform {
  // x: edge threshold, y: search steps, z: diagonal search steps, w: the
  // share of the weights kept at a corner.
  std::array<float, 4> params{};
};

// The tables, the passes' group layout and, by target size, the edge and
// weight textures and the edge mask: a depth attachment that the edge pass
// writes where a pixel has edges, and the weight pass tests, so that it
// shades those pixels only (the others keep the cleared weights, none).
struct SmaaResources {
  std::shared_ptr<gpu::Image> area, search, diagonal;
  std::shared_ptr<gpu::BindGroupLayout> layout;
  struct Target {
    std::shared_ptr<gpu::Image> edges, weights, mask;
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, Target> targets;
};

// The mask's clear value; the passes' triangle lies at depth 0.
constexpr float kNoEdges = 1.0f;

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
  auto diagonal = table(device, "smaa diagonal area", smaa::diagonal_area_texture());
  if (!diagonal) return std::unexpected(diagonal.error());
  auto layout = device.create_bind_group_layout(
      {"smaa",
       {{0, gpu::BindingKind::SampledImage, gpu::ShaderStages::Fragment},
        {1, gpu::BindingKind::Sampler, gpu::ShaderStages::Fragment},
        {2, gpu::BindingKind::ReadOnlyStorageBuffer, gpu::ShaderStages::Fragment},
        {3, gpu::BindingKind::SampledImage, gpu::ShaderStages::Fragment},
        {4, gpu::BindingKind::SampledImage, gpu::ShaderStages::Fragment},
        {5, gpu::BindingKind::SampledImage, gpu::ShaderStages::Fragment},
        {6, gpu::BindingKind::Sampler, gpu::ShaderStages::Fragment}}});
  if (!layout) return std::unexpected(layout.error());
  res.area = *area;
  res.search = *search;
  res.diagonal = *diagonal;
  res.layout = *layout;
  return {};
}

// The passes' group: inputs at bindings 0, 3, 4 and 5, a linear sampler at
// 1 and a nearest one at 6.
gpu::GpuResult<std::shared_ptr<gpu::BindGroup>> smaa_group(
    gpu::Device& device, const SmaaResources& res,
    std::array<std::shared_ptr<gpu::Image>, 4> inputs, const SmaaUniform& uniform) {
  auto sampler = device.sampler({});
  if (!sampler) return std::unexpected(sampler.error());
  gpu::SamplerDesc nearest_desc;
  nearest_desc.mag_filter = gpu::Filter::Nearest;
  nearest_desc.min_filter = gpu::Filter::Nearest;
  auto nearest = device.sampler(nearest_desc);
  if (!nearest) return std::unexpected(nearest.error());
  auto data = device.allocate_frame_data(sizeof(SmaaUniform));
  if (!data) return std::unexpected(data.error());
  std::memcpy(data->bytes.data(), &uniform, sizeof(uniform));
  return device.create_frame_bind_group(
      {"smaa",
       res.layout,
       {{0, gpu::ImageBinding{std::move(inputs[0])}},
        {1, *sampler},
        {2, gpu::BufferBinding{data->buffer, data->offset, data->bytes.size()}},
        {3, gpu::ImageBinding{std::move(inputs[1])}},
        {4, gpu::ImageBinding{std::move(inputs[2])}},
        {5, gpu::ImageBinding{std::move(inputs[3])}},
        {6, *nearest}}});
}

// How a pass uses the edge mask.
enum class Mask : std::uint8_t { Write, Test };

// One full-screen pass of `fragment` into `destination`, which starts
// cleared: the pass leaves the pixels outside the mask unwritten.
gpu::GpuResult<void> pass(render::RenderContext& context, gpu::CommandList& list,
                          const SmaaResources& res, std::string_view fragment,
                          const gpu::Image& destination,
                          std::array<std::shared_ptr<gpu::Image>, 4> inputs,
                          const SmaaUniform& uniform, Mask mask, const gpu::Image& mask_image) {
  auto pipeline =
      render::pass_pipeline(context, fragment, res.layout, destination.format(),
                            mask == Mask::Write ? render::PassDepth{gpu::CompareOp::Always, true}
                                                : render::PassDepth{gpu::CompareOp::Equal, false},
                            "smaa");
  if (!pipeline) return std::unexpected(pipeline.error());
  auto group = smaa_group(render::device(context), res, std::move(inputs), uniform);
  if (!group) return std::unexpected(group.error());
  const gpu::DepthAttachment depth =
      mask == Mask::Write
          ? gpu::DepthAttachment{&mask_image, gpu::LoadOp::Clear, gpu::StoreOp::Store, kNoEdges}
          : gpu::DepthAttachment{&mask_image, gpu::LoadOp::Load, gpu::StoreOp::DontCare};
  render::draw_full_screen(list, "smaa", destination, gpu::LoadOp::Clear, depth, **pipeline,
                           **group);
  return {};
}

// The blending into `destination`, with the pending light when there is
// one.
gpu::GpuResult<void> blend(render::RenderContext& context, gpu::CommandList& list,
                           const SmaaResources& res, bool light, const gpu::Image& destination,
                           std::array<std::shared_ptr<gpu::Image>, 4> inputs,
                           const SmaaUniform& uniform) {
  auto pipeline = render::pass_pipeline(context, light ? kBlendLight : kBlend, res.layout,
                                        destination.format(), std::nullopt, "smaa");
  if (!pipeline) return std::unexpected(pipeline.error());
  auto group = smaa_group(render::device(context), res, std::move(inputs), uniform);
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
  auto& [edges, weights, mask] = res.targets[{main->width(), main->height()}];
  for (auto* image : {&edges, &weights}) {
    if (*image != nullptr) continue;
    auto made =
        device.create_image({image == &edges ? "smaa edges" : "smaa weights", main->width(),
                             main->height(), 1, 1, image == &edges ? kEdgeFormat : kWeightFormat,
                             gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
    if (!made) return std::unexpected(made.error());
    *image = *made;
  }
  if (mask == nullptr) {
    auto made = device.create_image({"smaa edge mask", main->width(), main->height(), 1, 1,
                                     kDepthFormat, gpu::ImageUsage::DepthAttachment});
    if (!made) return std::unexpected(made.error());
    mask = *made;
  }
  const smaa::PresetValues preset = smaa::preset_values(settings->preset);
  const SmaaUniform uniform{{preset.threshold, static_cast<float>(preset.search_steps),
                             static_cast<float>(preset.diagonal_steps),
                             static_cast<float>(preset.corner_rounding) / 100.0f}};
  if (auto done = pass(context, list, res, kEdges, *edges,
                       {main, res.area, res.search, res.diagonal}, uniform, Mask::Write, *mask);
      !done) {
    return done;
  }
  if (auto done = pass(context, list, res, kWeights, *weights,
                       {edges, res.area, res.search, res.diagonal}, uniform, Mask::Test, *mask);
      !done) {
    return done;
  }
  // The view's pending light goes on with the blending.
  std::shared_ptr<gpu::Image> light = std::move(target.light);
  target.light = nullptr;
  const render::ViewTarget::Write write = target.post_process_write();
  return blend(context, list, res, light != nullptr, *write.destination,
               {write.source, weights, res.search, light != nullptr ? light : res.diagonal},
               uniform);
}

}  // namespace

void SmaaPlugin::build(App& app) {
  app.world().init_resource<render::RenderHooks>().after_main_pass.push_back(&draw_smaa);
}

}  // namespace zef::engine
