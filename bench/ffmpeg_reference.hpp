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
// one thread, best of three runs; `output` names what it writes ("-f null -"
// and any conversion before it).
inline std::optional<double> ffmpeg_seconds(const testkit::TempDir& dir,
                                            const std::filesystem::path& file,
                                            const std::vector<std::string>& output) {
  const auto log = dir / "ffmpeg.log";
  std::vector<std::string> argv = {
      ZEF_FFMPEG, "-hide_banner", "-nostdin", "-benchmark", "-threads", "1", "-i", file.string()};
  argv.insert(argv.end(), output.begin(), output.end());
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    if (testkit::run_process(argv, log) != 0) return std::nullopt;
    const std::string out = testkit::read_text(log);
    const auto at = out.find("rtime=");
    if (at == std::string::npos) return std::nullopt;
    const double t = std::strtod(out.c_str() + at + 6, nullptr);
    if (run == 0 || t < best) best = t;
  }
  return best;
}

}  // namespace zef::bench
#endif

namespace zef::bench {

// A movie for a benchmark and ffmpeg's speed on it in pictures a second.
struct ReferenceMovie {
  testkit::TempDir dir{"zef-video-bench"};
  std::vector<std::uint8_t> stream;  // empty without ffmpeg
  double ffmpeg_fps = 0;
};

// Makes the movie of `source` and times ffmpeg on it with `output`; the
// stream stays empty when ffmpeg is missing or fails.
inline ReferenceMovie* make_reference_movie(const MovieSource& source,
                                            const std::vector<std::string>& output) {
  auto* m = new ReferenceMovie;
#ifdef ZEF_FFMPEG
  const auto path = m->dir / "movie.m2v";
  m->stream = ffmpeg_movie(path, source);
  if (m->stream.empty()) return m;
  if (auto t = ffmpeg_seconds(m->dir, path, output); t && *t > 0) {
    m->ffmpeg_fps = source.frames / *t;
  }
#else
  (void)source, (void)output;
#endif
  return m;
}

// Decodes the movie once per iteration, handing every picture to `use`, and
// sets the counters "fps", "ffmpeg_fps" and "ratio" (fps / ffmpeg's); the
// picture rate, or nothing when the benchmark was skipped.
template <class F>
std::optional<double> time_decoding(benchmark::State& state, const ReferenceMovie& m, F&& use) {
  if (m.stream.empty()) {
    state.SkipWithError("ffmpeg could not make the test movie");
    return std::nullopt;
  }
  std::int64_t pictures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    formats::Mpeg2Decoder decoder(m.stream);
    for (;;) {
      auto f = formats::mpeg2::decode_picture(decoder);
      if (!f) {
        state.SkipWithError(f.error().display().c_str());
        return std::nullopt;
      }
      if (!*f) break;
      use(**f);
      ++pictures;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double fps = static_cast<double>(pictures) / elapsed.count();
  state.counters["fps"] = fps;
  state.counters["ffmpeg_fps"] = m.ffmpeg_fps;
  state.counters["ratio"] = m.ffmpeg_fps > 0 ? fps / m.ffmpeg_fps : 0;
  return fps;
}

}  // namespace zef::bench
