// Held and just-pressed state of a set of buttons (keyboard keys, gamepad
// buttons), numbered 0 to N-1 by an enum.
//
// The platform layer starts each frame with begin_frame() and then feeds the
// frame's presses and releases in the order they happened. A button pressed
// and released within one frame is just pressed and just released, and no
// longer held, at the end of that frame.
//
// A reader that samples the held buttons at its own pace (the game's pad
// record, once per step) also reads the latch: every button pressed since
// its last sample counts as held for that sample, so a tap that began and
// ended between two samples is seen once. The sampler ends each sample with
// end_sample().
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "zef/base/fault.hpp"

namespace zef::engine {

template <class Button, std::size_t N>
class ButtonInput {
 public:
  // Marks the button held; it is just pressed when it was not held.
  void press(Button button) {
    std::size_t i = index(button);
    if (!pressed_[i]) just_pressed_[i] = true;
    pressed_[i] = true;
    latched_[i] = true;
  }
  // Marks the button up; it is just released when it was held.
  void release(Button button) {
    std::size_t i = index(button);
    if (pressed_[i]) just_released_[i] = true;
    pressed_[i] = false;
  }
  // Releases every held button (focus lost, device gone).
  void release_all() {
    just_released_ |= pressed_;
    pressed_.reset();
  }
  // Forgets this frame's presses, so later readers see none; held buttons
  // stay held.
  void clear_just_pressed() { just_pressed_.reset(); }
  // Forgets the last frame's presses and releases; held buttons stay held.
  void begin_frame() {
    just_pressed_.reset();
    just_released_.reset();
  }

  // Forgets the presses the last sample saw; held buttons stay held.
  void end_sample() { latched_.reset(); }
  // Some button was pressed since the last sample.
  bool latched() const { return latched_.any(); }

  bool pressed(Button button) const { return pressed_[index(button)]; }
  // Held now, or pressed since the last sample.
  bool sampled(Button button) const {
    const std::size_t i = index(button);
    return pressed_[i] || latched_[i];
  }
  bool none_sampled() const { return (pressed_ | latched_).none(); }
  // Pressed since the last sample, held or not.
  bool pressed_since_sample(Button button) const { return latched_[index(button)]; }
  bool just_pressed(Button button) const { return just_pressed_[index(button)]; }
  bool just_released(Button button) const { return just_released_[index(button)]; }
  bool any_pressed(std::initializer_list<Button> buttons) const {
    for (Button b : buttons) {
      if (pressed(b)) return true;
    }
    return false;
  }
  bool any_just_pressed(std::initializer_list<Button> buttons) const {
    for (Button b : buttons) {
      if (just_pressed(b)) return true;
    }
    return false;
  }
  bool none_pressed() const { return pressed_.none(); }
  bool none_just_pressed() const { return just_pressed_.none(); }
  bool none_just_released() const { return just_released_.none(); }

  // The buttons in ascending order of their numbers.
  std::vector<Button> get_pressed() const { return list(pressed_); }
  std::vector<Button> get_just_pressed() const { return list(just_pressed_); }
  std::vector<Button> get_just_released() const { return list(just_released_); }

  bool operator==(const ButtonInput&) const = default;

 private:
  static std::size_t index(Button button) {
    std::size_t i = static_cast<std::size_t>(button);
    ZEF_ASSERT(i < N, "button number out of range");
    return i;
  }
  static std::vector<Button> list(const std::bitset<N>& bits) {
    std::vector<Button> out;
    for (std::size_t i = 0; i < N; ++i) {
      if (bits[i]) out.push_back(static_cast<Button>(i));
    }
    return out;
  }

  std::bitset<N> pressed_;
  std::bitset<N> just_pressed_;
  std::bitset<N> just_released_;
  std::bitset<N> latched_;
};

}  // namespace zef::engine
