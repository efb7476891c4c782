// The Vulkan back end's shared state: instance, device, queue, the timeline
// of submissions, deferred destruction, the upload ring (staging for queue
// writes and frame data), descriptor pools and memory allocation. Every
// Vulkan object of the back end holds a reference to its Core, so the Core
// ends after the last of them.
#pragma once

#include "gpu/vulkan/vk_api.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "gpu/vulkan/vk_memory.hpp"
#include "zef/engine/gpu/device.hpp"

namespace zef::engine::gpu::vk {

class VkBufferImpl;

// A zeroed Vulkan structure of the given type.
template <class T>
T make(VkStructureType type) {
  T value{};
  value.sType = type;
  return value;
}

std::string_view result_name(VkResult result);
// The error's kind follows the result (out of memory, device lost).
GpuError error(std::string_view what, VkResult result);

VkFormat to_vk(Format format);
Format from_vk(VkFormat format);
VkCompareOp to_vk(CompareOp op);

// A buffer of the upload ring: staging for queue writes, or frame data.
struct RingChunk {
  VkBuffer buffer = VK_NULL_HANDLE;
  Allocation memory;
  VkDeviceSize size = 0;
  VkDeviceSize used = 0;
  // The chunk as a Buffer of the GPU layer.
  std::shared_ptr<VkBufferImpl> view;
};

// A range of a ring chunk.
struct RingRange {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  std::uint8_t* mapped = nullptr;
  std::shared_ptr<VkBufferImpl> view;
};

// Layout changes recorded into a command buffer together with a full memory
// barrier: every earlier write on the queue is visible to everything after.
// All levels and layers unless a range is given.
struct ImageTransition {
  VkImage image = VK_NULL_HANDLE;
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageLayout from = VK_IMAGE_LAYOUT_UNDEFINED;
  VkImageLayout to = VK_IMAGE_LAYOUT_UNDEFINED;
  std::uint32_t base_mip = 0;
  std::uint32_t mip_count = VK_REMAINING_MIP_LEVELS;
  std::uint32_t base_layer = 0;
  std::uint32_t layer_count = VK_REMAINING_ARRAY_LAYERS;
};

// The pixels of one queue write of an image.
struct ImageWrite {
  VkImage image = VK_NULL_HANDLE;
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageLayout resting = VK_IMAGE_LAYOUT_UNDEFINED;
  std::uint32_t mip = 0;
  std::uint32_t layer = 0;
  VkOffset2D offset{};
  VkExtent2D extent{};
};
void record_barrier(VkCommandBuffer cmd, std::span<const ImageTransition> transitions,
                    VkPipelineStageFlags2 dst_stages = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                    VkAccessFlags2 dst_access = VK_ACCESS_2_MEMORY_READ_BIT |
                                                VK_ACCESS_2_MEMORY_WRITE_BIT);

struct SubmitWait {
  VkSemaphore semaphore = VK_NULL_HANDLE;
  VkPipelineStageFlags2 stages = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
};

class Core {
 public:
  // Instance and device, chosen as described for create_device.
  static GpuResult<std::shared_ptr<Core>> create(const DeviceDesc& desc);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // ---- Fixed after creation ----
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  SDL_Window* window = nullptr;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  std::uint32_t queue_family = 0;
  VkPhysicalDeviceMemoryProperties memory_properties{};
  AdapterInfo adapter;
  Limits limits;
  VkSampleCountFlags framebuffer_samples = VK_SAMPLE_COUNT_1_BIT;
  bool anisotropy = false;
  bool depth_clamp = false;
  bool depth_bias_clamp = false;
  std::uint32_t frames_in_flight = 2;
  std::string label;

  // ---- Names for debugging tools (no-op without the debug extension) ----
  void name(VkObjectType type, std::uint64_t handle, std::string_view name) const;
  template <class H>
  void name(VkObjectType type, H handle, std::string_view text) const {
    name(type, reinterpret_cast<std::uint64_t>(handle), text);
  }

  // ---- Memory ----
  GpuResult<Allocation> allocate(const VkMemoryRequirements& requirements, MemoryUse use);
  void free(const Allocation& memory);
  MemoryAllocator& memory() { return *memory_; }
  DeviceStats stats() const;

  // ---- Deferred destruction ----
  // Runs `action` once the GPU has completed every submission that may use
  // what it destroys: everything submitted so far and every command list
  // still open now.
  void destroy_later(std::function<void()> action);
  // Runs the actions whose submissions have completed. Call with no lock held.
  void collect();

  // ---- Queue ----
  bool lost() const { return lost_.load(); }
  // Marks the device lost and returns the error to report; the callback runs
  // once, from report_lost. With no lock of the core held: mark_lost, which
  // does both; else lost_error, then report_lost once the locks are released
  // (the callback may call back into the device). `call` names the driver
  // call that reported the loss; the first one is what the callback hears.
  GpuError mark_lost(std::string_view call = {});
  GpuError lost_error(std::string_view call = {});
  void report_lost();
  // Test seam: the next submission reports the device lost.
  void lose_at_next_submission() { lose_at_next_submission_.store(true); }
  void set_device_lost_callback(Device::DeviceLostCallback callback);
  // The owner destroys the device: the callback runs unless a loss was reported.
  void report_destroyed();

  // Command buffers of command lists; each open one counts as a possible user
  // of resources dropped meanwhile.
  GpuResult<VkCommandBuffer> begin_command_buffer();
  // An open command buffer that will not be submitted.
  void abandon_command_buffer(VkCommandBuffer cmd);
  // Submits the pending queue writes, then `cmd` (may be null), signalling
  // the next timeline value, which is returned.
  GpuResult<std::uint64_t> submit(VkCommandBuffer cmd, std::span<const SubmitWait> waits = {},
                                  std::span<const VkSemaphore> signals = {});
  GpuResult<void> present(const VkPresentInfoKHR& info, VkResult& result);
  GpuResult<void> wait(std::uint64_t value);
  // Submits pending queue writes and waits until the queue is idle.
  GpuResult<void> wait_idle();
  // Ends a frame; waits until the frame `frames_in_flight` before the next
  // one has completed, whose frame data and frame sets the next one reuses.
  // Returns the index of the next frame's slot.
  GpuResult<std::uint32_t> next_frame();
  std::uint64_t submitted() const { return submitted_.load(); }

  // Queue writes: recorded into the pending upload command buffer, which the
  // next submission runs first.
  GpuResult<void> write_buffer(VkBuffer buffer, VkDeviceSize offset,
                               std::span<const std::uint8_t> bytes);
  GpuResult<void> write_image(const ImageWrite& write, std::span<const std::uint8_t> bytes);
  // Moves a new image from the undefined layout to its resting layout before
  // any later submission uses it.
  GpuResult<void> initialise_image(VkImage image, VkImageAspectFlags aspect, VkImageLayout resting);

  // Host-visible memory of the current frame.
  GpuResult<RingRange> allocate_frame_data(VkDeviceSize size, VkDeviceSize alignment);

  // ---- Descriptor sets ----
  // A set that lives until freed; `pool` indexes the device's pools.
  struct DescriptorSet {
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::uint32_t pool = 0;
  };
  GpuResult<DescriptorSet> allocate_set(VkDescriptorSetLayout layout);
  void free_set(const DescriptorSet& set);
  // A set of the current frame, reset with its frame's pools.
  GpuResult<VkDescriptorSet> allocate_frame_set(VkDescriptorSetLayout layout);

 private:
  struct Retiring {
    std::uint64_t after = 0;
    std::function<void()> action;
  };
  struct DescriptorPool {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::uint32_t live = 0;
    // The last allocation found no room; cleared when a set is freed.
    bool full = false;
  };

  explicit Core(const DeviceDesc& desc);
  GpuResult<void> create_instance(const DeviceDesc& desc);
  GpuResult<void> choose_device();
  GpuResult<void> create_device();

  void open_list();
  void close_lists(std::uint32_t count);
  // With queue_mutex_ held.
  GpuResult<VkCommandBuffer> upload_commands();
  // With queue_mutex_ held: `size` bytes from the open chunks of `open`.
  GpuResult<RingRange> ring_take(std::vector<RingChunk>& open, VkDeviceSize size,
                                 VkDeviceSize alignment);
  // With queue_mutex_ held: the bytes in staging, and the upload commands
  // that are to copy them.
  struct Staged {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    RingRange range;
  };
  GpuResult<Staged> stage(std::span<const std::uint8_t> bytes);
  // With queue_mutex_ held: a barrier before a copy into `buffer` among the
  // queue writes, unless the last one already orders the copy after every
  // earlier use of the buffer (no write to it since).
  void order_buffer_write(VkCommandBuffer cmd, VkBuffer buffer);
  // With queue_mutex_ held: a barrier of the queue writes was recorded.
  void writes_ordered();
  GpuResult<RingChunk> make_chunk(VkDeviceSize size);
  void destroy_chunk(const RingChunk& chunk);
  // Returns the chunks to the free list once submission `after` has completed.
  void retire_chunks(std::vector<RingChunk> chunks, std::uint64_t after);
  GpuResult<VkDescriptorPool> create_descriptor_pool(bool free_sets);

  static VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(
      VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
      const VkDebugUtilsMessengerCallbackDataEXT* data, void* user);

  std::function<void(MessageSeverity, std::string_view)> on_message_;
  std::mutex lost_mutex_;
  Device::DeviceLostCallback on_device_lost_;
  bool lost_reported_ = false;
  std::string lost_report_;  // the driver's report of the first loss
  std::unique_ptr<MemoryAllocator> memory_;
  PFN_vkSetDebugUtilsObjectNameEXT set_object_name_ = nullptr;

  std::atomic<bool> lost_{false};
  std::atomic<bool> lose_at_next_submission_{false};
  std::atomic<std::uint64_t> submitted_{0};
  VkSemaphore timeline_ = VK_NULL_HANDLE;

  // Queue submission, the upload command buffer and staging.
  std::mutex queue_mutex_;
  VkCommandPool upload_pool_ = VK_NULL_HANDLE;
  VkCommandBuffer upload_cmd_ = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> free_upload_cmds_;
  // Whether the open upload command buffer has a barrier yet, and the
  // buffers it copies into since its last one.
  bool upload_ordered_ = false;
  std::unordered_set<VkBuffer> upload_written_;
  std::vector<RingChunk> upload_chunks_;
  std::vector<RingChunk> frame_chunks_;
  std::vector<RingChunk> free_chunks_;
  std::vector<std::uint64_t> frame_ends_;
  std::uint32_t frame_slot_ = 0;

  // Command buffers of command lists.
  std::mutex pool_mutex_;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> free_cmds_;

  // Deferred destruction.
  std::mutex retire_mutex_;
  std::uint32_t open_lists_ = 0;
  std::vector<std::function<void()>> awaiting_;
  std::deque<Retiring> retiring_;

  mutable std::mutex descriptor_mutex_;
  std::vector<DescriptorPool> descriptor_pools_;
  // Per frame slot: the pools of frame sets, and how many are in use.
  std::vector<std::vector<VkDescriptorPool>> frame_pools_;
  std::vector<std::size_t> frame_pools_used_;
  std::uint32_t descriptor_slot_ = 0;
};

}  // namespace zef::engine::gpu::vk
