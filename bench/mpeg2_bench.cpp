// Decoding speed of the MPEG-2 video decoder on a 640x448 stream of 300
// frames made by ffmpeg at start, next to ffmpeg decoding the same file on one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "zef/formats/mpeg2.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

constexpr int kFrames = 300;

struct Movie {
  zef::testkit::TempDir dir{"zef-mpeg2-bench"};
  std::vector<std::uint8_t> stream;
  double ffmpeg_fps = 0;
};

#ifdef ZEF_FFMPEG
// Seconds of ffmpeg's own decoding loop ("rtime" of -benchmark), best of three runs.
std::optional<double> ffmpeg_seconds(const Movie& m, const std::filesystem::path& file) {
  const auto log = m.dir / "ffmpeg.log";
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    if (zef::testkit::run_process({ZEF_FFMPEG, "-hide_banner", "-nostdin", "-benchmark", "-threads",
                                   "1", "-i", file.string(), "-f", "null", "-"},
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

const Movie* movie() {
  static const Movie* m = [] {
    auto* mv = new Movie;
#ifdef ZEF_FFMPEG
    const auto path = mv->dir / "movie.m2v";
    if (zef::testkit::run_process({ZEF_FFMPEG, "-hide_banner", "-loglevel", "error", "-nostdin",
                                   "-y", "-f", "lavfi", "-i", "testsrc2=size=640x448:rate=30",
                                   "-frames:v", std::to_string(kFrames), "-c:v", "mpeg2video",
                                   "-b:v", "5M", "-maxrate", "8M", "-bufsize", "2M", "-bf", "2",
                                   "-g", "15", path.string()}) != 0) {
      return static_cast<Movie*>(nullptr);
    }
    mv->stream = zef::testkit::read_file(path);
    if (auto s = ffmpeg_seconds(*mv, path); s && *s > 0) mv->ffmpeg_fps = kFrames / *s;
#endif
    return mv;
  }();
  return m;
}

void BM_Mpeg2Decode(benchmark::State& state) {
  const Movie* m = movie();
  if (m == nullptr || m->stream.empty()) {
    state.SkipWithError("ffmpeg could not make the test movie");
    return;
  }
  std::int64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zef::formats::Mpeg2Decoder decoder(m->stream);
    for (;;) {
      auto f = zef::formats::mpeg2::decode_picture(decoder);
      if (!f) {
        state.SkipWithError(f.error().display().c_str());
        return;
      }
      if (!*f) break;
      benchmark::DoNotOptimize(f->value().y.data());
      ++frames;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double fps = static_cast<double>(frames) / elapsed.count();
  state.counters["fps"] = fps;
  state.counters["ffmpeg_fps"] = m->ffmpeg_fps;
  // Our speed as a fraction of ffmpeg's single-threaded speed (aim: at least 0.5).
  state.counters["ratio"] = m->ffmpeg_fps > 0 ? fps / m->ffmpeg_fps : 0;
}
BENCHMARK(BM_Mpeg2Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
