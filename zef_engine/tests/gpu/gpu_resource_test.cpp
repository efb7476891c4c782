/*
 * Checks that a device inserted into an App as a resource can be used by its systems, and that a
 * failed insertion leaves no resource behind.
 */
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"

namespace zef::engine::gpu {
namespace {

using testing::must;

// A system that fills a buffer through the device resource.
struct Filled {
  std::shared_ptr<Buffer> buffer;
};

void fill_buffer(Res<GpuDevice> gpu, ResMut<Filled> filled) {
  filled->buffer = must((*gpu)->create_buffer({"filled", 4, BufferUsage::Storage},
                                              std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(GpuResource, SystemsReachTheDevice) {
  // The log is made outside the inner scope so that it can be read after the App, and the device
  // in it, have been destroyed.
  auto log = std::make_shared<testing::MessageLog>();
  {
    App app;
    must(insert_gpu_device(app, testing::validated_desc(log)));
    app.insert_resource(Filled{});
    app.add_systems(Stage::kUpdate, fill_buffer);
    // One update runs the system once, which leaves the buffer in the Filled resource.
    app.update(Duration::zero());
    const GpuDevice& gpu = app.world().resource<GpuDevice>();
    const auto& buffer = app.world().resource<Filled>().buffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(must(gpu->read_buffer(*buffer, 0, 4)), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  }
  EXPECT_TRUE(log->messages().empty());
}

TEST(GpuResource, NoDeviceNoResource) {
  App app;
  DeviceDesc desc;
  // Zero frames in flight makes the insertion fail.
  desc.frames_in_flight = 0;
  EXPECT_FALSE(insert_gpu_device(app, desc));
  EXPECT_FALSE(app.world().has_resource<GpuDevice>());
}

}  // namespace
}  // namespace zef::engine::gpu
