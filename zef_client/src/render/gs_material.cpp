/*
 * Derives variants of a material and works out the GPU state that each one draws with. The variant
 * functions return altered copies and leave their base as it was. For drawing,
 * default_render_state gives the state that the alpha mode and pass imply, and specialise then
 * overrides its blending, depth and culling from the material's key and collects shader defines.
 * The usual depth test is GreaterEqual, so larger depth values win.
 */
#include "zef/client/render/gs_material.hpp"

#include <cstdlib>

#include "zef/client/render/point_lights.hpp"

namespace zef::client::render {

namespace gpu = engine::gpu;

// The lights buffer is shared, not copied. It must be set before the material's bind group is
// made, which asserts that it is not null.
GsMaterial GsMaterial::create(const Vec4& srgba, AlphaMode alpha_mode,
                              std::shared_ptr<gpu::Buffer> lights) {
  GsMaterial material;
  material.params.tint = srgba;
  material.lights = std::move(lights);
  material.alpha_mode = alpha_mode;
  return material;
}

std::optional<GsMaterial> lightmap_pass_variant(const GsMaterial& base) {
  if (!base.lightmap_texture) return std::nullopt;
  GsMaterial variant = base;
  // Blend puts the copy in the transparent phase. The actual blending is replaced in specialise,
  // where lightmap_pass selects a multiply.
  variant.alpha_mode = AlphaMode{AlphaModeKind::Blend};
  variant.key.additive = false;
  variant.key.lightmap_pass = true;
  return variant;
}

GsMaterial with_node_flags(const GsMaterial& base, std::uint32_t flags) {
  GsMaterial m = base;
  // This comes first because the tests below look at whether a lightmap is left. Flag 0x4000
  // therefore also makes the material unlit, whereas 0x1000 does so only if it had no lightmap to
  // begin with.
  if ((flags & 0x4000u) != 0) {
    m.lightmap_texture.reset();
    m.params.options[1] = 0.0f;
  }
  const bool no_lightmap = !m.lightmap_texture.has_value();
  if ((flags & 0x5000u) != 0 && no_lightmap) {
    m.params.light_dir[3] = 0.0f;
    m.lit = false;
  }
  const bool bit7 = (flags & 0x80u) != 0;
  // The key starts afresh, so bits set earlier are lost. Call with_zmod after this function, or
  // its depth_mod bit disappears.
  m.key = GsMaterialKey{};
  m.key.additive = (flags & 0x800000u) != 0 && no_lightmap;
  m.key.no_depth_write = bit7;
  m.key.depth_always = (flags & 0x40u) != 0;
  m.key.cull_back = true;
  if (m.key.additive) {
    m.alpha_mode = AlphaMode{AlphaModeKind::Add};
  } else if (bit7 && base.alpha_mode.kind == AlphaModeKind::Opaque) {
    // Only opaque materials are moved to blending; a masked one keeps its mode.
    m.alpha_mode = AlphaMode{AlphaModeKind::Blend};
  }
  return m;
}

// A zmod of 100 gives 1 - 204800 / 16777470, about 0.9878, and -100 gives about 1.0122. Zero
// returns 0 rather than 1; with_zmod leaves depth_mod off in that case.
float zmod_depth_factor(std::int16_t zmod) {
  if (zmod == 0) return 0.0f;
  const float product = static_cast<float>(zmod) * -2048.0f;
  const float quotient = product / 16777470.0f;
  return 1.0f + quotient;
}

GsMaterial with_zmod(const GsMaterial& base, std::int16_t zmod) {
  GsMaterial m = base;
  m.params.depth[0] = zmod_depth_factor(zmod);
  m.key.depth_mod = zmod != 0;
  return m;
}

Phase phase_of(AlphaMode mode) {
  switch (mode.kind) {
    case AlphaModeKind::Opaque:
    case AlphaModeKind::AlphaToCoverage:
      return Phase::Opaque;
    case AlphaModeKind::Mask:
      return Phase::AlphaMask;
    default:
      return Phase::Transparent;
  }
}

// The first matching bit decides, so a key with both depth_only and lightmap_pass gets -1000. The
// small 0.001 keeps a lightmap pass apart from a plain material at 0.
float sort_bias(const GsMaterialKey& key) {
  if (key.sort_first) return -2000.0f;
  if (key.depth_only) return -1000.0f;
  if (key.sort_nearer) return 1.0f;
  if (key.lightmap_pass) return 0.001f;
  return 0.0f;
}

namespace {

// Zero times the source plus one times the destination: the target's alpha stays as it was.
constexpr gpu::BlendComponent kKeepAlpha{gpu::BlendFactor::Zero, gpu::BlendFactor::One,
                                         gpu::BlendOp::Add};

// No value means that the colour is written without blending, as for opaque, masked and
// alpha-to-coverage materials.
std::optional<gpu::BlendState> engine_blend(AlphaModeKind kind) {
  using F = gpu::BlendFactor;
  switch (kind) {
    case AlphaModeKind::Blend:
      return gpu::kAlphaBlending;
    case AlphaModeKind::Premultiplied:
      return gpu::BlendState{{F::One, F::OneMinusSrcAlpha, gpu::BlendOp::Add},
                             {F::One, F::OneMinusSrcAlpha, gpu::BlendOp::Add}};
    case AlphaModeKind::Add:
      return gpu::BlendState{{F::One, F::One, gpu::BlendOp::Add}, kKeepAlpha};
    case AlphaModeKind::Multiply:
      return gpu::BlendState{{F::Dst, F::OneMinusSrcAlpha, gpu::BlendOp::Add}, kKeepAlpha};
    default:
      return std::nullopt;
  }
}

}  // namespace

gpu::RenderState default_render_state(AlphaMode mode, GsPass pass, gpu::Format colour_format,
                                      gpu::Format depth_format) {
  gpu::RenderState state;
  // An undefined colour format leaves the target list empty, which makes a depth-only pipeline.
  if (colour_format != gpu::Format::Undefined) {
    gpu::ColourTarget target;
    target.format = colour_format;
    if (pass == GsPass::Main) target.blend = engine_blend(mode.kind);
    state.colour_targets.push_back(target);
  }
  state.depth_format = depth_format;
  // Only transparent materials in the main pass start without depth writes; specialise may still
  // change that.
  state.depth_write = pass != GsPass::Main || phase_of(mode) != Phase::Transparent;
  state.depth_compare = gpu::CompareOp::GreaterEqual;
  state.alpha_to_coverage = pass == GsPass::Main && mode.kind == AlphaModeKind::AlphaToCoverage;
  return state;
}

// The override applies only to materials that cull at all. Text other than "front" or "none" means
// back-face culling.
gpu::CullMode cull_mode(const GsMaterialKey& key, std::optional<std::string_view> cull_face) {
  if (!key.cull_back) return gpu::CullMode::None;
  if (cull_face == "front") return gpu::CullMode::Front;
  if (cull_face == "none") return gpu::CullMode::None;
  return gpu::CullMode::Back;
}

std::optional<std::string> cull_face_switch() {
  const char* value = std::getenv("ZEF_CULL_FACE");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

GsPipeline specialise(const gpu::RenderState& base, const GsMaterialKey& key, AlphaMode mode,
                      GsPass pass, bool may_discard, std::optional<std::string_view> cull_face) {
  GsPipeline out{base, {}};
  gpu::RenderState& s = out.state;
  const bool has_depth = s.depth_format != gpu::Format::Undefined;
  const bool has_target = !s.colour_targets.empty();

  if (pass != GsPass::Main) {
    out.defines.emplace_back("PREPASS_PIPELINE");
    if (pass == GsPass::DirectionalShadow) {
      // Shadows are cast by both faces, and the early return means that the key's depth bits have
      // no effect on them.
      s.cull = gpu::CullMode::None;
      return out;
    }
    s.cull = cull_mode(key, cull_face);
    // These parts must not fill the depth buffer ahead of the main pass. gs_depth_pipeline reads
    // the cleared depth_write as a sign to leave the part out altogether.
    if (key.no_depth_write || key.depth_always || key.lightmap_pass || key.depth_only ||
        may_discard) {
      if (has_depth) s.depth_write = false;
      for (gpu::ColourTarget& target : s.colour_targets) {
        target.write_mask = gpu::ColourWrite::None;
      }
    }
    return out;
  }

  if (mode.kind == AlphaModeKind::Opaque && !may_discard) out.defines.emplace_back("GS_OPAQUE");
  if (key.depth_mod) out.defines.emplace_back("DEPTH_MOD");
  s.cull = cull_mode(key, cull_face);

  using F = gpu::BlendFactor;
  // Writes depth over whatever is there, nearer or not, and leaves the colour untouched.
  if (key.depth_only) {
    if (has_depth) {
      s.depth_write = true;
      s.depth_compare = gpu::CompareOp::Always;
    }
    if (has_target) {
      s.colour_targets[0].blend.reset();
      s.colour_targets[0].write_mask = gpu::ColourWrite::None;
    }
  } else if (key.lightmap_pass) {
    if (has_depth) {
      s.depth_write = false;
      s.depth_compare = gpu::CompareOp::GreaterEqual;
    }
    out.defines.emplace_back("LIGHTMAP_PASS");
    if (has_target) {
      // The result is destination times source: 0.8 on screen under a lightmap value of 0.5
      // becomes 0.4.
      s.colour_targets[0].blend = gpu::BlendState{{F::Zero, F::Src, gpu::BlendOp::Add}, kKeepAlpha};
    }
  } else {
    if (has_depth) {
      // Replaces the default taken from the alpha mode, so a blended material does write depth
      // here unless no_depth_write is set.
      s.depth_write = !key.no_depth_write;
      if (key.depth_always) s.depth_compare = gpu::CompareOp::Always;
    }
    if (key.additive) {
      if (!key.fixed_alpha) out.defines.emplace_back("ADDITIVE");
      if (has_target) {
        s.colour_targets[0].blend =
            gpu::BlendState{{F::One, F::One, gpu::BlendOp::Add}, kKeepAlpha};
      }
    } else if (key.multiply) {
      if (has_target) {
        // Scales the screen colour by the source alpha. With fixed_alpha the factor is one, which
        // leaves the screen colour unchanged.
        s.colour_targets[0].blend = gpu::BlendState{
            {F::Zero, key.fixed_alpha ? F::One : F::SrcAlpha, gpu::BlendOp::Add}, kKeepAlpha};
      }
    } else if (key.fixed_alpha) {
      if (has_target) {
        s.colour_targets[0].blend =
            gpu::BlendState{{F::One, F::Zero, gpu::BlendOp::Add}, kKeepAlpha};
      }
    }
  }
  return out;
}

}  // namespace zef::client::render
