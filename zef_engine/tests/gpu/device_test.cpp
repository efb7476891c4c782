/*
 * Checks what a device reports about itself and when creating one must fail. The fixture's tests
 * read the adapter, limits and sample counts of a device without a window; the others create their
 * own devices, with frame counts at and beyond the allowed range, and with the Vulkan loader
 * pointed at a missing driver.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "gpu_fixture.hpp"
#include "zef/engine/gpu/swapchain.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using ::testing::HasSubstr;
using testing::must;

using DeviceTest = GpuTest;

TEST_F(DeviceTest, ReportsTheAdapterAndItsLimits) {
  const AdapterInfo& adapter = device().adapter();
  EXPECT_EQ(adapter.backend, "Vulkan");
  EXPECT_THAT(adapter.name, HasSubstr("llvmpipe"));
  EXPECT_EQ(adapter.kind, AdapterKind::Cpu);
  EXPECT_FALSE(adapter.driver.empty());
  const Limits& limits = device().limits();
  EXPECT_GE(limits.max_uniform_buffer_binding_size, 16384u);
  EXPECT_GT(limits.min_uniform_buffer_offset_alignment, 0u);
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32. Zero
  // would pass this too, hence the check above.
  EXPECT_EQ(
      limits.min_uniform_buffer_offset_alignment & (limits.min_uniform_buffer_offset_alignment - 1),
      0u);
  EXPECT_GE(limits.max_buffer_size, limits.max_storage_buffer_binding_size);
  EXPECT_EQ(device().frames_in_flight(), 2u);
}

TEST_F(DeviceTest, SampleCountsFollowTheFormat) {
  struct Case {
    Format format;
    std::uint32_t samples;
    bool supported;
  };
  // Three is not a sample count Vulkan has, and an undefined format is refused even with one
  // sample.
  const Case cases[] = {
      {Format::Rgba8Unorm, 1, true},  {Format::Rgba8Unorm, 4, true},
      {Format::Rgba16Float, 4, true}, {Format::Depth32Float, 4, true},
      {Format::Rgba8Unorm, 3, false}, {Format::Rgba16Float, 64, false},
      {Format::Undefined, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device().supports_sample_count(c.format, c.samples), c.supported)
        << format::name(c.format) << " x" << c.samples;
  }
}

TEST_F(DeviceTest, AHeadlessDeviceHasNoSwapchain) {
  auto swapchain = device().create_swapchain({});
  ASSERT_FALSE(swapchain);
  EXPECT_THAT(swapchain.error().display(), HasSubstr("without a window"));
}

TEST(DeviceCreation, FramesInFlightMustBeOneToThree) {
  for (std::uint32_t frames : {0u, 4u}) {
    DeviceDesc desc;
    desc.frames_in_flight = frames;
    auto device = create_device(desc);
    ASSERT_FALSE(device) << frames;
    EXPECT_THAT(device.error().display(), HasSubstr("frames in flight must be 1 to 3")) << frames;
  }
  // Both ends of the accepted range.
  for (std::uint32_t frames : {1u, 3u}) {
    DeviceDesc desc;
    desc.frames_in_flight = frames;
    auto device = create_device(desc);
    ASSERT_TRUE(device) << device.error().display();
    EXPECT_EQ((*device)->frames_in_flight(), frames);
  }
}

// Points the Vulkan loader at a driver list for the life of the object.
class DriverOverride {
 public:
  explicit DriverOverride(const char* value) {
    // Copied into a string at once, since the setenv below may invalidate the pointer.
    if (const char* old = std::getenv("VK_ICD_FILENAMES")) saved_ = old;
    setenv("VK_ICD_FILENAMES", value, 1);
  }
  // The environment belongs to the whole process, so devices created by later tests depend on this
  // being put back.
  ~DriverOverride() {
    if (saved_) {
      setenv("VK_ICD_FILENAMES", saved_->c_str(), 1);
    } else {
      unsetenv("VK_ICD_FILENAMES");
    }
  }

 private:
  // Empty if the variable was not set before; it is then removed again, not set to an empty text.
  std::optional<std::string> saved_;
};

TEST(DeviceCreation, WithoutADriverThereIsNoGpu) {
  // Must stay in scope until create_device has returned.
  DriverOverride none("/nonexistent/zef_icd.json");
  auto device = create_device({});
  ASSERT_FALSE(device);
  EXPECT_THAT(device.error().display(), HasSubstr("Unable to find a GPU"));
}

}  // namespace
}  // namespace zef::engine::gpu
