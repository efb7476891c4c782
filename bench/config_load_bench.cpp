// Reading a 100-level "config.json" as the game does (the document, its
// WDATA files, the audio table and the catalog) against nlohmann::json::parse
// of the same text alone, in the same run. Counters: microseconds of each per
// load, and load/parse as a ratio (the goal is at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "zef/client/config/config.hpp"
#include "zef/testkit/game_config.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ConfigLoadAgainstParse(benchmark::State& state) {
  const auto cwd = std::filesystem::current_path();
  zef::testkit::TempDir dir("zef-config-bench");
  auto document = zef::testkit::write_game_data(dir.path(), 100);
  document["saves"] = "saves";
  const auto path = zef::testkit::write_config(dir.path(), document);
  const std::string text = zef::testkit::read_text(path);

  double parse_seconds = 0.0, load_seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto parsed = nlohmann::json::parse(text);
    const auto t1 = Clock::now();
    auto loaded = zef::play::read_game_config(path);
    const auto t2 = Clock::now();
    if (!loaded) {
      state.SkipWithError(loaded.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(parsed);
    benchmark::DoNotOptimize(loaded);
    parse_seconds += std::chrono::duration<double>(t1 - t0).count();
    load_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  std::filesystem::current_path(cwd);
  const double n = static_cast<double>(state.iterations());
  state.counters["parse_us"] = parse_seconds / n * 1e6;
  state.counters["load_us"] = load_seconds / n * 1e6;
  state.counters["load/parse"] = parse_seconds > 0 ? load_seconds / parse_seconds : 0.0;
  state.counters["config_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ConfigLoadAgainstParse)->Unit(benchmark::kMicrosecond);

}  // namespace
