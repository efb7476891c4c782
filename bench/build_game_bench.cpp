// Cost of level setup: `setup::build_game` on the synthetic level, its files
// already parsed (the client parses them once per level). Each run copies the
// input, since setup consumes it; the copy is timed apart.
#include <benchmark/benchmark.h>

#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using zef::core::SetupInput;

SetupInput synthetic_input(std::size_t milestones) {
  zef::testkit::SyntheticLevel level;
  for (std::size_t i = 0; i < milestones; ++i) {
    level.world.transmitter({.kind = 5, .first_vector = {static_cast<float>(i), 1.0F, 0.0F}});
  }
  return level.input();
}

void BM_CopyInput(benchmark::State& state) {
  const SetupInput input = synthetic_input(0);
  for (auto _ : state) {
    SetupInput copy = input;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyInput);

// The synthetic level, and the same with the largest milestone list.
void BM_BuildGame(benchmark::State& state) {
  const SetupInput input = synthetic_input(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto game = zef::core::setup::build_game(input);
    if (!game) state.SkipWithError(game.error().display().c_str());
    benchmark::DoNotOptimize(game);
  }
}
BENCHMARK(BM_BuildGame)->ArgName("milestones")->Arg(0)->Arg(127);

}  // namespace
