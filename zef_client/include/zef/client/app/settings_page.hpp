// The settings overlay's engine system: the function keys that work
// everywhere (F11 fullscreen, F3 frame-rate display, F10 overlay on and
// off), the harness's scripted settings changes, the overlay's events from
// the keyboard and the gamepads, the swallowing of those presses so that no
// later system of the frame sees them, and the store of changed settings.
// It runs first in the update chain; it draws nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/world.hpp"

namespace zef::play {

// The system's memory: the play state's step counter seen last.
struct SettingsPageMemory {
  std::optional<std::uint64_t> last_step;
};

// Whether any connected gamepad pressed `button` in this frame.
bool any_pad_just_pressed(engine::World& world, engine::GamepadButton button);

// The overlay's events of this frame while it is open: the pads' events
// (each once), then one event per pressed key of each event, in the order
// Up, Down, Left, Right, Activate, Back, Default; while a key is captured,
// Back for Escape or a pad's east or north, else one pressed key's code.
std::vector<std::uint32_t> overlay_events(engine::World& world, bool capturing);

// One frame of the system. `gamepad_only` is ZEF_GAMEPAD_ONLY (only for the
// release of just_closed); a failed store is reported on `err`.
void run_settings_page(engine::World& world, SettingsPageMemory& memory,
                       const std::optional<std::string>& gamepad_only, std::ostream& err);

}  // namespace zef::play
