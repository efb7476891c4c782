// The HD texture upscaler: a full batch of 32 x 32 textures (padded to
// 56 x 56, as many as the batch sizing allows) through the built-in network
// on the GPU (Mesa's CPU driver unless VK_ICD_FILENAMES says otherwise), and
// the first images of that batch through the CPU reference (which works
// image by image, so its rate does not depend on the batch size); items are
// source texels, so the two rates compare directly. Image preparation of a 1024 x 1024 texture
// with one visible texel (bleeding across the whole texture) against an
// opaque one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "hd_reference.hpp"
#include "zef/client/hd/esrgan.hpp"
#include "zef/client/hd/prep.hpp"

namespace {

namespace esrgan = zef::client::hd::esrgan;
namespace prep = zef::client::hd::prep;

constexpr std::uint32_t kSide = 32;
constexpr std::uint32_t kPadded = kSide + 2 * prep::kPadding;

struct Batch {
  esrgan::Weights weights;
  std::unique_ptr<esrgan::Upscaler> upscaler;
  std::vector<prep::PreparedImage> images;
  std::vector<std::span<const float>> inputs;
};

Batch& batch() {
  static Batch made = [] {
    ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    Batch b;
    auto weights = esrgan::read_weights(esrgan::builtin_weights());
    if (!weights) throw std::runtime_error(weights.error());
    b.weights = std::move(*weights);
    auto upscaler = esrgan::Upscaler::create(b.weights);
    if (!upscaler) throw std::runtime_error(upscaler.error());
    b.upscaler = std::move(*upscaler);
    const std::uint32_t n = esrgan::batch_size(*b.upscaler, kPadded, kPadded);
    std::mt19937 engine(1);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::vector<std::uint8_t> rgba(kSide * kSide * 4);
      for (std::size_t t = 0; t < rgba.size(); ++t) {
        rgba[t] = t % 4 == 3 ? 255 : static_cast<std::uint8_t>(engine());
      }
      b.images.push_back(prep::prepare(rgba, kSide, kSide, 0));
    }
    for (const prep::PreparedImage& image : b.images) b.inputs.emplace_back(image.rgb);
    return b;
  }();
  return made;
}

void BM_UpscaleGpuBatch(benchmark::State& state) {
  Batch& b = batch();
  for (auto _ : state) {
    auto out = esrgan::upscale(*b.upscaler, b.inputs, kPadded, kPadded, prep::kPadding);
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.inputs.size()) * kSide *
                          kSide);
  state.SetLabel(b.upscaler->adapter_text());
}
BENCHMARK(BM_UpscaleGpuBatch)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

constexpr std::size_t kReferenceImages = 8;

void BM_UpscaleCpuReference(benchmark::State& state) {
  Batch& b = batch();
  const auto inputs = std::span(b.inputs).first(std::min(kReferenceImages, b.inputs.size()));
  for (auto _ : state) {
    auto out =
        zef::client::hd::reference::upscale(b.weights, inputs, kPadded, kPadded, prep::kPadding);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()) * kSide *
                          kSide);
}
BENCHMARK(BM_UpscaleCpuReference)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

constexpr std::uint32_t kLarge = 1024;

void prepare_large(benchmark::State& state, bool one_visible) {
  std::vector<std::uint8_t> rgba(std::size_t{kLarge} * kLarge * 4, 90);
  for (std::size_t t = 3; t < rgba.size(); t += 4) rgba[t] = one_visible ? 0 : 255;
  if (one_visible) rgba[(std::size_t{kLarge} * 300 + 700) * 4 + 3] = 255;
  for (auto _ : state) {
    auto image = prep::prepare(rgba, kLarge, kLarge, 0);
    benchmark::DoNotOptimize(image.rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kLarge * kLarge);
}

void BM_PrepareOpaque(benchmark::State& state) {
  prepare_large(state, false);
}
BENCHMARK(BM_PrepareOpaque)->Unit(benchmark::kMillisecond);

void BM_PrepareOneVisibleTexel(benchmark::State& state) {
  prepare_large(state, true);
}
BENCHMARK(BM_PrepareOneVisibleTexel)->Unit(benchmark::kMillisecond);

}  // namespace
