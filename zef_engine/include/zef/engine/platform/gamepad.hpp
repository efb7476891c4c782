// Gamepads: one entity per connected gamepad with a Gamepad component, and
// the rumble requests that drive their motors.
//
// Gamepads are listed by entity: sorting the entities gives a stable order
// (the first gamepad plugged in comes first). A gamepad that is unplugged
// loses its Gamepad component but keeps its entity; the same device plugged
// in again gets the same entity back.
//
// Buttons are named by their place, not their label: South is the lower face
// button on every make. Triggers count as pressed from half their travel
// (until they fall below 40 %). Sticks run from -1 to 1 with x to the right
// and y upwards; no dead zone is applied.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zef/engine/entity.hpp"
#include "zef/engine/math.hpp"
#include "zef/engine/platform/button_input.hpp"

namespace zef::engine {

enum class GamepadButton : std::uint8_t {
  kSouth = 0,
  kEast = 1,
  kNorth = 2,
  kWest = 3,
  kC = 4,
  kZ = 5,
  kLeftShoulder = 6,
  kLeftTrigger = 7,
  kRightShoulder = 8,
  kRightTrigger = 9,
  kSelect = 10,
  kStart = 11,
  kMode = 12,
  kLeftThumb = 13,
  kRightThumb = 14,
  kDPadUp = 15,
  kDPadDown = 16,
  kDPadLeft = 17,
  kDPadRight = 18,
};
inline constexpr std::size_t kGamepadButtonCount = 19;

using GamepadButtons = ButtonInput<GamepadButton, kGamepadButtonCount>;

// The state of a connected gamepad (component).
struct Gamepad {
  // The device's name, when it reports one.
  std::optional<std::string> name;
  // The USB vendor number, when known.
  std::optional<std::uint16_t> vendor_id;
  GamepadButtons buttons;
  Vec2 left_stick{0.0f, 0.0f};
  Vec2 right_stick{0.0f, 0.0f};
};

// Motor strengths from 0 to 1: the strong (low-frequency) and the weak
// (high-frequency) motor.
struct GamepadRumbleIntensity {
  float strong_motor = 0.0f;
  float weak_motor = 0.0f;

  bool operator==(const GamepadRumbleIntensity&) const = default;
};

// A rumble request (message). Stop ends every rumble of the gamepad. Add
// starts one more rumble for `duration`; rumbles that overlap add up, each
// motor at most at full strength. Intensities are clamped to 0..1 (not a
// number counts as 0); requests for entities that are not connected
// gamepads are dropped.
struct GamepadRumbleRequest {
  enum class Kind : std::uint8_t { kStop, kAdd };

  static GamepadRumbleRequest stop(Entity gamepad) { return {Kind::kStop, gamepad, {}, {}}; }
  static GamepadRumbleRequest add(Entity gamepad, std::chrono::nanoseconds duration,
                                  GamepadRumbleIntensity intensity) {
    return {Kind::kAdd, gamepad, duration, intensity};
  }

  Kind kind = Kind::kStop;
  Entity gamepad{};
  std::chrono::nanoseconds duration{0};
  GamepadRumbleIntensity intensity{};

  bool operator==(const GamepadRumbleRequest&) const = default;
};

}  // namespace zef::engine
