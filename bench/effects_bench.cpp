// Starting an effect on a full effect table (`effects::alloc_effect`: the
// slot choice over 64 live slots, the replaced effect's clearing and the new
// start) beside a plain scan of the same 64 end times for the earliest one.
// The two loops alternate within every iteration; the counters give each
// loop's fastest pass per call and the start's time over the scan's
// ("ratio"); the goal is a ratio of at most 3.
//
// The process_effects step over 64 live effects (falling and bouncing
// missiles against a floor and a wall, expanding blasts, fireworks): the
// fastest step from the same table, as a share of a 60 Hz frame
// ("frame_percent"); the goal is under 0.5.
//
// The same step with 64 area blasts over 25 enemies, 100 items and two
// players (the busy hit level of busy_hits.hpp): the fastest step as a share
// of a 60 Hz frame; the goal is under 1. "hits" counts the enemy and item
// hits of a step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "busy_hits.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/effects/update.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/testkit/effect_scene.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

namespace core = zef::core;
namespace ef = core::effect_field;

constexpr std::size_t kCalls = 1000;

using Clock = std::chrono::steady_clock;

template <class Loop>
double timed(Loop loop) {
  const auto t0 = Clock::now();
  loop();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// 64 live slots with end times spread over 10 s, a quarter kept while live.
core::Game full_table() {
  core::Game game = zef::testkit::make_game();
  game.effects = core::effects::new_effect_state({});
  game.globals.atime = 1.0F;
  game.effects.used_slots = core::kEffectSlots;
  for (std::size_t i = 0; i < core::kEffectSlots; ++i) {
    core::EffectSlot& r = game.effects.records[i];
    r.set_f32(ef::kEndTime, 2.0F + static_cast<float>((i * 37) % 64) * 0.15F);
    r.set_u32(ef::kFlags, i % 4 == 0 ? 0x8'0000U : 0U);
    game.effects.nodes[i].kind = 0;
  }
  return game;
}

void BM_alloc_effect_full_table(benchmark::State& state) {
  core::Game game = full_table();
  const core::EffectSourceRef source = core::effect_source::Tree{1};
  float duration = 5.0F;
  const auto start = [&] {
    for (std::size_t i = 0; i < kCalls; ++i) {
      // Alternate durations so that the earliest slot moves around.
      duration = duration > 9.0F ? 5.0F : duration + 0.37F;
      auto slot = core::effects::alloc_effect(game, duration, source, 0, 0, std::nullopt, 0);
      benchmark::DoNotOptimize(slot);
    }
  };
  const auto scan = [&] {
    for (std::size_t i = 0; i < kCalls; ++i) {
      std::size_t best = 0;
      float earliest = 0.0F;
      bool found = false;
      for (std::size_t s = 0; s < core::kEffectSlots; ++s) {
        const float end = game.effects.records[s].f32_at(ef::kEndTime);
        if (!found || end < earliest) {
          best = s;
          earliest = end;
          found = true;
        }
      }
      benchmark::DoNotOptimize(best);
    }
  };
  double best_start = 1e9, best_scan = 1e9;
  for (auto _ : state) {
    best_start = std::min(best_start, timed(start));
    best_scan = std::min(best_scan, timed(scan));
  }
  state.counters["alloc_ns"] = best_start * 1e9 / static_cast<double>(kCalls);
  state.counters["scan_ns"] = best_scan * 1e9 / static_cast<double>(kCalls);
  state.counters["ratio"] = best_start / best_scan;
}
BENCHMARK(BM_alloc_effect_full_table);

// The fastest process_effects step over the state's iterations, each from
// the state `reset` restores, as step time and share of a 60 Hz frame.
template <class Reset>
void time_steps(benchmark::State& state, core::Game& game, Reset reset) {
  constexpr double kFrameSeconds = 1.0 / 60.0;
  double best = 1e9;
  for (auto _ : state) {
    reset();
    game.events.clear();
    best = std::min(best, timed([&] {
                      auto error = core::effects::process_effects(game);
                      benchmark::DoNotOptimize(error);
                    }));
  }
  state.counters["step_us"] = best * 1e6;
  state.counters["frame_percent"] = 100.0 * best / kFrameSeconds;
}

void BM_process_effects_64_live(benchmark::State& state) {
  core::Game game = zef::testkit::busy_effect_game();
  zef::testkit::advance_clocks(game);
  const core::EffectState start = game.effects;
  const std::uint32_t seed = game.rand_seed;
  time_steps(state, game, [&] {
    game.effects = start;
    game.rand_seed = seed;
  });
}
BENCHMARK(BM_process_effects_64_live);

void BM_process_effects_busy_hits(benchmark::State& state) {
  const core::Game level = zef::bench::busy_hit_level();
  core::Game game = level;
  time_steps(state, game, [&] {
    game.effects = level.effects;
    game.enemies = level.enemies;
    game.items = level.items;
    game.players = level.players;
    game.rand_seed = level.rand_seed;
  });
  double hits = 0;
  for (const core::EffectSlot& r : game.effects.records) hits += r.i16_at(ef::kHits);
  state.counters["hits"] = hits;  // enemy and item hits of the last step
}
BENCHMARK(BM_process_effects_busy_hits);

}  // namespace

BENCHMARK_MAIN();
