// The install of a large sample disc image (at least 1 GiB, made in a
// temporary folder when the benchmark starts) by the built zef_import, next
// to what copying the same image with cp and hashing it with sha256sum takes.
// Counters: "cp_sha256sum_s" (seconds of cp plus sha256sum), "ratio"
// (install time, its flushes to the disk included, over that; the aim is at
// most 0.8: one pass over the image where cp and sha256sum make two) and
// "install_peak_MiB" (the install's largest resident set; the aim is below
// 256 MiB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zef/testkit/process.hpp"
#include "zef/testkit/sample_disc.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kImageBytes = 1ULL << 30;

// The large disc, its image and its reference files.
struct LargeDisc {
  zef::testkit::TempDir dir{"zef-install-bench"};
  std::string error;

  LargeDisc() {
    const std::string out = dir.path().string();
    if (zef::testkit::run_process({ZEF_SAMPLE_DISC_EXE, "disc", out, "--no-images", "--size",
                                   std::to_string(kImageBytes)}) != 0) {
      error = "the sample-disc tool failed";
      return;
    }
    if (auto made = zef::testkit::make_iso(zef::testkit::IsoMaker::Xorriso, dir / "disc", image());
        !made) {
      error = made.error();
      return;
    }
    fs::remove_all(dir / "disc");
    fs::remove_all(dir / "expected");
    fs::create_directories(reference());
    if (zef::testkit::run_process({ZEF_IMPORT_EXE, "make-supported", image(),
                                   dir / "profile-input.json",
                                   reference() / "supported-disc.json"}) != 0 ||
        zef::testkit::run_process({ZEF_IMPORT_EXE, "make-catalog", dir / "catalog-input.json",
                                   reference() / "catalog.json"}) != 0) {
      error = "the maintenance commands failed";
    }
  }

  std::string image() const { return (dir / "disc.iso").string(); }
  fs::path reference() const { return dir / "import"; }
};

double seconds_of(const std::vector<std::vector<std::string>>& commands, std::string& error) {
  const auto start = Clock::now();
  for (const auto& command : commands) {
    if (zef::testkit::run_process(command) != 0) error = command[0] + " failed";
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_InstallLargeImage(benchmark::State& state) {
  static const auto disc = std::make_unique<LargeDisc>();
  if (!disc->error.empty()) {
    state.SkipWithError(disc->error.c_str());
    return;
  }
  const auto cp_path = zef::testkit::find_program("cp");
  const auto sha256sum_path = zef::testkit::find_program("sha256sum");
  if (!cp_path || !sha256sum_path) {
    state.SkipWithError("cp or sha256sum is missing");
    return;
  }
  const std::string cp = cp_path->string();
  const std::string sha256sum = sha256sum_path->string();
  const fs::path dest = disc->dir / "dest";
  const fs::path copy = disc->dir / "copy.iso";
  double install_total = 0.0;
  double baseline_total = 0.0;
  std::uint64_t peak_memory = 0;
  std::string error;
  for (auto _ : state) {
    fs::remove_all(dest);
    zef::testkit::ProcessUsage usage;
    const auto start = Clock::now();
    if (zef::testkit::run_process(
            {ZEF_IMPORT_EXE, "install", disc->image(), dest, "--reference", disc->reference()}, {},
            &usage) != 0) {
      error = "the install failed";
    }
    const double install = std::chrono::duration<double>(Clock::now() - start).count();
    peak_memory = std::max(peak_memory, usage.peak_memory_bytes);
    const double baseline =
        seconds_of({{cp, disc->image(), copy}, {sha256sum, disc->image()}}, error);
    fs::remove(copy);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(install);
    install_total += install;
    baseline_total += baseline;
  }
  fs::remove_all(dest);
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(disc->image())) *
                          state.iterations());
  state.counters["cp_sha256sum_s"] = baseline_total / static_cast<double>(state.iterations());
  state.counters["ratio"] = install_total / baseline_total;
  state.counters["install_peak_MiB"] = static_cast<double>(peak_memory) / (1 << 20);
}
BENCHMARK(BM_InstallLargeImage)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
