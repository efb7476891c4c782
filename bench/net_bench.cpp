// The network prediction's steady frame: three predicted steps on the spare
// state (tick, digest, sound check) and the exchange, against three plain
// `mod::do_frame` calls and one digest on a copy of the same game.
// PredictionOverPlain times both in one loop and reports their ratio (the
// goal: at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "zef/client/app/net_predict.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zef::core::Game;

Game small_level() {
  zef::testkit::GameBuilder builder;
  builder.player(0, zef::core::play_state::kInPlay).player(1, zef::core::play_state::kInPlay);
  for (int i = 0; i < 200; ++i) builder.item(0, {static_cast<float>(i), 0.0F, 0.0F});
  Game game = builder.build();
  game.globals.game_mode = zef::core::game_mode::kInPlay;
  return game;
}

// FNV-1a 64 of the game's canonical state bytes.
std::uint64_t state_digest(const Game& game) {
  return zef::play::fnv1a64(zef::play::collect_state_bytes(game));
}

const zef::core::PlayersCallback kNoPlayers = [](Game&) -> zef::core::StepError {
  return std::nullopt;
};

zef::play::PredictedTick plain_tick(Game& g, const zef::play::NetStepInputs&) {
  zef::core::mod::do_frame(g, nullptr, kNoPlayers);
  return {.events = std::exchange(g.events, {}), .stop = false};
}

// One steady frame: the confirmed state three steps behind the local input.
struct Frame {
  zef::play::NetPrediction net;
  zef::play::NetStats stats;
  Game shown = small_level();
  zef::play::PredictSteps steps{.tick = plain_tick};

  void run() {
    const std::uint32_t base = net.local_steps;
    for (std::uint32_t s = base; s < base + 3; ++s) net.local_inputs[s] = {};
    net.local_steps = base + 3;
    net.confirmed_steps = base;  // the spare stays three steps ahead
    const std::uint8_t slots[] = {0};
    zef::play::advance_prediction(net, stats, shown, true, slots, steps);
    std::swap(shown, *net.spare);  // the next frame's exchange back
    net.local_inputs.clear();
    net.predictions.clear();
  }
};

void PredictedFrame(benchmark::State& state) {
  Frame frame;
  frame.run();
  for (auto _ : state) frame.run();
}
BENCHMARK(PredictedFrame);

void PlainTicksAndDigest(benchmark::State& state) {
  Game game = small_level();
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) plain_tick(game, {});
    const Game copy = game;
    benchmark::DoNotOptimize(state_digest(copy));
  }
}
BENCHMARK(PlainTicksAndDigest);

// Rounds of 20 of each; the counter is prediction time / plain time.
void PredictionOverPlain(benchmark::State& state) {
  Frame frame;
  frame.run();
  Game game = small_level();
  Clock::duration predicting{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 20; ++i) frame.run();
    const auto t1 = Clock::now();
    for (int i = 0; i < 20; ++i) {
      for (int k = 0; k < 3; ++k) plain_tick(game, {});
      const Game copy = game;
      benchmark::DoNotOptimize(state_digest(copy));
    }
    const auto t2 = Clock::now();
    predicting += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["prediction_over_plain"] = std::chrono::duration<double>(predicting).count() /
                                            std::chrono::duration<double>(plain).count();
}
BENCHMARK(PredictionOverPlain);

}  // namespace
