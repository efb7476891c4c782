// The platform layer: native windows, keyboard, text and gamepad input over
// SDL2, kept on the main thread.
//
// Each frame the owner calls, in this order:
//   platform.pump_events(world);         // input of this frame, close requests
//   ... systems ...
//   platform.update_windows(world);      // open, change and close native windows
//   platform.update_rumble(world, now);  // gamepad motors
// pump_events() first forgets the previous frame's presses and typed text,
// then reads every pending event into the KeyboardInput and TypedCharacters
// resources, the Window and Gamepad components and the WindowCloseRequested
// messages (it creates the resources and the message queue when absent).
// Several Platform objects may live at once; SDL counts its users.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "zef/engine/entity.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/world.hpp"

struct SDL_Window;

namespace zef::engine {

struct PlatformError {
  std::string text;

  // "platform: <text>"
  std::string display() const;
  bool operator==(const PlatformError&) const = default;
};

struct PlatformOptions {
  // False leaves gamepads out: no Gamepad entities, rumble requests dropped.
  bool gamepads = true;
  // Windows are made for Vulkan presentation. Off for video drivers that
  // have no Vulkan (SDL's dummy driver).
  bool vulkan = true;
};

class Platform {
 public:
  // Starts SDL's video and event subsystems, and its gamepad subsystem when
  // asked. Tests select SDL's "dummy" video driver (hint SDL_VIDEODRIVER).
  static std::expected<Platform, PlatformError> start(PlatformOptions options = {});

  Platform(Platform&&) noexcept;
  Platform& operator=(Platform&&) noexcept;
  ~Platform();

  bool gamepads_enabled() const;

  // Starts a new input frame and reads every pending event (see above).
  void pump_events(World& world);

  // Opens a native window for each entity with a Window that has none,
  // applies changed settings to the open ones, and closes those whose entity
  // lost its Window or was despawned. A window that cannot be opened is
  // reported once; it is tried again when its Window changes.
  std::expected<void, PlatformError> update_windows(World& world);

  // Applies the rumble requests written since the last call, then sets each
  // gamepad's motors to the sum of its running rumbles. `now` is the
  // application's running time; a rumble ends when it passes the rumble's end.
  void update_rumble(World& world, std::chrono::nanoseconds now);

  // The native window of a window entity, for the GPU layer; null when the
  // entity has no open window.
  SDL_Window* native_window(Entity window) const;

 private:
  struct Impl;
  explicit Platform(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace zef::engine
