/*
 * Renders small scenes on a real device and compares pixels read back with values worked out by
 * hand. A test usually builds pipelines and buffers with the fixture's helpers, records passes
 * into a command list, submits it and reads the target through the device. The scenes cover
 * clears, coverage, multisampling, sRGB, textures, rebinding, blending, culling, depth, stencil,
 * mip levels and passes that depend on each other. Tests with a table of cases make a new target
 * per case, so no result carries over from the case before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "gpu_fixture.hpp"

namespace zef::engine::gpu {
namespace {

using testing::GpuTest;
using testing::must;
using testing::pixel;

// Uploaded as raw bytes, so its layout must agree with kColourVertices: seven floats, 28 bytes,
// with the colour starting at byte 12 after x, y and z.
struct ColourVertex {
  float x, y, z;
  float r, g, b, a;
};

// Attribute 0 is the position and attribute 1 the colour; change the offset and formats together
// with ColourVertex.
const VertexBufferLayout kColourVertices{
    sizeof(ColourVertex),
    VertexStepMode::Vertex,
    {{0, VertexFormat::Float32x3, 0}, {1, VertexFormat::Float32x4, 12}}};

// Two triangles over the whole target, both clockwise on screen.
std::vector<ColourVertex> full_quad(float z, std::array<float, 4> c) {
  // The corners run top left, top right, bottom left, then top right, bottom right, bottom left.
  // That makes six vertices without indices, so a second quad appended to the same buffer starts
  // at vertex 6.
  return {{-1, -1, z, c[0], c[1], c[2], c[3]}, {1, -1, z, c[0], c[1], c[2], c[3]},
          {-1, 1, z, c[0], c[1], c[2], c[3]},  {1, -1, z, c[0], c[1], c[2], c[3]},
          {1, 1, z, c[0], c[1], c[2], c[3]},   {-1, 1, z, c[0], c[1], c[2], c[3]}};
}

// The helpers unwrap results with must, so tests deal with an error by hand just where they expect
// one.
class RenderTest : public GpuTest {
 protected:
  // The size is in bytes and there are no bind groups; a layout for four floats of push constants
  // asks for 16.
  std::shared_ptr<PipelineLayout> empty_layout(std::uint32_t push_constants = 0) {
    return must(device().create_pipeline_layout({"test", {}, push_constants}));
  }

  // The caller chooses formats, sample count and tests through the state; the pipeline expects a
  // ColourVertex buffer in slot 0 and takes no push constants.
  GraphicsPipelineDesc colour_pipeline(RenderState state) {
    return {empty_layout(),
            {shader("colour.vert")},
            ShaderStage{shader("colour.frag")},
            {kColourVertices},
            std::move(state)};
  }

  // textured.vert and textured.frag into an RGBA8 target with the image
  // (binding 0) sampled nearest (binding 1): the group and the pipeline.
  std::pair<std::shared_ptr<BindGroup>, std::shared_ptr<GraphicsPipeline>> textured(
      const std::shared_ptr<Image>& image) {
    // Nearest filtering returns a texel's exact value, so tests can compare pixels for equality
    // instead of allowing for a mix of neighbours.
    auto sampler =
        must(device().sampler({.mag_filter = Filter::Nearest, .min_filter = Filter::Nearest}));
    // The group and the pipeline layout are both built from this one layout, which is what lets
    // the group be bound with the pipeline.
    auto group_layout = must(device().create_bind_group_layout(
        {"texture",
         {{0, BindingKind::SampledImage, ShaderStages::Fragment},
          {1, BindingKind::Sampler, ShaderStages::Fragment}}}));
    auto group = must(device().create_bind_group(
        {"texture", group_layout, {{0, ImageBinding{image}}, {1, sampler}}}));
    auto layout = must(device().create_pipeline_layout({"textured", {group_layout}}));
    // A vertex is 16 bytes: two floats of position, then two of texture coordinates at byte 8. The
    // state fixes the target to single-sampled Rgba8Unorm.
    auto pipeline = must(device().graphics_pipeline(
        {layout,
         {shader("textured.vert")},
         ShaderStage{shader("textured.frag")},
         {{16,
           VertexStepMode::Vertex,
           {{0, VertexFormat::Float32x2, 0}, {1, VertexFormat::Float32x2, 8}}}},
         state_for(Format::Rgba8Unorm)}));
    return {group, pipeline};
  }

  // The indices of a quad's two triangles from its four corners.
  std::shared_ptr<Buffer> quad_indices() {
    // Corners must come in order around the quad, as top left, top right, bottom right, bottom
    // left; both triangles then share the edge from corner 0 to corner 2. Draws must use Uint16
    // indices, two bytes apiece.
    const std::vector<std::uint16_t> indices{0, 1, 2, 0, 2, 3};
    return must(device().create_buffer({"indices", indices.size() * 2, BufferUsage::Index},
                                       testing::bytes_of(indices)));
  }

  std::shared_ptr<Buffer> vertices(const std::vector<ColourVertex>& v) {
    return must(device().create_buffer(
        {"vertices", v.size() * sizeof(ColourVertex), BufferUsage::Vertex}, testing::bytes_of(v)));
  }

  // One colour target, with everything else left at the RenderState defaults. The sample count
  // must match that of the image drawn into.
  static RenderState state_for(Format format, std::uint32_t samples = 1) {
    RenderState state;
    state.colour_targets = {{format}};
    state.sample_count = samples;
    return state;
  }

  // Draws the triangle list into `image` (cleared to black), resolving into
  // `resolve` when given.
  void draw(const Image& image, const std::vector<ColourVertex>& triangles,
            const Image* resolve = nullptr) {
    // Taking format and sample count from the image keeps pipeline and target in agreement, so one
    // helper serves plain, sRGB and multisampled targets.
    auto pipeline = must(device().graphics_pipeline(
        colour_pipeline(state_for(image.format(), image.sample_count()))));
    auto buffer = vertices(triangles);
    auto list = must(device().begin_commands("draw"));
    list->begin_render_pass(
        {"draw", {{&image, 0, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 1}, resolve}}, {}});
    list->set_pipeline(*pipeline);
    list->set_vertex_buffer(0, *buffer);
    list->draw(static_cast<std::uint32_t>(triangles.size()));
    list->end_render_pass();
    // The wait finishes the GPU work before the local pipeline and vertex buffer go out of scope
    // on return.
    must(device().wait(must(device().submit(std::move(list)))));
  }
};

TEST_F(RenderTest, ClearToAFloatValueReadsBackExactly) {
  auto image = target(8, 4, Format::Rgba16Float);
  auto list = must(device().begin_commands("clear"));
  // The negative value and the 1000 would be clamped in a normalised format, so they show that the
  // clear colour reaches the float target unchanged.
  list->begin_render_pass(
      {"clear",
       {{image.get(), 0, LoadOp::Clear, StoreOp::Store, {-2.5f, 0.5f, 1000.0f, 1.0f}}},
       {}});
  list->end_render_pass();
  must(device().wait(must(device().submit(std::move(list)))));

  const ImageData data = must(device().read_image(*image));
  // Four channels of two bytes make 8 bytes a pixel, so 8 x 4 pixels give 256 bytes with no
  // padding between rows.
  ASSERT_EQ(data.bytes.size(), 8u * 4u * 8u);
  const auto halves = testing::values_of<std::uint16_t>(data.bytes);
  for (std::size_t i = 0; i < halves.size(); i += 4) {
    // The half-float patterns are exact. For -2.5 = -1.25 x 2, the sign bit is set, the exponent
    // is 1 + 15 = 16 and the fraction 0.25 x 1024 = 256, giving 0xC100. For 1000 = 1.953125 x 512,
    // the exponent is 24 and the fraction 976, giving 0x63D0.
    ASSERT_THAT(std::vector<std::uint16_t>(halves.begin() + i, halves.begin() + i + 4),
                ::testing::ElementsAre(0xC100, 0x3800, 0x63D0, 0x3C00))
        << "pixel " << i / 4;
  }
}

TEST_F(RenderTest, TriangleCoversItsPixelsOnly) {
  // Top-left half of the target, above the anti-diagonal (y grows downwards).
  auto image = target(32, 32);
  // A pixel centre lies inside when (x + 0.5) + (y + 0.5) < 32, that is when x + y < 31. The
  // checks use sums of 30 and less for inside and 32 and more for outside. They leave out x + y =
  // 31, where the centres sit exactly on the edge.
  draw(*image, {{-1, -1, 0, 1, 0.5f, 0, 1}, {1, -1, 0, 1, 0.5f, 0, 1}, {-1, 1, 0, 1, 0.5f, 0, 1}});
  const Rgba8Image out = must(device().read_rgba8(*image));
  const std::array<std::uint8_t, 4> inside{255, 128, 0, 255};
  const std::array<std::uint8_t, 4> outside{0, 0, 0, 255};
  EXPECT_EQ(pixel(out, 0, 0), inside);
  EXPECT_EQ(pixel(out, 30, 0), inside);
  EXPECT_EQ(pixel(out, 0, 30), inside);
  EXPECT_EQ(pixel(out, 10, 10), inside);
  EXPECT_EQ(pixel(out, 31, 31), outside);
  EXPECT_EQ(pixel(out, 20, 20), outside);
  EXPECT_EQ(pixel(out, 31, 1), outside);
  EXPECT_EQ(pixel(out, 1, 31), outside);
}

TEST_F(RenderTest, MultisampledEdgeResolvesToIntermediateValues) {
  // Without 4x support the multisampled target below could not be used, so the test stops here.
  ASSERT_TRUE(device().supports_sample_count(Format::Rgba8Unorm, 4));
  // The main diagonal runs through the centres of pixels (k, k): half of the
  // samples of those pixels lie on each side.
  const std::vector<ColourVertex> triangle{
      {-1, -1, 0, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 1, 1}, {-1, 1, 0, 1, 1, 1, 1}};

  // The single-sampled draw is the reference: it shows that the same edge is hard without
  // multisampling.
  auto single = target(16, 16);
  draw(*single, triangle);
  const Rgba8Image hard = must(device().read_rgba8(*single));

  auto multi = target(16, 16, Format::Rgba8Unorm, 4);
  auto resolved = target(16, 16);
  draw(*multi, triangle, resolved.get());
  const Rgba8Image soft = must(device().read_rgba8(*resolved));

  // The first and last diagonal pixels are skipped because the triangle's corners lie there;
  // starting at 1 also keeps k - 1 from wrapping round below zero.
  for (std::uint32_t k = 1; k < 15; ++k) {
    const std::uint8_t edge_hard = pixel(hard, k, k)[0];
    EXPECT_TRUE(edge_hard == 0 || edge_hard == 255) << k;
    // One, two or three covered samples out of four give about 64, 128 or 191. The bounds accept
    // these and reject 0 and 255, so the test does not depend on the exact sample positions.
    const std::uint8_t edge_soft = pixel(soft, k, k)[0];
    EXPECT_GT(edge_soft, 32) << k;
    EXPECT_LT(edge_soft, 224) << k;
    // The triangle covers the side below the diagonal, where x < y, so the left neighbour is white
    // and the one above is black.
    EXPECT_EQ(pixel(soft, k - 1, k)[0], 255) << "fully inside, " << k;
    EXPECT_EQ(pixel(soft, k, k - 1)[0], 0) << "fully outside, " << k;
  }
  // Reading the multisampled image resolves it the same way.
  EXPECT_EQ(must(device().read_rgba8(*multi)), soft);
}

TEST_F(RenderTest, SrgbTargetEncodesLinearValues) {
  auto image = target(2, 2, Format::Rgba8Srgb);
  // Linear 0.21586 encodes to 128.0 (of 255); alpha is stored linearly.
  draw(*image, full_quad(0, {0.21586f, 0.0f, 1.0f, 0.4f}));
  // Stored without encoding, red would read 0.21586 x 255 = 55 instead of 128. Zero and one come
  // out the same either way, and alpha 0.4 x 255 = 102.
  EXPECT_EQ(pixel(must(device().read_rgba8(*image)), 1, 1),
            (std::array<std::uint8_t, 4>{128, 0, 255, 102}));
}

TEST_F(RenderTest, TexturedQuadSamplesTheUploadedTexels) {
  // 2 x 2 texture: red, green / blue, white; rows from the top.
  auto texture =
      must(device().create_image({"texture", 2, 2, 1, 1, Format::Rgba8Unorm, ImageUsage::Sampled}));
  must(device().write_image(*texture, 0,
                            std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255,  //
                                                      0, 0, 255, 255, 255, 255, 255, 255}));
  auto [group, pipeline] = textured(texture);
  // A corner is x, y, u, v. The top left of the target (-1, -1) has texture coordinate (0, 0), so
  // the first uploaded row appears at the top.
  const std::vector<float> corners{-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
  auto vertex_buffer = must(device().create_buffer(
      {"corners", corners.size() * 4, BufferUsage::Vertex}, testing::bytes_of(corners)));
  auto index_buffer = quad_indices();

  auto image = target(8, 8);
  auto list = must(device().begin_commands("textured"));
  // The quad covers the whole target, so the default load and clear values of the attachment never
  // show.
  list->begin_render_pass({"textured", {{image.get()}}, {}});
  list->set_pipeline(*pipeline);
  list->set_bind_group(0, *group);
  list->set_vertex_buffer(0, *vertex_buffer);
  list->set_index_buffer(*index_buffer, IndexFormat::Uint16);
  list->draw_indexed(6);
  list->end_render_pass();
  must(device().submit(std::move(list)));

  const Rgba8Image out = must(device().read_rgba8(*image));
  using Px = std::array<std::uint8_t, 4>;
  // A texel covers 4 x 4 pixels of the 8 x 8 target; the four checks fall in different quadrants,
  // away from the borders between texels.
  EXPECT_EQ(pixel(out, 1, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(out, 6, 1), (Px{0, 255, 0, 255}));
  EXPECT_EQ(pixel(out, 1, 6), (Px{0, 0, 255, 255}));
  EXPECT_EQ(pixel(out, 6, 6), (Px{255, 255, 255, 255}));
}

TEST_F(RenderTest, DrawsUseWhatWasBoundLast) {
  // Binding what is bound already records nothing; anything else, a group
  // bound before the last one or a buffer at another offset, is bound again.
  auto colour = [&](std::vector<std::uint8_t> rgba) {
    // The lambda's own handle to the image ends on return and the test keeps just what textured
    // gives back, so the draws rely on the group for access to the image.
    auto image = must(
        device().create_image({"colour", 1, 1, 1, 1, Format::Rgba8Unorm, ImageUsage::Sampled}));
    must(device().write_image(*image, 0, rgba));
    return textured(image);
  };
  auto [red, pipeline] = colour({255, 0, 0, 255});
  // Green's group is drawn with red's pipeline. That works because both calls describe the same
  // bindings.
  auto green = colour({0, 255, 0, 255}).first;
  // Quads over the left and middle thirds in one buffer, the right third in another.
  auto column = [](float x0, float x1) {
    // All four corners use texture coordinate (0.5, 0.5), the middle of the 1 x 1 texture, so a
    // column is one flat colour.
    return std::vector<float>{x0, -1, 0.5f, 0.5f, x1, -1, 0.5f, 0.5f,
                              x1, 1,  0.5f, 0.5f, x0, 1,  0.5f, 0.5f};
  };
  std::vector<float> left_middle = column(-1, -1.0f / 3);
  const std::vector<float> middle = column(-1.0f / 3, 1.0f / 3);
  // The left column takes 16 floats, so the middle one starts 64 bytes into the buffer.
  left_middle.insert(left_middle.end(), middle.begin(), middle.end());
  const std::vector<float> right = column(1.0f / 3, 1);
  auto columns = must(device().create_buffer(
      {"columns", left_middle.size() * 4, BufferUsage::Vertex}, testing::bytes_of(left_middle)));
  auto last = must(device().create_buffer({"last column", right.size() * 4, BufferUsage::Vertex},
                                          testing::bytes_of(right)));
  auto index_buffer = quad_indices();

  auto image = target(12, 4);
  auto list = must(device().begin_commands("bindings"));
  list->begin_render_pass({"bindings", {{image.get()}}, {}});
  list->set_pipeline(*pipeline);
  list->set_bind_group(0, *red);
  list->set_vertex_buffer(0, *columns);
  list->set_index_buffer(*index_buffer, IndexFormat::Uint16);
  list->draw_indexed(6);
  // The pipeline is already bound, as is the index buffer set again below; these repeats must not
  // disturb the draw.
  list->set_pipeline(*pipeline);
  list->set_bind_group(0, *green);
  // Same buffer, other offset. If buffers alone were compared, this would count as already bound
  // and green would land on the left column.
  list->set_vertex_buffer(0, *columns, 16 * 4);
  list->set_index_buffer(*index_buffer, IndexFormat::Uint16);
  list->draw_indexed(6);
  // Red was bound earlier but green is current, so red has to be bound again. The pipeline and
  // index buffer are not set this time and carry over from the previous draw.
  list->set_bind_group(0, *red);
  list->set_vertex_buffer(0, *last);
  list->draw_indexed(6);
  list->end_render_pass();
  must(device().submit(std::move(list)));

  const Rgba8Image out = must(device().read_rgba8(*image));
  using Px = std::array<std::uint8_t, 4>;
  // A third of 12 pixels is 4, so the columns span x = 0 to 3, 4 to 7 and 8 to 11, and one pixel
  // is taken from each.
  EXPECT_EQ(pixel(out, 1, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(out, 6, 1), (Px{0, 255, 0, 255}));
  EXPECT_EQ(pixel(out, 10, 1), (Px{255, 0, 0, 255}));
}

// One fill of (0.4, 0.4, 0.4, 0.4) over a target cleared to (0.25, 0.25, 0.25, 1),
// which is stored as 64 / 255.
struct StateCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; the second
  // argument collects the fragment stage's specialisation constants.
  void (*change)(RenderState&, std::vector<SpecConstant>&);
  std::array<std::uint8_t, 4> expected;
  // Stays at zero for cases whose blend factors do not use it, although it is set on the command
  // list for all of them.
  std::array<float, 4> blend_constants{};
};

const StateCase kStateCases[] = {
    {"replace", [](RenderState&, std::vector<SpecConstant>&) {}, {102, 102, 102, 102}},
    {"additive",
     [](RenderState& s, std::vector<SpecConstant>&) {
       // The colours add up to 102 + 64 = 166. The alpha factors Zero and One keep the target's
       // alpha at 255, which tells the two equations apart.
       s.colour_targets[0].blend = BlendState{{BlendFactor::One, BlendFactor::One, BlendOp::Add},
                                              {BlendFactor::Zero, BlendFactor::One, BlendOp::Add}};
     },
     {166, 166, 166, 255}},
    {"alpha blending",
     [](RenderState& s, std::vector<SpecConstant>&) { s.colour_targets[0].blend = kAlphaBlending; },
     {79, 79, 79, 255}},
    {"multiply",
     [](RenderState& s, std::vector<SpecConstant>&) {
       // The source is dropped and the target is scaled by it: 64 x 0.4 = 25.6, stored as 26.
       s.colour_targets[0].blend = BlendState{{BlendFactor::Zero, BlendFactor::Src, BlendOp::Add},
                                              {BlendFactor::Zero, BlendFactor::One, BlendOp::Add}};
     },
     {26, 26, 26, 255}},
    {"red only",
     [](RenderState& s, std::vector<SpecConstant>&) {
       // The masked channels keep the clear value: 64, 64 and 255.
       s.colour_targets[0].write_mask = ColourWrite::Red;
     },
     {102, 64, 64, 255}},
    {"back faces culled",
     [](RenderState& s, std::vector<SpecConstant>&) { s.cull = CullMode::Back; },
     {64, 64, 64, 255}},
    {"clockwise front faces kept",
     [](RenderState& s, std::vector<SpecConstant>&) {
       // The quad is clockwise, which the default front face treats as the back, so the case
       // before this one loses it. Naming clockwise as the front makes the same cull mode keep it.
       s.cull = CullMode::Back;
       s.front_face = FrontFace::Clockwise;
     },
     {102, 102, 102, 102}},
    {"front faces culled",
     [](RenderState& s, std::vector<SpecConstant>&) { s.cull = CullMode::Front; },
     {102, 102, 102, 102}},
    {"specialised alpha",
     [](RenderState&, std::vector<SpecConstant>& c) {
       // Values are given as raw 32-bit patterns. The shader's alpha is scaled by this one: 0.4 x
       // 0.5 = 0.2, or 51.
       c.push_back({0, 0x3f000000});
     },  // 0.5f
     {102, 102, 102, 51}},
    {"blend constants",
     [](RenderState& s, std::vector<SpecConstant>&) {
       // The constant differs per colour channel, so a mixed-up channel order would change the
       // result.
       s.colour_targets[0].blend =
           BlendState{{BlendFactor::Constant, BlendFactor::OneMinusConstant, BlendOp::Add},
                      {BlendFactor::Zero, BlendFactor::One, BlendOp::Add}};
     },
     // 0.4 x k + 0.25 x (1 - k) for k = 1, 0.5, 0.
     {102, 83, 64, 255},
     {1.0f, 0.5f, 0.0f, 1.0f}},
};

TEST_F(RenderTest, PipelineStateShapesTheResult) {
  auto layout = empty_layout(16);
  // The vertex colour is zero, so the fill can come from nothing but the push constants.
  auto quad = vertices(full_quad(0, {0, 0, 0, 0}));
  const std::array<float, 4> fill{0.4f, 0.4f, 0.4f, 0.4f};
  for (const StateCase& c : kStateCases) {
    RenderState state = state_for(Format::Rgba8Unorm);
    std::vector<SpecConstant> constants;
    // The change has to be applied before the pipeline is built, since both state and constants go
    // into its descriptor.
    c.change(state, constants);
    auto pipeline =
        must(device().graphics_pipeline({layout,
                                         {shader("colour.vert")},
                                         ShaderStage{shader("fill.frag"), "main", constants},
                                         {kColourVertices},
                                         state}));
    auto image = target(4, 4);
    auto list = must(device().begin_commands(c.name));
    list->begin_render_pass(
        {c.name, {{image.get(), 0, LoadOp::Clear, StoreOp::Store, {0.25f, 0.25f, 0.25f, 1}}}, {}});
    list->set_pipeline(*pipeline);
    list->set_blend_constants(c.blend_constants);
    // The four floats are passed as 16 raw bytes, the size the layout was created with.
    list->set_push_constants({reinterpret_cast<const std::uint8_t*>(fill.data()), 16});
    list->set_vertex_buffer(0, *quad);
    list->draw(6);
    list->end_render_pass();
    must(device().submit(std::move(list)));
    EXPECT_EQ(pixel(must(device().read_rgba8(*image)), 2, 1), c.expected) << c.name;
  }
}

// Red is drawn at depth 0.5, then green at 0.75, over the cleared depth.
struct DepthCase {
  CompareOp compare;
  // When false, the depth test still runs but a passing draw leaves the stored depth as it was.
  bool write;
  float clear;
  std::array<std::uint8_t, 4> expected;
};

TEST_F(RenderTest, DepthCompareAndWriteDecideTheVisibleDraw) {
  using Px = std::array<std::uint8_t, 4>;
  const Px red{255, 0, 0, 255};
  const Px green{0, 255, 0, 255};
  // With Less and writes, red stores 0.5 and green's 0.75 fails; without writes, green is tested
  // against the cleared 1 and passes. With GreaterEqual over 1, both 0.5 and 0.75 fail, so the
  // pixel keeps the colour target's default clear of zeros.
  const DepthCase cases[] = {
      {CompareOp::Less, true, 1.0f, red},
      {CompareOp::Less, false, 1.0f, green},
      {CompareOp::Greater, true, 0.0f, green},
      {CompareOp::GreaterEqual, true, 1.0f, Px{0, 0, 0, 0}},
      {CompareOp::Always, true, 1.0f, green},
  };
  auto quads = vertices([] {
    auto v = full_quad(0.5f, {1, 0, 0, 1});
    auto g = full_quad(0.75f, {0, 1, 0, 1});
    v.insert(v.end(), g.begin(), g.end());
    return v;
  }());
  for (const DepthCase& c : cases) {
    RenderState state = state_for(Format::Rgba8Unorm);
    // The pipeline's depth format must be the same as that of the depth image attached to the
    // pass.
    state.depth_format = Format::Depth32Float;
    state.depth_compare = c.compare;
    state.depth_write = c.write;
    auto pipeline = must(device().graphics_pipeline(colour_pipeline(state)));
    auto image = target(4, 4);
    auto depth = must(device().create_image(
        {"depth", 4, 4, 1, 1, Format::Depth32Float, ImageUsage::DepthAttachment}));
    auto list = must(device().begin_commands("depth"));
    list->begin_render_pass({"depth",
                             {{image.get()}},
                             DepthAttachment{depth.get(), LoadOp::Clear, StoreOp::Store, c.clear}});
    list->set_pipeline(*pipeline);
    list->set_vertex_buffer(0, *quads);
    // Both quads go in one draw. Triangles of a draw take effect in order, so red's depth is
    // tested and written before green's.
    list->draw(12);
    list->end_render_pass();
    must(device().submit(std::move(list)));
    EXPECT_EQ(pixel(must(device().read_rgba8(*image)), 1, 2), c.expected)
        << "compare " << static_cast<int>(c.compare) << ", write " << c.write;
  }
}

// Red is drawn first at depth 0.5 (Always), then green with the case's
// state; the pixel tells whether green passed.
struct DepthStateCase {
  const char* name;
  // False in the far plane cases, so green is tested against the cleared depth and not against
  // red's 0.5.
  bool red_writes_depth;
  float green_z;
  CompareOp green_compare;
  // Empty means no bias; a negative constant moves the tested depth nearer, a positive one
  // farther.
  std::optional<DepthBias> bias;
  bool clamp;
  bool green_visible;
};

TEST_F(RenderTest, DepthBiasAndClampMoveTheDepthTested) {
  // A bias of -1000 steps brings green in front at an equal depth; without
  // clamping, a depth beyond the far plane is clipped away.
  const DepthStateCase cases[] = {
      {"equal depth", true, 0.5f, CompareOp::Less, std::nullopt, false, false},
      {"biased nearer", true, 0.5f, CompareOp::Less, DepthBias{-1000.0f, 0.0f, 0.0f}, false, true},
      {"biased farther", true, 0.5f, CompareOp::LessEqual, DepthBias{1000.0f, 0.0f, 0.0f}, false,
       false},
      {"beyond the far plane", false, 1.5f, CompareOp::LessEqual, std::nullopt, false, false},
      {"clamped to the far plane", false, 1.5f, CompareOp::LessEqual, std::nullopt, true, true},
  };
  for (const DepthStateCase& c : cases) {
    RenderState red_state = state_for(Format::Rgba8Unorm);
    red_state.depth_format = Format::Depth32Float;
    red_state.depth_write = c.red_writes_depth;
    RenderState green_state = red_state;
    // Green needs the test alone, as nothing is drawn after it.
    green_state.depth_write = false;
    green_state.depth_compare = c.green_compare;
    green_state.depth_bias = c.bias;
    green_state.depth_clamp = c.clamp;
    auto red = must(device().graphics_pipeline(colour_pipeline(red_state)));
    auto green = must(device().graphics_pipeline(colour_pipeline(green_state)));
    auto quads = vertices([&] {
      auto v = full_quad(0.5f, {1, 0, 0, 1});
      auto g = full_quad(c.green_z, {0, 1, 0, 1});
      v.insert(v.end(), g.begin(), g.end());
      return v;
    }());
    auto image = target(4, 4);
    auto depth = must(device().create_image(
        {"depth", 4, 4, 1, 1, Format::Depth32Float, ImageUsage::DepthAttachment}));
    auto list = must(device().begin_commands(c.name));
    // The depth attachment uses its default clear. The clamped case relies on that being 1: its
    // depth 1.5 is clamped to 1 and passes LessEqual, while red's quad leaves the depth untouched.
    list->begin_render_pass({c.name, {{image.get()}}, DepthAttachment{depth.get()}});
    list->set_pipeline(*red);
    list->set_vertex_buffer(0, *quads);
    list->draw(6);
    list->set_pipeline(*green);
    // Six vertices, one instance, starting at vertex 6, where green follows red in the buffer. The
    // vertex buffer stays bound when the pipeline changes.
    list->draw(6, 1, 6);
    list->end_render_pass();
    must(device().submit(std::move(list)));
    const std::array<std::uint8_t, 4> expected = c.green_visible
                                                     ? std::array<std::uint8_t, 4>{0, 255, 0, 255}
                                                     : std::array<std::uint8_t, 4>{255, 0, 0, 255};
    EXPECT_EQ(pixel(must(device().read_rgba8(*image)), 2, 2), expected) << c.name;
  }
}

TEST_F(RenderTest, StencilWritesThenTestsMaskTheDraw) {
  ASSERT_TRUE(device().supports_sample_count(Format::Depth32FloatStencil8, 1));
  // Red marks the left half with stencil 1; green over everything passes
  // where the stencil compares with the reference 1 as the case says.
  struct Case {
    CompareOp compare;
    // Where green fails, the left half keeps the red of the marking draw, while the right half,
    // which red never reached, keeps the clear colour.
    bool left_green;
    bool right_green;
  };
  const Case cases[] = {
      {CompareOp::Equal, true, false},
      {CompareOp::NotEqual, false, true},
      {CompareOp::Always, true, true},
  };
  const std::vector<ColourVertex> left_half{{-1, -1, 0, 1, 0, 0, 1}, {0, -1, 0, 1, 0, 0, 1},
                                            {-1, 1, 0, 1, 0, 0, 1},  {0, -1, 0, 1, 0, 0, 1},
                                            {0, 1, 0, 1, 0, 0, 1},   {-1, 1, 0, 1, 0, 0, 1}};
  auto quads = vertices([&] {
    auto v = left_half;
    auto g = full_quad(0, {0, 1, 0, 1});
    v.insert(v.end(), g.begin(), g.end());
    return v;
  }());
  for (const Case& c : cases) {
    RenderState marking = state_for(Format::Rgba8Unorm);
    marking.depth_format = Format::Depth32FloatStencil8;
    marking.stencil = StencilState{};
    // Replace stores the reference value in the stencil wherever a red pixel passes.
    marking.stencil->front.pass = StencilOp::Replace;
    // Copying front to back makes the marking independent of which winding counts as the front.
    marking.stencil->back = marking.stencil->front;
    RenderState testing = marking;
    // Both faces test with the case's comparison. The final mask of 0x00 blocks stencil writes, so
    // green reads the marks without changing them.
    testing.stencil = StencilState{{c.compare}, {c.compare}, 0xff, 0x00};
    auto mark = must(device().graphics_pipeline(colour_pipeline(marking)));
    auto test = must(device().graphics_pipeline(colour_pipeline(testing)));
    auto image = target(8, 4);
    auto depth = must(device().create_image(
        {"depth stencil", 8, 4, 1, 1, Format::Depth32FloatStencil8, ImageUsage::DepthAttachment}));
    auto list = must(device().begin_commands("stencil"));
    list->begin_render_pass({"stencil", {{image.get()}}, DepthAttachment{depth.get()}});
    // Used twice: the marking draw writes this reference and the second draw compares with it.
    list->set_stencil_reference(1);
    list->set_pipeline(*mark);
    list->set_vertex_buffer(0, *quads);
    list->draw(6);
    list->set_pipeline(*test);
    list->draw(6, 1, 6);
    list->end_render_pass();
    must(device().submit(std::move(list)));
    const Rgba8Image out = must(device().read_rgba8(*image));
    using Px = std::array<std::uint8_t, 4>;
    const Px green{0, 255, 0, 255};
    const Px red{255, 0, 0, 255};
    const Px clear{0, 0, 0, 0};
    // The halves meet at x = 4 of 8, so x = 1 lies in the marked half and x = 6 in the unmarked
    // one.
    EXPECT_EQ(pixel(out, 1, 2), c.left_green ? green : red) << static_cast<int>(c.compare);
    EXPECT_EQ(pixel(out, 6, 2), c.right_green ? green : clear) << static_cast<int>(c.compare);
  }
}

TEST_F(RenderTest, AStencilTestNeedsAStencilFormat) {
  RenderState state = state_for(Format::Rgba8Unorm);
  // This format has depth but no stencil, so the stencil state is the one thing the pipeline can
  // be refused for.
  state.depth_format = Format::Depth32Float;
  state.stencil = StencilState{};
  auto pipeline = device().graphics_pipeline(colour_pipeline(state), "no stencil");
  // Stops the test if a pipeline was made after all, since there would be no error to read below.
  ASSERT_FALSE(pipeline);
  EXPECT_THAT(pipeline.error().display(), ::testing::HasSubstr("depth format with stencil"));
}

TEST_F(RenderTest, RenderingIntoAMipLevelLeavesTheOthers) {
  auto image = must(device().create_image({"mips", 8, 8, 2, 1, Format::Rgba8Unorm,
                                           ImageUsage::ColourAttachment | ImageUsage::Sampled}));
  auto list = must(device().begin_commands("levels"));
  // Level 0 is cleared first, so if the second pass wrongly cleared level 0 as well, it would read
  // back blue.
  list->begin_render_pass(
      {"level 0", {{image.get(), 0, LoadOp::Clear, StoreOp::Store, {1, 0, 0, 1}}}, {}});
  list->end_render_pass();
  list->begin_render_pass(
      {"level 1", {{image.get(), 1, LoadOp::Clear, StoreOp::Store, {0, 0, 1, 1}}}, {}});
  list->end_render_pass();
  must(device().submit(std::move(list)));
  EXPECT_EQ(pixel(must(device().read_rgba8(*image, 0)), 7, 7),
            (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  // Level 1 of an 8 x 8 image is 4 x 4, so (3, 3) is its last pixel, just as (7, 7) is for level
  // 0.
  const Rgba8Image level1 = must(device().read_rgba8(*image, 1));
  EXPECT_EQ(level1.width, 4u);
  EXPECT_EQ(pixel(level1, 3, 3), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(RenderTest, AttachmentsMayBeDroppedWhileTheirPassIsOpen) {
  // The pass ends and is submitted after its only owner let go of the
  // attachments; the sanitizer tree catches any use of a freed image.
  auto list = must(device().begin_commands("dropped"));
  {
    auto multi = target(4, 4, Format::Rgba8Unorm, 4);
    auto resolved = target(4, 4);
    // The pass takes raw pointers, which do not keep the images alive, so the command list itself
    // has to hold on to both of them beyond this block.
    list->begin_render_pass(
        {"dropped",
         {{multi.get(), 0, LoadOp::Clear, StoreOp::Store, {1, 1, 1, 1}, resolved.get()}},
         {}});
  }
  list->end_render_pass();
  // Waiting makes the GPU finish with the dropped images before the test ends.
  must(device().wait(must(device().submit(std::move(list)))));
}

}  // namespace
}  // namespace zef::engine::gpu

namespace zef::engine::gpu {
namespace {

TEST_F(RenderTest, AnImageDrawnByOnePassIsSampledByALaterPassOfTheSameSubmission) {
  // Pass 1 clears an 8 x 8 image to blue and draws a red triangle over its
  // top-left half; pass 2, in the same command list, samples it texel for
  // texel into a second image.
  auto drawn = target(8, 8);
  auto copy = target(8, 8);
  auto colour = must(device().graphics_pipeline(colour_pipeline(state_for(Format::Rgba8Unorm))));
  auto triangle =
      vertices({{-1, -1, 0, 1, 0, 0, 1}, {1, -1, 0, 1, 0, 0, 1}, {-1, 1, 0, 1, 0, 0, 1}});

  auto [group, sampling] = textured(drawn);
  // Six vertices of x, y, u, v for a draw without indices. Position and texture coordinate run
  // together, so a target pixel samples the texel at its own place.
  const std::vector<float> corners{-1, -1, 0, 0, 1, -1, 1, 0, 1,  1, 1, 1,
                                   -1, -1, 0, 0, 1, 1,  1, 1, -1, 1, 0, 1};
  auto quad = must(device().create_buffer({"corners", corners.size() * 4, BufferUsage::Vertex},
                                          testing::bytes_of(corners)));

  auto list = must(device().begin_commands("two passes"));
  list->begin_render_pass(
      {"draw", {{drawn.get(), 0, LoadOp::Clear, StoreOp::Store, {0, 0, 1, 1}}}, {}});
  list->set_pipeline(*colour);
  list->set_vertex_buffer(0, *triangle);
  list->draw(3);
  list->end_render_pass();
  // The test records nothing between the two passes, so the command list must itself see to it
  // that the first pass's writes are finished and visible before they are sampled.
  list->begin_render_pass({"sample", {{copy.get(), 0, LoadOp::Clear}}, {}});
  list->set_pipeline(*sampling);
  list->set_bind_group(0, *group);
  list->set_vertex_buffer(0, *quad);
  list->draw(6);
  list->end_render_pass();
  must(device().submit(std::move(list)));

  const Rgba8Image original = must(device().read_rgba8(*drawn));
  const Rgba8Image sampled = must(device().read_rgba8(*copy));
  using Px = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(sampled, 1, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pixel(sampled, 6, 6), (Px{0, 0, 255, 255}));
  // Equal sizes and nearest sampling give one texel per pixel, so the images must match
  // everywhere. This includes the pixels on the triangle's edge, whichever colour they received.
  EXPECT_EQ(sampled.pixels, original.pixels);
}

}  // namespace
}  // namespace zef::engine::gpu
