// The movie thread's work, decoding and converting 640x480 pictures to RGBA,
// on a stream ffmpeg makes at start, next to ffmpeg decoding the same stream
// to rgba on one thread. Counters: "fps", "realtime" (fps / 30, aim: at
// least 20) and "ratio" (fps / ffmpeg's, aim: at least 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "zef/client/movie.hpp"
#include "zef/formats/mpeg2.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

constexpr int kFrames = 150;

struct Stream {
  zef::testkit::TempDir dir{"zef-movie-bench"};
  std::vector<std::uint8_t> bytes;
  double ffmpeg_fps = 0;
};

#ifdef ZEF_FFMPEG
// Seconds of ffmpeg's decoding and conversion ("rtime" of -benchmark), best of three.
std::optional<double> ffmpeg_seconds(const Stream& s, const std::filesystem::path& file) {
  const auto log = s.dir / "ffmpeg.log";
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    if (zef::testkit::run_process({ZEF_FFMPEG, "-hide_banner", "-nostdin", "-benchmark", "-threads",
                                   "1", "-i", file.string(), "-pix_fmt", "rgba", "-f", "null", "-"},
                                  log) != 0) {
      return std::nullopt;
    }
    const std::string out = zef::testkit::read_text(log);
    const auto at = out.find("rtime=");
    if (at == std::string::npos) return std::nullopt;
    const double t = std::strtod(out.c_str() + at + 6, nullptr);
    if (run == 0 || t < best) best = t;
  }
  return best;
}
#endif

const Stream* stream() {
  static const Stream* s = [] {
    auto* st = new Stream;
#ifdef ZEF_FFMPEG
    const auto path = st->dir / "movie.m2v";
    if (zef::testkit::run_process({ZEF_FFMPEG, "-hide_banner", "-loglevel", "error", "-nostdin",
                                   "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30",
                                   "-frames:v", std::to_string(kFrames), "-c:v", "mpeg2video",
                                   "-b:v", "5M", "-maxrate", "8M", "-bufsize", "2M", "-bf", "2",
                                   "-g", "15", path.string()}) != 0) {
      return static_cast<Stream*>(nullptr);
    }
    st->bytes = zef::testkit::read_file(path);
    if (auto t = ffmpeg_seconds(*st, path); t && *t > 0) st->ffmpeg_fps = kFrames / *t;
#endif
    return st;
  }();
  return s;
}

void BM_MovieDecodeAndConvert(benchmark::State& state) {
  const Stream* s = stream();
  if (s == nullptr || s->bytes.empty()) {
    state.SkipWithError("ffmpeg could not make the test movie");
    return;
  }
  std::int64_t pictures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zef::formats::Mpeg2Decoder decoder(s->bytes);
    for (;;) {
      auto f = zef::formats::mpeg2::decode_picture(decoder);
      if (!f) {
        state.SkipWithError(f.error().display().c_str());
        return;
      }
      if (!*f) break;
      const zef::client::movie::Picture p = zef::client::movie::picture_to_rgba(**f);
      benchmark::DoNotOptimize(p.rgba.data());
      ++pictures;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double fps = static_cast<double>(pictures) / elapsed.count();
  state.counters["fps"] = fps;
  state.counters["realtime"] = fps / zef::client::movie::kPicturesPerSecond;
  state.counters["ffmpeg_fps"] = s->ffmpeg_fps;
  state.counters["ratio"] = s->ffmpeg_fps > 0 ? fps / s->ffmpeg_fps : 0;
}
BENCHMARK(BM_MovieDecodeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion alone, on the stream's first picture.
void BM_MovieConvert(benchmark::State& state) {
  const Stream* s = stream();
  if (s == nullptr || s->bytes.empty()) {
    state.SkipWithError("ffmpeg could not make the test movie");
    return;
  }
  zef::formats::Mpeg2Decoder decoder(s->bytes);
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
