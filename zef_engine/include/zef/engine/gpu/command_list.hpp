// Command lists: render passes, draws, compute dispatches and copies recorded
// for one submission to the device's queue.
//
// A command list is begun by Device::begin_commands and handed back to
// Device::submit (or Swapchain::present). Commands run in the order recorded;
// every pass, dispatch and copy waits for the memory writes of everything
// before it on the queue, and images are moved between layouts by the list
// itself, so callers never place barriers. Resources named by pointer may be
// dropped at any time after they were recorded: the device destroys them
// only after the list's submission has completed. One thread records at a
// time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zef/engine/gpu/pipeline.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::engine::gpu {

enum class LoadOp : std::uint8_t { Clear, Load, DontCare };
enum class StoreOp : std::uint8_t { Store, DontCare };
enum class IndexFormat : std::uint8_t { Uint16, Uint32 };

struct ColourAttachment {
  const Image* image = nullptr;
  std::uint32_t mip = 0;
  LoadOp load = LoadOp::Clear;
  StoreOp store = StoreOp::Store;
  std::array<float, 4> clear{0.0f, 0.0f, 0.0f, 0.0f};
  // A single-sampled image of the same size and format that receives the
  // average of the samples at the end of the pass.
  const Image* resolve_target = nullptr;
  std::uint32_t layer = 0;
};

// Depth, and stencil for a format that has it.
struct DepthAttachment {
  const Image* image = nullptr;
  LoadOp load = LoadOp::Clear;
  StoreOp store = StoreOp::Store;
  float clear = 1.0f;
  std::uint32_t layer = 0;
  LoadOp stencil_load = LoadOp::Clear;
  StoreOp stencil_store = StoreOp::DontCare;
  std::uint8_t stencil_clear = 0;
};

struct RenderPassDesc {
  std::string_view label{};
  std::vector<ColourAttachment> colour{};
  std::optional<DepthAttachment> depth{};
};

// Pixel rectangle; y grows downwards. A negative height flips the viewport
// (y up in clip space).
struct Viewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float min_depth = 0.0f;
  float max_depth = 1.0f;
};

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class CommandList {
 public:
  virtual ~CommandList() = default;
  CommandList(const CommandList&) = delete;
  CommandList& operator=(const CommandList&) = delete;

  // Starts a pass over the attachments (all of one size); the viewport and
  // scissor start as the whole attachment, the stencil reference as 0 and
  // the blend constants as (0, 0, 0, 0).
  virtual void begin_render_pass(const RenderPassDesc& desc) = 0;
  virtual void end_render_pass() = 0;

  virtual void set_pipeline(const GraphicsPipeline& pipeline) = 0;
  virtual void set_viewport(const Viewport& viewport) = 0;
  virtual void set_scissor(const Rect& rect) = 0;
  virtual void set_stencil_reference(std::uint32_t reference) = 0;
  // The colour of BlendFactor::Constant.
  virtual void set_blend_constants(const std::array<float, 4>& rgba) = 0;
  virtual void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer,
                                 std::uint64_t offset = 0) = 0;
  virtual void set_index_buffer(const Buffer& buffer, IndexFormat format,
                                std::uint64_t offset = 0) = 0;
  virtual void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1,
                    std::uint32_t first_vertex = 0, std::uint32_t first_instance = 0) = 0;
  virtual void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1,
                            std::uint32_t first_index = 0, std::int32_t base_vertex = 0,
                            std::uint32_t first_instance = 0) = 0;

  virtual void set_compute_pipeline(const ComputePipeline& pipeline) = 0;
  virtual void dispatch(std::uint32_t x, std::uint32_t y = 1, std::uint32_t z = 1) = 0;

  // Binds a group for the pipeline set last (graphics or compute), with one
  // offset per dynamic binding in binding order.
  virtual void set_bind_group(std::uint32_t index, const BindGroup& group,
                              std::span<const std::uint32_t> dynamic_offsets = {}) = 0;
  virtual void set_push_constants(std::span<const std::uint8_t> bytes,
                                  std::uint32_t offset = 0) = 0;

  virtual void copy_buffer(const Buffer& src, std::uint64_t src_offset, const Buffer& dst,
                           std::uint64_t dst_offset, std::uint64_t size) = 0;
  // Tightly packed pixels from the buffer into a region of the image.
  virtual void copy_buffer_to_image(const Buffer& src, std::uint64_t src_offset, const Image& dst,
                                    const ImageRegion& region) = 0;
  // Pixels of a region into a region of the same size of an image of the same
  // format (another, or another level, layer or place of the same one).
  virtual void copy_image(const Image& src, const ImageRegion& src_region, const Image& dst,
                          const ImageRegion& dst_region) = 0;
  // Scales a region into another, filtered; colour formats only.
  virtual void blit_image(const Image& src, const ImageRegion& src_region, const Image& dst,
                          const ImageRegion& dst_region, Filter filter) = 0;
  // Fills every level but the first of every layer from the level above it,
  // each pixel the average of the 2 x 2 pixels above it.
  virtual void generate_mipmaps(const Image& image) = 0;

 protected:
  CommandList() = default;
};

}  // namespace zef::engine::gpu
