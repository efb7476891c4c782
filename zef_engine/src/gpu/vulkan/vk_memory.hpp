// Device memory in ranges of large blocks.
//
// Drivers cap the number of device memory objects (often at 4,096) and make
// each allocation slow, so resources take ranges of blocks. Blocks are kept
// per memory type and kind of use: device-local images, device-local
// buffers, upload and read-back memory (kept apart so that linear and
// optimal resources never share a page, and each kind gets a block size of
// its own). Host-visible blocks stay mapped. Freed ranges merge with their
// neighbours and are reused; an empty block is released unless it is the
// only spare of its pool. Resources larger than half a block get memory of
// their own.
#pragma once

#include "gpu/vulkan/vk_api.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu::vk {

class MemoryBlock;

struct Allocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  // Host-visible memory: the bytes at `offset`.
  std::uint8_t* mapped = nullptr;
  // Null for memory of its own.
  MemoryBlock* block = nullptr;
};

enum class MemoryUse : std::uint8_t { DeviceBuffer, DeviceImage, Upload, Readback };

class MemoryAllocator {
 public:
  MemoryAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties);
  ~MemoryAllocator();
  MemoryAllocator(const MemoryAllocator&) = delete;
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;

  GpuResult<Allocation> allocate(const VkMemoryRequirements& requirements, MemoryUse use);
  void free(const Allocation& allocation);

  // Device memory objects alive now, and made since creation.
  std::uint32_t live_objects() const;
  std::uint64_t objects_made() const;
  std::uint64_t bytes_in_use() const;

  // Test seam: the next `count` allocations of host-visible memory fail as if
  // the memory were exhausted.
  void fail_host_allocations(std::uint32_t count) { fail_host_.store(count); }

 private:
  struct Pool {
    std::uint32_t type = 0;
    MemoryUse use = MemoryUse::DeviceBuffer;
    std::vector<std::unique_ptr<MemoryBlock>> blocks;
  };

  std::optional<std::uint32_t> memory_type(std::uint32_t allowed, MemoryUse use) const;
  GpuResult<Allocation> allocate_object(VkDeviceSize size, std::uint32_t type, MemoryUse use);
  void release_object(VkDeviceMemory memory);

  VkDevice device_;
  VkPhysicalDeviceMemoryProperties properties_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::uint32_t, MemoryUse>, Pool> pools_;
  std::uint32_t live_ = 0;
  std::uint64_t made_ = 0;
  std::uint64_t in_use_ = 0;
  std::atomic<std::uint32_t> fail_host_{0};
};

}  // namespace zef::engine::gpu::vk
