/*
 * Feeds made-up keyboards and gamepads through the default bindings and checks the pad record that
 * comes out, slot by slot. The helpers build input without a window or device and pass it to
 * local_pad_input, whose first argument picks both the key set and the gamepad. Flags of 1 mark a
 * digital press and 3 an analog value. The last test covers typed characters, where each press is
 * to be read once, however samples and frames fall.
 */
#include "zef/client/app/local_pad.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace zef::play {
namespace {

using engine::GamepadButton;
using engine::KeyCode;

struct Slot {
  std::uint8_t flags;
  std::uint8_t value;
};

Slot slot(const core::PadStatus& pad, std::size_t button) {
  return {pad.slots[button].flags, pad.slots[button].value};
}

// Analog slots count too, even at value 0, since their flags are nonzero.
std::size_t down(const core::PadStatus& pad) {
  return static_cast<std::size_t>(
      std::ranges::count_if(pad.slots, [](const core::PadSlot& s) { return s.flags != 0; }));
}

// Leaves the presses fresh, with no end_sample called, which typed_character needs to report them.
engine::KeyboardInput held(std::initializer_list<KeyCode> keys) {
  engine::KeyboardInput input;
  for (const KeyCode k : keys) input.press(k);
  return input;
}

// The list points into the caller's vector, which outlives the call. One flag sets both enabled
// arguments, so the tests never switch keyboard and gamepad apart.
core::PadStatus input(std::size_t slot, const engine::KeyboardInput& keys,
                      const std::vector<engine::Gamepad>& pads, bool enabled = true) {
  std::vector<const engine::Gamepad*> list;
  for (const auto& p : pads) list.push_back(&p);
  return local_pad_input(slot, keys, list, client::controls::default_bindings(), enabled, enabled);
}

TEST(LocalPadInput, KeyboardSlots) {
  // Slots 0 and 1 have separate key sets: the up arrow works for slot 0 and does nothing for slot
  // 1. Slot 2 has no keys but still reports a connected pad.
  const struct {
    std::size_t slot;
    std::vector<KeyCode> keys;
    std::vector<std::size_t> pressed;
    std::uint8_t modes;
  } cases[] = {
      {0, {}, {}, 0},
      {0, {KeyCode::kArrowUp, KeyCode::kSpace}, {2, 13}, 0},
      {0, {KeyCode::kKeyW}, {2}, 0},
      {0, {KeyCode::kNumpad6}, {15}, 1},  // a right-stick key sets the mode bytes
      {1, {KeyCode::kKeyF, KeyCode::kKeyR, KeyCode::kKeyU, KeyCode::kKeyB}, {0, 9, 13, 20}, 0},
      {1, {KeyCode::kArrowUp}, {}, 0},
      {2, {KeyCode::kArrowUp, KeyCode::kKeyF}, {}, 0},
  };
  for (const auto& c : cases) {
    engine::KeyboardInput keys;
    for (const KeyCode k : c.keys) keys.press(k);
    const core::PadStatus pad = input(c.slot, keys, {});
    EXPECT_EQ(pad.connected, 1);
    EXPECT_EQ(pad.vectors_valid, c.modes);
    EXPECT_EQ(pad.levels_valid, c.modes);
    // The exact count makes sure that no key presses a button beyond those listed.
    EXPECT_EQ(down(pad), c.pressed.size()) << c.slot;
    for (const std::size_t b : c.pressed) EXPECT_EQ(slot(pad, b).flags, 1) << c.slot << " " << b;
  }
  // Disabled: no keys at all.
  EXPECT_EQ(down(input(0, held({KeyCode::kArrowUp}), {}, false)), 0u);
}

TEST(LocalPadInput, GamepadButtonsAndSticks) {
  engine::Gamepad g;
  g.buttons.press(GamepadButton::kLeftShoulder);
  g.buttons.press(GamepadButton::kRightTrigger);
  g.buttons.press(GamepadButton::kSouth);
  // Covers odd axis values: NaN must read as centred, and 2.0 must be clamped to 1.0 before
  // scaling.
  g.left_stick = {-0.5F, std::nanf("")};
  g.right_stick = {2.0F, -1.0F};
  // Slot 1 takes the second gamepad; the idle first one shows that the index is respected.
  const std::vector<engine::Gamepad> pads = {engine::Gamepad{}, g};

  const core::PadStatus pad = input(1, {}, pads);
  EXPECT_EQ(pad.vectors_valid, 1);
  EXPECT_EQ(slot(pad, 8).flags, 1);   // left shoulder: l1
  EXPECT_EQ(slot(pad, 19).flags, 1);  // right trigger: r2
  EXPECT_EQ(slot(pad, 13).flags, 1);  // south: cross
  // A stick axis is split into two buttons, one per direction. For x = -0.5, 0.5 * 255 = 127.5 is
  // cut to 127 on button 4, and the opposite button 5 gets 0. A negative y on the right stick goes
  // to button 17, down.
  const struct {
    std::size_t button;
    std::uint8_t value;
  } analog[] = {{4, 127}, {5, 0}, {6, 0}, {7, 0}, {14, 0}, {15, 255}, {16, 0}, {17, 255}};
  for (const auto& a : analog) {
    EXPECT_EQ(slot(pad, a.button).flags, 3) << a.button;
    EXPECT_EQ(slot(pad, a.button).value, a.value) << a.button;
  }

  // Disabled: buttons not read, sticks centred, still analog.
  const core::PadStatus off = input(1, {}, pads, false);
  EXPECT_EQ(slot(off, 8).flags, 0);
  EXPECT_EQ(slot(off, 15).flags, 3);
  EXPECT_EQ(slot(off, 15).value, 0);

  // A slot past the gamepads gets none of them.
  EXPECT_EQ(down(input(2, {}, pads)), 0u);
}

TEST(LocalPadInput, RightStickFillsOnlyButtonsNoKeyPressed) {
  engine::Gamepad g;
  g.right_stick = {0.0F, -1.0F};
  // The key holds up while the stick is pushed down. Button 16 keeps the key's digital press
  // instead of the stick's 0 with flags 3, and the untouched button 17 takes the stick's full 255.
  const core::PadStatus pad = input(0, held({KeyCode::kNumpad8}), {g});  // rstick_up
  EXPECT_EQ(slot(pad, 16).flags, 1);
  EXPECT_EQ(slot(pad, 16).value, 1);
  EXPECT_EQ(slot(pad, 17).flags, 3);
  EXPECT_EQ(slot(pad, 17).value, 255);
}

TEST(TypedCharacter, LettersBeforeDigitsOncePerPressAcrossFramesAndSamples) {
  // The digit is pressed first, so the letter wins by rank and not by order of pressing.
  EXPECT_EQ(typed_character(held({KeyCode::kDigit5, KeyCode::kKeyA})), 'A');
  EXPECT_EQ(typed_character(held({KeyCode::kDigit5})), '5');
  EXPECT_EQ(typed_character(held({KeyCode::kKeyZ, KeyCode::kDigit0})), 'Z');
  EXPECT_EQ(typed_character(held({KeyCode::kSpace})), std::nullopt);
  // Held over a sample: typed once.
  engine::KeyboardInput still_held = held({KeyCode::kKeyQ});
  EXPECT_EQ(typed_character(still_held), 'Q');
  still_held.end_sample();
  EXPECT_EQ(typed_character(still_held), std::nullopt);
  // Tapped in a frame without a step: the next frame's first step has it.
  engine::KeyboardInput tapped = held({KeyCode::kKeyR});
  tapped.release(KeyCode::kKeyR);
  // The key is already up, but no sample has read the press yet, so starting a new frame must keep
  // it; end_sample then uses it up.
  tapped.begin_frame();
  EXPECT_EQ(typed_character(tapped), 'R');
  tapped.end_sample();
  EXPECT_EQ(typed_character(tapped), std::nullopt);
}

}  // namespace
}  // namespace zef::play
