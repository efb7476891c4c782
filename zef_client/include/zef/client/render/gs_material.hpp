// The console-style material: the one material of all 3D geometry.
//
// A material holds its uniform data (`GsParams`), the shared point-light
// buffer, up to three textures, an alpha mode and eleven pipeline flags
// (`GsMaterialKey`); materials with equal keys share pipelines. The pure
// functions below give the material's phase, sort bias and, from the key,
// the alpha mode and the pass, the pipeline state and shader defines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/engine/assets.hpp"
#include "zef/engine/gpu/pipeline.hpp"
#include "zef/engine/gpu/resources.hpp"

namespace zef::client::render {

using Vec4 = std::array<float, 4>;

enum class AlphaModeKind : std::uint8_t {
  Opaque,
  Mask,
  Blend,
  Premultiplied,
  AlphaToCoverage,
  Add,
  Multiply,
};

struct AlphaMode {
  AlphaModeKind kind = AlphaModeKind::Opaque;
  float cutoff = 0.5f;  // Mask only
  bool operator==(const AlphaMode&) const = default;
};

// The uniform of binding 0: ten vectors, one after the other.
struct GsParams {
  Vec4 tint{};
  Vec4 options{};
  Vec4 light_dir{};
  Vec4 light{};
  Vec4 scale{};
  Vec4 extra{};
  Vec4 uv_xform{};
  Vec4 chrome_u{};
  Vec4 chrome_v{};
  Vec4 depth{};
  bool operator==(const GsParams&) const = default;
};
static_assert(sizeof(GsParams) == 160);
static_assert(offsetof(GsParams, depth) == 144);

// The pipeline key, one byte per flag in this order.
struct GsMaterialKey {
  bool additive = false;
  bool no_depth_write = false;
  bool depth_always = false;
  bool multiply = false;
  bool fixed_alpha = false;
  bool lightmap_pass = false;
  bool depth_only = false;
  bool sort_nearer = false;
  bool sort_first = false;
  bool cull_back = false;
  bool depth_mod = false;
  bool operator==(const GsMaterialKey&) const = default;
};
static_assert(sizeof(GsMaterialKey) == 11);

struct GsMaterial {
  GsParams params{};
  std::shared_ptr<engine::gpu::Buffer> lights{};
  std::optional<engine::ImageHandle> base_texture{};
  std::optional<engine::ImageHandle> lightmap_texture{};
  std::optional<engine::ImageHandle> overlay_texture{};
  AlphaMode alpha_mode{};
  GsMaterialKey key{};
  bool lit = false;
  bool operator==(const GsMaterial&) const = default;

  // Tint = the sRGB colour and alpha; everything else zero or off; the
  // light buffer given.
  static GsMaterial create(const Vec4& srgba, AlphaMode alpha_mode,
                           std::shared_ptr<engine::gpu::Buffer> lights);
};

// None without a lightmap; else a Blend copy drawn as the lightmap pass.
std::optional<GsMaterial> lightmap_pass_variant(const GsMaterial& base);
// A copy adjusted by a console model node's draw flags.
GsMaterial with_node_flags(const GsMaterial& base, std::uint32_t flags);
// 0 for zmod 0, else 1 + zmod * -2048 / 16777470 in f32.
float zmod_depth_factor(std::int16_t zmod);
GsMaterial with_zmod(const GsMaterial& base, std::int16_t zmod);

enum class Phase : std::uint8_t { Opaque, AlphaMask, Transparent };
Phase phase_of(AlphaMode mode);
float sort_bias(const GsMaterialKey& key);

enum class GsPass : std::uint8_t { Main, CameraPrepass, DirectionalShadow };

// The engine's state for the alpha mode before specialisation: colour target
// `colour_format` (none when Undefined) and depth `depth_format`.
engine::gpu::RenderState default_render_state(AlphaMode mode, GsPass pass,
                                              engine::gpu::Format colour_format,
                                              engine::gpu::Format depth_format);

struct GsPipeline {
  engine::gpu::RenderState state{};
  std::vector<std::string> defines{};
};

// The cull mode of a material: none unless cull_back; then `cull_face`
// (the value of ZEF_CULL_FACE) "front" culls front faces, "none" nothing,
// anything else back faces.
engine::gpu::CullMode cull_mode(const GsMaterialKey& key,
                                std::optional<std::string_view> cull_face);
// Reads ZEF_CULL_FACE at every call.
std::optional<std::string> cull_face_switch();

// Specialises `base` for the key. `may_discard`: the engine's key bit of
// alpha-mask materials.
GsPipeline specialise(const engine::gpu::RenderState& base, const GsMaterialKey& key,
                      AlphaMode mode, GsPass pass, bool may_discard,
                      std::optional<std::string_view> cull_face);

}  // namespace zef::client::render
