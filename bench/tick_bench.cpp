// Cost of the game tick itself: `mod::do_frame` on a small level whose
// game-logic modules do no work yet, so what is timed is the tick's own
// bookkeeping (clock reads, profile, time scale, fade, help hint, music)
// and its calls into the modules. Step errors add the cost of their keys.
//
// The busy hit level (64 area effects over 25 enemies, 100 items and two
// players) through the whole tick: the fastest tick against a 60 Hz frame
// ("realtime_factor"); the goal is at least 100.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "busy_hits.hpp"

#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

using zef::core::Game;
using zef::core::PlayersCallback;
using zef::core::StepError;

Game small_level() {
  zef::testkit::GameBuilder builder;
  builder.sound_on()
      .player(0, zef::core::play_state::kInPlay)
      .player(1, zef::core::play_state::kInPlay);
  for (int i = 0; i < 50; ++i) builder.item(0, {static_cast<float>(i), 0.0F, 0.0F});
  Game game = builder.build();
  game.players[1].set_u32(zef::core::player_field::kFlags, 0x200);
  game.sound.music = zef::core::MusicTable{.base = "M", .sections = 2, .variants = {1, 1}};
  game.music_enabled = 1;
  game.music_volume_target = 200;
  game.level_record.set_f32(148, 1.0F);
  game.milestones.push_back({0.0F, 0.0F, 0.0F});
  return game;
}

void BM_DoFrame(benchmark::State& state) {
  Game game = small_level();
  game.globals.paused = static_cast<std::int32_t>(state.range(0));
  const PlayersCallback players = [](Game&) -> StepError { return std::nullopt; };
  for (auto _ : state) {
    game.events.clear();  // the client drains the list after each tick
    benchmark::DoNotOptimize(zef::core::mod::do_frame(game, nullptr, players).size());
  }
}
BENCHMARK(BM_DoFrame)->ArgName("paused")->Arg(0)->Arg(1);

// Every tick the players step fails with the same text: one key, counted.
void BM_DoFrameWithStepError(benchmark::State& state) {
  Game game = small_level();
  const PlayersCallback players = [](Game&) -> StepError {
    return std::string("player update: unsupported motion branch");
  };
  for (auto _ : state) {
    game.events.clear();
    benchmark::DoNotOptimize(zef::core::mod::do_frame(game, nullptr, players).size());
  }
}
BENCHMARK(BM_DoFrameWithStepError);

void BM_DoFrameBusyHits(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Game level = zef::bench::busy_hit_level();
  const PlayersCallback players = [](Game&) -> StepError { return std::nullopt; };
  double best = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    Game game = level;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(zef::core::mod::do_frame(game, nullptr, players).size());
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["tick_us"] = best * 1e6;
  state.counters["realtime_factor"] = (1.0 / 60.0) / best;
}
BENCHMARK(BM_DoFrameBusyHits);

}  // namespace
