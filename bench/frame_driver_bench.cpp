// One fixed step of the frame driver: local pads (or a network step's),
// harness, the game tick, fingerprint recording, audio hand-off and event
// reactions, on the synthetic level made busy: four players in play, every
// enemy record active, 500 items and 64 live effects. The level starts
// over every 60 steps, outside the timing, so that every effect stays live.
//
// Goals: a local step at most 0.33 ms, a hundredth of its 33.3 ms fixed
// step ("with fingerprints" records one per tick as a harness run does);
// a network step, with the state digest of every 30th step, at most
// 0.167 ms on average, a hundredth of its 16.7 ms. x_real_time is the step
// against its fixed step (at least 100).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "busy_enemies.hpp"
#include "zef/client/app/frame_driver.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/testkit/effect_scene.hpp"

namespace {

namespace core = zef::core;
namespace play = zef::play;

constexpr std::size_t kItems = 500;
constexpr int kStepsPerRun = 60;

std::optional<play::PlayState> busy_level() {
  zef::testkit::SyntheticLevel level;
  // The level places one item; 499 more on a grid.
  for (std::size_t i = 1; i < kItems; ++i) {
    zef::testkit::WorldItemInstanceFields item;
    item.first_vector = {static_cast<float>(i % 25) * 3.0F - 36.0F, 0.0F,
                         static_cast<float>(i / 25) * 3.0F - 30.0F};
    level.world.item_instance(item);
  }
  std::optional<core::Game> game = zef::bench::busy_enemy_level(level, 4);
  if (!game) return std::nullopt;
  zef::testkit::add_busy_effects(*game);
  play::PlayState state;
  state.game = std::move(*game);
  return state;
}

std::optional<std::string> no_env(const char*) {
  return std::nullopt;
}

// Steps of the busy level, started over every kStepsPerRun steps, in a
// network game when `link` is given; x_real_time against `fixed_step`.
void run_busy_steps(benchmark::State& state, play::TestHarness harness, const play::NetLink* link,
                    double fixed_step) {
  const std::optional<play::PlayState> level = busy_level();
  if (!level) {
    state.SkipWithError("the synthetic level did not build");
    return;
  }
  play::PlayState run = *level;
  const zef::engine::KeyboardInput keys;
  const auto bindings = zef::client::controls::default_bindings();
  const play::StepInputs in{keys, {}, bindings, false, false, false, nullptr};
  int steps = 0;
  for (auto _ : state) {
    if (steps == kStepsPerRun) {
      state.PauseTiming();
      run = *level;
      harness.fingerprints.clear();
      steps = 0;
      state.ResumeTiming();
    }
    if (link != nullptr) {
      link->net.stepped = false;                // the frame's start
      link->net.game->predict.applied.clear();  // what the prediction takes each frame
    }
    benchmark::DoNotOptimize(play::drive_step(run, harness, in, nullptr, no_env, {}, link));
    ++steps;
  }
  if (run.error_line) state.SkipWithError(run.error_line->c_str());
  state.counters["x_real_time"] = benchmark::Counter(
      fixed_step * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void FrameDriverStep(benchmark::State& state) {
  play::TestHarness harness;
  if (state.range(0) != 0) harness.exit_after = ~std::uint64_t{0};
  run_busy_steps(state, std::move(harness), nullptr, 1.0 / 30.0);
}
BENCHMARK(FrameDriverStep)->ArgName("fingerprints")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A one-machine network game whose steps are all there: four ports present,
// port 0 holding cross; the digest of every 30th step is computed and
// dropped.
void FrameDriverNetStep(benchmark::State& state) {
  play::NetPlay net;
  net.game.emplace();
  net.game->machine_count = 1;
  zef::client::net::StepInputs step;
  for (std::size_t port = 0; port < 4; ++port) step.pads[port].connected = 1;
  core::pad::press_button(step.pads[0], core::pad::PadButton::kCross);
  step.actions = {{}};
  std::uint64_t digests = 0;
  const play::NetLink link{
      .net = net,
      .take_step = [&step](std::uint32_t n) -> std::optional<zef::client::net::StepInputs> {
        step.step = n;
        return step;
      },
      .send_digest = [&digests](std::uint32_t, const zef::client::net::Digest32&) { ++digests; },
      .timing = [] { return std::optional<zef::client::net::Timing>{}; },
      .add_flags = [](std::uint8_t) {},
      .host = true};
  run_busy_steps(state, {}, &link, 1.0 / 60.0);
  state.counters["digests"] = static_cast<double>(digests);
}
BENCHMARK(FrameDriverNetStep)->Unit(benchmark::kMicrosecond);

}  // namespace
