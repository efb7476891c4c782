// Frames of the game program on the sample level, drawn as the program
// draws them: the sample disc installed with the importer, the program's own
// application (the front-end load, then assemble_app) on SDL's dummy video
// driver, whose window the renderer draws into an offscreen image, started
// with the test start (a new character "TEST", then the tower) and stepped
// at 60 frames a second of game time. Arguments: the preset (0 plain: the
// settings the program takes under ZEF_BASELINE=1; 1 default: the settings
// of a first start) and the window's width and height.
//
// Once the level is in, 120 frames load its textures and make its
// pipelines; then each iteration is one frame, and the run ends with the
// device idle. Counters (per frame unless said):
//   fps, budget_ratio   the frame rate, and its ratio to the 60 fps budget;
//   plain_fps, vs_plain the plain preset's frame rate at the same size in
//                       this run (its row runs first), and fps's ratio to it;
//   main_cpu_ms         the main thread's CPU time: the systems and the
//                       command recording;
//   driver_cpu_ms       the other threads' CPU time: the driver's queue and
//                       rasteriser threads (a CPU driver draws on the CPU);
//   rss_growth_mb       the growth of the resident set over the run;
//   rss_growth_mb_per_1000   the same per 1,000 frames;
//   fs_compiles, compiles   fragment shaders, and shaders of every stage,
//                       that the driver compiled during the run: counted
//                       where an LLVM-based driver (Mesa's lavapipe) makes
//                       a module for one; always 0 on other drivers.
// The machine's load shows in fps; the CPU times are steadier.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <link.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "program_app.hpp"
#include "sample_disc_setup.hpp"
#include "zef/client/app/app.hpp"
#include "zef/client/app/resources.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"
#include "zef/testkit/temp_dir.hpp"

// ---- The driver's shader compiles ----
//
// Mesa's LLVM-based drivers make one LLVM module per shader they compile,
// named after the shader ("fs12_variant0" for a fragment shader). The bench
// exports this function, so the driver's calls come here first.
extern "C" void* LLVMModuleCreateWithNameInContext(const char* name, void* context);

namespace {

std::atomic<std::uint64_t> g_modules{0};
std::atomic<std::uint64_t> g_fragment_modules{0};

using CreateModule = void* (*)(const char*, void*);

// The LLVM library's own function: next in the lookup order, or in the
// loaded LLVM library when the driver loaded it privately.
CreateModule real_create_module() {
  if (void* next = dlsym(RTLD_NEXT, "LLVMModuleCreateWithNameInContext")) {
    return reinterpret_cast<CreateModule>(next);
  }
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libLLVM") != nullptr) {
          *static_cast<std::string*>(out) = info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &path);
  void* library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  void* found = library == nullptr ? nullptr : dlsym(library, "LLVMModuleCreateWithNameInContext");
  if (found == nullptr) {
    std::fprintf(stderr, "game_frame_bench: the LLVM library's module constructor is missing\n");
    std::abort();
  }
  return reinterpret_cast<CreateModule>(found);
}

}  // namespace

extern "C" void* LLVMModuleCreateWithNameInContext(const char* name, void* context) {
  static const CreateModule real = real_create_module();
  g_modules.fetch_add(1, std::memory_order_relaxed);
  if (name != nullptr && std::strncmp(name, "fs", 2) == 0) {
    g_fragment_modules.fetch_add(1, std::memory_order_relaxed);
  }
  return real(name, context);
}

namespace {

namespace fs = std::filesystem;
namespace engine = zef::engine;

constexpr std::chrono::nanoseconds kFrame{16'666'667};
constexpr int kWarmFrames = 120;
// The test start reaches the level within a few seconds of game time.
constexpr int kMostFramesToTheLevel = 3600;

// The sample disc installed once for the process.
const fs::path& sample_config() {
  static zef::testkit::TempDir dir("zef-game-frame-bench");
  static const fs::path config = [] {
    auto data = zef::install::integration::install_sample_data(dir / "disc", dir / "dest");
    if (!data) throw std::runtime_error("the sample disc: " + data.error());
    // The test start's character is saved in the per-user folder.
    ::setenv("APPDATA", (dir / "user").c_str(), 1);
    return *data / "config.json";
  }();
  return config;
}

double seconds_of(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The program's application over the installed sample data, as zef_play
// builds it, with the window of the given size.
std::unique_ptr<engine::App> game_app(bool plain, std::uint32_t width, std::uint32_t height) {
  const fs::path& config = sample_config();
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("ZEF_NO_AUDIO", "1", 1);
  ::setenv("ZEF_NO_GAMEPADS", "1", 1);
  ::setenv("ZEF_TEST_AUTOSTART", "1", 1);
  ::setenv("ZEF_WINDOW", (std::to_string(width) + "x" + std::to_string(height)).c_str(), 1);
  if (plain) {
    ::setenv("ZEF_BASELINE", "1", 1);
  } else {
    ::unsetenv("ZEF_BASELINE");
  }
  return zef::bench::program_app(config);
}

void frame(engine::App& app) { zef::bench::program_frame(app, kFrame); }

// The plain preset's frame rate per window size, for the rows after it.
std::map<std::pair<std::uint32_t, std::uint32_t>, double> g_plain_fps;

void BM_GameFrame(benchmark::State& state) {
  const bool plain = state.range(0) == 0;
  const auto width = static_cast<std::uint32_t>(state.range(1));
  const auto height = static_cast<std::uint32_t>(state.range(2));
  std::unique_ptr<engine::App> app = game_app(plain, width, height);
  int frames = 0;
  while (!app->world().resource<zef::play::InLevel>().value) {
    if (++frames > kMostFramesToTheLevel) throw std::runtime_error("the level did not start");
    frame(*app);
  }
  for (int i = 0; i < kWarmFrames; ++i) frame(*app);
  engine::gpu::Device& device = *app->world().resource<engine::gpu::GpuDevice>();
  if (auto idle = device.wait_idle(); !idle) throw std::runtime_error(idle.error().display());

  const std::uint64_t modules = g_modules.load();
  const std::uint64_t fragment_modules = g_fragment_modules.load();
  const double rss = zef::bench::resident_mb();
  const double process_cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
  const double main_cpu = seconds_of(CLOCK_THREAD_CPUTIME_ID);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) frame(*app);
  if (auto idle = device.wait_idle(); !idle) throw std::runtime_error(idle.error().display());
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double main_used = seconds_of(CLOCK_THREAD_CPUTIME_ID) - main_cpu;
  const double all_used = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - process_cpu;

  const auto n = static_cast<double>(state.iterations());
  const double fps = n / wall.count();
  const double growth = zef::bench::resident_mb() - rss;
  state.counters["fps"] = fps;
  state.counters["budget_ratio"] = fps / 60.0;
  if (plain) {
    g_plain_fps[{width, height}] = fps;
  } else if (auto found = g_plain_fps.find({width, height}); found != g_plain_fps.end()) {
    state.counters["plain_fps"] = found->second;
    state.counters["vs_plain"] = fps / found->second;
  }
  state.counters["main_cpu_ms"] = main_used * 1000.0 / n;
  state.counters["driver_cpu_ms"] = (all_used - main_used) * 1000.0 / n;
  state.counters["rss_growth_mb"] = growth;
  state.counters["rss_growth_mb_per_1000"] = growth * 1000.0 / n;
  state.counters["fs_compiles"] = static_cast<double>(g_fragment_modules.load() - fragment_modules);
  state.counters["compiles"] = static_cast<double>(g_modules.load() - modules);
  state.SetLabel(std::string(plain ? "plain" : "default") + " " +
                 device.adapter().name);
}
BENCHMARK(BM_GameFrame)
    ->Args({0, 640, 448})
    ->Args({1, 640, 448})
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GameFrame)
    ->Args({0, 1280, 720})
    ->Args({1, 1280, 720})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The default window.
BENCHMARK(BM_GameFrame)
    ->Args({0, 1280, 896})
    ->Args({1, 1280, 896})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
