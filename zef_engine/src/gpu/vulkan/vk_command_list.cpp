/*
 * Records GPU work into one Vulkan command buffer, from create to finish. Drawing happens between
 * begin_render_pass and end_render_pass, while copies, blits, mipmaps, dispatches and finish must
 * come outside a pass. Each image object carries its current layout, which is updated as commands
 * are recorded and supplies the old layout for the next barrier. Passes and transfers return their
 * images to the resting layout when they end. Within a pass, bound_ remembers the bindings so that
 * repeated ones are skipped.
 */
#include "gpu/vulkan/vk_command_list.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "zef/base/fault.hpp"

namespace zef::engine::gpu::vk {
namespace {

VkAttachmentLoadOp to_vk(LoadOp op) {
  switch (op) {
    case LoadOp::Clear:
      return VK_ATTACHMENT_LOAD_OP_CLEAR;
    case LoadOp::Load:
      return VK_ATTACHMENT_LOAD_OP_LOAD;
    case LoadOp::DontCare:
      return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  }
  return VK_ATTACHMENT_LOAD_OP_CLEAR;
}

VkAttachmentStoreOp to_vk(StoreOp op) {
  return op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

}  // namespace

VkCommandListImpl::VkCommandListImpl(std::shared_ptr<Core> core, std::string label,
                                     VkCommandBuffer cmd)
    : core_(std::move(core)), label_(std::move(label)), cmd_(cmd) {
  core_->name(VK_OBJECT_TYPE_COMMAND_BUFFER, cmd_, label_);
}

GpuResult<std::unique_ptr<VkCommandListImpl>> VkCommandListImpl::create(std::shared_ptr<Core> core,
                                                                        std::string label) {
  // Begun before the object exists, so a failure returns an error without a half-built list, and
  // before core is moved into the constructor.
  auto cmd = core->begin_command_buffer();
  if (!cmd) return std::unexpected(cmd.error());
  return std::unique_ptr<VkCommandListImpl>(
      new VkCommandListImpl(std::move(core), std::move(label), *cmd));
}

VkCommandListImpl::~VkCommandListImpl() {
  if (cmd_ != VK_NULL_HANDLE) core_->abandon_command_buffer(cmd_);
}

// Guards the calls that must not be recorded during a pass, and also refuses them once finish has
// ended the buffer. The text in what only completes the message.
void VkCommandListImpl::require_outside_pass(std::string_view what) const {
  ZEF_ASSERT(!in_pass_, fmt::format("command list \"{}\": {} inside a render pass", label_, what));
  ZEF_ASSERT(!finished_, fmt::format("command list \"{}\": {} after it ended", label_, what));
}

// Moves the whole image. The layout field changes at recording time, not when the GPU runs the
// barrier, so lists that share an image must execute in the order they were recorded.
void VkCommandListImpl::transition(VkImageImpl& image, VkImageLayout layout) {
  const ImageTransition t{image.handle(), image.aspect(), image.layout, layout};
  record_barrier(cmd_, {&t, 1});
  image.layout = layout;
}

void VkCommandListImpl::begin_render_pass(const RenderPassDesc& desc) {
  require_outside_pass("begin_render_pass");
  ZEF_ASSERT(!desc.colour.empty() || desc.depth,
             fmt::format("render pass \"{}\" has no attachments", desc.label));

  std::vector<ImageTransition> transitions;
  pass_images_.clear();
  // Only collects the transition, so that one barrier can cover all attachments, but updates the
  // layout field straight away.
  auto attach = [&](const Image* image, VkImageLayout layout) {
    ZEF_ASSERT(image != nullptr,
               fmt::format("render pass \"{}\": an empty attachment", desc.label));
    VkImageImpl& i = impl(*image);
    transitions.push_back({i.handle(), i.aspect(), i.layout, layout});
    i.layout = layout;
    // Shares ownership until the pass ends, because end_render_pass still needs the image for its
    // closing barrier.
    pass_images_.push_back(i.shared_from_this());
  };

  // The pass covers the first attachment; the others are at least as large
  // (they are drawn in their top-left part).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  auto check_size = [&](const Image& image, std::uint32_t mip) {
    const std::uint32_t w = image.mip_width(mip);
    const std::uint32_t h = image.mip_height(mip);
    // Width 0 means no attachment has been seen yet. If the first is 800x600, a later 1024x768 one
    // is accepted and a 640x480 one fails the assertion.
    if (width == 0) width = w, height = h;
    ZEF_ASSERT(w >= width && h >= height,
               fmt::format("render pass \"{}\": an attachment smaller than the first", desc.label));
  };

  std::vector<VkRenderingAttachmentInfo> colours;
  for (const ColourAttachment& a : desc.colour) {
    attach(a.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    check_size(*a.image, a.mip);
    auto info = make<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    info.imageView = impl(*a.image).attachment_view(a.mip, a.layer);
    info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    info.loadOp = to_vk(a.load);
    info.storeOp = to_vk(a.store);
    for (int c = 0; c < 4; ++c) info.clearValue.color.float32[c] = a.clear[c];
    if (a.resolve_target != nullptr) {
      ZEF_ASSERT(a.image->sample_count() > 1 && a.resolve_target->sample_count() == 1,
                 fmt::format("render pass \"{}\": a resolve goes from a multisampled image to a "
                             "single-sampled one",
                             desc.label));
      attach(a.resolve_target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
      // The resolve always writes mip 0 of the target, in the same layer number as the colour
      // attachment.
      check_size(*a.resolve_target, 0);
      info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
      info.resolveImageView = impl(*a.resolve_target).attachment_view(0, a.layer);
      info.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    colours.push_back(info);
  }
  auto depth = make<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
  auto stencil = depth;
  if (desc.depth) {
    attach(desc.depth->image, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    check_size(*desc.depth->image, 0);
    depth.imageView = impl(*desc.depth->image).attachment_view(0, desc.depth->layer);
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = to_vk(desc.depth->load);
    depth.storeOp = to_vk(desc.depth->store);
    depth.clearValue.depthStencil = {desc.depth->clear, desc.depth->stencil_clear};
    // Stencil shares the view, layout and clear values with depth, and differs only in its load
    // and store operations.
    stencil = depth;
    stencil.loadOp = to_vk(desc.depth->stencil_load);
    stencil.storeOp = to_vk(desc.depth->stencil_store);
  }
  const bool has_stencil = desc.depth && format::has_stencil(desc.depth->image->format());
  // Recorded before rendering begins, since the attachments must already be in the layouts named
  // above and layout changes are not allowed inside the pass.
  record_barrier(cmd_, transitions);

  auto info = make<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
  info.renderArea = {{0, 0}, {width, height}};
  info.layerCount = 1;
  info.colorAttachmentCount = static_cast<std::uint32_t>(colours.size());
  // Taken once the vector is complete, because a later push_back could move its elements.
  info.pColorAttachments = colours.data();
  info.pDepthAttachment = desc.depth ? &depth : nullptr;
  // A stencil attachment is passed only when the format has stencil bits; Vulkan does not accept a
  // view without them here.
  info.pStencilAttachment = has_stencil ? &stencil : nullptr;
  vkCmdBeginRendering(cmd_, &info);
  in_pass_ = true;
  // Bindings made outside a pass are not noted in bound_, so it starts empty and the first binding
  // of each kind in the pass is recorded.
  bound_ = {};

  // Vulkan gives dynamic state no default values, so each pass starts with the full area and zero
  // references; callers set only what differs.
  set_viewport({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f});
  set_scissor({0, 0, width, height});
  set_stencil_reference(0);
  set_blend_constants({0.0f, 0.0f, 0.0f, 0.0f});
}

void VkCommandListImpl::end_render_pass() {
  ZEF_ASSERT(in_pass_, fmt::format("command list \"{}\": end_render_pass without a pass", label_));
  vkCmdEndRendering(cmd_);
  in_pass_ = false;
  // The closing barriers come after vkCmdEndRendering for the same reason that the opening ones
  // come before the pass.
  std::vector<ImageTransition> transitions;
  for (const auto& image : pass_images_) {
    // An image attached twice, say through two layers, is listed twice; the first visit sets its
    // layout to the resting one, so the second is skipped here.
    if (image->layout == image->resting_layout()) continue;
    transitions.push_back(
        {image->handle(), image->aspect(), image->layout, image->resting_layout()});
    image->layout = image->resting_layout();
  }
  if (!transitions.empty()) record_barrier(cmd_, transitions);
  pass_images_.clear();
}

void VkCommandListImpl::set_pipeline(const GraphicsPipeline& pipeline) {
  ZEF_ASSERT(in_pass_,
             fmt::format("command list \"{}\": a graphics pipeline outside a pass", label_));
  const auto& p = impl(pipeline);
  if (p.handle() == bound_.pipeline) return;
  vkCmdBindPipeline(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, p.handle());
  bound_.pipeline = p.handle();
  // Sets bound with another pipeline layout may not remain valid, so they are forgotten and must
  // be bound again. Pipelines that share a layout keep their sets.
  if (p.layout() != layout_) bound_.sets = {};
  bind_point_ = VK_PIPELINE_BIND_POINT_GRAPHICS;
  // set_bind_group and set_push_constants record against the layout of the pipeline set last, so a
  // pipeline has to come first.
  layout_ = p.layout();
}

void VkCommandListImpl::set_viewport(const Viewport& v) {
  const VkViewport viewport{v.x, v.y, v.width, v.height, v.min_depth, v.max_depth};
  vkCmdSetViewport(cmd_, 0, 1, &viewport);
}

void VkCommandListImpl::set_scissor(const Rect& r) {
  const VkRect2D rect{{r.x, r.y}, {r.width, r.height}};
  vkCmdSetScissor(cmd_, 0, 1, &rect);
}

void VkCommandListImpl::set_stencil_reference(std::uint32_t reference) {
  vkCmdSetStencilReference(cmd_, VK_STENCIL_FACE_FRONT_AND_BACK, reference);
}

void VkCommandListImpl::set_blend_constants(const std::array<float, 4>& rgba) {
  vkCmdSetBlendConstants(cmd_, rgba.data());
}

void VkCommandListImpl::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer,
                                          std::uint64_t offset) {
  const BoundBuffer wanted{impl(buffer).handle(), offset};
  // Repeats are skipped only within a pass and for slots that bound_ has room for; other bindings
  // are recorded each time.
  if (in_pass_ && slot < bound_.vertex.size()) {
    if (bound_.vertex[slot] == wanted) return;
    bound_.vertex[slot] = wanted;
  }
  vkCmdBindVertexBuffers(cmd_, slot, 1, &wanted.buffer, &wanted.offset);
}

void VkCommandListImpl::set_index_buffer(const Buffer& buffer, IndexFormat format,
                                         std::uint64_t offset) {
  // The index type is part of the comparison, so changing from 16-bit to 32-bit indices at the
  // same buffer and offset still binds again.
  const BoundBuffer wanted{
      impl(buffer).handle(), offset,
      format == IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32};
  if (in_pass_) {
    if (bound_.index == wanted) return;
    bound_.index = wanted;
  }
  vkCmdBindIndexBuffer(cmd_, wanted.buffer, wanted.offset, wanted.index_type);
}

void VkCommandListImpl::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                             std::uint32_t first_vertex, std::uint32_t first_instance) {
  ZEF_ASSERT(in_pass_, fmt::format("command list \"{}\": a draw outside a pass", label_));
  vkCmdDraw(cmd_, vertex_count, instance_count, first_vertex, first_instance);
}

void VkCommandListImpl::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                                     std::uint32_t first_index, std::int32_t base_vertex,
                                     std::uint32_t first_instance) {
  ZEF_ASSERT(in_pass_, fmt::format("command list \"{}\": a draw outside a pass", label_));
  vkCmdDrawIndexed(cmd_, index_count, instance_count, first_index, base_vertex, first_instance);
}

void VkCommandListImpl::set_compute_pipeline(const ComputePipeline& pipeline) {
  require_outside_pass("a compute pipeline");
  const auto& p = impl(pipeline);
  vkCmdBindPipeline(cmd_, VK_PIPELINE_BIND_POINT_COMPUTE, p.handle());
  // Later bind groups go to the compute bind point until a graphics pipeline is set.
  bind_point_ = VK_PIPELINE_BIND_POINT_COMPUTE;
  layout_ = p.layout();
}

void VkCommandListImpl::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  require_outside_pass("dispatch");
  // Setting a graphics pipeline changes bind_point_, so after such a pass the compute pipeline
  // must be set again before dispatching.
  ZEF_ASSERT(bind_point_ == VK_PIPELINE_BIND_POINT_COMPUTE && layout_ != VK_NULL_HANDLE,
             fmt::format("command list \"{}\": dispatch without a compute pipeline", label_));
  // A barrier without image transitions, placed here to order the dispatch after earlier commands.
  record_barrier(cmd_, {});
  vkCmdDispatch(cmd_, x, y, z);
}

void VkCommandListImpl::set_bind_group(std::uint32_t index, const BindGroup& group,
                                       std::span<const std::uint32_t> dynamic_offsets) {
  ZEF_ASSERT(layout_ != VK_NULL_HANDLE,
             fmt::format("command list \"{}\": a bind group before any pipeline", label_));
  const VkDescriptorSet set = impl(group).handle();
  if (in_pass_ && index < bound_.sets.size() && dynamic_offsets.size() <= 4) {
    BoundSet& bound = bound_.sets[index];
    // Offsets are compared as well as the set: the same set at dynamic offset 0 and then 256
    // points at different data and must be bound again.
    const bool same_offsets =
        std::ranges::equal(std::span(bound.offsets).first(bound.offset_count), dynamic_offsets);
    if (bound.set == set && same_offsets) return;
    bound.set = set;
    bound.offset_count = dynamic_offsets.size();
    std::ranges::copy(dynamic_offsets, bound.offsets.begin());
  }
  // bind_point_ and layout_ come from the latest pipeline, so a group set before a change of
  // pipeline is not carried to the new bind point.
  vkCmdBindDescriptorSets(cmd_, bind_point_, layout_, index, 1, &set,
                          static_cast<std::uint32_t>(dynamic_offsets.size()),
                          dynamic_offsets.data());
}

void VkCommandListImpl::set_push_constants(std::span<const std::uint8_t> bytes,
                                           std::uint32_t offset) {
  ZEF_ASSERT(layout_ != VK_NULL_HANDLE,
             fmt::format("command list \"{}\": push constants before any pipeline", label_));
  // Not cached, so each call is recorded. The stage mask has to agree with the push constant range
  // declared in the pipeline layout.
  vkCmdPushConstants(cmd_, layout_, kPushConstantStages, offset,
                     static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

void VkCommandListImpl::copy_buffer(const Buffer& src, std::uint64_t src_offset, const Buffer& dst,
                                    std::uint64_t dst_offset, std::uint64_t size) {
  require_outside_pass("copy_buffer");
  // Compares the size with what is left after the offset, because offset + size could wrap around.
  // In a 256-byte buffer at offset 192, at most 64 bytes pass.
  ZEF_ASSERT(
      src_offset <= src.size() && size <= src.size() - src_offset && dst_offset <= dst.size() &&
          size <= dst.size() - dst_offset,
      fmt::format("command list \"{}\": a copy of {} bytes outside its buffers", label_, size));
  // Vulkan does not allow a copy region of size 0, so an empty copy records nothing, though its
  // offsets are still checked.
  if (size == 0) return;
  record_barrier(cmd_, {});
  const VkBufferCopy copy{src_offset, dst_offset, size};
  vkCmdCopyBuffer(cmd_, impl(src).handle(), impl(dst).handle(), 1, &copy);
}

void VkCommandListImpl::copy_buffer_to_image(const Buffer& src, std::uint64_t src_offset,
                                             const Image& dst, const ImageRegion& region) {
  require_outside_pass("copy_buffer_to_image");
  const ImageRegion r = whole_region(dst, region, "a copy from a buffer");
  const std::uint32_t bpp = format::bytes_per_pixel(dst.format());
  ZEF_ASSERT(bpp != 0 && dst.sample_count() == 1,
             fmt::format("command list \"{}\": image \"{}\" cannot take a copy from a buffer",
                         label_, dst.desc().label));
  // Assumes rows without padding: 64x32 pixels of 4 bytes need 8192 bytes.
  const std::uint64_t size = std::uint64_t{r.width} * r.height * bpp;
  // Besides the range check, the offset must be a multiple of the pixel size, as Vulkan requires
  // for colour copies.
  ZEF_ASSERT(src_offset <= src.size() && size <= src.size() - src_offset && src_offset % bpp == 0,
             fmt::format("command list \"{}\": {} bytes at {} of buffer \"{}\" for a copy to an "
                         "image",
                         label_, size, src_offset, src.desc().label));
  VkImageImpl& image = impl(dst);
  transition(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  // The row length and image height left at zero tell Vulkan that the rows are tightly packed,
  // matching the size computed above.
  VkBufferImageCopy copy{};
  copy.bufferOffset = src_offset;
  copy.imageSubresource = {image.copy_aspect(), r.mip, r.layer, 1};
  copy.imageOffset = {static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y), 0};
  copy.imageExtent = {r.width, r.height, 1};
  vkCmdCopyBufferToImage(cmd_, impl(src).handle(), image.handle(),
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  transition(image, image.resting_layout());
}

namespace {

// The rectangles are ignored, because a layout applies to a whole level and layer: two separate
// areas of one level still count as the same.
bool same_subresource(const VkImageImpl& a, const ImageRegion& ra, const VkImageImpl& b,
                      const ImageRegion& rb) {
  return &a == &b && ra.mip == rb.mip && ra.layer == rb.layer;
}

// Barriers that move the two regions' levels and layers between layouts.
void move_subresources(VkCommandBuffer cmd, const VkImageImpl& src, const ImageRegion& s,
                       VkImageLayout src_from, VkImageLayout src_to, const VkImageImpl& dst,
                       const ImageRegion& d, VkImageLayout dst_from, VkImageLayout dst_to) {
  const ImageTransition t[] = {
      {src.handle(), src.aspect(), src_from, src_to, s.mip, 1, s.layer, 1},
      {dst.handle(), dst.aspect(), dst_from, dst_to, d.mip, 1, d.layer, 1},
  };
  // For a shared level and layer one barrier is enough, and a second would start from a layout the
  // first had already replaced. The caller then passes equal layouts for both sides.
  record_barrier(cmd, std::span(t, same_subresource(src, s, dst, d) ? 1 : 2));
}

}  // namespace

// Wraps op in the barriers that a copy or blit needs. op is given the layouts to use, since they
// depend on whether both regions lie in the same level and layer.
void VkCommandListImpl::transfer(
    const Image& src, const ImageRegion& s, const Image& dst, const ImageRegion& d,
    const std::function<void(VkImage, VkImageLayout, VkImage, VkImageLayout)>& op) {
  VkImageImpl& from = impl(src);
  VkImageImpl& to = impl(dst);
  // Every other level and layer stays in the resting layout.
  transition(from, from.resting_layout());
  transition(to, to.resting_layout());
  const bool same = same_subresource(from, s, to, d);
  // A level and layer can have only one layout at a time, so when it is both read and written it
  // uses GENERAL, which permits both.
  const VkImageLayout src_layout =
      same ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  const VkImageLayout dst_layout =
      same ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  // These barriers bypass the layout field, which goes on saying resting; that becomes true again
  // once the second call has moved both regions back.
  move_subresources(cmd_, from, s, from.resting_layout(), src_layout, to, d, to.resting_layout(),
                    dst_layout);
  op(from.handle(), src_layout, to.handle(), dst_layout);
  move_subresources(cmd_, from, s, src_layout, from.resting_layout(), to, d, dst_layout,
                    to.resting_layout());
}

void VkCommandListImpl::copy_image(const Image& src, const ImageRegion& src_region,
                                   const Image& dst, const ImageRegion& dst_region) {
  require_outside_pass("copy_image");
  const ImageRegion s = whole_region(src, src_region, "a copy from it");
  ImageRegion d = dst_region;
  // An unset destination size takes the source's before the region is resolved: a 64x64 source
  // with a zero destination size copies 64x64.
  if (d.width == 0) d.width = s.width;
  if (d.height == 0) d.height = s.height;
  d = whole_region(dst, d, "a copy to it");
  // A copy neither scales nor converts, so formats, sample counts and sizes must agree; blit_image
  // accepts regions of different sizes.
  ZEF_ASSERT(src.format() == dst.format() && src.sample_count() == dst.sample_count() &&
                 s.width == d.width && s.height == d.height,
             fmt::format("command list \"{}\": a copy from image \"{}\" to \"{}\" of another "
                         "format or size",
                         label_, src.desc().label, dst.desc().label));
  VkImageCopy copy{};
  copy.srcSubresource = {impl(src).copy_aspect(), s.mip, s.layer, 1};
  copy.srcOffset = {static_cast<std::int32_t>(s.x), static_cast<std::int32_t>(s.y), 0};
  copy.dstSubresource = {impl(dst).copy_aspect(), d.mip, d.layer, 1};
  copy.dstOffset = {static_cast<std::int32_t>(d.x), static_cast<std::int32_t>(d.y), 0};
  copy.extent = {s.width, s.height, 1};
  transfer(src, s, dst, d,
           [&](VkImage from, VkImageLayout src_layout, VkImage to, VkImageLayout dst_layout) {
             vkCmdCopyImage(cmd_, from, src_layout, to, dst_layout, 1, &copy);
           });
}

namespace {

// The second corner is exclusive: x = 16 with width 64 spans 16 to 80. Depth runs from 0 to 1
// because a 2D image is one texel deep, and leaving both z values at 0 would make the region
// empty.
VkImageBlit blit_region(VkImageAspectFlags aspect, const ImageRegion& s, const ImageRegion& d,
                        std::uint32_t layers) {
  auto corner = [](std::uint32_t x, std::uint32_t y) {
    return VkOffset3D{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
  };
  VkImageBlit blit{};
  blit.srcSubresource = {aspect, s.mip, s.layer, layers};
  blit.srcOffsets[0] = corner(s.x, s.y);
  blit.srcOffsets[1] = corner(s.x + s.width, s.y + s.height);
  blit.srcOffsets[1].z = 1;
  blit.dstSubresource = {aspect, d.mip, d.layer, layers};
  blit.dstOffsets[0] = corner(d.x, d.y);
  blit.dstOffsets[1] = corner(d.x + d.width, d.y + d.height);
  blit.dstOffsets[1].z = 1;
  return blit;
}

}  // namespace

void VkCommandListImpl::blit_image(const Image& src, const ImageRegion& src_region,
                                   const Image& dst, const ImageRegion& dst_region, Filter filter) {
  require_outside_pass("blit_image");
  const ImageRegion s = whole_region(src, src_region, "a blit from it");
  const ImageRegion d = whole_region(dst, dst_region, "a blit to it");
  // Sizes and formats may differ here, but depth is refused because the blit below names the
  // colour aspect, and Vulkan blits only single-sampled images.
  ZEF_ASSERT(!format::is_depth(src.format()) && !format::is_depth(dst.format()) &&
                 src.sample_count() == 1 && dst.sample_count() == 1,
             fmt::format("command list \"{}\": a blit from image \"{}\" to \"{}\" that are not "
                         "single-sampled colour images",
                         label_, src.desc().label, dst.desc().label));
  const VkImageBlit blit = blit_region(VK_IMAGE_ASPECT_COLOR_BIT, s, d, 1);
  transfer(src, s, dst, d,
           [&](VkImage from, VkImageLayout src_layout, VkImage to, VkImageLayout dst_layout) {
             vkCmdBlitImage(cmd_, from, src_layout, to, dst_layout, 1, &blit,
                            filter == Filter::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
           });
}

// Fills each level by halving the one above it with a linear blit. Level 0 must already hold its
// picture; an 8x8 image with 4 levels takes three blits, to 4x4, 2x2 and 1x1.
void VkCommandListImpl::generate_mipmaps(const Image& image) {
  require_outside_pass("generate_mipmaps");
  ZEF_ASSERT(!format::is_depth(image.format()) && image.sample_count() == 1,
             fmt::format("command list \"{}\": mipmaps of image \"{}\", which is not a "
                         "single-sampled colour image",
                         label_, image.desc().label));
  const std::uint32_t levels = image.mip_levels();
  if (levels < 2) return;
  VkImageImpl& i = impl(image);
  // All levels start as destinations; each becomes a source just before the next one is made from
  // it.
  transition(i, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  for (std::uint32_t mip = 1; mip < levels; ++mip) {
    const ImageTransition ready{i.handle(),
                                i.aspect(),
                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                mip - 1,
                                1};
    // Also makes this blit wait for the one that wrote level mip - 1, which it is about to read.
    record_barrier(cmd_, {&ready, 1});
    // The zeros select layer 0 and the top-left corner; the layer count given to blit_region
    // extends each blit over the whole array.
    const ImageRegion above{mip - 1, 0, 0, 0, image.mip_width(mip - 1), image.mip_height(mip - 1)};
    const ImageRegion level{mip, 0, 0, 0, image.mip_width(mip), image.mip_height(mip)};
    const VkImageBlit blit =
        blit_region(VK_IMAGE_ASPECT_COLOR_BIT, above, level, image.array_layers());
    vkCmdBlitImage(cmd_, i.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, i.handle(),
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
  }
  // After the loop only the last level is still a destination. With 4 levels, levels 0 to 2 move
  // back from the source layout and level 3 from the destination layout.
  const ImageTransition back[] = {
      {i.handle(), i.aspect(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, i.resting_layout(), 0,
       levels - 1},
      {i.handle(), i.aspect(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, i.resting_layout(), levels - 1,
       1},
  };
  record_barrier(cmd_, back);
  // Set by hand, since the per-level barriers did not go through transition.
  i.layout = i.resting_layout();
}

GpuResult<VkCommandBuffer> VkCommandListImpl::finish() {
  require_outside_pass("finish");
  // Makes the GPU's writes visible to the CPU, so that mapped memory can be read once the
  // submitted work has completed.
  record_barrier(cmd_, {}, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
  // Set before the buffer is ended, so that a list whose recording failed refuses further guarded
  // calls too.
  finished_ = true;
  if (VkResult r = vkEndCommandBuffer(cmd_); r != VK_SUCCESS) {
    return std::unexpected(error(fmt::format("command list \"{}\" cannot be recorded", label_), r));
  }
  return cmd_;
}

}  // namespace zef::engine::gpu::vk
