/*
 * Copies a camera's current image into its multisampled texture before the main 2D pass, so that
 * this pass draws on top of what is already there. The plugin builds one copy pipeline per
 * supported sample count and stores them as a resource ahead of rendering. WritebackNode::run then
 * picks the one that fits the camera, and does nothing while the resource is absent or no pipeline
 * fits.
 */
#include "zef/client/render/msaa_writeback.hpp"

#include <algorithm>

namespace zef::client::writeback {

namespace gpu = engine::gpu;
namespace render = engine::render;

// Null means that there is nothing to copy for this view. The format test matters because the
// pipelines are built for Rgba16Float alone, and a pipeline must match its attachment's format and
// sample count.
const gpu::GraphicsPipeline* writeback_pipeline(const WritebackView& view,
                                                const WritebackPipelines* pipelines) {
  if (view.mode != engine::Writeback::Always) return nullptr;
  if (view.sample_count <= 1) return nullptr;
  if (view.main_format != gpu::Format::Rgba16Float || !view.multisampled) return nullptr;
  if (pipelines == nullptr) return nullptr;
  auto it = std::find_if(pipelines->pipelines.begin(), pipelines->pipelines.end(),
                         [&](const auto& entry) { return entry.first == view.sample_count; });
  if (it == pipelines->pipelines.end()) return nullptr;
  return it->second.get();
}

gpu::GpuResult<WritebackPipelines> prepare_pipelines(render::RenderContext& context) {
  WritebackPipelines out;
  for (std::uint32_t samples : {2u, 4u}) {
    // An unsupported count is skipped, not treated as an error; cameras that use it later find no
    // pipeline.
    if (!render::device(context).supports_sample_count(gpu::Format::Rgba16Float, samples)) continue;
    auto pipeline = render::blit_pipeline(context, gpu::Format::Rgba16Float, samples);
    if (!pipeline) return std::unexpected(pipeline.error());
    out.pipelines.emplace_back(samples, *pipeline);
  }
  return out;
}

gpu::GpuResult<void> WritebackNode::run(engine::World& world, render::RenderContext& context,
                                        gpu::CommandList& list, engine::Entity camera,
                                        render::ViewTarget& target) {
  const engine::Camera* cam = world.get<engine::Camera>(camera);
  if (cam == nullptr) return {};
  const gpu::GraphicsPipeline* pipeline = writeback_pipeline(
      {cam->writeback, cam->sample_count, target.main_format,
       target.multisampled != nullptr && target.sample_count == cam->sample_count},
      world.get_resource<WritebackPipelines>());
  if (pipeline == nullptr) return {};
  // Asked for only once a pipeline is certain, so a skipped camera leaves the target alone.
  const render::ViewTarget::Write write = target.post_process_write();
  auto group = render::device(context).create_frame_bind_group(
      {std::string(kPassLabel),
       render::blit_layout(context),
       {{0, gpu::ImageBinding{write.source}}, {1, render::blit_sampler(context)}}});
  if (!group) return std::unexpected(group.error());
  // The old samples can be cleared because the draw covers them all; storing keeps the new ones
  // for the main pass. The same pass resolves them into the destination.
  gpu::ColourAttachment samples{target.multisampled.get(), 0, gpu::LoadOp::Clear,
                                gpu::StoreOp::Store};
  samples.resolve_target = write.destination.get();
  list.begin_render_pass({kPassLabel, {samples}, {}});
  list.set_pipeline(*pipeline);
  list.set_bind_group(0, **group);
  // No vertex buffer is bound: the shader makes its one triangle from the vertex index.
  list.draw(3);
  list.end_render_pass();
  return {};
}

void MsaaWritebackPlugin::build(engine::App& app) {
  app.world().init_resource<render::RenderHooks>().before_main_pass_2d.push_back(
      &WritebackNode::run);
  app.add_systems(engine::Stage::kLast,
                  engine::system(
                      [](engine::World& world) {
                        // The work is done once. Until a render context exists, or after a
                        // failure, the system tries again on its next run.
                        if (world.has_resource<WritebackPipelines>()) return;
                        render::RenderContext* context = render::context(world);
                        if (context == nullptr) return;
                        auto prepared = prepare_pipelines(*context);
                        if (!prepared) {
                          render::warn_once(*context, prepared.error().display());
                          return;
                        }
                        world.insert_resource(std::move(*prepared));
                      },
                      "prepare_writeback_pipelines")
                      .before(engine::kRender));
}

}  // namespace zef::client::writeback
