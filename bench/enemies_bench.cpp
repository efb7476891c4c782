// Cost of one enemy step (`enemy_ai::do_enemies`, the critter update
// included): 25 active enemies of mixed move logics, with one clip per
// action, chasing two players on the synthetic level. Reported per tick in
// nanoseconds and as a multiple of real time (a tick is 33.3 ms of play);
// the goal is at least 200 times real time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "busy_enemies.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"

namespace {

namespace core = zef::core;
using core::Game;

constexpr double kTickSeconds = 1.0 / 30.0;
constexpr int kTicksPerGame = 300;  // then the game starts over

void BM_DoEnemies(benchmark::State& state) {
  const std::optional<Game> level = zef::bench::busy_enemy_level(zef::testkit::SyntheticLevel(), 2);
  if (!level) {
    state.SkipWithError("the synthetic level did not build");
    return;
  }
  Game game = *level;
  int ticks = 0;
  for (auto _ : state) {
    if (ticks == kTicksPerGame) {
      state.PauseTiming();
      game = *level;
      ticks = 0;
      state.ResumeTiming();
    }
    if (core::StepError err = core::enemy_ai::do_enemies(game, nullptr)) {
      state.SkipWithError(err->c_str());
      break;
    }
    game.frame_count += 1;
    game.globals.atime += game.globals.spf;
    ++ticks;
  }
  state.counters["x_real_time"] = benchmark::Counter(
      kTickSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoEnemies)->Unit(benchmark::kMicrosecond);

}  // namespace
