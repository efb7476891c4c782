// Each console-exact operation beside the host's plain float operation on the
// same operands. One row per operation: the time column is the ps2fpu loop,
// the counters give both per-operation times and ps2fpu's time over the host's
// ("ratio"). Every result passes through DoNotOptimize, so both loops run one
// scalar operation per element (no vectorised host loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "zef/core/ps2fpu.hpp"

namespace {

namespace ps2fpu = zef::core::ps2fpu;

constexpr std::size_t kCount = 4096;

// Finite, normal operands whose results stay finite and normal, so that both
// sides compute every element (positive for the square root).
struct Operands {
  std::vector<float> a, b;
};

const Operands& operands() {
  static const Operands data = [] {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> magnitude(0.01f, 1000.0f);
    Operands d;
    for (std::size_t i = 0; i < kCount; ++i) {
      d.a.push_back(magnitude(rng));
      d.b.push_back((rng() % 2 == 0 ? 1.0f : -1.0f) * magnitude(rng));
    }
    return d;
  }();
  return data;
}

using Clock = std::chrono::steady_clock;

template <class Host, class Console>
void compare(benchmark::State& state, Host host, Console console) {
  const Operands& d = operands();
  double host_seconds = 0;
  double console_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < kCount; ++i) {
      float r = host(d.a[i], d.b[i]);
      benchmark::DoNotOptimize(r);
    }
    const auto t1 = Clock::now();
    for (std::size_t i = 0; i < kCount; ++i) {
      const ps2fpu::Result r = console(d.a[i], d.b[i]);
      float v = r ? *r : 0.0f;
      benchmark::DoNotOptimize(v);
    }
    const auto t2 = Clock::now();
    const double console_time = std::chrono::duration<double>(t2 - t1).count();
    host_seconds += std::chrono::duration<double>(t1 - t0).count();
    console_seconds += console_time;
    state.SetIterationTime(console_time);
  }
  const double ops = static_cast<double>(state.iterations()) * kCount;
  state.SetItemsProcessed(static_cast<std::int64_t>(ops));
  state.counters["host_ns"] = host_seconds / ops * 1e9;
  state.counters["ps2fpu_ns"] = console_seconds / ops * 1e9;
  state.counters["ratio"] = console_seconds / host_seconds;
}

#define ZEF_COMPARE(name, host_expr, console_expr)                          \
  BENCHMARK_CAPTURE(compare, name, [](float a, float b) { return host_expr; }, \
                    [](float a, float b) { return console_expr; })          \
      ->UseManualTime()

ZEF_COMPARE(add, a + b, ps2fpu::add(a, b));
ZEF_COMPARE(add_exact, a + b, ps2fpu::add_exact(a, b));
ZEF_COMPARE(mul, a * b, ps2fpu::mul(a, b));
ZEF_COMPARE(div, a / b, ps2fpu::div(a, b));
ZEF_COMPARE(div_trunc, a / b, ps2fpu::div_trunc(a, b));
ZEF_COMPARE(div_or_max, a / b, ps2fpu::div_or_max(a, b));
ZEF_COMPARE(recip, (static_cast<void>(b), 1.0f / a), (static_cast<void>(b), ps2fpu::recip(a)));
ZEF_COMPARE(sqrt, (static_cast<void>(b), std::sqrt(a)), (static_cast<void>(b), ps2fpu::sqrt(a)));
ZEF_COMPARE(hypot, std::sqrt(a * a + b * b), ps2fpu::hypot(a, b));

}  // namespace
