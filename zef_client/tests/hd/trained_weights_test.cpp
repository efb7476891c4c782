// The built-in weights against bicubic x4 on held-out images that training
// never saw: tests/data/hd_held_out/NAME_lr.png is NAME_hr.png reduced 4
// times by box filtering (tools/train_upscaler.py --held-out writes them).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "hd_reference.hpp"
#include "zef/base/png.hpp"
#include "zef/client/hd/esrgan.hpp"
#include "zef/client/hd/prep.hpp"

namespace zef::client::hd {
namespace {

const std::filesystem::path kHeldOut = std::filesystem::path(ZEF_CLIENT_TEST_DATA) / "hd_held_out";

// Throws instead of returning an error, so an unreadable image stops the test rather than leaving
// the average with fewer images.
Rgba8Image read_png(const std::string& name) {
  auto image = png::read_file(kHeldOut / name);
  if (!image) throw std::runtime_error("cannot read " + name);
  return std::move(*image);
}

// Keys' cubic convolution kernel with a = -0.5.
double cubic(double t) {
  // The kernel is symmetric, so the distance alone decides the weight. It is 1 at 0 and falls to 0
  // at both 1 and 2, where the pieces meet; a sample exactly on a texel centre returns that texel
  // unchanged.
  t = std::abs(t);
  if (t < 1.0) return (1.5 * t - 2.5) * t * t + 1.0;
  if (t < 2.0) return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
  return 0.0;
}

std::uint8_t to_byte(double v) {
  // The kernel has negative parts, so a sum can leave 0 to 255 near sharp edges. Clamping must
  // come before the cast, which would otherwise wrap.
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// RGB bytes of the image enlarged 4 times by bicubic filtering, edges clamped.
std::vector<std::uint8_t> bicubic_x4(const Rgba8Image& image) {
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < 4 * h; ++y) {
    // Lines up pixel centres, not corners. Output row 0 lands at 0.5 / 4 - 0.5 = -0.375, above the
    // first source centre; floor then gives -1, where a plain cast would give 0.
    const double sy = (y + 0.5) / 4.0 - 0.5;
    const int y0 = static_cast<int>(std::floor(sy));
    for (int x = 0; x < 4 * w; ++x) {
      const double sx = (x + 0.5) / 4.0 - 0.5;
      const int x0 = static_cast<int>(std::floor(sx));
      for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        // Offsets -1 to 2 around the floor cover every texel closer than 2, which is as far as the
        // kernel reaches.
        for (int j = -1; j <= 2; ++j) {
          const int ty = std::clamp(y0 + j, 0, h - 1);
          for (int i = -1; i <= 2; ++i) {
            const int tx = std::clamp(x0 + i, 0, w - 1);
            // Distances use the unclamped position; only the texel fetched is clamped. The sixteen
            // weights thus still sum to 1 at the borders, and edge texels are simply repeated.
            sum += cubic(sx - (x0 + i)) * cubic(sy - (y0 + j)) *
                   image.pixels[(static_cast<std::size_t>(ty) * w + tx) * 4 + c];
          }
        }
        out.push_back(to_byte(sum));
      }
    }
  }
  return out;
}

// RGB bytes of the network's enlargement, prepared and assembled as the
// generator does for a texture with clamped edges.
std::vector<std::uint8_t> network_x4(const esrgan::Weights& weights, const Rgba8Image& image) {
  const prep::PreparedImage prepared = prep::prepare(
      image.pixels, image.width, image.height, prep::kClampHorizontal | prep::kClampVertical);
  const std::span<const float> planes[] = {prepared.rgb};
  // The sizes must include the border that prepare added on both sides, since that is how the
  // planes are laid out. The planes returned no longer have it, as assemble_rgba expects.
  const auto outputs = reference::upscale(weights, planes, image.width + 2 * prep::kPadding,
                                          image.height + 2 * prep::kPadding, prep::kPadding);
  // An empty alpha pass suits an opaque image, whose output alpha is 255 without reading those
  // planes. The loop below drops alpha anyway.
  const std::vector<std::uint8_t> rgba = prep::assemble_rgba(prepared, outputs[0], {});
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 4 != 3) rgb.push_back(rgba[i]);
  }
  return rgb;
}

double psnr(std::span<const std::uint8_t> rgb, const Rgba8Image& truth) {
  double squares = 0.0;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    // The result has three bytes a pixel and the truth four. Index 7 maps to 7 / 3 * 4 + 7 % 3 =
    // 9, the green of the third pixel.
    const double d = static_cast<double>(rgb[i]) - truth.pixels[i / 3 * 4 + i % 3];
    squares += d * d;
  }
  // Peak signal squared over the mean squared error, in decibels, so higher is closer. Identical
  // images divide by zero and give infinity.
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(rgb.size()) / squares);
}

TEST(BicubicBaseline, KeepsFlatImagesAndFollowsRamps) {
  Rgba8Image flat{3, 2, {}};
  for (int i = 0; i < 6; ++i) flat.pixels.insert(flat.pixels.end(), {40, 120, 200, 255});
  const std::vector<std::uint8_t> flat_out = bicubic_x4(flat);
  ASSERT_EQ(flat_out.size(), 12U * 8 * 3);
  // All six texels are alike, so the first one's three colour bytes serve for every output pixel,
  // borders included.
  for (std::size_t i = 0; i < flat_out.size(); ++i) EXPECT_EQ(flat_out[i], flat.pixels[i % 3]);
  // A horizontal ramp of 0, 64, 128, 192: between the middle texels' centres
  // the cubic reproduces the straight line.
  Rgba8Image ramp{4, 1, {}};
  for (std::uint8_t v : {0, 64, 128, 192}) ramp.pixels.insert(ramp.pixels.end(), {v, v, v, 255});
  const std::vector<std::uint8_t> ramp_out = bicubic_x4(ramp);
  // These columns map to 1.125 through 1.875, so the taps are texels 0 to 3 and none is clamped.
  // For x = 6 the line gives 6.5 / 4 * 64 - 32 = 72. One column further out, a repeated edge texel
  // would bend the line.
  for (int x = 6; x <= 9; ++x) EXPECT_EQ(ramp_out[x * 3], to_byte((x + 0.5) / 4.0 * 64 - 32)) << x;
}

TEST(TrainedWeights, BeatBicubicOnHeldOutImages) {
  const auto weights = esrgan::read_weights(esrgan::builtin_weights());
  ASSERT_TRUE(weights) << weights.error();
  double total_gain = 0.0;
  std::string report;
  const char* const names[] = {"text", "cells", "textured", "shapes"};
  for (const std::string name : names) {
    const Rgba8Image low = read_png(name + "_lr.png");
    const Rgba8Image high = read_png(name + "_hr.png");
    // The sizes have to agree before psnr runs, because it indexes the high image by the length of
    // the enlarged one.
    ASSERT_EQ(high.width, 4 * low.width) << name;
    ASSERT_EQ(high.height, 4 * low.height) << name;
    const double network = psnr(network_x4(*weights, low), high);
    const double bicubic = psnr(bicubic_x4(low), high);
    total_gain += network - bicubic;
    report += fmt::format("{}: network {:.2f} dB, bicubic {:.2f} dB\n", name, network, bicubic);
  }
  // The bar is on the mean gain over the four images, so one may fall behind bicubic if the others
  // make up for it. The report lists both figures for each image when the check fails.
  EXPECT_GE(total_gain / std::size(names), 0.5) << report;
}

}  // namespace
}  // namespace zef::client::hd
