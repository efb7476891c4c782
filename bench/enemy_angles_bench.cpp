// The enemy logic's console-exact sine and rotation matrix beside the same
// steps in plain host floats (the same reduction, folding, polynomial and
// products, without the console rounding or the failure checks), over the
// same angles. Host and console loops alternate within every iteration; the
// counters give each loop's fastest pass per call and the console's time
// over the host's ("ratio"); the goal is a ratio of at most 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "zef/core/game/enemies/enemy_angles.hpp"

namespace {

namespace enemy_ai = zef::core::enemy_ai;
using zef::core::Mat4;

constexpr std::size_t kCount = 4096;

constexpr float kHalfPi = std::bit_cast<float>(0x3FC9'0FDBU);
constexpr float kPi = std::bit_cast<float>(0x4049'0FDBU);
constexpr float kThreeHalfPi = std::bit_cast<float>(0x4096'CBE4U);
constexpr float kTwoPi = std::bit_cast<float>(0x40C9'0FDBU);
constexpr float kC9 = std::bit_cast<float>(0x3638'EF1DU);
constexpr float kC7 = std::bit_cast<float>(0xB950'0D01U);
constexpr float kC5 = std::bit_cast<float>(0x3C08'8889U);
constexpr float kC3 = std::bit_cast<float>(0xBE2A'AAABU);

// Angles of a game's range: a few turns either way.
const std::vector<float>& angles() {
  static const std::vector<float> data = [] {
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> angle(-4.0F * kPi, 4.0F * kPi);
    std::vector<float> v(kCount);
    for (float& a : v) a = angle(rng);
    return v;
  }();
  return data;
}

float host_sin(float x) {
  if (!std::isfinite(x)) return 0.0F;
  while (x < 0.0F) x += kTwoPi;
  while (x >= kTwoPi) x -= kTwoPi;
  bool negate = false;
  if (x >= kHalfPi && x < kPi) {
    x = kPi - x;
  } else if (x >= kPi && x < kThreeHalfPi) {
    x -= kPi;
    negate = true;
  } else if (x >= kThreeHalfPi) {
    x = kTwoPi - x;
    negate = true;
  }
  const float s = x * x;
  const float t = s * (((s * kC9 + kC7) * s + kC5) * s + kC3);
  const float r = x + x * t;
  return negate ? -r : r;
}

Mat4 host_rotation(float pitch, float yaw, float roll) {
  const float c0 = host_sin(pitch + kHalfPi), s0 = host_sin(pitch);
  const float c1 = host_sin(yaw + kHalfPi), s1 = host_sin(yaw);
  const float c2 = host_sin(roll + kHalfPi), s2 = host_sin(roll);
  Mat4 m{};
  const float p = s1 * s0;
  m[0] = c1 * c2 + p * s2;
  m[4] = c1 * s2 - p * c2;
  m[8] = s1 * c0;
  const float q = c1 * s0;
  m[2] = q * s2 - s1 * c2;
  m[6] = -(s1 * s2) - q * c2;
  m[10] = c1 * c0;
  m[1] = -(c0 * s2);
  m[5] = c0 * c2;
  m[9] = s0;
  m[15] = 1.0F;
  return m;
}

using Clock = std::chrono::steady_clock;

template <class Loop>
double timed(Loop loop) {
  const auto t0 = Clock::now();
  loop();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class Host, class Console>
void compare(benchmark::State& state, std::size_t calls, Host host, Console console) {
  double best_host = 1e9, best_console = 1e9;
  for (auto _ : state) {
    best_host = std::min(best_host, timed(host));
    best_console = std::min(best_console, timed(console));
  }
  state.counters["host_ns"] = best_host * 1e9 / static_cast<double>(calls);
  state.counters["console_ns"] = best_console * 1e9 / static_cast<double>(calls);
  state.counters["ratio"] = best_console / best_host;
}

void BM_ffsin(benchmark::State& state) {
  const std::vector<float>& a = angles();
  compare(
      state, a.size(),
      [&] {
        for (const float x : a) {
          float v = host_sin(x);
          benchmark::DoNotOptimize(v);
        }
      },
      [&] {
        for (const float x : a) {
          auto v = enemy_ai::ffsin(x);
          benchmark::DoNotOptimize(v);
        }
      });
}
BENCHMARK(BM_ffsin);

void BM_rotation_matrix(benchmark::State& state) {
  const std::vector<float>& a = angles();
  const std::size_t calls = a.size() - 2;
  compare(
      state, calls,
      [&] {
        for (std::size_t i = 0; i < calls; ++i) {
          Mat4 m = host_rotation(a[i], a[i + 1], a[i + 2]);
          benchmark::DoNotOptimize(m);
        }
      },
      [&] {
        for (std::size_t i = 0; i < calls; ++i) {
          auto m = enemy_ai::rotation_matrix(a[i], a[i + 1], a[i + 2]);
          benchmark::DoNotOptimize(m);
        }
      });
}
BENCHMARK(BM_rotation_matrix);

}  // namespace
