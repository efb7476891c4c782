/*
 * Saves a mip level of a rendered image as a PNG and decodes the file again to compare it with the
 * device's own RGBA8 readback, then checks that a path that cannot be written comes back as an
 * error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "zef/base/png.hpp"
#include "zef/engine/gpu/png_output.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using ::testing::HasSubstr;
using testing::must;

using PngOutputTest = GpuTest;

TEST_F(PngOutputTest, WritesTheImageAsItReadsBack) {
  // A float target with a value above 1 and a different colour per level.
  auto image = must(device().create_image({"levels", 6, 4, 2, 1, Format::Rgba16Float,
                                           ImageUsage::ColourAttachment | ImageUsage::Sampled}));
  // A pass attachment names one mip level, so clearing both takes two passes.
  auto list = must(device().begin_commands("clear"));
  list->begin_render_pass(
      {"level 0", {{image.get(), 0, LoadOp::Clear, StoreOp::Store, {2.0f, 0.5f, 0, 1}}}, {}});
  list->end_render_pass();
  list->begin_render_pass(
      {"level 1", {{image.get(), 1, LoadOp::Clear, StoreOp::Store, {0, 0, 1, 0.25f}}}, {}});
  list->end_render_pass();
  must(device().submit(std::move(list)));

  testkit::TempDir dir;
  must(save_png(device(), *image, dir / "level1.png", 1));
  const auto decoded = png::read_file(dir / "level1.png");
  ASSERT_TRUE(decoded) << decoded.error().display();
  // Level 1 of a 6 x 4 image is 3 x 2, so (2, 1) below is its last pixel; alpha 0.25 x 255 = 63.75
  // is stored as 64.
  EXPECT_EQ(*decoded, must(device().read_rgba8(*image, 1)));
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(testing::pixel(*decoded, 2, 1), (std::array<std::uint8_t, 4>{0, 0, 255, 64}));
}

TEST_F(PngOutputTest, ReportsAnUnwritablePath) {
  auto image = target(2, 2);
  testkit::TempDir dir;
  // The directory "missing" is never created.
  auto written = save_png(device(), *image, dir / "missing" / "x.png");
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error().display(), HasSubstr("PNG"));
}

}  // namespace
}  // namespace zef::engine::gpu
