// The mesh draw order over one view that sees 10,000 meshes in an order
// unrelated to their spawn order, against std::stable_sort of 10,000
// (u64, index) pairs by their u64 in the same iterations, so that a shared
// machine's load weighs on both alike. "x_stable_sort" is the ordering
// system's time over the sort's (the goal: at most 2), "us_order" its time
// per run in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "zef/client/present/draw_order.hpp"

namespace {

using namespace zef;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMeshes = 10'000;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_KeepDrawOrder(benchmark::State& state) {
  engine::World world;
  world.insert_resource(play::DrawOrder{});
  std::vector<engine::Entity> meshes;
  meshes.reserve(kMeshes);
  for (std::size_t i = 0; i < kMeshes; ++i) meshes.push_back(world.spawn(engine::Mesh3d{}));
  const engine::Entity view = world.spawn(engine::VisibleEntities{});
  auto system = engine::systems::register_system(world, play::keep_draw_order);
  engine::systems::run(world, system);

  std::mt19937 random(86);
  std::vector<engine::Entity> shuffled = meshes;
  std::ranges::shuffle(shuffled, random);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  pairs.reserve(kMeshes);
  for (std::size_t i = 0; i < kMeshes; ++i) {
    pairs.emplace_back(shuffled[i].index, static_cast<std::uint32_t>(i));
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted;
  const auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };

  double order_seconds = 0.0;
  double sort_seconds = 0.0;
  for (auto _ : state) {
    world.get_mut<engine::VisibleEntities>(view)->get_mut(engine::type_key<engine::Mesh3d>()) =
        shuffled;
    auto t0 = Clock::now();
    engine::systems::run(world, system);
    order_seconds += seconds_since(t0);

    sorted = pairs;
    t0 = Clock::now();
    std::stable_sort(sorted.begin(), sorted.end(), by_number);
    sort_seconds += seconds_since(t0);
    benchmark::DoNotOptimize(sorted.data());
  }
  if (world.get<engine::VisibleEntities>(view)->get<engine::Mesh3d>().front() != meshes.front()) {
    state.SkipWithError("the view is not in spawn order");
  }
  state.counters["x_stable_sort"] = order_seconds / sort_seconds;
  state.counters["us_order"] = order_seconds * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeepDrawOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
