/*
 * Creates the Vulkan objects behind the engine's buffers, images, samplers, bind groups, shader
 * modules and pipelines, and passes their handles to the core's destroy_later when the wrappers
 * die. The helpers in the unnamed namespace turn engine enums and flags into Vulkan values for the
 * create functions. A typical create function checks the description, builds the wrapper, then
 * fills in its handle, so an early return leaves the destructor to deal with whatever was made.
 * The order of use is fixed: bind group layouts feed bind groups and pipeline layouts, and
 * pipelines need a pipeline layout and shader modules. The wrappers share one Core, which supplies
 * the device, limits, memory and descriptor sets.
 */
#include "gpu/vulkan/vk_objects.hpp"

#include <algorithm>
#include <bit>
#include <set>

#include <fmt/format.h>

#include "zef/base/fault.hpp"

namespace zef::engine::gpu::vk {
namespace {

// Both transfer bits are set whatever the caller asks for, so an image can be copied to or from
// without declaring it. supports_image passes the same flags to its query, so the answer covers
// exactly the usage that create later requests.
VkImageUsageFlags image_usage(ImageUsage usage) {
  VkImageUsageFlags flags = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (has(usage, ImageUsage::Sampled)) flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (has(usage, ImageUsage::Storage)) flags |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (has(usage, ImageUsage::ColourAttachment)) flags |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (has(usage, ImageUsage::DepthAttachment)) {
    flags |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  }
  return flags;
}

// Picks the one layout an image is kept in between uses. The order of the tests matters when
// usages are combined: Storage comes first because storage access needs GENERAL, which also
// permits sampling, and Sampled comes before the attachments because descriptors are written with
// this layout. An image that is both Sampled and ColourAttachment therefore rests in
// SHADER_READ_ONLY_OPTIMAL and must be moved before it is drawn to.
VkImageLayout resting_layout_for(ImageUsage usage) {
  if (has(usage, ImageUsage::Storage)) return VK_IMAGE_LAYOUT_GENERAL;
  if (has(usage, ImageUsage::Sampled)) return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  if (has(usage, ImageUsage::ColourAttachment)) return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  if (has(usage, ImageUsage::DepthAttachment)) {
    return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  }
  return VK_IMAGE_LAYOUT_GENERAL;
}

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a kind is added. The return after it is reached only by a value outside the listed kinds.
// The other enum switches below follow the same pattern.
VkDescriptorType descriptor_type(BindingKind kind) {
  switch (kind) {
    case BindingKind::UniformBuffer:
      return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case BindingKind::DynamicUniformBuffer:
      return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    // Vulkan has one descriptor type for both kinds, so read-only access is not expressed in the
    // descriptor itself.
    case BindingKind::StorageBuffer:
    case BindingKind::ReadOnlyStorageBuffer:
      return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case BindingKind::SampledImage:
      return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case BindingKind::Sampler:
      return VK_DESCRIPTOR_TYPE_SAMPLER;
    case BindingKind::StorageImage:
      return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  }
  return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

// Stages combine as bits: Vertex with Fragment gives both Vulkan bits, and an empty set gives 0,
// which makes the binding visible to no stage.
VkShaderStageFlags stage_flags(ShaderStages stages) {
  VkShaderStageFlags flags = 0;
  if (has(stages, ShaderStages::Vertex)) flags |= VK_SHADER_STAGE_VERTEX_BIT;
  if (has(stages, ShaderStages::Fragment)) flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
  if (has(stages, ShaderStages::Compute)) flags |= VK_SHADER_STAGE_COMPUTE_BIT;
  return flags;
}

VkFilter to_vk(Filter f) {
  return f == Filter::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

VkSamplerAddressMode to_vk(AddressMode m) {
  switch (m) {
    case AddressMode::ClampToEdge:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::Repeat:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::MirrorRepeat:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
  }
  return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

VkFormat to_vk(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32:
      return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::Float32x2:
      return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::Float32x3:
      return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::Float32x4:
      return VK_FORMAT_R32G32B32A32_SFLOAT;
    // Both four-byte formats read the same memory but reach the shader differently: a byte of 255
    // arrives as 1.0 through UNORM and as the integer 255 through UINT. The shader input must be
    // declared as float or uint to match.
    case VertexFormat::Unorm8x4:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case VertexFormat::Uint8x4:
      return VK_FORMAT_R8G8B8A8_UINT;
    case VertexFormat::Uint32:
      return VK_FORMAT_R32_UINT;
  }
  return VK_FORMAT_UNDEFINED;
}

VkPrimitiveTopology to_vk(Topology t) {
  switch (t) {
    case Topology::TriangleList:
      return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case Topology::TriangleStrip:
      return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case Topology::LineList:
      return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case Topology::LineStrip:
      return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case Topology::PointList:
      return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
  }
  return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

VkCullModeFlags to_vk(CullMode c) {
  switch (c) {
    case CullMode::None:
      return VK_CULL_MODE_NONE;
    case CullMode::Front:
      return VK_CULL_MODE_FRONT_BIT;
    case CullMode::Back:
      return VK_CULL_MODE_BACK_BIT;
  }
  return VK_CULL_MODE_NONE;
}

VkBlendFactor to_vk(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero:
      return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One:
      return VK_BLEND_FACTOR_ONE;
    case BlendFactor::Src:
      return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::OneMinusSrc:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha:
      return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst:
      return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::OneMinusDst:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha:
      return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SrcAlphaSaturated:
      return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    // The constant itself is not part of the pipeline: blend constants are listed as dynamic state
    // in the graphics pipeline, so they are set while recording commands.
    case BlendFactor::Constant:
      return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case BlendFactor::OneMinusConstant:
      return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
  }
  return VK_BLEND_FACTOR_ONE;
}

// Subtract gives source minus destination and ReverseSubtract the opposite, each after the factors
// are applied. Min and Max ignore the blend factors.
VkBlendOp to_vk(BlendOp op) {
  switch (op) {
    case BlendOp::Add:
      return VK_BLEND_OP_ADD;
    case BlendOp::Subtract:
      return VK_BLEND_OP_SUBTRACT;
    case BlendOp::ReverseSubtract:
      return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::Min:
      return VK_BLEND_OP_MIN;
    case BlendOp::Max:
      return VK_BLEND_OP_MAX;
  }
  return VK_BLEND_OP_ADD;
}

// Clamp and wrap differ only at the ends of the range: with 8 stencil bits, incrementing 255 stays
// at 255 with IncrementClamp and becomes 0 with IncrementWrap; decrementing 0 stays at 0 or
// becomes 255.
VkStencilOp to_vk(StencilOp op) {
  switch (op) {
    case StencilOp::Keep:
      return VK_STENCIL_OP_KEEP;
    case StencilOp::Zero:
      return VK_STENCIL_OP_ZERO;
    case StencilOp::Replace:
      return VK_STENCIL_OP_REPLACE;
    case StencilOp::IncrementClamp:
      return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case StencilOp::DecrementClamp:
      return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case StencilOp::Invert:
      return VK_STENCIL_OP_INVERT;
    case StencilOp::IncrementWrap:
      return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case StencilOp::DecrementWrap:
      return VK_STENCIL_OP_DECREMENT_AND_WRAP;
  }
  return VK_STENCIL_OP_KEEP;
}

// Builds one face's state. The read and write masks come from the shared StencilState, so front
// and back cannot have different masks. The reference value stays 0 here because the pipeline
// makes it dynamic.
VkStencilOpState to_vk(const StencilFace& face, const StencilState& state) {
  VkStencilOpState op{};
  op.failOp = to_vk(face.fail);
  op.passOp = to_vk(face.pass);
  op.depthFailOp = to_vk(face.depth_fail);
  // The qualification is needed: inside the unnamed namespace an unqualified to_vk stops at the
  // overloads declared here and hides the one in the enclosing vk namespace that takes a
  // comparison. Member functions further down sit outside the unnamed namespace and see both sets.
  op.compareOp = vk::to_vk(face.compare);
  op.compareMask = state.read_mask;
  op.writeMask = state.write_mask;
  return op;
}

// An empty mask yields 0, which is valid and means that the target is bound but no channel is
// written.
VkColorComponentFlags to_vk(ColourWrite mask) {
  VkColorComponentFlags flags = 0;
  if (has(mask, ColourWrite::Red)) flags |= VK_COLOR_COMPONENT_R_BIT;
  if (has(mask, ColourWrite::Green)) flags |= VK_COLOR_COMPONENT_G_BIT;
  if (has(mask, ColourWrite::Blue)) flags |= VK_COLOR_COMPONENT_B_BIT;
  if (has(mask, ColourWrite::Alpha)) flags |= VK_COLOR_COMPONENT_A_BIT;
  return flags;
}

// Storage for one stage's specialisation constants while a pipeline is made.
struct Specialisation {
  std::vector<VkSpecializationMapEntry> entries;
  std::vector<std::uint32_t> data;
  VkSpecializationInfo info{};

  explicit Specialisation(const ShaderStage& stage) {
    for (const SpecConstant& c : stage.constants) {
      // The offset is taken before the value is pushed, so it is the byte position the value is
      // about to get: three constants land at 0, 4 and 8. Each constant takes exactly one 32-bit
      // word.
      entries.push_back({c.id, static_cast<std::uint32_t>(data.size() * 4), 4});
      data.push_back(c.value);
    }
    // The data pointers are taken only after the loop, because growing the vectors may move their
    // storage.
    info.mapEntryCount = static_cast<std::uint32_t>(entries.size());
    info.pMapEntries = entries.data();
    info.dataSize = data.size() * 4;
    info.pData = data.data();
  }
  // A null pointer is how Vulkan is told that a stage has no specialisation constants.
  const VkSpecializationInfo* get() const { return entries.empty() ? nullptr : &info; }
};

// The result borrows instead of copying: pName points into the stage's entry string and
// pSpecializationInfo into the constants object. Both arguments must therefore outlive the call
// that creates the pipeline, which is why callers pass references to the description and to named
// locals.
VkPipelineShaderStageCreateInfo stage_info(const ShaderStage& stage, VkShaderStageFlagBits bit,
                                           const Specialisation& constants) {
  ZEF_ASSERT(stage.module != nullptr, "a pipeline stage without a shader module");
  auto info =
      make<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
  info.stage = bit;
  info.module = impl(*stage.module).handle();
  info.pName = stage.entry.c_str();
  info.pSpecializationInfo = constants.get();
  return info;
}

}  // namespace

// ---- Buffers ----

VkBufferImpl::VkBufferImpl(std::shared_ptr<Core> core, const BufferDesc& desc)
    : Buffer(desc), core_(std::move(core)) {}

// Checks the size, creates the buffer, then allocates and binds memory. Memory can only come after
// creation, since its size, alignment and allowed types are asked of the finished buffer. Once the
// wrapper exists, a failing step just returns: dropping the last shared pointer runs the
// destructor, which hands over what the wrapper holds.
GpuResult<std::shared_ptr<VkBufferImpl>> VkBufferImpl::create(std::shared_ptr<Core> core,
                                                              const BufferDesc& desc) {
  // Vulkan does not allow a buffer of size 0, so an empty buffer is reported as an error here and
  // never reaches the driver.
  if (desc.size == 0 || desc.size > core->limits.max_buffer_size) {
    return std::unexpected(
        GpuError{fmt::format("buffer \"{}\" of {} bytes: the size must be 1 to {}", desc.label,
                             desc.size, core->limits.max_buffer_size)});
  }
  std::shared_ptr<VkBufferImpl> buffer(new VkBufferImpl(core, desc));
  auto info = make<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
  info.size = desc.size;
  // Every buffer can be the source or target of a copy, in addition to the uses the caller names.
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (has(desc.usage, BufferUsage::Vertex)) info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (has(desc.usage, BufferUsage::Index)) info.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (has(desc.usage, BufferUsage::Uniform)) info.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (has(desc.usage, BufferUsage::Storage)) info.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (VkResult r = vkCreateBuffer(core->device, &info, nullptr, &buffer->buffer_);
      r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("cannot create buffer \"{}\"", desc.label), r));
  }
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(core->device, buffer->buffer_, &req);
  // A memory kind other than Upload or Readback falls through to device-local buffer memory.
  const MemoryUse use = desc.memory == MemoryKind::Upload     ? MemoryUse::Upload
                        : desc.memory == MemoryKind::Readback ? MemoryUse::Readback
                                                              : MemoryUse::DeviceBuffer;
  auto memory = core->allocate(req, use);
  if (!memory) return std::unexpected(memory.error());
  buffer->memory_ = *memory;
  // The memory object may be a large block shared with other resources, so the offset is
  // essential: binding at 0 instead would overlap whichever resource has the start of the block.
  if (VkResult r = vkBindBufferMemory(core->device, buffer->buffer_, buffer->memory_.memory,
                                      buffer->memory_.offset);
      r != VK_SUCCESS) {
    return std::unexpected(
        error(fmt::format("cannot bind memory to buffer \"{}\"", desc.label), r));
  }
  core->name(VK_OBJECT_TYPE_BUFFER, buffer->buffer_, desc.label);
  return buffer;
}

// Wraps a buffer and memory that belong to someone else. The null core is the mark of a view: the
// destructor sees it and releases nothing, so the real owner must outlive the view. Since the
// allocation is copied in, mapped() works on a view as on an owning buffer, with the length taken
// from the view's own description.
std::shared_ptr<VkBufferImpl> VkBufferImpl::view(const BufferDesc& desc, VkBuffer buffer,
                                                 const Allocation& memory) {
  std::shared_ptr<VkBufferImpl> view(new VkBufferImpl(nullptr, desc));
  view->buffer_ = buffer;
  view->memory_ = memory;
  return view;
}

VkBufferImpl::~VkBufferImpl() {
  if (core_ == nullptr) return;
  // The lambda copies the handles because this object is gone once the destructor returns. It
  // holds the core as a raw pointer, since a shared pointer kept inside the core itself would form
  // a cycle; the callback must therefore run while the core still exists. The buffer is destroyed
  // before its memory is freed so that the range cannot be handed out again while still bound.
  core_->destroy_later([core = core_.get(), buffer = buffer_, memory = memory_] {
    vkDestroyBuffer(core->device, buffer, nullptr);
    core->free(memory);
  });
}

// An empty span means the memory is not host-visible. The length is the size the caller asked for,
// not memory_.size, because the driver's memory requirement can be larger than the buffer.
std::span<std::uint8_t> VkBufferImpl::mapped() const {
  if (memory_.mapped == nullptr) return {};
  return {memory_.mapped, static_cast<std::size_t>(size())};
}

// ---- Images ----

ImageRegion whole_region(const Image& image, const ImageRegion& region, std::string_view what) {
  ZEF_ASSERT(region.mip < image.mip_levels() && region.layer < image.array_layers(),
             fmt::format("image \"{}\": {} of level {} layer {}, which it lacks",
                         image.desc().label, what, region.mip, region.layer));
  const std::uint32_t w = image.mip_width(region.mip);
  const std::uint32_t h = image.mip_height(region.mip);
  ImageRegion r = region;
  // The test x < w keeps the unsigned subtraction from wrapping. When x is at or past the edge the
  // width stays 0, and the assertion below then rejects the region.
  if (r.width == 0 && r.x < w) r.width = w - r.x;
  if (r.height == 0 && r.y < h) r.height = h - r.y;
  // The extent is compared with w - x, not x + width with w, because the sum could overflow 32
  // bits. The test x <= w comes first, so the subtraction cannot wrap either.
  ZEF_ASSERT(r.width > 0 && r.height > 0 && r.x <= w && r.width <= w - r.x && r.y <= h &&
                 r.height <= h - r.y,
             fmt::format("image \"{}\": {} of {}x{} at ({}, {}) outside its {}x{} level {}",
                         image.desc().label, what, r.width, r.height, r.x, r.y, w, h, r.mip));
  return r;
}

// Asks the driver whether a 2D, optimally tiled image of this format and usage can have this
// sample count. It must use the same type, tiling and usage as VkImageImpl::create, or the answer
// would be about a different image.
bool supports_image(const Core& core, Format format, ImageUsage usage, std::uint32_t samples) {
  VkImageFormatProperties props;
  const VkResult r = vkGetPhysicalDeviceImageFormatProperties(
      core.physical, to_vk(format), VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, image_usage(usage),
      0, &props);
  // Vulkan's sample count bits have the value of the count itself, so 4 samples is tested as bit
  // 4. The single-bit test rejects 0 and values such as 6, which could otherwise match the mask
  // through the bits for 2 or 4. props is read only after the query has succeeded.
  return r == VK_SUCCESS && std::has_single_bit(samples) && (props.sampleCounts & samples) != 0;
}

VkImageImpl::VkImageImpl(std::shared_ptr<Core> core, const ImageDesc& desc)
    : Image(desc), core_(std::move(core)) {
  // aspect_ covers everything the format holds, so a combined depth-stencil format gets both bits.
  // It is used for attachment views and for the first layout change, while copy_aspect() narrows
  // it to one.
  aspect_ = format::is_depth(desc.format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  if (format::has_stencil(desc.format)) aspect_ |= VK_IMAGE_ASPECT_STENCIL_BIT;
  resting_ = resting_layout_for(desc.usage);
}

// Yields exactly one aspect, depth for a depth-stencil image. Despite the name it also serves the
// shader views, because a view read through a descriptor may not select depth and stencil
// together.
VkImageAspectFlags VkImageImpl::copy_aspect() const {
  return format::is_depth(format()) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Returns a view of one level and one layer for drawing. If create_views made no per-layer views,
// the image has a single layer and a single aspect, so the mip view already fits and the layer
// argument is ignored. Both lookups use at(), so an index past the end throws.
VkImageView VkImageImpl::attachment_view(std::uint32_t mip, std::uint32_t layer) const {
  if (layer_views_.empty()) return mip_views_.at(mip);
  // Views are stored level by level with the layers inside: with 3 layers, level 2 layer 1 is at 2
  // * 3 + 1 = 7. This must match the loop order in create_views.
  return layer_views_.at(std::size_t{mip} * array_layers() + layer);
}

// Runs cheap checks of the description first, so the caller gets a precise message, then asks the
// driver about the format. After that come the image, its memory, its views and the change to the
// resting layout, in that order, because each step needs the one before.
GpuResult<std::shared_ptr<VkImageImpl>> VkImageImpl::create(std::shared_ptr<Core> core,
                                                            const ImageDesc& desc) {
  auto refuse = [&](std::string_view why) {
    return std::unexpected(GpuError{fmt::format(
        "image \"{}\" ({}x{} {}, {} levels, {} samples): {}", desc.label, desc.width, desc.height,
        format::name(desc.format), desc.mip_levels, desc.sample_count, why)});
  };
  const std::uint32_t max_side = core->limits.max_image_size;
  if (desc.width == 0 || desc.height == 0 || desc.width > max_side || desc.height > max_side) {
    return refuse(fmt::format("each side must be 1 to {}", max_side));
  }
  // The bit width of the longer side is the length of a full mip chain: 1024x512 gives
  // bit_width(1024) = 11 levels, from 1024 down to 1, and 300 gives 9. A side of 0 was refused
  // above, so the maximum is at least 1.
  const std::uint32_t max_levels = std::bit_width(std::max(desc.width, desc.height));
  if (desc.mip_levels == 0 || desc.mip_levels > max_levels) {
    return refuse(fmt::format("the level count must be 1 to {}", max_levels));
  }
  const std::uint32_t max_layers = core->limits.max_image_array_layers;
  if (desc.array_layers == 0 || desc.array_layers > max_layers) {
    return refuse(fmt::format("the layer count must be 1 to {}", max_layers));
  }
  if (desc.format == Format::Undefined) return refuse("no format");
  const bool depth = format::is_depth(desc.format);
  if (depth && has(desc.usage, ImageUsage::ColourAttachment)) {
    return refuse("a depth format cannot be a colour attachment");
  }
  if (!depth && has(desc.usage, ImageUsage::DepthAttachment)) {
    return refuse("a colour format cannot be a depth attachment");
  }
  // Vulkan requires a single mip level when an image has more than one sample.
  if (desc.sample_count > 1 && desc.mip_levels > 1) {
    return refuse("a multisampled image has one level");
  }
  if (!supports_image(*core, desc.format, desc.usage, desc.sample_count)) {
    return refuse("the GPU does not support this format, use and sample count");
  }

  std::shared_ptr<VkImageImpl> image(new VkImageImpl(core, desc));
  auto info = make<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = to_vk(desc.format);
  info.extent = {desc.width, desc.height, 1};
  info.mipLevels = desc.mip_levels;
  info.arrayLayers = desc.array_layers;
  // The cast is valid only because supports_image has established that the count is one single
  // supported bit.
  info.samples = static_cast<VkSampleCountFlagBits>(desc.sample_count);
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = image_usage(desc.usage);
  // UNDEFINED is the usual starting layout for optimal tiling and carries no contents. The image
  // cannot be used through its descriptors until the initialise_image call below has been given
  // its resting layout.
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (VkResult r = vkCreateImage(core->device, &info, nullptr, &image->image_); r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("cannot create image \"{}\"", desc.label), r));
  }
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(core->device, image->image_, &req);
  auto memory = core->allocate(req, MemoryUse::DeviceImage);
  if (!memory) return std::unexpected(memory.error());
  image->memory_ = *memory;
  if (VkResult r = vkBindImageMemory(core->device, image->image_, image->memory_.memory,
                                     image->memory_.offset);
      r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("cannot bind memory to image \"{}\"", desc.label), r));
  }
  core->name(VK_OBJECT_TYPE_IMAGE, image->image_, desc.label);
  if (auto r = image->create_views(); !r) return std::unexpected(r.error());
  // The full aspect_ is passed, not copy_aspect(), because the layout of a depth-stencil image
  // normally has to change for both aspects together.
  if (auto r = core->initialise_image(image->image_, image->aspect_, image->resting_); !r) {
    return std::unexpected(r.error());
  }
  // The tracked layout is set only after the initialisation succeeded, so the two agree from the
  // moment the caller gets the image.
  image->layout = image->resting_;
  return image;
}

// Makes a wrapper around an image created elsewhere. No memory is allocated and owned_ is cleared,
// so the destructor destroys the views made here but leaves the image alone. The resting layout
// derived by the constructor from the usage is replaced by the colour attachment layout, and no
// layout change is issued.
GpuResult<std::shared_ptr<VkImageImpl>> VkImageImpl::wrap(std::shared_ptr<Core> core,
                                                          const ImageDesc& desc, VkImage handle) {
  std::shared_ptr<VkImageImpl> image(new VkImageImpl(core, desc));
  image->image_ = handle;
  image->owned_ = false;
  image->resting_ = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  if (auto r = image->create_views(); !r) return std::unexpected(r.error());
  return image;
}

// Makes up to three sets of views: one of the whole image, one per level with all layers, and, if
// needed, one per level and layer. Views made before a failure are already stored in members, so
// the destructor still destroys them.
GpuResult<void> VkImageImpl::create_views() {
  const std::uint32_t layers = array_layers();
  auto info = make<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
  info.image = image_;
  // An image with several layers is seen by shaders as an array, one with a single layer as a
  // plain 2D image. The shader's declaration has to agree.
  info.viewType = layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
  info.format = to_vk(format());
  // The lambda shares the info struct by reference: each call overwrites the subresource range,
  // and the change of viewType further down affects the calls after it.
  auto make_view = [&](VkImageAspectFlags aspect, std::uint32_t mip, std::uint32_t mips,
                       std::uint32_t layer, std::uint32_t count) -> GpuResult<VkImageView> {
    info.subresourceRange = {aspect, mip, mips, layer, count};
    VkImageView view = VK_NULL_HANDLE;
    if (VkResult r = vkCreateImageView(core_->device, &info, nullptr, &view); r != VK_SUCCESS) {
      return std::unexpected(error(fmt::format("cannot view image \"{}\"", desc().label), r));
    }
    return view;
  };
  // Shaders see one aspect; attachments of a depth-stencil image both.
  auto all = make_view(copy_aspect(), 0, mip_levels(), 0, layers);
  if (!all) return std::unexpected(all.error());
  view_ = *all;
  for (std::uint32_t mip = 0; mip < mip_levels(); ++mip) {
    auto view = make_view(copy_aspect(), mip, 1, 0, layers);
    if (!view) return std::unexpected(view.error());
    mip_views_.push_back(*view);
  }
  // With one layer and one aspect the mip views are already fit for drawing, so the third set is
  // skipped. A depth-stencil image with a single layer does not stop here, because its mip views
  // show depth only.
  if (layers == 1 && aspect_ == copy_aspect()) return {};
  // Each remaining view covers a single layer, so it is plain 2D even when the image is an array.
  info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  for (std::uint32_t mip = 0; mip < mip_levels(); ++mip) {
    for (std::uint32_t layer = 0; layer < layers; ++layer) {
      auto view = make_view(aspect_, mip, 1, layer, 1);
      if (!view) return std::unexpected(view.error());
      layer_views_.push_back(*view);
    }
  }
  return {};
}

// The views are copied into the callback and destroyed before the image they refer to, and the
// memory goes last. A wrapped image passes a null handle, which leaves the image itself to its
// owner. An image whose creation stopped halfway also comes through here, with whichever views it
// had got so far.
VkImageImpl::~VkImageImpl() {
  core_->destroy_later([core = core_.get(), image = owned_ ? image_ : VK_NULL_HANDLE,
                        memory = memory_, view = view_, mips = mip_views_, layers = layer_views_] {
    for (VkImageView v : mips) vkDestroyImageView(core->device, v, nullptr);
    for (VkImageView v : layers) vkDestroyImageView(core->device, v, nullptr);
    if (view != VK_NULL_HANDLE) vkDestroyImageView(core->device, view, nullptr);
    if (image != VK_NULL_HANDLE) vkDestroyImage(core->device, image, nullptr);
    core->free(memory);
  });
}

// ---- Samplers ----

VkSamplerImpl::VkSamplerImpl(std::shared_ptr<Core> core, const SamplerDesc& desc)
    : Sampler(desc), core_(std::move(core)) {}

GpuResult<std::shared_ptr<VkSamplerImpl>> VkSamplerImpl::create(std::shared_ptr<Core> core,
                                                                const SamplerDesc& desc) {
  std::shared_ptr<VkSamplerImpl> sampler(new VkSamplerImpl(core, desc));
  auto info = make<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
  info.magFilter = to_vk(desc.mag_filter);
  info.minFilter = to_vk(desc.min_filter);
  info.mipmapMode = desc.mipmap_filter == Filter::Nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST
                                                          : VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.addressModeU = to_vk(desc.address_u);
  info.addressModeV = to_vk(desc.address_v);
  info.addressModeW = to_vk(desc.address_w);
  info.mipLodBias = desc.lod_bias;
  // The request is capped to the device limit, then raised to at least 1 for the field below:
  // asking for 16 on a GPU that allows 8 gives 8, and asking for 0 gives 1. At 1 or below
  // filtering is isotropic, so the feature stays off, as it must when the device lacks it.
  const float anisotropy = std::min<float>(desc.max_anisotropy, core->limits.max_anisotropy);
  info.anisotropyEnable = core->anisotropy && anisotropy > 1.0f ? VK_TRUE : VK_FALSE;
  info.maxAnisotropy = std::max(anisotropy, 1.0f);
  // A sampler with a comparison is for shadow-style lookups, where the shader receives the result
  // of the test. Without one, the comparison operator is ignored and ALWAYS is just a valid
  // filler.
  info.compareEnable = desc.compare ? VK_TRUE : VK_FALSE;
  info.compareOp = desc.compare ? to_vk(*desc.compare) : VK_COMPARE_OP_ALWAYS;
  info.minLod = desc.lod_min;
  info.maxLod = desc.lod_max;
  // Has no visible effect at present, since none of the address modes that to_vk can return
  // samples the border.
  info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  if (VkResult r = vkCreateSampler(core->device, &info, nullptr, &sampler->sampler_);
      r != VK_SUCCESS) {
    return std::unexpected(error("cannot create a sampler", r));
  }
  return sampler;
}

VkSamplerImpl::~VkSamplerImpl() {
  core_->destroy_later([core = core_.get(), sampler = sampler_] {
    vkDestroySampler(core->device, sampler, nullptr);
  });
}

// ---- Bind group layouts ----

VkBindGroupLayoutImpl::VkBindGroupLayoutImpl(std::shared_ptr<Core> core,
                                             const BindGroupLayoutDesc& desc)
    : BindGroupLayout(desc), core_(std::move(core)) {}

// Turns the entries into Vulkan bindings and creates the set layout. Listing a binding number
// twice is treated as a programming error and asserted, while a refusal by the driver comes back
// as a GpuError. The local binding array only has to live until the creation call returns.
GpuResult<std::shared_ptr<VkBindGroupLayoutImpl>> VkBindGroupLayoutImpl::create(
    std::shared_ptr<Core> core, const BindGroupLayoutDesc& desc) {
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  std::set<std::uint32_t> seen;
  for (const BindGroupLayoutEntry& e : desc.entries) {
    ZEF_ASSERT(
        seen.insert(e.binding).second,
        fmt::format("bind group layout \"{}\" lists binding {} twice", desc.label, e.binding));
    // The count of 1 means that a binding holds a single descriptor, not an array;
    // VkBindGroupImpl::create writes one descriptor per entry on that basis. The final null means
    // there are no immutable samplers.
    bindings.push_back({e.binding, descriptor_type(e.kind), 1, stage_flags(e.stages), nullptr});
  }
  std::shared_ptr<VkBindGroupLayoutImpl> layout(new VkBindGroupLayoutImpl(core, desc));
  auto info =
      make<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
  info.bindingCount = static_cast<std::uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  if (VkResult r = vkCreateDescriptorSetLayout(core->device, &info, nullptr, &layout->layout_);
      r != VK_SUCCESS) {
    return std::unexpected(
        error(fmt::format("cannot create bind group layout \"{}\"", desc.label), r));
  }
  core->name(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, layout->layout_, desc.label);
  return layout;
}

VkBindGroupLayoutImpl::~VkBindGroupLayoutImpl() {
  core_->destroy_later([core = core_.get(), layout = layout_] {
    vkDestroyDescriptorSetLayout(core->device, layout, nullptr);
  });
}

// ---- Bind groups ----

VkBindGroupImpl::VkBindGroupImpl(std::shared_ptr<Core> core, const BindGroupDesc& desc)
    : BindGroup(desc), core_(std::move(core)) {}

// Allocates a descriptor set and writes every entry of the description into it. The layout decides
// the descriptor type and the entry supplies the resource, and a resource that does not fit the
// layout's kind is asserted. The flag chooses between a set that lives for a frame and one that is
// freed individually.
GpuResult<std::shared_ptr<VkBindGroupImpl>> VkBindGroupImpl::create(std::shared_ptr<Core> core,
                                                                    const BindGroupDesc& desc,
                                                                    bool frame) {
  ZEF_ASSERT(desc.layout != nullptr, fmt::format("bind group \"{}\" has no layout", desc.label));
  const auto& layout_entries = desc.layout->desc().entries;
  ZEF_ASSERT(desc.entries.size() == layout_entries.size(),
             fmt::format("bind group \"{}\" gives {} of the layout's {} bindings", desc.label,
                         desc.entries.size(), layout_entries.size()));

  std::shared_ptr<VkBindGroupImpl> group(new VkBindGroupImpl(core, desc));
  // Recorded before the allocation, so the destructor already knows which kind of set it is
  // dealing with if a later step returns early.
  group->frame_ = frame;
  if (frame) {
    auto set = core->allocate_frame_set(impl(*desc.layout).handle());
    if (!set) return std::unexpected(set.error());
    // A frame set fills in only the handle, as it is never given back on its own. The other branch
    // keeps the full record that free_set needs.
    group->set_.set = *set;
  } else {
    auto set = core->allocate_set(impl(*desc.layout).handle());
    if (!set) return std::unexpected(set.error());
    group->set_ = *set;
    // Only these are named: the CPU driver keeps a frame set's name past
    // the pool's reset, so naming a set every frame would grow for ever.
    core->name(VK_OBJECT_TYPE_DESCRIPTOR_SET, group->set_.set, desc.label);
  }

  // Both arrays are sized up front because the writes store pointers to their elements; growing
  // them inside the loop could move the storage and leave earlier writes dangling. An entry uses
  // the same index in either array, and the slot in the other stays unused.
  std::vector<VkDescriptorBufferInfo> buffers(desc.entries.size());
  std::vector<VkDescriptorImageInfo> images(desc.entries.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (std::size_t i = 0; i < desc.entries.size(); ++i) {
    const BindGroupEntry& entry = desc.entries[i];
    // Entries are matched to the layout by binding number, not by position, so the caller may list
    // them in any order.
    const auto layout_entry =
        std::find_if(layout_entries.begin(), layout_entries.end(),
                     [&](const BindGroupLayoutEntry& e) { return e.binding == entry.binding; });
    ZEF_ASSERT(layout_entry != layout_entries.end(),
               fmt::format("bind group \"{}\": binding {} is not in the layout", desc.label,
                           entry.binding));
    auto write = make<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = group->set_.set;
    write.dstBinding = entry.binding;
    write.descriptorCount = 1;
    write.descriptorType = descriptor_type(layout_entry->kind);
    const auto mismatch = fmt::format(
        "bind group \"{}\": binding {} gets the wrong kind of resource", desc.label, entry.binding);
    switch (layout_entry->kind) {
      case BindingKind::UniformBuffer:
      case BindingKind::DynamicUniformBuffer:
      case BindingKind::StorageBuffer:
      case BindingKind::ReadOnlyStorageBuffer: {
        const auto* b = std::get_if<BufferBinding>(&entry.resource);
        ZEF_ASSERT(b != nullptr && b->buffer != nullptr, mismatch);
        // The whole-size marker becomes VK_WHOLE_SIZE, which runs from the offset to the end of
        // the buffer: offset 256 in a buffer of 1024 bytes covers 768.
        buffers[i] = {impl(*b->buffer).handle(), b->offset,
                      b->size == kWholeSize ? VK_WHOLE_SIZE : b->size};
        write.pBufferInfo = &buffers[i];
        break;
      }
      case BindingKind::SampledImage:
      case BindingKind::StorageImage: {
        const auto* b = std::get_if<ImageBinding>(&entry.resource);
        ZEF_ASSERT(b != nullptr && b->image != nullptr, mismatch);
        const VkImageImpl& image = impl(*b->image);
        // Without a mip the shader sees every level; with one it sees just that level. Vulkan
        // requires a storage image view to cover a single level, so an image with several levels
        // needs the mip set when it is bound for storage.
        const VkImageView view = b->mip ? image.mip_view(*b->mip) : image.view();
        // The descriptor promises this layout at the time the shader runs. An image moved away for
        // a copy or for drawing must be returned to its resting layout before the group is used.
        images[i] = {VK_NULL_HANDLE, view, image.resting_layout()};
        write.pImageInfo = &images[i];
        break;
      }
      case BindingKind::Sampler: {
        const auto* s = std::get_if<std::shared_ptr<Sampler>>(&entry.resource);
        ZEF_ASSERT(s != nullptr && *s != nullptr, mismatch);
        // Samplers share the image info struct; for this descriptor type Vulkan reads just the
        // sampler field and ignores the view and layout.
        images[i] = {impl(**s).handle(), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        write.pImageInfo = &images[i];
        break;
      }
    }
    writes.push_back(write);
  }
  // The driver reads the info arrays during this call, so they may go out of scope right after it.
  vkUpdateDescriptorSets(core->device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0,
                         nullptr);
  return group;
}

// Nothing is released if the allocation failed and left the handle null, or if this is a frame
// set, which goes when its pool is reset. Other sets wait in destroy_later, because commands
// already submitted may still use them.
VkBindGroupImpl::~VkBindGroupImpl() {
  if (set_.set == VK_NULL_HANDLE || frame_) return;
  core_->destroy_later([core = core_.get(), set = set_] { core->free_set(set); });
}

// ---- Shader modules ----

VkShaderModuleImpl::VkShaderModuleImpl(std::shared_ptr<Core> core, std::string_view label)
    : ShaderModule(std::string(label)), core_(std::move(core)) {}

GpuResult<std::shared_ptr<VkShaderModuleImpl>> VkShaderModuleImpl::create(
    std::shared_ptr<Core> core, std::string_view label, std::span<const std::uint32_t> spirv) {
  constexpr std::uint32_t kSpirvMagic = 0x07230203;
  // A SPIR-V header is five words long and starts with the magic number. The size is tested first,
  // so empty input is refused before spirv[0] is read. Code stored in the opposite byte order
  // fails as well, since its first word reads differently.
  if (spirv.size() < 5 || spirv[0] != kSpirvMagic) {
    return std::unexpected(GpuError{fmt::format("shader \"{}\" is not SPIR-V", label)});
  }
  std::shared_ptr<VkShaderModuleImpl> module(new VkShaderModuleImpl(core, label));
  auto info = make<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  // Vulkan wants the size in bytes although the span counts 32-bit words: a bare header of 5 words
  // would be 20.
  info.codeSize = spirv.size_bytes();
  info.pCode = spirv.data();
  if (VkResult r = vkCreateShaderModule(core->device, &info, nullptr, &module->module_);
      r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("cannot create shader \"{}\"", label), r));
  }
  core->name(VK_OBJECT_TYPE_SHADER_MODULE, module->module_, label);
  return module;
}

VkShaderModuleImpl::~VkShaderModuleImpl() {
  core_->destroy_later([core = core_.get(), module = module_] {
    vkDestroyShaderModule(core->device, module, nullptr);
  });
}

// ---- Pipeline layouts ----

VkPipelineLayoutImpl::VkPipelineLayoutImpl(std::shared_ptr<Core> core,
                                           const PipelineLayoutDesc& desc)
    : PipelineLayout(desc), core_(std::move(core)) {}

// Combines the set layouts and an optional push constant range. Misuse, such as a size that is not
// a multiple of 4 or a null group layout, is asserted, whereas exceeding the device's limit is
// returned as an error because it depends on the GPU.
GpuResult<std::shared_ptr<VkPipelineLayoutImpl>> VkPipelineLayoutImpl::create(
    std::shared_ptr<Core> core, const PipelineLayoutDesc& desc) {
  ZEF_ASSERT(desc.push_constant_size % 4 == 0,
             fmt::format("pipeline layout \"{}\": push constants of {} bytes", desc.label,
                         desc.push_constant_size));
  if (desc.push_constant_size > core->limits.max_push_constant_size) {
    return std::unexpected(GpuError{
        fmt::format("pipeline layout \"{}\": {} bytes of push constants, the GPU allows {}",
                    desc.label, desc.push_constant_size, core->limits.max_push_constant_size)});
  }
  std::vector<VkDescriptorSetLayout> sets;
  // The position in the list becomes the set number in the shaders, so reordering the groups
  // changes which set each one is. A null entry is asserted instead of skipped, since skipping
  // would shift the later numbers.
  for (const auto& l : desc.bind_group_layouts) {
    ZEF_ASSERT(l != nullptr, fmt::format("pipeline layout \"{}\" has an empty group", desc.label));
    sets.push_back(impl(*l).handle());
  }
  // One range starting at 0 is shared by the stages in kPushConstantStages. Commands that push
  // constants must name the same stages for the bytes they update.
  const VkPushConstantRange range{kPushConstantStages, 0, desc.push_constant_size};
  std::shared_ptr<VkPipelineLayoutImpl> layout(new VkPipelineLayoutImpl(core, desc));
  auto info = make<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  info.setLayoutCount = static_cast<std::uint32_t>(sets.size());
  info.pSetLayouts = sets.data();
  // Vulkan forbids a range of size 0, so with no push constants the count is 0 and the range
  // pointer is ignored.
  info.pushConstantRangeCount = desc.push_constant_size > 0 ? 1 : 0;
  info.pPushConstantRanges = &range;
  if (VkResult r = vkCreatePipelineLayout(core->device, &info, nullptr, &layout->layout_);
      r != VK_SUCCESS) {
    return std::unexpected(
        error(fmt::format("cannot create pipeline layout \"{}\"", desc.label), r));
  }
  core->name(VK_OBJECT_TYPE_PIPELINE_LAYOUT, layout->layout_, desc.label);
  return layout;
}

VkPipelineLayoutImpl::~VkPipelineLayoutImpl() {
  core_->destroy_later([core = core_.get(), layout = layout_] {
    vkDestroyPipelineLayout(core->device, layout, nullptr);
  });
}

// ---- Graphics pipelines ----

VkGraphicsPipelineImpl::VkGraphicsPipelineImpl(std::shared_ptr<Core> core,
                                               const GraphicsPipelineDesc& desc)
    : GraphicsPipeline(desc), core_(std::move(core)) {}

// Looks the handle up through the stored description instead of keeping a copy. The layout is
// non-null here because create asserts it.
VkPipelineLayout VkGraphicsPipelineImpl::layout() const {
  return impl(*desc().layout).handle();
}

// First refuses state that the device cannot provide, then fills the Vulkan structs section by
// section and creates the pipeline. The structs refer to each other and to local vectors by
// pointer, so those locals must stay in scope and unmoved until vkCreateGraphicsPipelines returns.
GpuResult<std::shared_ptr<VkGraphicsPipelineImpl>> VkGraphicsPipelineImpl::create(
    std::shared_ptr<Core> core, const GraphicsPipelineDesc& desc, std::string_view label) {
  ZEF_ASSERT(desc.layout != nullptr, fmt::format("graphics pipeline \"{}\" has no layout", label));
  const RenderState& s = desc.state;
  auto refuse = [&](std::string_view why) {
    return std::unexpected(GpuError{fmt::format("graphics pipeline \"{}\": {}", label, why)});
  };
  // A count must be a single bit before it is tested against the mask, for the same reason as in
  // supports_image: 0 and 3 are refused, and 4 passes if the GPU offers it.
  if (!std::has_single_bit(s.sample_count) || (core->framebuffer_samples & s.sample_count) == 0) {
    return refuse(fmt::format("the GPU cannot draw with {} samples", s.sample_count));
  }
  if (s.stencil && !format::has_stencil(s.depth_format)) {
    return refuse("a stencil test needs a depth format with stencil");
  }
  if (s.depth_clamp && !core->depth_clamp) return refuse("the GPU cannot clamp depth");
  // A clamp of 0 means no clamping and needs no device feature, so plain depth bias is accepted on
  // every GPU.
  if (s.depth_bias && s.depth_bias->clamp != 0.0f && !core->depth_bias_clamp) {
    return refuse("the GPU cannot clamp depth bias");
  }

  const Specialisation vertex_constants(desc.vertex);
  // Declared outside the if block because the fragment stage info keeps a pointer into it; emplace
  // builds it in its final place, so its internal pointers stay correct. It stays empty for a
  // pipeline without a fragment stage, such as a depth-only pass.
  std::optional<Specialisation> fragment_constants;
  std::vector<VkPipelineShaderStageCreateInfo> stages;
  stages.push_back(stage_info(desc.vertex, VK_SHADER_STAGE_VERTEX_BIT, vertex_constants));
  if (desc.fragment) {
    fragment_constants.emplace(*desc.fragment);
    stages.push_back(stage_info(*desc.fragment, VK_SHADER_STAGE_FRAGMENT_BIT, *fragment_constants));
  }

  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  // The index in vertex_buffers is the binding slot, and attributes refer back to it. With
  // positions in buffer 0 and per-instance data in buffer 1, the attributes of the second layout
  // all get binding 1, and drawing must bind the buffers at those slots.
  for (std::uint32_t slot = 0; slot < desc.vertex_buffers.size(); ++slot) {
    const VertexBufferLayout& l = desc.vertex_buffers[slot];
    bindings.push_back({slot, l.stride,
                        l.step == VertexStepMode::Vertex ? VK_VERTEX_INPUT_RATE_VERTEX
                                                         : VK_VERTEX_INPUT_RATE_INSTANCE});
    for (const VertexAttribute& a : l.attributes) {
      attributes.push_back({a.location, slot, to_vk(a.format), a.offset});
    }
  }
  auto vertex_input = make<VkPipelineVertexInputStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  vertex_input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
  vertex_input.pVertexBindingDescriptions = bindings.data();
  vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
  vertex_input.pVertexAttributeDescriptions = attributes.data();

  auto assembly = make<VkPipelineInputAssemblyStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  assembly.topology = to_vk(s.topology);

  auto viewport = make<VkPipelineViewportStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  // Only the counts are fixed here. The rectangles are dynamic state, so the pipeline does not
  // depend on the size of the target.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;

  auto raster = make<VkPipelineRasterizationStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = to_vk(s.cull);
  raster.frontFace = s.front_face == FrontFace::CounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                 : VK_FRONT_FACE_CLOCKWISE;
  // Any width other than 1 would need the wide lines device feature.
  raster.lineWidth = 1.0f;
  raster.depthClampEnable = s.depth_clamp ? VK_TRUE : VK_FALSE;
  if (s.depth_bias) {
    raster.depthBiasEnable = VK_TRUE;
    raster.depthBiasConstantFactor = s.depth_bias->constant;
    raster.depthBiasSlopeFactor = s.depth_bias->slope;
    raster.depthBiasClamp = s.depth_bias->clamp;
  }

  auto multisample = make<VkPipelineMultisampleStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(s.sample_count);
  multisample.alphaToCoverageEnable = s.alpha_to_coverage ? VK_TRUE : VK_FALSE;

  auto depth = make<VkPipelineDepthStencilStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  // The test is on whenever there is a depth format, since Vulkan performs no depth writes with
  // the test disabled. To draw without being hidden, a caller uses a comparison that always passes
  // and leaves the depth format set.
  depth.depthTestEnable = s.depth_format != Format::Undefined ? VK_TRUE : VK_FALSE;
  depth.depthWriteEnable =
      s.depth_format != Format::Undefined && s.depth_write ? VK_TRUE : VK_FALSE;
  depth.depthCompareOp = to_vk(s.depth_compare);
  if (s.stencil) {
    depth.stencilTestEnable = VK_TRUE;
    depth.front = to_vk(s.stencil->front, *s.stencil);
    depth.back = to_vk(s.stencil->back, *s.stencil);
  }

  std::vector<VkPipelineColorBlendAttachmentState> blends;
  std::vector<VkFormat> colour_formats;
  // Blend states and formats are filled in the same loop so that index i means the same target in
  // both, which is also the fragment shader's output location. Vulkan needs the two counts to
  // agree.
  for (const ColourTarget& t : s.colour_targets) {
    VkPipelineColorBlendAttachmentState b{};
    if (t.blend) {
      b.blendEnable = VK_TRUE;
      b.srcColorBlendFactor = to_vk(t.blend->colour.src);
      b.dstColorBlendFactor = to_vk(t.blend->colour.dst);
      b.colorBlendOp = to_vk(t.blend->colour.op);
      b.srcAlphaBlendFactor = to_vk(t.blend->alpha.src);
      b.dstAlphaBlendFactor = to_vk(t.blend->alpha.dst);
      b.alphaBlendOp = to_vk(t.blend->alpha.op);
    }
    // Set outside the blend branch because the mask applies to unblended targets too; left at 0,
    // nothing would be written to them.
    b.colorWriteMask = to_vk(t.write_mask);
    blends.push_back(b);
    colour_formats.push_back(to_vk(t.format));
  }
  auto blend = make<VkPipelineColorBlendStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
  blend.pAttachments = blends.data();

  // These values are not baked in, so one pipeline serves different viewports, stencil references
  // and blend constants. The price is that the command recorder must set the viewport and scissor
  // before drawing, and the others when the pipeline's state uses them.
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                           VK_DYNAMIC_STATE_STENCIL_REFERENCE,
                                           VK_DYNAMIC_STATE_BLEND_CONSTANTS};
  auto dynamic =
      make<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
  dynamic.dynamicStateCount = static_cast<std::uint32_t>(std::size(dynamic_states));
  dynamic.pDynamicStates = dynamic_states;

  // Dynamic rendering takes the attachment formats here in place of a render pass object. They
  // must match the formats of the attachments in use when the pipeline draws.
  auto rendering =
      make<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
  rendering.colorAttachmentCount = static_cast<std::uint32_t>(colour_formats.size());
  rendering.pColorAttachmentFormats = colour_formats.data();
  rendering.depthAttachmentFormat = to_vk(s.depth_format);
  // Depth and stencil live in one combined image, so both attachments name the same format. For a
  // depth-only format the stencil entry is left alone.
  if (format::has_stencil(s.depth_format))
    rendering.stencilAttachmentFormat = to_vk(s.depth_format);

  auto info = make<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  // Without this link the pipeline would have neither a render pass nor attachment formats.
  info.pNext = &rendering;
  info.stageCount = static_cast<std::uint32_t>(stages.size());
  info.pStages = stages.data();
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = impl(*desc.layout).handle();

  std::shared_ptr<VkGraphicsPipelineImpl> pipeline(new VkGraphicsPipelineImpl(core, desc));
  // No pipeline cache is passed, and one pipeline is requested. On failure the wrapper is dropped
  // and its destructor runs as for the other objects.
  if (VkResult r = vkCreateGraphicsPipelines(core->device, VK_NULL_HANDLE, 1, &info, nullptr,
                                             &pipeline->pipeline_);
      r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("cannot create graphics pipeline \"{}\"", label), r));
  }
  core->name(VK_OBJECT_TYPE_PIPELINE, pipeline->pipeline_, label);
  return pipeline;
}

VkGraphicsPipelineImpl::~VkGraphicsPipelineImpl() {
  core_->destroy_later([core = core_.get(), pipeline = pipeline_] {
    vkDestroyPipeline(core->device, pipeline, nullptr);
  });
}

// ---- Compute pipelines ----

VkComputePipelineImpl::VkComputePipelineImpl(std::shared_ptr<Core> core,
                                             const ComputePipelineDesc& desc)
    : ComputePipeline(desc), core_(std::move(core)) {}

VkPipelineLayout VkComputePipelineImpl::layout() const {
  return impl(*desc().layout).handle();
}

// The compute counterpart of the graphics version, with a single stage and no fixed-function
// state. The stage is embedded in the create info by value, but it still points at the constants
// and at the entry name in the description, so both must last until the pipeline exists.
GpuResult<std::shared_ptr<VkComputePipelineImpl>> VkComputePipelineImpl::create(
    std::shared_ptr<Core> core, const ComputePipelineDesc& desc) {
  ZEF_ASSERT(desc.layout != nullptr,
             fmt::format("compute pipeline \"{}\" has no layout", desc.label));
  const Specialisation constants(desc.shader);
  auto info = make<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
  info.stage = stage_info(desc.shader, VK_SHADER_STAGE_COMPUTE_BIT, constants);
  info.layout = impl(*desc.layout).handle();
  std::shared_ptr<VkComputePipelineImpl> pipeline(new VkComputePipelineImpl(core, desc));
  if (VkResult r = vkCreateComputePipelines(core->device, VK_NULL_HANDLE, 1, &info, nullptr,
                                            &pipeline->pipeline_);
      r != VK_SUCCESS) {
    return std::unexpected(
        error(fmt::format("cannot create compute pipeline \"{}\"", desc.label), r));
  }
  core->name(VK_OBJECT_TYPE_PIPELINE, pipeline->pipeline_, desc.label);
  return pipeline;
}

VkComputePipelineImpl::~VkComputePipelineImpl() {
  // Deferred like the other destructors, since submitted work may still be running this pipeline.
  // The layout is not touched, as it is an object of its own.
  core_->destroy_later([core = core_.get(), pipeline = pipeline_] {
    vkDestroyPipeline(core->device, pipeline, nullptr);
  });
}

}  // namespace zef::engine::gpu::vk
