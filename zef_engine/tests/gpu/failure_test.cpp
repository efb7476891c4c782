/*
 * Provokes failures through the device's testing seams and checks what callers see. Running out of
 * staging memory must be an error that leaves the device usable, while a lost device must fail the
 * later uses and call the lost callback once. Destroying a healthy device calls the same callback
 * with its own reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gpu_fixture.hpp"
#include "zef/engine/gpu/testing_seams.hpp"

namespace zef::engine::gpu {
namespace {

using ::testing::ElementsAre;
using testing::GpuTest;
using ::testing::HasSubstr;
using testing::must;

using FailureTest = GpuTest;

TEST_F(FailureTest, StagingThatCannotBeHadIsAnErrorAndWritesNothing) {
  auto buffer = must(device().create_buffer({"kept", 4, BufferUsage::Storage},
                                            std::vector<std::uint8_t>{1, 2, 3, 4}));
  auto image = must(device().create_image({"kept", 1, 1}));
  must(device().write_image(*image, 0, std::vector<std::uint8_t>{5, 6, 7, 8}));
  must(device().wait_idle());

  // The attempt is a function so that it runs after the allocation failure has been armed, not
  // while the table is built.
  struct Case {
    const char* name;
    std::function<GpuResult<void>()> attempt;
  };
  // Each needs more staging than the ring holds, so it must allocate.
  const std::vector<std::uint8_t> big(5 << 20, 9);
  const Case cases[] = {
      {"write_buffer",
       [&] {
         // Made with the failure already armed, yet it must succeed: creation without contents
         // must leave the failing allocation to the write.
         auto large = must(device().create_buffer({"large", big.size(), BufferUsage::Storage}));
         return device().write_buffer(*large, 0, big);
       }},
      {"create_buffer with contents",
       [&]() -> GpuResult<void> {
         auto made = device().create_buffer({"large", big.size(), BufferUsage::Storage}, big);
         if (!made) return std::unexpected(made.error());
         return {};
       }},
      {"write_image",
       [&] {
         // At four bytes a texel, 1024 * 1280 texels take exactly the 5 MiB of the data.
         auto large = must(device().create_image({"large", 1024, 1280}));
         return device().write_image(*large, 0, big);
       }},
      {"allocate_frame_data",
       [&]() -> GpuResult<void> {
         auto data = device().allocate_frame_data(big.size());
         if (!data) return std::unexpected(data.error());
         return {};
       }},
  };
  for (const Case& c : cases) {
    // Armed anew for one allocation per case, so the small write after the attempt is not
    // affected.
    detail::fail_host_allocations(device(), 1);
    const GpuResult<void> result = c.attempt();
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, GpuErrorKind::OutOfMemory) << c.name;
    EXPECT_THAT(result.error().display(), HasSubstr("host-visible")) << c.name;
    // The device goes on: the next write and read succeed.
    must(device().write_buffer(*buffer, 1, std::vector<std::uint8_t>{20}));
    EXPECT_THAT(must(device().read_buffer(*buffer, 0, 4)), ElementsAre(1, 20, 3, 4)) << c.name;
  }
  // Written before the failures and still unchanged after all of them.
  EXPECT_EQ(must(device().read_image(*image)).bytes, (std::vector<std::uint8_t>{5, 6, 7, 8}));
}

TEST_F(FailureTest, ALostDeviceFailsEveryUseAndIsReportedOnce) {
  // The callback may use the device: it runs with no lock of the device held.
  std::vector<DeviceLostReason> reports;
  std::vector<std::string> texts;
  std::vector<bool> idle_lost;
  device().set_device_lost_callback([&](DeviceLostReason reason, std::string_view text) {
    reports.push_back(reason);
    texts.emplace_back(text);
    const GpuResult<void> idle = device().wait_idle();
    // Records whether the device already counts as lost while the callback runs.
    idle_lost.push_back(!idle && idle.error().device_lost());
  });
  auto buffer = must(device().create_buffer({"buffer", 16, BufferUsage::Storage}));
  detail::simulate_device_loss(device());
  // The seam alone does not mark the device; the loss is noticed at the next submission.
  EXPECT_FALSE(device().lost());

  auto submitted = device().submit(must(device().begin_commands("the lost one")));
  ASSERT_FALSE(submitted);
  EXPECT_TRUE(submitted.error().device_lost());
  EXPECT_TRUE(device().lost());
  // The callback has run by the time the failed submit returned.
  EXPECT_THAT(idle_lost, ElementsAre(true));
  const GpuResult<void> uses[] = {
      device().write_buffer(*buffer, 0, std::vector<std::uint8_t>{1}),
      device().wait_idle(),
      device().next_frame(),
      device().wait(SubmissionId{1}),
  };
  for (const auto& r : uses) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().device_lost()) << r.error().display();
  }
  auto frame = device().allocate_frame_data(16);
  ASSERT_FALSE(frame);
  EXPECT_TRUE(frame.error().device_lost());

  // Destroyed here, while the locals captured by the callback still exist. The single report also
  // shows that a device already lost does not report its destruction as well.
  device_.reset();
  EXPECT_THAT(reports, ElementsAre(DeviceLostReason::Unknown));
  // The report names the driver call that saw the loss.
  EXPECT_THAT(texts, ElementsAre("vkQueueSubmit2 returned VK_ERROR_DEVICE_LOST"));
}

TEST_F(FailureTest, DestroyingTheDeviceReportsDestroyed) {
  std::vector<DeviceLostReason> reports;
  device().set_device_lost_callback(
      [&](DeviceLostReason reason, std::string_view) { reports.push_back(reason); });
  must(device().wait_idle());
  // Waiting on a healthy device reports nothing, so the one report below comes from the reset.
  EXPECT_TRUE(reports.empty());
  device_.reset();
  EXPECT_THAT(reports, ElementsAre(DeviceLostReason::Destroyed));
}

}  // namespace
}  // namespace zef::engine::gpu
