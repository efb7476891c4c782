#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using testing::must;

using PipelineCacheTest = GpuTest;

TEST_F(PipelineCacheTest, EachPartOfTheKeyMakesItsOwnPipeline) {
  auto layout = must(device().create_pipeline_layout({"a", {}, 16}));
  auto other_layout = must(device().create_pipeline_layout({"b", {}, 16}));
  auto vert = shader("colour.vert");
  auto colour = shader("colour.frag");
  auto fill = shader("fill.frag");
  const VertexBufferLayout vertices{
      28,
      VertexStepMode::Vertex,
      {{0, VertexFormat::Float32x3, 0}, {1, VertexFormat::Float32x4, 12}}};
  GraphicsPipelineDesc base{layout, {vert}, ShaderStage{colour}, {vertices}, {}};
  base.state.colour_targets = {{Format::Rgba8Unorm}};

  using Change = std::function<void(GraphicsPipelineDesc&)>;
  const std::pair<const char*, Change> changes[] = {
      {"layout", [&](auto& d) { d.layout = other_layout; }},
      {"fragment shader", [&](auto& d) { d.fragment->module = fill; }},
      {"constants",
       [&](auto& d) {
         d.fragment->constants = {{0, 1}};
       }},
      {"vertex layout", [&](auto& d) { d.vertex_buffers[0].stride = 32; }},
      {"step mode", [&](auto& d) { d.vertex_buffers[0].step = VertexStepMode::Instance; }},
      {"topology", [&](auto& d) { d.state.topology = Topology::TriangleStrip; }},
      {"cull", [&](auto& d) { d.state.cull = CullMode::Back; }},
      {"front face", [&](auto& d) { d.state.front_face = FrontFace::Clockwise; }},
      {"format", [&](auto& d) { d.state.colour_targets[0].format = Format::Rgba16Float; }},
      {"blend", [&](auto& d) { d.state.colour_targets[0].blend = kAlphaBlending; }},
      {"write mask", [&](auto& d) { d.state.colour_targets[0].write_mask = ColourWrite::Red; }},
      {"depth format", [&](auto& d) { d.state.depth_format = Format::Depth32Float; }},
      {"depth write",
       [&](auto& d) {
         d.state.depth_format = Format::Depth32Float;
         d.state.depth_write = true;
       }},
      {"depth compare",
       [&](auto& d) {
         d.state.depth_format = Format::Depth32Float;
         d.state.depth_compare = CompareOp::GreaterEqual;
       }},
      {"sample count", [&](auto& d) { d.state.sample_count = 4; }},
      {"alpha to coverage", [&](auto& d) { d.state.alpha_to_coverage = true; }},
      {"second target", [&](auto& d) { d.state.colour_targets.push_back({Format::R8Unorm}); }},
      {"stencil",
       [&](auto& d) {
         d.state.depth_format = Format::Depth32FloatStencil8;
         d.state.stencil = StencilState{};
       }},
      {"stencil op",
       [&](auto& d) {
         d.state.depth_format = Format::Depth32FloatStencil8;
         d.state.stencil = StencilState{};
         d.state.stencil->back.pass = StencilOp::IncrementWrap;
       }},
      {"depth bias",
       [&](auto& d) {
         d.state.depth_bias = DepthBias{1.0f, 2.0f, 0.0f};
       }},
      {"depth clamp", [&](auto& d) { d.state.depth_clamp = true; }},
  };

  auto first = must(device().graphics_pipeline(base, "base"));
  EXPECT_EQ(must(device().graphics_pipeline(base)), first);
  std::vector<std::shared_ptr<GraphicsPipeline>> made{first};
  for (const auto& [name, change] : changes) {
    GraphicsPipelineDesc desc = base;
    change(desc);
    auto pipeline = must(device().graphics_pipeline(desc, name));
    for (const auto& earlier : made) EXPECT_NE(pipeline, earlier) << name;
    EXPECT_EQ(must(device().graphics_pipeline(desc)), pipeline) << name;
    made.push_back(pipeline);
  }
}

TEST_F(PipelineCacheTest, SamplersAreSharedByEqualDescriptors) {
  const SamplerDesc base;
  auto first = must(device().sampler(base));
  EXPECT_EQ(must(device().sampler(SamplerDesc{})), first);

  using Change = std::function<void(SamplerDesc&)>;
  const std::pair<const char*, Change> changes[] = {
      {"address u", [](auto& d) { d.address_u = AddressMode::Repeat; }},
      {"address v", [](auto& d) { d.address_v = AddressMode::MirrorRepeat; }},
      {"address w", [](auto& d) { d.address_w = AddressMode::Repeat; }},
      {"mag filter", [](auto& d) { d.mag_filter = Filter::Nearest; }},
      {"min filter", [](auto& d) { d.min_filter = Filter::Nearest; }},
      {"mipmap filter", [](auto& d) { d.mipmap_filter = Filter::Linear; }},
      {"lod min", [](auto& d) { d.lod_min = 1.0f; }},
      {"lod max", [](auto& d) { d.lod_max = 2.0f; }},
      {"lod bias", [](auto& d) { d.lod_bias = -0.5f; }},
      {"anisotropy", [](auto& d) { d.max_anisotropy = 8; }},
      {"compare", [](auto& d) { d.compare = CompareOp::Less; }},
  };
  std::vector<std::shared_ptr<Sampler>> made{first};
  for (const auto& [name, change] : changes) {
    SamplerDesc desc = base;
    change(desc);
    auto sampler = must(device().sampler(desc));
    for (const auto& earlier : made) EXPECT_NE(sampler, earlier) << name;
    EXPECT_EQ(sampler->desc(), desc) << name;
    made.push_back(sampler);
  }
}

TEST_F(PipelineCacheTest, BindGroupLayoutsAreSharedByEqualDescriptors) {
  const BindGroupLayoutDesc base{"material",
                                 {{0, BindingKind::UniformBuffer, ShaderStages::Fragment},
                                  {1, BindingKind::SampledImage, ShaderStages::Fragment}}};
  auto first = must(device().create_bind_group_layout(base));
  EXPECT_EQ(must(device().create_bind_group_layout(base)), first);

  using Change = std::function<void(BindGroupLayoutDesc&)>;
  const std::pair<const char*, Change> changes[] = {
      {"label", [](auto& d) { d.label = "other"; }},
      {"binding", [](auto& d) { d.entries[1].binding = 2; }},
      {"kind", [](auto& d) { d.entries[0].kind = BindingKind::DynamicUniformBuffer; }},
      {"stages", [](auto& d) { d.entries[0].stages = ShaderStages::All; }},
      {"one more entry",
       [](auto& d) {
         d.entries.push_back({2, BindingKind::Sampler, ShaderStages::Fragment});
       }},
      {"one entry less", [](auto& d) { d.entries.pop_back(); }},
  };
  std::vector<std::shared_ptr<BindGroupLayout>> made{first};
  for (const auto& [name, change] : changes) {
    BindGroupLayoutDesc desc = base;
    change(desc);
    auto layout = must(device().create_bind_group_layout(desc));
    for (const auto& earlier : made) EXPECT_NE(layout, earlier) << name;
    EXPECT_EQ(layout->desc(), desc) << name;
    made.push_back(layout);
  }
}

}  // namespace
}  // namespace zef::engine::gpu
