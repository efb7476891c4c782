/*
 * Checks how a Window's present mode and desired frame latency become the swapchain's present mode
 * and the number of frames in flight.
 */
#include "zef/engine/platform/presentation.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace zef::engine {
namespace {

TEST(Presentation, SwapchainSettingsComeFromTheWindow) {
  struct Case {
    PresentMode mode;
    std::optional<std::uint32_t> latency;
    gpu::PresentMode present;
    std::uint32_t frames;
  };
  // No desired latency gives 2 frames; a given one is held to 1 to 3, so 0 becomes 1 and 9 becomes
  // 3.
  for (const Case& c : {Case{PresentMode::kAutoVsync, std::nullopt, gpu::PresentMode::Fifo, 2},
                        Case{PresentMode::kAutoNoVsync, 1, gpu::PresentMode::Immediate, 1},
                        Case{PresentMode::kAutoVsync, 3, gpu::PresentMode::Fifo, 3},
                        Case{PresentMode::kAutoVsync, 0, gpu::PresentMode::Fifo, 1},
                        Case{PresentMode::kAutoNoVsync, 9, gpu::PresentMode::Immediate, 3}}) {
    Window window;
    window.present_mode = c.mode;
    window.desired_maximum_frame_latency = c.latency;
    EXPECT_EQ(presentation::swapchain_desc(window).present_mode, c.present);
    EXPECT_TRUE(presentation::swapchain_desc(window).srgb);
    // In a failure message, 99 stands for a case without a latency.
    EXPECT_EQ(presentation::frames_in_flight(window), c.frames) << c.latency.value_or(99);
  }
}

}  // namespace
}  // namespace zef::engine
