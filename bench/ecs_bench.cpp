// Iterating a query of two components over 100,000 entities, against the same
// loop over two plain std::vectors. Each query benchmark reports its time per
// entity and "x_plain", the ratio to the plain loop measured alongside.
#include <chrono>
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "zef/engine/ecs.hpp"

namespace {

using zef::engine::Mut;
using zef::engine::Query;
using zef::engine::World;

constexpr std::size_t kEntities = 100'000;
constexpr float kDt = 1.0F / 30.0F;

struct Position {
  float x, y, z;
};
struct Velocity {
  float x, y, z;
};

Velocity velocity_of(std::size_t i) {
  auto f = static_cast<float>(i % 97);
  return Velocity{f, f * 0.5F, -f};
}

void step(Position& p, const Velocity& v) {
  p.x += v.x * kDt;
  p.y += v.y * kDt;
  p.z += v.z * kDt;
}

struct Plain {
  std::vector<Position> positions;
  std::vector<Velocity> velocities;
  Plain() : positions(kEntities, Position{0, 0, 0}) {
    velocities.reserve(kEntities);
    for (std::size_t i = 0; i < kEntities; ++i) velocities.push_back(velocity_of(i));
  }
  void run() {
    for (std::size_t i = 0; i < kEntities; ++i) step(positions[i], velocities[i]);
  }
};

// Nanoseconds per entity of the plain loop, averaged like the benchmarks.
double plain_ns_per_entity() {
  constexpr int kPasses = 1000;
  Plain plain;
  for (int pass = 0; pass < 20; ++pass) plain.run();
  auto t0 = std::chrono::steady_clock::now();
  for (int pass = 0; pass < kPasses; ++pass) {
    plain.run();
    benchmark::ClobberMemory();
  }
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(plain.positions.data());
  return std::chrono::duration<double, std::nano>(t1 - t0).count() /
         (static_cast<double>(kPasses) * kEntities);
}

void fill(World& world) {
  for (std::size_t i = 0; i < kEntities; ++i) world.spawn(Position{0, 0, 0}, velocity_of(i));
}

template <class Body>
void measure(benchmark::State& state, Body&& body) {
  double plain = plain_ns_per_entity();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  auto t1 = std::chrono::steady_clock::now();
  double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() /
              (static_cast<double>(state.iterations()) * kEntities);
  state.counters["ns_per_entity"] = ns;
  state.counters["x_plain"] = ns / plain;
}

void BM_PlainVectors(benchmark::State& state) {
  Plain plain;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    plain.run();
    benchmark::ClobberMemory();
  }
  auto t1 = std::chrono::steady_clock::now();
  state.counters["ns_per_entity"] = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                                    (static_cast<double>(state.iterations()) * kEntities);
}
BENCHMARK(BM_PlainVectors);

void BM_QueryEach(benchmark::State& state) {
  World world;
  fill(world);
  measure(state, [&] {
    world.query<Position&, const Velocity&>().each(
        [](Position& p, const Velocity& v) { step(p, v); });
  });
}
BENCHMARK(BM_QueryEach);

void BM_QueryRangeFor(benchmark::State& state) {
  World world;
  fill(world);
  measure(state, [&] {
    for (auto [p, v] : world.query<Position&, const Velocity&>()) step(p, v);
  });
}
BENCHMARK(BM_QueryRangeFor);

void BM_SystemWithMut(benchmark::State& state) {
  World world;
  fill(world);
  auto system = zef::engine::make_system([](Query<Mut<Position>, const Velocity&> q) {
    q.each([](Mut<Position> p, const Velocity& v) { step(*p, v); });
  });
  measure(state, [&] { system->run(world); });
}
BENCHMARK(BM_SystemWithMut);

}  // namespace
