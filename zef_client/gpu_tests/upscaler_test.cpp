#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "hd_reference.hpp"
#include "zef/base/png.hpp"
#include "zef/client/hd/esrgan.hpp"
#include "zef/client/hd/prep.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::client::hd::esrgan {
namespace {

using Images = std::vector<std::vector<float>>;

Weights weights_of(std::uint32_t conv_count, std::span<const float> params) {
  auto weights = read_weights(reference::weights_document(conv_count, params));
  EXPECT_TRUE(weights) << weights.error();
  return std::move(*weights);
}

// The same seed gives the same values on each run of a build, so a failure can be repeated.
std::vector<float> random_values(std::size_t count, float low, float high, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> pick(low, high);
  std::vector<float> values(count);
  for (float& v : values) v = pick(engine);
  return values;
}

Images random_images(std::size_t n, std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  Images images;
  for (std::size_t i = 0; i < n; ++i) {
    // Image i takes seed + i, so the images of a batch differ and an upscaler that mixed them up
    // would not match the reference.
    images.push_back(random_values(std::size_t{3} * w * h, 0.0f, 1.0f, seed + i));
  }
  return images;
}

// The spans only point into `images`, which has to outlive them.
std::vector<std::span<const float>> spans(const Images& images) {
  return {images.begin(), images.end()};
}

// A difference in size is recorded as a failure, and the loops stop at the shorter side so that
// the comparison never reads past an end.
float largest_difference(const Images& a, const Images& b) {
  EXPECT_EQ(a.size(), b.size());
  float largest = 0.0f;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    EXPECT_EQ(a[i].size(), b[i].size());
    for (std::size_t j = 0; j < std::min(a[i].size(), b[i].size()); ++j) {
      largest = std::max(largest, std::abs(a[i][j] - b[i][j]));
    }
  }
  return largest;
}

// Planar RGB of w x h enlarged 4 times by bilinear filtering, without the
// 4 pad outermost pixels on every side.
std::vector<double> bilinear_x4(std::span<const float> planes, std::uint32_t w, std::uint32_t h,
                                std::uint32_t pad) {
  // pad must be at least 1: the rightmost sample reads column w - pad as its right neighbour,
  // which lies inside the image only then. Both sides must also exceed 2 * pad, as the subtraction
  // is unsigned.
  const std::uint32_t ow = (w - 2 * pad) * 4, oh = (h - 2 * pad) * 4;
  std::vector<double> out(std::size_t{3} * ow * oh);
  for (std::uint32_t c = 0; c < 3; ++c) {
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
      return static_cast<double>(planes[(std::size_t{c} * h + y) * w + x]);
    };
    for (std::uint32_t y = 0; y < oh; ++y) {
      for (std::uint32_t x = 0; x < ow; ++x) {
        // The sample's place in source texels, between the four nearest centres.
        const double sx = (x + 4.0 * pad + 0.5) / 4.0 - 0.5;
        // With pad = 2, output row 0 gives (0 + 8 + 0.5) / 4 - 0.5 = 1.625, so it mixes source
        // rows 1 and 2 with weights 0.375 and 0.625.
        const double sy = (y + 4.0 * pad + 0.5) / 4.0 - 0.5;
        const auto x0 = static_cast<std::uint32_t>(sx), y0 = static_cast<std::uint32_t>(sy);
        const double fx = sx - x0, fy = sy - y0;
        out[(std::size_t{c} * oh + y) * ow + x] =
            (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
            (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
      }
    }
  }
  return out;
}

// Upscalers with the validation layer on; any message fails the test.
class UpscalerTest : public ::testing::Test {
 protected:
  // Builds the upscaler that run() uses and keeps it in upscaler_. Errors are thrown because
  // gtest's ASSERT macros need a function returning void; gtest reports the exception as a failure
  // of the test.
  Upscaler& make(const Weights& weights, std::uint64_t block_alignment = 1) {
    UpscalerOptions options;
    options.validation = true;
    // The callback holds `this` and writes to messages_, so the upscaler must not outlive the
    // fixture's members.
    options.on_message = [this](engine::gpu::MessageSeverity, std::string_view text) {
      std::lock_guard lock(mutex_);
      messages_.emplace_back(text);
    };
    options.block_alignment = block_alignment;
    auto made = Upscaler::create(weights, options);
    if (!made) throw std::runtime_error(made.error());
    upscaler_ = std::move(*made);
    return *upscaler_;
  }

  Images run(const Images& images, std::uint32_t w, std::uint32_t h, std::uint32_t pad) {
    auto out = upscale(*upscaler_, spans(images), w, h, pad);
    if (!out) throw std::runtime_error(out.error());
    return std::move(*out);
  }

  void TearDown() override {
    // The upscaler goes first, so messages from its destruction are counted too. Left to the
    // destructor, it would go after mutex_ and messages_, since members are destroyed in reverse
    // order, and its callback would then use dead objects.
    upscaler_.reset();
    std::lock_guard lock(mutex_);
    EXPECT_THAT(messages_, ::testing::IsEmpty());
  }

  std::unique_ptr<Upscaler> upscaler_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

TEST_F(UpscalerTest, ZeroWeightsGiveNearestEnlargement) {
  // With all parameters zero the network adds nothing, which leaves the enlarged input alone.
  make(weights_of(1, std::vector<float>(reference::parameter_count(1))));
  // Values beyond 0..1 are clamped.
  const std::uint32_t w = 11, h = 9, pad = 2;
  const Images images{random_values(3 * w * h, -0.5f, 1.5f, 7)};
  const Images out = run(images, w, h, pad);
  const std::uint32_t ow = (w - 2 * pad) * 4, oh = (h - 2 * pad) * 4;
  ASSERT_EQ(out.size(), 1U);
  ASSERT_EQ(out[0].size(), std::size_t{3} * ow * oh);
  for (std::uint32_t c = 0; c < 3; ++c) {
    for (std::uint32_t y = 0; y < oh; ++y) {
      for (std::uint32_t x = 0; x < ow; ++x) {
        // Each source pixel covers 4 x 4 output pixels, shifted by the padding: output x = 5 reads
        // column 5 / 4 + 2 = 3. The values are only copied and clamped, so the comparison is
        // exact.
        const float source = images[0][(c * h + y / 4 + pad) * w + x / 4 + pad];
        ASSERT_EQ(out[0][(c * oh + y) * ow + x], std::clamp(source, 0.0f, 1.0f))
            << c << " " << x << " " << y;
      }
    }
  }
}

TEST_F(UpscalerTest, LastBiasesLandOnTheirSubPixels) {
  std::vector<float> params(reference::parameter_count(1));
  // Parsed only to learn where the last layer's biases lie; the same offsets then index `params`
  // for the second parse.
  const Weights zero = weights_of(1, params);
  const LayerDesc& last = zero.layers.back();
  for (std::uint32_t ch = 0; ch < 48; ++ch) {
    // The largest value is 47/64, so the clamp to 0..1 never hides a misplaced channel, and 64ths
    // are exact in a float.
    params[last.bias_offset + ch] = static_cast<float>(ch) / 64.0f;
  }
  make(weights_of(1, params));
  const std::uint32_t w = 9, h = 10, pad = 1;
  const Images out = run({std::vector<float>(3 * w * h, 0.0f)}, w, h, pad);
  const std::uint32_t ow = 28, oh = 32;
  for (std::uint32_t c = 0; c < 3; ++c) {
    for (std::uint32_t y = 0; y < oh; ++y) {
      for (std::uint32_t x = 0; x < ow; ++x) {
        // Each output colour takes 16 channels, one for each place in a 4 x 4 block: c = 1, y = 2,
        // x = 3 expects channel 16 + 8 + 3 = 27, that is 27/64.
        const float channel = static_cast<float>(16 * c + 4 * (y % 4) + x % 4);
        ASSERT_EQ(out[0][(c * oh + y) * ow + x], channel / 64.0f) << c << " " << x << " " << y;
      }
    }
  }
}

TEST_F(UpscalerTest, ThirtyFourLayersRunInOrder) {
  // Every layer passes the colours through its centre taps and adds 1/64;
  // the last copies colour c to its 16 sub-pixels. A skipped layer or a
  // wrong source changes the sum.
  std::vector<float> params(reference::parameter_count(32));
  const Weights zero = weights_of(32, params);
  for (std::size_t l = 0; l < zero.layers.size(); ++l) {
    const LayerDesc& layer = zero.layers[l];
    const bool last = l + 1 == zero.layers.size();
    for (std::uint32_t o = 0; o < layer.output_channels; ++o) {
      const std::uint32_t from = last ? o / 16 : o;
      // Tap 4 of 9 is the centre of the kernel. Outputs from 3 upwards get no weight, only their
      // bias, and no later layer reads them.
      if (from < 3) params[layer.weight_offset + (o * layer.input_channels + from) * 9 + 4] = 1;
      if (!last) params[layer.bias_offset + o] = 1.0f / 64.0f;
    }
    // A slope of 1 makes the PReLU pass negative values unchanged, so the sum stays linear for the
    // negative inputs below.
    for (std::uint32_t o = 0; o < 64 && !last; ++o) params[layer.slope_offset + o] = 1.0f;
  }
  const Weights weights = weights_of(32, params);
  make(weights);
  const std::uint32_t w = 18, h = 17, pad = 1;
  Images images{std::vector<float>(3 * w * h)};
  for (std::size_t i = 0; i < images[0].size(); ++i) {
    // Inputs run from -128/256 to 64/256, so 2x + 33/64 passes both ends of the clamp. Multiples
    // of 1/256 this small add without rounding, which is why the results can be compared with
    // EXPECT_EQ.
    images[0][i] = static_cast<float>(static_cast<int>(i % 193) - 128) / 256.0f;
  }
  const Images out = run(images, w, h, pad);
  EXPECT_EQ(out, reference::upscale(weights, spans(images), w, h, pad));
  // Colour (x) = clamp(2x + 33/64).
  EXPECT_EQ(out[0][0], std::clamp(2 * images[0][w + 1] + 33.0f / 64.0f, 0.0f, 1.0f));
}

struct StrideCase {
  std::uint64_t alignment;
  std::uint64_t stride;
};

class UpscalerStrideTest : public UpscalerTest, public ::testing::WithParamInterface<StrideCase> {};

TEST_P(UpscalerStrideTest, RandomNetworkMatchesTheReference) {
  const auto params = random_values(reference::parameter_count(1), -0.05f, 0.05f, 11);
  const Weights weights = weights_of(1, params);
  // One upscaler serves the three sizes below, so a change of image size between batches is
  // covered as well.
  Upscaler& upscaler = make(weights, GetParam().alignment);
  EXPECT_EQ(upscaler.block_stride(), GetParam().stride);
  struct Size {
    std::uint32_t w, h;
  };
  for (const Size size : {Size{25, 25}, Size{37, 29}, Size{41, 57}}) {
    const Images images = random_images(3, size.w, size.h, size.w);
    const Images out = run(images, size.w, size.h, 2);
    EXPECT_LE(
        largest_difference(out, reference::upscale(weights, spans(images), size.w, size.h, 2)),
        1e-5f)
        << size.w << "x" << size.h;
  }
}

// The stride is rounded up to a multiple of the alignment: 36864 stays as it is for 1 and becomes
// 40000 for 10000.
INSTANTIATE_TEST_SUITE_P(Strides, UpscalerStrideTest,
                         ::testing::Values(StrideCase{1, 36864}, StrideCase{10000, 40000}));

TEST_F(UpscalerTest, DeepRandomNetworkMatchesTheReference) {
  const auto params = random_values(reference::parameter_count(32), -0.05f, 0.05f, 5);
  const Weights weights = weights_of(32, params);
  make(weights);
  const Images images = random_images(1, 13, 11, 3);
  // Rounding differences pass through 34 layers here, so the tolerance is 100 times that of the
  // three-layer networks.
  EXPECT_LE(largest_difference(run(images, 13, 11, 1),
                               reference::upscale(weights, spans(images), 13, 11, 1)),
            1e-3f);
}

TEST_F(UpscalerTest, TilesMustBeHigherThanTheirPadding) {
  const auto params = random_values(reference::parameter_count(1), -0.05f, 0.05f, 13);
  const Weights weights = weights_of(1, params);
  make(weights);
  const Images low = random_images(1, 25, 24, 1);
  // A height of 24 leaves 24 - 2 * 12 = 0 rows, which is refused; 25 leaves one row and column,
  // hence the 4 x 4 output below.
  EXPECT_EQ(upscale(*upscaler_, spans(low), 25, 24, 12).error(), "network input size");
  const Images images = random_images(1, 25, 25, 1);
  const Images out = run(images, 25, 25, 12);
  ASSERT_EQ(out[0].size(), 3U * 4 * 4);
  EXPECT_LE(largest_difference(out, reference::upscale(weights, spans(images), 25, 25, 12)), 1e-5f);
}

TEST_F(UpscalerTest, RefusesBatchesOfWrongSizeBeforeAnyGpuWork) {
  make(weights_of(1, std::vector<float>(reference::parameter_count(1))));
  EXPECT_THAT(upscale(*upscaler_, {}, 8, 8, 1).value(), ::testing::IsEmpty());
  Images images = random_images(2, 8, 8, 1);
  // One value short in the second image only, so checking just the first would miss it.
  images[1].pop_back();
  EXPECT_EQ(upscale(*upscaler_, spans(images), 8, 8, 1).error(), "network input size");
  // More feature-map bytes than one buffer may hold.
  const std::uint32_t side = 64;
  const std::uint64_t per_image = std::uint64_t{side} * side * 64 * 4;
  // The smallest count whose feature maps exceed the limit: an image needs 64 * 64 * 64 * 4 =
  // 1048576 bytes, so a limit of exactly 128 such images gives n = 129.
  const std::size_t n = upscaler_->buffer_limit() / per_image + 1;
  const Images many(n, std::vector<float>(3 * side * side));
  EXPECT_EQ(upscale(*upscaler_, spans(many), side, side, 1).error(),
            fmt::format("a batch of {} images of 64x64 is too large for the GPU", n));
}

// The bilinear stand-in document that zef_make_weights writes.
std::vector<std::uint8_t> standin_weights() { return testkit::read_file(ZEF_HD_STANDIN_WEIGHTS); }

TEST_F(UpscalerTest, StandInWeightsEnlargeBilinearly) {
  const auto weights = read_weights(standin_weights());
  ASSERT_TRUE(weights);
  make(*weights);
  const std::uint32_t w = 16, h = 14, pad = 2;
  const Images images = random_images(1, w, h, 21);
  const Images out = run(images, w, h, pad);
  const std::vector<double> expected = bilinear_x4(images[0], w, h, pad);
  ASSERT_EQ(out[0].size(), expected.size());
  // Compared as 8-bit values, where one step is allowed because rounding can fall either way near
  // a half.
  const auto byte = [](double v) { return std::lround(std::clamp(v, 0.0, 1.0) * 255.0); };
  long largest = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    largest = std::max(largest, std::abs(byte(out[0][i]) - byte(expected[i])));
  }
  EXPECT_LE(largest, 1);
}

TEST(UpscalerProgram, ChecksTexturesWithWeightsFromAFile) {
  testkit::TempDir dir;
  const auto weights = standin_weights();
  dir.write("weights.bin", weights);
  // An opaque texture and one with binary alpha (wrapping), each with the
  // reference made by the upscaler's own preparation and a bilinear x4.
  dir.write_text("dump/index.tsv", "opaque\t0\t0\t0x0\ncut\t0\t0\t0x0\n");
  std::filesystem::create_directories(dir / "ref");
  const std::uint32_t side = 6;
  for (const char* name : {"opaque", "cut"}) {
    Rgba8Image source{side, side, std::vector<std::uint8_t>(side * side * 4)};
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
      source.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
      // Every fourth byte is alpha. In "cut" it is 0 where i % 12 == 3, that is for pixels 0, 3, 6
      // and so on, and 255 elsewhere.
      if (i % 4 == 3) source.pixels[i] = name[0] == 'o' || i % 12 != 3 ? 255 : 0;
    }
    ASSERT_TRUE(png::write_file(dir / "dump" / (std::string(name) + ".png"), source));
    const prep::PreparedImage image = prep::prepare(source.pixels, side, side, 0);
    const auto enlarged = [&](const std::vector<float>& planes) {
      // The prepared planes carry 12 extra pixels on each side: 6 + 24 = 30 across, and (30 - 24)
      // * 4 = 24 remain, the 4 * side of the reference picture.
      const std::vector<double> values = bilinear_x4(planes, side + 24, side + 24, 12);
      return std::vector<float>(values.begin(), values.end());
    };
    const std::vector<float> colour = enlarged(image.rgb);
    const std::vector<float> alpha = image.alpha ? enlarged(*image.alpha) : std::vector<float>{};
    ASSERT_TRUE(png::write_file(dir / "ref" / (std::string(name) + ".png"),
                                {4 * side, 4 * side, prep::assemble_rgba(image, colour, alpha)}));
  }
  const auto outcome =
      testkit::run_capture({ZEF_PLAY_EXE, "--hd-check", (dir / "weights.bin").string(),
                            (dir / "dump").string(), (dir / "ref").string()});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_THAT(outcome.out, ::testing::StartsWith("adapter "));
  EXPECT_THAT(outcome.out, ::testing::HasSubstr("(Vulkan, "));
  // The maximum may be 0 or 1, the same single step of rounding, and no texture may be counted as
  // over.
  EXPECT_THAT(outcome.out,
              ::testing::ContainsRegex("\n2 textures: mean 0\\.[0-9]+ / 255, max [01], 0 over"));
}

}  // namespace
}  // namespace zef::client::hd::esrgan
