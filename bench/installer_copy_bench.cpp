// The installer's payload copy (staging folder, then every file moved into
// place with the earlier ones parked) of a generated 1 GiB payload over an
// earlier installation, next to `cp -r` of the same payload in the same run.
// Counters: "cp_s" (seconds of cp -r) and "ratio" (copy time over that; the
// aim is at most 1.5).
#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zef/installer/payload_copy.hpp"
#include "zef/testkit/process.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times the installer's copy and cp -r by turns over one generated payload, which is written once
// and kept in a static. One untimed run of each comes first, so that both later write over an
// existing target. Inside the loop, seconds() measures each run and leaves a failure in one shared
// error string, which is checked before any time is recorded. The installer's seconds become the
// iteration time, while those of cp reach only the counters.
constexpr std::size_t kBigFiles = 8;
constexpr std::size_t kBigBytes = 120U << 20;
constexpr std::size_t kSmallFiles = 256;
constexpr std::size_t kSmallBytes = 256U << 10;  // 8 x 120 MiB + 256 x 256 KiB = 1 GiB

struct Payload {
  zef::testkit::TempDir dir{"zef-installer-bench"};
  std::string error;

  Payload() {
    std::vector<char> block(kBigBytes);
    // The first term alone repeats every 256 bytes; i / 4096 shifts it by one per 4 KiB, so byte 0
    // is 0 and byte 4096 is 1.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 4096);
    // Every file is a prefix of the one block, so bytes must not exceed kBigBytes.
    auto write = [&](const fs::path& path, std::size_t bytes) {
      fs::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary);
      out.write(block.data(), static_cast<std::streamsize>(bytes));
      if (!out) error = "cannot write " + path.string();
    };
    for (std::size_t i = 0; i < kBigFiles; ++i) write(root() / ("program" + std::to_string(i)), kBigBytes);
    for (std::size_t i = 0; i < kSmallFiles; ++i) {
      // Spreads the small files over 16 folders of 16; file17 goes to import/1.
      write(root() / "import" / std::to_string(i % 16) / ("file" + std::to_string(i)), kSmallBytes);
    }
  }

  fs::path root() const { return dir / "payload"; }
};

// Returns the elapsed time even when run fails. Success leaves error untouched, so an earlier
// failure survives.
double seconds(const std::function<bool()>& run, std::string& error, const char* what) {
  const auto start = Clock::now();
  if (!run()) error = what;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_CopyAndSwapPayload(benchmark::State& state) {
  static const auto payload = std::make_unique<Payload>();
  if (!payload->error.empty()) {
    state.SkipWithError(payload->error.c_str());
    return;
  }
  const auto cp_path = zef::testkit::find_program("cp");
  if (!cp_path) {
    state.SkipWithError("cp is missing");
    return;
  }
  const fs::path dest = payload->dir / "dest";
  const fs::path copy = payload->dir / "copy";
  const QString from = QFileInfo(payload->root()).filePath();
  const QString to = QFileInfo(dest).filePath();
  const std::atomic<int> cancelled{0};
  std::string error;
  // The earlier installation that every copy replaces.
  zef::installer::copyPayload(from, to, cancelled, nullptr);
  zef::testkit::run_process({cp_path->string(), "-r", payload->root().string(), copy.string()});
  double copy_total = 0.0;
  double cp_total = 0.0;
  for (auto _ : state) {
    const double ours = seconds(
        [&] { return zef::installer::copyPayload(from, to, cancelled, nullptr).error.isEmpty(); },
        error, "the payload copy failed");
    const double cp = seconds(
        [&] {
          // The copy folder exists by now; without -T, cp would put a new payload folder inside it
          // instead of writing over its files.
          return zef::testkit::run_process({cp_path->string(), "-r", "-T", payload->root().string(),
                                            copy.string()}) == 0;
        },
        error, "cp failed");
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(ours);
    copy_total += ours;
    cp_total += cp;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kBigFiles * kBigBytes + kSmallFiles * kSmallBytes) *
                          state.iterations());
  state.counters["cp_s"] = cp_total / static_cast<double>(state.iterations());
  state.counters["ratio"] = copy_total / cp_total;
}
// Manual time is needed because the loop body also runs cp.
BENCHMARK(BM_CopyAndSwapPayload)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
