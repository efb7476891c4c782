// The multisample writeback of the 2D cameras.
//
// A 2D camera that draws multisampled draws over the samples of its target's
// multisampled main texture, which do not hold what post-processing (the
// sharpening, bloom) wrote into the main texture since. WritebackNode runs
// before each 2D camera's main pass ("ZefMsaaWriteback", render pass
// "zef_msaa_writeback"): for a camera whose writeback is Always it blits the
// current main texture into the cleared samples and resolves them into the
// other main texture, which becomes the current one.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/engine/app.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::client::writeback {

inline constexpr std::string_view kNodeLabel = "ZefMsaaWriteback";
inline constexpr std::string_view kPassLabel = "zef_msaa_writeback";

// The engine's blit into the main texture's format, no blending, one per
// sample count (2 and 4) that the device multisamples that format with.
struct WritebackPipelines {
  std::vector<std::pair<std::uint32_t, std::shared_ptr<engine::gpu::GraphicsPipeline>>> pipelines{};
};

// What the node reads of a view.
struct WritebackView {
  engine::Writeback mode = engine::Writeback::Automatic;
  // The camera's sample count; 1 is multisampling off.
  std::uint32_t sample_count = 1;
  engine::gpu::Format main_format = engine::kMainTextureFormat;
  bool multisampled = false;
};

// The pipeline the node copies a view with; none where it draws nothing
// (pipelines not prepared yet included).
const engine::gpu::GraphicsPipeline* writeback_pipeline(const WritebackView& view,
                                                        const WritebackPipelines* pipelines);

// The pipelines for the renderer's device.
engine::gpu::GpuResult<WritebackPipelines> prepare_pipelines(
    engine::render::RenderContext& context);

class WritebackNode {
 public:
  static engine::gpu::GpuResult<void> run(engine::World& world,
                                          engine::render::RenderContext& context,
                                          engine::gpu::CommandList& list, engine::Entity camera,
                                          engine::render::ViewTarget& target);
};

// Prepares WritebackPipelines once the renderer has a device (in Last,
// before the renderer draws) and runs WritebackNode before every 2D main
// pass.
class MsaaWritebackPlugin : public engine::Plugin {
 public:
  void build(engine::App& app) override;
};

}  // namespace zef::client::writeback
