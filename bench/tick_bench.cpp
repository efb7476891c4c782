// Cost of the game tick itself: `mod::do_frame` on a small level whose
// game-logic modules do no work yet, so what is timed is the tick's own
// bookkeeping (clock reads, profile, time scale, fade, help hint, music)
// and its calls into the modules. Step errors add the cost of their keys.
#include <benchmark/benchmark.h>

#include <string>

#include "zef/core/game/mod.hpp"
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

}  // namespace
