// Each console-exact operation beside the host's plain float operation, in
// two loops over the same operands:
//  - chain: every result is the first operand of the next step (latency);
//  - throughput: independent operations, each result through DoNotOptimize
//    (so the host loop stays scalar too).
// One row per operation. Host and ps2fpu loops alternate within every
// iteration; the counters give the time per operation of each loop's fastest
// pass and ps2fpu's time over the host's ("chain_ratio", "throughput_ratio").
// The row's time is the ps2fpu loops'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "zef/core/math/ps2fpu.hpp"

namespace {

namespace ps2fpu = zef::core::ps2fpu;

constexpr std::size_t kCount = 4096;

// Normal operands whose results stay normal: a positive and b of either sign
// for the throughput loops; for the chains, factors in pairs v, 1/v so that a
// product or quotient chain neither overflows nor underflows.
struct Operands {
  std::vector<float> a, b, factors;
};

const Operands& operands() {
  static const Operands data = [] {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> magnitude(0.01f, 1000.0f);
    std::uniform_real_distribution<float> factor(0.5f, 2.0f);
    Operands d;
    for (std::size_t i = 0; i < kCount; ++i) {
      d.a.push_back(magnitude(rng));
      d.b.push_back((rng() % 2 == 0 ? 1.0f : -1.0f) * magnitude(rng));
    }
    for (std::size_t i = 0; i < kCount; i += 2) {
      const float v = factor(rng);
      d.factors.push_back(v);
      d.factors.push_back(1.0f / v);
    }
    return d;
  }();
  return data;
}

using Clock = std::chrono::steady_clock;

float value(float v) { return v; }
float value(const ps2fpu::Result& r) { return r ? *r : 0.0f; }

template <class Op>
double chain(Op op, const float* b) {
  const auto t0 = Clock::now();
  // A volatile start: DoNotOptimize on a float that is only written lets GCC
  // start the chain from whatever the stack holds.
  volatile float start = 1.0f;
  float x = start;
  for (std::size_t i = 0; i < kCount; ++i) x = value(op(x, b[i]));
  benchmark::DoNotOptimize(x);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class Op>
double throughput(Op op, const float* a, const float* b) {
  const auto t0 = Clock::now();
  for (std::size_t i = 0; i < kCount; ++i) {
    float v = value(op(a[i], b[i]));
    benchmark::DoNotOptimize(v);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

enum class ChainData { Sums, Factors };

constexpr double kNever = 1e9;  // seconds, longer than any pass

template <class Host, class Console>
void compare(benchmark::State& state, Host host, Console console, ChainData chain_data) {
  const Operands& d = operands();
  const float* a = d.a.data();
  const float* b = d.b.data();
  const float* c = chain_data == ChainData::Sums ? d.b.data() : d.factors.data();
  // Each loop's fastest pass: a pass that another process interrupts or
  // slows only lengthens the iteration, not the ratios.
  double host_chain = kNever, console_chain = kNever, host_loop = kNever, console_loop = kNever;
  for (auto _ : state) {
    host_chain = std::min(host_chain, chain(host, c));
    const double t_chain = chain(console, c);
    host_loop = std::min(host_loop, throughput(host, a, b));
    const double t_loop = throughput(console, a, b);
    console_chain = std::min(console_chain, t_chain);
    console_loop = std::min(console_loop, t_loop);
    state.SetIterationTime(t_chain + t_loop);
  }
  const double ops = kCount;
  state.counters["host_chain_ns"] = host_chain / ops * 1e9;
  state.counters["chain_ns"] = console_chain / ops * 1e9;
  state.counters["chain_ratio"] = console_chain / host_chain;
  state.counters["host_throughput_ns"] = host_loop / ops * 1e9;
  state.counters["throughput_ns"] = console_loop / ops * 1e9;
  state.counters["throughput_ratio"] = console_loop / host_loop;
}

#define ZEF_COMPARE(name, data, host_expr, console_expr)                                 \
  BENCHMARK_CAPTURE(                                                                     \
      compare, name, [](float a, float b) { return host_expr; },                         \
      [](float a, float b) { return console_expr; }, ChainData::data)                    \
      ->UseManualTime()

ZEF_COMPARE(add, Sums, a + b, ps2fpu::add(a, b));
ZEF_COMPARE(add_exact, Sums, a + b, ps2fpu::add_exact(a, b));
ZEF_COMPARE(mul, Factors, a * b, ps2fpu::mul(a, b));
ZEF_COMPARE(div, Factors, a / b, ps2fpu::div(a, b));
ZEF_COMPARE(div_trunc, Factors, a / b, ps2fpu::div_trunc(a, b));
ZEF_COMPARE(div_or_max, Factors, a / b, ps2fpu::div_or_max(a, b));
ZEF_COMPARE(recip, Factors, (static_cast<void>(b), 1.0f / a),
            (static_cast<void>(b), ps2fpu::recip(a)));
ZEF_COMPARE(sqrt, Factors, (static_cast<void>(b), std::sqrt(a)),
            (static_cast<void>(b), ps2fpu::sqrt(a)));
ZEF_COMPARE(hypot, Sums, std::sqrt(a * a + b * b), ps2fpu::hypot(a, b));

}  // namespace
