// The Vulkan swapchain of a device's window.
#pragma once

#include <memory>

#include "gpu/vulkan/vk_core.hpp"
#include "zef/engine/gpu/swapchain.hpp"

namespace zef::engine::gpu::vk {

GpuResult<std::unique_ptr<Swapchain>> create_swapchain(std::shared_ptr<Core> core,
                                                       const SwapchainDesc& desc);

}  // namespace zef::engine::gpu::vk
