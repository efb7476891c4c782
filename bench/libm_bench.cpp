// Time per call of the console-exact math routines against the host's float
// functions on the same arguments. Each benchmark reports libm_ns, host_ns and
// ratio (libm time / host time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "zef/core/math/libm.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace libm = zef::core::libm;

// Runs each routine and its host counterpart over the same 4096 prepared arguments and reports the
// mean time per call. spread() makes the arguments by keeping the fraction of i times the stride
// and scaling it from lo towards hi, so every run gets the same values: for -1 to 1 they begin -1,
// 0.236, -0.528. compare() then takes the two functions and times a full pass of each in every
// iteration.
std::vector<float> spread(float lo, float hi, int n) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(n));
  // A fixed irrational stride visits the range without a pattern.
  for (int i = 0; i < n; ++i) {
    const double t = std::fmod(i * 0.6180339887498949, 1.0);
    out.push_back(static_cast<float>(lo + (hi - lo) * t));
  }
  return out;
}

// The callables are held by value for the whole run, so a lambda's own state carries over from one
// pass to the next.
template <class Lib, class Host>
void compare(benchmark::State& state, const std::vector<float>& xs, Lib lib, Host host) {
  double lib_seconds = 0;
  double host_seconds = 0;
  for (auto _ : state) {
    // The clock is read around a whole pass, not each call, which spreads its cost over all the
    // arguments.
    const auto t0 = Clock::now();
    for (float x : xs) {
      auto r = lib(x);
      // Without this the compiler could drop calls whose result is unused.
      benchmark::DoNotOptimize(r);
    }
    const auto t1 = Clock::now();
    for (float x : xs) {
      float r = host(x);
      benchmark::DoNotOptimize(r);
    }
    const auto t2 = Clock::now();
    lib_seconds += std::chrono::duration<double>(t1 - t0).count();
    host_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // Ten iterations over 4096 arguments make 40960 calls of each function.
  const double calls = static_cast<double>(state.iterations()) * static_cast<double>(xs.size());
  state.counters["libm_ns"] = lib_seconds * 1e9 / calls;
  state.counters["host_ns"] = host_seconds * 1e9 / calls;
  state.counters["ratio"] = lib_seconds / host_seconds;
}

constexpr int kArgs = 4096;

void BM_sinf(benchmark::State& state) {
  compare(state, spread(-201.0f, 201.0f, kArgs), libm::sinf, [](float x) { return std::sin(x); });
}
// Stays just inside pi/4, about 0.785, on both sides.
void BM_sinf_small(benchmark::State& state) {
  compare(state, spread(-0.78f, 0.78f, kArgs), libm::sinf, [](float x) { return std::sin(x); });
}
void BM_cosf(benchmark::State& state) {
  compare(state, spread(-201.0f, 201.0f, kArgs), libm::cosf, [](float x) { return std::cos(x); });
}
void BM_tanf(benchmark::State& state) {
  compare(state, spread(-201.0f, 201.0f, kArgs), libm::tanf, [](float x) { return std::tan(x); });
}
// Arccosine is defined only from -1 to 1.
void BM_acosf(benchmark::State& state) {
  compare(state, spread(-1.0f, 1.0f, kArgs), libm::acosf, [](float x) { return std::acos(x); });
}
void BM_atanf(benchmark::State& state) {
  compare(state, spread(-20.0f, 20.0f, kArgs), libm::atanf, [](float x) { return std::atan(x); });
}
void BM_atan2f(benchmark::State& state) {
  // y from the arguments, x from a second spread, both quadrants' signs.
  const std::vector<float> xs = spread(-50.0f, 50.0f, kArgs);
  // Each lambda has its own index, starting at 0. It wraps after 4096 calls, exactly one pass, so
  // both functions meet the same pairs in every pass.
  compare(
      state, spread(-50.0f, 50.0f, kArgs),
      [&xs, i = std::size_t{0}](float y) mutable { return libm::atan2f(y, xs[i++ % xs.size()]); },
      [&xs, i = std::size_t{0}](float y) mutable { return std::atan2(y, xs[i++ % xs.size()]); });
}

BENCHMARK(BM_sinf);
BENCHMARK(BM_sinf_small);
BENCHMARK(BM_cosf);
BENCHMARK(BM_tanf);
BENCHMARK(BM_acosf);
BENCHMARK(BM_atanf);
BENCHMARK(BM_atan2f);

}  // namespace
