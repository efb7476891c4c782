#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zef/client/hd/prep.hpp"

namespace zef::client::hd::prep {
namespace {

constexpr std::uint16_t kWrap = 0;
constexpr std::uint16_t kClamp = kClampHorizontal | kClampVertical;

// The R, G, B of padded texel (x, y).
std::array<float, 3> padded_rgb(const PreparedImage& image, std::size_t x, std::size_t y) {
  const std::size_t pw = image.width + 24;
  const std::size_t plane = pw * (image.height + 24);
  const std::size_t at = y * pw + x;
  return {image.rgb[at], image.rgb[plane + at], image.rgb[2 * plane + at]};
}

TEST(Prep, ExpandsConsoleAlpha) {
  const std::vector<std::uint8_t> console{1,   2, 3, 0, 4,   5, 6, 1, 7,   8, 9,
                                          127, 0, 0, 0, 128, 0, 0, 0, 200, 9};
  EXPECT_THAT(
      expand_console_alpha_bytes(console),
      ::testing::ElementsAre(1, 2, 3, 0, 4, 5, 6, 2, 7, 8, 9, 254, 0, 0, 0, 255, 0, 0, 0, 255));
  EXPECT_THAT(alpha_bytes(console), ::testing::ElementsAre(0, 1, 127, 128, 200));
  EXPECT_THAT(rgb_floats(std::vector<std::uint8_t>{255, 0, 51, 9, 1}),
              ::testing::ElementsAre(1.0f, 0.0f, 0.2f));
}

TEST(Prep, OpaqueTextureHasNoAlphaImage) {
  const std::vector<std::uint8_t> rgba{10, 20, 30, 255, 40, 50, 60, 255, 1, 2};
  const PreparedImage image = prepare(rgba, 2, 1, kWrap);
  EXPECT_TRUE(image.opaque);
  EXPECT_TRUE(image.binary_alpha);
  EXPECT_FALSE(image.alpha);
  EXPECT_EQ(image.rgb.size(), 3U * 26 * 25);
  // Output alpha is 255 everywhere, whatever the alpha planes say.
  const std::vector<float> colour(3 * 32, 0.5f);
  const auto out = assemble_rgba(image, colour, {});
  ASSERT_EQ(out.size(), 32U * 4);
  for (std::size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(out[i * 4 + 3], 255);
    // 127.5 rounds to the even 128.
    EXPECT_EQ(out[i * 4], 128);
  }
}

TEST(Prep, NothingVisibleIsNotBled) {
  const std::vector<std::uint8_t> rgba{10, 20, 30, 0, 40, 50, 60, 0};
  const PreparedImage image = prepare(rgba, 2, 1, kClamp);
  EXPECT_FALSE(image.opaque);
  ASSERT_TRUE(image.alpha);
  EXPECT_THAT(padded_rgb(image, 12, 12),
              ::testing::ElementsAre(10 / 255.0f, 20 / 255.0f, 30 / 255.0f));
  EXPECT_THAT(padded_rgb(image, 13, 12),
              ::testing::ElementsAre(40 / 255.0f, 50 / 255.0f, 60 / 255.0f));
}

TEST(Prep, BleedsVisibleColourIntoTransparentTexels) {
  const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 0, 255, 0};
  const PreparedImage image = prepare(rgba, 2, 1, kWrap);
  EXPECT_TRUE(image.binary_alpha);
  EXPECT_THAT(padded_rgb(image, 13, 12), ::testing::ElementsAre(1.0f, 0.0f, 0.0f));
  // Alpha stays: 0 for the bled texel.
  ASSERT_TRUE(image.alpha);
  EXPECT_EQ((*image.alpha)[12 * 26 + 13], 0.0f);
  EXPECT_EQ((*image.alpha)[12 * 26 + 12], 1.0f);
}

TEST(Prep, BinaryAlphaTwoCountsAsTransparent) {
  // Alphas 255, 2, 0 (binary): the middle texel is bled over.
  const std::vector<std::uint8_t> binary{90, 0, 0, 255, 0, 90, 0, 2, 0, 0, 0, 0};
  const PreparedImage image = prepare(binary, 3, 1, kClamp);
  EXPECT_TRUE(image.binary_alpha);
  EXPECT_THAT(padded_rgb(image, 13, 12), ::testing::ElementsAre(90 / 255.0f, 0.0f, 0.0f));
  // Alphas 255, 2, 100: not binary, so alpha 2 is visible and kept.
  const std::vector<std::uint8_t> graded{90, 0, 0, 255, 0, 90, 0, 2, 0, 0, 0, 100};
  const PreparedImage kept = prepare(graded, 3, 1, kClamp);
  EXPECT_FALSE(kept.binary_alpha);
  EXPECT_THAT(padded_rgb(kept, 13, 12), ::testing::ElementsAre(0.0f, 90 / 255.0f, 0.0f));
}

TEST(Prep, BleedingPassesUseThePreviousState) {
  // One visible texel at the left of a clamped 4 x 1 row: each pass reaches
  // one texel further. Under clamping the first neighbour counts from three
  // offsets of the row above, centre and below.
  std::vector<std::uint8_t> rgba(16, 0);
  rgba[0] = 200;
  rgba[3] = 255;
  rgba[4 * 3 + 1] = 100;  // the far texel's own colour is replaced
  const PreparedImage image = prepare(rgba, 4, 1, kClamp);
  for (std::size_t x = 12; x < 16; ++x) {
    EXPECT_THAT(padded_rgb(image, x, 12),
                ::testing::ElementsAre(::testing::FloatEq(200 / 255.0f), 0.0f, 0.0f))
        << x;
  }
  // Under wrapping a 3 x 3 ring: the centre's eight neighbours are known
  // after one pass; their mean is exact.
  std::vector<std::uint8_t> ring(9 * 4, 0);
  const std::uint8_t values[] = {10, 20, 30, 40, 0, 60, 70, 80, 90};
  for (std::size_t i = 0; i < 9; ++i) {
    ring[i * 4] = values[i];
    ring[i * 4 + 3] = i == 4 ? 0 : 255;
  }
  const PreparedImage centre = prepare(ring, 3, 3, kWrap);
  EXPECT_FLOAT_EQ(padded_rgb(centre, 13, 13)[0], 400 / 255.0f / 8);
}

TEST(Prep, PadsWithWrapOrClamp) {
  std::vector<std::uint8_t> rgba(4 * 4 * 4, 255);
  for (std::size_t i = 0; i < 16; ++i) rgba[i * 4] = static_cast<std::uint8_t>(i * 10);
  const auto red = [](const PreparedImage& image, std::size_t x, std::size_t y) {
    return padded_rgb(image, x, y)[0] * 255.0f;
  };
  for (const std::uint16_t mode : {kWrap, kClamp}) {
    const PreparedImage image = prepare(rgba, 4, 4, mode);
    EXPECT_FLOAT_EQ(red(image, 0, 0), 0.0f) << mode;
    EXPECT_FLOAT_EQ(red(image, 13, 0), 10.0f) << mode;
  }
  // Column -1 is column 3 when wrapping, column 0 when clamping; rows alike.
  EXPECT_FLOAT_EQ(red(prepare(rgba, 4, 4, kWrap), 11, 12), 30.0f);
  EXPECT_FLOAT_EQ(red(prepare(rgba, 4, 4, kClamp), 11, 12), 0.0f);
  EXPECT_FLOAT_EQ(red(prepare(rgba, 4, 4, kClampHorizontal), 12, 11), 120.0f);
  EXPECT_FLOAT_EQ(red(prepare(rgba, 4, 4, kClampVertical), 12, 11), 0.0f);
  EXPECT_FLOAT_EQ(red(prepare(rgba, 4, 4, kClampVertical), 11, 12), 30.0f);
}

TEST(Prep, AssemblesAlphaFromTheLumaOfTheAlphaPass) {
  const std::vector<std::uint8_t> rgba{0, 0, 0, 255, 0, 0, 0, 0};
  PreparedImage image = prepare(rgba, 2, 1, kWrap);
  ASSERT_TRUE(image.binary_alpha);
  const std::size_t count = 32;
  const std::vector<float> colour(3 * count, 2.0f);
  // Luma exactly 0.5 from the red plane alone weighs 0.299 x AR.
  std::vector<float> alpha(3 * count, 0.0f);
  alpha[0] = 0.5f / 0.299f;
  ASSERT_EQ(0.299f * alpha[0], 0.5f);
  alpha[1] = 0.4999f / 0.299f;
  alpha[2] = 0.4f;
  alpha[count + 2] = 0.4f;
  alpha[2 * count + 2] = 0.4f;
  auto out = assemble_rgba(image, colour, alpha);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(out[11], 0);
  EXPECT_EQ(out[0], 255);  // colour clamped to 1
  // Graded alpha keeps the luma: 0.4 gives 102.
  image.binary_alpha = false;
  out = assemble_rgba(image, colour, alpha);
  EXPECT_EQ(out[11], 102);
}

TEST(Prep, EmptyTextureHasNoPlanes) {
  const PreparedImage image = prepare({}, 0, 5, kWrap);
  EXPECT_TRUE(image.rgb.empty());
  EXPECT_TRUE(assemble_rgba(image, {}, {}).empty());
}

}  // namespace
}  // namespace zef::client::hd::prep
