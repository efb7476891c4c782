// Level changes in the game program, over and over: the sample disc
// installed with the importer, the program's own application (the
// front-end load, then assemble_app: every system) on SDL's dummy video
// driver and the GPU device the renderer finds (Mesa's lavapipe here),
// started with the test start (a new character "TEST" in the tower). Each
// cycle goes tower -> A1 -> A2 -> the boss level -> tower, every change a
// load request taken by the level-load system (the way a shop or a map
// screen hands over its level), with a few hundred frames at 30 a second
// in each level.
//
// After each cycle it prints the resident set, the heap in use (malloc's
// count, without the freed memory it keeps), each asset store's count and
// the GPU memory in use. At the end: `rss_growth_mb_per_cycle=` and
// `heap_growth_mb_per_cycle=` over the cycles after the first, beside
// `first_cycle_growth_mb=` (the caches that fill once), and `stores_flat=1`
// when every store's count after the last cycle equals its count after the
// first. Arguments: cycles, frames in a level.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "program_app.hpp"
#include "sample_disc_setup.hpp"
#include "zef/client/app/app.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/render/blit_material.hpp"
#include "zef/client/render/package_materials.hpp"
#include "zef/client/session/level_session.hpp"
#include "zef/client/session/start_level.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/assets.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/engine/meshes.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace engine = zef::engine;
namespace play = zef::play;

constexpr std::chrono::nanoseconds kFrame{33'333'333};
constexpr int kMostFramesToTheLevel = 3600;
constexpr std::array<std::string_view, 4> kCycle = {"A1", "A2", "AB", "L1"};

const fs::path& sample_config() {
  static zef::testkit::TempDir dir("zef-level-soak-bench");
  static const fs::path config = [] {
    auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "dest");
    if (!data) throw std::runtime_error("the sample disc: " + data.error());
    ::setenv("APPDATA", (dir / "user").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
    return *data / "config.json";
  }();
  return config;
}

std::unique_ptr<engine::App> game_app() {
  const fs::path& config = sample_config();
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("ZEF_NO_AUDIO", "1", 1);
  ::setenv("ZEF_NO_GAMEPADS", "1", 1);
  ::setenv("ZEF_TEST_AUTOSTART", "1", 1);
  ::setenv("ZEF_WINDOW", "320x240", 1);
  return zef::bench::program_app(config);
}

void frame(engine::App& app) {
  zef::bench::program_frame(app, kFrame);
}

// Bytes the program holds from malloc (small blocks in use and mapped
// blocks): unlike the resident set it does not count freed memory the
// allocator keeps.
double heap_in_use_mb() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

struct Sample {
  double rss_mb = 0.0;
  double heap_mb = 0.0;
  std::array<std::size_t, 4> stores{};  // images, meshes, materials, blit materials
  double gpu_mb = 0.0;
};

Sample sample(engine::App& app) {
  engine::World& world = app.world();
  engine::gpu::Device& device = *world.resource<engine::gpu::GpuDevice>();
  if (auto idle = device.wait_idle(); !idle) throw std::runtime_error(idle.error().display());
  Sample s;
  s.rss_mb = zef::bench::resident_mb();
  s.heap_mb = heap_in_use_mb();
  s.stores = {world.resource<engine::ImageStore>().size(),
              world.resource<engine::MeshStore>().size(),
              world.resource<zef::client::render::MaterialStore>().size(),
              world.resource<engine::AssetStore<zef::client::render::BlitMaterial>>().size()};
  s.gpu_mb = static_cast<double>(device.stats().memory_bytes_in_use) / 1048576.0;
  return s;
}

void change_level(engine::App& app, std::string_view name, int frames) {
  engine::World& world = app.world();
  const auto& levels = world.resource<play::LevelSession>().levels;
  std::size_t index = levels.size();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].name == name) index = i;
  }
  if (index == levels.size()) throw std::runtime_error("no level " + std::string(name));
  world.resource_mut<play::PlayState>().level_request = {play::LevelRequestKind::kLoad, index};
  for (int i = 0; i < frames; ++i) frame(app);
  const play::PlayState& state = world.resource<play::PlayState>();
  if (state.error_line) throw std::runtime_error(*state.error_line);
  if (world.resource<play::LevelSession>().level != index) {
    throw std::runtime_error("the level " + std::string(name) + " did not load");
  }
}

void BM_LevelSoak(benchmark::State& state) {
  const auto cycles = static_cast<int>(state.range(0));
  const auto frames = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::unique_ptr<engine::App> app = game_app();
    int waited = 0;
    while (!app->world().resource<play::InLevel>().value) {
      if (++waited > kMostFramesToTheLevel) throw std::runtime_error("the level did not start");
      frame(*app);
    }
    for (int i = 0; i < frames; ++i) frame(*app);
    const Sample start = sample(*app);
    std::printf(
        "start rss_mb=%.1f heap_mb=%.2f images=%zu meshes=%zu materials=%zu blits=%zu "
        "gpu_mb=%.1f\n",
        start.rss_mb, start.heap_mb, start.stores[0], start.stores[1], start.stores[2],
        start.stores[3], start.gpu_mb);
    std::vector<Sample> after;
    for (int c = 0; c < cycles; ++c) {
      for (std::string_view level : kCycle) change_level(*app, level, frames);
      after.push_back(sample(*app));
      const Sample& s = after.back();
      std::printf(
          "cycle %d rss_mb=%.1f heap_mb=%.2f images=%zu meshes=%zu materials=%zu blits=%zu "
          "gpu_mb=%.1f\n",
          c + 1, s.rss_mb, s.heap_mb, s.stores[0], s.stores[1], s.stores[2], s.stores[3], s.gpu_mb);
      std::fflush(stdout);
    }
    const double first_growth = after.front().rss_mb - start.rss_mb;
    const double per_cycle = after.size() > 1 ? (after.back().rss_mb - after.front().rss_mb) /
                                                    static_cast<double>(after.size() - 1)
                                              : 0.0;
    const double heap_per_cycle =
        after.size() > 1
            ? (after.back().heap_mb - after.front().heap_mb) / static_cast<double>(after.size() - 1)
            : 0.0;
    const bool flat = after.back().stores == after.front().stores;
    std::printf("level_changes=%zu\n", after.size() * kCycle.size());
    std::printf("first_cycle_growth_mb=%.2f\n", first_growth);
    std::printf("rss_growth_mb_per_cycle=%.2f\n", per_cycle);
    std::printf("heap_growth_mb_per_cycle=%.2f\n", heap_per_cycle);
    std::printf("gpu_growth_mb_per_cycle=%.2f\n",
                after.size() > 1 ? (after.back().gpu_mb - after.front().gpu_mb) /
                                       static_cast<double>(after.size() - 1)
                                 : 0.0);
    std::printf("stores_flat=%d\n", flat ? 1 : 0);
    state.counters["rss_growth_mb_per_cycle"] = per_cycle;
    state.counters["heap_growth_mb_per_cycle"] = heap_per_cycle;
    state.counters["first_cycle_growth_mb"] = first_growth;
    state.counters["stores_flat"] = flat ? 1.0 : 0.0;
  }
}

// 8 cycles of 4 changes: 32 level changes, 300 frames (10 s of game time) in each level.
BENCHMARK(BM_LevelSoak)->Args({8, 300})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
