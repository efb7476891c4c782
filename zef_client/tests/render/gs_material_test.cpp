/*
 * Checks how a GsMaterial is built, turned into variants and translated into GPU pipeline state.
 * The first tests call the functions that return changed materials, GsMaterial::create,
 * lightmap_pass_variant, with_node_flags and with_zmod, and read back the key, params and alpha
 * mode. The later ones feed such keys to phase_of, sort_bias, cull_mode and specialise, where a
 * key's bits become sort order, blend, depth and cull state and shader defines. The tables set
 * several bits at once on purpose, so that they pin down which bit wins as well as what each one
 * does.
 */
#include "zef/client/render/gs_material.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "zef/client/render/point_lights.hpp"

namespace zef::client::render {
namespace {

namespace gpu = engine::gpu;
using F = gpu::BlendFactor;
using gpu::BlendOp;

// An arbitrary handle. These tests only compare it or check that it is present, so no image needs
// to stand behind it.
constexpr engine::ImageHandle kLightmap{3, 1};

// A mid-grey material with no light buffer. Passing nullptr lets tests create materials without
// the plugin that sets up the point lights.
GsMaterial plain(AlphaModeKind kind = AlphaModeKind::Opaque) {
  return GsMaterial::create({0.5f, 0.5f, 0.5f, 1.0f}, AlphaMode{kind}, nullptr);
}

TEST(GsMaterial, CreateSetsTintAndNothingElse) {
  const GsMaterial m =
      GsMaterial::create({0.1f, 0.2f, 0.3f, 0.4f}, AlphaMode{AlphaModeKind::Mask, 0.25f}, nullptr);
  // The whole params struct is compared with a default one that differs in tint alone, so a create
  // that also fills another field fails here. The same goes for the key on the line after next.
  GsParams expected{};
  expected.tint = {0.1f, 0.2f, 0.3f, 0.4f};
  EXPECT_EQ(m.params, expected);
  EXPECT_EQ(m.key, GsMaterialKey{});
  EXPECT_EQ(m.alpha_mode, (AlphaMode{AlphaModeKind::Mask, 0.25f}));
  EXPECT_FALSE(m.base_texture || m.lightmap_texture || m.overlay_texture || m.lit);
}

TEST(GsMaterial, CreateWithoutLightBufferIsAFault) {
  // Both calls sit inside the death statement, so they run in the child process and the abort may
  // come from either one. The text is matched against the child's stderr.
  EXPECT_DEATH(GsMaterial::create({1, 1, 1, 1}, AlphaMode{}, point_light_buffer()),
               "GsMaterialPlugin creates the point-light buffer before materials");
}

TEST(GsMaterial, LightmapPassVariantNeedsALightmap) {
  GsMaterial m = plain();
  // additive is set up front to show that the variant clears it, while cull_back, set further
  // down, has to survive the copy.
  m.key.additive = true;
  EXPECT_FALSE(lightmap_pass_variant(m).has_value());
  m.lightmap_texture = kLightmap;
  m.key.cull_back = true;
  const auto v = lightmap_pass_variant(m);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->alpha_mode.kind, AlphaModeKind::Blend);
  EXPECT_FALSE(v->key.additive);
  EXPECT_TRUE(v->key.lightmap_pass);
  EXPECT_TRUE(v->key.cull_back);
  EXPECT_EQ(v->lightmap_texture, kLightmap);
}

// Each row gives the node flags, whether the material starts with a lightmap, its starting alpha
// mode, and then the expected result. Bits interact, so the order in which they are applied
// matters. In 0x804000, bit 14 (0x4000) first drops the lightmap, and bit 23 (0x800000) then finds
// none and turns the material additive. Applied the other way round, bit 23 would still see the
// lightmap and leave additive off.
TEST(GsMaterial, WithNodeFlags) {
  struct Case {
    std::uint32_t flags;
    bool lightmap;
    AlphaModeKind base_mode;
    bool keeps_lightmap, additive, lit, no_depth_write, depth_always;
    AlphaModeKind mode;
  };
  const Case cases[] = {
      // bit 23 with a lightmap kept: not additive
      {0x800000, true, AlphaModeKind::Opaque, true, false, true, false, false,
       AlphaModeKind::Opaque},
      // bit 23 without lightmap: additive
      {0x800000, false, AlphaModeKind::Opaque, false, true, true, false, false, AlphaModeKind::Add},
      // bits 23 and 14: the lightmap goes first, then additive and unlit
      {0x804000, true, AlphaModeKind::Opaque, false, true, false, false, false, AlphaModeKind::Add},
      // 0x5000 rule: bit 12 unlights only without a lightmap
      {0x1000, true, AlphaModeKind::Opaque, true, false, true, false, false, AlphaModeKind::Opaque},
      {0x1000, false, AlphaModeKind::Opaque, false, false, false, false, false,
       AlphaModeKind::Opaque},
      // bit 7 makes an opaque material blend; bit 6 compares always
      {0x80, false, AlphaModeKind::Opaque, false, false, true, true, false, AlphaModeKind::Blend},
      {0x80, false, AlphaModeKind::Mask, false, false, true, true, false, AlphaModeKind::Mask},
      {0x40, false, AlphaModeKind::Opaque, false, false, true, false, true, AlphaModeKind::Opaque},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    GsMaterial base = plain(c.base_mode);
    // The material starts out lit, with light_dir[3] and options[1] at 1, so a row that expects
    // them off proves that the flags cleared them.
    base.lit = true;
    base.params.light_dir = {0, 1, 0, 1};
    base.params.options = {1, 1, 0, 0};
    if (c.lightmap) base.lightmap_texture = kLightmap;
    // These seven key bits are all on beforehand and must all be off afterwards for every row:
    // with_node_flags resets them rather than merging into the old key.
    base.key.multiply = base.key.fixed_alpha = base.key.lightmap_pass = base.key.depth_only = true;
    base.key.sort_nearer = base.key.sort_first = base.key.depth_mod = true;
    const GsMaterial m = with_node_flags(base, c.flags);
    EXPECT_EQ(m.lightmap_texture.has_value(), c.keeps_lightmap);
    EXPECT_EQ(m.key.additive, c.additive);
    EXPECT_EQ(m.lit, c.lit);
    // light_dir[3] is the copy of lit held in the params, so the two have to change together.
    EXPECT_EQ(m.params.light_dir[3], c.lit ? 1.0f : 0.0f);
    // options[1] goes to 0 with bit 14 alone. It stays 1 in rows without a lightmap because the
    // base set it to 1 regardless, and the absence of a lightmap does not reset it.
    EXPECT_EQ(m.params.options[1], (c.flags & 0x4000) != 0 ? 0.0f : 1.0f);
    EXPECT_EQ(m.key.no_depth_write, c.no_depth_write);
    EXPECT_EQ(m.key.depth_always, c.depth_always);
    EXPECT_EQ(m.alpha_mode.kind, c.mode);
    // cull_back was left off in the base, and none of the flags in the table prevents it from
    // being turned on.
    EXPECT_TRUE(m.key.cull_back);
    EXPECT_FALSE(m.key.multiply || m.key.fixed_alpha || m.key.lightmap_pass || m.key.depth_only ||
                 m.key.sort_nearer || m.key.sort_first || m.key.depth_mod);
  }
}

TEST(GsMaterial, WithZmodBitPatterns) {
  const GsMaterial zero = with_zmod(plain(), 0);
  // Comparing bits is stricter than comparing floats, since -0.0f would equal 0.0f. The factor
  // formula gives 1.0 for a zmod of 0, yet 0 is stored and depth_mod stays off, so zero means no
  // depth change at all.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(zero.params.depth[0]), 0u);
  EXPECT_FALSE(zero.key.depth_mod);
  const GsMaterial one = with_zmod(plain(), 1);
  // 1 - 2048/16777470 rounded through f32
  EXPECT_EQ(std::bit_cast<std::uint32_t>(one.params.depth[0]), 0x3F7FF800u);
  EXPECT_TRUE(one.key.depth_mod);
  // The factor falls below 1 for a positive zmod and rises above 1 for a negative one.
  const float minus = zmod_depth_factor(-1);
  EXPECT_GT(minus, 1.0f);
}

TEST(GsMaterial, PhaseAndSortBias) {
  // AlphaToCoverage shares the opaque phase, and the four kinds in the loop below are all drawn as
  // transparent.
  EXPECT_EQ(phase_of({AlphaModeKind::Opaque}), Phase::Opaque);
  EXPECT_EQ(phase_of({AlphaModeKind::AlphaToCoverage}), Phase::Opaque);
  EXPECT_EQ(phase_of({AlphaModeKind::Mask}), Phase::AlphaMask);
  for (auto kind : {AlphaModeKind::Blend, AlphaModeKind::Premultiplied, AlphaModeKind::Add,
                    AlphaModeKind::Multiply}) {
    EXPECT_EQ(phase_of({kind}), Phase::Transparent);
  }
  // The same key gathers bits from step to step, so each expectation also tests precedence. The
  // biases replace one another and are not summed: lightmap_pass with sort_nearer gives 1.0, not
  // 1.001. From strongest to weakest the order is sort_first, depth_only, sort_nearer,
  // lightmap_pass.
  GsMaterialKey key;
  EXPECT_EQ(sort_bias(key), 0.0f);
  key.lightmap_pass = true;
  EXPECT_EQ(sort_bias(key), 0.001f);
  key.sort_nearer = true;
  EXPECT_EQ(sort_bias(key), 1.0f);
  key.depth_only = true;
  EXPECT_EQ(sort_bias(key), -1000.0f);
  key.sort_first = true;
  EXPECT_EQ(sort_bias(key), -2000.0f);
}

TEST(GsMaterial, CullFaceSwitch) {
  GsMaterialKey key;
  // Without cull_back the face setting is ignored and nothing is culled.
  EXPECT_EQ(cull_mode(key, "front"), gpu::CullMode::None);
  key.cull_back = true;
  EXPECT_EQ(cull_mode(key, "front"), gpu::CullMode::Front);
  EXPECT_EQ(cull_mode(key, "none"), gpu::CullMode::None);
  // Names match by exact case, and an unknown name, a missing one or a byte that is not valid
  // UTF-8 all fall back to culling back faces.
  EXPECT_EQ(cull_mode(key, "Front"), gpu::CullMode::Back);
  EXPECT_EQ(cull_mode(key, std::nullopt), gpu::CullMode::Back);
  EXPECT_EQ(cull_mode(key, "\xff"), gpu::CullMode::Back);
}

// The state that specialise starts from, with one colour format and one depth format for all the
// pipeline tests that need both.
gpu::RenderState base_state(AlphaModeKind kind, GsPass pass) {
  return default_render_state({kind}, pass, gpu::Format::Rgba16Float, gpu::Format::Depth32Float);
}

bool has(const std::vector<std::string>& defines, std::string_view name) {
  return std::find(defines.begin(), defines.end(), name) != defines.end();
}

TEST(GsMaterial, MainPipelineFromKey) {
  // The alpha half of the custom blends: source times zero plus destination times one, which
  // leaves the target's alpha as it was.
  constexpr gpu::BlendComponent keep{F::Zero, F::One, BlendOp::Add};
  struct Case {
    const char* name;
    GsMaterialKey key;
    AlphaModeKind mode;
    bool depth_write;
    gpu::CompareOp compare;
    std::optional<gpu::BlendState> blend;
    gpu::ColourWrite mask;
    std::vector<std::string> defines;
  };
  // Builds a key from a lambda that switches on the named bits, so a row lists just what differs
  // from the default.
  const auto k = [](auto set) {
    GsMaterialKey key;
    set(key);
    return key;
  };
  // Rows with several bits fix the precedence. depth_only beats additive and lightmap_pass: no
  // blend, no colour writes, compare Always. lightmap_pass beats additive and also ignores
  // depth_always. additive beats multiply. fixed_alpha alters the others: additive keeps its blend
  // but loses the ADDITIVE define, and multiply scales the target by one instead of by source
  // alpha. The lightmap blend is source times target, so a target of 0.8 under a lightmap value of
  // 0.5 becomes 0.4.
  const Case cases[] = {
      {"opaque",
       {},
       AlphaModeKind::Opaque,
       true,
       gpu::CompareOp::GreaterEqual,
       std::nullopt,
       gpu::ColourWrite::All,
       {"GS_OPAQUE"}},
      {"blend",
       {},
       AlphaModeKind::Blend,
       true,
       gpu::CompareOp::GreaterEqual,
       gpu::kAlphaBlending,
       gpu::ColourWrite::All,
       {}},
      {"mask",
       {},
       AlphaModeKind::Mask,
       true,
       gpu::CompareOp::GreaterEqual,
       std::nullopt,
       gpu::ColourWrite::All,
       {}},
      {"depth_only",
       k([](auto& x) { x.depth_only = x.additive = x.lightmap_pass = true; }),
       AlphaModeKind::Blend,
       true,
       gpu::CompareOp::Always,
       std::nullopt,
       gpu::ColourWrite::None,
       {}},
      {"lightmap_pass",
       k([](auto& x) { x.lightmap_pass = x.additive = x.depth_always = true; }),
       AlphaModeKind::Blend,
       false,
       gpu::CompareOp::GreaterEqual,
       gpu::BlendState{{F::Zero, F::Src, BlendOp::Add}, keep},
       gpu::ColourWrite::All,
       {"LIGHTMAP_PASS"}},
      {"additive",
       k([](auto& x) { x.additive = x.multiply = true; }),
       AlphaModeKind::Add,
       true,
       gpu::CompareOp::GreaterEqual,
       gpu::BlendState{{F::One, F::One, BlendOp::Add}, keep},
       gpu::ColourWrite::All,
       {"ADDITIVE"}},
      {"additive fixed",
       k([](auto& x) { x.additive = x.fixed_alpha = x.no_depth_write = true; }),
       AlphaModeKind::Add,
       false,
       gpu::CompareOp::GreaterEqual,
       gpu::BlendState{{F::One, F::One, BlendOp::Add}, keep},
       gpu::ColourWrite::All,
       {}},
      {"multiply",
       k([](auto& x) { x.multiply = true; }),
       AlphaModeKind::Blend,
       true,
       gpu::CompareOp::GreaterEqual,
       gpu::BlendState{{F::Zero, F::SrcAlpha, BlendOp::Add}, keep},
       gpu::ColourWrite::All,
       {}},
      {"multiply fixed",
       k([](auto& x) { x.multiply = x.fixed_alpha = x.depth_always = true; }),
       AlphaModeKind::Blend,
       true,
       gpu::CompareOp::Always,
       gpu::BlendState{{F::Zero, F::One, BlendOp::Add}, keep},
       gpu::ColourWrite::All,
       {}},
      {"fixed alpha",
       k([](auto& x) { x.fixed_alpha = x.depth_mod = true; }),
       AlphaModeKind::Opaque,
       true,
       gpu::CompareOp::GreaterEqual,
       gpu::BlendState{{F::One, F::Zero, BlendOp::Add}, keep},
       gpu::ColourWrite::All,
       {"GS_OPAQUE", "DEPTH_MOD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool may_discard = c.mode == AlphaModeKind::Mask;
    const GsPipeline p = specialise(base_state(c.mode, GsPass::Main), c.key, {c.mode}, GsPass::Main,
                                    may_discard, std::nullopt);
    EXPECT_EQ(p.state.depth_write, c.depth_write);
    EXPECT_EQ(p.state.depth_compare, c.compare);
    ASSERT_EQ(p.state.colour_targets.size(), 1u);
    EXPECT_EQ(p.state.colour_targets[0].blend, c.blend);
    EXPECT_EQ(p.state.colour_targets[0].write_mask, c.mask);
    // The vectors are compared in order, so GS_OPAQUE has to come before DEPTH_MOD.
    EXPECT_EQ(p.defines, c.defines);
    // No row sets cull_back, so none of the other bits may turn culling on.
    EXPECT_EQ(p.state.cull, gpu::CullMode::None);
  }
}

// With a default key, specialise has to leave the blend that belongs to the alpha mode untouched.
TEST(GsMaterial, EngineBlendForEveryAlphaMode) {
  constexpr gpu::BlendComponent keep{F::Zero, F::One, BlendOp::Add};
  const std::pair<AlphaModeKind, std::optional<gpu::BlendState>> cases[] = {
      {AlphaModeKind::Opaque, std::nullopt},
      {AlphaModeKind::Mask, std::nullopt},
      {AlphaModeKind::AlphaToCoverage, std::nullopt},
      {AlphaModeKind::Blend, gpu::kAlphaBlending},
      {AlphaModeKind::Premultiplied, gpu::BlendState{{F::One, F::OneMinusSrcAlpha, BlendOp::Add},
                                                     {F::One, F::OneMinusSrcAlpha, BlendOp::Add}}},
      {AlphaModeKind::Add, gpu::BlendState{{F::One, F::One, BlendOp::Add}, keep}},
      {AlphaModeKind::Multiply, gpu::BlendState{{F::Dst, F::OneMinusSrcAlpha, BlendOp::Add}, keep}},
  };
  for (const auto& [kind, blend] : cases) {
    const GsPipeline p =
        specialise(base_state(kind, GsPass::Main), {}, {kind}, GsPass::Main, false, std::nullopt);
    EXPECT_EQ(p.state.colour_targets[0].blend, blend) << static_cast<int>(kind);
    // Mask and AlphaToCoverage have no blend either, but GS_OPAQUE is defined for the Opaque kind
    // alone.
    EXPECT_EQ(has(p.defines, "GS_OPAQUE"), kind == AlphaModeKind::Opaque);
    EXPECT_EQ(p.state.alpha_to_coverage, kind == AlphaModeKind::AlphaToCoverage);
  }
}

// In the camera prepass, a material that may discard, or whose key has lightmap_pass,
// no_depth_write, depth_always or depth_only, writes neither depth nor colour. The pipeline still
// exists, with its writes turned off. The directional shadow row sets both lightmap_pass and
// may_discard and still writes.
TEST(GsMaterial, PrepassAndShadowPipelines) {
  struct Case {
    GsPass pass;
    GsMaterialKey key;
    bool may_discard;
    gpu::CullMode cull;
    bool writes;
  };
  GsMaterialKey culled;
  culled.cull_back = true;
  GsMaterialKey lightmap = culled;
  lightmap.lightmap_pass = true;
  GsMaterialKey no_write;
  no_write.no_depth_write = true;
  GsMaterialKey always;
  always.depth_always = true;
  GsMaterialKey depth_only;
  depth_only.depth_only = true;
  const Case cases[] = {
      {GsPass::CameraPrepass, {}, false, gpu::CullMode::None, true},
      {GsPass::CameraPrepass, culled, false, gpu::CullMode::Front, true},
      {GsPass::CameraPrepass, culled, true, gpu::CullMode::Front, false},
      {GsPass::CameraPrepass, lightmap, false, gpu::CullMode::Front, false},
      {GsPass::CameraPrepass, no_write, false, gpu::CullMode::None, false},
      {GsPass::CameraPrepass, always, false, gpu::CullMode::None, false},
      {GsPass::CameraPrepass, depth_only, false, gpu::CullMode::None, false},
      // the directional shadow pass only turns culling off
      {GsPass::DirectionalShadow, lightmap, true, gpu::CullMode::None, true},
  };
  for (const Case& c : cases) {
    gpu::RenderState base = base_state(AlphaModeKind::Opaque, c.pass);
    // A second target makes the mask loop below meaningful: a specialise that masked just the
    // first target would fail.
    base.colour_targets.push_back(base.colour_targets[0]);
    const GsPipeline p = specialise(base, c.key, {}, c.pass, c.may_discard, "front");
    EXPECT_EQ(p.state.cull, c.cull);
    EXPECT_EQ(p.state.depth_write, c.writes);
    for (const auto& target : p.state.colour_targets) {
      EXPECT_EQ(target.write_mask, c.writes ? gpu::ColourWrite::All : gpu::ColourWrite::None);
    }
    EXPECT_EQ(p.defines, std::vector<std::string>{"PREPASS_PIPELINE"});
  }
}

TEST(GsMaterial, ChangesNeedDepthAndTargets) {
  GsMaterialKey key;
  // depth_only normally forces compare Always and masks the colour target. With both formats
  // undefined there is nothing to change, so the state has to come back as it went in, without
  // touching a target that does not exist.
  key.depth_only = true;
  const gpu::RenderState bare =
      default_render_state({}, GsPass::Main, gpu::Format::Undefined, gpu::Format::Undefined);
  const GsPipeline p = specialise(bare, key, {}, GsPass::Main, false, std::nullopt);
  EXPECT_TRUE(p.state.colour_targets.empty());
  EXPECT_EQ(p.state.depth_compare, bare.depth_compare);
  EXPECT_EQ(p.state.depth_write, bare.depth_write);
}

}  // namespace
}  // namespace zef::client::render
