// Vulkan objects behind the GPU layer's resource types.
#pragma once

#include "gpu/vulkan/vk_api.hpp"

#include <memory>
#include <vector>

#include "gpu/vulkan/vk_core.hpp"
#include "zef/engine/gpu/pipeline.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::engine::gpu::vk {

class VkBufferImpl final : public Buffer {
 public:
  static GpuResult<std::shared_ptr<VkBufferImpl>> create(std::shared_ptr<Core> core,
                                                         const BufferDesc& desc);
  // A buffer owned by the core (a ring chunk) seen as a Buffer.
  static std::shared_ptr<VkBufferImpl> view(const BufferDesc& desc, VkBuffer buffer,
                                            const Allocation& memory);
  ~VkBufferImpl() override;

  std::span<std::uint8_t> mapped() const override;
  VkBuffer handle() const { return buffer_; }

 private:
  VkBufferImpl(std::shared_ptr<Core> core, const BufferDesc& desc);

  // Null for a view.
  std::shared_ptr<Core> core_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  Allocation memory_;
};

class VkImageImpl final : public Image, public std::enable_shared_from_this<VkImageImpl> {
 public:
  static GpuResult<std::shared_ptr<VkImageImpl>> create(std::shared_ptr<Core> core,
                                                        const ImageDesc& desc);
  // An image owned by a swapchain: only its views are ours.
  static GpuResult<std::shared_ptr<VkImageImpl>> wrap(std::shared_ptr<Core> core,
                                                      const ImageDesc& desc, VkImage image);
  ~VkImageImpl() override;

  VkImage handle() const { return image_; }
  // Depth and stencil for a depth-stencil format.
  VkImageAspectFlags aspect() const { return aspect_; }
  // The aspect that shaders sample, that copies and blits move.
  VkImageAspectFlags copy_aspect() const;
  // All levels and layers (a 2D array view for an image of several layers).
  VkImageView view() const { return view_; }
  // One level, all layers.
  VkImageView mip_view(std::uint32_t mip) const { return mip_views_.at(mip); }
  // One level of one layer, for attachments.
  VkImageView attachment_view(std::uint32_t mip, std::uint32_t layer) const;
  // The layout between uses; every use returns the image to it.
  VkImageLayout resting_layout() const { return resting_; }
  // The layout as recorded so far (command lists keep it current).
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;

 private:
  VkImageImpl(std::shared_ptr<Core> core, const ImageDesc& desc);
  GpuResult<void> create_views();

  std::shared_ptr<Core> core_;
  VkImage image_ = VK_NULL_HANDLE;
  bool owned_ = true;
  Allocation memory_;
  VkImageAspectFlags aspect_ = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageLayout resting_ = VK_IMAGE_LAYOUT_GENERAL;
  VkImageView view_ = VK_NULL_HANDLE;
  std::vector<VkImageView> mip_views_;
  // Level-major views of single layers; empty for an image of one layer.
  std::vector<VkImageView> layer_views_;
};

// The region with its width and height filled in; a region outside the
// image is a fault of the caller (`what` names the operation).
ImageRegion whole_region(const Image& image, const ImageRegion& region, std::string_view what);

// Whether the device can make an image of this format, usage and sample count.
bool supports_image(const Core& core, Format format, ImageUsage usage, std::uint32_t samples);

class VkSamplerImpl final : public Sampler {
 public:
  static GpuResult<std::shared_ptr<VkSamplerImpl>> create(std::shared_ptr<Core> core,
                                                          const SamplerDesc& desc);
  ~VkSamplerImpl() override;
  VkSampler handle() const { return sampler_; }

 private:
  VkSamplerImpl(std::shared_ptr<Core> core, const SamplerDesc& desc);
  std::shared_ptr<Core> core_;
  VkSampler sampler_ = VK_NULL_HANDLE;
};

class VkBindGroupLayoutImpl final : public BindGroupLayout {
 public:
  static GpuResult<std::shared_ptr<VkBindGroupLayoutImpl>> create(std::shared_ptr<Core> core,
                                                                  const BindGroupLayoutDesc& desc);
  ~VkBindGroupLayoutImpl() override;
  VkDescriptorSetLayout handle() const { return layout_; }

 private:
  VkBindGroupLayoutImpl(std::shared_ptr<Core> core, const BindGroupLayoutDesc& desc);
  std::shared_ptr<Core> core_;
  VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
};

class VkBindGroupImpl final : public BindGroup {
 public:
  // A frame group's set is reset with its frame, not freed.
  static GpuResult<std::shared_ptr<VkBindGroupImpl>> create(std::shared_ptr<Core> core,
                                                            const BindGroupDesc& desc, bool frame);
  ~VkBindGroupImpl() override;
  VkDescriptorSet handle() const { return set_.set; }

 private:
  VkBindGroupImpl(std::shared_ptr<Core> core, const BindGroupDesc& desc);
  std::shared_ptr<Core> core_;
  Core::DescriptorSet set_;
  bool frame_ = false;
};

class VkShaderModuleImpl final : public ShaderModule {
 public:
  static GpuResult<std::shared_ptr<VkShaderModuleImpl>> create(
      std::shared_ptr<Core> core, std::string_view label, std::span<const std::uint32_t> spirv);
  ~VkShaderModuleImpl() override;
  VkShaderModule handle() const { return module_; }

 private:
  VkShaderModuleImpl(std::shared_ptr<Core> core, std::string_view label);
  std::shared_ptr<Core> core_;
  VkShaderModule module_ = VK_NULL_HANDLE;
};

class VkPipelineLayoutImpl final : public PipelineLayout {
 public:
  static GpuResult<std::shared_ptr<VkPipelineLayoutImpl>> create(std::shared_ptr<Core> core,
                                                                 const PipelineLayoutDesc& desc);
  ~VkPipelineLayoutImpl() override;
  VkPipelineLayout handle() const { return layout_; }

 private:
  VkPipelineLayoutImpl(std::shared_ptr<Core> core, const PipelineLayoutDesc& desc);
  std::shared_ptr<Core> core_;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
};

// Push constants are visible to all stages.
inline constexpr VkShaderStageFlags kPushConstantStages =
    VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT;

class VkGraphicsPipelineImpl final : public GraphicsPipeline {
 public:
  static GpuResult<std::shared_ptr<VkGraphicsPipelineImpl>> create(std::shared_ptr<Core> core,
                                                                   const GraphicsPipelineDesc& desc,
                                                                   std::string_view label);
  ~VkGraphicsPipelineImpl() override;
  VkPipeline handle() const { return pipeline_; }
  VkPipelineLayout layout() const;

 private:
  VkGraphicsPipelineImpl(std::shared_ptr<Core> core, const GraphicsPipelineDesc& desc);
  std::shared_ptr<Core> core_;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
};

class VkComputePipelineImpl final : public ComputePipeline {
 public:
  static GpuResult<std::shared_ptr<VkComputePipelineImpl>> create(std::shared_ptr<Core> core,
                                                                  const ComputePipelineDesc& desc);
  ~VkComputePipelineImpl() override;
  VkPipeline handle() const { return pipeline_; }
  VkPipelineLayout layout() const;

 private:
  VkComputePipelineImpl(std::shared_ptr<Core> core, const ComputePipelineDesc& desc);
  std::shared_ptr<Core> core_;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
};

// The back end's object behind a handle of the GPU layer. Every handle of a
// Vulkan device is one of these.
inline const VkBufferImpl& impl(const Buffer& b) {
  return static_cast<const VkBufferImpl&>(b);
}
inline VkImageImpl& impl(const Image& i) {
  return const_cast<VkImageImpl&>(static_cast<const VkImageImpl&>(i));
}
inline const VkSamplerImpl& impl(const Sampler& s) {
  return static_cast<const VkSamplerImpl&>(s);
}
inline const VkBindGroupLayoutImpl& impl(const BindGroupLayout& l) {
  return static_cast<const VkBindGroupLayoutImpl&>(l);
}
inline const VkBindGroupImpl& impl(const BindGroup& g) {
  return static_cast<const VkBindGroupImpl&>(g);
}
inline const VkShaderModuleImpl& impl(const ShaderModule& m) {
  return static_cast<const VkShaderModuleImpl&>(m);
}
inline const VkPipelineLayoutImpl& impl(const PipelineLayout& l) {
  return static_cast<const VkPipelineLayoutImpl&>(l);
}
inline const VkGraphicsPipelineImpl& impl(const GraphicsPipeline& p) {
  return static_cast<const VkGraphicsPipelineImpl&>(p);
}
inline const VkComputePipelineImpl& impl(const ComputePipeline& p) {
  return static_cast<const VkComputePipelineImpl&>(p);
}

}  // namespace zef::engine::gpu::vk
