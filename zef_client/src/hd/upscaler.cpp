/*
 * Runs a convolutional upscaling network on the GPU through compute shaders. Upscaler::create
 * opens the device, checks its limits, rearranges the weights with gpu_parameters and uploads them
 * once, then builds the two pipelines. upscale packs a batch of equally sized images into one
 * buffer, passes it through the layers by swapping two feature buffers, and finishes with a
 * shuffle pass whose output is copied back to the CPU. The layer offsets made by gpu_parameters
 * are what upscale later binds, so both must agree on stride and order. batch_size suggests how
 * many images to give one such call.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include <fmt/format.h>

#include "hd_shaders.hpp"
#include "zef/client/hd/esrgan.hpp"
#include "zef/engine/gpu/shader_library.hpp"

namespace zef::client::hd::esrgan {
namespace {

namespace gpu = engine::gpu;

constexpr std::uint32_t kTileFloats = 2592;
// The dispatch counts assume that a conv workgroup covers 16 by 16 texels and a shuffle workgroup
// 8 by 8; a width of 130 takes 9 conv groups, the last partly outside the image.
constexpr std::uint32_t kConvTile = 16;
constexpr std::uint32_t kShuffleTile = 8;
// Twelve 32-bit words for a conv dispatch and eight for the shuffle, matching the u32_bytes<12>
// and u32_bytes<8> calls in upscale. A changed field count has to be changed here and in the
// shader too.
constexpr std::uint64_t kConvParamBytes = 48;
constexpr std::uint64_t kShuffleParamBytes = 32;
constexpr std::uint64_t kParamAlignment = 16;
constexpr std::uint64_t kMaxBatchBytes = 268'435'456;
constexpr std::uint64_t kMaxBatchTexels = 2'097'152;
constexpr std::uint64_t kMaxBatchImages = 4096;

// The multiple must not be zero. A value already on a multiple stays as it is: 48 with 16 gives
// 48, and 48 with 256 gives 256.
std::uint64_t round_up(std::uint64_t value, std::uint64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// Counts the tiles needed to cover a length, so 17 texels with a divisor of 16 take 2.
std::uint32_t ceil_div(std::uint32_t value, std::uint32_t divisor) {
  return (value + divisor - 1) / divisor;
}

std::string text_of(const gpu::GpuError& error) {
  return error.display();
}

// Copies the words in host byte order, without any conversion.
template <std::size_t N>
std::array<std::uint8_t, N * 4> u32_bytes(const std::array<std::uint32_t, N>& values) {
  std::array<std::uint8_t, N * 4> bytes{};
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

}  // namespace

struct Upscaler::State {
  // Declared first so that it is destroyed last: members go in reverse order, and the buffers,
  // layouts and pipelines below were made by this device.
  std::unique_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Buffer> params;
  std::shared_ptr<gpu::Buffer> blocks;
  std::shared_ptr<gpu::BindGroupLayout> conv_layout;
  std::shared_ptr<gpu::BindGroupLayout> shuffle_layout;
  std::shared_ptr<gpu::ComputePipeline> conv;
  std::shared_ptr<gpu::ComputePipeline> shuffle;
};

// Defined after State, since destroying the object needs State to be a complete type.
Upscaler::~Upscaler() = default;

std::uint64_t block_stride(std::uint64_t min_uniform_offset_alignment) {
  // An alignment reported as 0 counts as 1, which keeps round_up from dividing by zero. The result
  // is at least kBlockBytes, so a whole block fits in one stride.
  return round_up(kBlockBytes, std::max<std::uint64_t>(min_uniform_offset_alignment, 1));
}

std::expected<void, std::string> check_limits(const gpu::Limits& limits) {
  if (limits.max_uniform_buffer_binding_size < kBlockBytes) {
    return std::unexpected(fmt::format(
        "the GPU binds uniform buffers of at most {} bytes; the HD texture upscaler needs {}",
        limits.max_uniform_buffer_binding_size, kBlockBytes));
  }
  // The requirement is 2592 floats, or 10,368 bytes.
  if (limits.max_compute_shared_memory < kTileFloats * sizeof(float)) {
    return std::unexpected(fmt::format(
        "the GPU gives compute shaders {} bytes of shared memory; the HD texture upscaler needs {}",
        limits.max_compute_shared_memory, kTileFloats * sizeof(float)));
  }
  return {};
}

// Lays the weights out twice: as one float array for the storage buffer, and as padded blocks of
// kGroupOutputs outputs for the uniform binding. The stride must be at least the bytes of one
// group's weights, in * 9 * kGroupOutputs floats, because the copy below does not check it.
GpuParameters gpu_parameters(const Weights& weights, std::uint64_t stride) {
  GpuParameters out;
  const std::vector<float>& w = weights.params;
  for (const LayerDesc& layer : weights.layers) {
    const std::uint32_t in = layer.input_channels;
    const std::uint32_t outs = layer.output_channels;
    // Zero padding starts each layer on a multiple of kGroupOutputs. The offsets in desc are
    // rewritten to point into this padded array and no longer fit weights.params.
    out.params.resize(round_up(out.params.size(), kGroupOutputs), 0.0f);
    GpuLayer gpu_layer;
    gpu_layer.desc = layer;
    gpu_layer.desc.weight_offset = static_cast<std::uint32_t>(out.params.size());
    const auto weight = [&](std::uint32_t o, std::uint32_t c, std::uint32_t k) {
      // The source order is output, input, kernel cell. With 3 inputs, output 1, input 2, cell 4
      // lies at (1 * 3 + 2) * 9 + 4 = 49 from the layer's start.
      return w[layer.weight_offset + (std::size_t{o} * in + c) * 9 + k];
    };
    for (std::uint32_t c = 0; c < in; ++c) {
      for (std::uint32_t k = 0; k < 9; ++k) {
        // Here the output index runs fastest, so the same weight lands at (2 * 9 + 4) * outs + 1
        // from the layer's new start, and neighbouring outputs sit side by side.
        for (std::uint32_t o = 0; o < outs; ++o) out.params.push_back(weight(o, c, k));
      }
    }
    gpu_layer.desc.bias_offset = static_cast<std::uint32_t>(out.params.size());
    out.params.insert(out.params.end(), w.begin() + layer.bias_offset,
                      w.begin() + layer.bias_offset + outs);
    // Set even for a layer without slopes, where it marks the end of the biases; upscale passes
    // kNoPrelu in its place.
    gpu_layer.desc.slope_offset = static_cast<std::uint32_t>(out.params.size());
    if (layer.has_prelu != 0) {
      out.params.insert(out.params.end(), w.begin() + layer.slope_offset,
                        w.begin() + layer.slope_offset + kFeatures);
    }
    // The output count has to be a multiple of kGroupOutputs, as a remainder would get no block.
    for (std::uint32_t g = 0; g < outs / kGroupOutputs; ++g) {
      const std::uint64_t at = out.blocks.size();
      gpu_layer.block_offsets.push_back(at);
      // Growing by whole strides keeps every block offset a multiple of the stride. A layer with
      // few inputs fills only the front of its block and the rest stays zero.
      out.blocks.resize(at + stride, 0);
      std::vector<float> block;
      block.reserve(std::size_t{in} * 9 * kGroupOutputs);
      for (std::uint32_t c = 0; c < in; ++c) {
        for (std::uint32_t k = 0; k < 9; ++k) {
          for (std::uint32_t m = 0; m < kGroupOutputs; ++m) {
            block.push_back(weight(g * kGroupOutputs + m, c, k));
          }
        }
      }
      std::memcpy(out.blocks.data() + at, block.data(), block.size() * sizeof(float));
    }
    out.layers.push_back(std::move(gpu_layer));
  }
  return out;
}

// Returns either a complete upscaler or the text of the first error. Whatever was created before a
// failure is released by its smart pointer on the early return.
std::expected<std::unique_ptr<Upscaler>, std::string> Upscaler::create(
    const Weights& weights, const UpscalerOptions& options) {
  gpu::DeviceDesc desc;
  desc.label = "zef hd textures";
  desc.validation = options.validation;
  desc.on_message = options.on_message;
  auto device = gpu::create_device(desc);
  if (!device) return std::unexpected(text_of(device.error()));
  const gpu::Limits& limits = (*device)->limits();
  // Checked before anything is uploaded, so that an unsuitable GPU yields a readable message.
  if (auto fits = check_limits(limits); !fits) return std::unexpected(fits.error());

  std::unique_ptr<Upscaler> upscaler(new Upscaler());
  auto state = std::make_unique<State>();
  // Moving the pointer leaves the Device object in place, so limits can still be used below.
  state->device = std::move(*device);
  gpu::Device& dev = *state->device;
  // The least common multiple satisfies both alignments at once: 64 and 96 give 192. Zeros become
  // 1 first, since lcm with 0 is 0.
  upscaler->block_stride_ = esrgan::block_stride(
      std::lcm(std::max<std::uint64_t>(limits.min_uniform_buffer_offset_alignment, 1),
               std::max<std::uint64_t>(options.block_alignment, 1)));
  // A feature buffer must be allowed both to exist and to be bound whole, hence the smaller limit.
  upscaler->buffer_limit_ =
      std::min(limits.max_storage_buffer_binding_size, limits.max_buffer_size);
  const gpu::AdapterInfo& adapter = dev.adapter();
  upscaler->adapter_text_ =
      fmt::format("{} ({}, {})", adapter.name, adapter.backend, adapter.driver);

  // Needs block_stride_ from above, because the block offsets are computed from it.
  GpuParameters parameters = gpu_parameters(weights, upscaler->block_stride_);
  upscaler->layers_ = std::move(parameters.layers);
  std::vector<std::uint8_t> param_bytes(parameters.params.size() * sizeof(float));
  std::memcpy(param_bytes.data(), parameters.params.data(), param_bytes.size());
  auto params = dev.create_buffer({"srvgg weights", param_bytes.size(), gpu::BufferUsage::Storage},
                                  param_bytes);
  if (!params) return std::unexpected(text_of(params.error()));
  state->params = std::move(*params);
  auto blocks = dev.create_buffer(
      {"srvgg weight blocks", parameters.blocks.size(), gpu::BufferUsage::Uniform},
      parameters.blocks);
  if (!blocks) return std::unexpected(text_of(blocks.error()));
  state->blocks = std::move(*blocks);

  using gpu::BindingKind;
  constexpr auto kCompute = gpu::ShaderStages::Compute;
  // The slots must match the entries that upscale binds: dispatch parameters, weights, source,
  // destination, and the weight block. Slot 4 is dynamic and takes its offset when the group is
  // set, which is why blocks sit on an aligned stride.
  auto conv_layout =
      dev.create_bind_group_layout({"srvgg conv",
                                    {{0, BindingKind::UniformBuffer, kCompute},
                                     {1, BindingKind::ReadOnlyStorageBuffer, kCompute},
                                     {2, BindingKind::ReadOnlyStorageBuffer, kCompute},
                                     {3, BindingKind::StorageBuffer, kCompute},
                                     {4, BindingKind::DynamicUniformBuffer, kCompute}}});
  if (!conv_layout) return std::unexpected(text_of(conv_layout.error()));
  state->conv_layout = std::move(*conv_layout);
  // Slot 1 receives the last layer's features and slot 2 the original input images.
  auto shuffle_layout =
      dev.create_bind_group_layout({"srvgg shuffle",
                                    {{0, BindingKind::UniformBuffer, kCompute},
                                     {1, BindingKind::ReadOnlyStorageBuffer, kCompute},
                                     {2, BindingKind::ReadOnlyStorageBuffer, kCompute},
                                     {3, BindingKind::StorageBuffer, kCompute}}});
  if (!shuffle_layout) return std::unexpected(text_of(shuffle_layout.error()));
  state->shuffle_layout = std::move(*shuffle_layout);

  gpu::ShaderLibrary library;
  library.add(hd_shaders());
  // Builds a pipeline from an embedded shader and one bind group layout, turning any of the three
  // possible GPU errors into text.
  const auto pipeline = [&](std::string_view name, std::string_view key,
                            const std::shared_ptr<gpu::BindGroupLayout>& layout)
      -> std::expected<std::shared_ptr<gpu::ComputePipeline>, std::string> {
    auto module = library.create_module(dev, key);
    if (!module) return std::unexpected(text_of(module.error()));
    auto pipeline_layout = dev.create_pipeline_layout({std::string(name), {layout}});
    if (!pipeline_layout) return std::unexpected(text_of(pipeline_layout.error()));
    auto made = dev.create_compute_pipeline(
        {std::string(name), std::move(*pipeline_layout), {std::move(*module)}});
    if (!made) return std::unexpected(text_of(made.error()));
    return std::move(*made);
  };
  auto conv = pipeline("conv", "embedded://zef_client/conv.comp", state->conv_layout);
  if (!conv) return std::unexpected(conv.error());
  state->conv = std::move(*conv);
  auto shuffle = pipeline("shuffle", "embedded://zef_client/shuffle.comp", state->shuffle_layout);
  if (!shuffle) return std::unexpected(shuffle.error());
  state->shuffle = std::move(*shuffle);

  upscaler->state_ = std::move(state);
  return upscaler;
}

// Returns one result per image in input order, each with 3 * ow * oh floats, or an error and no
// partial results. It blocks until the GPU has finished.
std::expected<std::vector<std::vector<float>>, std::string> upscale(
    Upscaler& upscaler, std::span<const std::span<const float>> images, std::uint32_t width,
    std::uint32_t height, std::uint32_t padding) {
  std::vector<std::vector<float>> results;
  // An empty batch is a success and touches no GPU object.
  if (images.empty()) return results;
  const std::uint64_t plane = std::uint64_t{width} * height;
  const bool sized = std::ranges::all_of(
      images, [&](std::span<const float> image) { return image.size() == 3 * plane; });
  // Twice the padding must be less than either side, so the sizes computed below stay above zero.
  // This also rejects a zero width or height. The 64-bit product keeps a large padding from
  // wrapping past the test.
  if (!sized || std::uint64_t{padding} * 2 >= width || std::uint64_t{padding} * 2 >= height) {
    return std::unexpected(std::string("network input size"));
  }

  Upscaler::State& state = *upscaler.state_;
  gpu::Device& dev = *state.device;
  const gpu::Limits& limits = dev.limits();
  const std::uint64_t n = images.size();
  const std::uint64_t feature_bytes = n * kFeatures * plane * sizeof(float);
  const std::uint32_t ow = (width - 2 * padding) * kScale;
  const std::uint32_t oh = (height - 2 * padding) * kScale;
  // The conv passes dispatch n groups in depth and the shuffle 3 * n, so testing 3 * n covers
  // both.
  if (feature_bytes > upscaler.buffer_limit() || 3 * n > limits.max_compute_workgroup_count[2] ||
      ceil_div(width, kConvTile) > limits.max_compute_workgroup_count[0] ||
      ceil_div(height, kConvTile) > limits.max_compute_workgroup_count[1] ||
      ceil_div(ow, kShuffleTile) > limits.max_compute_workgroup_count[0] ||
      ceil_div(oh, kShuffleTile) > limits.max_compute_workgroup_count[1]) {
    return std::unexpected(
        fmt::format("a batch of {} images of {}x{} is too large for the GPU", n, width, height));
  }
  const auto fail = [](const gpu::GpuError& error) { return std::unexpected(text_of(error)); };

  // The images are packed back to back without gaps, image i starting at i * 3 * plane floats.
  std::vector<std::uint8_t> input_bytes(n * 3 * plane * sizeof(float));
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::memcpy(input_bytes.data() + i * 3 * plane * sizeof(float), images[i].data(),
                images[i].size_bytes());
  }
  const std::uint64_t out_bytes = n * 3 * std::uint64_t{ow} * oh * sizeof(float);
  auto input = dev.create_buffer({"srvgg input", input_bytes.size(), gpu::BufferUsage::Storage},
                                 input_bytes);
  if (!input) return fail(input.error());
  auto a = dev.create_buffer({"srvgg a", feature_bytes, gpu::BufferUsage::Storage});
  if (!a) return fail(a.error());
  auto b = dev.create_buffer({"srvgg b", feature_bytes, gpu::BufferUsage::Storage});
  if (!b) return fail(b.error());
  auto out = dev.create_buffer({"srvgg out", out_bytes, gpu::BufferUsage::Storage});
  if (!out) return fail(out.error());
  // The shader writes to the storage buffer and the result is copied into this one, which the CPU
  // can map.
  auto read = dev.create_buffer(
      {"srvgg read", out_bytes, gpu::BufferUsage::None, gpu::MemoryKind::Readback});
  if (!read) return fail(read.error());

  // The parameters of every dispatch, each at an offset a uniform binding may start at.
  const std::uint64_t slot = round_up(
      kConvParamBytes, std::max({limits.min_uniform_buffer_offset_alignment, kParamAlignment}));
  // Starts at 1 for the shuffle pass; the loop adds one per weight block.
  std::size_t dispatches = 1;
  for (const GpuLayer& layer : upscaler.layers()) dispatches += layer.block_offsets.size();
  std::vector<std::uint8_t> param_bytes(dispatches * slot);
  std::size_t next_slot = 0;
  // Hands out slots in sequence and returns the byte offset. The buffer is sized for exactly the
  // number of dispatches counted above, so an added call needs a higher count.
  const auto place = [&](std::span<const std::uint8_t> bytes) {
    const std::uint64_t at = next_slot++ * slot;
    std::memcpy(param_bytes.data() + at, bytes.data(), bytes.size());
    return at;
  };
  std::vector<std::uint64_t> conv_slots;
  // Slots are filled layer by layer and block by block, the same order in which the dispatch loop
  // below consumes them through its running index.
  for (const GpuLayer& layer : upscaler.layers()) {
    const LayerDesc& d = layer.desc;
    for (std::size_t g = 0; g < layer.block_offsets.size(); ++g) {
      conv_slots.push_back(place(u32_bytes<12>(
          {static_cast<std::uint32_t>(n), d.input_channels, d.output_channels, height, width,
           d.weight_offset, d.bias_offset, d.has_prelu != 0 ? d.slope_offset : kNoPrelu, 1,
           static_cast<std::uint32_t>(g), 0, 0})));
    }
  }
  const std::uint64_t shuffle_slot =
      place(u32_bytes<8>({static_cast<std::uint32_t>(n), height, width, padding, oh, ow, 0, 0}));
  auto params =
      dev.create_buffer({"srvgg conv", param_bytes.size(), gpu::BufferUsage::Uniform}, param_bytes);
  if (!params) return fail(params.error());

  // Holds the bind groups until the function returns, so on success they outlast the wait for the
  // GPU.
  std::vector<std::shared_ptr<gpu::BindGroup>> groups;
  const auto bind = [&](std::shared_ptr<gpu::BindGroupLayout> layout,
                        std::vector<gpu::BindGroupEntry> entries) {
    return dev.create_bind_group({"srvgg", std::move(layout), std::move(entries)});
  };
  std::size_t dispatch = 0;
  std::shared_ptr<gpu::Buffer> last = *input;
  for (std::size_t l = 0; l < upscaler.layers().size(); ++l) {
    const GpuLayer& layer = upscaler.layers()[l];
    // Layer 0 reads the input and writes a, layer 1 reads a and writes b, layer 2 reads b and
    // writes a. Source and destination are therefore never the same buffer.
    const std::shared_ptr<gpu::Buffer>& source = l == 0 ? *input : (l % 2 == 1 ? *a : *b);
    const std::shared_ptr<gpu::Buffer>& destination = l % 2 == 1 ? *b : *a;
    // One command list per layer, so a layer's writes are submitted ahead of the layer that reads
    // them.
    auto list = dev.begin_commands("srvgg");
    if (!list) return fail(list.error());
    (*list)->set_compute_pipeline(*state.conv);
    for (const std::uint64_t block : layer.block_offsets) {
      auto group = bind(state.conv_layout,
                        {{0, gpu::BufferBinding{*params, conv_slots[dispatch++], kConvParamBytes}},
                         {1, gpu::BufferBinding{state.params}},
                         {2, gpu::BufferBinding{source}},
                         {3, gpu::BufferBinding{destination}},
                         {4, gpu::BufferBinding{state.blocks, 0, kBlockBytes}}});
      if (!group) return fail(group.error());
      const std::uint32_t offsets[] = {static_cast<std::uint32_t>(block)};
      (*list)->set_bind_group(0, **group, offsets);
      (*list)->dispatch(ceil_div(width, kConvTile), ceil_div(height, kConvTile),
                        static_cast<std::uint32_t>(n));
      groups.push_back(std::move(*group));
    }
    if (auto submitted = dev.submit(std::move(*list)); !submitted) return fail(submitted.error());
    // After the loop this is the output of the final layer; with four layers it is b.
    last = destination;
  }

  // The last list shuffles the features into the output and then copies that to the readback
  // buffer.
  auto list = dev.begin_commands("srvgg");
  if (!list) return fail(list.error());
  auto group = bind(state.shuffle_layout,
                    {{0, gpu::BufferBinding{*params, shuffle_slot, kShuffleParamBytes}},
                     {1, gpu::BufferBinding{last}},
                     {2, gpu::BufferBinding{*input}},
                     {3, gpu::BufferBinding{*out}}});
  if (!group) return fail(group.error());
  (*list)->set_compute_pipeline(*state.shuffle);
  (*list)->set_bind_group(0, **group);
  (*list)->dispatch(ceil_div(ow, kShuffleTile), ceil_div(oh, kShuffleTile),
                    static_cast<std::uint32_t>(3 * n));
  (*list)->copy_buffer(**out, 0, **read, 0, out_bytes);
  auto submitted = dev.submit(std::move(*list));
  if (!submitted) return fail(submitted.error());
  // The mapped bytes below hold the result only after this wait.
  if (auto waited = dev.wait(*submitted); !waited) return fail(waited.error());

  const std::span<const std::uint8_t> mapped = (*read)->mapped();
  const std::uint64_t each = 3 * std::uint64_t{ow} * oh;
  results.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    results[i].resize(each);
    std::memcpy(results[i].data(), mapped.data() + i * each * sizeof(float), each * sizeof(float));
  }
  return results;
}

// Takes the smaller of a memory bound and a texel bound, caps it at 4096 and returns at least 1.
// For 512x512 the texel bound is 2,097,152 / 262,144 = 8. A single image that exceeds the bounds
// still gives 1, and upscale then decides whether the GPU can take it.
std::uint32_t batch_size(std::uint64_t buffer_limit, std::uint64_t width, std::uint64_t height) {
  const std::uint64_t limit = std::min(buffer_limit, kMaxBatchBytes);
  const std::uint64_t texels = width * height;
  // Sizes one feature buffer's share per image, the same product that upscale checks against the
  // buffer limit. Zero texels count as 1 to avoid a division by zero.
  const std::uint64_t per_image = texels == 0 ? 1 : texels * kFeatures * sizeof(float);
  const std::uint64_t by_memory = per_image > limit ? 0 : limit / per_image;
  const std::uint64_t by_texels =
      texels > kMaxBatchTexels ? 0 : kMaxBatchTexels / (texels == 0 ? 1 : texels);
  const std::uint64_t count = std::min(by_memory, by_texels);
  return count == 0 ? 1 : static_cast<std::uint32_t>(std::min(count, kMaxBatchImages));
}

}  // namespace zef::client::hd::esrgan
