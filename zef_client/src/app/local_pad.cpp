/*
 * Builds one local player's console pad from the keyboard and from the gamepad whose index equals
 * the player's slot. local_pad_input writes key presses first, then gamepad buttons, then stick
 * levels; the order matters because the right stick fills only directions that are still unset.
 * local_player_pad calls it and then decides anew whether the pad counts as connected. Key state
 * is read per sample, and end_key_sample closes that sample.
 */
#include "zef/client/app/local_pad.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "zef/core/game/players/pad.hpp"

namespace zef::play {

namespace {

using core::pad::PadButton;
using engine::GamepadButton;
using engine::KeyCode;

// Flags value for a slot written from a stick. It is nonzero, so the slot counts as set even when
// its level is 0.
constexpr std::uint8_t kAnalog = 3;
constexpr float kFullScale = 255.0F;

constexpr std::array<std::pair<KeyCode, PadButton>, 8> kSecondKeyboard = {{
    {KeyCode::kKeyF, PadButton::kLeft},
    {KeyCode::kKeyH, PadButton::kRight},
    {KeyCode::kKeyT, PadButton::kUp},
    {KeyCode::kKeyG, PadButton::kDown},
    {KeyCode::kKeyR, PadButton::kCross},
    {KeyCode::kKeyY, PadButton::kCircle},
    {KeyCode::kKeyU, PadButton::kStart},
    {KeyCode::kKeyB, PadButton::kL2},
}};

constexpr std::array<std::pair<GamepadButton, PadButton>, 14> kGamepadButtons = {{
    {GamepadButton::kDPadLeft, PadButton::kLeft},
    {GamepadButton::kDPadRight, PadButton::kRight},
    {GamepadButton::kDPadUp, PadButton::kUp},
    {GamepadButton::kDPadDown, PadButton::kDown},
    {GamepadButton::kSouth, PadButton::kCross},
    {GamepadButton::kEast, PadButton::kCircle},
    {GamepadButton::kNorth, PadButton::kTriangle},
    {GamepadButton::kWest, PadButton::kSquare},
    {GamepadButton::kLeftShoulder, PadButton::kL1},
    {GamepadButton::kLeftTrigger, PadButton::kL2},
    {GamepadButton::kRightShoulder, PadButton::kR1},
    {GamepadButton::kRightTrigger, PadButton::kR2},
    {GamepadButton::kStart, PadButton::kStart},
    {GamepadButton::kSelect, PadButton::kSelect},
}};

constexpr std::array<PadButton, 4> kRightStickButtons = {
    PadButton::kRightStickLeft, PadButton::kRightStickRight, PadButton::kRightStickUp,
    PadButton::kRightStickDown};

// The enumerator's value is the index into pad.slots, so the two must keep the same order.
core::PadSlot& slot_of(core::PadStatus& pad, PadButton button) {
  return pad.slots[static_cast<std::size_t>(button)];
}

// clamp(m, 0, 1) x 255 truncated; not a number gives 0.
std::uint8_t magnitude(float m) {
  if (!(m > 0.0F)) return 0;
  return static_cast<std::uint8_t>(std::min(m, 1.0F) * kFullScale);
}

// Replaces the whole slot, including a press stored there earlier.
void write_analog(core::PadStatus& pad, PadButton button, float m) {
  slot_of(pad, button) = {kAnalog, magnitude(m)};
}

void set_modes(core::PadStatus& pad) {
  pad.vectors_valid = 1;
  pad.levels_valid = 1;
}

}  // namespace

core::PadStatus local_pad_input(std::size_t slot, const engine::KeyboardInput& keys,
                                std::span<const engine::Gamepad* const> gamepads,
                                const client::controls::Bindings& bindings, bool keys_enabled,
                                bool pads_enabled) {
  core::PadStatus pad;
  pad.connected = 1;
  if (keys_enabled && !keys.none_sampled()) {
    if (slot == 0) {
      const auto actions = client::controls::actions();
      // bindings.keys runs parallel to actions(): entry a holds the keys bound to action a, and
      // one of them held is enough. An action whose console button has no pad button is skipped.
      for (std::size_t a = 0; a < actions.size(); ++a) {
        const auto& held = bindings.keys[a];
        if (std::ranges::any_of(held, [&](KeyCode k) { return keys.sampled(k); })) {
          if (const auto b = core::pad::pad_button(actions[a].console_button)) {
            core::pad::press_button(pad, *b);
          }
        }
      }
      // Without a gamepad, vectors and levels are marked valid only when a bound key has pressed a
      // right-stick direction; the gamepad branch below marks them unconditionally.
      if (std::ranges::any_of(kRightStickButtons,
                              [&](PadButton b) { return slot_of(pad, b).flags != 0; })) {
        set_modes(pad);
      }
    } else if (slot == 1) {
      for (const auto& [key, button] : kSecondKeyboard) {
        if (keys.sampled(key)) core::pad::press_button(pad, button);
      }
    }
  }
  if (slot < gamepads.size()) {
    const engine::Gamepad& g = *gamepads[slot];
    engine::Vec2 left{0.0F, 0.0F};
    engine::Vec2 right{0.0F, 0.0F};
    // With pads disabled both sticks stay at zero but are still written below, so the slots turn
    // analog with level 0.
    if (pads_enabled) {
      for (const auto& [from, button] : kGamepadButtons) {
        if (g.buttons.pressed(from)) core::pad::press_button(pad, button);
      }
      left = g.left_stick;
      right = g.right_stick;
    }
    set_modes(pad);
    // Each axis feeds two opposing slots, and magnitude zeroes the negative half: left.x = -0.5
    // gives 127 on the left slot and 0 on the right one. Positive y is up.
    write_analog(pad, PadButton::kLeftStickLeft, -left.x);
    write_analog(pad, PadButton::kLeftStickRight, left.x);
    write_analog(pad, PadButton::kLeftStickUp, left.y);
    write_analog(pad, PadButton::kLeftStickDown, -left.y);
    const std::array<float, 4> r = {-right.x, right.x, right.y, -right.y};
    for (std::size_t i = 0; i < kRightStickButtons.size(); ++i) {
      // A direction pressed by key keeps its press; writing the stick here would replace it, with
      // level 0 when the stick is at rest.
      if (slot_of(pad, kRightStickButtons[i]).flags == 0) {
        write_analog(pad, kRightStickButtons[i], r[i]);
      }
    }
  }
  return pad;
}

core::PadStatus local_player_pad(std::size_t slot, const engine::KeyboardInput& keys,
                                 std::span<const engine::Gamepad* const> gamepads,
                                 const client::controls::Bindings& bindings, bool keys_enabled,
                                 bool pads_enabled) {
  // The result arrives with connected set to 1, which is overridden next: slots 0 and 1 stay
  // connected without a gamepad, while slot 2 needs three.
  core::PadStatus pad = local_pad_input(slot, keys, gamepads, bindings, keys_enabled, pads_enabled);
  // Slot N of 2 and more needs N + 1 gamepads.
  pad.connected = slot < 2 || gamepads.size() > slot ? 1 : 0;
  return pad;
}

void end_key_sample(engine::World& world) {
  // Touched only with a latched press, so that change detection sees a
  // quiet keyboard as unchanged.
  const auto* keys = world.get_resource<engine::KeyboardInput>();
  if (keys != nullptr && keys->latched()) world.resource_mut<engine::KeyboardInput>().end_sample();
}

// Gives at most one character, the first match with letters before digits: B and 7 pressed
// together give 'B'. Letters come out in upper case.
std::optional<char> typed_character(const engine::KeyboardInput& keys) {
  for (int i = 0; i < 26; ++i) {
    // Relies on the KeyCode values from A to Z being consecutive, as the loop below does for the
    // digits.
    const auto key = static_cast<KeyCode>(static_cast<int>(KeyCode::kKeyA) + i);
    if (keys.pressed_since_sample(key)) return static_cast<char>('A' + i);
  }
  for (int i = 0; i < 10; ++i) {
    const auto key = static_cast<KeyCode>(static_cast<int>(KeyCode::kDigit0) + i);
    if (keys.pressed_since_sample(key)) return static_cast<char>('0' + i);
  }
  return std::nullopt;
}

}  // namespace zef::play
