// The HD texture upscaler: a compact super-resolution network (3 x 3
// convolutions with PReLU, a last convolution to 48 channels, a pixel shuffle
// by 4 and the nearest-upsampled input added back) run on its own GPU device.
//
// Weights document "ZEFSRVGG", little-endian: magic, then u32 version (1),
// conv count c (1..64 middle 64 -> 64 convolutions), feature count (64) and
// scale (4), then f32 parameters of c + 2 layers, each its weights
// [out][in][ky][kx], its biases and, except the last, 64 PReLU slopes.
// Bytes after the last whole float are ignored.
//
// On the GPU the biases and slopes sit in a storage buffer, the weights in
// uniform blocks of 36864 bytes, one per group of 16 output channels
// ([input][tap][4 vectors of 4 outputs]). A batch is n equal-sized images of
// planar float RGB; every layer is one submission, the shuffle crops the
// padding and the result is read back as planar RGB of 4 (w - 2p) x
// 4 (h - 2p) per image.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/engine/gpu/device.hpp"

namespace zef::client::hd::esrgan {

inline constexpr std::uint32_t kFeatures = 64;
inline constexpr std::uint32_t kScale = 4;
inline constexpr std::uint32_t kLastChannels = 48;
inline constexpr std::uint32_t kGroupOutputs = 16;
// 64 inputs x 9 taps x 16 outputs, as four-float vectors.
inline constexpr std::uint64_t kBlockBytes = 36864;
inline constexpr std::uint32_t kNoPrelu = 0xFFFF'FFFFU;

struct LayerDesc {
  std::uint32_t has_prelu = 0;
  std::uint32_t slope_offset = 0;
  std::uint32_t weight_offset = 0;
  std::uint32_t bias_offset = 0;
  std::uint32_t input_channels = 0;
  std::uint32_t output_channels = 0;

  bool operator==(const LayerDesc&) const = default;
};

struct Weights {
  std::vector<float> params{};
  std::vector<LayerDesc> layers{};
  std::uint32_t conv_count = 0;
};

// The document's parameters and layer table, or the reason it is refused.
std::expected<Weights, std::string> read_weights(std::span<const std::uint8_t> bytes);

// The weights document built into the program.
std::span<const std::uint8_t> builtin_weights();

// The convolution compute shader (GLSL) with its generated accumulator code.
std::string conv_shader_source();

// 36864 rounded up to a multiple of the alignment (1 when 0).
std::uint64_t block_stride(std::uint64_t min_uniform_offset_alignment);

// Why a device with these limits cannot run the network, if it cannot.
std::expected<void, std::string> check_limits(const engine::gpu::Limits& limits);

// A layer as the GPU reads it: offsets into the GPU parameter buffer and the
// byte offsets of its weight blocks, one per group of 16 outputs.
struct GpuLayer {
  LayerDesc desc{};
  std::vector<std::uint64_t> block_offsets{};
};

struct GpuParameters {
  std::vector<float> params{};
  std::vector<GpuLayer> layers{};
  std::vector<std::uint8_t> blocks{};
};

// The parameter buffer and weight blocks of the weights, blocks `stride`
// bytes apart.
GpuParameters gpu_parameters(const Weights& weights, std::uint64_t stride);

struct UpscalerOptions {
  // Tests: the validation layer, its messages to on_message.
  bool validation = false;
  std::function<void(engine::gpu::MessageSeverity, std::string_view)> on_message{};
  // Tests: weight blocks also placed at multiples of this.
  std::uint64_t block_alignment = 1;
};

class Upscaler {
 public:
  // The device "zef hd textures", the network's buffers and pipelines; fails
  // with the GPU layer's error or when the device cannot hold a weight block.
  static std::expected<std::unique_ptr<Upscaler>, std::string> create(
      const Weights& weights, const UpscalerOptions& options = {});
  ~Upscaler();
  Upscaler(const Upscaler&) = delete;
  Upscaler& operator=(const Upscaler&) = delete;

  // "{name} ({backend}, {driver})".
  const std::string& adapter_text() const { return adapter_text_; }
  // The largest storage buffer a batch may use, in bytes.
  std::uint64_t buffer_limit() const { return buffer_limit_; }
  std::uint64_t block_stride() const { return block_stride_; }
  const std::vector<GpuLayer>& layers() const { return layers_; }

  struct State;

 private:
  Upscaler() = default;
  friend std::expected<std::vector<std::vector<float>>, std::string> upscale(
      Upscaler&, std::span<const std::span<const float>>, std::uint32_t, std::uint32_t,
      std::uint32_t);

  std::string adapter_text_;
  std::uint64_t buffer_limit_ = 0;
  std::uint64_t block_stride_ = 0;
  std::vector<GpuLayer> layers_;
  std::unique_ptr<State> state_;
};

// n images of planar RGB, 3 w h floats each, padded by p on every side
// (2p below w and h), to n images of planar RGB of 4 (w - 2p) x 4 (h - 2p)
// values in 0..1. Blocks until the result is read back.
std::expected<std::vector<std::vector<float>>, std::string> upscale(
    Upscaler& upscaler, std::span<const std::span<const float>> images, std::uint32_t width,
    std::uint32_t height, std::uint32_t padding);

// Images of a padded width x height per batch, never 0: bounded by the
// feature map's bytes within the buffer limit (at most 256 MiB), by
// 2,097,152 texels and by 4096 images.
std::uint32_t batch_size(std::uint64_t buffer_limit, std::uint64_t width, std::uint64_t height);
inline std::uint32_t batch_size(const Upscaler& upscaler, std::uint64_t width,
                                std::uint64_t height) {
  return batch_size(upscaler.buffer_limit(), width, height);
}

}  // namespace zef::client::hd::esrgan
