/*
 * Builds an app from plug-ins and systems, then drives it frame by frame until a system sends an
 * AppExit message. Plug-ins register their work while being built, and the first update() finishes
 * them. run() hands the app to a runner, a loop that picks each frame's delta and calls update(),
 * which runs the stages in order over the one shared World and reports any exit.
 */
#include "zef/engine/app.hpp"

#include <chrono>

#include <fmt/format.h>

#include "zef/base/fault.hpp"

namespace zef::engine {

App::App() : runner_(real_time_runner()) {
  for (std::size_t i = 0; i < kStageCount; ++i) {
    schedules_[i] = std::make_unique<Schedule>(std::string(stage_name(static_cast<Stage>(i))));
  }
  world_.insert_resource(Time{});
  world_.insert_resource(FixedClock{});
  world_.add_message<AppExit>();
}

App::~App() = default;

void App::add_plugin_box(TypeKey type, std::string_view name, std::unique_ptr<Plugin> plugin) {
  ZEF_ASSERT(!finished_, fmt::format("plug-in {} added after the plug-ins were finished", name));
  for (const PluginEntry& e : plugins_) {
    ZEF_ASSERT(e.type != type, fmt::format("plug-in {} was already added", name));
  }
  // Listed before build() runs, so a plug-in that adds its own type again while building hits the
  // duplicate fault.
  plugins_.push_back({type, std::move(plugin)});
  // build() may add further plug-ins, which may grow the list.
  Plugin& added = *plugins_.back().plugin;
  added.build(*this);
}

App& App::add_plugins(PluginGroup group) {
  for (PluginGroup::Entry& e : group.entries_) {
    if (!e.enabled) continue;
    add_plugin_box(e.type, e.name, std::move(e.plugin));
  }
  return *this;
}

void App::finish() {
  if (finished_) return;
  // Set before the loop, so a finish() hook that adds a plug-in faults, and a nested call returns
  // at once.
  finished_ = true;
  for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i].plugin->finish(*this);
}

App& App::add_systems(Stage stage, SystemConfig systems) {
  schedule(stage).add(std::move(systems));
  return *this;
}

std::optional<AppExit> App::update(Duration delta) {
  finish();
  // The delta may come back shortened to max_delta(); the fixed clock gets this same value, so a
  // stall cannot queue a burst of steps.
  Duration taken = world_.resource_mut<Time>().advance(delta);
  world_.update_messages();
  if (!started_) {
    started_ = true;
    schedule(Stage::kStartup).run(world_);
  }
  schedule(Stage::kFirst).run(world_);
  schedule(Stage::kPreUpdate).run(world_);
  if (world_.has_resource<FixedClock>()) {
    world_.resource_mut<FixedClock>().accumulate(taken);
    // The clock is looked up for every step: a system may change its rate.
    while (true) {
      // With an empty accumulator and the default step, a 50 ms frame runs two steps and keeps
      // 16,666,666 ns, one short of a third.
      auto* clock = world_.get_resource_mut<FixedClock>();
      if (clock == nullptr || !clock->expend()) break;
      schedule(Stage::kFixedUpdate).run(world_);
    }
  }
  schedule(Stage::kUpdate).run(world_);
  schedule(Stage::kPostUpdate).run(world_);
  schedule(Stage::kLast).run(world_);
  world_.clear_trackers();
  ++frames_;
  return take_exit();
}

std::optional<AppExit> App::take_exit() {
  const Messages<AppExit>* queue = world_.get_resource<Messages<AppExit>>();
  if (queue == nullptr) return std::nullopt;
  std::optional<AppExit> exit;
  for (const AppExit& message : exit_cursor_.read(*queue)) {
    // The first error wins over any success, otherwise the first message stands: success, error A,
    // error B gives error A.
    if (!exit || (exit->is_success() && message.is_error())) exit = message;
  }
  return exit;
}

App& App::set_runner(Runner runner) {
  runner_ = std::move(runner);
  return *this;
}

AppExit App::run() {
  // Moved to a local so that a set_runner() call during the run cannot destroy the executing
  // runner. A later run() uses real time unless another is set.
  Runner runner = std::move(runner_);
  runner_ = real_time_runner();
  return runner(*this);
}

std::optional<AppExit> run_headless(App& app, std::span<const Duration> deltas) {
  for (Duration delta : deltas) {
    if (std::optional<AppExit> exit = app.update(delta)) return exit;
  }
  return std::nullopt;
}

std::optional<AppExit> run_headless(App& app, std::uint64_t frames, Duration delta) {
  for (std::uint64_t i = 0; i < frames; ++i) {
    if (std::optional<AppExit> exit = app.update(delta)) return exit;
  }
  return std::nullopt;
}

Runner headless_runner(Duration delta, std::uint64_t max_frames, AppExit on_limit) {
  return [=](App& app) { return run_headless(app, max_frames, delta).value_or(on_limit); };
}

Runner real_time_runner() {
  return [](App& app) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    // The first frame has no predecessor to measure, so it takes zero time.
    Duration delta{0};
    while (true) {
      if (std::optional<AppExit> exit = app.update(delta)) return *exit;
      Clock::time_point now = Clock::now();
      delta = std::chrono::duration_cast<Duration>(now - last);
      last = now;
    }
  };
}

Runner fixed_step_runner() {
  return [](App& app) {
    while (true) {
      // Read anew every frame, so a changed rate also changes the next delta.
      const auto* clock = app.world().get_resource<FixedClock>();
      const Duration delta = clock != nullptr ? clock->step() : FixedClock{}.step();
      if (std::optional<AppExit> exit = app.update(delta)) return *exit;
    }
  };
}

}  // namespace zef::engine
