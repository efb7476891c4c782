// What the GPU layer takes from a window: the swapchain settings from its
// Window component, and presentation that honours screenshot requests.
//
// A renderer makes its device for Platform::native_window(window) with
// frames_in_flight(window), the swapchain with swapchain_desc(window) (and
// remakes it when the present mode changes), and presents each frame with
// presentation::present. The native window is destroyed in Last, set
// kWindowUpdate, of the frame its Window goes away: a renderer drops its
// swapchain (and a device made for that window) before then.
#pragma once

#include <cstdint>
#include <memory>

#include "zef/engine/entity.hpp"
#include "zef/engine/gpu/command_list.hpp"
#include "zef/engine/gpu/error.hpp"
#include "zef/engine/gpu/swapchain.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/world.hpp"

namespace zef::engine::presentation {

// With vertical sync: Fifo; without: Immediate (the swapchain falls back to
// Mailbox, then Fifo, where the surface lacks it). sRGB.
gpu::SwapchainDesc swapchain_desc(const Window& window);

// The desired maximum frame latency, 1 to 3; 2 when the window names none.
std::uint32_t frames_in_flight(const Window& window);

// Presents the commands to the window's swapchain. When a screenshot of the
// window waits (Screenshots, screenshot.hpp), the presented image is captured
// and handed to its callbacks; when presenting fails, those are dropped.
gpu::GpuResult<void> present(World& world, Entity window, gpu::Swapchain& swapchain,
                             std::unique_ptr<gpu::CommandList> commands);

}  // namespace zef::engine::presentation
