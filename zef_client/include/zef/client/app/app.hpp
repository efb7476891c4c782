// The engine application of the play mode: the resources start-up loaded,
// the window, the plug-ins, the fixed clock and every system of the game
// program in its stage and order; then the loop, whose end is success.
//
// Assembly order: resources 1-23 (audio output when it started, settings,
// key bindings, the settings page, the HUD width, the settings folder, the
// configuration path, the front end, the in-level flag, the presentation
// values, the scene, HUD and support resources, the network, the movie
// player, the particle pool, one more scene resource, the 30 Hz fixed clock
// and the clear colour); the plug-ins (the engine's group with the window
// and, unless ZEF_NO_GAMEPADS is present, the gamepads; the renderer; the
// post-processing passes; the console-style material; the device-lost
// report); resources 24-27 (menu flags, package bindings when absent, the
// prompt style, the menu icon state); the systems stage by stage, with the
// test harness inserted after the Startup systems.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zef/client/app/resources.hpp"
#include "zef/client/audio/output.hpp"
#include "zef/client/config/config.hpp"
#include "zef/client/start/entry.hpp"
#include "zef/client/settings/settings.hpp"
#include "zef/client/start/switches.hpp"
#include "zef/engine/app.hpp"

namespace zef::play {

// What the start-up load hands to the application.
struct StartupData {
  std::optional<client::audio::AudioOutput> audio;  // none: the game runs silent
  client::Settings settings;
  std::optional<std::filesystem::path> settings_folder;
  std::filesystem::path config_path;  // absolute
  FrontEnd front_end;
  Presentation presentation;
};

// The settings folder of a saves folder: none when ZEF_BASELINE or
// ZEF_SETTINGS is present, whatever its value.
std::optional<std::filesystem::path> settings_folder(const std::filesystem::path& saves,
                                                     const EnvLookup& env = process_env);

// The engine's default plug-ins with the game window as the primary window
// (not made for Vulkan under SDL's dummy video driver); without gamepads
// when ZEF_NO_GAMEPADS is present (also empty).
engine::PluginGroup engine_plugins(const client::Settings& settings, const EnvLookup& env);

// Builds the application. `inserted`, when given, receives the names of the
// resources in the order they are inserted, with "plug-ins" where the
// plug-ins are added and "Startup systems" where those are registered.
void assemble_app(engine::App& app, StartupData data, const EnvLookup& env = process_env,
                  std::vector<std::string>* inserted = nullptr);

// Registers the game program's systems; `after_startup` runs once the
// Startup systems are in.
void add_game_systems(engine::App& app, const std::function<void()>& after_startup = {});

// Finishes the plug-ins, then runs the loop. A renderer without a GPU
// device is a fault with the renderer's reason ("Unable to find a GPU: ..."
// when there is no usable adapter); a loop that ends with an error exit is
// an error.
RunResult run_app(engine::App& app);

}  // namespace zef::play
