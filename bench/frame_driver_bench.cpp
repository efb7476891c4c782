// One fixed step of the frame driver in single play: local pads, harness,
// the game tick, fingerprint recording, audio hand-off and event reactions,
// on a busy builder level (four players in play, 500 items, every effect
// slot live). The goal: at most 0.33 ms a step, a hundredth of the 33.3 ms
// fixed step; the "with fingerprints" case records one per tick as a
// harness run does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zef/client/app/frame_driver.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

namespace {

zef::play::PlayState busy_level() {
  zef::testkit::GameBuilder builder;
  builder.sound_on();
  for (std::size_t row = 0; row < 4; ++row) {
    builder.player(row, zef::core::play_state::kInPlay,
                   {static_cast<float>(row) * 3.0F, 0.0F, 0.0F});
  }
  for (int i = 0; i < 500; ++i) builder.item(0, {static_cast<float>(i), 0.0F, 0.0F});
  zef::play::PlayState play;
  play.game = builder.build();
  play.game.player_state.controls = zef::core::Controls{};
  for (auto& effect : play.game.effects.records) effect.set_f32(104, 1000.0F);
  return play;
}

void FrameDriverStep(benchmark::State& state) {
  zef::play::PlayState play = busy_level();
  zef::play::TestHarness harness;
  if (state.range(0) != 0) harness.exit_after = ~std::uint64_t{0};
  const zef::engine::KeyboardInput keys;
  const auto bindings = zef::client::controls::default_bindings();
  const zef::play::StepInputs in{keys, {}, bindings, false, false, false, nullptr};
  const auto env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  for (auto _ : state) {
    benchmark::DoNotOptimize(zef::play::drive_step(play, harness, in, nullptr, env));
    if (harness.fingerprints.size() > 1000) harness.fingerprints.clear();
  }
}
BENCHMARK(FrameDriverStep)->ArgName("fingerprints")->Arg(0)->Arg(1);

}  // namespace
