// The platform as plug-ins of the application: WindowPlugin (native windows
// with the primary one, keyboard and typed text, screenshots) and
// GamepadPlugin (gamepad entities and rumble). Both are in the default
// plug-in group; leaving GamepadPlugin out leaves gamepads out.
//
// A frame with these plug-ins:
// - First, set kPlatformEvents: the frame's events are read (platform.hpp).
//   KeyboardInput, TypedCharacters, Gamepad components and
//   WindowCloseRequested messages are current for every later system.
// - First, right after: the callbacks of captured screenshots run
//   (screenshot.hpp); with close_when_requested, each window whose close was
//   requested is despawned.
// - Last, set kWindowUpdate: native windows follow their Window components;
//   then, per the exit condition, the loop ends with success (exit code 0)
//   once the primary window (or every window) is gone; then the rumble
//   requests of the frame reach the gamepads.
//
// finish() starts SDL and opens the windows that exist by then, so plug-ins
// finished later (the renderer) find the primary window open. When SDL or
// the primary window cannot start, the reason goes to the world's warnings
// and the first frame ends the loop with exit code 1.
#pragma once

#include <cstdint>
#include <optional>

#include "zef/engine/app.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/engine/platform/platform.hpp"
#include "zef/engine/platform/screenshot.hpp"
#include "zef/engine/platform/window.hpp"
#include "zef/engine/schedule.hpp"

namespace zef::engine {

inline constexpr SystemSet kPlatformEvents{"platform_events"};
inline constexpr SystemSet kWindowUpdate{"window_update"};

enum class ExitCondition : std::uint8_t {
  // The loop ends when the primary window is gone.
  kOnPrimaryClosed,
  // The loop ends when no window is left.
  kOnAllClosed,
  // Windows never end the loop.
  kDontExit,
};

class WindowPlugin : public Plugin {
 public:
  // The window spawned with PrimaryWindow at build(); none for no window.
  std::optional<Window> primary_window = Window{};
  ExitCondition exit_condition = ExitCondition::kOnPrimaryClosed;
  // Despawn a window's entity when its close is requested.
  bool close_when_requested = true;
  // Make windows for Vulkan presentation (see PlatformOptions).
  bool vulkan = true;

  void build(App& app) override;
  void finish(App& app) override;
};

// Needs WindowPlugin, which starts the platform.
class GamepadPlugin : public Plugin {
 public:
  void build(App& app) override;
  void finish(App& app) override;
};

}  // namespace zef::engine
