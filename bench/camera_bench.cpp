// The camera's view update beside a plain loop of as many console-exact
// operations (338: 33 for the projection, 81 for the orientation, 224 for
// the two matrix products; the projection's sine and cosine come on top), so
// that the ratio of the two shows the cost of the update's own bookkeeping.
// The point projection and unprojection are timed in ns per call.
#include <benchmark/benchmark.h>

#include <array>

#include "zef/core/game/camera.hpp"
#include "zef/core/game/camera/screen.hpp"
#include "zef/core/ps2fpu.hpp"

namespace {

using zef::core::CameraView;
using zef::core::Vec3;
using zef::core::Window;
namespace camera = zef::core::camera;
namespace ps2fpu = zef::core::ps2fpu;

constexpr int kUpdateViewOps = 338;

CameraView placed_view() {
  CameraView v;
  v.eye = {10.0F, 20.0F, -30.0F};
  v.look = {0.3F, -0.4F, 0.8F};
  return v;
}

void BM_UpdateView(benchmark::State& state) {
  CameraView view = placed_view();
  const Window window;
  for (auto _ : state) {
    view.look = {0.3F, -0.4F, 0.8F};
    benchmark::DoNotOptimize(camera::update_view(view, window));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UpdateView);

// Alternating products and sums over a small array, each checked as the
// camera code checks them.
void BM_PlainOps(benchmark::State& state) {
  std::array<float, 8> v{1.1F, 0.9F, 1.3F, 0.7F, 1.05F, 0.95F, 1.2F, 0.8F};
  for (auto _ : state) {
    bool failed = false;
    float acc = 1.0F;
    for (int i = 0; i < kUpdateViewOps; ++i) {
      const float x = v[static_cast<std::size_t>(i) & 7U];
      const ps2fpu::Result r = (i & 1) != 0 ? ps2fpu::mul(acc, x) : ps2fpu::add(acc, x * 0.01F);
      failed |= !r;
      acc = r ? *r : 0.0F;
    }
    benchmark::DoNotOptimize(acc);
    benchmark::DoNotOptimize(failed);
  }
}
BENCHMARK(BM_PlainOps);

void BM_ProjectPoint(benchmark::State& state) {
  CameraView view = placed_view();
  const Window window;
  (void)camera::update_view(view, window);
  Vec3 p{12.0F, 18.0F, -25.0F};
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(camera::project_point(view, window, p));
  }
}
BENCHMARK(BM_ProjectPoint);

void BM_UnprojectPoint(benchmark::State& state) {
  CameraView view = placed_view();
  const Window window;
  (void)camera::update_view(view, window);
  Vec3 s{256.0F, 170.0F, 8.0F};
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(camera::unproject_point(view, window, s));
  }
}
BENCHMARK(BM_UnprojectPoint);

}  // namespace

BENCHMARK_MAIN();
