// The play mode's start-up load (load_front_end on an installed sample data
// set, after its configuration is read) next to reading every package file
// the load reads through the catalog and hashing it with SHA-256, in the
// same run. Counters: milliseconds of each per load and load/read_hash as a
// ratio (the goal is at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "sample_disc_setup.hpp"
#include "zef/client/config/catalog.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/client/config/paths.hpp"
#include "zef/core/save/save.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Installed {
  zef::testkit::TempDir dir{"zef-front-end-bench"};
  std::string error;
  Installed() {
    if (auto made = zef::install::integration::make_sample_disc(dir.path()); !made) {
      error = made.error();
      return;
    }
    const auto run = zef::install::integration::run_import({"install", (dir / "disc").string(),
                                                            (dir / "dest").string(), "--reference",
                                                            (dir / "import").string()});
    if (run.exit_code != 0) error = "the install failed: " + run.out;
  }
  fs::path config() const { return dir / "dest" / "data" / "config.json"; }
};

// The catalog labels the load reads: the class, shop, text and font files
// and the members of the seven packages.
std::set<std::string> read_labels(const zef::client::CatalogIndex& catalog) {
  std::set<std::string> labels;
  for (const auto& [label, entry] : catalog.labels) {
    for (const char* prefix : {"PDATA/", "SHPDATA/", "TEXT/", "FONTS/", "STATIC/", "TITLE/",
                               "SELECT/", "POWERUPS/", "SONY/", "GROUP1/", "CREDITS/"}) {
      if (label.starts_with(prefix)) labels.insert(label);
    }
  }
  return labels;
}

void BM_FrontEndLoadAgainstReadAndHash(benchmark::State& state) {
  static const auto installed = std::make_unique<Installed>();
  if (!installed->error.empty()) {
    state.SkipWithError(installed->error.c_str());
    return;
  }
  const auto cwd = fs::current_path();
  const auto no_env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  double load_seconds = 0.0, hash_seconds = 0.0;
  for (auto _ : state) {
    auto config = zef::play::read_game_config(installed->config());
    if (!config) {
      state.SkipWithError(config.error().c_str());
      break;
    }
    config->saves = installed->dir / "saves";
    const auto labels = read_labels(config->catalog);
    const auto t0 = Clock::now();
    for (const std::string& label : labels) {
      auto path = zef::client::find_package(config->catalog, label);
      if (!path) continue;
      auto bytes = zef::client::read_file_bounded(*path);
      if (bytes) benchmark::DoNotOptimize(zef::core::save::sha256(*bytes));
    }
    const auto t1 = Clock::now();
    std::ostringstream out, err;
    auto loaded =
        zef::play::load_front_end(std::move(*config), no_env, zef::play::LoadOutput{out, err});
    const auto t2 = Clock::now();
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded);
    hash_seconds += std::chrono::duration<double>(t1 - t0).count();
    load_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  fs::current_path(cwd);
  const double n = static_cast<double>(state.iterations());
  state.counters["read_hash_ms"] = hash_seconds / n * 1e3;
  state.counters["load_ms"] = load_seconds / n * 1e3;
  state.counters["load/read_hash"] = hash_seconds > 0 ? load_seconds / hash_seconds : 0.0;
}
BENCHMARK(BM_FrontEndLoadAgainstReadAndHash)->Unit(benchmark::kMillisecond);

}  // namespace
