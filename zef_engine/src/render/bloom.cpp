#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "zef/base/fault.hpp"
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
// The small levels: the first down from the level above (a thread a
// texel), the others down and up in one group, then the first's light added
// on (a thread a texel).
constexpr std::string_view kBloomSmallDown = "embedded://zef_engine/bloom_small_down.comp";
constexpr std::string_view kBloomSmall = "embedded://zef_engine/bloom_small.comp";
constexpr std::string_view kBloomSmallUp = "embedded://zef_engine/bloom_small_up.comp";

// Adds the source onto the destination, keeping the destination's alpha.
constexpr gpu::BlendState kAdditive{
    {gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOp::Add},
    {gpu::BlendFactor::Zero, gpu::BlendFactor::One, gpu::BlendOp::Add}};

struct BloomUniform {
  std::array<float, 4> pass{};
  std::array<float, 4> threshold{};
};

// The small levels' pass: by level, its size and its blend factor.
constexpr std::uint32_t kMostSmallLevels = 8;
struct SmallLevelsUniform {
  std::array<float, 4> pass{};
  std::array<std::array<float, 4>, kMostSmallLevels> levels{};
};
// A level is small, and made in the compute passes, when neither side
// exceeds this; the levels after the first of them sit in the one group's
// shared memory (1366 texels).
constexpr std::uint32_t kSmallLevel = 64;
constexpr std::uint32_t kSharedTexels = 1366;

// The chains' level textures by target size (the levels down to the first
// small one, then the tent-filtered copy of the first level, then, with
// small levels, the second small one), and the small levels' group layout.
struct BloomTextures {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::shared_ptr<gpu::Image>>>
      chains;
  std::shared_ptr<gpu::BindGroupLayout> small_layout;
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

std::array<std::uint32_t, 2> level_size(const BloomChain& chain, std::uint32_t level) {
  return {std::max(chain.width >> level, 1u), std::max(chain.height >> level, 1u)};
}

// The first small level: none (the chain's length) when fewer than two
// levels would be small or only the first level is; the first level is
// thresholded from the main texture by a pass of its own.
std::uint32_t first_small_level(const BloomChain& chain) {
  std::uint32_t first = 1;
  while (first < chain.levels) {
    const auto [w, h] = level_size(chain, first);
    if (w <= kSmallLevel && h <= kSmallLevel) break;
    ++first;
  }
  if (chain.levels - first < 2) return chain.levels;
  // The last levels when there are more than the pass holds.
  return std::max(first, chain.levels - std::min(chain.levels, kMostSmallLevels));
}

// The small levels from `first` on, down and up again, into `out` (the
// first small level, with the light of the smaller ones added); `second`
// takes the second small level's final value.
gpu::GpuResult<void> small_levels(render::RenderContext& context, gpu::CommandList& list,
                                  BloomTextures& textures, const Bloom& bloom,
                                  const BloomChain& chain, std::uint32_t first,
                                  const std::shared_ptr<gpu::Image>& source,
                                  const std::shared_ptr<gpu::Image>& out,
                                  const std::shared_ptr<gpu::Image>& second) {
  gpu::Device& device = render::device(context);
  if (textures.small_layout == nullptr) {
    constexpr auto kCompute = gpu::ShaderStages::Compute;
    auto layout =
        device.create_bind_group_layout({"bloom small levels",
                                         {{0, gpu::BindingKind::SampledImage, kCompute},
                                          {1, gpu::BindingKind::Sampler, kCompute},
                                          {2, gpu::BindingKind::ReadOnlyStorageBuffer, kCompute},
                                          {3, gpu::BindingKind::StorageImage, kCompute},
                                          {4, gpu::BindingKind::StorageImage, kCompute}}});
    if (!layout) return std::unexpected(layout.error());
    textures.small_layout = *layout;
  }
  auto sampler = device.sampler({});
  if (!sampler) return std::unexpected(sampler.error());

  const std::uint32_t count = chain.levels - first;
  ZEF_ASSERT(count >= 2 && count <= kMostSmallLevels, "bloom: small levels out of range");
  const auto t = texel(*source);
  SmallLevelsUniform uniform{{t[0], t[1], static_cast<float>(count), 0.0f}, {}};
  std::uint32_t shared = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto [w, h] = level_size(chain, first + i);
    if (i > 0) shared += w * h;
    uniform.levels[i] = {static_cast<float>(w), static_cast<float>(h),
                         bloom_blend_factor(bloom, first + i, chain.levels), 0.0f};
  }
  ZEF_ASSERT(shared <= kSharedTexels, "bloom: the small levels exceed the shared memory");
  auto data = device.allocate_frame_data(sizeof(SmallLevelsUniform));
  if (!data) return std::unexpected(data.error());
  std::memcpy(data->bytes.data(), &uniform, sizeof(uniform));
  auto group = device.create_frame_bind_group(
      {"bloom small levels",
       textures.small_layout,
       {{0, gpu::ImageBinding{source}},
        {1, *sampler},
        {2, gpu::BufferBinding{data->buffer, data->offset, data->bytes.size()}},
        {3, gpu::ImageBinding{out, 0}},
        {4, gpu::ImageBinding{second, 0}}}});
  if (!group) return std::unexpected(group.error());
  const auto [width, height] = level_size(chain, first);
  const std::array<std::pair<std::string_view, std::array<std::uint32_t, 2>>, 3> passes{
      {{kBloomSmallDown, {(width + 7) / 8, (height + 7) / 8}},
       {kBloomSmall, {1, 1}},
       {kBloomSmallUp, {(width + 7) / 8, (height + 7) / 8}}}};
  for (const auto& [key, groups] : passes) {
    auto pipeline = render::compute_pipeline(context, key, textures.small_layout);
    if (!pipeline) return std::unexpected(pipeline.error());
    list.set_compute_pipeline(**pipeline);
    list.set_bind_group(0, **group);
    list.dispatch(groups[0], groups[1]);
  }
  return {};
}

gpu::GpuResult<void> draw_bloom(World& world, render::RenderContext& context,
                                gpu::CommandList& list, Entity camera, render::ViewTarget& target) {
  const Bloom* bloom = world.get<Bloom>(camera);
  if (bloom == nullptr) return {};
  const std::shared_ptr<gpu::Image>& main = target.main[target.current];
  const BloomChain chain = bloom_chain(*bloom, main->width(), main->height());
  if (chain.levels == 0) return {};
  const std::uint32_t small = first_small_level(chain);
  // Textures for the levels down to the first small one.
  const std::uint32_t made = std::min(small + 1, chain.levels);
  BloomTextures& textures = world.init_resource<BloomTextures>();
  const bool has_small = small < chain.levels;
  const std::uint32_t images = made + (has_small ? 2 : 1);
  auto& levels = textures.chains[{main->width(), main->height()}];
  if (levels.size() != images) {
    levels.clear();
    for (std::uint32_t i = 0; i < images; ++i) {
      const bool tent = i == made;
      const bool second = i > made;
      const auto [w, h] = level_size(chain, tent ? 0 : second ? small + 1 : i);
      gpu::ImageUsage usage = gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled;
      if ((!tent && i == small) || second) usage = usage | gpu::ImageUsage::Storage;
      auto image = render::device(context).create_image({tent     ? "bloom tent"
                                                         : second ? "bloom second small level"
                                                                  : "bloom level",
                                                         w, h, 1, 1, kMainTextureFormat, usage});
      if (!image) return std::unexpected(image.error());
      levels.push_back(*image);
    }
  }
  const float knee = bloom->prefilter_threshold * bloom->prefilter_threshold_softness;
  const std::array<float, 4> threshold{bloom->prefilter_threshold, knee, 0.0f, 0.0f};
  // Down the chain to the small levels, which go down and up in one pass.
  for (std::uint32_t i = 0; i < std::min(small, chain.levels); ++i) {
    const std::shared_ptr<gpu::Image>& source = i == 0 ? main : levels[i - 1];
    const auto t = texel(*source);
    if (auto done = full_screen(context, list, i == 0 ? kBloomDownFirst : kBloomDown, std::nullopt,
                                source, *levels[i], {{t[0], t[1], 0.0f, 0.0f}, threshold});
        !done) {
      return done;
    }
  }
  if (has_small) {
    if (auto done = small_levels(context, list, textures, *bloom, chain, small, levels[small - 1],
                                 levels[small], levels[made + 1]);
        !done) {
      return done;
    }
  }
  // Up the chain.
  for (std::uint32_t i = std::min(small + 1, chain.levels); i-- > 1;) {
    const auto t = texel(*levels[i]);
    const float factor = bloom_blend_factor(*bloom, i, chain.levels);
    if (auto done = full_screen(context, list, kBloomUp, kAdditive, levels[i], *levels[i - 1],
                                {{t[0], t[1], factor, 0.0f}, threshold});
        !done) {
      return done;
    }
  }
  // Onto the main texture.
  const std::shared_ptr<gpu::Image>& tent = levels[made];
  const float factor = bloom_blend_factor(*bloom, 0, chain.levels);
  const auto first = texel(*levels[0]);
  if (auto done = full_screen(context, list, kBloomTent, std::nullopt, levels[0], *tent,
                              {{first[0] * 0.5f, first[1] * 0.5f, factor, 0.0f}, threshold});
      !done) {
    return done;
  }
  // The next write of the main texture adds it on.
  target.light = tent;
  return {};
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
  // First: the light it leaves is added on by the next write of the main
  // texture (SMAA's blending reads the picture without it).
  auto& hooks = app.world().init_resource<render::RenderHooks>().after_main_pass;
  hooks.insert(hooks.begin(), &draw_bloom);
}

}  // namespace zef::engine
