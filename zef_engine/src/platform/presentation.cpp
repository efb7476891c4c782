/*
 * Turns a Window's settings into swapchain settings and presents frames, taking a screenshot on
 * the way when one is wanted.
 */
#include "zef/engine/platform/presentation.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "zef/engine/platform/screenshot.hpp"

namespace zef::engine::presentation {

gpu::SwapchainDesc swapchain_desc(const Window& window) {
  gpu::SwapchainDesc desc;
  // Only kAutoVsync waits for the display; every other mode maps to Immediate.
  desc.present_mode = window.present_mode == PresentMode::kAutoVsync ? gpu::PresentMode::Fifo
                                                                     : gpu::PresentMode::Immediate;
  desc.srgb = true;
  return desc;
}

std::uint32_t frames_in_flight(const Window& window) {
  // Unset gives 2, 0 is raised to 1 and 5 is lowered to 3.
  return std::clamp<std::uint32_t>(window.desired_maximum_frame_latency.value_or(2), 1, 3);
}

gpu::GpuResult<void> present(World& world, Entity window, gpu::Swapchain& swapchain,
                             std::unique_ptr<gpu::CommandList> commands) {
  ResourceBox<Screenshots>* box = world.find_resource<Screenshots>();
  bool primary = world.has<PrimaryWindow>(window);
  if (box == nullptr || !box->value.wanted(window, primary)) {
    return swapchain.present(std::move(commands));
  }
  // The requests leave the pending list here, so the next frame does not capture again. The
  // callbacks do not run now: deliver() queues them with the image for Screenshots::run_delivered.
  std::vector<ScreenshotCallback> callbacks = box->value.take(window, primary);
  gpu::GpuResult<Rgba8Image> image = swapchain.present_and_capture(std::move(commands));
  if (!image) return std::unexpected(image.error());
  box->value.deliver(std::move(callbacks), std::move(*image));
  return {};
}

}  // namespace zef::engine::presentation
