// Texture upload throughput of the renderer: images of the image store
// marked modified and uploaded by the render system (a new GPU image, its
// levels written through the queue, the frame waited for), beside memcpy of
// the same bytes. Both report bytes per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zef/engine/app.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/render/render.hpp"

namespace {

using namespace zef::engine;

std::vector<std::uint8_t> pixels(std::uint32_t size) {
  std::vector<std::uint8_t> bytes(std::size_t{size} * size * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

// Arg: the images' edge in pixels; 16 images a frame.
void BM_TextureUpload(benchmark::State& state) {
  constexpr int kImages = 16;
  const auto size = static_cast<std::uint32_t>(state.range(0));
  App app;
  app.add_plugin(RenderPlugin());
  app.finish();
  if (!app.world().has_resource<gpu::GpuDevice>()) {
    state.SkipWithError("no GPU device");
    return;
  }
  std::vector<ImageHandle> images;
  for (int i = 0; i < kImages; ++i) {
    ImageAsset asset;
    asset.width = size;
    asset.height = size;
    asset.data = pixels(size);
    images.push_back(app.world().resource_mut<ImageStore>().add(std::move(asset)));
  }
  gpu::Device& device = *app.world().resource<gpu::GpuDevice>();
  for (auto _ : state) {
    for (ImageHandle image : images) app.world().resource_mut<ImageStore>().get_mut(image);
    app.update(std::chrono::milliseconds(16));
    if (!device.wait_idle()) state.SkipWithError("the device failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImages * size * size *
                          4);
}
BENCHMARK(BM_TextureUpload)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state) {
  constexpr int kImages = 16;
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::uint8_t> source = pixels(size);
  std::vector<std::uint8_t> destination(source.size());
  for (auto _ : state) {
    for (int i = 0; i < kImages; ++i) {
      std::memcpy(destination.data(), source.data(), source.size());
      benchmark::DoNotOptimize(destination.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImages * size * size *
                          4);
}
BENCHMARK(BM_MemcpySameBytes)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
