// The draw of a full-screen pass: one triangle over the whole attachment.
#pragma once

#include <string_view>

#include "zef/engine/gpu/command_list.hpp"
#include "zef/engine/gpu/pipeline.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::engine::render {

// Draws into level 0 of `destination` with the pipeline and group 0, in a
// render pass of its own that loads the attachment as `load` says.
inline void draw_full_screen(gpu::CommandList& list, std::string_view label,
                             const gpu::Image& destination, gpu::LoadOp load,
                             const gpu::GraphicsPipeline& pipeline, const gpu::BindGroup& group) {
  list.begin_render_pass({label, {{&destination, 0, load, gpu::StoreOp::Store}}, {}});
  list.set_pipeline(pipeline);
  list.set_bind_group(0, group);
  list.draw(3);
  list.end_render_pass();
}

// The same with a depth attachment.
inline void draw_full_screen(gpu::CommandList& list, std::string_view label,
                             const gpu::Image& destination, gpu::LoadOp load,
                             const gpu::DepthAttachment& depth,
                             const gpu::GraphicsPipeline& pipeline, const gpu::BindGroup& group) {
  list.begin_render_pass({label, {{&destination, 0, load, gpu::StoreOp::Store}}, depth});
  list.set_pipeline(pipeline);
  list.set_bind_group(0, group);
  list.draw(3);
  list.end_render_pass();
}

}  // namespace zef::engine::render
