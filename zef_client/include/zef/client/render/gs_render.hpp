// The console-style drawing in the engine's renderer.
//
// GsMaterialPlugin registers the program's shaders ("embedded://zef_client/
// gs.wgsl", ".../display_to_linear.wgsl" and ".../blit.wgsl" name the SPIR-V
// of gs.frag, display_to_linear.frag and blit.frag), adds the full-screen
// pass of DisplayToLinear and the mesh materials GsMaterial and BlitMaterial
// (2D: the blit sprites, set 2: 0 BlitParams, 1..4 the base and mask
// textures and their samplers), and makes the shared
// point-light buffer once the GPU device exists. The traits below tell the
// renderer a GsMaterial's phase, sort bias, pipeline and bind group (set 2:
// 0 the parameters, 1..6 the three textures and their samplers, 7 the
// point-light buffer).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zef/client/render/blit_material.hpp"
#include "zef/client/render/gs_material.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/engine/render/render.hpp"

namespace zef::client::render {

inline constexpr std::string_view kGsShader = "embedded://zef_client/gs.wgsl";
inline constexpr std::string_view kGsDepthModShader = "embedded://zef_client/gs_depth_mod.frag";
// The vertex stage of every GsMaterial pipeline (the main pass and the depth
// passes, so both place a vertex alike).
inline constexpr std::string_view kGsVertexShader = "embedded://zef_client/gs.vert";
inline constexpr std::string_view kDisplayToLinearShader =
    "embedded://zef_client/display_to_linear.wgsl";
// Its variant without the dithering, for a pass that does not dither.
inline constexpr std::string_view kDisplayToLinearUnditheredShader =
    "embedded://zef_client/display_to_linear_undithered.frag";
inline constexpr std::string_view kBlitShader = "embedded://zef_client/blit.wgsl";
// The depth passes' shader (shadow map, depth prepass) and its variant with
// the normal target.
inline constexpr std::string_view kGsPrepassShader = "embedded://zef_client/gs_prepass.wgsl";
inline constexpr std::string_view kGsPrepassNormalShader =
    "embedded://zef_client/gs_prepass_normal.frag";

// Specialisation constants of gs.frag.
enum GsConstant : std::uint32_t {
  kHasUv0 = 0,
  kHasUv1 = 1,
  kHasColour = 2,
  kGsOpaque = 3,
  kAdditive = 4,
  kLightmapPass = 5,
  // gs_prepass: the alpha test of alpha-mask materials.
  kMayDiscard = 6,
  // gs.frag: GsSwitches.
  kSharp = 7,
  kFullColour = 8,
  kSmoothLightmaps = 9,
  kShadows = 10,
  kDebugView = 11,
  // Set by the renderer: the view has the occlusion texture.
  kViewOcclusion = 12,
  // gs.frag: the material's switches (gs_modes).
  kModes = 13,
  // gs.vert: pass the draw's constants to gs.frag (the main pass).
  kFlatConstants = 14,
};

// The switches of a material's parameters that gs.frag takes as a constant,
// a bit each in this order: lit (0.5 < light_dir.w < 1.5), vertex colour
// tints (light_dir.w < 1.5), no point lights (light_dir.w <= -0.5), unlit
// and shadowed (|light_dir.w| < 0.5), textured (options.x > 0.5),
// lightmapped (options.y > 0.5), overlay (extra.x > 0.5), chrome
// (extra.y > 0.5), texture transform (extra.z > 0.5), dithered
// (extra.w > 0.5), level-of-detail select (scale.w > 0.5).
std::uint32_t gs_modes(const GsParams& params);

engine::RenderPhase render_phase(AlphaMode mode);

// The main pipeline of a material for a mesh layout under the switches: the
// specialised state, the fragment variant and its constants. `cull_face`:
// ZEF_CULL_FACE.
engine::MaterialPipeline gs_pipeline(const GsMaterial& material, engine::MeshLayout layout,
                                     const GsSwitches& switches,
                                     std::optional<std::string_view> cull_face);

// A material's pipeline in a depth pass; none where it takes no part: the
// transparent phase, the camera prepass's materials that write no depth, and the
// normal prepass's materials that are not lightmapped.
std::optional<engine::MaterialPipeline> gs_depth_pipeline(
    const GsMaterial& material, engine::DepthPass pass, engine::MeshLayout layout,
    std::optional<std::string_view> cull_face);

// The program's shaders under their keys.
void add_shaders(engine::gpu::ShaderLibrary& library);

class GsMaterialPlugin : public engine::Plugin {
 public:
  void build(engine::App& app) override;
  void finish(engine::App& app) override;
};

}  // namespace zef::client::render

namespace zef::engine {

template <>
struct MaterialTraits<client::render::GsMaterial> {
  static constexpr std::string_view kLabel = "GsMaterial";
  static RenderPhase phase(const client::render::GsMaterial& m) {
    return client::render::render_phase(m.alpha_mode);
  }
  static float sort_bias(const client::render::GsMaterial& m) {
    return client::render::sort_bias(m.key);
  }
  static MaterialPipeline pipeline(const client::render::GsMaterial& m, gpu::RenderState,
                                   MeshLayout layout);
  // Moves when write_enhance changes the process's switches.
  static std::uint64_t pipeline_generation() {
    return client::render::point_light_cell().switch_generation();
  }
  static std::optional<MaterialPipeline> depth_pipeline(const client::render::GsMaterial& m,
                                                        DepthPass pass, MeshLayout layout);
  static std::vector<ImageHandle> images(const client::render::GsMaterial& m);
  static MaterialGroup group(gpu::Device& device, const client::render::GsMaterial& m,
                             MaterialImages& images);
};

template <>
struct MaterialTraits<client::render::BlitMaterial> {
  static constexpr std::string_view kLabel = "BlitMaterial";
  static RenderPhase phase(const client::render::BlitMaterial&) { return RenderPhase::Transparent; }
  static float sort_bias(const client::render::BlitMaterial&) { return 0.0f; }
  static MaterialPipeline pipeline(const client::render::BlitMaterial& m, gpu::RenderState defaults,
                                   MeshLayout layout);
  static std::vector<ImageHandle> images(const client::render::BlitMaterial& m);
  static MaterialGroup group(gpu::Device& device, const client::render::BlitMaterial& m,
                             MaterialImages& images);
};

template <>
struct FullscreenTraits<client::render::DisplayToLinear> {
  static constexpr std::string_view kLabel = "zef_client::DisplayToLinear";
  static std::string fragment(const client::render::DisplayToLinear& d) {
    return std::string(d.dither > 0.5f ? client::render::kDisplayToLinearShader
                                       : client::render::kDisplayToLinearUnditheredShader);
  }
  static std::vector<std::uint8_t> uniform(const client::render::DisplayToLinear& d);
};

}  // namespace zef::engine
