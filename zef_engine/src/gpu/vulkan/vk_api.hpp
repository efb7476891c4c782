// The Vulkan API as the back end calls it. Linux links the system's loader.
// Windows builds with VK_NO_PROTOTYPES: the loader (vulkan-1.dll) is opened at
// run time and the functions below are pointers filled from it, so a missing
// driver is an error the program reports instead of a failed start.
#pragma once

#include <vulkan/vulkan.h>

#include "zef/engine/gpu/error.hpp"

#if defined(VK_NO_PROTOTYPES)

// The global commands, from vkGetInstanceProcAddr with no instance.
#define ZEF_VK_GLOBAL_FUNCTIONS(X)          \
  X(vkCreateInstance)                       \
  X(vkEnumerateInstanceExtensionProperties) \
  X(vkEnumerateInstanceLayerProperties)

// Every other command the back end calls: the loader's own entry points,
// which dispatch on the object they are given and so serve every instance.
#define ZEF_VK_LOADER_FUNCTIONS(X)             \
  X(vkAcquireNextImageKHR)                     \
  X(vkAllocateCommandBuffers)                  \
  X(vkAllocateDescriptorSets)                  \
  X(vkAllocateMemory)                          \
  X(vkBeginCommandBuffer)                      \
  X(vkBindBufferMemory)                        \
  X(vkBindImageMemory)                         \
  X(vkCmdBeginRendering)                       \
  X(vkCmdBindDescriptorSets)                   \
  X(vkCmdBindIndexBuffer)                      \
  X(vkCmdBindPipeline)                         \
  X(vkCmdBindVertexBuffers)                    \
  X(vkCmdBlitImage)                            \
  X(vkCmdCopyBuffer)                           \
  X(vkCmdCopyBufferToImage)                    \
  X(vkCmdCopyImage)                            \
  X(vkCmdCopyImageToBuffer)                    \
  X(vkCmdDispatch)                             \
  X(vkCmdDraw)                                 \
  X(vkCmdDrawIndexed)                          \
  X(vkCmdEndRendering)                         \
  X(vkCmdPipelineBarrier2)                     \
  X(vkCmdPushConstants)                        \
  X(vkCmdResolveImage)                         \
  X(vkCmdSetBlendConstants)                    \
  X(vkCmdSetScissor)                           \
  X(vkCmdSetStencilReference)                  \
  X(vkCmdSetViewport)                          \
  X(vkCreateBuffer)                            \
  X(vkCreateCommandPool)                       \
  X(vkCreateComputePipelines)                  \
  X(vkCreateDescriptorPool)                    \
  X(vkCreateDescriptorSetLayout)               \
  X(vkCreateDevice)                            \
  X(vkCreateGraphicsPipelines)                 \
  X(vkCreateImage)                             \
  X(vkCreateImageView)                         \
  X(vkCreatePipelineLayout)                    \
  X(vkCreateSampler)                           \
  X(vkCreateSemaphore)                         \
  X(vkCreateShaderModule)                      \
  X(vkCreateSwapchainKHR)                      \
  X(vkDestroyBuffer)                           \
  X(vkDestroyCommandPool)                      \
  X(vkDestroyDescriptorPool)                   \
  X(vkDestroyDescriptorSetLayout)              \
  X(vkDestroyDevice)                           \
  X(vkDestroyImage)                            \
  X(vkDestroyImageView)                        \
  X(vkDestroyInstance)                         \
  X(vkDestroyPipeline)                         \
  X(vkDestroyPipelineLayout)                   \
  X(vkDestroySampler)                          \
  X(vkDestroySemaphore)                        \
  X(vkDestroyShaderModule)                     \
  X(vkDestroySurfaceKHR)                       \
  X(vkDestroySwapchainKHR)                     \
  X(vkDeviceWaitIdle)                          \
  X(vkEndCommandBuffer)                        \
  X(vkEnumerateDeviceExtensionProperties)      \
  X(vkEnumeratePhysicalDevices)                \
  X(vkFreeDescriptorSets)                      \
  X(vkFreeMemory)                              \
  X(vkGetBufferMemoryRequirements)             \
  X(vkGetDeviceQueue)                          \
  X(vkGetImageMemoryRequirements)              \
  X(vkGetPhysicalDeviceFeatures)               \
  X(vkGetPhysicalDeviceFeatures2)              \
  X(vkGetPhysicalDeviceImageFormatProperties)  \
  X(vkGetPhysicalDeviceMemoryProperties)       \
  X(vkGetPhysicalDeviceProperties)             \
  X(vkGetPhysicalDeviceProperties2)            \
  X(vkGetPhysicalDeviceQueueFamilyProperties)  \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR) \
  X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
  X(vkGetSemaphoreCounterValue)                \
  X(vkGetSwapchainImagesKHR)                   \
  X(vkMapMemory)                               \
  X(vkQueuePresentKHR)                         \
  X(vkQueueSubmit2)                            \
  X(vkQueueWaitIdle)                           \
  X(vkResetCommandBuffer)                      \
  X(vkResetDescriptorPool)                     \
  X(vkUpdateDescriptorSets)                    \
  X(vkWaitSemaphores)

#define ZEF_VK_DECLARE(name) extern PFN_##name name;
ZEF_VK_DECLARE(vkGetInstanceProcAddr)
ZEF_VK_GLOBAL_FUNCTIONS(ZEF_VK_DECLARE)
ZEF_VK_LOADER_FUNCTIONS(ZEF_VK_DECLARE)
#undef ZEF_VK_DECLARE

#endif

namespace zef::engine::gpu::vk {

// Makes the functions above callable: opens the loader once per process
// (later calls give the first call's result). Nothing to do where the
// loader is linked.
#if defined(VK_NO_PROTOTYPES)
GpuResult<void> open_loader();
#else
inline GpuResult<void> open_loader() {
  return {};
}
#endif

}  // namespace zef::engine::gpu::vk
