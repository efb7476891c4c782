/*
 * Hands out GPU memory as ranges of large blocks, with one pool of blocks for each pair of memory
 * type and use, while a request above half a block gets a device memory object of its own. Freed
 * ranges merge with their free neighbours, and a pool keeps at most one empty block as a spare. An
 * Allocation remembers its block, which is how free() tells the two kinds apart. One mutex guards
 * the pools and the counters; the counter of simulated failures is atomic and is consulted before
 * the lock.
 */
#include "gpu/vulkan/vk_memory.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "gpu/vulkan/vk_core.hpp"
#include "zef/base/fault.hpp"

namespace zef::engine::gpu::vk {
namespace {

constexpr VkDeviceSize kMiB = VkDeviceSize{1} << 20;

// Half of this is also the largest request served from a block, so images above 32 MiB and buffers
// above 16 MiB get their own object.
VkDeviceSize block_size(MemoryUse use) {
  switch (use) {
    case MemoryUse::DeviceImage:
      return 64 * kMiB;
    case MemoryUse::DeviceBuffer:
      return 32 * kMiB;
    case MemoryUse::Upload:
      return 16 * kMiB;
    case MemoryUse::Readback:
      return 8 * kMiB;
  }
  return 16 * kMiB;
}

// Decides which memory is mapped, so it must name the same uses for which memory_type requires
// HOST_VISIBLE.
bool host_visible(MemoryUse use) {
  return use == MemoryUse::Upload || use == MemoryUse::Readback;
}

// Rounds by division, so any nonzero alignment works, not just powers of two: 100 aligned to 64 is
// 163 / 64 * 64 = 128.
VkDeviceSize align_up(VkDeviceSize value, VkDeviceSize alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// One device memory object handed out in ranges: free ranges by offset.
class MemoryBlock {
 public:
  // Starts as a single free range. The block does not own `memory`: whoever drops the block must
  // free it.
  MemoryBlock(VkDeviceMemory memory, VkDeviceSize size, std::uint8_t* mapped)
      : memory_(memory), size_(size), mapped_(mapped) {
    free_.emplace(0, size);
  }

  VkDeviceMemory memory() const { return memory_; }
  bool empty() const { return used_ == 0; }

  // First fit from the lowest offset. With 100..500 free, 256 bytes aligned to 64 go to 128..384,
  // leaving 100..128 and 384..500 free, so the alignment gap is not lost.
  std::optional<Allocation> take(VkDeviceSize size, VkDeviceSize alignment) {
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      const VkDeviceSize start = it->first;
      const VkDeviceSize end = start + it->second;
      const VkDeviceSize at = align_up(start, alignment);
      if (at + size > end) continue;
      free_.erase(it);
      if (at > start) free_.emplace(start, at - start);
      if (at + size < end) free_.emplace(at + size, end - at - size);
      used_ += size;
      return Allocation{memory_, at, size, mapped_ != nullptr ? mapped_ + at : nullptr, this};
    }
    return std::nullopt;
  }

  void give_back(VkDeviceSize offset, VkDeviceSize size) {
    ZEF_ASSERT(size <= used_, "a memory range freed twice");
    used_ -= size;
    auto [it, inserted] = free_.emplace(offset, size);
    ZEF_ASSERT(inserted, fmt::format("the memory range at {} freed twice", offset));
    // The following range is merged first, so that the preceding one then absorbs both. With 0..64
    // and 128..256 free, returning 64..128 leaves the single range 0..256.
    if (auto next = std::next(it); next != free_.end() && it->first + it->second == next->first) {
      it->second += next->second;
      free_.erase(next);
    }
    if (it != free_.begin()) {
      auto prev = std::prev(it);
      if (prev->first + prev->second == it->first) {
        prev->second += it->second;
        free_.erase(it);
      }
    }
  }

 private:
  VkDeviceMemory memory_;
  VkDeviceSize size_;
  std::uint8_t* mapped_;
  VkDeviceSize used_ = 0;
  // Offset to length. The order by offset makes neighbours in memory neighbours in the map, which
  // merging relies on.
  std::map<VkDeviceSize, VkDeviceSize> free_;
};

MemoryAllocator::MemoryAllocator(VkDevice device,
                                 const VkPhysicalDeviceMemoryProperties& properties)
    : device_(device), properties_(properties) {}

// Frees the pooled blocks only. Objects allocated on their own are in no pool and must have gone
// through free() before this.
MemoryAllocator::~MemoryAllocator() {
  for (auto& [key, pool] : pools_) {
    for (auto& block : pool.blocks) vkFreeMemory(device_, block->memory(), nullptr);
  }
}

std::optional<std::uint32_t> MemoryAllocator::memory_type(std::uint32_t allowed,
                                                          MemoryUse use) const {
  VkMemoryPropertyFlags required = 0;
  VkMemoryPropertyFlags preferred = 0;
  switch (use) {
    case MemoryUse::DeviceBuffer:
    case MemoryUse::DeviceImage:
      preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
      break;
    case MemoryUse::Upload:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      break;
    case MemoryUse::Readback:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
      break;
  }
  // The first pass wants the preferred flags too, the second settles for the required ones. Device
  // uses require nothing, so their second pass takes the first type the resource allows.
  for (VkMemoryPropertyFlags want : {required | preferred, required}) {
    for (std::uint32_t i = 0; i < properties_.memoryTypeCount; ++i) {
      if ((allowed & (1u << i)) == 0) continue;
      if ((properties_.memoryTypes[i].propertyFlags & want) == want) return i;
    }
  }
  return std::nullopt;
}

// Call with `mutex_` held, as it changes the counters. Host-visible memory is mapped once, here,
// and stays mapped until it is freed.
GpuResult<Allocation> MemoryAllocator::allocate_object(VkDeviceSize size, std::uint32_t type,
                                                       MemoryUse use) {
  auto info = make<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
  info.allocationSize = size;
  info.memoryTypeIndex = type;
  Allocation a;
  a.size = size;
  if (VkResult r = vkAllocateMemory(device_, &info, nullptr, &a.memory); r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("cannot allocate {} bytes of GPU memory", size), r));
  }
  if (host_visible(use)) {
    void* mapped = nullptr;
    if (VkResult r = vkMapMemory(device_, a.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        r != VK_SUCCESS) {
      vkFreeMemory(device_, a.memory, nullptr);
      return std::unexpected(error("cannot map GPU memory", r));
    }
    a.mapped = static_cast<std::uint8_t*>(mapped);
  }
  ++live_;
  ++made_;
  return a;
}

void MemoryAllocator::release_object(VkDeviceMemory memory) {
  vkFreeMemory(device_, memory, nullptr);
  --live_;
}

GpuResult<Allocation> MemoryAllocator::allocate(const VkMemoryRequirements& requirements,
                                                MemoryUse use) {
  if (host_visible(use)) {
    std::uint32_t left = fail_host_.load();
    // Claims one simulated failure without a lock; a failed exchange reloads `left`. With the
    // counter at 2, two host-visible requests fail and the third goes on.
    while (left > 0 && !fail_host_.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) {
      return std::unexpected(GpuError{
          fmt::format("cannot allocate {} bytes of host-visible GPU memory", requirements.size),
          GpuErrorKind::OutOfMemory});
    }
  }
  const auto type = memory_type(requirements.memoryTypeBits, use);
  if (!type) return std::unexpected(GpuError{"no GPU memory type fits the resource"});

  std::lock_guard lock(mutex_);
  const VkDeviceSize block = block_size(use);
  if (requirements.size > block / 2) {
    auto own = allocate_object(requirements.size, *type, use);
    if (own) in_use_ += requirements.size;
    return own;
  }
  // Keying by use keeps DeviceImage and DeviceBuffer ranges in separate blocks even when the
  // memory type is the same, so the two never meet Vulkan's bufferImageGranularity rule within a
  // block.
  Pool& pool = pools_[{*type, use}];
  for (auto& b : pool.blocks) {
    if (auto a = b->take(requirements.size, requirements.alignment)) {
      in_use_ += requirements.size;
      return *a;
    }
  }
  auto object = allocate_object(block, *type, use);
  if (!object) return std::unexpected(object.error());
  pool.blocks.push_back(std::make_unique<MemoryBlock>(object->memory, block, object->mapped));
  auto a = pool.blocks.back()->take(requirements.size, requirements.alignment);
  // Holds because offset 0 meets every alignment and the request is at most half the block.
  ZEF_ASSERT(a.has_value(), "a new memory block cannot hold its first range");
  in_use_ += requirements.size;
  return *a;
}

void MemoryAllocator::free(const Allocation& allocation) {
  // An Allocation that never received memory may be freed without effect.
  if (allocation.memory == VK_NULL_HANDLE) return;
  std::lock_guard lock(mutex_);
  in_use_ -= allocation.size;
  if (allocation.block == nullptr) {
    release_object(allocation.memory);
    return;
  }
  allocation.block->give_back(allocation.offset, allocation.size);
  if (!allocation.block->empty()) return;
  for (auto& [key, pool] : pools_) {
    auto it = std::find_if(pool.blocks.begin(), pool.blocks.end(),
                           [&](const auto& b) { return b.get() == allocation.block; });
    if (it == pool.blocks.end()) continue;
    // The count includes the block just emptied, so more than one means another spare exists.
    // Keeping one avoids allocating and freeing a block over and over at the boundary.
    const auto spares = std::count_if(pool.blocks.begin(), pool.blocks.end(),
                                      [](const auto& b) { return b->empty(); });
    if (spares > 1) {
      release_object((*it)->memory());
      pool.blocks.erase(it);
    }
    return;
  }
}

std::uint32_t MemoryAllocator::live_objects() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::uint64_t MemoryAllocator::objects_made() const {
  std::lock_guard lock(mutex_);
  return made_;
}

// Sums the sizes requested; alignment gaps and the free parts of blocks are not included.
std::uint64_t MemoryAllocator::bytes_in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

}  // namespace zef::engine::gpu::vk
