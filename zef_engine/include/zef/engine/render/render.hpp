// The renderer: meshes with materials drawn by cameras, full-screen passes,
// presentation.
//
// RenderPlugin draws every frame in Last (before kWindowUpdate when the
// window plug-in is there): it uploads new and modified images (the image
// store's events) and meshes (new handles and those named in
// RenderAssetChanges), then draws the active cameras in ascending order,
// grouped by target, into the main texture (RGBA16F) of their target with a
// depth buffer (Depth32Float, cleared to 0: reverse depth), runs each
// camera's full-screen passes, and copies the main texture into the target:
// a window's swapchain image (presented through presentation::present) or an
// image target. A window without a native window (no platform, tests) or
// with one made without Vulkan (SDL's dummy driver) gets an offscreen image,
// which screenshots of that window read. A camera with a
// clear colour clears its viewport; one without draws over what is there.
//
// Draws. A mesh entity carries Mesh3d, a Visibility and
// VisibilityClass::of<Mesh3d>(). Those listed in a 3D camera's
// VisibleEntities, with a MeshMaterial3d<M> of a material type added by
// MeshMaterialPlugin<M>, are drawn in three phases: opaque, alpha-mask,
// transparent; transparent draws in ascending view-space z plus the
// material's sort bias (farthest first), the entity id breaking ties. Bind
// groups: set 0 the view (ViewUniform, a read-only storage buffer: Mesa's
// CPU driver compiles a shader anew whenever a uniform buffer that its
// branches test is bound, so values that shaders branch on are never
// uniform buffers), set 1 the draw's matrices
// (DrawUniform, a dynamic uniform), set 2 the material's group, made once per
// material asset and made again when the material's value or one of its
// images changes. Pipelines come from the device's cache (equal states
// share one), asked once per material group, mesh layout and facing. The vertex stage reads
// position (location 0), normal (1), UV0 (2), UV1 (3) and colour (4); an
// attribute the mesh lacks reads a constant default (normal (0, 0, 1), UVs 0,
// colour 1) through a buffer of stride 0. The front face is
// counter-clockwise, clockwise for a draw whose world matrix has a negative
// determinant (a mirror).
//
// 2D. A camera with three_d off draws the 2D entities it sees instead:
// Mesh2d with a MeshMaterial2d<M> (VisibilityClass::of<Mesh2d>()) and Sprite
// (VisibilityClass::of<Sprite>()), through pipelines without depth test or
// depth writes. Its opaque and alpha-mask draws come first; its transparent
// ones (sprites among them) follow in ascending view z (the larger world z
// on top), the entity id breaking ties. Render layers and frustum culling
// apply as for 3D (visibility.hpp); a mesh entity without Aabb gets one from
// its mesh (again when the mesh is named in RenderAssetChanges) unless it has
// NoFrustumCulling.
//
// Meshes named in RenderAssetChanges are written again into their buffers,
// which grow when too small; a mesh without positions is not drawn.
//
// Image targets: a camera may draw into an image of the image store made
// with `render_target` (ImageTarget::asset); cameras of lower order draw
// first, so a later camera's material samples what it drew that frame.
//
// Full-screen passes: a camera component F of FullscreenMaterialPlugin<F>
// draws the camera's main texture (binding 0, sampler 1) with F's parameters
// (binding 2, a read-only storage buffer) into the next main texture, after
// the camera's draws.
//
// Multisampling: a camera whose sample count the device can render with
// the main and depth formats draws into a multisampled main texture (with a
// multisampled depth buffer) of its target, one per sample count and shared
// by the target's cameras, resolved into the main texture at the end of the
// pass; a camera without a clear colour draws over the samples the previous
// camera of that count left. Other sample counts draw single-sampled.
// RenderHooks::before_main_pass_2d runs before each 2D camera's pass.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zef/engine/app.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/gpu/device.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/gpu/shader_library.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/engine/query.hpp"
#include "zef/engine/render/camera.hpp"
#include "zef/engine/transform.hpp"
#include "zef/engine/visibility.hpp"

namespace zef::engine {

inline constexpr SystemSet kRender{"render"};
inline constexpr SystemSet kQueueDraws{"queue_draws"};

inline constexpr gpu::Format kMainTextureFormat = gpu::Format::Rgba16Float;
inline constexpr gpu::Format kDepthFormat = gpu::Format::Depth32Float;

// Set 0, binding 0. The rest of set 0 (fragment stage): 1 the shadow map
// (a depth texture) and 2 its comparison sampler (GreaterEqual: lit where
// the compared depth is at least the stored one), 3 the ambient occlusion
// (one channel, indexed by fragment - viewport origin), 4 the prepass depth
// and 5 the prepass normals (both of the target's size), 6 a point sampler.
// What the view lacks is bound as a 1 x 1 stand-in.
struct ViewUniform {
  Mat4 clip_from_world{1.0f};
  Mat4 view_from_world{1.0f};
  Mat4 clip_from_view{1.0f};
  Vec4 position{0.0f};
  // x, y, width, height of the viewport in the target's pixels.
  Vec4 viewport{0.0f};
  // The shadow map's clip-from-world (reverse depth, y up).
  Mat4 shadow_clip_from_world{1.0f};
  // x: 1 when the view has a shadow-casting light; y: the view depth the
  // map covers; z: the depth bias in map depth; w: the normal bias in world
  // units.
  Vec4 shadow{0.0f};
  // x: 1 with ambient occlusion, y: with the normal prepass, z: with the
  // depth prepass; w: 0.
  Vec4 passes{0.0f};
  // Filled in by the renderer: row 2 of view_from_world and rows 0 to 2 of
  // shadow_clip_from_world, what the fragment stage takes of them, one
  // vector each (Mesa's CPU driver reads a storage buffer one fragment at a
  // time, at a cost per vector read).
  Vec4 view_depth_row{0.0f};
  std::array<Vec4, 3> shadow_rows{};
};
static_assert(sizeof(ViewUniform) == 384);

// Set 1, binding 0.
struct DrawUniform {
  Mat4 world_from_local{1.0f};
  // The inverse transpose, for normals.
  Mat4 normal_from_local{1.0f};
};
static_assert(sizeof(DrawUniform) == 128);

struct Mesh3d {
  MeshHandle mesh{};
};

template <class M>
struct MeshMaterial3d {
  AssetHandle<M> material{};
};

struct Mesh2d {
  MeshHandle mesh{};
};

template <class M>
struct MeshMaterial2d {
  AssetHandle<M> material{};
};

// A rectangle of `custom_size` world units (zero: the image's size in
// texels) centred on its transform: the image (none: white) times `colour`,
// source-alpha blended.
struct Sprite {
  std::array<float, 4> colour{1, 1, 1, 1};
  std::array<float, 2> custom_size{0, 0};
  std::optional<ImageHandle> image{};
};

// A rectangle of width x height centred on the origin in the xy plane,
// facing +z, with UVs (0, 0) at the top-left and (1, 1) at the bottom-right.
MeshAsset rectangle_mesh(float width, float height);

// The meshes whose contents changed; the renderer uploads them again and
// empties the list. With `materials` set, every material's bind group and
// pipelines are made again (the flag is cleared).
struct RenderAssetChanges {
  std::vector<MeshHandle> meshes{};
  bool materials = false;
};

enum class RenderPhase : std::uint8_t { Opaque, AlphaMask, Transparent };

// The depth passes a material may take part in: the light's shadow map
// (depth only, depth clamp on), the camera's depth prepass and the depth
// prepass with two targets beside it: the normals (RGBA16F) and the depth
// (R32F, the fragment's depth), which the occlusion passes read.
enum class DepthPass : std::uint8_t { Shadow = 1, Depth = 2, DepthNormal = 3 };

// The attributes a mesh has.
struct MeshLayout {
  bool normals = false;
  bool uv0 = false;
  bool uv1 = false;
  bool colours = false;
  bool operator==(const MeshLayout&) const = default;
};

// A material's pipeline: `state` arrives with the engine's defaults for the
// pass (one colour target of the main texture's format, reverse depth with
// writes on, culling off) and the material adjusts it.
struct MaterialPipeline {
  gpu::RenderState state{};
  // The fragment shader's key in the renderer's ShaderLibrary.
  std::string fragment{};
  // The vertex shader's key; empty: the mesh vertex stage. It takes the
  // stage's outputs at their locations and the fragment stage's constants.
  std::string vertex{};
  std::vector<gpu::SpecConstant> constants{};
  // A boolean constant the renderer sets: whether the view being drawn has
  // the ambient occlusion texture (its pipelines are made per view kind).
  std::optional<std::uint32_t> occlusion_constant{};
};

// The images of a material's bind group, resolved by the renderer: a
// missing or not yet uploaded image gives the white 1x1 image and its sampler.
class MaterialImages {
 public:
  virtual ~MaterialImages() = default;
  virtual std::shared_ptr<gpu::Image> image(std::optional<ImageHandle> handle) = 0;
  virtual std::shared_ptr<gpu::Sampler> sampler(std::optional<ImageHandle> handle) = 0;
};

struct MaterialGroup {
  gpu::BindGroupLayoutDesc layout{};
  std::vector<gpu::BindGroupEntry> entries{};
};

// What a material type tells the renderer; specialised by its owner:
//   static constexpr std::string_view kLabel;
//   static RenderPhase phase(const M&);
//   static float sort_bias(const M&);
//   static MaterialPipeline pipeline(const M&, gpu::RenderState defaults, MeshLayout);
//   static std::vector<ImageHandle> images(const M&);
//   static MaterialGroup group(gpu::Device&, const M&, MaterialImages&);
// and, for a material drawn into the depth passes (none otherwise),
//   static std::optional<MaterialPipeline> depth_pipeline(const M&, DepthPass, MeshLayout);
// (none: not drawn into that pass), and, for a material whose pipelines
// depend on more than its value (none otherwise),
//   static std::uint64_t pipeline_generation();
// which moves when they must be made again (the bind groups stay). The
// materials live in an AssetStore<M> resource.
template <class M>
struct MaterialTraits;

template <class M>
concept HasDepthPipeline = requires(const M& m, DepthPass pass, MeshLayout layout) {
  {
    MaterialTraits<M>::depth_pipeline(m, pass, layout)
    } -> std::same_as<std::optional<MaterialPipeline>>;
};

template <class M>
concept HasPipelineGeneration = requires {
  { MaterialTraits<M>::pipeline_generation() } -> std::same_as<std::uint64_t>;
};

// What a full-screen material tells the renderer; specialised by its owner:
//   static constexpr std::string_view kLabel;
//   static std::string fragment(const F&);   // the shader's key
//   static std::vector<std::uint8_t> uniform(const F&);
template <class F>
struct FullscreenTraits;

namespace render {

// One draw of a view, as the material queues hand it to the renderer.
struct DrawItem {
  RenderPhase phase = RenderPhase::Opaque;
  float sort_key = 0.0f;  // view z + sort bias (transparent)
  Entity entity{};
  std::shared_ptr<gpu::GraphicsPipeline> pipeline{};
  std::shared_ptr<gpu::BindGroup> material{};
  MeshHandle mesh{};
  Mat4 world_from_local{1.0f};
  // Drawn with every vertex at one point (no pixels): the first use of a
  // pipeline by an entity out of view, so the driver has prepared its
  // shaders for the pass before the pipeline is first seen.
  bool warm = false;
};

// The renderer's GPU state, a main-thread resource; material plug-ins reach
// it through these functions.
class RenderContext;

using QueueDraws = std::function<void(World&, RenderContext&, Entity view, const CameraView&,
                                      std::span<const Entity>, std::vector<DrawItem>&)>;
using QueueDepthDraws = std::function<void(World&, RenderContext&, DepthPass,
                                           std::span<const Entity>, std::vector<DrawItem>&)>;

// A camera's target as a hook before its main pass sees it: the two main
// textures (post-processing writes one from the other), the current one,
// and the multisampled main texture of the camera's sample count (none at
// one sample).
struct ViewTarget {
  gpu::Format main_format = kMainTextureFormat;
  std::uint32_t sample_count = 1;
  std::shared_ptr<gpu::Image> multisampled{};
  std::array<std::shared_ptr<gpu::Image>, 2> main{};
  std::size_t current = 0;
  // Light for the main texture (bloom's last upsample): one bilinear tap
  // per pixel, added on by the hook that next writes the main texture, or
  // by the renderer after the hooks.
  std::shared_ptr<gpu::Image> light{};

  struct Write {
    std::shared_ptr<gpu::Image> source, destination;
  };
  // A post-process write: from the current main texture into the other,
  // which becomes the current one.
  Write post_process_write() {
    Write write{main[current], main[1 - current]};
    current = 1 - current;
    return write;
  }
};

using BeforeMainPass = std::function<gpu::GpuResult<void>(World&, RenderContext&, gpu::CommandList&,
                                                          Entity camera, ViewTarget&)>;

struct MaterialHooks {
  std::string label{};
  // Append the view's draws of the material type: of its Mesh3d entities
  // for a 3D camera, of its Mesh2d ones for a 2D camera.
  QueueDraws queue{};
  QueueDraws queue_2d{};
  // The draws of Mesh3d entities into a depth pass (empty: none).
  QueueDepthDraws queue_depth{};
};
struct FullscreenHooks {
  std::string label{};
  // The pass's fragment key and uniform, when the camera has the component.
  std::function<std::optional<std::pair<std::string, std::vector<std::uint8_t>>>(World&, Entity)>
      pass{};
};

// Registered hooks, a resource filled by the material plug-ins' build.
struct RenderHooks {
  std::vector<MaterialHooks> materials{};
  std::vector<FullscreenHooks> fullscreen{};
  // Run in order before a 2D camera's main pass.
  std::vector<BeforeMainPass> before_main_pass_2d{};
  // Run in order after a camera's main pass, before the full-screen passes.
  std::vector<BeforeMainPass> after_main_pass{};
};

// ---- for material queues ----

gpu::Device& device(RenderContext& context);
const gpu::ShaderLibrary& shaders(RenderContext& context);
MaterialImages& material_images(RenderContext& context);
// Bumped whenever every material is to be prepared again.
std::uint64_t material_epoch(RenderContext& context);
// The image versions: bumped at every upload of the image.
std::uint64_t image_version(RenderContext& context, ImageHandle image);
// None when the mesh is not uploaded (no positions, or gone).
std::optional<MeshLayout> mesh_layout(RenderContext& context, MeshHandle mesh);
// The pipeline of a material for a mesh layout and a front face, from the
// device's cache; set 2 of its layout is `material_layout`.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pipeline(
    RenderContext& context, const MaterialPipeline& material,
    const std::shared_ptr<gpu::BindGroupLayout>& material_layout, MeshLayout layout);
// The engine's default state for a material's pipeline: 3D (reverse depth
// test, depth writes) or 2D (no depth test, no depth writes).
gpu::RenderState default_state();
gpu::RenderState default_state_2d();
// A warning of the renderer, printed once per text.
void warn_once(RenderContext& context, const std::string& text);
// True the first time it is asked about the pipeline.
bool first_warm(RenderContext& context, const gpu::GraphicsPipeline& pipeline);
// The sample count of the pass being queued; render::pipeline makes
// pipelines for it.
std::uint32_t pass_sample_count(RenderContext& context);
// The index of a material pipeline among a material's variants: the mesh
// layout (bits 0 to 3), a mirrored front face (bit 4), the pass's `kind`
// (bits 5 to 7), the pass's sample count (bits 8 and 9) and its occlusion
// (bit 10).
std::size_t pipeline_variant(RenderContext& context, MeshLayout layout, bool mirrored,
                             std::size_t kind);

// ---- for passes of other plug-ins ----

// The renderer's state; none without a device.
RenderContext* context(World& world);
// The engine's full-screen blit (the copy of a texture, no blending) into
// `format` with `samples` samples, its group's layout (0: the texture, 1:
// the sampler) and its sampler.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> blit_pipeline(RenderContext& context,
                                                                     gpu::Format format,
                                                                     std::uint32_t samples);
const std::shared_ptr<gpu::BindGroupLayout>& blit_layout(RenderContext& context);
const std::shared_ptr<gpu::Sampler>& blit_sampler(RenderContext& context);
// A full-screen pass's pipeline into `format` with the layout of the
// full-screen passes (0: a texture, 1: a sampler, 2: a read-only storage
// buffer of the pass's parameters).
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pass_pipeline(
    RenderContext& context, std::string_view fragment, gpu::Format format,
    std::optional<gpu::BlendState> blend, std::string_view label);
// The same with a group layout of the pass's own.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pass_pipeline(
    RenderContext& context, std::string_view fragment,
    const std::shared_ptr<gpu::BindGroupLayout>& layout, gpu::Format format,
    std::optional<gpu::BlendState> blend, std::string_view label);
// The depth test and write of a full-screen pass on an attachment of
// kDepthFormat; the pass's triangle lies at depth 0.
struct PassDepth {
  gpu::CompareOp compare = gpu::CompareOp::Always;
  bool write = false;
};
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pass_pipeline(
    RenderContext& context, std::string_view fragment,
    const std::shared_ptr<gpu::BindGroupLayout>& layout, gpu::Format format, PassDepth depth,
    std::string_view label);
const std::shared_ptr<gpu::BindGroupLayout>& pass_layout(RenderContext& context);
// A compute pass's pipeline of the shader `key` with the group layout (set
// 0), made once.
gpu::GpuResult<std::shared_ptr<gpu::ComputePipeline>> compute_pipeline(
    RenderContext& context, std::string_view key,
    const std::shared_ptr<gpu::BindGroupLayout>& layout);
// A group of the full-screen passes' layout with `uniform` in a frame buffer.
gpu::GpuResult<std::shared_ptr<gpu::BindGroup>> pass_group(RenderContext& context,
                                                           std::string_view label,
                                                           std::shared_ptr<gpu::Image> source,
                                                           std::shared_ptr<gpu::Sampler> sampler,
                                                           std::span<const std::uint8_t> uniform);

// The view's depth of a draw (view-space z of its origin).
inline float view_z(const CameraView& view, const Mat4& world_from_local) {
  return (view.view_from_world * world_from_local[3]).z;
}

// Draws one frame (RenderPlugin's system).
void render_frame(World& world);
// Gives culled mesh entities the bounds of their meshes (RenderPlugin's
// system in PostUpdate, before the visibility check).
void compute_bounds(World& world);

}  // namespace render

// Inserts GpuDevice (headless, or for the primary window) when the program
// has not, the ShaderLibrary resource and the renderer's state.
class RenderPlugin : public Plugin {
 public:
  // For a device the plug-in makes.
  gpu::DeviceDesc device{};
  void build(App& app) override;
  void finish(App& app) override;
};

template <class M>
class MeshMaterialPlugin : public Plugin {
 public:
  void build(App& app) override {
    app.world().init_resource<AssetStore<M>>();
    render::QueueDepthDraws depth{};
    if constexpr (HasDepthPipeline<M>) depth = &queue_depth;
    app.world().init_resource<render::RenderHooks>().materials.push_back(
        {std::string(MaterialTraits<M>::kLabel), &queue<Mesh3d, MeshMaterial3d<M>, false>,
         &queue<Mesh2d, MeshMaterial2d<M>, true>, std::move(depth)});
  }

 private:
  struct Cached {
    M value;
    std::vector<std::pair<ImageHandle, std::uint64_t>> images;
    std::shared_ptr<gpu::BindGroupLayout> layout;
    std::shared_ptr<gpu::BindGroup> group;
    // The variants made so far by render::pipeline_variant, the kind being 2D
    // (1) or the depth pass times 2 (a few per material); a depth pass's
    // pipeline is null when the material does not take part.
    std::vector<std::pair<std::size_t, std::shared_ptr<gpu::GraphicsPipeline>>> pipelines{};

    std::shared_ptr<gpu::GraphicsPipeline>* variant(std::size_t index) {
      for (auto& [made, pipeline] : pipelines) {
        if (made == index) return &pipeline;
      }
      return nullptr;
    }
  };
  struct Cache {
    std::unordered_map<std::uint64_t, Cached> entries;
    std::uint64_t epoch = 0;
    std::uint64_t pipeline_generation = 0;
  };
  static Mat4 world_from_local_of(World& world, Entity e) {
    const GlobalTransform* global = world.get<GlobalTransform>(e);
    return global ? global->matrix() : Mat4(1.0f);
  }
  static std::uint64_t key_of(AssetHandle<M> h) {
    return (std::uint64_t{h.generation} << 32) | h.slot;
  }

  static bool fresh(render::RenderContext& context, const Cached& cached, const M& value) {
    if (!(cached.value == value)) return false;
    for (const auto& [image, version] : cached.images) {
      if (render::image_version(context, image) != version) return false;
    }
    return true;
  }

  // The cache entry of a material, made (again) when it is missing or stale;
  // null when its group cannot be made.
  static Cached* cached_group(render::RenderContext& context, Cache& cache, AssetHandle<M> handle,
                              const M& material) {
    using Traits = MaterialTraits<M>;
    auto it = cache.entries.find(key_of(handle));
    if (it != cache.entries.end() && fresh(context, it->second, material)) return &it->second;
    MaterialGroup group =
        Traits::group(render::device(context), material, render::material_images(context));
    auto bind_layout = render::device(context).create_bind_group_layout(group.layout);
    if (!bind_layout) {
      render::warn_once(context, bind_layout.error().display());
      return nullptr;
    }
    gpu::BindGroupDesc desc{std::string(Traits::kLabel), *bind_layout, std::move(group.entries)};
    auto bind_group = render::device(context).create_bind_group(desc);
    if (!bind_group) {
      render::warn_once(context, bind_group.error().display());
      return nullptr;
    }
    Cached fresh_entry{material, {}, *bind_layout, *bind_group};
    for (ImageHandle image : Traits::images(material)) {
      fresh_entry.images.emplace_back(image, render::image_version(context, image));
    }
    return &(cache.entries.insert_or_assign(key_of(handle), std::move(fresh_entry)).first->second);
  }

  static Cache& cache_of(World& world, render::RenderContext& context) {
    const AssetStore<M>& store = world.resource<AssetStore<M>>();
    Cache& cache = world.init_resource<Cache>();
    if (cache.epoch != render::material_epoch(context)) {
      cache.entries.clear();
      cache.epoch = render::material_epoch(context);
    }
    if constexpr (HasPipelineGeneration<M>) {
      const std::uint64_t generation = MaterialTraits<M>::pipeline_generation();
      if (cache.pipeline_generation != generation) {
        for (auto& entry : cache.entries) entry.second.pipelines.clear();
        cache.pipeline_generation = generation;
      }
    }
    // Groups of removed materials go.
    if (cache.entries.size() > store.size()) {
      std::erase_if(cache.entries, [&](const auto& entry) {
        return !store.contains(AssetHandle<M>{static_cast<std::uint32_t>(entry.first),
                                              static_cast<std::uint32_t>(entry.first >> 32)});
      });
    }
    return cache;
  }

  // Calls draw(entity, mesh, material, cache entry, layout, world_from_local,
  // mirrored) for each entity with both components, a material, an uploaded
  // mesh and a bind group.
  template <class MeshC, class MaterialC, class Draw>
  static void for_each_drawable(World& world, render::RenderContext& context,
                                std::span<const Entity> entities, Draw&& draw) {
    const AssetStore<M>& store = world.resource<AssetStore<M>>();
    Cache& cache = cache_of(world, context);
    for (Entity e : entities) {
      const MaterialC* handle = world.get<MaterialC>(e);
      const MeshC* mesh = world.get<MeshC>(e);
      if (handle == nullptr || mesh == nullptr) continue;
      const M* material = store.get(handle->material);
      if (material == nullptr) continue;
      std::optional<MeshLayout> layout = render::mesh_layout(context, mesh->mesh);
      if (!layout) continue;
      Cached* cached = cached_group(context, cache, handle->material, *material);
      if (cached == nullptr) continue;
      const Mat4 world_from_local = world_from_local_of(world, e);
      const bool mirrored = glm::determinant(Mat3(world_from_local)) < 0.0f;
      draw(e, mesh->mesh, *material, *cached, *layout, world_from_local, mirrored);
    }
  }

  // The depth pipeline of a variant (null: the material takes no part),
  // made with its mirrored twin the first time either is wanted.
  static std::shared_ptr<gpu::GraphicsPipeline>* depth_variant(
      render::RenderContext& context, Cached& cached, const M& material, DepthPass pass,
      MeshLayout layout, bool mirrored) requires HasDepthPipeline<M> {
    using Traits = MaterialTraits<M>;
    auto index = [&](bool flipped) {
      return render::pipeline_variant(context, layout, flipped,
                                      static_cast<std::size_t>(pass) << 1);
    };
    if (auto* found = cached.variant(index(mirrored))) return found;
    for (bool flipped : {false, true}) {
      // Looked for once: a pass the material does not take part in stays null.
      std::shared_ptr<gpu::GraphicsPipeline> made_pipeline;
      std::optional<MaterialPipeline> wanted = Traits::depth_pipeline(material, pass, layout);
      if (wanted) {
        if (flipped) wanted->state.front_face = gpu::FrontFace::Clockwise;
        auto made = render::pipeline(context, *wanted, cached.layout, layout);
        if (!made) {
          render::warn_once(context, made.error().display());
        } else {
          made_pipeline = std::move(*made);
        }
      }
      cached.pipelines.emplace_back(index(flipped), std::move(made_pipeline));
    }
    return cached.variant(index(mirrored));
  }

  // The main pipeline of a variant, made with its mirrored twin the first
  // time either is wanted; null when it cannot be made.
  template <bool kTwoD>
  static std::shared_ptr<gpu::GraphicsPipeline>* main_variant(render::RenderContext& context,
                                                              Cached& cached, const M& material,
                                                              MeshLayout layout, bool mirrored) {
    using Traits = MaterialTraits<M>;
    auto index = [&](bool flipped) {
      return render::pipeline_variant(context, layout, flipped, kTwoD ? 1u : 0u);
    };
    if (auto* found = cached.variant(index(mirrored))) return found;
    for (bool flipped : {false, true}) {
      MaterialPipeline wanted = Traits::pipeline(
          material, kTwoD ? render::default_state_2d() : render::default_state(), layout);
      if (flipped) wanted.state.front_face = gpu::FrontFace::Clockwise;
      auto made = render::pipeline(context, wanted, cached.layout, layout);
      if (!made) {
        render::warn_once(context, made.error().display());
        return nullptr;
      }
      cached.pipelines.emplace_back(index(flipped), std::move(*made));
    }
    return cached.variant(index(mirrored));
  }

  // Makes the pipelines of all the material's entities, in view or not, so
  // one that comes into view (or turns mirrored) later draws with a
  // pipeline made already. A material whose value moved since it was last
  // drawn keeps its bind group until it is drawn again.
  template <class MeshC, class MaterialC, class Make>
  static void prepare_all(World& world, render::RenderContext& context, Make&& make) {
    const AssetStore<M>& store = world.resource<AssetStore<M>>();
    Cache& cache = cache_of(world, context);
    for (auto [e, mesh, handle] : world.query<Entity, const MeshC&, const MaterialC&>()) {
      const M* material = store.get(handle.material);
      if (material == nullptr) continue;
      auto it = cache.entries.find(key_of(handle.material));
      if (it != cache.entries.end() && !(it->second.value == *material)) continue;
      std::optional<MeshLayout> layout = render::mesh_layout(context, mesh.mesh);
      if (!layout) continue;
      Cached* cached = it != cache.entries.end()
                           ? &it->second
                           : cached_group(context, cache, handle.material, *material);
      if (cached == nullptr) continue;
      const bool mirrored = glm::determinant(Mat3(world_from_local_of(world, e))) < 0.0f;
      make(e, mesh.mesh, *material, *cached, *layout, mirrored);
    }
  }

  static void queue_depth(World& world, render::RenderContext& context, DepthPass pass,
                          std::span<const Entity> entities,
                          std::vector<render::DrawItem>& out) requires HasDepthPipeline<M> {
    using Traits = MaterialTraits<M>;
    for_each_drawable<Mesh3d, MeshMaterial3d<M>>(
        world, context, entities,
        [&](Entity e, MeshHandle mesh, const M& material, Cached& cached, MeshLayout layout,
            const Mat4& world_from_local, bool mirrored) {
          std::shared_ptr<gpu::GraphicsPipeline>* pipeline =
              depth_variant(context, cached, material, pass, layout, mirrored);
          if (*pipeline == nullptr) return;
          out.push_back(
              {Traits::phase(material), 0.0f, e, *pipeline, cached.group, mesh, world_from_local});
        });
    prepare_all<Mesh3d, MeshMaterial3d<M>>(
        world, context,
        [&](Entity e, MeshHandle mesh, const M& material, Cached& cached, MeshLayout layout,
            bool mirrored) {
          std::shared_ptr<gpu::GraphicsPipeline>* pipeline =
              depth_variant(context, cached, material, pass, layout, mirrored);
          if (*pipeline == nullptr || !render::first_warm(context, **pipeline)) return;
          out.push_back(
              {Traits::phase(material), 0.0f, e, *pipeline, cached.group, mesh, Mat4(1.0f), true});
        });
  }

  template <class MeshC, class MaterialC, bool kTwoD>
  static void queue(World& world, render::RenderContext& context, Entity, const CameraView& view,
                    std::span<const Entity> entities, std::vector<render::DrawItem>& out) {
    using Traits = MaterialTraits<M>;
    for_each_drawable<MeshC, MaterialC>(
        world, context, entities,
        [&](Entity e, MeshHandle mesh, const M& material, Cached& cached, MeshLayout layout,
            const Mat4& world_from_local, bool mirrored) {
          std::shared_ptr<gpu::GraphicsPipeline>* pipeline =
              main_variant<kTwoD>(context, cached, material, layout, mirrored);
          if (pipeline == nullptr) return;
          const RenderPhase phase = Traits::phase(material);
          const float key =
              phase == RenderPhase::Transparent
                  ? render::view_z(view, world_from_local) + Traits::sort_bias(material)
                  : 0.0f;
          out.push_back({phase, key, e, *pipeline, cached.group, mesh, world_from_local});
        });
    prepare_all<MeshC, MaterialC>(
        world, context,
        [&](Entity e, MeshHandle mesh, const M& material, Cached& cached, MeshLayout layout,
            bool mirrored) {
          std::shared_ptr<gpu::GraphicsPipeline>* pipeline =
              main_variant<kTwoD>(context, cached, material, layout, mirrored);
          if (pipeline == nullptr || !render::first_warm(context, **pipeline)) return;
          out.push_back(
              {Traits::phase(material), 0.0f, e, *pipeline, cached.group, mesh, Mat4(1.0f), true});
        });
  }
};

template <class F>
class FullscreenMaterialPlugin : public Plugin {
 public:
  void build(App& app) override {
    app.world().init_resource<render::RenderHooks>().fullscreen.push_back(
        {std::string(FullscreenTraits<F>::kLabel),
         [](World& world,
            Entity camera) -> std::optional<std::pair<std::string, std::vector<std::uint8_t>>> {
           const F* component = world.get<F>(camera);
           if (component == nullptr) return std::nullopt;
           return std::pair{FullscreenTraits<F>::fragment(*component),
                            FullscreenTraits<F>::uniform(*component)};
         }});
  }
};

}  // namespace zef::engine
