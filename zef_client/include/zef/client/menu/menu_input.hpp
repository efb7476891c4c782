// The menu's input: this frame's keyboard and gamepad presses as the input
// codes of the menu model, and whether a pause was asked for and by which
// gamepad. Navigation follows the player's key bindings plus a few fixed
// keys; in text mode the keyboard types characters instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zef/client/settings/controls.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/platform/keyboard.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// One frame's presses ("pressed" is the just-pressed state).
struct MenuInputFrame {
  const engine::KeyboardInput& keys;
  std::span<const engine::GamepadButtons> gamepads;  // connected, sorted by identity
  const client::controls::Bindings& bindings;
  bool overlay_open = false;         // the settings overlay is open
  bool overlay_just_closed = false;  // it closed and keys are still held
  bool text_mode = false;            // the screen takes typed text
};

struct MenuInput {
  std::vector<std::uint32_t> codes;
  bool pause = false;
  std::size_t gamepad = 0;  // place of the gamepad whose Start asked for the pause
  bool operator==(const MenuInput&) const = default;
};

MenuInput menu_input(const MenuInputFrame& frame);

// Fills the frame from the world: the keyboard, the connected gamepads by
// entity, the key bindings (the defaults when missing) and the settings
// overlay's flags.
MenuInput menu_input(engine::World& world, bool text_mode);

}  // namespace zef::play
