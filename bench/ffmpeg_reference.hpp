// ffmpeg as the reference of the video benchmarks: a test movie that ffmpeg
// encodes, and the time of ffmpeg's own decoding of it on one thread.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zef/formats/mpeg2.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::bench {

// The picture source of a test movie.
struct MovieSource {
  std::string size;  // "WxH"
  int frames = 0;
  std::string filters;      // filters after the pattern, each with its leading ","
  int mbit_per_second = 5;  // target bit rate
};

}  // namespace zef::bench

#ifdef ZEF_FFMPEG
namespace zef::bench {

// An MPEG-2 elementary stream of ffmpeg's testsrc2 pattern with B pictures,
// written to `file`; empty when ffmpeg fails.
inline std::vector<std::uint8_t> ffmpeg_movie(const std::filesystem::path& file,
                                              const MovieSource& source) {
  const std::string rate = std::to_string(source.mbit_per_second) + "M";
  const std::string peak = std::to_string(source.mbit_per_second * 8 / 5) + "M";
  if (testkit::run_process(
          {ZEF_FFMPEG,   "-hide_banner",
           "-loglevel",  "error",
           "-nostdin",   "-y",
           "-f",         "lavfi",
           "-i",         "testsrc2=size=" + source.size + ":rate=30" + source.filters,
           "-frames:v",  std::to_string(source.frames),
           "-c:v",       "mpeg2video",
           "-b:v",       rate,
           "-maxrate",   peak,
           "-bufsize",   "2M",
           "-bf",        "2",
           "-g",         "15",
           file.string()}) != 0) {
    return {};
  }
  return testkit::read_file(file);
}

// Seconds of ffmpeg's decoding loop ("rtime" of -benchmark) over `file` on
// one thread, one run; `output` names what it writes and any conversion
// before it.
inline std::optional<double> ffmpeg_seconds(const testkit::TempDir& dir,
                                            const std::filesystem::path& file,
                                            const std::vector<std::string>& output) {
  const auto log = dir / "ffmpeg.log";
  std::vector<std::string> argv = {
      ZEF_FFMPEG, "-hide_banner", "-nostdin", "-benchmark", "-threads", "1", "-i", file.string()};
  argv.insert(argv.end(), output.begin(), output.end());
  if (testkit::run_process(argv, log) != 0) return std::nullopt;
  const std::string out = testkit::read_text(log);
  const auto at = out.find("rtime=");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(out.c_str() + at + 6, nullptr);
}

}  // namespace zef::bench
#endif

namespace zef::bench {

// A movie for a benchmark, and what ffmpeg writes when it decodes it.
struct ReferenceMovie {
  testkit::TempDir dir{"zef-video-bench"};
  std::filesystem::path file;
  std::vector<std::uint8_t> stream;  // empty without ffmpeg
  std::vector<std::string> output;
  int frames = 0;
};

// Makes the movie of `source`, for ffmpeg to decode with `output`; the stream
// stays empty when ffmpeg is missing or fails.
inline ReferenceMovie* make_reference_movie(const MovieSource& source,
                                            const std::vector<std::string>& output) {
  auto* m = new ReferenceMovie;
  m->file = m->dir / "movie.m2v";
  m->output = output;
  m->frames = source.frames;
#ifdef ZEF_FFMPEG
  m->stream = ffmpeg_movie(m->file, source);
#endif
  return m;
}

// Decodes the movie once per iteration, handing every picture to `use`, and
// between iterations (untimed) lets ffmpeg decode it once, so that both see
// the same load on a shared machine. Sets the counters "fps" and
// "ffmpeg_fps" (each from its fastest run) and "ratio" (fps / ffmpeg's);
// returns the picture rate, or nothing when the benchmark was skipped.
template <class F>
std::optional<double> time_decoding(benchmark::State& state, const ReferenceMovie& m, F&& use) {
  if (m.stream.empty()) {
    state.SkipWithError("ffmpeg could not make the test movie");
    return std::nullopt;
  }
  double best = 0;
  double ffmpeg_best = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    formats::Mpeg2Decoder decoder(m.stream);
    for (;;) {
      auto f = formats::mpeg2::decode_picture(decoder);
      if (!f) {
        state.SkipWithError(f.error().display().c_str());
        return std::nullopt;
      }
      if (!*f) break;
      use(**f);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (best == 0 || took.count() < best) best = took.count();
    state.PauseTiming();
#ifdef ZEF_FFMPEG
    if (auto t = ffmpeg_seconds(m.dir, m.file, m.output); t && *t > 0) {
      if (ffmpeg_best == 0 || *t < ffmpeg_best) ffmpeg_best = *t;
    }
#endif
    state.ResumeTiming();
  }
  const double fps = m.frames / best;
  const double ffmpeg_fps = ffmpeg_best > 0 ? m.frames / ffmpeg_best : 0;
  state.counters["fps"] = fps;
  state.counters["ffmpeg_fps"] = ffmpeg_fps;
  state.counters["ratio"] = ffmpeg_fps > 0 ? fps / ffmpeg_fps : 0;
  return fps;
}

}  // namespace zef::bench
