// The movie thread's work, decoding and converting 640x480 pictures to RGBA,
// on a stream ffmpeg makes at start, next to ffmpeg decoding the same stream
// to rgba on one thread. Counters: "fps", "realtime" (fps / 30, aim: at
// least 20) and "ratio" (fps / ffmpeg's, aim: at least 0.5).
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "ffmpeg_reference.hpp"
#include "zef/client/movie/movie.hpp"
#include "zef/formats/mpeg2.hpp"

namespace {

constexpr int kFrames = 150;

const zef::bench::ReferenceMovie* stream() {
  static const auto* m = zef::bench::make_reference_movie(
      {.size = "640x480", .frames = kFrames, .filters = "", .mbit_per_second = 5},
      {"-pix_fmt", "rgba", "-f", "null", "-"});
  return m;
}

void BM_MovieDecodeAndConvert(benchmark::State& state) {
  const auto fps =
      zef::bench::time_decoding(state, *stream(), [](const zef::formats::VideoFrame& f) {
        const zef::client::movie::Picture p = zef::client::movie::picture_to_rgba(f);
        benchmark::DoNotOptimize(p.rgba.data());
      });
  if (fps) state.counters["realtime"] = *fps / zef::client::movie::kPicturesPerSecond;
}
BENCHMARK(BM_MovieDecodeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The conversion alone, on the stream's first picture.
void BM_MovieConvert(benchmark::State& state) {
  const zef::bench::ReferenceMovie* s = stream();
  if (s->stream.empty()) {
    state.SkipWithError("ffmpeg could not make the test movie");
    return;
  }
  zef::formats::Mpeg2Decoder decoder(s->stream);
  auto f = zef::formats::mpeg2::decode_picture(decoder);
  if (!f || !*f) {
    state.SkipWithError("no picture");
    return;
  }
  for (auto _ : state) {
    const zef::client::movie::Picture p = zef::client::movie::picture_to_rgba(**f);
    benchmark::DoNotOptimize(p.rgba.data());
  }
}
BENCHMARK(BM_MovieConvert)->Unit(benchmark::kMicrosecond);

}  // namespace
