#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "zef/engine/render/full_screen.hpp"
#include "zef/engine/render/post_process.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::engine {
namespace {

constexpr std::string_view kBloomDown = "embedded://zef_engine/bloom_down.frag";
// From the main texture, with the soft threshold.
constexpr std::string_view kBloomDownFirst = "embedded://zef_engine/bloom_down_first.frag";
constexpr std::string_view kBloomUp = "embedded://zef_engine/bloom_up.frag";
// The last upsample in two steps: the tent at the first level's size, then
// one tap of it per pixel of the main texture.
constexpr std::string_view kBloomTent = "embedded://zef_engine/bloom_tent.frag";
constexpr std::string_view kBloomAdd = "embedded://zef_engine/bloom_add.frag";

// Adds the source onto the destination, keeping the destination's alpha.
constexpr gpu::BlendState kAdditive{
    {gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOp::Add},
    {gpu::BlendFactor::Zero, gpu::BlendFactor::One, gpu::BlendOp::Add}};

struct BloomUniform {
  std::array<float, 4> pass{};
  std::array<float, 4> threshold{};
};

// The chains' levels by target size, and after them the tent-filtered copy
// of the first level.
struct BloomTextures {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::shared_ptr<gpu::Image>>>
      chains;
};

gpu::GpuResult<void> full_screen(render::RenderContext& context, gpu::CommandList& list,
                                 std::string_view fragment, std::optional<gpu::BlendState> blend,
                                 const std::shared_ptr<gpu::Image>& source,
                                 const gpu::Image& destination, const BloomUniform& uniform) {
  auto pipeline = render::pass_pipeline(context, fragment, destination.format(), blend, "bloom");
  if (!pipeline) return std::unexpected(pipeline.error());
  auto sampler = render::device(context).sampler({});
  if (!sampler) return std::unexpected(sampler.error());
  std::array<std::uint8_t, sizeof(BloomUniform)> bytes{};
  std::memcpy(bytes.data(), &uniform, sizeof(uniform));
  auto group = render::pass_group(context, "bloom", source, *sampler, bytes);
  if (!group) return std::unexpected(group.error());
  const gpu::LoadOp load = blend ? gpu::LoadOp::Load : gpu::LoadOp::DontCare;
  render::draw_full_screen(list, "bloom", destination, load, **pipeline, **group);
  return {};
}

std::array<float, 2> texel(const gpu::Image& image) {
  return {1.0f / static_cast<float>(image.width()), 1.0f / static_cast<float>(image.height())};
}

gpu::GpuResult<void> draw_bloom(World& world, render::RenderContext& context,
                                gpu::CommandList& list, Entity camera, render::ViewTarget& target) {
  const Bloom* bloom = world.get<Bloom>(camera);
  if (bloom == nullptr) return {};
  const std::shared_ptr<gpu::Image>& main = target.main[target.current];
  const BloomChain chain = bloom_chain(*bloom, main->width(), main->height());
  if (chain.levels == 0) return {};
  auto& levels = world.init_resource<BloomTextures>().chains[{main->width(), main->height()}];
  if (levels.size() != chain.levels + 1) {
    levels.clear();
    for (std::uint32_t i = 0; i <= chain.levels; ++i) {
      const std::uint32_t level = i == chain.levels ? 0 : i;
      auto image = render::device(context).create_image(
          {i == chain.levels ? "bloom tent" : "bloom level", std::max(chain.width >> level, 1u),
           std::max(chain.height >> level, 1u), 1, 1, kMainTextureFormat,
           gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
      if (!image) return std::unexpected(image.error());
      levels.push_back(*image);
    }
  }
  const float knee = bloom->prefilter_threshold * bloom->prefilter_threshold_softness;
  const std::array<float, 4> threshold{bloom->prefilter_threshold, knee, 0.0f, 0.0f};
  // Down the chain.
  for (std::uint32_t i = 0; i < chain.levels; ++i) {
    const std::shared_ptr<gpu::Image>& source = i == 0 ? main : levels[i - 1];
    const auto t = texel(*source);
    if (auto done = full_screen(context, list, i == 0 ? kBloomDownFirst : kBloomDown, std::nullopt,
                                source, *levels[i], {{t[0], t[1], 0.0f, 0.0f}, threshold});
        !done) {
      return done;
    }
  }
  // Up the chain.
  for (std::uint32_t i = chain.levels; i-- > 1;) {
    const auto t = texel(*levels[i]);
    const float factor = bloom_blend_factor(*bloom, i, chain.levels);
    if (auto done = full_screen(context, list, kBloomUp, kAdditive, levels[i], *levels[i - 1],
                                {{t[0], t[1], factor, 0.0f}, threshold});
        !done) {
      return done;
    }
  }
  // Onto the main texture.
  const std::shared_ptr<gpu::Image>& tent = levels[chain.levels];
  const float factor = bloom_blend_factor(*bloom, 0, chain.levels);
  if (auto done = full_screen(context, list, kBloomTent, std::nullopt, levels[0], *tent,
                              {{0.0f, 0.0f, factor, 0.0f}, threshold});
      !done) {
    return done;
  }
  return full_screen(context, list, kBloomAdd, kAdditive, tent, *main, {});
}

}  // namespace

float bloom_blend_factor(const Bloom& bloom, std::uint32_t mip, std::uint32_t levels) {
  const float last = static_cast<float>(std::max(levels, 2u) - 1);
  const float x = static_cast<float>(mip) / last;
  float boost = (1.0f - std::pow(1.0f - x, 1.0f / (1.0f - bloom.low_frequency_boost_curvature))) *
                bloom.low_frequency_boost;
  if (bloom.composite == BloomComposite::EnergyConserving) boost *= 1.0f - bloom.intensity;
  const float high_pass =
      1.0f - std::clamp((x - bloom.high_pass_frequency) / bloom.high_pass_frequency, 0.0f, 1.0f);
  return (bloom.intensity + boost) * high_pass;
}

BloomChain bloom_chain(const Bloom& bloom, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || bloom.max_mip_dimension < 4) return {};
  const std::uint32_t larger = std::max(width, height);
  const double scale = std::min(1.0, static_cast<double>(bloom.max_mip_dimension) / larger);
  BloomChain chain{std::max(1u, static_cast<std::uint32_t>(width * scale)),
                   std::max(1u, static_cast<std::uint32_t>(height * scale)), 0};
  // Halve while the smaller side keeps two pixels, at most log2(max) - 1
  // levels.
  const auto most = static_cast<std::uint32_t>(std::log2(bloom.max_mip_dimension)) - 1;
  while (chain.levels < most && (std::min(chain.width, chain.height) >> chain.levels) >= 2) {
    ++chain.levels;
  }
  return chain;
}

void BloomPlugin::build(App& app) {
  app.world().init_resource<render::RenderHooks>().after_main_pass.push_back(&draw_bloom);
}

}  // namespace zef::engine
