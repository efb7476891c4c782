// ADPCM decoding throughput of decode_ads against ffmpeg's PS ADPCM decoder
// on the same ADS file. ffmpeg runs as a process (decode to the null muxer);
// its start-up time, measured on a one-chunk file, is subtracted before the
// rates are compared. Counters: samples/s of each, and zef/ffmpeg as a ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zef/formats/audio.hpp"
#include "zef/testkit/audio_files.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

using namespace zef::formats;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kInterleave = 0x800;
constexpr std::size_t kChunks = 4096;  // 8 MiB of blocks per channel

// A stereo stream of whole chunks with random filters, shifts and nibbles.
std::vector<std::uint8_t> make_ads(std::size_t chunks) {
  std::mt19937 rng(2024);
  std::vector<std::uint8_t> body(2 * chunks * kInterleave);
  for (std::size_t i = 0; i < body.size(); i += 16) {
    body[i] = static_cast<std::uint8_t>((rng() % 5) << 4 | (rng() % 13));
    for (std::size_t b = 2; b < 16; ++b) body[i + b] = static_cast<std::uint8_t>(rng());
  }
  return zef::testkit::AdsBuilder().channels(2).interleave(kInterleave).body(body).build();
}

const std::vector<std::uint8_t>& big_ads() {
  static const std::vector<std::uint8_t> file = make_ads(kChunks);
  return file;
}

double zef_seconds(const std::vector<std::uint8_t>& file, std::size_t& samples) {
  const AdsHeader header = *audio::parse_ads(file);
  const auto start = Clock::now();
  const std::vector<std::int16_t> pcm = audio::decode_ads(header, file);
  benchmark::DoNotOptimize(pcm.data());
  samples = pcm.size();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ZefDecodeAds(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = big_ads();
  std::size_t samples = 0;
  for (auto _ : state) state.SetIterationTime(zef_seconds(file, samples));
  state.counters["samples_per_s"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ZefDecodeAds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

#ifdef ZEF_FFMPEG
double ffmpeg_seconds(const std::filesystem::path& file) {
  const auto start = Clock::now();
  const int rc = zef::testkit::run_process({ZEF_FFMPEG, "-nostdin", "-v", "error", "-threads", "1",
                                            "-f", "ads", "-i", file.string(), "-f", "null", "-"});
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return rc == 0 ? seconds : -1.0;
}
#endif

void BM_FfmpegDecodeAds(benchmark::State& state) {
#ifndef ZEF_FFMPEG
  state.SkipWithError("ffmpeg not found at configure time");
#else
  zef::testkit::TempDir dir("zef-adpcm-bench");
  const std::vector<std::uint8_t>& file = big_ads();
  const auto big = dir.write("big.ads", file);
  const auto tiny = dir.write("tiny.ads", make_ads(1));

  // Start-up cost: the fastest of a few runs on a one-chunk file.
  double startup = 1e9;
  for (int i = 0; i < 3; ++i) startup = std::min(startup, ffmpeg_seconds(tiny));
  double best_ffmpeg = 1e9;
  for (auto _ : state) {
    const double seconds = ffmpeg_seconds(big);
    if (seconds < 0 || startup < 0) {
      state.SkipWithError("ffmpeg failed to decode the stream");
      return;
    }
    state.SetIterationTime(seconds);
    best_ffmpeg = std::min(best_ffmpeg, seconds - startup);
  }
  std::size_t samples = 0;
  double best_zef = 1e9;
  for (int i = 0; i < 5; ++i) best_zef = std::min(best_zef, zef_seconds(file, samples));

  const double ffmpeg_rate = static_cast<double>(samples) / std::max(best_ffmpeg, 1e-9);
  const double zef_rate = static_cast<double>(samples) / best_zef;
  state.counters["ffmpeg_startup_ms"] = startup * 1e3;
  state.counters["ffmpeg_samples_per_s"] = ffmpeg_rate;
  state.counters["zef_samples_per_s"] = zef_rate;
  state.counters["zef_over_ffmpeg"] = zef_rate / ffmpeg_rate;
#endif
}
BENCHMARK(BM_FfmpegDecodeAds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
