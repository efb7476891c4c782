/*
 * Checks images on a real device by writing known pixels, running transfers, blits, mip generation
 * or clears, and reading the result back. Expected contents are worked out on the CPU, either
 * directly or in a model that repeats each write and copy. Images that cannot be made or read back
 * must give an error with a fitting reason. Commands are recorded into a list and take effect once
 * it is submitted, so reads come after the submit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using ::testing::HasSubstr;
using testing::must;

using ImageTest = GpuTest;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  // Values wrap at 256: seed 100 gives 100, 107, 114 and, at index 23, 261 - 256 = 5. As 7 and 256
  // share no factor, a value returns only after 256 bytes, which makes shifted rows or offsets
  // visible.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

TEST_F(ImageTest, EachMipLevelUploadsAndReadsBackOnItsOwn) {
  auto image =
      must(device().create_image({"mips", 4, 2, 3, 1, Format::Rgba8Unorm, ImageUsage::Sampled}));
  // Each side halves per level and stops at 1: 4 x 2, 2 x 1, 1 x 1. The seeds differ so that a
  // level read in place of another is noticed.
  const auto level0 = pattern(4 * 2 * 4, 1);
  const auto level1 = pattern(2 * 1 * 4, 100);
  const auto level2 = pattern(1 * 1 * 4, 200);
  must(device().write_image(*image, 0, level0));
  must(device().write_image(*image, 1, level1));
  must(device().write_image(*image, 2, level2));
  // Reading starts only after all three writes, so a write that spilled into a neighbouring level
  // would show.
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
      {Format::Rg8Unorm, ImageUsage::Sampled | ImageUsage::ColourAttachment},
      {Format::R16Float, ImageUsage::Sampled | ImageUsage::ColourAttachment},
      {Format::R16Float, ImageUsage::Sampled | ImageUsage::Storage},
      {Format::R32Float, ImageUsage::Sampled | ImageUsage::Storage},
      {Format::Rgba16Float, ImageUsage::Sampled | ImageUsage::Storage},
      {Format::Rgba32Float, ImageUsage::Sampled | ImageUsage::ColourAttachment},
      {Format::Depth32Float, ImageUsage::DepthAttachment | ImageUsage::Sampled},
  };
  for (const Case& c : cases) {
    // A width of 3 gives rows such as 3 bytes for R8Unorm or 6 for Rg8Unorm, so padding between
    // rows that leaked into the data would break the comparison.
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
  // The limit comes from the device, so max + 1 is just too large whatever GPU runs the test.
  const std::uint32_t max = device().limits().max_image_size;
  struct Case {
    ImageDesc desc;
    const char* reason;
  };
  // Each case breaks one rule and names the words its error must contain. For example, 8 x 8
  // allows 4 levels (8, 4, 2, 1), so both 0 and 5 are refused, and 4 samples are refused together
  // with 2 levels.
  const Case cases[] = {
      {{"refused", 0, 4}, "each side"},
      {{"refused", 4, max + 1}, "each side"},
      {{"refused", 8, 8, 0}, "level count"},
      {{"refused", 8, 8, 5}, "level count"},
      {{"refused", 8, 8, 2, 4, Format::Rgba8Unorm, ImageUsage::ColourAttachment}, "one level"},
      {{"refused", 8, 8, 1, 3, Format::Rgba8Unorm, ImageUsage::ColourAttachment}, "sample count"},
      {{"refused", 8, 8, 1, 1, Format::Undefined}, "no format"},
      {{"refused", 8, 8, 1, 1, Format::Rgba8Unorm, ImageUsage::Sampled, 0}, "layer count"},
      {{"refused", 8, 8, 1, 1, Format::Rgba8Unorm, ImageUsage::Sampled,
        device().limits().max_image_array_layers + 1},
       "layer count"},
      {{"refused", 8, 8, 1, 1, Format::Depth32Float, ImageUsage::ColourAttachment},
       "colour attachment"},
      {{"refused", 8, 8, 1, 1, Format::Rgba8Unorm, ImageUsage::DepthAttachment},
       "depth attachment"},
  };
  for (const Case& c : cases) {
    auto image = device().create_image(c.desc);
    // An assertion, since the error is read next and exists only on failure.
    ASSERT_FALSE(image) << c.reason;
    EXPECT_THAT(image.error().display(), HasSubstr("image \"refused\"")) << c.reason;
    EXPECT_THAT(image.error().display(), HasSubstr(c.reason));
  }
}

TEST_F(ImageTest, DepthWithStencilIsNotCarriedByTheQueue) {
  auto image =
      must(device().create_image({"depth stencil", 4, 4, 1, 1, Format::Depth32FloatStencil8,
                                  ImageUsage::DepthAttachment | ImageUsage::Sampled}));
  // Creating the image succeeds; it is the read that must be refused.
  auto read = device().read_image(*image);
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error().display(), HasSubstr("cannot be read back"));
}

// The pixels of every level and layer of an image, kept beside it on the CPU.
class ImageModel {
 public:
  // Holds one zeroed array per level, layer by layer, at 4 bytes per pixel, so the model suits
  // only formats of that size. It keeps a reference to the image, which must outlive it. Since the
  // model starts at zero whatever the image holds, a test fills the whole image before comparing.
  explicit ImageModel(const Image& image) : image_(image) {
    for (std::uint32_t layer = 0; layer < image.array_layers(); ++layer) {
      for (std::uint32_t mip = 0; mip < image.mip_levels(); ++mip) {
        levels_.emplace_back(std::size_t{image.mip_width(mip)} * image.mip_height(mip) * 4);
      }
    }
  }

  std::vector<std::uint8_t>& level(std::uint32_t mip, std::uint32_t layer) {
    // With 2 levels per layer, level 1 of layer 2 is entry 2 x 2 + 1 = 5, matching the order in
    // which the constructor adds them.
    return levels_[std::size_t{layer} * image_.mip_levels() + mip];
  }

  // The source rows are packed at the region's width, the target rows at the level's width. For a
  // 3 x 2 region at (2, 3) of a level 8 wide, the rows land at bytes (3 x 8 + 2) x 4 = 104 and
  // 136. The region must fit the level, as nothing here clips it.
  void put(const ImageRegion& r, const std::vector<std::uint8_t>& pixels) {
    auto& l = level(r.mip, r.layer);
    for (std::uint32_t y = 0; y < r.height; ++y) {
      std::copy_n(pixels.begin() + std::size_t{y} * r.width * 4, r.width * 4,
                  l.begin() + (std::size_t{r.y + y} * image_.mip_width(r.mip) + r.x) * 4);
    }
  }

  // The reverse of put: cuts the region out row by row and returns a packed copy, which later
  // changes to the model leave alone.
  std::vector<std::uint8_t> get(const ImageRegion& r) {
    const auto& l = level(r.mip, r.layer);
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < r.height; ++y) {
      const auto row = l.begin() + (std::size_t{r.y + y} * image_.mip_width(r.mip) + r.x) * 4;
      pixels.insert(pixels.end(), row, row + r.width * 4);
    }
    return pixels;
  }

  // Every level and layer of the image reads back as the model has it.
  void expect_matches(Device& device) {
    // Whole levels are compared, not only the regions touched, so a write outside its rectangle
    // fails as well.
    for (std::uint32_t layer = 0; layer < image_.array_layers(); ++layer) {
      for (std::uint32_t mip = 0; mip < image_.mip_levels(); ++mip) {
        EXPECT_EQ(must(device.read_image(image_, mip, layer)).bytes, level(mip, layer))
            << image_.desc().label << " level " << mip << " layer " << layer;
      }
    }
  }

 private:
  const Image& image_;
  std::vector<std::vector<std::uint8_t>> levels_;
};

TEST_F(ImageTest, PartialWritesAndCopiesReachOnlyTheirRegion) {
  auto array = must(
      device().create_image({"array", 8, 6, 2, 1, Format::Rgba8Unorm, ImageUsage::Sampled, 3}));
  auto single = must(device().create_image({"single", 8, 8, 1, 1, Format::Rgba8Unorm}));
  ImageModel a(*array);
  ImageModel b(*single);
  std::uint8_t seed = 1;
  for (std::uint32_t layer = 0; layer < 3; ++layer) {
    for (std::uint32_t mip = 0; mip < 2; ++mip) {
      const ImageRegion whole{mip, layer, 0, 0, array->mip_width(mip), array->mip_height(mip)};
      // The seed grows before use: 41, 81, 121, 161, 201, 241. The six levels therefore start with
      // different contents, and a copy from the wrong level or layer stands out.
      const auto bytes = pattern(std::size_t{whole.width} * whole.height * 4, seed += 40);
      must(device().write_image(*array, whole, bytes));
      a.put(whole, bytes);
    }
  }
  const auto plain = pattern(8 * 8 * 4, 5);
  must(device().write_image(*single, 0, plain));
  b.put({0, 0, 0, 0, 8, 8}, plain);

  // A queue write into a rectangle of a layer.
  const ImageRegion written{0, 1, 2, 3, 3, 2};
  const auto rectangle = pattern(3 * 2 * 4, 77);
  must(device().write_image(*array, written, rectangle));
  a.put(written, rectangle);

  // A buffer into a rectangle of the second level of the last layer.
  const auto staged = pattern(64, 150);
  auto source = must(device().create_buffer({"pixels", 64, BufferUsage::None}, staged));
  const ImageRegion from_buffer{1, 2, 1, 1, 2, 2};
  auto list = must(device().begin_commands("copies"));
  // The copy starts 16 bytes into the buffer, and 2 x 2 pixels of 4 bytes take bytes 16 to 31, the
  // same range the model is given on the next line.
  list->copy_buffer_to_image(*source, 16, *array, from_buffer);
  a.put(from_buffer, std::vector<std::uint8_t>(staged.begin() + 16, staged.begin() + 32));

  // Between images, and within one image from layer to layer.
  const ImageRegion out_of_array{0, 2, 1, 2, 4, 3};
  // A 4 x 3 region placed at (4, 5) ends exactly at the far corner of the 8 x 8 image, which tests
  // the edge. The target is given by its origin; the size comes from the source region.
  list->copy_image(*array, out_of_array, *single, {0, 0, 4, 5});
  // The model takes its size from the region passed in, so here the 4 x 3 is spelled out.
  b.put({0, 0, 4, 5, 4, 3}, a.get(out_of_array));
  const ImageRegion layer_to_layer{0, 1, 2, 3, 2, 2};
  // Taken from the model at the same point in the sequence as the recorded copy. These pixels lie
  // inside the rectangle written to layer 1 earlier, so the copy must also see that write.
  const auto moved = a.get(layer_to_layer);
  list->copy_image(*array, layer_to_layer, *array, {0, 0, 6, 4});
  a.put({0, 0, 6, 4, 2, 2}, moved);
  must(device().submit(std::move(list)));

  a.expect_matches(device());
  b.expect_matches(device());
}

TEST_F(ImageTest, GeneratedMipChainMatchesABoxFilter) {
  // Two layers of 32 x 16 pseudo-random pixels; each level must be the 2 x 2
  // average of the level above it, within 1 per channel.
  constexpr std::uint32_t kLayers = 2;
  // 32 x 16 has 6 levels: 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
  auto image = must(device().create_image(
      {"mips", 32, 16, 6, 1, Format::Rgba8Unorm, ImageUsage::Sampled, kLayers}));
  std::uint32_t state = 12345;
  for (std::uint32_t layer = 0; layer < kLayers; ++layer) {
    std::vector<std::uint8_t> pixels(32 * 16 * 4);
    for (auto& p : pixels) {
      // A linear congruential generator with a fixed start, so each run sees the same pixels. The
      // state carries on into the second layer, which makes the layers differ. The top byte is
      // used because the low bits of such a generator repeat after short cycles.
      state = state * 1664525u + 1013904223u;
      p = static_cast<std::uint8_t>(state >> 24);
    }
    must(device().write_image(*image, {0, layer}, pixels));
  }
  auto list = must(device().begin_commands("mips"));
  list->generate_mipmaps(*image);
  must(device().submit(std::move(list)));

  for (std::uint32_t layer = 0; layer < kLayers; ++layer) {
    for (std::uint32_t mip = 1; mip < image->mip_levels(); ++mip) {
      // The level above is read back from the GPU instead of being computed here, so rounding does
      // not build up from level to level.
      const ImageData above = must(device().read_image(*image, mip - 1, layer));
      const ImageData level = must(device().read_image(*image, mip, layer));
      for (std::uint32_t y = 0; y < level.height; ++y) {
        for (std::uint32_t x = 0; x < level.width; ++x) {
          for (std::uint32_t c = 0; c < 4; ++c) {
            // A side of 1 above is averaged with itself.
            auto at = [&](std::uint32_t ax, std::uint32_t ay) {
              // Matters for the last level: above it is 2 x 1, so row 1 is clamped to row 0 and
              // both rows of the box are the same.
              ax = std::min(ax, above.width - 1);
              ay = std::min(ay, above.height - 1);
              return int{above.bytes[(std::size_t{ay} * above.width + ax) * 4 + c]};
            };
            // For 10, 20, 30 and 41 the average is 25.25: the GPU may give 25 or 26, while 24 is
            // 1.25 away and fails.
            const double box = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                at(2 * x + 1, 2 * y + 1)) /
                               4.0;
            const int gpu = level.bytes[(std::size_t{y} * level.width + x) * 4 + c];
            ASSERT_LE(std::abs(gpu - box), 1.0) << "layer " << layer << " level " << mip << " ("
                                                << x << ", " << y << ") channel " << c;
          }
        }
      }
    }
  }
}

TEST_F(ImageTest, NearestBlitRepeatsEachPixel) {
  auto small = must(device().create_image({"small", 2, 2}));
  auto large = must(device().create_image({"large", 6, 4}));
  const auto pixels = pattern(2 * 2 * 4, 9);
  must(device().write_image(*small, 0, pixels));
  // The blit leaves columns 0 and 1 alone, so they need known contents for the check below.
  must(device().write_image(*large, 0, std::vector<std::uint8_t>(6 * 4 * 4, 0)));
  auto list = must(device().begin_commands("blit"));
  // The whole 2 x 2 source is stretched over the 4 x 4 area that starts at x = 2, which doubles
  // each pixel in both directions.
  list->blit_image(*small, {}, *large, {0, 0, 2, 0, 4, 4}, Filter::Nearest);
  must(device().submit(std::move(list)));
  const ImageData out = must(device().read_image(*large));
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      const std::size_t at = (std::size_t{y} * 6 + x) * 4;
      const std::vector<std::uint8_t> got(out.bytes.begin() + at, out.bytes.begin() + at + 4);
      std::vector<std::uint8_t> expected(4, 0);
      if (x >= 2) {
        // Undoes the shift by 2 and the doubling: target (5, 3) comes from source (1, 1), byte (1
        // x 2 + 1) x 4 = 12.
        const std::size_t from = (std::size_t{y / 2} * 2 + (x - 2) / 2) * 4;
        expected.assign(pixels.begin() + from, pixels.begin() + from + 4);
      }
      EXPECT_EQ(got, expected) << x << ", " << y;
    }
  }
}

TEST_F(ImageTest, APassDrawsIntoOneLayerOnly) {
  auto image = must(device().create_image({"layers", 4, 4, 1, 1, Format::Rgba8Unorm,
                                           ImageUsage::ColourAttachment | ImageUsage::Sampled, 2}));
  auto list = must(device().begin_commands("layers"));
  for (std::uint32_t layer = 0; layer < 2; ++layer) {
    const float red = layer == 0 ? 1.0f : 0.0f;
    // The passes contain no draws; the clear alone colours the layer, red for layer 0 and blue for
    // layer 1. If both passes hit the same layer, one of the two checks below would see the wrong
    // colour.
    ColourAttachment colour{image.get(), 0, LoadOp::Clear, StoreOp::Store, {red, 0, 1 - red, 1}};
    colour.layer = layer;
    list->begin_render_pass({"layer", {colour}, {}});
    list->end_render_pass();
  }
  must(device().submit(std::move(list)));
  EXPECT_EQ(testing::pixel(must(device().read_rgba8(*image, 0, 0)), 3, 3),
            (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(testing::pixel(must(device().read_rgba8(*image, 0, 1)), 3, 3),
            (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace zef::engine::gpu
