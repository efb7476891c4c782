// The Vulkan implementation of Device, and create_device.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "gpu/desc_hash.hpp"
#include "gpu/vulkan/vk_command_list.hpp"
#include "gpu/vulkan/vk_core.hpp"
#include "gpu/vulkan/vk_objects.hpp"
#include "gpu/vulkan/vk_swapchain.hpp"
#include "zef/base/fault.hpp"
#include "zef/engine/gpu/device.hpp"
#include "zef/engine/gpu/swapchain.hpp"
#include "zef/engine/gpu/testing_seams.hpp"

namespace zef::engine::gpu {
namespace vk {
namespace {

// Turns a pointer to a Vulkan class into one to its public base, which the virtual signatures
// need. An error passes through unchanged, and the pointer is moved, so no reference is added.
template <class Base, class Impl>
GpuResult<std::shared_ptr<Base>> upcast(GpuResult<std::shared_ptr<Impl>> made) {
  if (!made) return std::unexpected(made.error());
  return std::shared_ptr<Base>(std::move(*made));
}

// A thin front over Core: methods check their arguments, then hand the work to Core or to a
// `create` function of the object's class. Each object is given `core_` as a shared pointer, so it
// may outlive this device. Samplers, bind group layouts and graphics pipelines are cached by
// description; everything else is made anew on each call.
class VkDeviceImpl final : public Device {
 public:
  explicit VkDeviceImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  ~VkDeviceImpl() override {
    // Comes before the caches are emptied, so the callback runs while the device is still whole.
    core_->report_destroyed();
    // Cached objects are released outside the lock: their destruction only
    // queues work for the core, which outlives this object while any remain.
    decltype(samplers_) samplers;
    decltype(layouts_) layouts;
    decltype(pipelines_) pipelines;
    {
      // The locals are declared outside this block, so the swapped-out objects die at the end of
      // the destructor, after the lock is gone: pipelines first, then layouts, then samplers.
      std::lock_guard lock(cache_mutex_);
      samplers.swap(samplers_);
      layouts.swap(layouts_);
      pipelines.swap(pipelines_);
    }
  }

  const AdapterInfo& adapter() const override { return core_->adapter; }
  const Limits& limits() const override { return core_->limits; }
  std::uint32_t frames_in_flight() const override { return core_->frames_in_flight; }
  bool lost() const override { return core_->lost(); }
  void set_device_lost_callback(DeviceLostCallback callback) override {
    core_->set_device_lost_callback(std::move(callback));
  }
  DeviceStats stats() const override {
    DeviceStats stats = core_->stats();
    // The core does not count pipelines, so this figure is filled in here. It covers successful
    // creations only; a cache hit adds nothing.
    stats.pipelines_made = pipelines_made_.load();
    return stats;
  }
  Core& core() { return *core_; }

  bool supports_sample_count(Format format, std::uint32_t samples) const override {
    if (format == Format::Undefined) return false;
    const ImageUsage usage =
        format::is_depth(format) ? ImageUsage::DepthAttachment : ImageUsage::ColourAttachment;
    // Vulkan's sample count flags have the value of the count itself (4 samples is bit 0x4), so
    // the number is tested against the mask without conversion. Both the format and the
    // framebuffer limits must allow it.
    return supports_image(*core_, format, usage, samples) &&
           (core_->framebuffer_samples & samples) != 0;
  }

  GpuResult<std::shared_ptr<Buffer>> create_buffer(
      const BufferDesc& desc, std::span<const std::uint8_t> contents) override {
    // Contents may be shorter than the buffer; they fill it from offset 0 and nothing here writes
    // the rest.
    ZEF_ASSERT(contents.size() <= desc.size,
               fmt::format("buffer \"{}\": {} bytes of contents for {} bytes", desc.label,
                           contents.size(), desc.size));
    auto buffer = VkBufferImpl::create(core_, desc);
    if (!buffer) return std::unexpected(buffer.error());
    // The contents travel as a queue write, so the next submission copies them before its own
    // commands run. If that fails, the new buffer is dropped and the caller gets only the error.
    if (auto r = core_->write_buffer((*buffer)->handle(), 0, contents); !r) {
      return std::unexpected(r.error());
    }
    return std::shared_ptr<Buffer>(std::move(*buffer));
  }

  GpuResult<std::shared_ptr<Image>> create_image(const ImageDesc& desc) override {
    return upcast<Image>(VkImageImpl::create(core_, desc));
  }

  GpuResult<std::shared_ptr<Sampler>> sampler(const SamplerDesc& desc) override {
    // Held across lookup and creation, so two threads asking for the same description cannot both
    // create it. The mutex is not recursive: nothing called from here may come back to one of the
    // cached lookups.
    std::lock_guard lock(cache_mutex_);
    if (auto it = samplers_.find(desc); it != samplers_.end()) return it->second;
    auto made = upcast<Sampler>(VkSamplerImpl::create(core_, desc));
    // Only a success is stored, so a failed description is tried again on the next call.
    if (made) samplers_.emplace(desc, *made);
    return made;
  }

  GpuResult<std::shared_ptr<ShaderModule>> create_shader_module(
      std::string_view label, std::span<const std::uint32_t> spirv) override {
    return upcast<ShaderModule>(VkShaderModuleImpl::create(core_, label, spirv));
  }

  GpuResult<std::shared_ptr<BindGroupLayout>> create_bind_group_layout(
      const BindGroupLayoutDesc& desc) override {
    std::lock_guard lock(cache_mutex_);
    // Equal descriptions yield the same layout object, not merely a compatible one.
    if (auto it = layouts_.find(desc); it != layouts_.end()) return it->second;
    auto made = upcast<BindGroupLayout>(VkBindGroupLayoutImpl::create(core_, desc));
    if (made) layouts_.emplace(desc, *made);
    return made;
  }

  GpuResult<std::shared_ptr<BindGroup>> create_bind_group(const BindGroupDesc& desc) override {
    return upcast<BindGroup>(VkBindGroupImpl::create(core_, desc, false));
  }

  GpuResult<std::shared_ptr<BindGroup>> create_frame_bind_group(
      const BindGroupDesc& desc) override {
    return upcast<BindGroup>(VkBindGroupImpl::create(core_, desc, true));
  }

  GpuResult<std::shared_ptr<PipelineLayout>> create_pipeline_layout(
      const PipelineLayoutDesc& desc) override {
    return upcast<PipelineLayout>(VkPipelineLayoutImpl::create(core_, desc));
  }

  GpuResult<std::shared_ptr<GraphicsPipeline>> graphics_pipeline(const GraphicsPipelineDesc& desc,
                                                                 std::string_view label) override {
    std::lock_guard lock(cache_mutex_);
    // The label is not part of the key: the first caller's label stays with the pipeline, and a
    // later call with an equal description but another label gets that same object.
    if (auto it = pipelines_.find(desc); it != pipelines_.end()) return it->second;
    // Building happens under the one mutex shared by all three caches, so a slow pipeline also
    // holds up sampler and layout lookups on other threads.
    auto made = upcast<GraphicsPipeline>(VkGraphicsPipelineImpl::create(core_, desc, label));
    if (made) {
      pipelines_.emplace(desc, *made);
      ++pipelines_made_;
    }
    return made;
  }

  GpuResult<std::shared_ptr<ComputePipeline>> create_compute_pipeline(
      const ComputePipelineDesc& desc) override {
    // Not cached: two calls with equal descriptions build two pipelines, and both are counted.
    auto made = upcast<ComputePipeline>(VkComputePipelineImpl::create(core_, desc));
    if (made) ++pipelines_made_;
    return made;
  }

  using Device::write_image;

  GpuResult<void> write_buffer(const Buffer& buffer, std::uint64_t offset,
                               std::span<const std::uint8_t> bytes) override {
    // Compared by subtraction because a sum could wrap: offset 2^64 - 4 plus 8 bytes gives 4,
    // which would seem to fit. The first test keeps `size() - offset` from going below zero.
    ZEF_ASSERT(offset <= buffer.size() && bytes.size() <= buffer.size() - offset,
               fmt::format("buffer \"{}\": a write of {} bytes at {} outside its {} bytes",
                           buffer.desc().label, bytes.size(), offset, buffer.size()));
    return core_->write_buffer(impl(buffer).handle(), offset, bytes);
  }

  GpuResult<void> write_image(const Image& image, const ImageRegion& region,
                              std::span<const std::uint8_t> bytes) override {
    const ImageRegion r = whole_region(image, region, "a queue write");
    const std::uint32_t bpp = format::bytes_per_pixel(image.format());
    // A format with no bytes per pixel gives no size to check against, and Vulkan copies between
    // buffers and images only for single-sampled images.
    ZEF_ASSERT(bpp != 0 && image.sample_count() == 1,
               fmt::format("image \"{}\": {} images cannot be written through the queue",
                           image.desc().label, format::name(image.format())));
    // Widened before multiplying: 40000 x 40000 pixels of 4 bytes are 6.4 billion bytes, more than
    // 32 bits hold. Rows are expected tightly packed, without padding.
    const std::uint64_t size = std::uint64_t{r.width} * r.height * bpp;
    ZEF_ASSERT(
        bytes.size() == size,
        fmt::format("image \"{}\" level {}: {} bytes for {}x{} {} pixels", image.desc().label,
                    r.mip, bytes.size(), r.width, r.height, format::name(image.format())));
    const VkImageImpl& i = impl(image);
    return core_->write_image({i.handle(),
                               i.copy_aspect(),
                               i.resting_layout(),
                               r.mip,
                               r.layer,
                               {static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y)},
                               {r.width, r.height}},
                              bytes);
  }

  GpuResult<FrameData> allocate_frame_data(std::uint64_t size, std::uint64_t alignment) override {
    // Zero asks for an alignment that suits both uniform and storage bindings. The limits are
    // powers of two, so the largest is a multiple of the others: 64, 32 and 16 give 64.
    if (alignment == 0) {
      alignment = std::max<std::uint64_t>({core_->limits.min_uniform_buffer_offset_alignment,
                                           core_->limits.min_storage_buffer_offset_alignment, 16});
    }
    ZEF_ASSERT(std::has_single_bit(alignment),
               fmt::format("frame data aligned to {}, not a power of two", alignment));
    auto range = core_->allocate_frame_data(size, alignment);
    if (!range) return std::unexpected(range.error());
    // The span covers just the requested bytes, not the rest of the ring chunk. It is good only
    // until its frame's memory is reused: with two frames in flight, data taken in frame 5 may be
    // overwritten from frame 7 on.
    return FrameData{range->view, range->offset, {range->mapped, static_cast<std::size_t>(size)}};
  }

  GpuResult<std::unique_ptr<CommandList>> begin_commands(std::string_view label) override {
    auto list = VkCommandListImpl::create(core_, std::string(label));
    if (!list) return std::unexpected(list.error());
    return std::unique_ptr<CommandList>(std::move(*list));
  }

  // Takes the list over whatever the outcome. It is destroyed when this function returns, so
  // anything it still holds is let go only after the core has dealt with the submission.
  GpuResult<SubmissionId> submit(std::unique_ptr<CommandList> commands) override {
    ZEF_ASSERT(commands != nullptr, "submitting no command list");
    auto& list = static_cast<VkCommandListImpl&>(*commands);
    const auto cmd = list.finish();
    if (!cmd) return std::unexpected(cmd.error());
    // Reached only once finish() has succeeded; a list that failed to finish is destroyed
    // unreleased. `cmd` holds its own copy of the handle for the submission below.
    list.release();
    auto value = core_->submit(*cmd);
    if (!value) return std::unexpected(value.error());
    return SubmissionId{*value};
  }

  GpuResult<void> wait(SubmissionId submission) override { return core_->wait(submission.value); }
  GpuResult<void> wait_idle() override { return core_->wait_idle(); }

  GpuResult<void> next_frame() override {
    // Callers need no slot index, so only a failure is passed on. This call can block while the
    // GPU catches up.
    auto slot = core_->next_frame();
    if (!slot) return std::unexpected(slot.error());
    return {};
  }

  // Copies the range into a temporary host-visible buffer and blocks until the GPU is done. Queue
  // writes made earlier are submitted ahead of the copy, so the result includes them.
  GpuResult<std::vector<std::uint8_t>> read_buffer(const Buffer& buffer, std::uint64_t offset,
                                                   std::uint64_t size) override {
    ZEF_ASSERT(offset <= buffer.size() && size <= buffer.size() - offset,
               fmt::format("buffer \"{}\": a read of {} bytes at {} outside its {} bytes",
                           buffer.desc().label, size, offset, buffer.size()));
    // Vulkan allows neither an empty buffer nor an empty copy region, so this case never reaches
    // the GPU.
    if (size == 0) return std::vector<std::uint8_t>{};
    auto target = create_buffer({"read back", size, BufferUsage::None, MemoryKind::Readback}, {});
    if (!target) return std::unexpected(target.error());
    auto list = begin_commands("read back");
    if (!list) return std::unexpected(list.error());
    (*list)->copy_buffer(buffer, offset, **target, 0, size);
    if (auto r = submit_and_wait(std::move(*list)); !r) return std::unexpected(r.error());
    // Read only after the wait. Readback memory is host-coherent, so no cache invalidation is
    // needed before reading.
    const auto bytes = (*target)->mapped();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

  // Returns one level of one layer as tightly packed rows, blocking until the GPU has copied it.
  // The image is put back in the layout it had on entry.
  GpuResult<ImageData> read_image(const Image& image, std::uint32_t mip,
                                  std::uint32_t layer) override {
    ZEF_ASSERT(
        mip < image.mip_levels() && layer < image.array_layers(),
        fmt::format("image \"{}\": no level {} layer {} to read", image.desc().label, mip, layer));
    if (format::bytes_per_pixel(image.format()) == 0) {
      return std::unexpected(
          GpuError{fmt::format("image \"{}\": {} images cannot be read back", image.desc().label,
                               format::name(image.format()))});
    }
    ImageData data{image.format(), image.mip_width(mip), image.mip_height(mip), {}};
    // Sized for the chosen level, not the whole image: a 32x16 level at 4 bytes a pixel takes 2048
    // bytes.
    const std::uint64_t size =
        std::uint64_t{data.width} * data.height * format::bytes_per_pixel(data.format);
    auto target = create_buffer({"read back", size, BufferUsage::None, MemoryKind::Readback}, {});
    if (!target) return std::unexpected(target.error());

    std::shared_ptr<Image> resolved;
    // A multisampled image cannot be copied to a buffer, so it is first resolved into a
    // single-sampled scratch image. vkCmdResolveImage handles colour only, hence the error for
    // depth.
    if (image.sample_count() > 1) {
      if (format::is_depth(image.format())) {
        return std::unexpected(GpuError{fmt::format(
            "image \"{}\": a multisampled depth image cannot be read back", image.desc().label)});
      }
      auto made = create_image({"read back resolve", data.width, data.height, 1, 1, image.format(),
                                ImageUsage::ColourAttachment});
      if (!made) return std::unexpected(made.error());
      resolved = *made;
    }

    // Made directly rather than through begin_commands, because the code below needs the Vulkan
    // list's transition() and handle().
    auto made_list = VkCommandListImpl::create(core_, "read back");
    if (!made_list) return std::unexpected(made_list.error());
    auto list = std::move(*made_list);
    VkImageImpl& source = impl(image);
    // Taken before the first transition, as the layout to return to at the end.
    const VkImageLayout resting = source.layout;
    list->transition(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkImageImpl* copy_from = &source;
    if (resolved) {
      VkImageImpl& r = impl(*resolved);
      list->transition(r, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      VkImageResolve region{};
      // Level 0 is the only one a multisampled image can have in Vulkan, so only the layer is
      // chosen. The scratch image has a single layer, so the target is layer 0.
      region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, layer, 1};
      region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.extent = {data.width, data.height, 1};
      vkCmdResolveImage(list->handle(), source.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        r.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
      list->transition(r, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
      copy_from = &r;
    }
    // Zero row length and image height tell Vulkan the rows are tightly packed, which is what
    // `size` assumes.
    VkBufferImageCopy region{};
    // The scratch image holds the wanted pixels at level 0, layer 0; a direct copy addresses the
    // requested level and layer.
    region.imageSubresource = {copy_from->copy_aspect(), copy_from == &source ? mip : 0,
                               copy_from == &source ? layer : 0, 1};
    region.imageExtent = {data.width, data.height, 1};
    // Changes no layout; it is there for the full memory barrier, which makes earlier writes, the
    // resolve included, visible to the copy.
    record_barrier(list->handle(), {});
    vkCmdCopyImageToBuffer(list->handle(), copy_from->handle(),
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, impl(**target).handle(), 1,
                           &region);
    list->transition(source, resting);
    if (resolved) list->transition(impl(*resolved), impl(*resolved).resting_layout());
    if (auto r = submit_and_wait(std::move(list)); !r) return std::unexpected(r.error());
    const auto bytes = (*target)->mapped();
    data.bytes.assign(bytes.begin(), bytes.end());
    return data;
  }

  GpuResult<std::unique_ptr<Swapchain>> create_swapchain(const SwapchainDesc& desc) override {
    // Qualified because the member of the same name would otherwise hide the free function.
    return vk::create_swapchain(core_, desc);
  }

 private:
  GpuResult<void> submit_and_wait(std::unique_ptr<CommandList> list) {
    auto id = submit(std::move(list));
    if (!id) return std::unexpected(id.error());
    return wait(*id);
  }

  std::shared_ptr<Core> core_;
  // Atomic because compute pipelines are counted without `cache_mutex_`, and stats() reads it
  // without the lock too.
  std::atomic<std::uint64_t> pipelines_made_{0};
  // Guards the three maps below. Their entries are strong references that nothing evicts, so a
  // cached object lives at least until the device is destroyed.
  mutable std::mutex cache_mutex_;
  std::unordered_map<SamplerDesc, std::shared_ptr<Sampler>, DescHash> samplers_;
  std::unordered_map<BindGroupLayoutDesc, std::shared_ptr<BindGroupLayout>, DescHash> layouts_;
  std::unordered_map<GraphicsPipelineDesc, std::shared_ptr<GraphicsPipeline>, DescHash> pipelines_;
};

}  // namespace
}  // namespace vk

namespace detail {

void simulate_device_loss(Device& device) {
  // The cast is unchecked: `device` must come from this back end's create_device.
  static_cast<vk::VkDeviceImpl&>(device).core().lose_at_next_submission();
}

void fail_host_allocations(Device& device, std::uint32_t count) {
  static_cast<vk::VkDeviceImpl&>(device).core().memory().fail_host_allocations(count);
}

}  // namespace detail

GpuResult<std::unique_ptr<Device>> create_device(const DeviceDesc& desc) {
  // The device is built only around a complete Core, so its methods never test `core_` for null.
  auto core = vk::Core::create(desc);
  if (!core) return std::unexpected(core.error());
  return std::unique_ptr<Device>(std::make_unique<vk::VkDeviceImpl>(std::move(*core)));
}

}  // namespace zef::engine::gpu
