// Frames per second of 10,000 small textured, blended quads drawn into a
// 640 x 448 target, on whatever GPU the device picks (Mesa's CPU driver here).
// BM_QuadsFrameUploads is BM_QuadsOneDraw with 1 MiB of frame data written
// through the device's upload ring each frame, the vertices drawn from it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_shaders.hpp"
#include "zef/engine/gpu/device.hpp"
#include "zef/engine/gpu/shader_library.hpp"

namespace {

using namespace zef::engine::gpu;

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 448;
constexpr std::uint32_t kQuads = 10000;
// quad_vertices also writes this size as a literal 8 when it limits positions; raising it only
// here would push quads over the right and bottom edges.
constexpr float kQuadPixels = 8.0f;

// Uploaded as raw bytes, so the layout must agree with the vertex attributes in Scene::make: 20
// bytes a vertex, position at 0, texture coordinates at 8, colour at 16.
struct Vertex {
  float x, y, u, v;
  std::uint8_t r, g, b, a;
};

// Unwraps a result or throws its error text; run_frames turns such a throw from Scene::make into a
// skipped benchmark.
template <class T>
T must(GpuResult<T> result) {
  if (!result) throw std::runtime_error(result.error().display());
  return std::move(*result);
}
// Not being a template, this overload wins for GpuResult<void>, where the one above would have no
// value to move out.
void must(GpuResult<void> result) {
  if (!result) throw std::runtime_error(result.error().display());
}

// Quads at pseudo-random places, each showing one 8 x 8 cell of a 64 x 64 texture.
std::vector<Vertex> quad_vertices(std::uint32_t seed) {
  std::vector<Vertex> vertices;
  vertices.reserve(kQuads * 4);
  // A linear congruential generator wrapping modulo 2^32; the shift drops the low bits, which
  // repeat soonest. A seed gives the same quads in every run, so timings compare.
  std::uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (std::uint32_t i = 0; i < kQuads; ++i) {
    // The remainders are at most 631 and 439, so a quad's far edges stay inside the target, at 639
    // and 447.
    const float px = static_cast<float>(next() % (kWidth - 8));
    const float py = static_cast<float>(next() % (kHeight - 8));
    // Pixels to clip space, -1 to 1 across the target: px = 320 gives 320 / 640 * 2 - 1 = 0.
    const float x0 = px / kWidth * 2 - 1;
    const float y0 = py / kHeight * 2 - 1;
    const float x1 = (px + kQuadPixels) / kWidth * 2 - 1;
    const float y1 = (py + kQuadPixels) / kHeight * 2 - 1;
    // Cells are taken row by row and repeat after 64 quads: i = 10 is column 2, row 1, so u0 =
    // 0.25 and v0 = 0.125.
    const float u0 = static_cast<float>(i % 8) / 8;
    const float v0 = static_cast<float>(i / 8 % 8) / 8;
    const auto shade = static_cast<std::uint8_t>(128 + i % 128);
    // The corners run round the quad in order, which the index pattern in Scene::make relies on.
    vertices.push_back({x0, y0, u0, v0, shade, 255, 255, 200});
    vertices.push_back({x1, y0, u0 + 0.125f, v0, shade, 255, 255, 200});
    vertices.push_back({x1, y1, u0 + 0.125f, v0 + 0.125f, shade, 255, 255, 200});
    vertices.push_back({x0, y1, u0, v0 + 0.125f, shade, 255, 255, 200});
  }
  return vertices;
}

// A view, not a copy: the vector must outlive the span and must not reallocate meanwhile.
template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& values) {
  return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(T)};
}

// Members are destroyed in reverse order, so the device, declared first, goes after the scene's
// handles to its resources.
struct Scene {
  std::unique_ptr<Device> device;
  std::shared_ptr<Image> target;
  std::shared_ptr<BindGroup> group;
  std::shared_ptr<GraphicsPipeline> pipeline;
  std::shared_ptr<Buffer> vertices;
  std::shared_ptr<Buffer> indices;

  static Scene make() {
    Scene s;
    s.device = must(create_device({.label = "quads bench"}));
    Device& d = *s.device;
    s.target = must(d.create_image(
        {"target", kWidth, kHeight, 1, 1, Format::Rgba8Unorm, ImageUsage::ColourAttachment}));

    auto texture =
        must(d.create_image({"texture", 64, 64, 1, 1, Format::Rgba8Unorm, ImageUsage::Sampled}));
    std::vector<std::uint8_t> texels(64 * 64 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 13);
    must(d.write_image(*texture, 0, texels));
    auto sampler = must(d.sampler({}));
    auto group_layout =
        must(d.create_bind_group_layout({"quad",
                                         {{0, BindingKind::SampledImage, ShaderStages::Fragment},
                                          {1, BindingKind::Sampler, ShaderStages::Fragment}}}));
    s.group = must(
        d.create_bind_group({"quad", group_layout, {{0, ImageBinding{texture}}, {1, sampler}}}));

    ShaderLibrary library;
    library.add(zef::bench::bench_shaders());
    RenderState state;
    // Must name the format of `target`, because the pipeline draws in a pass on that image.
    state.colour_targets = {{Format::Rgba8Unorm, kAlphaBlending}};
    s.pipeline = must(d.graphics_pipeline(
        {must(d.create_pipeline_layout({"quad", {group_layout}})),
         {must(library.create_module(d, "embedded://zef_bench/quad.vert"))},
         ShaderStage{must(library.create_module(d, "embedded://zef_bench/quad.frag"))},
         {{sizeof(Vertex),
           VertexStepMode::Vertex,
           {{0, VertexFormat::Float32x2, 0},
            {1, VertexFormat::Float32x2, 8},
            {2, VertexFormat::Unorm8x4, 16}}}},
         state}));

    const auto vertices = quad_vertices(1);
    s.vertices = must(d.create_buffer(
        {"quads", vertices.size() * sizeof(Vertex), BufferUsage::Vertex}, bytes_of(vertices)));
    std::vector<std::uint32_t> indices;
    for (std::uint32_t q = 0; q < kQuads; ++q) {
      // Two triangles sharing a diagonal: quad 3 gets 12 13 14 and 12 14 15. frame() relies on
      // quad q starting at index q * 6.
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(q * 4 + k);
    }
    s.indices = must(d.create_buffer({"quad indices", indices.size() * 4, BufferUsage::Index},
                                     bytes_of(indices)));
    return s;
  }

  // One frame: clear, draw, submit and wait; vertices from `frame_vertices`
  // when given.
  void frame(bool one_draw_per_quad, const FrameData* frame_vertices = nullptr) {
    auto list = must(device->begin_commands("quads"));
    list->begin_render_pass(
        {"quads",
         {{target.get(), 0, LoadOp::Clear, StoreOp::Store, {0.1f, 0.1f, 0.2f, 1.0f}}},
         {}});
    list->set_pipeline(*pipeline);
    list->set_bind_group(0, *group);
    // Frame data starts at an offset within its buffer; binding it there lets the same indices,
    // counted from vertex 0, serve both sources.
    if (frame_vertices != nullptr) {
      list->set_vertex_buffer(0, *frame_vertices->buffer, frame_vertices->offset);
    } else {
      list->set_vertex_buffer(0, *vertices);
    }
    list->set_index_buffer(*indices, IndexFormat::Uint32);
    // Both branches draw the same triangles in the same order, so their times differ by the cost
    // of issuing 10,000 draws instead of one.
    if (one_draw_per_quad) {
      for (std::uint32_t q = 0; q < kQuads; ++q) list->draw_indexed(6, 1, q * 6);
    } else {
      list->draw_indexed(kQuads * 6);
    }
    list->end_render_pass();
    // The wait puts the GPU's work inside the timed iteration, and means the vertices are no
    // longer being read when the next frame writes them.
    must(device->wait(must(device->submit(std::move(list)))));
    must(device->next_frame());
  }
};

// Runs `frame(scene)` as the benchmark's loop and reports frames per second.
template <class Frame>
void run_frames(benchmark::State& state, Frame frame) {
  Scene scene;
  // Setup stays outside the timed loop; a failure here skips the benchmark with its message.
  try {
    scene = Scene::make();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) frame(scene);
  // kIsRate divides the count by the elapsed time: 200 frames in 0.5 s reads 400.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(scene.device->adapter().name);
}

void run(benchmark::State& state, bool one_draw_per_quad, bool rewrite_vertices) {
  // Seed 2 gives other places than the scene's seed 1 but as many vertices, so the write covers
  // the buffer exactly.
  const auto moved = quad_vertices(2);
  run_frames(state, [&](Scene& scene) {
    if (rewrite_vertices) must(scene.device->write_buffer(*scene.vertices, 0, bytes_of(moved)));
    scene.frame(one_draw_per_quad);
  });
}

void run_with_frame_uploads(benchmark::State& state) {
  constexpr std::size_t kFrameBytes = std::size_t{1} << 20;
  // 800,000 bytes against 1,048,576. Without this bound the memcpy could overrun the block and the
  // memset's length could wrap round.
  static_assert(kQuads * 4 * sizeof(Vertex) <= kFrameBytes);
  const auto moved = quad_vertices(2);
  const auto vertex_bytes = bytes_of(moved);
  run_frames(state, [&](Scene& scene) {
    // Taken anew for each frame, since scene.frame() ends by moving the device on to its next
    // frame.
    FrameData data = must(scene.device->allocate_frame_data(kFrameBytes));
    std::memcpy(data.bytes.data(), vertex_bytes.data(), vertex_bytes.size());
    // The rest stands for the frame's uniform data.
    std::memset(data.bytes.data() + vertex_bytes.size(), 1, kFrameBytes - vertex_bytes.size());
    scene.frame(false, &data);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

// All quads in one draw.
void BM_QuadsOneDraw(benchmark::State& state) {
  run(state, false, false);
}
// One draw per quad, as a renderer without batching would issue them.
void BM_QuadsOneDrawEach(benchmark::State& state) {
  run(state, true, false);
}
// One draw, with all vertices written through the queue every frame.
void BM_QuadsRewrittenEachFrame(benchmark::State& state) {
  run(state, false, true);
}

// One draw, its vertices among 1 MiB of frame data.
void BM_QuadsFrameUploads(benchmark::State& state) {
  run_with_frame_uploads(state);
}

// Wall-clock time, because the calling thread spends part of each frame waiting for the device,
// which its CPU time would leave out.
BENCHMARK(BM_QuadsOneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadsFrameUploads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadsOneDrawEach)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadsRewrittenEachFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
