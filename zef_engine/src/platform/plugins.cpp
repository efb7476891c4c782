/*
 * Ties the SDL platform to the app's stages. WindowPlugin registers the window state and its
 * systems in build(), then starts the Platform in finish(), stores it in the world and opens the
 * windows. Events are pumped in kFirst and window changes applied in kLast. The systems that need
 * the Platform fetch it through platform_of and do nothing while it is missing. GamepadPlugin adds
 * rumble and relies on WindowPlugin for the Platform.
 */
#include "zef/engine/platform/plugins.hpp"

#include <algorithm>
#include <vector>

#include "zef/base/fault.hpp"
#include "zef/engine/time.hpp"

namespace zef::engine {
namespace {

// The platform resource, without stamping it changed; null before finish()
// or when SDL did not start.
Platform* platform_of(World& world) {
  ResourceBox<Platform>* box = world.find_resource<Platform>();
  return box == nullptr ? nullptr : &box->value;
}

void pump_events(World& world) {
  if (Platform* platform = platform_of(world)) platform->pump_events(world);
}

// Windows already handled in this run are kept in closed, so two requests for the same window lead
// to one despawn.
void close_requested_windows(MessageReader<WindowCloseRequested> requests, Commands commands) {
  std::vector<Entity> closed;
  for (const WindowCloseRequested& request : requests.read()) {
    if (std::find(closed.begin(), closed.end(), request.window) != closed.end()) continue;
    closed.push_back(request.window);
    commands.entity(request.window).despawn();
  }
}

void update_windows(World& world) {
  Platform* platform = platform_of(world);
  if (platform == nullptr) return;
  // A failure here is only a warning and the app goes on; the same failure in WindowPlugin::finish
  // also asks for an exit.
  if (auto updated = platform->update_windows(world); !updated) {
    world.warn(updated.error().display());
  }
}

// Counts entities that hold both PrimaryWindow and Window, so an app that never had a primary
// window is asked to exit as well.
void exit_on_primary_closed(Query<Entity, With<PrimaryWindow>, With<Window>> primary,
                            MessageWriter<AppExit> exit) {
  if (primary.count() == 0) exit.write(AppExit::success());
}

void exit_on_all_closed(Query<Entity, With<Window>> windows, MessageWriter<AppExit> exit) {
  if (windows.count() == 0) exit.write(AppExit::success());
}

void update_rumble(World& world) {
  Platform* platform = platform_of(world);
  if (platform == nullptr) return;
  platform->update_rumble(world, world.resource<Time>().elapsed());
}

}  // namespace

void WindowPlugin::build(App& app) {
  app.init_resource<KeyboardInput>();
  app.init_resource<TypedCharacters>();
  app.add_message<WindowCloseRequested>();
  app.init_resource<Screenshots>();
  if (primary_window) app.world().spawn(*primary_window, PrimaryWindow{});

  app.add_systems(Stage::kFirst,
                  chain(system(pump_events, "platform_events").in_set(kPlatformEvents),
                        system(Screenshots::run_delivered, "screenshot_callbacks")));
  if (close_when_requested) {
    app.add_systems(
        Stage::kFirst,
        system(close_requested_windows, "close_requested_windows").after(kPlatformEvents));
  }

  // Both exit checks are chained behind update_windows, so they count the windows left after that
  // update. kDontExit keeps the update and drops the check.
  switch (exit_condition) {
    case ExitCondition::kOnPrimaryClosed:
      app.add_systems(Stage::kLast,
                      chain(system(update_windows, "update_windows").in_set(kWindowUpdate),
                            system(exit_on_primary_closed, "exit_on_primary_closed")));
      break;
    case ExitCondition::kOnAllClosed:
      app.add_systems(Stage::kLast,
                      chain(system(update_windows, "update_windows").in_set(kWindowUpdate),
                            system(exit_on_all_closed, "exit_on_all_closed")));
      break;
    case ExitCondition::kDontExit:
      app.add_systems(Stage::kLast, system(update_windows, "update_windows").in_set(kWindowUpdate));
      break;
  }
}

void WindowPlugin::finish(App& app) {
  World& world = app.world();
  // Gamepad support is switched on only when GamepadPlugin is part of the app.
  auto started = Platform::start({.gamepads = app.has_plugin<GamepadPlugin>(), .vulkan = vulkan});
  if (!started) {
    world.warn(started.error().display());
    world.write_message(AppExit::error(1));
    return;
  }
  world.insert_main_thread_resource(std::move(*started));
  // The resource has to be inserted before this call, since platform_of looks it up in the world.
  if (auto opened = platform_of(world)->update_windows(world); !opened) {
    world.warn(opened.error().display());
    world.write_message(AppExit::error(1));
  }
}

void GamepadPlugin::build(App& app) {
  app.add_message<GamepadRumbleRequest>();
  app.add_systems(Stage::kLast, system(update_rumble, "gamepad_rumble").after(kWindowUpdate));
}

void GamepadPlugin::finish(App& app) {
  ZEF_ASSERT(app.has_plugin<WindowPlugin>(),
             "GamepadPlugin needs WindowPlugin, which starts the platform");
}

}  // namespace zef::engine
