// One 1024-frame device buffer of the mixer with 12 voices and a stream, at
// 44.1 and 48 kHz. The counter "realtime_share" is the mixing time as a share
// of the buffer's playing time (aim: below 0.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "zef/client/audio/mix.hpp"
#include "zef/client/audio/sound_driver_module.hpp"

namespace {

namespace audio = zef::client::audio;
namespace zrq = zef::client::zrq;

constexpr std::size_t kFrames = 1024;

audio::Samples noise(std::size_t n, std::uint32_t seed) {
  std::vector<std::int16_t> s(n);
  for (auto& v : s) {
    // Unsigned arithmetic wraps modulo 2^32, so the step is well defined for any seed. The sample
    // is taken from the upper 16 bits, because the low bits of such a generator repeat after very
    // short periods.
    seed = seed * 1664525U + 1013904223U;
    v = static_cast<std::int16_t>(seed >> 16);
  }
  return std::make_shared<const std::vector<std::int16_t>>(std::move(s));
}

audio::Mixer busy_mixer(std::uint32_t device_rate) {
  audio::Mixer m;
  m.pan_table = zrq::approximate_pan_table();
  m.device_rate = device_rate;
  const std::uint32_t rates[] = {11025, 22050, 24000, 32000, 44100, 48000};
  for (int i = 0; i < 12; ++i) {
    // The shift binds tighter than the bitwise or, and i * 21 is at most 231, so it stays in the
    // low 16 bits and leaves the 200 above them intact.
    const zrq::Allocation a =
        zrq::allocate_voice(m.voice_table, 200 << 16 | (i * 21), 1, 127, 0, 0);
    audio::Voice v;
    v.samples = {noise(96000, static_cast<std::uint32_t>(i + 1))};
    v.rates = {rates[i % 6]};
    v.slot = a.slot;
    v.repeat = 1;
    m.voices.push_back(std::move(v));
  }
  // Two channels of 441000 frames each, which is ten seconds at the 44100 set below.
  m.stream_samples = noise(2 * 441000, 99);
  m.stream_rate = 44100;
  m.stream_channels = 2;
  m.stream_gain = 0.4F;
  m.stream_mode = audio::kStreamLoop;
  return m;
}

void BM_MixBuffer(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  // One mixer serves the whole run, so voice and stream positions carry over from buffer to
  // buffer.
  audio::Mixer m = busy_mixer(rate);
  std::vector<float> buffer(2 * kFrames);
  std::int64_t buffers = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    audio::mix(m, buffer);
    benchmark::DoNotOptimize(buffer.data());
    ++buffers;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double per_buffer = elapsed.count() / static_cast<double>(buffers);
  // At 48 kHz the buffer plays for 1024 / 48000 = 21.3 ms, so 0.5 ms of mixing gives a share of
  // about 0.023.
  state.counters["realtime_share"] = per_buffer / (static_cast<double>(kFrames) / rate);
  if (m.voices.size() != 12) state.SkipWithError("a voice ended");
}
BENCHMARK(BM_MixBuffer)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
