/*
 * Draws the frame's cameras: it uploads changed images and meshes, groups the active cameras by
 * target, records their passes into one command list per target and presents or submits that list.
 * RenderPlugin::finish builds the RenderContext these functions share, and render_frame leads from
 * it through render_target and draw_camera down to draw_items. Depth is reversed, so buffers are
 * cleared to 0 and nearer surfaces have larger values. Pipelines depend on the sample count and
 * occlusion flag held in the context, which is why draw_camera sets both before it queues draws.
 */
#include "zef/engine/render/render.hpp"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include "engine_shaders.hpp"
#include "zef/engine/platform/platform.hpp"
#include "zef/engine/platform/plugins.hpp"
#include "zef/engine/platform/presentation.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/render/full_screen.hpp"
#include "zef/engine/render/lights.hpp"
#include "zef/engine/render/post_process.hpp"

namespace zef::engine {
namespace render {
namespace {

constexpr std::string_view kMeshVertex = "embedded://zef_engine/mesh.vert";
constexpr std::string_view kFullscreenVertex = "embedded://zef_engine/fullscreen.vert";
constexpr std::string_view kCopyFragment = "embedded://zef_engine/copy.frag";
constexpr std::string_view kClearFragment = "embedded://zef_engine/clear.frag";
constexpr std::string_view kSpriteFragment = "embedded://zef_engine/sprite.frag";
constexpr std::string_view kAoDepth = "embedded://zef_engine/ao_depth.comp";
constexpr std::string_view kAoMain = "embedded://zef_engine/ao_main.comp";
constexpr std::string_view kAoDenoise = "embedded://zef_engine/ao_denoise.comp";
constexpr std::string_view kCasFragment = "embedded://zef_engine/cas.frag";
constexpr std::string_view kBloomAddFragment = "embedded://zef_engine/bloom_add.frag";

// Levels of the ambient occlusion's view-depth chain, and its radius in
// world units.
constexpr std::uint32_t kAoLevels = 5;
constexpr float kAoRadius = 4.0f;
constexpr gpu::Format kNormalFormat = gpu::Format::Rgba16Float;

// The key of the sprites' unit rectangle among the uploaded meshes.
constexpr std::pair<std::uint32_t, std::uint32_t> kSpriteQuad{0xFFFF'FFFFu, 0xFFFF'FFFFu};

// The constant attributes of meshes that lack them: normal, UV, colour.
constexpr std::uint32_t kDefaultNormal = 0;
// These are byte offsets into kDefaults: the normal's three floats fill bytes 0 to 11, the UV's
// two floats 12 to 19, and the colour's four start at 20. Changing the order of kDefaults means
// changing these as well.
constexpr std::uint32_t kDefaultUv = 12;
constexpr std::uint32_t kDefaultColour = 20;
constexpr std::array<float, 9> kDefaults{0, 0, 1, 0, 0, 1, 1, 1, 1};

// An image asset's copy on the GPU, kept by asset slot. The generation tells which asset of that
// slot it belongs to, and the version grows by one with a successful upload, so that a holder of
// bind groups can notice that the image was replaced.
struct GpuImage {
  std::uint32_t generation = 0;
  std::shared_ptr<gpu::Image> image;
  std::shared_ptr<gpu::Sampler> sampler;
  std::uint64_t version = 0;
};

// A mesh's buffers; rewritten in place while they are large enough.
struct GpuMesh {
  // Which optional attributes the last upload found usable. Pipelines are built from this, so it
  // has to agree with the buffers that draw_items binds.
  MeshLayout layout;
  std::shared_ptr<gpu::Buffer> positions, normals, uv0, uv1, colours, indices;
  std::uint32_t vertex_count = 0;
  std::uint32_t index_count = 0;
};

// What one target keeps between frames. The two main textures take turns: a full-screen pass reads
// the one at `current` and writes the other. The remaining images follow the target's size and are
// dropped together when it changes.
struct TargetTextures {
  std::uint32_t width = 0, height = 0;
  std::array<std::shared_ptr<gpu::Image>, 2> main{};
  std::shared_ptr<gpu::Image> depth;
  // Made when a camera of the target first needs them.
  std::shared_ptr<gpu::Image> prepass_depth, prepass_normal, depth_chain, raw_ao, ao;
  // The multisampled main texture and depth buffer by sample count, and
  // whether the main texture was drawn into yet.
  struct Multisampled {
    std::shared_ptr<gpu::Image> colour, depth;
    bool initialised = false;
  };
  std::map<std::uint32_t, Multisampled> multisampled;
  // Index of the main texture that holds the picture so far. It carries over from one camera to
  // the next and from frame to frame.
  std::size_t current = 0;
  // False until a main pass or a hook has written the main texture; until then a pass has to
  // clear, since there is nothing defined to load.
  bool initialised = false;
};

// Where a window's frames go: the swapchain when the native window supports Vulkan, otherwise the
// image. render_target fills whichever one it needs on first use.
struct WindowOutput {
  std::unique_ptr<gpu::Swapchain> swapchain;
  // Without a native window: the offscreen image the window's frames go to.
  std::shared_ptr<gpu::Image> offscreen;
};

gpu::SamplerDesc sampler_desc(const std::optional<ImageSampler>& sampler) {
  gpu::SamplerDesc desc;
  if (!sampler) return desc;  // linear, clamped
  desc.address_u = sampler->address_u;
  desc.address_v = sampler->address_v;
  desc.address_w = sampler->address_w;
  desc.mag_filter = sampler->mag_filter;
  desc.min_filter = sampler->min_filter;
  desc.mipmap_filter = sampler->mipmap_filter;
  desc.lod_min = sampler->lod_min_clamp;
  desc.lod_max = sampler->lod_max_clamp;
  desc.max_anisotropy = sampler->anisotropy_clamp;
  desc.compare = sampler->compare;
  return desc;
}

// The result points into the vector, so it is valid just as long as the vector lives and is not
// resized.
template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& values) {
  return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(T)};
}

// Rounds up to the next multiple: 100 with an alignment of 64 gives 128, and 128 stays 128. An
// alignment of 0 means there is no requirement and returns the value unchanged.
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
  return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// The renderer's state across frames: the device, the layouts, the caches of GPU copies and
// pipelines, and the settings of the pass being queued. It is also the MaterialImages through
// which materials turn image handles into GPU images. Its definition stays in this translation
// unit; other code goes through the free functions below.
class RenderContext : public MaterialImages {
 public:
  std::shared_ptr<gpu::Device> device;
  // Borrowed from the world, like the mesh store and the world pointer below. render_frame sets
  // them anew at the start of a frame, so they should not be relied on between frames.
  const gpu::ShaderLibrary* library = nullptr;
  const MeshStore* meshes_store = nullptr;
  // A mesh draw uses the view layout as set 0, the draw layout as set 1 and the material's own, or
  // the sprite layout, as set 2. The full-screen and copy layouts are set 0 of their own
  // pipelines.
  std::shared_ptr<gpu::BindGroupLayout> view_layout, draw_layout, fullscreen_layout, copy_layout,
      sprite_layout;
  // Sprite pipelines by mirrored front face and the pass's sample count
  // (its base-2 logarithm).
  std::array<std::shared_ptr<gpu::GraphicsPipeline>, 8> sprite_pipelines{};
  // The sample count of the pass being queued.
  std::uint32_t pass_samples = 1;
  // The main pass being queued has the view's ambient occlusion.
  bool pass_occlusion = false;
  // One buffer with a single normal, UV and colour, bound in the vertex slots of attributes a mesh
  // lacks.
  std::shared_ptr<gpu::Buffer> defaults;
  // Returned by image() when a handle is empty, stale or not uploaded yet, so that a material can
  // be drawn before its image has arrived.
  std::shared_ptr<gpu::Image> white;
  std::shared_ptr<gpu::Sampler> default_sampler, nearest_sampler;
  // Keyed by slot alone, so a new asset in a reused slot replaces the old entry. lookup compares
  // the generation before it hands an entry out.
  std::unordered_map<std::uint32_t, GpuImage> images;
  // Keyed by slot and generation. Entries come from mesh_layout and queue_sprites, and the
  // sprites' rectangle sits here under kSpriteQuad.
  std::map<std::pair<std::uint32_t, std::uint32_t>, GpuMesh> meshes;
  // The transparent comparator lets a string_view be looked up without building a string first.
  // The same goes for the compute pipelines.
  std::map<std::string, std::shared_ptr<gpu::ShaderModule>, std::less<>> modules;
  // Keyed by the address of the material's layout, so materials that share a layout object share
  // one pipeline layout.
  std::map<const gpu::BindGroupLayout*, std::shared_ptr<gpu::PipelineLayout>> layouts;
  // Of full-screen passes, by their group's layout (none: the clear).
  std::map<const gpu::BindGroupLayout*, std::shared_ptr<gpu::PipelineLayout>> fullscreen_layouts;
  // Keyed by what target_key returns, so cameras that name the same target in different ways meet
  // in one set of textures.
  std::map<std::pair<int, std::uintptr_t>, TargetTextures> targets;
  // Keyed by the window entity's bits. drop_closed_windows turns the key back into the entity to
  // see whether the window is still there.
  std::map<std::uint64_t, WindowOutput> windows;
  std::set<std::string> warned;
  // The pipelines drawn once out of sight.
  std::unordered_set<const gpu::GraphicsPipeline*> warmed;
  World* world = nullptr;
  // Goes up by one in a frame in which materials were reported as changed, so that cached material
  // data can be compared against it.
  std::uint64_t material_epoch = 0;
  // Set 0's images when a view lacks them, the shadow map and its sampler.
  std::shared_ptr<gpu::Image> no_shadow, no_ao, no_depth, no_normal, shadow_map;
  std::shared_ptr<gpu::Sampler> shadow_sampler;
  // The ambient occlusion's passes: depth chain, main, denoise.
  std::array<std::shared_ptr<gpu::BindGroupLayout>, 3> ao_layouts{};
  std::array<std::shared_ptr<gpu::ComputePipeline>, 3> ao_pipelines{};
  // Other plug-ins' compute passes, by shader.
  std::map<std::string, std::shared_ptr<gpu::ComputePipeline>, std::less<>> compute_pipelines;

  std::shared_ptr<gpu::Image> image(std::optional<ImageHandle> handle) override {
    const GpuImage* found = lookup(handle);
    return found ? found->image : white;
  }
  std::shared_ptr<gpu::Sampler> sampler(std::optional<ImageHandle> handle) override {
    const GpuImage* found = lookup(handle);
    return found ? found->sampler : default_sampler;
  }
  // Null for an empty handle, for a slot without an upload, and for a handle whose generation is
  // not the uploaded one. The last case keeps a stale handle from showing the image that took over
  // its slot.
  const GpuImage* lookup(std::optional<ImageHandle> handle) const {
    if (!handle) return nullptr;
    auto it = images.find(handle->slot);
    if (it == images.end() || it->second.generation != handle->generation) return nullptr;
    return &it->second;
  }

  // Shader modules are made on first request and kept. A failure is not stored, so the next
  // request tries again.
  gpu::GpuResult<std::shared_ptr<gpu::ShaderModule>> module(std::string_view key) {
    auto it = modules.find(key);
    if (it != modules.end()) return it->second;
    ZEF_ASSERT(library != nullptr, "the renderer has no shader library");
    auto made = library->create_module(*device, key);
    if (!made) return std::unexpected(made.error());
    modules.emplace(std::string(key), *made);
    return *made;
  }
};

gpu::Device& device(RenderContext& context) {
  return *context.device;
}
const gpu::ShaderLibrary& shaders(RenderContext& context) {
  return *context.library;
}
MaterialImages& material_images(RenderContext& context) {
  return context;
}

std::uint64_t material_epoch(RenderContext& context) {
  return context.material_epoch;
}

// Gives 0 for an image that is not uploaded. Uploaded ones start at 1, so the first arrival of an
// image also shows up as a change of version.
std::uint64_t image_version(RenderContext& context, ImageHandle image) {
  const GpuImage* found = context.lookup(image);
  return found ? found->version : 0;
}

std::uint32_t pass_sample_count(RenderContext& context) {
  return context.pass_samples;
}

namespace {
// Counts how often the value can be halved: 1 gives 0, 2 gives 1, 4 gives 2 and 8 gives 3.
std::size_t log2_samples(std::uint32_t samples) {
  std::size_t bits = 0;
  while ((samples >>= 1) != 0) ++bits;
  return bits;
}
}  // namespace

// Packs what tells one material pipeline from another into a small number that can serve as a
// cache index. It reads the current pass's sample count and occlusion flag, so it must be called
// while the draws of that pass are being queued.
std::size_t pipeline_variant(RenderContext& context, MeshLayout layout, bool mirrored,
                             std::size_t kind) {
  const std::size_t samples = log2_samples(context.pass_samples);
  ZEF_ASSERT(kind < 8 && samples < 4, "renderer: a pipeline variant out of range");
  // Bits 0 to 3 are the attributes, bit 4 the mirroring, bits 5 to 7 the kind, bits 8 and 9 the
  // samples and bit 10 the occlusion. Normals and uv0, mirrored, kind 1, four samples and
  // occlusion give 1 + 2 + 16 + 32 + 512 + 1024 = 1587. The assertion above keeps the fields from
  // running into each other.
  return (layout.normals ? 1u : 0u) | (layout.uv0 ? 2u : 0u) | (layout.uv1 ? 4u : 0u) |
         (layout.colours ? 8u : 0u) | (mirrored ? 16u : 0u) | (kind << 5) | (samples << 8) |
         (context.pass_occlusion ? 1024u : 0u);
}

// True the first time a pipeline is passed in and false afterwards. Pipelines are told apart by
// address.
bool first_warm(RenderContext& context, const gpu::GraphicsPipeline& pipeline) {
  return context.warmed.insert(&pipeline).second;
}

// Repeats are recognised by the exact text, so an error that comes back frame after frame is
// reported once, while a message that contains a changing number would be reported anew.
void warn_once(RenderContext& context, const std::string& text) {
  if (context.warned.insert(text).second && context.world != nullptr) {
    context.world->warn(fmt::format("renderer: {}", text));
  }
}

namespace {

// Writes `values` into `slot`, which is made anew (twice the size, at least
// the values') when missing or too small.
template <class T>
gpu::GpuResult<void> fill(gpu::Device& device, std::shared_ptr<gpu::Buffer>& slot,
                          std::string_view label, gpu::BufferUsage usage,
                          const std::vector<T>& values) {
  const std::span<const std::uint8_t> bytes = bytes_of(values);
  // A buffer that is large enough is reused and may stay larger than its contents, so draws must
  // take their counts from GpuMesh and not from the buffer's size.
  if (slot != nullptr && slot->size() >= bytes.size()) {
    return device.write_buffer(*slot, 0, bytes);
  }
  // Doubling keeps a mesh that grows a little at a time from getting a new buffer on each change.
  // A slot of 100 bytes that needs 120 becomes 200, and one that needs 500 becomes 500.
  const std::uint64_t size =
      std::max<std::uint64_t>(bytes.size(), slot == nullptr ? 0 : 2 * slot->size());
  auto made = device.create_buffer({std::string(label), size, usage});
  if (!made) return std::unexpected(made.error());
  slot = *made;
  return device.write_buffer(*slot, 0, bytes);
}

// Writes a mesh into `out`, keeping the buffers that are large enough.
gpu::GpuResult<void> upload_mesh(gpu::Device& device, const MeshAsset& mesh, GpuMesh& out) {
  // The caller must have made sure that the mesh has positions, which mesh_layout and
  // rewrite_changed_meshes do through has_positions.
  const auto& positions = *mesh.positions();
  out.vertex_count = static_cast<std::uint32_t>(positions.size());
  auto attribute = [&](std::shared_ptr<gpu::Buffer>& slot, const auto& values,
                       std::string_view label, bool& present) -> gpu::GpuResult<void> {
    // An attribute counts as present when it has exactly one value per position. With 4 positions
    // and 3 normals the normals are left out and the default is used, since the fourth vertex
    // would otherwise read past their end.
    present = values && values->size() == positions.size();
    if (!present) return {};
    return fill(device, slot, label, gpu::BufferUsage::Vertex, *values);
  };
  if (auto r = fill(device, out.positions, "mesh positions", gpu::BufferUsage::Vertex, positions);
      !r)
    return r;
  if (auto r = attribute(out.normals, mesh.normals, "mesh normals", out.layout.normals); !r)
    return r;
  if (auto r = attribute(out.uv0, mesh.uv0, "mesh uv0", out.layout.uv0); !r) return r;
  if (auto r = attribute(out.uv1, mesh.uv1, "mesh uv1", out.layout.uv1); !r) return r;
  if (auto r = attribute(out.colours, mesh.colours, "mesh colours", out.layout.colours); !r)
    return r;
  // A count of 0 marks a mesh without indices, which draw_items then draws as a plain run of
  // vertices.
  out.index_count = static_cast<std::uint32_t>(mesh.indices.size());
  if (!mesh.indices.empty()) {
    if (auto r = fill(device, out.indices, "mesh indices", gpu::BufferUsage::Index, mesh.indices);
        !r)
      return r;
  }
  return {};
}

// A mesh that is missing, has no position attribute or has an empty one cannot be drawn; all three
// are treated alike.
bool has_positions(const MeshAsset* mesh) {
  return mesh != nullptr && mesh->positions() && !mesh->positions()->empty();
}

}  // namespace

// Returns the attributes a mesh offers and uploads it on first use. draw_items expects a mesh to
// be in the map already, so code that queues a draw has to have got a layout for that mesh here.
// Without positions, or when the upload fails, the result is empty and the mesh should not be
// queued.
std::optional<MeshLayout> mesh_layout(RenderContext& context, MeshHandle mesh) {
  const MeshAsset* asset = context.meshes_store ? context.meshes_store->get(mesh) : nullptr;
  if (!has_positions(asset)) return std::nullopt;
  auto key = std::pair{mesh.slot, mesh.generation};
  auto it = context.meshes.find(key);
  if (it == context.meshes.end()) {
    GpuMesh uploaded;
    // A failed upload leaves nothing in the map, so the next call for this mesh tries again.
    if (auto r = upload_mesh(*context.device, *asset, uploaded); !r) {
      warn_once(context, r.error().display());
      return std::nullopt;
    }
    it = context.meshes.emplace(key, std::move(uploaded)).first;
  }
  return it->second.layout;
}

// The state a material starts from. The comparison is GreaterEqual because depth is reversed: the
// buffer is cleared to 0, the far end, and a nearer surface has the larger value.
gpu::RenderState default_state() {
  gpu::RenderState state;
  state.colour_targets = {{kMainTextureFormat}};
  state.depth_format = kDepthFormat;
  state.depth_write = true;
  state.depth_compare = gpu::CompareOp::GreaterEqual;
  state.cull = gpu::CullMode::None;
  state.front_face = gpu::FrontFace::CounterClockwise;
  return state;
}

// Meshes in 2D neither test nor write depth. What lies on top follows from the order of the draws
// alone, which makes draw_camera's sorting decide the picture.
gpu::RenderState default_state_2d() {
  gpu::RenderState state = default_state();
  state.depth_write = false;
  state.depth_compare = gpu::CompareOp::Always;
  return state;
}

// Builds the pipeline that draws a mesh of the given layout with a material, for the pass now
// being queued. Sample count and occlusion come from the context, so the result must not be reused
// for a pass in which they differ; pipeline_variant gives a key that tells such cases apart.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pipeline(
    RenderContext& context, const MaterialPipeline& material,
    const std::shared_ptr<gpu::BindGroupLayout>& material_layout, MeshLayout layout) {
  // The lookup creates an empty entry when there is none. If making the layout fails, the entry
  // stays null and the next call tries again.
  auto& pipeline_layout = context.layouts[material_layout.get()];
  if (pipeline_layout == nullptr) {
    auto made = context.device->create_pipeline_layout(
        {"mesh material", {context.view_layout, context.draw_layout, material_layout}, 0});
    if (!made) return std::unexpected(made.error());
    pipeline_layout = *made;
  }
  auto vertex = context.module(material.vertex.empty() ? kMeshVertex : material.vertex);
  if (!vertex) return std::unexpected(vertex.error());
  auto fragment = context.module(material.fragment);
  if (!fragment) return std::unexpected(fragment.error());
  using gpu::VertexFormat;
  // Describes one vertex buffer with one attribute. For a missing attribute the stride is 0, so
  // all vertices read the same value at default_offset in the defaults buffer. This way the vertex
  // shader can declare its five inputs whatever the mesh contains.
  auto slot = [](bool present, std::uint32_t location, VertexFormat format, std::uint32_t stride,
                 std::uint32_t default_offset) {
    return gpu::VertexBufferLayout{present ? stride : 0u,
                                   gpu::VertexStepMode::Vertex,
                                   {{location, format, present ? 0u : default_offset}}};
  };
  std::vector<gpu::SpecConstant> constants = material.constants;
  // A material that names an occlusion constant gets a shader specialised for whether this pass
  // has ambient occlusion, 1 or 0, instead of testing for it per pixel.
  if (material.occlusion_constant) {
    constants.push_back({*material.occlusion_constant, context.pass_occlusion ? 1u : 0u});
  }
  // The constants go to the fragment stage, and to the vertex stage just when the material brings
  // its own vertex shader; the standard mesh shader gets none. The argument order matters little
  // here because the vertex stage takes a copy and the list ends in a single move.
  gpu::GraphicsPipelineDesc desc{
      pipeline_layout,
      {*vertex, "main", material.vertex.empty() ? std::vector<gpu::SpecConstant>{} : constants},
      gpu::ShaderStage{*fragment, "main", std::move(constants)},
      {slot(true, 0, VertexFormat::Float32x3, 12, 0),
       slot(layout.normals, 1, VertexFormat::Float32x3, 12, kDefaultNormal),
       slot(layout.uv0, 2, VertexFormat::Float32x2, 8, kDefaultUv),
       slot(layout.uv1, 3, VertexFormat::Float32x2, 8, kDefaultUv),
       slot(layout.colours, 4, VertexFormat::Float32x4, 16, kDefaultColour)},
      material.state};
  // The pass decides the sample count, replacing whatever the material's state holds: a pipeline
  // has to match the attachments it draws into.
  desc.state.sample_count = context.pass_samples;
  // Without culling or two-sided stencil the winding changes nothing: a
  // mirrored draw shares the pipeline.
  const bool two_sided =
      desc.state.stencil.has_value() && !(desc.state.stencil->front == desc.state.stencil->back);
  if (desc.state.cull == gpu::CullMode::None && !two_sided) {
    desc.state.front_face = gpu::FrontFace::CounterClockwise;
  }
  return context.device->graphics_pipeline(desc, material.fragment);
}

namespace {

// Applies the image store's pending events to the GPU copies. Draining empties the queue, so an
// image that is skipped here is not tried again until another event names it.
void upload_images(World& world, RenderContext& context) {
  ImageStore* store = world.get_resource_mut<ImageStore>();
  if (store == nullptr) return;
  for (const ImageEvent& event : store->drain_events()) {
    if (event.kind == AssetEvent::Removed) {
      auto it = context.images.find(event.image.slot);
      // The slot may already hold a newer asset when the removal of the older one is handled; the
      // generation keeps that newer image from being erased.
      if (it != context.images.end() && it->second.generation == event.image.generation) {
        context.images.erase(it);
      }
      continue;
    }
    const ImageAsset* asset = store->get(event.image);
    if (asset == nullptr || asset->width == 0 || asset->height == 0) continue;
    // An asset with neither pixels nor the render target flag has nothing to show yet. image()
    // gives out the white one in the meantime.
    if (!asset->data && !asset->render_target) continue;
    auto sampler = context.device->sampler(sampler_desc(asset->sampler));
    if (!sampler) {
      warn_once(context, sampler.error().display());
      continue;
    }
    // A render target takes no pixels from the asset. Its texture is made when the slot is empty,
    // belongs to another generation or has another size; otherwise just the sampler and the
    // version change.
    if (asset->render_target) {
      // Its pixels are what cameras draw: kept while the size stays.
      GpuImage& slot = context.images[event.image.slot];
      if (slot.image == nullptr || slot.generation != event.image.generation ||
          slot.image->width() != asset->width || slot.image->height() != asset->height) {
        auto image = context.device->create_image(
            {"image target", asset->width, asset->height, 1, 1, asset->format,
             gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
        if (!image) {
          warn_once(context, image.error().display());
          continue;
        }
        slot.image = *image;
      }
      // The version rises even when the texture was kept, since the sampler may be a different
      // one.
      slot = {event.image.generation, slot.image, *sampler, slot.version + 1};
      continue;
    }
    const std::uint32_t levels = std::max(asset->mip_level_count, 1u);
    auto image = context.device->create_image({"image asset", asset->width, asset->height, levels,
                                               1, asset->format, gpu::ImageUsage::Sampled});
    if (!image) {
      warn_once(context, image.error().display());
      continue;
    }
    std::uint64_t offset = 0;
    bool complete = true;
    // The asset's data holds the mip levels one after another, starting with the largest, without
    // gaps. A 4 x 4 image of 4 bytes a texel with three levels needs 64 + 16 + 4 = 84 bytes.
    for (std::uint32_t level = 0; level < levels; ++level) {
      const std::uint64_t size = std::uint64_t{(*image)->mip_width(level)} *
                                 (*image)->mip_height(level) * texel_bytes(asset->format);
      // Checked before the span is formed, so data that is too short for the declared levels is
      // not read past its end.
      if (offset + size > asset->data->size()) {
        complete = false;
        break;
      }
      auto written = context.device->write_image(**image, level,
                                                 std::span(asset->data->data() + offset, size));
      if (!written) {
        warn_once(context, written.error().display());
        complete = false;
        break;
      }
      offset += size;
    }
    // The slot is changed after the last level has been written. If data runs out or a write
    // fails, the image that was there before stays in use.
    if (!complete) continue;
    GpuImage& slot = context.images[event.image.slot];
    slot = {event.image.generation, *image, *sampler, slot.version + 1};
  }
}

// Changed meshes are written again into their buffers (a mesh without
// positions keeps them for later and is not drawn).
void rewrite_changed_meshes(World& world, RenderContext& context) {
  // Carries the frame's reported changes over to the GPU copies and then clears the list.
  // compute_bounds reads the same list in kPostUpdate, so this has to run after it.
  RenderAssetChanges* changes = world.get_resource_mut<RenderAssetChanges>();
  if (changes == nullptr) return;
  for (MeshHandle mesh : changes->meshes) {
    auto it = context.meshes.find({mesh.slot, mesh.generation});
    if (it == context.meshes.end()) continue;  // uploaded when first drawn
    const MeshAsset* asset = context.meshes_store ? context.meshes_store->get(mesh) : nullptr;
    if (!has_positions(asset)) continue;
    // After a failed write the buffers may hold parts of both versions. Dropping the entry makes
    // mesh_layout upload the mesh afresh when it is next asked for.
    if (auto r = upload_mesh(*context.device, *asset, it->second); !r) {
      warn_once(context, r.error().display());
      context.meshes.erase(it);
    }
  }
  changes->meshes.clear();
  if (changes->materials) {
    ++context.material_epoch;
    changes->materials = false;
  }
  // Meshes whose handle no longer resolves.
  std::erase_if(context.meshes, [&](const auto& entry) {
    // The sprites' rectangle has no handle in the mesh store and would be thrown out by the test
    // below.
    if (entry.first == kSpriteQuad) return false;
    return context.meshes_store == nullptr ||
           !context.meshes_store->contains(MeshHandle{entry.first.first, entry.first.second});
  });
}

// A window that goes this frame loses its native window in kWindowUpdate:
// its swapchain goes first.
void drop_closed_windows(World& world, RenderContext& context) {
  // Releases what was kept for windows that are gone: the entity or its Window component no longer
  // exists, or there is a swapchain but no native window behind it. An offscreen window has no
  // swapchain and stays as long as its component does.
  const Platform* platform = world.get_resource<Platform>();
  std::erase_if(context.windows, [&](const auto& entry) {
    // Undoes to_bits: the low 32 bits are the entity's first number and the high 32 bits its
    // second. render_target takes the key apart in the same way.
    const Entity window{static_cast<std::uint32_t>(entry.first),
                        static_cast<std::uint32_t>(entry.first >> 32)};
    if (!world.contains(window) || !world.has<Window>(window)) return true;
    return entry.second.swapchain != nullptr &&
           (platform == nullptr || platform->native_window(window) == nullptr);
  });
}

// The window's native window when it can be presented to with Vulkan; null
// for none and for one made without Vulkan (SDL's dummy driver), which is
// drawn offscreen.
SDL_Window* vulkan_window(World& world, Entity window) {
  const Platform* platform = world.get_resource<Platform>();
  if (platform == nullptr) return nullptr;
  SDL_Window* native = platform->native_window(window);
  if (native == nullptr || (SDL_GetWindowFlags(native) & SDL_WINDOW_VULKAN) == 0) return nullptr;
  return native;
}

// Returns a null entity when there is no primary window, so callers have to test for that.
Entity primary_window(World& world) {
  Entity primary{};
  for (auto [e] : world.query<Entity, With<PrimaryWindow>, With<Window>>()) primary = e;
  return primary;
}

// One active camera of this frame. The camera pointer leads into the world's own storage, so an
// entry is good for the current frame and the component must stay where it is until drawing is
// done.
struct CameraEntry {
  int order;
  Entity entity;
  const Camera* camera;
  CameraView view;
};

// The key of a target: a window entity's bits, or an image's address.
std::pair<int, std::uintptr_t> target_key(World& world, const RenderTarget& target) {
  if (const auto* image = std::get_if<ImageTarget>(&target)) {
    if (image->asset) {
      // The first number keeps windows (0), images given directly (1) and image assets (2) apart
      // even when their second numbers agree. Here generation 2 in slot 5 gives 0x200000005, so an
      // asset that reuses a slot gets textures of its own.
      return {2, (std::uintptr_t{image->asset->generation} << 32) | image->asset->slot};
    }
    return {1, reinterpret_cast<std::uintptr_t>(image->image.get())};
  }
  Entity window = std::get<WindowTarget>(target).window;
  // A camera that leaves its window null and one that names the primary window explicitly end up
  // with the same key and are drawn into one frame.
  if (window.is_null()) window = primary_window(world);
  return {0, static_cast<std::uintptr_t>(window.to_bits())};
}

gpu::GpuResult<TargetTextures*> target_textures(RenderContext& context,
                                                std::pair<int, std::uintptr_t> key,
                                                std::uint32_t width, std::uint32_t height) {
  // Returns the textures of a target, making them when it is new or its size has changed. The
  // pointer leads into the map, whose entries do not move when others are added.
  TargetTextures& t = context.targets[key];
  // Depth is made last, so its presence shows that an earlier call got through. A set left half
  // made by a failure is rebuilt.
  if (t.width == width && t.height == height && t.depth != nullptr) return &t;
  // Emptying the whole record also drops the prepass, occlusion and multisampled images and the
  // initialised flags, all of which belong to the old size.
  t = {};
  t.width = width;
  t.height = height;
  for (auto& main : t.main) {
    auto image = context.device->create_image(
        {"main texture", width, height, 1, 1, kMainTextureFormat,
         gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
    if (!image) return std::unexpected(image.error());
    main = *image;
  }
  auto depth = context.device->create_image(
      {"depth", width, height, 1, 1, kDepthFormat, gpu::ImageUsage::DepthAttachment});
  if (!depth) return std::unexpected(depth.error());
  t.depth = *depth;
  return &t;
}

// A pipeline of the full-screen vertex stage into one colour target:
// `group` is set 0, or, without one, 16 bytes of push constants.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> fullscreen_pipeline(
    RenderContext& context, std::string_view fragment_key,
    const std::shared_ptr<gpu::BindGroupLayout>& group, gpu::Format format, bool with_depth,
    std::string_view label, std::uint32_t samples = 1,
    std::optional<gpu::BlendState> blend = std::nullopt, PassDepth depth = {}) {
  auto vertex = context.module(kFullscreenVertex);
  if (!vertex) return std::unexpected(vertex.error());
  auto fragment = context.module(fragment_key);
  if (!fragment) return std::unexpected(fragment.error());
  std::shared_ptr<gpu::PipelineLayout>& layout = context.fullscreen_layouts[group.get()];
  if (layout == nullptr) {
    // The 16 bytes are the four floats of a colour, which draw_camera pushes for the viewport
    // clear. A pipeline with a group has no push constants.
    gpu::PipelineLayoutDesc desc{std::string(label), {}, 16};
    if (group != nullptr) desc = {std::string(label), {group}, 0};
    auto made = context.device->create_pipeline_layout(desc);
    if (!made) return std::unexpected(made.error());
    layout = *made;
  }
  gpu::RenderState state;
  state.colour_targets = {{format, blend}};
  // A pipeline used inside a pass that has a depth attachment must declare the depth format, even
  // if it does not care about depth.
  if (with_depth) {
    state.depth_format = kDepthFormat;
    state.depth_compare = depth.compare;
    state.depth_write = depth.write;
  }
  state.sample_count = samples;
  // There are no vertex buffers: the vertex stage derives the corners from the vertex index, and
  // callers draw three vertices.
  return context.device->graphics_pipeline(
      {layout, {*vertex}, gpu::ShaderStage{*fragment}, {}, state}, label);
}

// The sprites' draws: the unit rectangle scaled to each sprite's size, with
// a frame bind group of its colour and image.
gpu::GpuResult<void> queue_sprites(World& world, RenderContext& context, const CameraView& view,
                                   std::span<const Entity> sprites, std::vector<DrawItem>& out) {
  // Appends a draw for each visible sprite to the list that also holds the 2D meshes, so that both
  // are sorted together. Pipelines are cached for good, whereas the bind groups last for the
  // frame.
  if (sprites.empty()) return {};
  gpu::Device& device = *context.device;
  if (!context.meshes.contains(kSpriteQuad)) {
    GpuMesh quad;
    if (auto r = upload_mesh(device, rectangle_mesh(1.0f, 1.0f), quad); !r) return r;
    context.meshes.emplace(kSpriteQuad, std::move(quad));
  }
  const ImageStore* store = world.get_resource<ImageStore>();
  for (Entity e : sprites) {
    const Sprite* sprite = world.get<Sprite>(e);
    if (sprite == nullptr) continue;
    const GlobalTransform* global = world.get<GlobalTransform>(e);
    Mat4 world_from_local = global ? global->matrix() : Mat4(1.0f);
    const ImageAsset* asset =
        sprite->image && store != nullptr ? store->get(*sprite->image) : nullptr;
    // Width and height fall back separately: the custom size if it is not 0, then the image's size
    // in pixels, then 1. With a custom size of 64 x 0 and an image of 32 x 48 the sprite measures
    // 64 x 48.
    const float w = sprite->custom_size[0] != 0.0f ? sprite->custom_size[0]
                    : asset != nullptr             ? static_cast<float>(asset->width)
                                                   : 1.0f;
    const float h = sprite->custom_size[1] != 0.0f ? sprite->custom_size[1]
                    : asset != nullptr             ? static_cast<float>(asset->height)
                                                   : 1.0f;
    world_from_local = world_from_local * glm::scale(Mat4(1.0f), Vec3(w, h, 1.0f));
    // A negative determinant means that an odd number of axes is flipped, by a negative scale or a
    // negative custom size, which reverses the winding of the triangles.
    const bool mirrored = glm::determinant(Mat3(world_from_local)) < 0.0f;
    // Bit 0 is the mirroring and the bits above it the logarithm of the sample count: mirrored at
    // four samples is 1 | (2 << 1) = 5. Sample counts up to 8 fit the array's eight places.
    std::shared_ptr<gpu::GraphicsPipeline>& pipe =
        context.sprite_pipelines[(mirrored ? 1 : 0) | (log2_samples(context.pass_samples) << 1)];
    // Sprites use the pass's sample count through the context, so a place in the array stays empty
    // until a sprite is first drawn with that combination.
    if (pipe == nullptr) {
      MaterialPipeline wanted{default_state_2d(), std::string(kSpriteFragment), {}};
      wanted.state.colour_targets[0].blend = gpu::kAlphaBlending;
      if (mirrored) wanted.state.front_face = gpu::FrontFace::Clockwise;
      auto made = pipeline(context, wanted, context.sprite_layout, MeshLayout{.uv0 = true});
      if (!made) return std::unexpected(made.error());
      pipe = *made;
    }
    // Four floats of colour, which match binding 0 of the sprite layout. Frame data is handed out
    // anew for each sprite, so two sprites do not share a range.
    auto data = device.allocate_frame_data(16);
    if (!data) return std::unexpected(data.error());
    std::memcpy(data->bytes.data(), sprite->colour.data(), 16);
    auto group =
        device.create_frame_bind_group({"sprite",
                                        context.sprite_layout,
                                        {{0, gpu::BufferBinding{data->buffer, data->offset, 16}},
                                         {1, gpu::ImageBinding{context.image(sprite->image)}},
                                         {2, context.sampler(sprite->image)}}});
    if (!group) return std::unexpected(group.error());
    // Sprites go into the transparent phase because they are blended: there the sort key orders
    // them, and no grouping by pipeline may break that order.
    out.push_back({RenderPhase::Transparent, view_z(view, world_from_local), e, pipe, *group,
                   MeshHandle{kSpriteQuad.first, kSpriteQuad.second}, world_from_local});
  }
  return {};
}

// Set 0's images of a view.
struct ViewImages {
  std::shared_ptr<gpu::Image> shadow, ao, prepass_depth, prepass_normal;
};

// Writes the view's uniform into frame data and binds it with the given images as set 0. The
// numbers and kinds of the bindings must agree with the view layout made in RenderPlugin::finish.
gpu::GpuResult<std::shared_ptr<gpu::BindGroup>> make_view_group(RenderContext& context,
                                                                const ViewUniform& uniform,
                                                                const ViewImages& images) {
  gpu::Device& device = *context.device;
  ViewUniform values = uniform;
  // Matrices are stored by column, so a row has to be picked from the four columns. With the row
  // at hand a shader gets one coordinate from a single dot product instead of a whole matrix
  // product.
  auto row = [](const Mat4& m, int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
  // Row 2 of view_from_world yields a world position's z in view space. It is derived here, like
  // the shadow rows, so callers need not keep the copies in step with the matrices.
  values.view_depth_row = row(uniform.view_from_world, 2);
  for (int r = 0; r < 3; ++r) values.shadow_rows[r] = row(uniform.shadow_clip_from_world, r);
  auto data = device.allocate_frame_data(sizeof(ViewUniform));
  if (!data) return std::unexpected(data.error());
  std::memcpy(data->bytes.data(), &values, sizeof(values));
  return device.create_frame_bind_group(
      {"view",
       context.view_layout,
       {{0, gpu::BufferBinding{data->buffer, data->offset, sizeof(ViewUniform)}},
        {1, gpu::ImageBinding{images.shadow}},
        {2, context.shadow_sampler},
        {3, gpu::ImageBinding{images.ao}},
        {4, gpu::ImageBinding{images.prepass_depth}},
        {5, gpu::ImageBinding{images.prepass_normal}},
        {6, context.nearest_sampler}}});
}

// The draws of a pass begun by the caller, with their matrices in one frame
// buffer.
gpu::GpuResult<void> draw_items(RenderContext& context, gpu::CommandList& list,
                                const std::vector<DrawItem>& items, const gpu::BindGroup& view) {
  // Records a draw for each item into the pass that is open. It works in two rounds: the matrices
  // are written first, then the commands, because a single bind group serves the whole list and a
  // dynamic offset picks the item's part.
  gpu::Device& device = *context.device;
  // Dynamic offsets must be multiples of the device's alignment. A uniform of 128 bytes with an
  // alignment of 256 takes 256 per draw, so draw 3 starts at byte 768.
  const std::uint64_t stride =
      align_up(sizeof(DrawUniform), device.limits().min_uniform_buffer_offset_alignment);
  auto draw_data = device.allocate_frame_data(stride * items.size());
  if (!draw_data) return std::unexpected(draw_data.error());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A warming draw puts every vertex at the origin: its triangles cover
    // no pixel.
    Mat4 point(0.0f);
    // With zeros elsewhere, the matrix maps a vertex to (0, 0, 0, 1) whatever its position.
    point[3][3] = 1.0f;
    const Mat4& m = items[i].world_from_local;
    // Normals are transformed by the inverse transpose, which keeps them perpendicular to the
    // surface under uneven scaling. The matrix must therefore be invertible; a warming draw avoids
    // the inversion altogether.
    const DrawUniform d = items[i].warm ? DrawUniform{point, Mat4(0.0f)}
                                        : DrawUniform{m, glm::transpose(glm::inverse(m))};
    std::memcpy(draw_data->bytes.data() + i * stride, &d, sizeof(d));
  }
  // The binding spans a single DrawUniform, not the whole allocation; the offset passed with each
  // draw moves it along.
  auto draw_group = device.create_frame_bind_group(
      {"draws",
       context.draw_layout,
       {{0, gpu::BufferBinding{draw_data->buffer, draw_data->offset, sizeof(DrawUniform)}}}});
  if (!draw_group) return std::unexpected(draw_group.error());

  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    // A mesh that was not uploaded beforehand makes this throw. Items are expected to come from
    // queue functions that went through mesh_layout or, for sprites, through queue_sprites.
    const GpuMesh& mesh = context.meshes.at({item.mesh.slot, item.mesh.generation});
    list.set_pipeline(*item.pipeline);
    list.set_bind_group(0, view);
    const std::array<std::uint32_t, 1> offset{static_cast<std::uint32_t>(i * stride)};
    list.set_bind_group(1, **draw_group, offset);
    list.set_bind_group(2, *item.material);
    list.set_vertex_buffer(0, *mesh.positions);
    list.set_vertex_buffer(1, mesh.normals ? *mesh.normals : *context.defaults);
    list.set_vertex_buffer(2, mesh.uv0 ? *mesh.uv0 : *context.defaults);
    list.set_vertex_buffer(3, mesh.uv1 ? *mesh.uv1 : *context.defaults);
    list.set_vertex_buffer(4, mesh.colours ? *mesh.colours : *context.defaults);
    if (mesh.index_count > 0) {
      list.set_index_buffer(*mesh.indices, gpu::IndexFormat::Uint32);
      list.draw_indexed(mesh.index_count);
    } else {
      list.draw(mesh.vertex_count);
    }
  }
  return {};
}

// The depth-pass draws of the entities by every material type, opaque
// before alpha-mask, grouped by pipeline.
std::vector<DrawItem> depth_items(World& world, RenderContext& context, DepthPass pass,
                                  std::span<const Entity> entities) {
  // Collects the draws for a depth-like pass by asking the material types' hooks. The result is
  // empty when there are no hooks, and the callers then still run their pass for its clear.
  std::vector<DrawItem> items;
  const RenderHooks* hooks = world.get_resource<RenderHooks>();
  if (hooks == nullptr) return items;
  for (const MaterialHooks& hook : hooks->materials) {
    if (hook.queue_depth) hook.queue_depth(world, context, pass, entities, items);
  }
  // Blended surfaces must not hide what lies behind them, so they take no part in shadow maps or
  // prepasses even if a hook queued them.
  std::erase_if(items, [](const DrawItem& item) { return item.phase == RenderPhase::Transparent; });
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    // Within a phase the order has no effect on the depth result, so the draws are grouped by
    // pipeline to save state changes. The stable sort keeps the hooks' order inside a group.
    if (a.phase != b.phase) return a.phase < b.phase;
    return a.pipeline.get() < b.pipeline.get();
  });
  return items;
}

void set_flipped_viewport(gpu::CommandList& list, const ViewportRect& v) {
  // The viewport starts at its lower edge and has a negative height, which turns the y-up clip
  // space over. With y 100 and height 200 it starts at 300 and reaches up by 200, while the
  // scissor keeps its usual form, from 100 over 200 rows.
  list.set_viewport({static_cast<float>(v.x), static_cast<float>(v.y + v.height),
                     static_cast<float>(v.width), -static_cast<float>(v.height), 0.0f, 1.0f});
  list.set_scissor(
      {static_cast<std::int32_t>(v.x), static_cast<std::int32_t>(v.y), v.width, v.height});
}

// The first light with shadows on draws the map of this view's cascade.
gpu::GpuResult<void> draw_shadow_map(World& world, RenderContext& context, gpu::CommandList& list,
                                     const CameraEntry& cam, ViewUniform& uniform,
                                     ViewImages& images) {
  // Draws the shadow map for one 3D camera and enters its values into that camera's uniform. The
  // map is shared by the cameras, so it is drawn again for each one, right before the passes that
  // read it.
  const DirectionalLight* light = nullptr;
  const GlobalTransform* light_transform = nullptr;
  CascadeShadowConfig config;
  for (auto [l, t, c] : world.query<const DirectionalLight&, const GlobalTransform&,
                                    Opt<const CascadeShadowConfig&>>()) {
    if (!l.shadows_enabled) continue;
    light = &l;
    light_transform = &t;
    if (c != nullptr) config = *c;
    break;
  }
  if (light == nullptr) return {};
  // The cascade is fitted to this camera's view between the configured distances. A light without
  // its own CascadeShadowConfig uses the default one.
  const ShadowCascade cascade = fit_cascade(
      cam.view.clip_from_view, glm::inverse(cam.view.view_from_world), light_transform->matrix(),
      config.minimum_distance, config.maximum_distance, kShadowMapSize);
  uniform.shadow_clip_from_world = cascade.clip_from_world;
  // The depth bias is divided by the cascade's depth range to turn it into map depth: 0.02 over a
  // range of 100 becomes 0.0002. The normal bias is scaled by the world size of a texel, so it
  // grows as the map gets coarser.
  uniform.shadow = Vec4(1.0f, cascade.far_bound, light->shadow_depth_bias / cascade.depth_range,
                        light->shadow_normal_bias * cascade.texel_world);
  images.shadow = context.shadow_map;

  std::vector<Entity> casters;
  // Casters are taken from the whole world and not from the camera's visible entities, since
  // something outside the view can throw its shadow into it. An entity without InheritedVisibility
  // counts as visible.
  for (auto [e, visibility] : world.query<Entity, Opt<const InheritedVisibility&>, With<Mesh3d>,
                                          Without<NotShadowCaster>>()) {
    if (visibility == nullptr || visibility->visible) casters.push_back(e);
  }
  const std::vector<DrawItem> items = depth_items(world, context, DepthPass::Shadow, casters);
  // The pass is recorded even when nothing casts a shadow: its clear removes what the last camera
  // or frame left in the map. The value 0 is the far end of the reversed depth.
  list.begin_render_pass({"shadow map",
                          {},
                          gpu::DepthAttachment{context.shadow_map.get(), gpu::LoadOp::Clear,
                                               gpu::StoreOp::Store, 0.0f}});
  set_flipped_viewport(list, {0, 0, kShadowMapSize, kShadowMapSize});
  if (!items.empty()) {
    // A copy is changed so that the camera's own uniform keeps its matrices for the later passes.
    // The viewport becomes the map's full size for the same draw code.
    ViewUniform light_view = uniform;
    light_view.clip_from_world = cascade.clip_from_world;
    light_view.viewport = Vec4(0.0f, 0.0f, kShadowMapSize, kShadowMapSize);
    ViewImages none{context.no_shadow, context.no_ao, context.no_depth, context.no_normal};
    auto group = make_view_group(context, light_view, none);
    if (!group) return std::unexpected(group.error());
    if (auto drawn = draw_items(context, list, items, **group); !drawn) return drawn;
  }
  list.end_render_pass();
  return {};
}

gpu::GpuResult<std::shared_ptr<gpu::Image>> target_image(
    RenderContext& context, std::shared_ptr<gpu::Image>& slot, const TargetTextures& target,
    std::string_view label, gpu::Format format, gpu::ImageUsage usage, std::uint32_t levels = 1,
    std::uint32_t scale_down = 1) {
  // Made on first request and then returned as it is, without comparing sizes or formats. That is
  // enough because target_textures empties the slots when the target's size changes.
  if (slot == nullptr) {
    // The division rounds up so that an odd size is fully covered: a width of 1921 scaled down by
    // 2 gives 961.
    auto made = context.device->create_image(
        {std::string(label), (target.width + scale_down - 1) / scale_down,
         (target.height + scale_down - 1) / scale_down, levels, 1, format, usage});
    if (!made) return std::unexpected(made.error());
    slot = *made;
  }
  return slot;
}

// The occlusion passes' depth chain: its levels side by side in one image,
// level 0 of the target's size and levels 1 to 4 stacked to its right.
gpu::GpuResult<std::shared_ptr<gpu::Image>> depth_chain(RenderContext& context,
                                                        TargetTextures& target) {
  // Returns the image that the normal prepass fills at level 0 and the occlusion's depth pass
  // completes. Both ask for it here, and the first to do so makes it.
  if (target.depth_chain == nullptr) {
    std::uint32_t column = 0;
    for (std::uint32_t level = 1; level < kAoLevels; ++level) {
      column += std::max(target.height >> level, 1u);
    }
    using gpu::ImageUsage;
    // For a target of 1920 x 1080 the levels 1 to 4 are 540 + 270 + 135 + 67 = 1012 rows high
    // together and at most 960 wide, which gives an image of 2880 x 1080. For very low targets the
    // stacked column can be the taller part, hence the maximum.
    auto made = context.device->create_image(
        {"ao depth chain", target.width + std::max(target.width >> 1, 1u),
         std::max(target.height, column), 1, 1, gpu::Format::R32Float,
         ImageUsage::Storage | ImageUsage::Sampled | ImageUsage::ColourAttachment});
    if (!made) return std::unexpected(made.error());
    target.depth_chain = *made;
  }
  return target.depth_chain;
}

// The view's depth, and with NormalPrepass its normals, of the materials
// that take part. The normal prepass also draws its depths into level 0 of
// the depth chain.
gpu::GpuResult<void> draw_prepass(World& world, RenderContext& context, gpu::CommandList& list,
                                  const CameraEntry& cam, TargetTextures& target,
                                  ViewUniform& uniform, ViewImages& images) {
  // Runs when the camera asks for normals or for depth; normals bring the depth along. What it
  // made is announced in the uniform, passes.y for normals and passes.z for depth, and the later
  // steps go by these flags.
  const bool normals = world.has<NormalPrepass>(cam.entity);
  if (!normals && !world.has<DepthPrepass>(cam.entity)) return {};
  using gpu::ImageUsage;
  auto depth = target_image(context, target.prepass_depth, target, "prepass depth", kDepthFormat,
                            ImageUsage::DepthAttachment | ImageUsage::Sampled);
  if (!depth) return std::unexpected(depth.error());
  gpu::RenderPassDesc pass{
      "prepass",
      {},
      gpu::DepthAttachment{depth->get(), gpu::LoadOp::Clear, gpu::StoreOp::Store, 0.0f}};
  if (normals) {
    auto normal = target_image(context, target.prepass_normal, target, "prepass normals",
                               kNormalFormat, ImageUsage::ColourAttachment | ImageUsage::Sampled);
    if (!normal) return std::unexpected(normal.error());
    // The order of the attachments is the order of the fragment shader's outputs: normals first,
    // then the view depth for the chain.
    pass.colour.push_back({normal->get(), 0, gpu::LoadOp::Clear, gpu::StoreOp::Store});
    auto chain = depth_chain(context, target);
    if (!chain) return std::unexpected(chain.error());
    pass.colour.push_back({chain->get(), 0, gpu::LoadOp::Clear, gpu::StoreOp::Store});
    images.prepass_normal = *normal;
    uniform.passes.y = 1.0f;
  }
  images.prepass_depth = *depth;
  uniform.passes.z = 1.0f;

  // Without a VisibleEntities component the list stays empty. The pass then still clears its
  // images, so that later passes do not read an earlier frame's depths.
  std::span<const Entity> entities{};
  if (const VisibleEntities* visible = world.get<VisibleEntities>(cam.entity)) {
    entities = visible->get<Mesh3d>();
  }
  const std::vector<DrawItem> items =
      depth_items(world, context, normals ? DepthPass::DepthNormal : DepthPass::Depth, entities);
  list.begin_render_pass(pass);
  set_flipped_viewport(list, cam.view.viewport);
  if (!items.empty()) {
    ViewImages none{context.no_shadow, context.no_ao, context.no_depth, context.no_normal};
    auto group = make_view_group(context, uniform, none);
    if (!group) return std::unexpected(group.error());
    if (auto drawn = draw_items(context, list, items, **group); !drawn) return drawn;
  }
  list.end_render_pass();
  return {};
}

// The AO passes' uniform: the projection, the view's rotation, the
// viewport, the target's size, the radius and the thickness.
struct AoUniform {
  Mat4 clip_from_view;
  Mat4 view_from_world;
  Vec4 viewport;
  Vec4 params;
};

// A compute pipeline of the shader `key` over one bind group of `layout`.
gpu::GpuResult<std::shared_ptr<gpu::ComputePipeline>> make_compute_pipeline(
    RenderContext& context, std::string_view key,
    const std::shared_ptr<gpu::BindGroupLayout>& layout, std::uint32_t push_constants) {
  // The shader's bindings have to match `layout`, the pipeline's sole bind group. Nothing is
  // cached here; ao_pipeline and compute_pipeline keep the results.
  auto pipeline_layout =
      context.device->create_pipeline_layout({std::string(key), {layout}, push_constants});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto module = context.module(key);
  if (!module) return std::unexpected(module.error());
  return context.device->create_compute_pipeline(
      {std::string(key), *pipeline_layout, gpu::ShaderStage{*module}});
}

gpu::GpuResult<std::shared_ptr<gpu::ComputePipeline>> ao_pipeline(
    RenderContext& context, std::size_t index, std::string_view key,
    std::vector<gpu::BindGroupLayoutEntry> entries, std::uint32_t push_constants) {
  // Once a pipeline exists, the entries and the push constant size passed in are ignored; they
  // count on the first successful call for an index.
  if (context.ao_pipelines[index] != nullptr) return context.ao_pipelines[index];
  auto layout = context.device->create_bind_group_layout({std::string(key), std::move(entries)});
  if (!layout) return std::unexpected(layout.error());
  auto made = make_compute_pipeline(context, key, *layout, push_constants);
  if (!made) return std::unexpected(made.error());
  // Layout and pipeline are stored together after both have succeeded, so a caller that got a
  // pipeline can rely on ao_layouts at the same index to build its group.
  context.ao_layouts[index] = *layout;
  context.ao_pipelines[index] = *made;
  return *made;
}

// Ambient occlusion from the prepasses: the view-depth chain, the horizon
// search at half resolution and the denoise that brings it up to every
// pixel, into the target's occlusion texture.
gpu::GpuResult<void> ambient_occlusion(World& world, RenderContext& context, gpu::CommandList& list,
                                       const CameraEntry& cam, TargetTextures& target,
                                       ViewUniform& uniform, ViewImages& images) {
  const auto* settings = world.get<ScreenSpaceAmbientOcclusion>(cam.entity);
  // Needs the normals and the chain's level 0 from draw_prepass, for which passes.y stands. A
  // camera with the setting but without NormalPrepass is drawn without occlusion.
  if (settings == nullptr || uniform.passes.y == 0.0f) return {};
  using gpu::BindingKind;
  using gpu::ImageUsage;
  constexpr auto kCompute = gpu::ShaderStages::Compute;
  const ImageUsage storage = ImageUsage::Storage | ImageUsage::Sampled;
  auto made_chain = depth_chain(context, target);
  if (!made_chain) return std::unexpected(made_chain.error());
  const std::shared_ptr<gpu::Image>& chain = *made_chain;
  // The horizon search runs at half resolution; the denoise brings it up.
  auto raw =
      target_image(context, target.raw_ao, target, "ao raw", gpu::Format::R16Float, storage, 1, 2);
  if (!raw) return std::unexpected(raw.error());
  auto out = target_image(context, target.ao, target, "ao", gpu::Format::R16Float, storage);
  if (!out) return std::unexpected(out.error());

  gpu::Device& device = *context.device;
  const ViewportRect& v = cam.view.viewport;
  const AoUniform ao{
      cam.view.clip_from_view, cam.view.view_from_world, Vec4(v.x, v.y, v.width, v.height),
      Vec4(target.width, target.height, kAoRadius, settings->constant_object_thickness)};
  auto data = device.allocate_frame_data(sizeof(AoUniform));
  if (!data) return std::unexpected(data.error());
  std::memcpy(data->bytes.data(), &ao, sizeof(ao));
  const gpu::BufferBinding ao_buffer{data->buffer, data->offset, sizeof(AoUniform)};
  // Number of groups of 8 threads that cover n, rounded up: 960 needs 120 and 961 needs 121.
  auto groups = [](std::uint32_t n) { return (n + 7) / 8; };
  // Rounds up so that the last odd row or column is still covered: a width of 1081 at level 1
  // gives 541.
  auto level_size = [&](std::uint32_t size, std::uint32_t level) {
    return std::max((size + (1u << level) - 1) >> level, 1u);
  };
  auto storage_at = [](const std::shared_ptr<gpu::Image>& image, std::uint32_t mip) {
    return gpu::ImageBinding{image, mip};
  };

  // Levels 1 to 4 of the chain in one pass.
  static_assert(kAoLevels == 5);
  // The three dispatches build on one another: the chain is completed here, the search reads it
  // and writes the raw image, and the denoise reads both. They must stay in this order.
  auto depth_pass = ao_pipeline(
      context, 0, kAoDepth,
      {{0, BindingKind::ReadOnlyStorageBuffer, kCompute}, {1, BindingKind::StorageImage, kCompute}},
      0);
  if (!depth_pass) return std::unexpected(depth_pass.error());
  auto group = device.create_frame_bind_group(
      {"ao depth", context.ao_layouts[0], {{0, ao_buffer}, {1, storage_at(chain, 0)}}});
  if (!group) return std::unexpected(group.error());
  list.set_compute_pipeline(**depth_pass);
  list.set_bind_group(0, **group);
  // A group makes 16 x 16 texels of level 1.
  list.dispatch((level_size(v.width, 1) + 15) / 16, (level_size(v.height, 1) + 15) / 16);

  // The horizon search.
  auto main = ao_pipeline(context, 1, kAoMain,
                          {{0, BindingKind::ReadOnlyStorageBuffer, kCompute},
                           {1, BindingKind::SampledImage, kCompute},
                           {2, BindingKind::Sampler, kCompute},
                           {3, BindingKind::StorageImage, kCompute},
                           {4, BindingKind::StorageImage, kCompute}},
                          0);
  if (!main) return std::unexpected(main.error());
  group = device.create_frame_bind_group({"ao main",
                                          context.ao_layouts[1],
                                          {{0, ao_buffer},
                                           {1, gpu::ImageBinding{images.prepass_normal}},
                                           {2, context.nearest_sampler},
                                           {3, storage_at(chain, 0)},
                                           {4, storage_at(*raw, 0)}}});
  if (!group) return std::unexpected(group.error());
  list.set_compute_pipeline(**main);
  list.set_bind_group(0, **group);
  list.dispatch(groups(level_size(v.width, 1)), groups(level_size(v.height, 1)));

  // The denoise.
  auto denoise = ao_pipeline(context, 2, kAoDenoise,
                             {{0, BindingKind::ReadOnlyStorageBuffer, kCompute},
                              {1, BindingKind::StorageImage, kCompute},
                              {2, BindingKind::StorageImage, kCompute},
                              {3, BindingKind::StorageImage, kCompute}},
                             0);
  if (!denoise) return std::unexpected(denoise.error());
  group = device.create_frame_bind_group({"ao denoise",
                                          context.ao_layouts[2],
                                          {{0, ao_buffer},
                                           {1, storage_at(*raw, 0)},
                                           {2, storage_at(chain, 0)},
                                           {3, storage_at(*out, 0)}}});
  if (!group) return std::unexpected(group.error());
  list.set_compute_pipeline(**denoise);
  list.set_bind_group(0, **group);
  // A thread per 2 x 2 block of pixels.
  list.dispatch(groups(level_size(v.width, 1)), groups(level_size(v.height, 1)));

  // From here on the view group binds the real occlusion. The flag passes.x tells draw_camera to
  // choose pipelines that make use of it.
  images.ao = *out;
  uniform.passes.x = 1.0f;
  return {};
}

// The multisampled textures of a target for a sample count; none when the
// device cannot render the main or depth format with it.
gpu::GpuResult<TargetTextures::Multisampled*> multisampled(RenderContext& context,
                                                           TargetTextures& target,
                                                           std::uint32_t samples) {
  gpu::Device& device = *context.device;
  // Colour and depth have to share one sample count within a pass, so both formats must support
  // it. A null result is no error: draw_camera goes on single-sampled.
  if (samples <= 1 || !device.supports_sample_count(kMainTextureFormat, samples) ||
      !device.supports_sample_count(kDepthFormat, samples)) {
    return nullptr;
  }
  TargetTextures::Multisampled& ms = target.multisampled[samples];
  // The colour image is set together with the depth below, so a non-null one stands for a complete
  // pair. After a failure the entry is still empty and the next call tries again.
  if (ms.colour != nullptr) return &ms;
  auto colour =
      device.create_image({"multisampled main texture", target.width, target.height, 1, samples,
                           kMainTextureFormat, gpu::ImageUsage::ColourAttachment});
  if (!colour) return std::unexpected(colour.error());
  auto depth = device.create_image({"multisampled depth", target.width, target.height, 1, samples,
                                    kDepthFormat, gpu::ImageUsage::DepthAttachment});
  if (!depth) return std::unexpected(depth.error());
  // A fresh pair counts as not drawn into, so the next pass clears its samples instead of loading
  // undefined ones.
  ms = {*colour, *depth, false};
  return &ms;
}

// The hooks before a 2D camera's main pass, with the target's textures.
gpu::GpuResult<void> before_main_pass_2d(World& world, RenderContext& context,
                                         gpu::CommandList& list, const CameraEntry& cam,
                                         TargetTextures& target, TargetTextures::Multisampled* ms) {
  const RenderHooks* hooks = world.get_resource<RenderHooks>();
  if (hooks == nullptr || hooks->before_main_pass_2d.empty()) return {};
  // The hooks receive copies of the target's state. `current` is compared afterwards to find out
  // whether one of them moved the picture to the other main texture.
  ViewTarget view{kMainTextureFormat, ms != nullptr ? context.pass_samples : 1u,
                  ms != nullptr ? ms->colour : nullptr, target.main, target.current};
  for (const BeforeMainPass& hook : hooks->before_main_pass_2d) {
    if (auto done = hook(world, context, list, cam.entity, view); !done) return done;
  }
  if (view.current != target.current) {
    // The hook wrote the main texture: the multisampled one holds it now.
    target.current = view.current;
    target.initialised = true;
    if (ms != nullptr) ms->initialised = true;
  }
  return {};
}

// Adds a view's pending light onto its main texture: one bilinear tap per
// pixel, the main texture's alpha kept.
gpu::GpuResult<void> add_light(RenderContext& context, gpu::CommandList& list,
                               const std::shared_ptr<gpu::Image>& light, const gpu::Image& main) {
  constexpr gpu::BlendState kAdditive{
      {gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOp::Add},
      {gpu::BlendFactor::Zero, gpu::BlendFactor::One, gpu::BlendOp::Add}};
  // Built for one sample: the light goes onto the resolved main texture after the main pass, not
  // into the multisampled image.
  auto pipe = fullscreen_pipeline(context, kBloomAddFragment, context.fullscreen_layout,
                                  main.format(), false, "add light", 1, kAdditive);
  if (!pipe) return std::unexpected(pipe.error());
  auto sampler = context.device->sampler({});
  if (!sampler) return std::unexpected(sampler.error());
  auto group = pass_group(context, "add light", light, *sampler, {});
  if (!group) return std::unexpected(group.error());
  // The load operation has to be Load, since the blend adds to what is already in the texture.
  draw_full_screen(list, "add light", main, gpu::LoadOp::Load, **pipe, **group);
  return {};
}

// `first`: the camera is the first one drawn into the target this frame.
// `out`: for the last camera, where the frame goes; its last full-screen
// pass draws there instead of into the next main texture, and `delivered`
// tells that it did.
gpu::GpuResult<void> draw_camera(World& world, RenderContext& context, gpu::CommandList& list,
                                 const CameraEntry& cam, TargetTextures& target, bool first,
                                 const gpu::Image* out, bool& delivered) {
  // The depth passes draw single-sampled, without occlusion.
  context.pass_samples = 1;
  // Pipelines read both values while draws are queued. Resetting them first keeps the settings of
  // an earlier camera, whose drawing may have ended early with an error, out of this camera's
  // depth passes.
  context.pass_occlusion = false;
  const ViewportRect& v = cam.view.viewport;
  ViewUniform uniform{cam.view.clip_from_world, cam.view.view_from_world, cam.view.clip_from_view,
                      Vec4(cam.view.position, 1.0f), Vec4(v.x, v.y, v.width, v.height)};
  ViewImages images{context.no_shadow, context.no_ao, context.no_depth, context.no_normal};
  if (cam.camera->three_d) {
    if (auto drawn = draw_shadow_map(world, context, list, cam, uniform, images); !drawn) {
      return drawn;
    }
    if (auto drawn = draw_prepass(world, context, list, cam, target, uniform, images); !drawn) {
      return drawn;
    }
    if (auto done = ambient_occlusion(world, context, list, cam, target, uniform, images); !done) {
      return done;
    }
  }
  auto ms = multisampled(context, target, cam.camera->sample_count);
  if (!ms) return std::unexpected(ms.error());
  // Set before the hooks and queue functions below run, because the pipelines they pick must fit
  // the attachments of the main pass. An unsupported count falls back to 1.
  context.pass_samples = *ms != nullptr ? cam.camera->sample_count : 1u;
  context.pass_occlusion = uniform.passes.x > 0.5f;
  if (!cam.camera->three_d) {
    if (auto done = before_main_pass_2d(world, context, list, cam, target, *ms); !done) {
      return done;
    }
  }
  // Taken after the 2D hooks, which may have switched the current main texture.
  const gpu::Image& main = *target.main[target.current];
  const bool whole = v == ViewportRect{0, 0, target.width, target.height};
  // The frame's first camera and a camera over the whole target clear all
  // of it with the pass, so nothing of an earlier frame stays outside the
  // first camera's viewport; a later one over a part draws its clear colour
  // there. A multisampled pass draws over the samples and resolves them
  // into the main texture.
  std::vector<DrawItem> items;
  const VisibleEntities* visible = world.get<VisibleEntities>(cam.entity);
  const RenderHooks* hooks = world.get_resource<RenderHooks>();
  if (visible != nullptr && hooks != nullptr) {
    // The camera's kind decides both the list of entities and the hook that queues them; a
    // material type without a hook for that kind is passed over.
    const bool three_d = cam.camera->three_d;
    std::span<const Entity> entities = three_d ? visible->get<Mesh3d>() : visible->get<Mesh2d>();
    for (const MaterialHooks& hook : hooks->materials) {
      const QueueDraws& queue = three_d ? hook.queue : hook.queue_2d;
      if (queue) queue(world, context, cam.entity, cam.view, entities, items);
    }
  }
  if (!cam.camera->three_d && visible != nullptr) {
    if (auto queued = queue_sprites(world, context, cam.view, visible->get<Sprite>(), items);
        !queued)
      return queued;
  }
  // Opaque and masked draws are grouped by pipeline, as depth testing settles what is in front.
  // Transparent ones follow their sort key in ascending order, and equal keys fall back to the
  // entity's bits, so the order does not flicker between frames.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.phase != b.phase) return a.phase < b.phase;
    if (a.phase != RenderPhase::Transparent) return a.pipeline.get() < b.pipeline.get();
    if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
    return a.entity.to_bits() < b.entity.to_bits();
  });

  // Take two cameras with clear colours, one on each half of the target. The first clears the
  // whole of it as it begins the frame; the second covers just a part, so it fills its own half
  // with a draw and leaves the first one's picture alone.
  const bool clears_target = cam.camera->clear_colour && (whole || first);
  // A reference to the flag of the image that the pass really draws into, so that setting it below
  // marks the right one.
  bool& initialised = *ms != nullptr ? (*ms)->initialised : target.initialised;
  gpu::ColourAttachment colour{&main, 0, gpu::LoadOp::Load, gpu::StoreOp::Store};
  if (*ms != nullptr) {
    colour.image = (*ms)->colour.get();
    // The samples are resolved into the main texture at the end of the pass. The hooks and
    // full-screen passes that follow read that one and know nothing of multisampling.
    colour.resolve_target = &main;
  }
  // An image that was not drawn into yet has no contents to load, so it is cleared even for a
  // camera without a clear colour, to transparent black.
  if (clears_target || !initialised) {
    colour.load = gpu::LoadOp::Clear;
    colour.clear = clears_target ? *cam.camera->clear_colour : std::array<float, 4>{0, 0, 0, 0};
  }
  initialised = true;
  target.initialised = true;
  const bool clears_viewport = cam.camera->clear_colour && !clears_target;
  // A single-sampled pass that would neither clear nor draw leaves the
  // target as it is.
  const bool idle =
      items.empty() && *ms == nullptr && colour.load == gpu::LoadOp::Load && !clears_viewport;
  if (!idle) {
    // Depth starts afresh for each camera and is not stored: what an earlier camera drew does not
    // hide anything of a later one.
    const gpu::Image* depth = *ms != nullptr ? (*ms)->depth.get() : target.depth.get();
    list.begin_render_pass(
        {"camera",
         {colour},
         gpu::DepthAttachment{depth, gpu::LoadOp::Clear, gpu::StoreOp::DontCare, 0.0f}});
    // y-up clip space: the viewport's height is negative.
    set_flipped_viewport(list, v);
    if (clears_viewport) {
      // This is drawn inside the camera's pass, so its pipeline needs the depth format and the
      // sample count of that pass. The viewport and scissor set above confine it to the camera's
      // part.
      auto clear = fullscreen_pipeline(context, kClearFragment, nullptr, kMainTextureFormat, true,
                                       "clear viewport", context.pass_samples);
      if (!clear) return std::unexpected(clear.error());
      list.set_pipeline(**clear);
      const std::array<float, 4> rgba = *cam.camera->clear_colour;
      list.set_push_constants(std::span(reinterpret_cast<const std::uint8_t*>(rgba.data()), 16));
      list.draw(3);
    }
    if (!items.empty()) {
      auto view_group = make_view_group(context, uniform, images);
      if (!view_group) return std::unexpected(view_group.error());
      if (auto drawn = draw_items(context, list, items, **view_group); !drawn) return drawn;
    }
    list.end_render_pass();
  }
  // The steps after the main pass work on the resolved texture, and pipelines made from hooks must
  // be single-sampled again.
  context.pass_samples = 1;
  context.pass_occlusion = false;

  if (hooks == nullptr) return {};
  if (!hooks->after_main_pass.empty()) {
    // One ViewTarget goes through the hooks in turn, so a hook sees the switch of texture and the
    // light that an earlier one left.
    ViewTarget view{kMainTextureFormat, 1, nullptr, target.main, target.current};
    for (const BeforeMainPass& hook : hooks->after_main_pass) {
      if (auto done = hook(world, context, list, cam.entity, view); !done) return done;
    }
    target.current = view.current;
    // A hook that used up the light itself is expected to have reset the pointer; what is still
    // there gets added now. It goes onto the texture that is current after the last hook.
    if (view.light != nullptr) {
      if (auto added = add_light(context, list, view.light, *target.main[target.current]); !added) {
        return added;
      }
    }
  }
  // Full-screen passes: the current main texture into the next one.
  std::vector<std::pair<const FullscreenHooks*, std::pair<std::string, std::vector<std::uint8_t>>>>
      passes;
  // The passes are collected before any is drawn, because the loop below has to know which one
  // comes last. Hooks that return nothing for this camera drop out.
  for (const FullscreenHooks& hook : hooks->fullscreen) {
    if (auto pass = hook.pass(world, cam.entity)) passes.emplace_back(&hook, std::move(*pass));
  }
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const auto& [hook, pass] = passes[i];
    // A texture cannot be read and drawn into in the same pass, so source and destination swap
    // roles from pass to pass.
    const std::size_t next = 1 - target.current;
    // The frame's last pass draws straight into the output, when it is of
    // the target's size: the copy into it would change nothing.
    const bool last = out != nullptr && i + 1 == passes.size() && out->width() == target.width &&
                      out->height() == target.height && out->sample_count() == 1;
    const gpu::Image& destination = last ? *out : *target.main[next];
    // Made for the destination's format, which for the output can differ from that of the main
    // textures.
    auto pipe = fullscreen_pipeline(context, pass.first, context.fullscreen_layout,
                                    destination.format(), false, hook->label);
    if (!pipe) return std::unexpected(pipe.error());
    auto group = pass_group(context, hook->label, target.main[target.current],
                            context.nearest_sampler, pass.second);
    if (!group) return std::unexpected(group.error());
    draw_full_screen(list, hook->label, destination, gpu::LoadOp::DontCare, **pipe, **group);
    if (last) {
      // The picture now exists in the output and `current` still names the pass's input.
      // render_target leaves out its copy when it sees this flag.
      delivered = true;
    } else {
      target.current = next;
    }
  }
  return {};
}

gpu::GpuResult<void> copy_to(RenderContext& context, gpu::CommandList& list, TargetTextures& target,
                             const gpu::Image& out) {
  // Brings the finished main texture into the output when no full-screen pass has drawn there. The
  // pipeline follows the output's format, and nearest sampling takes over pixels unchanged when
  // the sizes agree.
  gpu::Device& device = *context.device;
  auto pipe = fullscreen_pipeline(context, kCopyFragment, context.copy_layout, out.format(), false,
                                  "copy to target");
  if (!pipe) return std::unexpected(pipe.error());
  auto group = device.create_frame_bind_group(
      {"copy",
       context.copy_layout,
       {{0, gpu::ImageBinding{target.main[target.current]}}, {1, context.nearest_sampler}}});
  if (!group) return std::unexpected(group.error());
  draw_full_screen(list, "copy to target", out, gpu::LoadOp::DontCare, **pipe, **group);
  return {};
}

// A 2D camera that neither clears nor has anything visible nor a
// full-screen pass, single-sampled: its pass would leave the target as it is.
bool blank_camera(World& world, const CameraEntry& cam) {
  if (cam.camera->three_d || cam.camera->clear_colour || cam.camera->sample_count > 1) return false;
  const VisibleEntities* visible = world.get<VisibleEntities>(cam.entity);
  if (visible != nullptr && !visible->empty()) return false;
  const RenderHooks* hooks = world.get_resource<RenderHooks>();
  if (hooks == nullptr) return true;
  // The hooks are asked just for whether they have a pass; the data they return is thrown away and
  // asked for again when the camera is drawn.
  return std::ranges::none_of(hooks->fullscreen, [&](const FullscreenHooks& hook) {
    return hook.pass(world, cam.entity).has_value();
  });
}

gpu::GpuResult<void> render_target(World& world, RenderContext& context,
                                   const std::vector<const CameraEntry*>& cameras, bool& acquired) {
  // Draws one target's cameras into a command list of its own. The list of cameras must not be
  // empty and its members must share the target; render_frame's grouping sees to both. Returning
  // early without an error means that there is nowhere to draw this frame.
  gpu::Device& device = *context.device;
  const RenderTarget& target = cameras.front()->camera->target;
  const auto key = target_key(world, target);
  const CameraView& first = cameras.front()->view;
  // The cameras share one target, so the size that the first one's view holds is taken for the
  // whole group.
  auto textures = target_textures(context, key, first.target_width, first.target_height);
  if (!textures) return std::unexpected(textures.error());

  // Where the frame goes.
  std::shared_ptr<gpu::Image> out;
  gpu::Swapchain* swapchain = nullptr;
  Entity window{};
  if (const auto* image = std::get_if<ImageTarget>(&target)) {
    out = image->image;
    if (image->asset) {
      const GpuImage* found = context.lookup(*image->asset);
      if (found == nullptr) return {};  // not made yet
      out = found->image;
    }
    if (out == nullptr) return {};
  } else {
    // The entity is taken from the key, where target_key has already replaced a null window by the
    // primary one.
    window = Entity{static_cast<std::uint32_t>(key.second),
                    static_cast<std::uint32_t>(std::uint64_t{key.second} >> 32)};
    WindowOutput& output = context.windows[key.second];
    SDL_Window* native = vulkan_window(world, window);
    if (native != nullptr) {
      // The swapchain is made when the window is first drawn to and kept in the context until
      // drop_closed_windows removes it.
      if (output.swapchain == nullptr) {
        auto made =
            device.create_swapchain(presentation::swapchain_desc(*world.get<Window>(window)));
        if (!made) return std::unexpected(made.error());
        output.swapchain = std::move(*made);
      }
      swapchain = output.swapchain.get();
      auto frame = swapchain->acquire();
      if (!frame) return std::unexpected(frame.error());
      // Set as soon as acquiring has succeeded, even if there is no image to draw to, because
      // render_frame must then not start another frame itself.
      acquired = true;
      if (!*frame) return {};  // minimised
      out = (*frame)->image;
    } else {
      // The image is made again when the window's size changes, so that it matches the main
      // textures and the last full-screen pass can draw straight into it.
      if (output.offscreen == nullptr || output.offscreen->width() != first.target_width ||
          output.offscreen->height() != first.target_height) {
        auto made = device.create_image(
            {"offscreen window", first.target_width, first.target_height, 1, 1,
             gpu::Format::Rgba8Srgb, gpu::ImageUsage::ColourAttachment | gpu::ImageUsage::Sampled});
        if (!made) return std::unexpected(made.error());
        output.offscreen = *made;
      }
      out = output.offscreen;
    }
  }

  // Cameras at the end that would draw nothing are left out, so that the
  // last one that draws can deliver the frame with its last pass.
  std::size_t drawn_cameras = cameras.size();
  while (drawn_cameras > 1 && blank_camera(world, *cameras[drawn_cameras - 1])) --drawn_cameras;

  auto list = device.begin_commands("frame");
  if (!list) return std::unexpected(list.error());
  bool delivered = false;
  for (std::size_t i = 0; i < drawn_cameras; ++i) {
    const CameraEntry* cam = cameras[i];
    // Just the last camera drawn gets the output. An earlier one has to leave its result in the
    // main texture, where the next camera goes on drawing.
    const gpu::Image* last = i + 1 == drawn_cameras ? out.get() : nullptr;
    if (auto drawn = draw_camera(world, context, **list, *cam, **textures, cam == cameras.front(),
                                 last, delivered);
        !drawn)
      return drawn;
  }
  if (!delivered) {
    if (auto copied = copy_to(context, **list, **textures, *out); !copied) return copied;
  }
  // Presenting takes over the command list, so the submission and the screenshots below concern
  // images and offscreen windows.
  if (swapchain != nullptr)
    return presentation::present(world, window, *swapchain, std::move(*list));
  auto submitted = device.submit(std::move(*list));
  if (!submitted) return std::unexpected(submitted.error());
  // The window is null for an image target, which has no screenshots to serve.
  if (window.is_null()) return {};
  // A window drawn offscreen: screenshots read its image.
  Screenshots* shots = world.get_resource_mut<Screenshots>();
  const bool primary = world.has<PrimaryWindow>(window);
  if (shots == nullptr || !shots->wanted(window, primary)) return {};
  auto callbacks = shots->take(window, primary);
  // Read after the submission, as the pixels are produced by those commands. The read is left out
  // unless someone asked for a picture.
  auto pixels = device.read_rgba8(*out);
  if (!pixels) return std::unexpected(pixels.error());
  shots->deliver(std::move(callbacks), std::move(*pixels));
  return {};
}

}  // namespace

// The frame's entry point, run as a system in kLast. It brings the GPU copies up to date, sorts
// and groups the cameras and draws target by target. Without a context, as when finish found no
// device, or with a lost device, it does nothing.
void render_frame(World& world) {
  auto* holder = world.get_resource_mut<std::shared_ptr<RenderContext>>();
  if (holder == nullptr || *holder == nullptr) return;
  RenderContext& context = **holder;
  if (context.device->lost()) return;
  context.world = &world;
  // Fetched again each frame, along with the mesh store below, so that the context does not hold
  // on to pointers from an earlier state of the world.
  context.library = world.get_resource<gpu::ShaderLibrary>();
  context.meshes_store = world.get_resource<MeshStore>();
  // The uploads come before the cameras because queueing looks up images and mesh layouts. An
  // image that arrives now can be used in this same frame.
  upload_images(world, context);
  rewrite_changed_meshes(world, context);
  drop_closed_windows(world, context);

  std::vector<CameraEntry> cameras;
  for (auto [e, cam, view, v] :
       world.query<Entity, const Camera&, const CameraView&, const View&>()) {
    // A camera takes part when it and its View are both active and its viewport has an area.
    // camera::update marks a camera with an unresolvable target as inactive, so such ones end
    // here.
    if (!cam.active || !v.active || view.viewport.width == 0 || view.viewport.height == 0) continue;
    cameras.push_back({cam.order, e, &cam, view});
  }
  // Lower orders are drawn first and end up below. Cameras of the same order keep the sequence in
  // which the query gave them.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const CameraEntry& a, const CameraEntry& b) { return a.order < b.order; });
  // Cameras by target, in the order of each target's first camera.
  std::vector<std::pair<std::pair<int, std::uintptr_t>, std::vector<const CameraEntry*>>> groups;
  for (const CameraEntry& cam : cameras) {
    auto key = target_key(world, cam.camera->target);
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (it == groups.end()) {
      groups.push_back({key, {}});
      it = std::prev(groups.end());
    }
    // The groups keep pointers into `cameras`, which must not grow any more from here on.
    it->second.push_back(&cam);
  }
  bool acquired = false;
  for (const auto& [key, group] : groups) {
    // An error ends the work on its own target; the remaining targets are still drawn. The warning
    // appears once per text.
    if (auto done = render_target(world, context, group, acquired); !done) {
      warn_once(context, done.error().display());
    }
  }
  // Acquiring a swapchain image starts the device's next frame itself.
  if (!acquired) {
    if (auto next = context.device->next_frame(); !next) warn_once(context, next.error().display());
  }
}

// Gives other code the context, or null when the renderer has not been set up. The shader library
// is refreshed because this can be called before the first frame has set it.
RenderContext* context(World& world) {
  auto* holder = world.get_resource_mut<std::shared_ptr<RenderContext>>();
  if (holder == nullptr || *holder == nullptr) return nullptr;
  (*holder)->library = world.get_resource<gpu::ShaderLibrary>();
  return holder->get();
}

// Gives a pipeline that copies an image over the whole target. It has to be used with a bind group
// of blit_layout, and the sample count must be that of the pass it is drawn in.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> blit_pipeline(RenderContext& context,
                                                                     gpu::Format format,
                                                                     std::uint32_t samples) {
  return fullscreen_pipeline(context, kCopyFragment, context.copy_layout, format, false, "blit",
                             samples);
}

const std::shared_ptr<gpu::BindGroupLayout>& blit_layout(RenderContext& context) {
  return context.copy_layout;
}

const std::shared_ptr<gpu::Sampler>& blit_sampler(RenderContext& context) {
  return context.nearest_sampler;
}

// The first form uses the standard layout of image, sampler and uniform, for which pass_group
// makes the group. All three forms are for single-sampled passes.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pass_pipeline(
    RenderContext& context, std::string_view fragment, gpu::Format format,
    std::optional<gpu::BlendState> blend, std::string_view label) {
  return fullscreen_pipeline(context, fragment, context.fullscreen_layout, format, false, label, 1,
                             blend);
}

gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pass_pipeline(
    RenderContext& context, std::string_view fragment,
    const std::shared_ptr<gpu::BindGroupLayout>& layout, gpu::Format format,
    std::optional<gpu::BlendState> blend, std::string_view label) {
  return fullscreen_pipeline(context, fragment, layout, format, false, label, 1, blend);
}

// This form is for passes with a depth attachment; `depth` says how the full-screen triangle is
// compared and whether it writes. It does not blend.
gpu::GpuResult<std::shared_ptr<gpu::GraphicsPipeline>> pass_pipeline(
    RenderContext& context, std::string_view fragment,
    const std::shared_ptr<gpu::BindGroupLayout>& layout, gpu::Format format, PassDepth depth,
    std::string_view label) {
  return fullscreen_pipeline(context, fragment, layout, format, true, label, 1, std::nullopt,
                             depth);
}

const std::shared_ptr<gpu::BindGroupLayout>& pass_layout(RenderContext& context) {
  return context.fullscreen_layout;
}

gpu::GpuResult<std::shared_ptr<gpu::ComputePipeline>> compute_pipeline(
    RenderContext& context, std::string_view key,
    const std::shared_ptr<gpu::BindGroupLayout>& layout) {
  // The cache goes by the shader key alone. A key must therefore be used with one and the same
  // layout, since a later call gets the pipeline made for the first.
  if (auto it = context.compute_pipelines.find(key); it != context.compute_pipelines.end()) {
    return it->second;
  }
  auto made = make_compute_pipeline(context, key, layout, 0);
  if (!made) return std::unexpected(made.error());
  context.compute_pipelines.emplace(std::string(key), *made);
  return *made;
}

gpu::GpuResult<std::shared_ptr<gpu::BindGroup>> pass_group(RenderContext& context,
                                                           std::string_view label,
                                                           std::shared_ptr<gpu::Image> source,
                                                           std::shared_ptr<gpu::Sampler> sampler,
                                                           std::span<const std::uint8_t> uniform) {
  gpu::Device& device = *context.device;
  // At least 16 bytes and a multiple of 16, so that the buffer binding exists even for a pass
  // without values: 0 bytes become 16 and 20 become 32.
  auto data = device.allocate_frame_data(align_up(std::max<std::size_t>(uniform.size(), 16), 16));
  if (!data) return std::unexpected(data.error());
  if (!uniform.empty()) std::memcpy(data->bytes.data(), uniform.data(), uniform.size());
  return device.create_frame_bind_group(
      {std::string(label),
       context.fullscreen_layout,
       {{0, gpu::ImageBinding{std::move(source)}},
        {1, std::move(sampler)},
        {2, gpu::BufferBinding{data->buffer, data->offset, data->bytes.size()}}}});
}

}  // namespace render

namespace render {
namespace {

// Mesh entities that are culled get the bounds of their mesh: once, and
// again when the mesh is named in RenderAssetChanges.
template <class MeshC>
void mesh_bounds(World& world, std::vector<std::pair<Entity, Aabb>>& out) {
  // Gathers the bounds for one kind of mesh component and leaves the inserting to compute_bounds.
  // Entities marked NoFrustumCulling are left out, as they need none.
  const MeshStore* store = world.get_resource<MeshStore>();
  const RenderAssetChanges* changes = world.get_resource<RenderAssetChanges>();
  if (store == nullptr) return;
  for (auto [e, mesh, aabb] :
       world.query<Entity, const MeshC&, Opt<const Aabb&>, Without<NoFrustumCulling>>()) {
    const bool changed = changes != nullptr &&
                         std::find(changes->meshes.begin(), changes->meshes.end(), mesh.mesh) !=
                             changes->meshes.end();
    // Bounds that exist are kept unless the mesh was reported as changed, so in a frame without
    // changes the work stops here for most entities.
    if (aabb != nullptr && !changed) continue;
    const MeshAsset* asset = store->get(mesh.mesh);
    // While the asset or its bounds are missing, the entity stays without an Aabb, and so it is
    // looked at again in the next frame.
    if (asset == nullptr || !asset->bounds()) continue;
    const Vec3 lo(asset->bounds()->min[0], asset->bounds()->min[1], asset->bounds()->min[2]);
    const Vec3 hi(asset->bounds()->max[0], asset->bounds()->max[1], asset->bounds()->max[2]);
    // Stored as centre and half extents: a mesh from (-1, 0, 0) to (3, 2, 0) gives the centre (1,
    // 1, 0) and the half extents (2, 1, 0).
    out.push_back({e, Aabb{(lo + hi) * 0.5f, (hi - lo) * 0.5f}});
  }
}

}  // namespace

void compute_bounds(World& world) {
  // The boxes are collected first and inserted after both queries have finished, since adding a
  // component during a query would change what is being iterated.
  std::vector<std::pair<Entity, Aabb>> bounds;
  mesh_bounds<Mesh3d>(world, bounds);
  mesh_bounds<Mesh2d>(world, bounds);
  for (auto& [e, aabb] : bounds) world.insert(e, aabb);
}

}  // namespace render

MeshAsset rectangle_mesh(float width, float height) {
  // The rectangle is centred on the origin, so scaling it in queue_sprites keeps a sprite's centre
  // in place.
  const float x = width / 2.0f;
  const float y = height / 2.0f;
  MeshAsset mesh;
  mesh.set_positions(
      std::vector<std::array<float, 3>>{{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}});
  mesh.normals = std::vector<std::array<float, 3>>(4, {0, 0, 1});
  // v runs downwards while y runs upwards: the lower left corner gets (0, 1), which shows an image
  // with its first row at the top.
  mesh.uv0 = std::vector<std::array<float, 2>>{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  // Both triangles run counter-clockwise seen from +z, in line with the front face of
  // default_state and the normals above.
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

void ContrastAdaptiveSharpeningPlugin::build(App& app) {
  // The hook is asked per camera and returns the shader's key with its uniform bytes, or nothing
  // when the camera lacks the component or has it switched off. Its place in the list decides when
  // it runs among the full-screen passes.
  app.world().init_resource<render::RenderHooks>().fullscreen.push_back(
      {"contrast_adaptive_sharpening",
       [](World& world,
          Entity camera) -> std::optional<std::pair<std::string, std::vector<std::uint8_t>>> {
         const auto* cas = world.get<ContrastAdaptiveSharpening>(camera);
         if (cas == nullptr || !cas->enabled) return std::nullopt;
         // The strength goes into the first of four floats, so the block has the 16 bytes that
         // pass_group hands out as its minimum.
         const std::array<float, 4> params{cas->sharpening_strength, 0.0f, 0.0f, 0.0f};
         std::vector<std::uint8_t> bytes(sizeof(params));
         std::memcpy(bytes.data(), params.data(), bytes.size());
         return std::pair{std::string(render::kCasFragment), std::move(bytes)};
       }});
}

void RenderPlugin::build(App& app) {
  // Cameras need transforms and visibility.
  if (!app.has_plugin<TransformPlugin>()) app.add_plugin(TransformPlugin());
  // Added when missing, since the systems registered below are ordered against theirs.
  if (!app.has_plugin<VisibilityPlugin>()) app.add_plugin(VisibilityPlugin());
  CameraPlugin().build(app);
  World& world = app.world();
  world.init_resource<MeshStore>();
  world.init_resource<ImageStore>();
  world.init_resource<RenderAssetChanges>();
  world.init_resource<render::RenderHooks>();
  // The engine's shaders have to be in the library before a pipeline is asked for, as module()
  // looks them up by their embedded keys.
  world.init_resource<gpu::ShaderLibrary>().add(render::engine_shaders());
  // Bounds must exist before visibility is checked, so that a newly spawned mesh can be culled in
  // its first frame. This also has to precede render, which clears the list of changed meshes.
  app.add_systems(Stage::kPostUpdate,
                  system([](World& w) { render::compute_bounds(w); }, "compute_mesh_bounds")
                      .before(kCheckVisibility));
  auto draw = system([](World& w) { render::render_frame(w); }, "render").in_set(kRender);
  if (app.has_plugin<WindowPlugin>()) {
    // Drawing comes before the window update, so that drop_closed_windows can release a swapchain
    // while its native window still exists.
    app.add_systems(Stage::kLast, std::move(draw).before(kWindowUpdate));
  } else {
    // Without the window plug-in: screenshots of offscreen windows.
    world.init_resource<Screenshots>();
    app.add_systems(Stage::kFirst, system([](World& w) { Screenshots::run_delivered(w); },
                                          "run_screenshot_callbacks"));
    app.add_systems(Stage::kLast, std::move(draw));
  }
}

// Makes the GPU side once the plug-ins are built and any primary window can be found. The context
// enters the world at the very end, so it is either complete or absent.
void RenderPlugin::finish(App& app) {
  World& world = app.world();
  // A device that is already in the world is used as it is. Otherwise one is made with the primary
  // window as a hint, or without a window when there is none that Vulkan can present to.
  if (!world.has_resource<gpu::GpuDevice>()) {
    gpu::DeviceDesc desc = device;
    Entity primary = render::primary_window(world);
    if (!primary.is_null()) {
      desc.window = render::vulkan_window(world, primary);
      desc.frames_in_flight = presentation::frames_in_flight(*world.get<Window>(primary));
    }
    auto made = gpu::insert_gpu_device(app, desc);
    if (!made) {
      // Without a device the application goes on running. No context is inserted, and render_frame
      // returns at once for want of it.
      world.warn(fmt::format("renderer: no GPU device: {}", made.error().display()));
      return;
    }
  }
  auto context = std::make_shared<render::RenderContext>();
  context->device = world.resource<gpu::GpuDevice>().device;
  gpu::Device& dev = *context->device;
  auto must = [&](auto result) {
    ZEF_ASSERT(result.has_value(),
               fmt::format("renderer: setting up failed: {}", result.error().display()));
    return std::move(*result);
  };
  using gpu::BindingKind;
  using gpu::ShaderStages;
  // The vertex stage reads just the uniform; the images and samplers are for the fragment stage.
  // The order is repeated in make_view_group, and the two must be changed together.
  context->view_layout = must(dev.create_bind_group_layout(
      {"view",
       {{0, BindingKind::ReadOnlyStorageBuffer, ShaderStages::Vertex | ShaderStages::Fragment},
        {1, BindingKind::SampledImage, ShaderStages::Fragment},
        {2, BindingKind::Sampler, ShaderStages::Fragment},
        {3, BindingKind::SampledImage, ShaderStages::Fragment},
        {4, BindingKind::SampledImage, ShaderStages::Fragment},
        {5, BindingKind::SampledImage, ShaderStages::Fragment},
        {6, BindingKind::Sampler, ShaderStages::Fragment}}}));
  // A dynamic uniform buffer lets draw_items bind a single group and shift it by an offset from
  // draw to draw.
  context->draw_layout = must(dev.create_bind_group_layout(
      {"draw", {{0, BindingKind::DynamicUniformBuffer, ShaderStages::Vertex}}}));
  // Filled by pass_group, which binds the source image, its sampler and the uniform block in this
  // order.
  context->fullscreen_layout = must(dev.create_bind_group_layout(
      {"full-screen",
       {{0, BindingKind::SampledImage, ShaderStages::Fragment},
        {1, BindingKind::Sampler, ShaderStages::Fragment},
        {2, BindingKind::ReadOnlyStorageBuffer, ShaderStages::Fragment}}}));
  context->sprite_layout =
      must(dev.create_bind_group_layout({"sprite",
                                         {{0, BindingKind::UniformBuffer, ShaderStages::Fragment},
                                          {1, BindingKind::SampledImage, ShaderStages::Fragment},
                                          {2, BindingKind::Sampler, ShaderStages::Fragment}}}));
  context->copy_layout =
      must(dev.create_bind_group_layout({"copy",
                                         {{0, BindingKind::SampledImage, ShaderStages::Fragment},
                                          {1, BindingKind::Sampler, ShaderStages::Fragment}}}));
  std::vector<float> defaults(render::kDefaults.begin(), render::kDefaults.end());
  context->defaults =
      must(dev.create_buffer({"default attributes", defaults.size() * 4, gpu::BufferUsage::Vertex},
                             render::bytes_of(defaults)));
  context->white = must(
      dev.create_image({"white", 1, 1, 1, 1, gpu::Format::Rgba8Unorm, gpu::ImageUsage::Sampled}));
  const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
  auto written = dev.write_image(*context->white, 0, white);
  ZEF_ASSERT(written.has_value(), "renderer: the white image could not be written");
  context->default_sampler = must(dev.sampler({}));
  // Takes texels as they are, without mixing neighbours. The copies and full-screen passes read
  // with it, as do the bindings for depth and normals.
  gpu::SamplerDesc nearest;
  nearest.mag_filter = gpu::Filter::Nearest;
  nearest.min_filter = gpu::Filter::Nearest;
  context->nearest_sampler = must(dev.sampler(nearest));
  // The comparison suits the reversed depth: a point at 0.6 behind a stored caster at 0.8 fails,
  // one at 0.8 or more passes, and where the map holds the cleared 0 the test succeeds.
  gpu::SamplerDesc compare = nearest;
  compare.compare = gpu::CompareOp::GreaterEqual;
  context->shadow_sampler = must(dev.sampler(compare));
  using gpu::ImageUsage;
  const ImageUsage depth_use = ImageUsage::DepthAttachment | ImageUsage::Sampled;
  context->shadow_map = must(dev.create_image(
      {"shadow map", kShadowMapSize, kShadowMapSize, 1, 1, kDepthFormat, depth_use}));
  context->no_shadow =
      must(dev.create_image({"no shadow map", 1, 1, 1, 1, kDepthFormat, depth_use}));
  context->no_depth = must(dev.create_image({"no prepass", 1, 1, 1, 1, kDepthFormat, depth_use}));
  context->no_ao = must(
      dev.create_image({"no occlusion", 1, 1, 1, 1, gpu::Format::R8Unorm, ImageUsage::Sampled}));
  context->no_normal = must(
      dev.create_image({"no normals", 1, 1, 1, 1, gpu::Format::Rgba8Unorm, ImageUsage::Sampled}));
  const std::array<std::uint8_t, 1> lit{255};
  const std::array<std::uint8_t, 4> none{0, 0, 0, 0};
  ZEF_ASSERT(dev.write_image(*context->no_ao, 0, lit).has_value() &&
                 dev.write_image(*context->no_normal, 0, none).has_value(),
             "renderer: the stand-in images could not be written");
  // Kept as a main-thread resource because drawing deals with SDL windows and their swapchains.
  world.insert_main_thread_resource(std::move(context));
}

}  // namespace zef::engine
