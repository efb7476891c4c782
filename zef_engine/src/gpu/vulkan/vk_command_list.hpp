// The Vulkan command list: one primary command buffer recorded with dynamic
// rendering, with layout changes and memory barriers placed by the list.
#pragma once

#include "gpu/vulkan/vk_api.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/vulkan/vk_core.hpp"
#include "gpu/vulkan/vk_objects.hpp"
#include "zef/engine/gpu/command_list.hpp"

namespace zef::engine::gpu::vk {

class VkCommandListImpl final : public CommandList {
 public:
  static GpuResult<std::unique_ptr<VkCommandListImpl>> create(std::shared_ptr<Core> core,
                                                              std::string label);
  ~VkCommandListImpl() override;

  void begin_render_pass(const RenderPassDesc& desc) override;
  void end_render_pass() override;
  void set_pipeline(const GraphicsPipeline& pipeline) override;
  void set_viewport(const Viewport& viewport) override;
  void set_scissor(const Rect& rect) override;
  void set_stencil_reference(std::uint32_t reference) override;
  void set_blend_constants(const std::array<float, 4>& rgba) override;
  void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) override;
  void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset) override;
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
            std::uint32_t first_instance) override;
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                    std::uint32_t first_index, std::int32_t base_vertex,
                    std::uint32_t first_instance) override;
  void set_compute_pipeline(const ComputePipeline& pipeline) override;
  void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) override;
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets) override;
  void set_push_constants(std::span<const std::uint8_t> bytes, std::uint32_t offset) override;
  void copy_buffer(const Buffer& src, std::uint64_t src_offset, const Buffer& dst,
                   std::uint64_t dst_offset, std::uint64_t size) override;
  void copy_buffer_to_image(const Buffer& src, std::uint64_t src_offset, const Image& dst,
                            const ImageRegion& region) override;
  void copy_image(const Image& src, const ImageRegion& src_region, const Image& dst,
                  const ImageRegion& dst_region) override;
  void blit_image(const Image& src, const ImageRegion& src_region, const Image& dst,
                  const ImageRegion& dst_region, Filter filter) override;
  void generate_mipmaps(const Image& image) override;

  // ---- For the device and swapchain ----

  VkCommandBuffer handle() const { return cmd_; }
  // Moves the image to `layout` (after a full barrier) and records that.
  void transition(VkImageImpl& image, VkImageLayout layout);
  // Ends recording, making every write visible to the host. The list may
  // then only be submitted (or dropped, when recording failed).
  GpuResult<VkCommandBuffer> finish();
  // The device took the command buffer (submitted or not).
  void release() { cmd_ = VK_NULL_HANDLE; }

 private:
  VkCommandListImpl(std::shared_ptr<Core> core, std::string label, VkCommandBuffer cmd);
  void require_outside_pass(std::string_view what) const;
  // Records `op` (source image and layout, destination image and layout)
  // with the regions' levels and layers in the layouts of a transfer between
  // them (GENERAL for both when they are the same level and layer of one
  // image), and moves them back to rest afterwards.
  void transfer(const Image& src, const ImageRegion& s, const Image& dst, const ImageRegion& d,
                const std::function<void(VkImage, VkImageLayout, VkImage, VkImageLayout)>& op);

  std::shared_ptr<Core> core_;
  std::string label_;
  VkCommandBuffer cmd_ = VK_NULL_HANDLE;
  bool in_pass_ = false;
  bool finished_ = false;
  // The open pass's attachments, held until the pass ends.
  std::vector<std::shared_ptr<VkImageImpl>> pass_images_;
  VkPipelineBindPoint bind_point_ = VK_PIPELINE_BIND_POINT_GRAPHICS;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;

  // What the open pass's draws have bound, so that binding the same again
  // records nothing. Forgotten when a pass begins; the sets also when the
  // pipeline layout changes. A handle stays one object while the list is
  // recorded: what it names is destroyed only after the submission.
  struct BoundSet {
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::array<std::uint32_t, 4> offsets{};
    std::size_t offset_count = 0;
  };
  struct BoundBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkIndexType index_type = VK_INDEX_TYPE_UINT32;
    bool operator==(const BoundBuffer&) const = default;
  };
  struct Bound {
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::array<BoundSet, 4> sets{};
    std::array<BoundBuffer, 8> vertex{};
    BoundBuffer index{};
  };
  Bound bound_{};
};

}  // namespace zef::engine::gpu::vk
