// The network message codec: encoding and decoding of each message type, and
// the decoding of a four-machine Step against copying its bytes into a new
// vector. StepDecodeOverCopy times both in one loop and reports their ratio
// (the goal: at most 10).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/client/net/message.hpp"

namespace {

using namespace zef::client::net;
using Clock = std::chrono::steady_clock;

PadInput bench_pad(std::uint8_t seed) {
  PadInput pad;
  pad.connected = 1;
  for (std::size_t i = 0; i < pad.slots.size(); ++i) {
    pad.slots[i] = {static_cast<std::uint8_t>(i % 4), static_cast<std::uint8_t>(seed + i)};
  }
  return pad;
}

// A four-machine Step with a few action bytes per machine, as in a game.
Step four_machine_step() {
  Step step;
  step.step = 12345;
  for (std::size_t s = 0; s < kStepPads; ++s)
    step.pads[s] = bench_pad(static_cast<std::uint8_t>(s));
  step.actions = {{1, 2, 3, 4}, {5, 6}, {}, {7, 8, 9}};
  return step;
}

const std::vector<Message>& messages() {
  static const std::vector<Message> all = {
      Hello{.protocol = kProtocol, .version = std::string(kVersion), .identity = {}},
      Welcome{},
      Refused{"the game is full"},
      Lobby{3},
      Start{.machine_count = 4,
            .machine_index = 1,
            .input_delay = 4,
            .values = {},
            .extras = {Bytes(64, 1), std::nullopt}},
      Input{.step = 7, .pads = {bench_pad(1), bench_pad(2)}, .actions = {1, 2, 3}},
      four_machine_step(),
      Digest{.step = 30, .digest = {}},
      Goodbye{"the game is over"},
      Ping{1},
      Pong{1},
      Lead{{10, 20, 30, 40}},
  };
  return all;
}

void Encode(benchmark::State& state) {
  const Message& m = messages().at(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(encode_message(m));
  state.SetLabel(std::to_string(message_tag(m)));
}
BENCHMARK(Encode)->DenseRange(0, 11);

void Decode(benchmark::State& state) {
  const Bytes bytes = encode_message(messages().at(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(decode_message(bytes));
  state.SetLabel(std::to_string(bytes[0]));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Decode)->DenseRange(0, 11);

void StepCopy(benchmark::State& state) {
  const Bytes bytes = encode_message(four_machine_step());
  for (auto _ : state) benchmark::DoNotOptimize(Bytes(bytes.begin(), bytes.end()));
}
BENCHMARK(StepCopy);

// Rounds of 1,000 decodes and 1,000 copies; the counter is decode time / copy time.
void StepDecodeOverCopy(benchmark::State& state) {
  const Bytes bytes = encode_message(four_machine_step());
  Clock::duration decoding{}, copying{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(decode_message(bytes));
    auto t1 = Clock::now();
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(Bytes(bytes.begin(), bytes.end()));
    auto t2 = Clock::now();
    decoding += t1 - t0;
    copying += t2 - t1;
  }
  state.counters["decode_over_copy"] = std::chrono::duration<double>(decoding).count() /
                                       std::chrono::duration<double>(copying).count();
}
BENCHMARK(StepDecodeOverCopy);

}  // namespace
