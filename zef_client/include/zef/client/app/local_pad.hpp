// The local pad input: the PC's keyboard and gamepads as the console pad
// records of player slots 0 to 3. Slot 0 takes the key bindings of the
// settings, slot 1 a fixed second keyboard layout (F H T G for the d-pad,
// R cross, Y circle, U start, B l2), and slot N the N-th connected gamepad.
// Also the letter or digit typed this frame, for name entry.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "zef/client/settings/controls.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/engine/ecs.hpp"
#include "zef/engine/platform/gamepad.hpp"
#include "zef/engine/platform/keyboard.hpp"

namespace zef::play {

// The record of `slot`: present, with the held keys (when `keys_enabled`
// and a key is held; a key tapped since the last sample counts as held) and the held buttons and sticks of gamepad `slot` (of
// the connected ones, sorted by entity; buttons not read and sticks centred
// when not `pads_enabled`).
// Stick magnitudes become analog entries of 0 to 255 (not a number: 0); the
// right stick fills only the buttons no key pressed.
core::PadStatus local_pad_input(std::size_t slot, const engine::KeyboardInput& keys,
                                std::span<const engine::Gamepad* const> gamepads,
                                const client::controls::Bindings& bindings, bool keys_enabled,
                                bool pads_enabled);

// The same, present as a local player: slots 0 and 1 always, slot 2 with
// three gamepads or more, slot 3 with four.
core::PadStatus local_player_pad(std::size_t slot, const engine::KeyboardInput& keys,
                                 std::span<const engine::Gamepad* const> gamepads,
                                 const client::controls::Bindings& bindings, bool keys_enabled,
                                 bool pads_enabled);

// Ends a sample of the world's keyboard: keys tapped before it no longer
// count as held. The sampler calls it after each step's records.
void end_key_sample(engine::World& world);

// The first of the keys A to Z, then 0 to 9, pressed since the last sample
// (each step's letter: none lost in a frame without a step, none doubled by
// a frame of several), as "A" to "Z" or "0" to "9".
std::optional<char> typed_character(const engine::KeyboardInput& keys);

}  // namespace zef::play
