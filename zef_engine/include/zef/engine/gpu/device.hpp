// The GPU device: adapter choice, resource creation, the queue and frames.
//
// create_device picks a GPU that can draw and compute (a discrete one before
// an integrated, virtual or software one), with Vulkan 1.3 as the back end;
// the interface names no back-end types so that another could be added. A
// device made for a window can also present to it (Swapchain).
//
// Memory: resources take ranges of large device memory blocks, so thousands
// of them need only a few allocations from the driver (stats() counts them).
//
// The queue: write_buffer and write_image copy the data at once into staging
// memory and perform the copy on the GPU before the next submission. submit
// returns a SubmissionId to wait on. next_frame marks the end of a frame and
// waits until at most `frames_in_flight` frames are in flight. Resources
// dropped by their last owner are destroyed once the GPU has finished every
// submission that may still use them.
//
// Frames: allocate_frame_data hands out host-visible memory (vertex, index,
// uniform and storage data) and create_frame_bind_group bind groups that
// serve the current frame only: the commands that use them must be submitted
// before next_frame, which reuses them once that frame's submissions have
// completed.
//
// Failures are values. A GpuError of kind DeviceLost means the device is gone
// for good: every later submission and wait fails the same way, and the
// device-lost callback has been called once. The program drops the device
// and everything made from it, and may make a new one.
//
// Thread use: resource creation and the queue functions may be called from
// any thread; command lists are recorded by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/image.hpp"
#include "zef/engine/gpu/command_list.hpp"
#include "zef/engine/gpu/error.hpp"
#include "zef/engine/gpu/format.hpp"
#include "zef/engine/gpu/pipeline.hpp"
#include "zef/engine/gpu/resources.hpp"

struct SDL_Window;

namespace zef::engine::gpu {

class Swapchain;
struct SwapchainDesc;

enum class MessageSeverity : std::uint8_t { Warning, Error };

struct DeviceDesc {
  std::string label = "zef";
  // Loads the back end's validation layer; its warnings and errors go to
  // on_message. Fails when the layer is not installed.
  bool validation = false;
  std::function<void(MessageSeverity, std::string_view)> on_message{};
  // 1 to 3.
  std::uint32_t frames_in_flight = 2;
  // An SDL window created with SDL_WINDOW_VULKAN: the device is chosen to
  // present to it, and create_swapchain makes its swapchain.
  SDL_Window* window = nullptr;
};

enum class AdapterKind : std::uint8_t { Discrete, Integrated, Virtual, Cpu, Other };

struct AdapterInfo {
  std::string name{};
  // "Vulkan".
  std::string backend{};
  std::string driver{};
  AdapterKind kind = AdapterKind::Other;
};

struct Limits {
  std::uint32_t max_image_size = 0;
  std::uint32_t max_image_array_layers = 0;
  std::uint64_t max_buffer_size = 0;
  std::uint64_t max_uniform_buffer_binding_size = 0;
  std::uint64_t max_storage_buffer_binding_size = 0;
  std::uint64_t min_uniform_buffer_offset_alignment = 0;
  std::uint64_t min_storage_buffer_offset_alignment = 0;
  std::uint32_t max_push_constant_size = 0;
  std::uint32_t max_compute_shared_memory = 0;
  std::uint32_t max_compute_invocations = 0;
  std::array<std::uint32_t, 3> max_compute_workgroup_size{};
  std::array<std::uint32_t, 3> max_compute_workgroup_count{};
  float max_anisotropy = 1.0f;
};

struct SubmissionId {
  std::uint64_t value = 0;
};

enum class DeviceLostReason : std::uint8_t {
  // The driver reported the device lost (a reset, a removed GPU, a crash).
  Unknown,
  // The Device was destroyed by its owner.
  Destroyed,
};

struct DeviceStats {
  // Device memory objects alive now, and made since the device was created.
  std::uint32_t memory_objects = 0;
  std::uint64_t memory_objects_made = 0;
  // Bytes of resources, staging and frame data in those objects.
  std::uint64_t memory_bytes_in_use = 0;
  // Descriptor pools of bind groups and of frame bind groups.
  std::uint32_t descriptor_pools = 0;
  // Graphics and compute pipelines compiled since the device was created.
  std::uint64_t pipelines_made = 0;
};

// Host-visible memory of the current frame, mapped for the CPU to fill.
struct FrameData {
  // Usable as a vertex, index, uniform or storage buffer.
  std::shared_ptr<Buffer> buffer{};
  std::uint64_t offset = 0;
  std::span<std::uint8_t> bytes{};
};

class Device {
 public:
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  virtual const AdapterInfo& adapter() const = 0;
  virtual const Limits& limits() const = 0;
  virtual std::uint32_t frames_in_flight() const = 0;
  // Whether images of the format can be rendered to with that many samples.
  virtual bool supports_sample_count(Format format, std::uint32_t samples) const = 0;
  virtual bool lost() const = 0;
  // Called once, from the thread that noticed it: with Unknown and the
  // driver's report when the device is lost, else with Destroyed (and an
  // empty text) when the device is destroyed.
  using DeviceLostCallback = std::function<void(DeviceLostReason, std::string_view)>;
  virtual void set_device_lost_callback(DeviceLostCallback callback) = 0;
  virtual DeviceStats stats() const = 0;

  // ---- Resources ----

  // With contents, they are written at offset 0 through the queue.
  virtual GpuResult<std::shared_ptr<Buffer>> create_buffer(
      const BufferDesc& desc, std::span<const std::uint8_t> contents = {}) = 0;
  virtual GpuResult<std::shared_ptr<Image>> create_image(const ImageDesc& desc) = 0;
  // Cached: equal descriptors return the same sampler.
  virtual GpuResult<std::shared_ptr<Sampler>> sampler(const SamplerDesc& desc) = 0;
  virtual GpuResult<std::shared_ptr<ShaderModule>> create_shader_module(
      std::string_view label, std::span<const std::uint32_t> spirv) = 0;
  // Cached: equal descriptors return the same layout, so the pipeline
  // layouts and pipelines made with it are found again.
  virtual GpuResult<std::shared_ptr<BindGroupLayout>> create_bind_group_layout(
      const BindGroupLayoutDesc& desc) = 0;
  virtual GpuResult<std::shared_ptr<BindGroup>> create_bind_group(const BindGroupDesc& desc) = 0;
  // A bind group for the current frame only (see Frames above); cheaper to
  // make than one that lives until it is dropped.
  virtual GpuResult<std::shared_ptr<BindGroup>> create_frame_bind_group(
      const BindGroupDesc& desc) = 0;
  virtual GpuResult<std::shared_ptr<PipelineLayout>> create_pipeline_layout(
      const PipelineLayoutDesc& desc) = 0;
  // Cached: an equal description returns the same pipeline; the label names
  // the pipeline when it is first made.
  virtual GpuResult<std::shared_ptr<GraphicsPipeline>> graphics_pipeline(
      const GraphicsPipelineDesc& desc, std::string_view label = {}) = 0;
  virtual GpuResult<std::shared_ptr<ComputePipeline>> create_compute_pipeline(
      const ComputePipelineDesc& desc) = 0;

  // ---- Queue ----

  // Fails when no staging memory can be had (nothing is written then) or
  // when the device is lost.
  virtual GpuResult<void> write_buffer(const Buffer& buffer, std::uint64_t offset,
                                       std::span<const std::uint8_t> bytes) = 0;
  // Replaces a region of one level and layer: its pixels tightly packed, rows
  // top to bottom. Fails as write_buffer does.
  virtual GpuResult<void> write_image(const Image& image, const ImageRegion& region,
                                      std::span<const std::uint8_t> bytes) = 0;
  // Replaces a whole mip level of layer 0.
  GpuResult<void> write_image(const Image& image, std::uint32_t mip,
                              std::span<const std::uint8_t> bytes);

  // `size` bytes at an offset that is a multiple of `alignment` (0: the
  // larger of the uniform and storage offset alignments).
  virtual GpuResult<FrameData> allocate_frame_data(std::uint64_t size,
                                                   std::uint64_t alignment = 0) = 0;

  virtual GpuResult<std::unique_ptr<CommandList>> begin_commands(std::string_view label) = 0;
  virtual GpuResult<SubmissionId> submit(std::unique_ptr<CommandList> commands) = 0;
  // Blocks until the submission has completed, without a time limit.
  virtual GpuResult<void> wait(SubmissionId submission) = 0;
  virtual GpuResult<void> wait_idle() = 0;
  virtual GpuResult<void> next_frame() = 0;

  // Read-back: copy, submit and wait.
  virtual GpuResult<std::vector<std::uint8_t>> read_buffer(const Buffer& buffer,
                                                           std::uint64_t offset,
                                                           std::uint64_t size) = 0;
  // One mip level of one layer; a multisampled image is resolved first.
  virtual GpuResult<ImageData> read_image(const Image& image, std::uint32_t mip = 0,
                                          std::uint32_t layer = 0) = 0;
  GpuResult<Rgba8Image> read_rgba8(const Image& image, std::uint32_t mip = 0,
                                   std::uint32_t layer = 0);

  // Only for a device created with a window.
  virtual GpuResult<std::unique_ptr<Swapchain>> create_swapchain(const SwapchainDesc& desc) = 0;

 protected:
  Device() = default;
};

GpuResult<std::unique_ptr<Device>> create_device(const DeviceDesc& desc);

}  // namespace zef::engine::gpu
