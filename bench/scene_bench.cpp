// update_slot_models in steady state: 25 enemy, 200 item and 64 effect
// slots, every one shown and none changing its model key, so each frame
// only decides, places and keys the slots. The counter "budget_percent" is
// the share of a 1/60 s frame one update takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "busy_slots.hpp"

namespace {

using namespace zef;
using zef::bench::BusySlots;

constexpr double kFrameSeconds = 1.0 / 60.0;

void BM_UpdateSlotModelsSteady(benchmark::State& state) {
  BusySlots level;
  level.update();  // every key set once
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) level.update();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.counters["budget_percent"] =
      100.0 * spent.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
}
BENCHMARK(BM_UpdateSlotModelsSteady)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
