// Decoding speed of the MPEG-2 video decoder on a 640x448 stream of 300
// frames made by ffmpeg at start, next to ffmpeg decoding the same file on one thread.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "ffmpeg_reference.hpp"
#include "zef/formats/mpeg2.hpp"

namespace {

constexpr int kFrames = 300;

const zef::bench::ReferenceMovie* movie() {
  static const auto* m = zef::bench::make_reference_movie("640x448", kFrames, {"-f", "null", "-"});
  return m;
}

// "ratio" is our speed as a fraction of ffmpeg's single-threaded speed (aim: at least 0.5).
void BM_Mpeg2Decode(benchmark::State& state) {
  zef::bench::time_decoding(state, *movie(), [](const zef::formats::VideoFrame& f) {
    benchmark::DoNotOptimize(f.y.data());
  });
}
BENCHMARK(BM_Mpeg2Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
