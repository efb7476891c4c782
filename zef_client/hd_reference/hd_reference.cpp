/*
 * Computes the network's result on the CPU with plain loops, and writes the weights documents that
 * tests feed to the reader. For each image, upscale() passes the whole padded picture through
 * convolve() once per layer, then rearranges the last layer's 48 channels into 4 x 4 blocks, adds
 * the input pixel and clamps. The order of the float additions is part of the result: changing it
 * changes the rounding and so the distance to the GPU.
 */
#include "hd_reference.hpp"

#include <algorithm>
#include <bit>

#include "zef/base/fault.hpp"

namespace zef::client::hd::reference {
namespace {

// Output channels are summed in groups of this many, side by side, so that
// the compiler can vectorise the innermost loop; each value still sums its
// terms in the shaders' order.
constexpr std::uint32_t kGroup = 16;

// One 3 x 3 convolution with zero padding over `in` planes of w x h.
std::vector<float> convolve(const esrgan::Weights& weights, const esrgan::LayerDesc& layer,
                            std::span<const float> in, std::uint32_t w, std::uint32_t h) {
  // The inner loop always handles 16 channels at once and would run past the end of `sums` and
  // `taps` for any other count; layers of 64 and 48 outputs fit.
  ZEF_ASSERT(layer.output_channels % kGroup == 0, "output channels in whole groups");
  const std::size_t plane = std::size_t{w} * h;
  const std::uint32_t outputs = layer.output_channels;
  std::vector<float> out(plane * outputs);
  // Sums per pixel, the output channels of a pixel side by side.
  std::vector<float> sums(plane * outputs, 0.0f);
  std::vector<float> taps(outputs);
  const float* params = weights.params.data();
  for (std::uint32_t c = 0; c < layer.input_channels; ++c) {
    const float* source = in.data() + c * plane;
    for (std::uint32_t k = 0; k < 9; ++k) {
      for (std::uint32_t o = 0; o < outputs; ++o) {
        // Weights are stored by output, then input, then tap. Gathering one tap for all outputs
        // puts the factors side by side for the inner loop.
        taps[o] = params[layer.weight_offset + (std::size_t{o} * layer.input_channels + c) * 9 + k];
      }
      const int dy = static_cast<int>(k / 3) - 1;
      const int dx = static_cast<int>(k % 3) - 1;
      // Taps outside the image read zero and add nothing.
      const std::uint32_t x_begin = dx < 0 ? 1 : 0;
      // Keeps x + dx inside the row. At x = 0 with dx = -1 the unsigned index would wrap round, so
      // the loop starts at 1; with dx = 1 it stops one column early.
      const std::uint32_t x_end = dx > 0 ? w - 1 : w;
      for (std::uint32_t y = 0; y < h; ++y) {
        const int sy = static_cast<int>(y) + dy;
        if (sy < 0 || sy >= static_cast<int>(h)) continue;
        const float* from = source + static_cast<std::size_t>(sy) * w;
        for (std::uint32_t x = x_begin; x < x_end; ++x) {
          const float value = from[x + dx];
          float* sum = sums.data() + (std::size_t{y} * w + x) * outputs;
          for (std::uint32_t g = 0; g < outputs; g += kGroup) {
            for (std::uint32_t j = 0; j < kGroup; ++j) sum[g + j] += taps[g + j] * value;
          }
        }
      }
    }
  }
  for (std::uint32_t o = 0; o < outputs; ++o) {
    const float bias = params[layer.bias_offset + o];
    float* target = out.data() + o * plane;
    for (std::size_t i = 0; i < plane; ++i) {
      float v = sums[i * outputs + o] + bias;
      // Slopes are read only for layers that have them; the last layer stores none.
      if (layer.has_prelu != 0 && v < 0.0f) v = params[layer.slope_offset + o] * v;
      target[i] = v;
    }
  }
  return out;
}

}  // namespace

// Both sides must be greater than 2 * padding, since the output size is an unsigned difference.
std::vector<std::vector<float>> upscale(const esrgan::Weights& weights,
                                        std::span<const std::span<const float>> images,
                                        std::uint32_t width, std::uint32_t height,
                                        std::uint32_t padding) {
  const std::size_t plane = std::size_t{width} * height;
  const std::uint32_t ow = (width - 2 * padding) * 4;
  const std::uint32_t oh = (height - 2 * padding) * 4;
  std::vector<std::vector<float>> results;
  for (const std::span<const float> image : images) {
    // A copy, because each layer replaces `features` while the untouched input is still needed for
    // the final sum.
    std::vector<float> features(image.begin(), image.end());
    for (const esrgan::LayerDesc& layer : weights.layers) {
      features = convolve(weights, layer, features, width, height);
    }
    std::vector<float> out(std::size_t{3} * ow * oh);
    for (std::uint32_t c = 0; c < 3; ++c) {
      for (std::uint32_t y = 0; y < oh; ++y) {
        for (std::uint32_t x = 0; x < ow; ++x) {
          const std::uint32_t py = y + 4 * padding;
          const std::uint32_t px = x + 4 * padding;
          const std::size_t at = std::size_t{py / 4} * width + px / 4;
          // For padding 1, c = 1, x = 5, y = 2: px = 9 and py = 6, so source pixel (2, 1) and
          // channel 16 + 4 * 2 + 1 = 25.
          const std::uint32_t channel = 16 * c + 4 * (py % 4) + px % 4;
          const float v = features[channel * plane + at] + image[c * plane + at];
          out[(std::size_t{c} * oh + y) * ow + x] = std::clamp(v, 0.0f, 1.0f);
        }
      }
    }
    results.push_back(std::move(out));
  }
  return results;
}

std::size_t parameter_count(std::uint32_t conv_count) {
  // First layer: 3 * 64 * 9 weights, 64 biases, 64 slopes = 1856. Each middle one: 64 * 64 * 9 +
  // 128 = 36992. Last: 64 * 48 * 9 + 48 = 27696, without slopes.
  return 1856 + std::size_t{36992} * conv_count + 27696;
}

std::vector<std::uint8_t> weights_document(std::uint32_t conv_count,
                                           std::span<const float> params) {
  std::vector<std::uint8_t> bytes{'Z', 'E', 'F', 'S', 'R', 'V', 'G', 'G'};
  const auto u32 = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      // Lowest byte first on any host: 64 becomes 64, 0, 0, 0.
      bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  u32(1);
  u32(conv_count);
  u32(64);
  u32(4);
  // Floats are written as their bit patterns, so reading them back loses nothing. Callers pass
  // parameter_count(conv_count) values.
  for (const float value : params) u32(std::bit_cast<std::uint32_t>(value));
  return bytes;
}

}  // namespace zef::client::hd::reference
