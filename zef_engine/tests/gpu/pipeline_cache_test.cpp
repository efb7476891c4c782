/*
 * Checks that the device hands out one shared object for equal descriptors and separate objects
 * for different ones, for graphics pipelines, samplers and bind group layouts. A test supplies a
 * base descriptor, a list of named changes and a function that asks the device for an object. The
 * common helper applies the changes one at a time to copies of the base and compares the returned
 * handles, so a descriptor field left out of a cache key shows up as two handles that are equal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using testing::must;

using PipelineCacheTest = GpuTest;

// The function edits a copy of the base descriptor in place; the name labels the object where the
// device takes one and identifies the change in a failure message.
template <class Desc>
using Changes = std::vector<std::pair<const char*, std::function<void(Desc&)>>>;

// `make(desc, name)` gives one object per changed descriptor, distinct from
// the base's and every other's, and the same again for an equal descriptor.
template <class Desc, class Make>
void expect_one_object_per_descriptor(const Desc& base, const Changes<Desc>& changes, Make make) {
  auto first = make(base, "base");
  EXPECT_EQ(make(base, "base"), first);
  // Holding the earlier objects keeps them alive, so a new object cannot be given the address of a
  // freed one and compare equal by accident.
  std::vector<decltype(first)> made{first};
  for (const auto& [name, change] : changes) {
    // Starting again from the base keeps changes from adding up, so a change has to set whatever
    // else it depends on.
    Desc desc = base;
    change(desc);
    auto object = make(desc, name);
    // Comparing with all earlier objects, not just the base, separates changes that share a field,
    // such as "depth format" and "depth write".
    for (const auto& earlier : made) EXPECT_NE(object, earlier) << name;
    EXPECT_EQ(make(desc, name), object) << name;
    made.push_back(object);
  }
}

TEST_F(PipelineCacheTest, EachPartOfTheKeyMakesItsOwnPipeline) {
  // The two layouts differ in nothing but their label, yet pipelines made with them must be
  // distinct.
  auto layout = must(device().create_pipeline_layout({"a", {}, 16}));
  auto other_layout = must(device().create_pipeline_layout({"b", {}, 16}));
  auto vert = shader("colour.vert");
  auto colour = shader("colour.frag");
  auto fill = shader("fill.frag");
  // The stride is 28 bytes: three floats take 12, so the second attribute starts at 12 and its
  // four floats take the other 16.
  const VertexBufferLayout vertices{
      28,
      VertexStepMode::Vertex,
      {{0, VertexFormat::Float32x3, 0}, {1, VertexFormat::Float32x4, 12}}};
  GraphicsPipelineDesc base{layout, {vert}, ShaderStage{colour}, {vertices}, {}};
  base.state.colour_targets = {{Format::Rgba8Unorm}};

  const Changes<GraphicsPipelineDesc> changes = {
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
         // The "depth format" change sets this same format, so the two descriptors differ in
         // depth_write alone.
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
         // A stencil state is refused with a depth format that has no stencil part, so the format
         // has to change along with it.
         d.state.depth_format = Format::Depth32FloatStencil8;
         d.state.stencil = StencilState{};
       }},
      {"stencil op",
       [&](auto& d) {
         d.state.depth_format = Format::Depth32FloatStencil8;
         d.state.stencil = StencilState{};
         // This differs from the "stencil" change in one operation of the back face, which shows
         // that nested stencil fields count too.
         d.state.stencil->back.pass = StencilOp::IncrementWrap;
       }},
      {"depth bias",
       [&](auto& d) {
         d.state.depth_bias = DepthBias{1.0f, 2.0f, 0.0f};
       }},
      {"depth clamp", [&](auto& d) { d.state.depth_clamp = true; }},
  };

  expect_one_object_per_descriptor(base, changes, [&](const auto& desc, const char* name) {
    return must(device().graphics_pipeline(desc, name));
  });
}

TEST_F(PipelineCacheTest, SamplersAreSharedByEqualDescriptors) {
  // The base is a default SamplerDesc, so a change must pick a value other than the default or its
  // sampler would equal the base's.
  const Changes<SamplerDesc> changes = {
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
  expect_one_object_per_descriptor(SamplerDesc{}, changes, [&](const auto& desc, const char* name) {
    auto sampler = must(device().sampler(desc));
    // Distinct handles alone would not show that a sampler was made from the right settings, so
    // its own descriptor is compared as well.
    EXPECT_EQ(sampler->desc(), desc) << name;
    return sampler;
  });
}

TEST_F(PipelineCacheTest, BindGroupLayoutsAreSharedByEqualDescriptors) {
  const BindGroupLayoutDesc base{"material",
                                 {{0, BindingKind::UniformBuffer, ShaderStages::Fragment},
                                  {1, BindingKind::SampledImage, ShaderStages::Fragment}}};
  // The label counts as part of the descriptor here: equal entries under another label must give
  // another layout.
  const Changes<BindGroupLayoutDesc> changes = {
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
  expect_one_object_per_descriptor(base, changes, [&](const auto& desc, const char* name) {
    auto layout = must(device().create_bind_group_layout(desc));
    EXPECT_EQ(layout->desc(), desc) << name;
    return layout;
  });
}

}  // namespace
}  // namespace zef::engine::gpu
