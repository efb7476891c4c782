// The application: a world, its stages, the plug-ins that fill them, and the
// loop that runs frames until an exit message.
//
//   App app;
//   app.insert_resource(Settings{...});           // resources, in order
//   app.add_plugins(default_plugins());           // plug-ins build at once
//   app.insert_resource(FixedClock::from_hz(30));
//   app.add_systems(Stage::kUpdate, chain(a, b));
//   return app.run().exit_code();
//
// A frame (update()): advance Time by the frame's delta, age the message
// queues, run Startup (first frame only), First, PreUpdate, FixedUpdate as
// many times as the fixed clock has whole steps, Update, PostUpdate and Last,
// then end the frame's change tracking. An AppExit message written during a
// frame ends the loop after that frame: the first error exit when there is
// one, else success.
//
// Plug-ins' build() runs when they are added; their finish() runs once, in
// the order they were added, before the first frame (or at finish()).
// run() hands the app to its runner: by default one that runs frames as fast
// as they go, timed by the steady clock (windowed programs too: the window
// plug-in reads events in a system), and tests use run_headless() with
// injected frame times.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zef/engine/ecs.hpp"
#include "zef/engine/schedule.hpp"
#include "zef/engine/time.hpp"
#include "zef/engine/type_info.hpp"

namespace zef::engine {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // Adds the plug-in's resources and systems; runs when the plug-in is added.
  virtual void build(App& app) = 0;
  // Runs once after every plug-in was built, before the first frame.
  virtual void finish(App&) {}
};

// An ordered list of plug-ins that the user may configure before adding it:
// replace one with a configured copy, or leave one out.
class PluginGroup {
 public:
  template <std::derived_from<Plugin> P>
  PluginGroup& add(P plugin) {
    ZEF_ASSERT(find(type_key<P>()) == nullptr,
               fmt::format("plug-in group: {} is already in it", type_name<P>()));
    entries_.push_back(
        {type_key<P>(), type_name<P>(), std::make_unique<P>(std::move(plugin)), true});
    return *this;
  }
  // Replaces the group's plug-in of this type (a fault when it has none).
  template <std::derived_from<Plugin> P>
  PluginGroup& set(P plugin) {
    Entry* entry = find(type_key<P>());
    ZEF_ASSERT(entry != nullptr, fmt::format("plug-in group: no {} to set", type_name<P>()));
    entry->plugin = std::make_unique<P>(std::move(plugin));
    return *this;
  }
  // Leaves the plug-in out when the group is added (a fault when it has none).
  template <std::derived_from<Plugin> P>
  PluginGroup& disable() {
    Entry* entry = find(type_key<P>());
    ZEF_ASSERT(entry != nullptr, fmt::format("plug-in group: no {} to disable", type_name<P>()));
    entry->enabled = false;
    return *this;
  }
  template <std::derived_from<Plugin> P>
  bool enabled() {
    Entry* entry = find(type_key<P>());
    return entry != nullptr && entry->enabled;
  }

 private:
  friend class App;
  struct Entry {
    TypeKey type;
    std::string_view name;
    std::unique_ptr<Plugin> plugin;
    bool enabled;
  };
  Entry* find(TypeKey type) {
    for (Entry& e : entries_) {
      if (e.type == type) return &e;
    }
    return nullptr;
  }
  std::vector<Entry> entries_;
};

// The engine's own plug-ins: TransformPlugin, VisibilityPlugin, WindowPlugin and
// GamepadPlugin (platform/plugins.hpp). A program without a window disables
// the last two.
PluginGroup default_plugins();

using Runner = std::function<AppExit(App&)>;

class App {
 public:
  // A world with Time, FixedClock (60 steps a second) and the AppExit queue.
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  World& world() { return world_; }

  // ---- Resources and messages ----

  template <class T>
  App& insert_resource(T value) {
    world_.insert_resource(std::move(value));
    return *this;
  }
  template <class T>
  App& insert_main_thread_resource(T value) {
    world_.insert_main_thread_resource(std::move(value));
    return *this;
  }
  template <class T>
  App& init_resource() {
    world_.init_resource<T>();
    return *this;
  }
  template <class T>
  App& add_message() {
    world_.add_message<T>();
    return *this;
  }

  // ---- Plug-ins ----

  // Builds the plug-in now. Adding a plug-in type twice, or adding one after
  // the app has finished its plug-ins, is a program fault.
  template <std::derived_from<Plugin> P>
  App& add_plugin(P plugin) {
    add_plugin_box(type_key<P>(), type_name<P>(), std::make_unique<P>(std::move(plugin)));
    return *this;
  }
  // Adds the group's enabled plug-ins in its order.
  App& add_plugins(PluginGroup group);
  template <std::derived_from<Plugin> P>
  bool has_plugin() const {
    for (const PluginEntry& e : plugins_) {
      if (e.type == type_key<P>()) return true;
    }
    return false;
  }
  // Runs every plug-in's finish() once; the first frame calls it when needed.
  void finish();

  // ---- Systems ----

  App& add_systems(Stage stage, SystemConfig systems);
  Schedule& schedule(Stage stage) { return *schedules_[static_cast<std::size_t>(stage)]; }

  // ---- Running ----

  // Runs one frame that took `delta`; returns the exit when one was requested.
  std::optional<AppExit> update(Duration delta);
  // Number of frames run so far.
  std::uint64_t frame_count() const { return frames_; }

  // Replaces the runner that run() uses.
  App& set_runner(Runner runner);
  // Hands the app to its runner and returns the exit it ended with.
  AppExit run();

 private:
  struct PluginEntry {
    TypeKey type;
    std::unique_ptr<Plugin> plugin;
  };
  void add_plugin_box(TypeKey type, std::string_view name, std::unique_ptr<Plugin> plugin);
  std::optional<AppExit> take_exit();

  World world_;
  std::array<std::unique_ptr<Schedule>, kStageCount> schedules_;
  std::vector<PluginEntry> plugins_;
  bool finished_ = false;
  bool started_ = false;
  std::uint64_t frames_ = 0;
  MessageCursor<AppExit> exit_cursor_;
  Runner runner_;
};

// Runs frames with the given deltas, one frame each, until an exit message;
// returns it, or none when the deltas ran out first.
std::optional<AppExit> run_headless(App& app, std::span<const Duration> deltas);
// Runs up to `frames` frames of `delta` each, stopping at an exit message.
std::optional<AppExit> run_headless(App& app, std::uint64_t frames, Duration delta);
// A runner of frames of `delta` each until an exit message; after `max_frames`
// frames without one it ends with `on_limit`.
Runner headless_runner(Duration delta, std::uint64_t max_frames, AppExit on_limit);
// The default runner: frames as fast as they go, timed by the steady clock
// (the first frame's delta is 0), until an exit message.
Runner real_time_runner();
// Frames as fast as they go, each one fixed step of the world's FixedClock
// long (looked up every frame, as a system may change its rate), whatever
// the steady clock says: the game advances by the same steps per frame on a
// fast or a loaded machine. Without a FixedClock a frame is 1/60 s.
Runner fixed_step_runner();

}  // namespace zef::engine
