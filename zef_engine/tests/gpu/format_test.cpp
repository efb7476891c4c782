/*
 * Checks the CPU side of pixel formats, without a device: decoding 16-bit floats and turning raw
 * image bytes into 8-bit RGBA. Tables of input and expected output drive both conversions, and a
 * failure prints the half or the format at fault. Input that must be refused is checked by the
 * text of the error it returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "zef/engine/gpu/format.hpp"

namespace zef::engine::gpu {
namespace {

using ::testing::HasSubstr;

TEST(HalfFloat, DecodesEveryClassOfValue) {
  struct Case {
    std::uint16_t half;
    float value;
  };
  // A half has a sign bit, 5 exponent bits biased by 15 and 10 fraction bits: 0xC100 has exponent
  // 16 and fraction 256, so -(1 + 256/1024) x 2 = -2.5. 0x0001 to 0x03FF lack the implicit leading
  // 1 and count steps of 2^-24.
  const Case cases[] = {
      {0x0000, 0.0f},
      {0x3C00, 1.0f},
      {0xC100, -2.5f},
      {0x3555, 0.333251953125f},
      {0x7BFF, 65504.0f},
      {0x0001, 5.9604644775390625e-8f},
      {0x03FF, 6.0975551605224609375e-5f},
      {0x0400, 6.103515625e-5f},
      {0x7C00, std::numeric_limits<float>::infinity()},
      {0xFC00, -std::numeric_limits<float>::infinity()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::half_to_float(c.half), c.value) << std::hex << c.half;
  }
  // Negative zero equals positive zero under ==, so the bits are compared to see the sign.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(format::half_to_float(0x8000)), 0x80000000u);
  EXPECT_TRUE(std::isnan(format::half_to_float(0x7E00)));
  EXPECT_TRUE(std::isnan(format::half_to_float(0xFC01)));
}

TEST(ToRgba8, ConvertsEachColourFormat) {
  struct Case {
    Format format;
    std::vector<std::uint8_t> pixel;
    std::vector<std::uint8_t> rgba;
  };
  // Colour channels a format lacks read as 0, a missing alpha as 255. Floats are clamped to 0..1,
  // scaled and rounded: 0.5 x 255 = 127.5 gives 128.
  const Case cases[] = {
      {Format::Rgba8Unorm, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {Format::Rgba8Srgb, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {Format::Bgra8Unorm, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {Format::Bgra8Srgb, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {Format::R8Unorm, {9}, {9, 0, 0, 255}},
      {Format::Rg8Unorm, {9, 200}, {9, 200, 0, 255}},
      // 0.5 as a half.
      {Format::R16Float, {0x00, 0x38}, {128, 0, 0, 255}},
      // 0.25 as a float.
      {Format::R32Float, {0x00, 0x00, 0x80, 0x3E}, {64, 0, 0, 255}},
      // 0.25, 1.5 (clamped), -3.0, 1.0 as floats.
      {Format::Rgba32Float,
       {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x40, 0xC0, 0x00, 0x00, 0x80,
        0x3F},
       {64, 255, 0, 255}},
      // 0.5, 1.0 + clamp (2.0), -1.0, 0.25: halves 0x3800, 0x4000, 0xBC00, 0x3400.
      {Format::Rgba16Float, {0x00, 0x38, 0x00, 0x40, 0x00, 0xBC, 0x00, 0x34}, {128, 255, 0, 64}},
      // NaN reads as 0.
      {Format::Rgba16Float, {0x00, 0x7E, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C}, {0, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    // The pixel is doubled into a 1 x 2 image, so stepping to the next row is checked too.
    std::vector<std::uint8_t> two = c.pixel;
    two.insert(two.end(), c.pixel.begin(), c.pixel.end());
    auto image = format::to_rgba8({c.format, 1, 2, two});
    ASSERT_TRUE(image) << format::name(c.format);
    EXPECT_EQ(image->width, 1u);
    EXPECT_EQ(image->height, 2u);
    std::vector<std::uint8_t> expected = c.rgba;
    expected.insert(expected.end(), c.rgba.begin(), c.rgba.end());
    EXPECT_EQ(image->pixels, expected) << format::name(c.format);
  }
}

TEST(ToRgba8, RefusesDepthAndShortData) {
  auto depth = format::to_rgba8({Format::Depth32Float, 1, 1, {0, 0, 0, 0}});
  ASSERT_FALSE(depth);
  EXPECT_THAT(depth.error().display(), HasSubstr("Depth32Float"));
  auto stencil = format::to_rgba8({Format::Depth32FloatStencil8, 1, 1, {0, 0, 0, 0, 0}});
  ASSERT_FALSE(stencil);
  EXPECT_THAT(stencil.error().display(), HasSubstr("Depth32FloatStencil8"));
  auto short_data = format::to_rgba8({Format::Rgba8Unorm, 2, 2, std::vector<std::uint8_t>(15)});
  ASSERT_FALSE(short_data);
  EXPECT_THAT(short_data.error().display(), HasSubstr("needs 16 bytes, got 15"));
}

}  // namespace
}  // namespace zef::engine::gpu
