// Decoding speed of the MPEG-2 video decoder on 720x480 streams of 600
// frames made by ffmpeg at start, next to ffmpeg decoding the same files on
// one thread and writing the raw frames to /dev/null, the two taking turns.
// Counters: "fps", "ffmpeg_fps" (fastest of five runs each) and "ratio"
// (fps / ffmpeg's, aim: at least 1). Pin the run to one core (taskset) for
// steady numbers; ffmpeg inherits the pinning.
#include <benchmark/benchmark.h>

#include <vector>

#include "ffmpeg_reference.hpp"
#include "zef/formats/mpeg2.hpp"

namespace {

constexpr int kFrames = 600;

const std::vector<std::string>& raw_output() {
  static const std::vector<std::string> out = {"-f",      "rawvideo", "-pix_fmt",
                                               "yuv420p", "-y",       "/dev/null"};
  return out;
}

// The plain pattern at 5 Mbit/s.
const zef::bench::ReferenceMovie* synthetic() {
  static const auto* m = zef::bench::make_reference_movie(
      {.size = "720x480", .frames = kFrames, .filters = "", .mbit_per_second = 5}, raw_output());
  return m;
}

// The pattern under strong moving noise at 15 Mbit/s: many coefficients a block.
const zef::bench::ReferenceMovie* noisy() {
  static const auto* m = zef::bench::make_reference_movie({.size = "720x480",
                                                           .frames = kFrames,
                                                           .filters = ",noise=alls=30:allf=t",
                                                           .mbit_per_second = 15},
                                                          raw_output());
  return m;
}

void decode(benchmark::State& state, const zef::bench::ReferenceMovie& movie) {
  zef::bench::time_decoding(state, movie, [](const zef::formats::VideoFrame& f) {
    benchmark::DoNotOptimize(f.y.data());
  });
}

void BM_Mpeg2DecodeSynthetic(benchmark::State& state) {
  decode(state, *synthetic());
}
BENCHMARK(BM_Mpeg2DecodeSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Mpeg2DecodeNoisy(benchmark::State& state) {
  decode(state, *noisy());
}
BENCHMARK(BM_Mpeg2DecodeNoisy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
