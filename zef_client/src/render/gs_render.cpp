/*
 * Connects the materials to the engine's renderer by choosing their shaders, constants, render
 * state and bind groups. The plugin's build registers the shaders and then the material plugins,
 * and finish makes the point-light buffer. The engine calls the MaterialTraits functions; those
 * for GsMaterial hand over to gs_pipeline and gs_depth_pipeline, which get their state from
 * default_render_state and specialise. Parameters reach the shaders in two ways: as raw bytes in a
 * buffer, and as the on/off tests of gs_modes in a specialisation constant.
 */
#include "zef/client/render/gs_render.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "gs_shaders.hpp"
#include "zef/client/render/point_lights.hpp"
#include "zef/client/textures/texfilter_images.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"

namespace zef::client::render {

namespace gpu = engine::gpu;

engine::RenderPhase render_phase(AlphaMode mode) {
  switch (phase_of(mode)) {
    case Phase::Opaque:
      return engine::RenderPhase::Opaque;
    case Phase::AlphaMask:
      return engine::RenderPhase::AlphaMask;
    case Phase::Transparent:
      return engine::RenderPhase::Transparent;
  }
  // Reached only by a value outside the enum.
  return engine::RenderPhase::Opaque;
}

namespace {

// The light-baked world: its lightmap folded in (gs.frag's LIGHTMAPPED).
bool lightmapped(const GsParams& p) { return p.options[1] > 0.5f; }

}  // namespace

// Each test's place in the array is its bit number, so the order must stay in step with the shader
// that reads the constant. With light_dir[3] at 1 and options[1] at 1 and the rest zero, bits 0, 1
// and 5 are set, giving 35. With all of them zero, bits 1 and 3 give 10. As the result is built
// into the pipeline, a parameter that crosses a threshold needs another pipeline.
std::uint32_t gs_modes(const GsParams& p) {
  const float w = p.light_dir[3];
  const bool lit = w > 0.5f && w < 1.5f;
  const bool tests[] = {lit,
                        (w < 1.5f),
                        (w <= -0.5f),
                        (std::fabs(w) < 0.5f),
                        (p.options[0] > 0.5f),
                        lightmapped(p),
                        (p.extra[0] > 0.5f),
                        (p.extra[1] > 0.5f),
                        (p.extra[2] > 0.5f),
                        (p.extra[3] > 0.5f),
                        (p.scale[3] > 0.5f)};
  std::uint32_t modes = 0;
  for (std::size_t bit = 0; bit < std::size(tests); ++bit) {
    if (tests[bit]) modes |= 1u << bit;
  }
  return modes;
}

engine::MaterialPipeline gs_pipeline(const GsMaterial& material, engine::MeshLayout layout,
                                     const GsSwitches& switches,
                                     std::optional<std::string_view> cull_face) {
  // Only masked materials may drop fragments; specialise withholds GS_OPAQUE from a material that
  // can.
  const bool may_discard = material.alpha_mode.kind == AlphaModeKind::Mask;
  gpu::RenderState base = default_render_state(material.alpha_mode, GsPass::Main,
                                               engine::kMainTextureFormat, engine::kDepthFormat);
  GsPipeline specialised =
      specialise(base, material.key, material.alpha_mode, GsPass::Main, may_discard, cull_face);
  // specialise reports its choices as define names, but the shaders are already compiled. The
  // names are therefore looked up here and turned into a choice of module or into constants.
  auto defined = [&](std::string_view name) {
    return std::find(specialised.defines.begin(), specialised.defines.end(), name) !=
           specialised.defines.end();
  };
  engine::MaterialPipeline out;
  out.state = std::move(specialised.state);
  // DEPTH_MOD selects a different shader module; the other defines of the main pass become the
  // flags below.
  out.fragment = std::string(defined("DEPTH_MOD") ? kGsDepthModShader : kGsShader);
  out.vertex = std::string(kGsVertexShader);
  auto flag = [](GsConstant id, bool on) { return gpu::SpecConstant{id, on ? 1u : 0u}; };
  // The first three flags tell the shader which vertex attributes the mesh has, so the same
  // material needs a separate pipeline for each mesh layout.
  out.constants = {flag(kHasUv0, layout.uv0),
                   flag(kHasUv1, layout.uv1),
                   flag(kHasColour, layout.colours),
                   flag(kGsOpaque, defined("GS_OPAQUE")),
                   flag(kAdditive, defined("ADDITIVE")),
                   flag(kLightmapPass, defined("LIGHTMAP_PASS")),
                   flag(kSharp, switches.sharp),
                   flag(kFullColour, switches.full_colour),
                   flag(kSmoothLightmaps, switches.smooth_lightmaps),
                   flag(kShadows, switches.shadows),
                   gpu::SpecConstant{kDebugView, switches.debug_view},
                   gpu::SpecConstant{kModes, gs_modes(material.params)},
                   flag(kFlatConstants, true)};
  out.occlusion_constant = kViewOcclusion;
  return out;
}

std::optional<engine::MaterialPipeline> gs_depth_pipeline(
    const GsMaterial& material, engine::DepthPass pass, engine::MeshLayout layout,
    std::optional<std::string_view> cull_face) {
  // No value means that the material is not drawn in this depth pass. That holds for transparent
  // materials in all depth passes. Masked ones are refused by the camera prepass, since specialise
  // clears their depth write, but they still cast shadows.
  if (phase_of(material.alpha_mode) == Phase::Transparent) return std::nullopt;
  const bool may_discard = material.alpha_mode.kind == AlphaModeKind::Mask;
  const bool normals = pass == engine::DepthPass::DepthNormal;
  // Only the light-baked world writes normals.
  if (normals && !lightmapped(material.params)) return std::nullopt;
  const GsPass gs_pass =
      pass == engine::DepthPass::Shadow ? GsPass::DirectionalShadow : GsPass::CameraPrepass;
  // Only the normal prepass has a colour target; the others use an undefined format and write
  // depth alone. The normals are target 0 and the depths added below are target 1, an order that
  // the fragment shader's outputs must match.
  gpu::RenderState base = default_render_state(
      material.alpha_mode, gs_pass, normals ? gpu::Format::Rgba16Float : gpu::Format::Undefined,
      engine::kDepthFormat);
  // The normal prepass also writes its depths where the occlusion passes
  // read them.
  if (normals) base.colour_targets.push_back({gpu::Format::R32Float});
  GsPipeline specialised =
      specialise(base, material.key, material.alpha_mode, gs_pass, may_discard, cull_face);
  // Only parts that write depth normally enter the camera prepass.
  if (gs_pass == GsPass::CameraPrepass && !specialised.state.depth_write) return std::nullopt;
  engine::MaterialPipeline out;
  out.state = std::move(specialised.state);
  // Set after specialise, which copies its base state and knows nothing of the light's clamp and
  // bias.
  if (pass == engine::DepthPass::Shadow) {
    // Casters beyond the map's near side are clamped, not clipped, and
    // pushed away from the light by twice their depth slope, so the 3 x 3
    // taps of a receiver's lookup stay clear of its own surface.
    out.state.depth_clamp = true;
    out.state.depth_bias = gpu::DepthBias{0.0f, -2.0f, 0.0f};
  }
  out.fragment = std::string(normals ? kGsPrepassNormalShader : kGsPrepassShader);
  out.vertex = std::string(kGsVertexShader);
  auto flag = [](GsConstant id, bool on) { return gpu::SpecConstant{id, on ? 1u : 0u}; };
  // kMayDiscard lets a masked material cut its holes into the shadow map too.
  out.constants = {flag(kHasUv0, layout.uv0), flag(kHasColour, layout.colours),
                   flag(kMayDiscard, may_discard)};
  return out;
}

// Adds the compiled shaders under their own names, then gives some of them a second key, by which
// the pipelines here ask for them. The compiled set has to be added first, because each alias is
// looked up in the library.
void add_shaders(gpu::ShaderLibrary& library) {
  library.add(gs_shaders());
  auto alias = [&](std::string_view key, std::string_view compiled) {
    auto spirv = library.find(compiled);
    // A missing shader stops the program at startup instead of failing later, when a pipeline
    // first needs it.
    ZEF_ASSERT(spirv.has_value(), fmt::format("the program lacks its shader {}", compiled));
    library.add(key, *spirv);
  };
  alias(kGsShader, "embedded://zef_client/gs.frag");
  alias(kDisplayToLinearShader, "embedded://zef_client/display_to_linear.frag");
  alias(kBlitShader, "embedded://zef_client/blit.frag");
  alias(kGsPrepassShader, "embedded://zef_client/gs_prepass.frag");
}

void GsMaterialPlugin::build(engine::App& app) {
  // The library is filled before the material plugins are added, so the keys exist by the time
  // those plugins can ask for a pipeline.
  add_shaders(app.world().init_resource<gpu::ShaderLibrary>());
  // The texture filter names the images it made; they leave it when freed.
  texfilter::forget_freed_images(app.world().init_resource<engine::ImageStore>());
  app.add_plugin(engine::FullscreenMaterialPlugin<DisplayToLinear>());
  app.add_plugin(engine::MeshMaterialPlugin<GsMaterial>());
  app.add_plugin(engine::MeshMaterialPlugin<BlitMaterial>());
}

void GsMaterialPlugin::finish(engine::App& app) {
  // Inserted ahead of the device check, so the resource is present even when there is no GPU.
  app.world().insert_resource(PointLightRelease{});
  const gpu::GpuDevice* device = app.world().get_resource<gpu::GpuDevice>();
  if (device == nullptr) return;
  // Failure is only a warning here, but a GsMaterial whose lights pointer is null will trip the
  // assertion in its group function.
  if (auto made = finish_point_lights(device->device.get()); !made) {
    app.world().warn(fmt::format("the point-light buffer: {}", made.error().display()));
  }
}

}  // namespace zef::client::render

namespace zef::engine {

using client::render::BlitMaterial;
using client::render::GsMaterial;

namespace {

// A material's buffer of its parameters' bytes. A storage buffer, not a
// uniform one: a CPU driver may compile a new shader for every set of
// uniform values that its branches test.
template <class P>
std::shared_ptr<gpu::Buffer> params_buffer(gpu::Device& device, std::string_view label,
                                           const P& params) {
  // The struct is copied byte for byte, padding included. P must therefore be trivially copyable,
  // with a field layout that matches the shader's declaration.
  std::vector<std::uint8_t> bytes(sizeof(params));
  std::memcpy(bytes.data(), &params, bytes.size());
  auto made =
      device.create_buffer({std::string(label), bytes.size(), gpu::BufferUsage::Storage}, bytes);
  ZEF_ASSERT(made.has_value(), fmt::format("the {} could not be made", label));
  return *made;
}

using OptionalImages = std::initializer_list<std::optional<ImageHandle>>;

// Absent textures are left out, so positions in the result do not correspond to bindings.
// textured_group, by contrast, keeps a place for each one.
std::vector<ImageHandle> present_images(OptionalImages images) {
  std::vector<ImageHandle> out;
  for (const auto& image : images) {
    if (image) out.push_back(*image);
  }
  return out;
}

// A material group of the parameters (binding 0) and each texture with its
// sampler (bindings 1 and 2, 3 and 4, ...).
MaterialGroup textured_group(std::string_view label, std::shared_ptr<gpu::Buffer> params,
                             MaterialImages& images, OptionalImages textures) {
  using gpu::BindingKind;
  using gpu::ShaderStages;
  MaterialGroup group;
  group.layout.label = std::string(label);
  group.layout.entries = {{0, BindingKind::ReadOnlyStorageBuffer, ShaderStages::Fragment}};
  group.entries = {{0, gpu::BufferBinding{std::move(params)}}};
  std::uint32_t binding = 1;
  // An absent texture still takes up its two bindings; the empty optional is passed on to images.
  // This keeps the layout the same for all materials of a type: three textures always fill
  // bindings 1 to 6.
  for (const auto& texture : textures) {
    group.layout.entries.push_back({binding, BindingKind::SampledImage, ShaderStages::Fragment});
    group.layout.entries.push_back({binding + 1, BindingKind::Sampler, ShaderStages::Fragment});
    group.entries.emplace_back(binding, gpu::ImageBinding{images.image(texture)});
    group.entries.emplace_back(binding + 1, images.sampler(texture));
    binding += 2;
  }
  return group;
}

}  // namespace

// The engine's default render state is ignored, since gs_pipeline builds its own. The switches and
// the cull override are read on each call, so a change affects only pipelines asked for
// afterwards.
MaterialPipeline MaterialTraits<GsMaterial>::pipeline(const GsMaterial& m, gpu::RenderState,
                                                      MeshLayout layout) {
  return client::render::gs_pipeline(m, layout, client::render::point_light_cell().switches(),
                                     client::render::cull_face_switch());
}

std::optional<MaterialPipeline> MaterialTraits<GsMaterial>::depth_pipeline(const GsMaterial& m,
                                                                           DepthPass pass,
                                                                           MeshLayout layout) {
  return client::render::gs_depth_pipeline(m, pass, layout, client::render::cull_face_switch());
}

// These must be the same textures that group binds below.
std::vector<ImageHandle> MaterialTraits<GsMaterial>::images(const GsMaterial& m) {
  return present_images({m.base_texture, m.lightmap_texture, m.overlay_texture});
}

MaterialGroup MaterialTraits<GsMaterial>::group(gpu::Device& device, const GsMaterial& m,
                                                MaterialImages& images) {
  ZEF_ASSERT(m.lights != nullptr,
             "GsMaterialPlugin creates the point-light buffer before materials");
  MaterialGroup group =
      textured_group("GsMaterial", params_buffer(device, "GsParams", m.params), images,
                     {m.base_texture, m.lightmap_texture, m.overlay_texture});
  // gs.vert reads the parameters and the LOD bias too.
  group.layout.entries[0].stages = gpu::ShaderStages::Vertex | gpu::ShaderStages::Fragment;
  // Binding 7 is the first one free after three texture pairs, 1 + 3 * 2. A fourth texture in the
  // list above would collide with it. The buffer is the material's shared one, so the group copies
  // no light data.
  group.layout.entries.push_back({7, gpu::BindingKind::ReadOnlyStorageBuffer,
                                  gpu::ShaderStages::Vertex | gpu::ShaderStages::Fragment});
  group.entries.emplace_back(7u, gpu::BufferBinding{m.lights});
  return group;
}

MaterialPipeline MaterialTraits<BlitMaterial>::pipeline(const BlitMaterial&,
                                                        gpu::RenderState defaults, MeshLayout) {
  MaterialPipeline out;
  out.state = std::move(defaults);
  // Blits are blended whatever the default state says. The defaults must contain a colour target,
  // as the first one is used without a check.
  out.state.colour_targets[0].blend = gpu::kAlphaBlending;
  out.fragment = std::string(client::render::kBlitShader);
  return out;
}

std::vector<ImageHandle> MaterialTraits<BlitMaterial>::images(const BlitMaterial& m) {
  return present_images({m.base_texture, m.mask_texture});
}

MaterialGroup MaterialTraits<BlitMaterial>::group(gpu::Device& device, const BlitMaterial& m,
                                                  MaterialImages& images) {
  // Two textures give bindings 1 to 4 after the parameters at 0.
  return textured_group("BlitMaterial", params_buffer(device, "BlitParams", m.params), images,
                        {m.base_texture, m.mask_texture});
}

std::vector<std::uint8_t> FullscreenTraits<client::render::DisplayToLinear>::uniform(
    const client::render::DisplayToLinear& d) {
  // The struct's own bytes are the uniform data, so its fields must be laid out as the shader
  // expects.
  std::vector<std::uint8_t> bytes(sizeof(d));
  std::memcpy(bytes.data(), &d, sizeof(d));
  return bytes;
}

}  // namespace zef::engine
