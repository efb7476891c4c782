// The game program's application over an installed data folder, as zef_play
// builds it (the front-end load, then assemble_app), for the benchmarks that
// run the whole program; the caller sets the switches in the environment.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "zef/client/app/app.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/start/front_end_load.hpp"
#include "zef/engine/app.hpp"
#include "zef/engine/gpu/gpu_resource.hpp"

namespace zef::bench {

inline std::unique_ptr<engine::App> program_app(const std::filesystem::path& config) {
  auto game = play::read_game_config(config);
  if (!game) throw std::runtime_error(game.error());
  auto data = play::load_front_end(std::move(*game));
  if (!data) throw std::runtime_error(data.error());
  data->config_path = std::filesystem::absolute(config);
  auto app = std::make_unique<engine::App>();
  play::assemble_app(*app, std::move(*data));
  app->finish();
  if (!app->world().has_resource<engine::gpu::GpuDevice>()) {
    throw std::runtime_error("the renderer has no GPU device");
  }
  return app;
}

// One frame of `step` seconds; the game ending is a failure of the run.
template <class Duration>
void program_frame(engine::App& app, Duration step) {
  if (auto exit = app.update(step)) {
    throw std::runtime_error("the game ended with exit code " + std::to_string(exit->exit_code()));
  }
}

// The process's resident set in MiB, 0 when /proc cannot tell.
inline double resident_mb() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0.0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0.0;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace zef::bench
