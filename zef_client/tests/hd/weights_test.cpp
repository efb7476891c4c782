/*
 * Checks how a ZEFSRVGG weights document is read and how its contents are prepared for the GPU.
 * read_weights turns the bytes into one flat float array plus a descriptor of offsets for each
 * layer, and gpu_parameters takes that result and regroups it into aligned blocks. Small documents
 * with a conv count of 1 serve most tests, some with each parameter set to its own index so that a
 * misplaced value shows up. Two full-size documents, device limits, batch sizes and the generated
 * shader text are checked as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "hd_reference.hpp"
#include "zef/client/hd/esrgan.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::hd::esrgan {
namespace {

using reference::parameter_count;
using reference::weights_document;

// Overwrites the four 32-bit fields that follow the 8-byte signature. The document carries no
// parameters, so a header complaint must come before the float count is looked at.
std::vector<std::uint8_t> header(std::uint32_t version, std::uint32_t conv, std::uint32_t features,
                                 std::uint32_t scale) {
  std::vector<std::uint8_t> bytes = weights_document(1, {});
  const std::uint32_t fields[] = {version, conv, features, scale};
  std::memcpy(bytes.data() + 8, fields, sizeof fields);
  return bytes;
}

TEST(Weights, RefusesShortOrForeignDocuments) {
  std::vector<std::uint8_t> bytes = weights_document(1, {});
  // One byte short of the 24-byte header: 8 for the signature and 4 for each of the four fields.
  bytes.resize(23);
  EXPECT_EQ(read_weights(bytes).error(), "not a ZEFSRVGG weights file");
  bytes = weights_document(1, std::vector<float>(parameter_count(1)));
  // Changes the last signature byte in an otherwise complete document, leaving the signature as
  // the one reason to refuse it.
  bytes[7] = 'H';
  EXPECT_EQ(read_weights(bytes).error(), "not a ZEFSRVGG weights file");
}

TEST(Weights, RefusesOtherHeaders) {
  struct Case {
    std::uint32_t version, conv, features, scale;
    const char* error;
  };
  // Each row spoils one field. Conv counts 0 and 65 lie outside the accepted range, while 1 and 32
  // are read successfully further down. The message repeats all four fields, not just the wrong
  // one.
  const Case cases[] = {
      {2, 1, 64, 4, "ZEFSRVGG v2 conv 1 feat 64 scale 4"},
      {1, 1, 32, 4, "ZEFSRVGG v1 conv 1 feat 32 scale 4"},
      {1, 1, 64, 2, "ZEFSRVGG v1 conv 1 feat 64 scale 2"},
      {1, 0, 64, 4, "ZEFSRVGG v1 conv 0 feat 64 scale 4"},
      {1, 65, 64, 4, "ZEFSRVGG v1 conv 65 feat 64 scale 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_weights(header(c.version, c.conv, c.features, c.scale)).error(), c.error);
  }
}

TEST(Weights, CountsWholeFloatsOnly) {
  std::vector<std::uint8_t> exact = weights_document(1, std::vector<float>(parameter_count(1)));
  auto short_one = exact;
  // Four bytes are one float, so the count is off by exactly one in either direction.
  short_one.resize(exact.size() - 4);
  EXPECT_EQ(read_weights(short_one).error(), "ZEFSRVGG holds 66543 floats, the network 66544");
  auto long_one = exact;
  long_one.resize(exact.size() + 4);
  EXPECT_EQ(read_weights(long_one).error(), "ZEFSRVGG holds 66545 floats, the network 66544");
  // One to three spare bytes do not make a float. The count rounds down to the right number and
  // the document is accepted.
  for (std::size_t extra = 1; extra <= 3; ++extra) {
    auto trailing = exact;
    trailing.resize(exact.size() + extra, 0xAB);
    EXPECT_TRUE(read_weights(trailing)) << extra;
  }
}

TEST(Weights, LaysOutTheLayersOfConvCountOne) {
  std::vector<float> params(parameter_count(1));
  ASSERT_EQ(params.size(), 66544U);
  // Every parameter equals its index, so comparing values compares positions. The indices stay
  // well below 2^24 and are exact as floats.
  for (std::size_t i = 0; i < params.size(); ++i) params[i] = static_cast<float>(i);
  const auto weights = read_weights(weights_document(1, params));
  // Each layer stores weights, then biases, then slopes. The first has 3 x 64 x 9 = 1728 weights,
  // biases up to 1792 and slopes up to 1856, where the next layer begins. The last has no slopes,
  // and its slope offset is simply the end of the array, 66544.
  ASSERT_TRUE(weights) << weights.error();
  EXPECT_EQ(weights->conv_count, 1U);
  EXPECT_EQ(weights->params, params);
  // has PReLU, slope, weight and bias offsets, inputs, outputs.
  EXPECT_THAT(weights->layers, ::testing::ElementsAre(LayerDesc{1, 1792, 0, 1728, 3, 64},
                                                      LayerDesc{1, 38784, 1856, 38720, 64, 64},
                                                      LayerDesc{0, 66544, 38848, 66496, 64, 48}));
}

TEST(Weights, BuiltInDocumentHasTheFullShape) {
  const auto bytes = builtin_weights();
  // 24 header bytes plus 4 x 1213296 floats: 1856 for the first layer, 32 x 36992 for the middle
  // ones and 27696 for the last.
  ASSERT_EQ(bytes.size(), 4'853'208U);
  const auto weights = read_weights(bytes);
  ASSERT_TRUE(weights) << weights.error();
  EXPECT_EQ(weights->conv_count, 32U);
  // The conv count covers the middle layers only; the first and last add two.
  EXPECT_EQ(weights->layers.size(), 34U);
}

TEST(Weights, StandInDocumentIsBilinear) {
  const std::vector<std::uint8_t> bytes = testkit::read_file(ZEF_HD_STANDIN_WEIGHTS);
  ASSERT_EQ(bytes.size(), 4'853'208U);
  const auto weights = read_weights(bytes);
  ASSERT_TRUE(weights) << weights.error();
  EXPECT_EQ(weights->conv_count, 32U);
  ASSERT_EQ(weights->layers.size(), 34U);
  // Pass-through layers: centre tap 1 for colour channels, slopes 1.
  const LayerDesc& middle = weights->layers[5];
  const auto weight = [&](const LayerDesc& layer, std::uint32_t o, std::uint32_t i,
                          std::uint32_t k) {
    // Weights run by output, then input, then the nine taps of a 3 x 3 kernel row by row, which
    // makes tap 4 the centre.
    return weights->params[layer.weight_offset + (o * layer.input_channels + i) * 9 + k];
  };
  EXPECT_EQ(weight(middle, 2, 2, 4), 1.0f);
  EXPECT_EQ(weight(middle, 2, 2, 3), 0.0f);
  // Channel 3 is past the three colour channels, so nothing passes through it.
  EXPECT_EQ(weight(middle, 3, 3, 4), 0.0f);
  // A slope of 1 makes PReLU the identity for negative values too.
  EXPECT_EQ(weights->params[middle.slope_offset + 7], 1.0f);
  // Last layer: every sub-pixel's taps sum to 0 (bilinear weights minus the
  // centre), and sub-pixel (0, 0) of green leans up and left.
  const LayerDesc& last = weights->layers.back();
  // The 48 outputs are 16 sub-pixels for each of three colours, so o / 16 is the colour and output
  // 16 is the first sub-pixel of green.
  for (std::uint32_t o = 0; o < 48; ++o) {
    float sum = 0.0f;
    for (std::uint32_t k = 0; k < 9; ++k) sum += weight(last, o, o / 16, k);
    EXPECT_NEAR(sum, 0.0f, 1e-6f) << o;
  }
  // The first sub-pixel's centre lies 0.375 of a texel up and left of the source centre, giving
  // weights 0.375 and 0.625 along each axis. These products are exact in binary, so plain equality
  // works.
  EXPECT_EQ(weight(last, 16, 1, 0), 0.375f * 0.375f);
  EXPECT_EQ(weight(last, 16, 1, 4), 0.625f * 0.625f - 1.0f);
  EXPECT_EQ(weight(last, 16, 1, 8), 0.0f);
}

TEST(Weights, BlockStrideFollowsTheUniformAlignment) {
  // A block is 64 inputs x 9 taps x 16 outputs x 4 bytes = 36864. Alignment 0 adds nothing, 256
  // already divides it, and 10000 rounds it up to 40000.
  EXPECT_EQ(block_stride(0), 36864U);
  EXPECT_EQ(block_stride(256), 36864U);
  EXPECT_EQ(block_stride(10000), 40000U);
}

TEST(Weights, DevicesWithoutRoomForABlockAreRefused) {
  engine::gpu::Limits limits;
  limits.max_uniform_buffer_binding_size = 65536;
  limits.max_compute_shared_memory = 32768;
  EXPECT_TRUE(check_limits(limits));
  // One byte below a block's size, the tightest failing value.
  limits.max_uniform_buffer_binding_size = 36863;
  EXPECT_EQ(check_limits(limits).error(),
            "the GPU binds uniform buffers of at most 36863 bytes; the HD texture upscaler "
            "needs 36864");
}

TEST(Weights, GpuLayoutReordersWeightsIntoBlocks) {
  std::vector<float> params(parameter_count(1));
  for (std::size_t i = 0; i < params.size(); ++i) params[i] = static_cast<float>(i);
  const auto weights = read_weights(weights_document(1, params));
  ASSERT_TRUE(weights);
  // A stride larger than the block's 36864 bytes leaves a gap, so the test can tell the padding
  // from the data.
  const GpuParameters gpu = gpu_parameters(*weights, 40000);
  ASSERT_EQ(gpu.layers.size(), 3U);
  // 4 + 4 + 3 blocks, 40000 bytes apart.
  EXPECT_EQ(gpu.blocks.size(), 11U * 40000);
  // Outputs go into blocks of 16, so the layers take 64 / 16, 64 / 16 and 48 / 16 blocks. The
  // third layer starts after eight of them, at 8 x 40000.
  EXPECT_THAT(gpu.layers[2].block_offsets, ::testing::ElementsAre(320000, 360000, 400000));
  for (const GpuLayer& layer : gpu.layers) EXPECT_EQ(layer.desc.weight_offset % 16, 0U);

  // Layer 1, output 21 (group 1, vector 1, component 1), input 5, tap 7.
  const LayerDesc& source = weights->layers[1];
  const GpuLayer& layer = gpu.layers[1];
  // The document's order has the tap varying fastest. The GPU array puts the output fastest
  // instead, so the same weight moves to (input * 9 + tap) * 64 + output.
  const float expected = params[source.weight_offset + (21 * 64 + 5) * 9 + 7];
  EXPECT_EQ(gpu.params[layer.desc.weight_offset + (5 * 9 + 7) * 64 + 21], expected);
  float in_block = 0.0f;
  // Output 21 is number 5 of block 1, hence vector 1, component 1. Its byte offset within the
  // block is ((52 * 4 + 1) * 4 + 1) * 4 = 3348. The blocks are raw bytes, so the float is copied
  // out.
  std::memcpy(&in_block,
              gpu.blocks.data() + layer.block_offsets[1] + (((5 * 9 + 7) * 4 + 1) * 4 + 1) * 4, 4);
  EXPECT_EQ(in_block, expected);
  // Biases and slopes keep their order; only the start of each run may move.
  EXPECT_EQ(gpu.params[layer.desc.bias_offset + 3], params[source.bias_offset + 3]);
  EXPECT_EQ(gpu.params[layer.desc.slope_offset + 3], params[source.slope_offset + 3]);
  // The block's rest up to the stride is zero.
  EXPECT_EQ(gpu.blocks[layer.block_offsets[1] + 36864], 0);
  EXPECT_EQ(gpu.blocks[layer.block_offsets[1] + 39999], 0);
}

TEST(Weights, BatchSizeBoundsMemoryTexelsAndCount) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // The figures fit two caps. With 3136 texels an image, 334 images stay just under 2^20 texels.
  // At 128 MiB, 167 images at 256 bytes a texel are the most that fit.
  EXPECT_EQ(batch_size(1024 * kMiB, 56, 56), 334U);
  EXPECT_EQ(batch_size(128 * kMiB, 56, 56), 167U);
  // A single image here exceeds 2^20 texels, yet the result never drops to 0, or the work could
  // not advance.
  EXPECT_EQ(batch_size(1024 * kMiB, 2048, 2048), 1U);
  EXPECT_EQ(batch_size(1024 * kMiB, 1, 1), 4096U);
  // An empty image must not cause a division by zero; it gets the same count cap as a tiny one.
  EXPECT_EQ(batch_size(1024 * kMiB, 0, 7), 4096U);
}

TEST(ConvShader, HasSixteenGeneratedLinesOfEachKind) {
  const std::string text = conv_shader_source();
  const auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("    vec4 a"), 16U);
  EXPECT_EQ(count(" += w"), 16U);
  EXPECT_EQ(count("        put(a"), 16U);
  EXPECT_THAT(text, ::testing::HasSubstr("    vec4 a15 = vec4(0.0);\n"));
  // Accumulator n takes component n % 4 of weight vector n / 4: for 6 that is z of w1.
  EXPECT_THAT(text, ::testing::HasSubstr("                a6 += w1.z * v;\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("        put(a15, g * 16u + 15u, n, px, py);\n}\n"));
}

}  // namespace
}  // namespace zef::client::hd::esrgan
