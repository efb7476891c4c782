/*
 * Parses a ZEFSRVGG weights file into a layer list and one float array. The header fixes the
 * network's shape, from which read_weights computes every layer's offsets; the float count must
 * then match that shape exactly. Failures come back as text.
 */
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "zef/client/hd/esrgan.hpp"

namespace zef::client::hd::esrgan {
namespace {

constexpr std::string_view kMagic = "ZEFSRVGG";
constexpr std::size_t kHeaderBytes = 24;
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kMaxConvCount = 64;

// Reads little-endian regardless of the host. The caller must ensure that four bytes exist at the
// position.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

std::expected<Weights, std::string> read_weights(std::span<const std::uint8_t> bytes) {
  // The size test comes first, so neither memcmp nor the header reads can run past the end.
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) {
    return std::unexpected(std::string("not a ZEFSRVGG weights file"));
  }
  const std::uint32_t version = u32_at(bytes, 8);
  const std::uint32_t conv_count = u32_at(bytes, 12);
  const std::uint32_t features = u32_at(bytes, 16);
  const std::uint32_t scale = u32_at(bytes, 20);
  if (version != kVersion || features != kFeatures || scale != kScale || conv_count < 1 ||
      conv_count > kMaxConvCount) {
    return std::unexpected(
        fmt::format("ZEFSRVGG v{} conv {} feat {} scale {}", version, conv_count, features, scale));
  }

  Weights weights;
  weights.conv_count = conv_count;
  std::uint32_t offset = 0;
  // Layers lie in sequence as weights, biases, then slopes. The first has 3 * F * 9 weights, F
  // biases and F slopes for F = kFeatures, so the second starts at 29 * F.
  const auto add_layer = [&](std::uint32_t in, std::uint32_t out, bool prelu) {
    LayerDesc layer;
    layer.has_prelu = prelu ? 1 : 0;
    layer.weight_offset = offset;
    layer.bias_offset = offset + in * out * 9;
    layer.slope_offset = layer.bias_offset + out;
    layer.input_channels = in;
    layer.output_channels = out;
    offset = layer.slope_offset + (prelu ? kFeatures : 0);
    weights.layers.push_back(layer);
  };
  add_layer(3, kFeatures, true);
  for (std::uint32_t i = 0; i < conv_count; ++i) add_layer(kFeatures, kFeatures, true);
  add_layer(kFeatures, kLastChannels, false);

  const std::size_t count = (bytes.size() - kHeaderBytes) / 4;
  // Checked before the floats are read, so layer offsets stay inside params.
  if (count != offset) {
    return std::unexpected(fmt::format("ZEFSRVGG holds {} floats, the network {}", count, offset));
  }
  weights.params.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    weights.params[i] = std::bit_cast<float>(u32_at(bytes, kHeaderBytes + i * 4));
  }
  return weights;
}

}  // namespace zef::client::hd::esrgan
