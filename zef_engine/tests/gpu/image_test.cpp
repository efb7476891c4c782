#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using ::testing::HasSubstr;
using testing::must;

using ImageTest = GpuTest;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

TEST_F(ImageTest, EachMipLevelUploadsAndReadsBackOnItsOwn) {
  auto image =
      must(device().create_image({"mips", 4, 2, 3, 1, Format::Rgba8Unorm, ImageUsage::Sampled}));
  const auto level0 = pattern(4 * 2 * 4, 1);
  const auto level1 = pattern(2 * 1 * 4, 100);
  const auto level2 = pattern(1 * 1 * 4, 200);
  must(device().write_image(*image, 0, level0));
  must(device().write_image(*image, 1, level1));
  must(device().write_image(*image, 2, level2));
  const ImageData read1 = must(device().read_image(*image, 1));
  EXPECT_EQ(read1.width, 2u);
  EXPECT_EQ(read1.height, 1u);
  EXPECT_EQ(read1.bytes, level1);
  EXPECT_EQ(must(device().read_image(*image, 0)).bytes, level0);
  EXPECT_EQ(must(device().read_image(*image, 2)).bytes, level2);
}

TEST_F(ImageTest, EveryFormatRoundTripsItsBytes) {
  struct Case {
    Format format;
    ImageUsage usage;
  };
  const Case cases[] = {
      {Format::Rgba8Unorm, ImageUsage::Sampled},
      {Format::Rgba8Srgb, ImageUsage::Sampled},
      {Format::R8Unorm, ImageUsage::Sampled | ImageUsage::ColourAttachment},
      {Format::Rgba16Float, ImageUsage::Sampled | ImageUsage::Storage},
      {Format::Depth32Float, ImageUsage::DepthAttachment | ImageUsage::Sampled},
  };
  for (const Case& c : cases) {
    auto image = must(device().create_image({"formats", 3, 2, 1, 1, c.format, c.usage}));
    // Depth values must lie in 0..1: small positive floats.
    const auto bytes = c.format == Format::Depth32Float
                           ? testing::bytes_of(std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 0.125f})
                           : pattern(6 * format::bytes_per_pixel(c.format), 3);
    must(device().write_image(*image, 0, bytes));
    EXPECT_EQ(must(device().read_image(*image)).bytes, bytes) << format::name(c.format);
  }
}

TEST_F(ImageTest, ImpossibleImagesAreRefused) {
  const std::uint32_t max = device().limits().max_image_size;
  struct Case {
    ImageDesc desc;
    const char* reason;
  };
  const Case cases[] = {
      {{"refused", 0, 4}, "each side"},
      {{"refused", 4, max + 1}, "each side"},
      {{"refused", 8, 8, 0}, "level count"},
      {{"refused", 8, 8, 5}, "level count"},
      {{"refused", 8, 8, 2, 4, Format::Rgba8Unorm, ImageUsage::ColourAttachment}, "one level"},
      {{"refused", 8, 8, 1, 3, Format::Rgba8Unorm, ImageUsage::ColourAttachment}, "sample count"},
      {{"refused", 8, 8, 1, 1, Format::Undefined}, "no format"},
      {{"refused", 8, 8, 1, 1, Format::Depth32Float, ImageUsage::ColourAttachment},
       "colour attachment"},
      {{"refused", 8, 8, 1, 1, Format::Rgba8Unorm, ImageUsage::DepthAttachment},
       "depth attachment"},
  };
  for (const Case& c : cases) {
    auto image = device().create_image(c.desc);
    ASSERT_FALSE(image) << c.reason;
    EXPECT_THAT(image.error().display(), HasSubstr("image \"refused\"")) << c.reason;
    EXPECT_THAT(image.error().display(), HasSubstr(c.reason));
  }
}

}  // namespace
}  // namespace zef::engine::gpu
