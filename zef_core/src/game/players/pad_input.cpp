/*
 * Packs the buttons, sticks and connection state of each port into 32-bit words, binds ports to
 * players and derives the newly pressed and repeating words. read_input ORs into the raw words and
 * sets input_fresh; update_button_words does nothing until that flag is set, then takes the raw
 * words, compares them with the previous ones and zeroes them. Bits 0 to 7 of a word hold four
 * two-bit direction levels, and the bits above hold one button or remapped action each.
 * player_port, port_player and free_players together describe the bindings.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "zef/base/fault.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/errors.hpp"
#include "zef/core/game/players/pad.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::pad {

namespace {

constexpr std::uint8_t kPresent = 1;
constexpr std::uint8_t kAnalog = 2;
// Last index a repeat progression can reach; advance_repeat looks one entry ahead, so
// repeat_delays needs at least 14 entries.
constexpr std::size_t kRepeatLast = 13;
// About 1/255, so a full half-axis of 255 scales to about 1.0.
constexpr float kStickScale = 0.003921568859368563F;

// Two-bit level of direction i: field(0x30, 2) shifts right by 4 and gives 3.
std::uint32_t field(std::uint32_t word, std::size_t i) {
  return (word >> (2 * i)) & 3U;
}

const PadSlot& slot(const PadStatus& status, PadButton b) {
  return status.slots[static_cast<std::size_t>(b)];
}

// Relies on the enumerators of a group being consecutive; stick() takes them in the order left,
// right, up, down.
PadButton offset(PadButton first, std::size_t i) {
  return static_cast<PadButton>(static_cast<std::size_t>(first) + i);
}

// The threshold matters only for analog slots. An analog value of 0x20 is a button press (6 or
// more) but not a direction press (0x21 or more), while a digital slot counts with any non-zero
// value.
bool pressed(const PadSlot& s, std::uint8_t analog_threshold) {
  if ((s.flags & kPresent) == 0) return false;
  return (s.flags & kAnalog) != 0 ? s.value >= analog_threshold : s.value != 0;
}
bool direction_pressed(const PadSlot& s) {
  return pressed(s, 0x21);
}
bool button_pressed(const PadSlot& s) {
  return pressed(s, 6);
}

// Grades a slot from 0 to 3 so that it fits a two-bit field. Analog 0x60 gives 0, 0x61 gives 1,
// 0x71 gives 2 and 0x81 gives 3; a pressed digital slot goes straight to 3.
std::uint32_t level(const PadSlot& s) {
  if ((s.flags & kPresent) == 0) return 0;
  if ((s.flags & kAnalog) == 0) return s.value != 0 ? 3 : 0;
  if (s.value >= 0x81) return 3;
  if (s.value >= 0x71) return 2;
  if (s.value >= 0x61) return 1;
  return 0;
}

// A half-axis value: analog as is, a pressed digital slot 255.
std::uint32_t half_axis(const PadSlot& s) {
  if ((s.flags & kPresent) == 0) return 0;
  if ((s.flags & kAnalog) != 0) return s.value;
  return s.value != 0 ? 255 : 0;
}

std::expected<StickVector, UnsupportedNumericDomain> stick(const PadStatus& status,
                                                           PadButton first) {
  return analog_direction(
      half_axis(slot(status, offset(first, 0))), half_axis(slot(status, offset(first, 1))),
      half_axis(slot(status, offset(first, 2))), half_axis(slot(status, offset(first, 3))));
}

// Undoes the binding in both directions and gives the player number back to the free set, where a
// later Start press can claim it. An unbound port returns early, so read_input may call this on
// each read of a port that stays disconnected.
void release_port(PadState& pads, std::size_t port) {
  const std::int32_t player = pads.port_player[port];
  if (player < 0) return;
  pads.free_players |= 1U << player;
  pads.player_port[static_cast<std::size_t>(player)] = -1;
  pads.port_player[port] = -1;
}

// Advances a repeat index unless it is the last or the next delay stops the progression.
void advance_repeat(std::int32_t& index, const Controls& controls) {
  const auto i = static_cast<std::size_t>(index);
  if (i >= kRepeatLast) return;
  // The delay is compared as signed, so zero or a word with its top bit set ends the progression
  // and the repeat goes on at the present delay.
  if (static_cast<std::int32_t>(controls.repeat_delays[i + 1]) < 1) return;
  ++index;
}

// Each of the ten groups takes eight table words, a mask and a required word for each of four
// modes: group 2 in mode 1 reads words 18 and 19. A match needs a bit of the mask and, if the
// required word is not zero, a bit of that too. Groups 0 to 8 set bits 8 to 16 and group 9 sets
// bit 17. Since word grows during the loop, a later group can match a bit set by an earlier one.
std::uint32_t remapped(std::uint32_t word, const Controls& controls, std::int32_t mode) {
  const auto m = static_cast<std::size_t>(mode & 3);
  for (std::size_t g = 0; g < 10; ++g) {
    const std::uint32_t mask = controls.remap[8 * g + 2 * m];
    const std::uint32_t require = controls.remap[8 * g + 2 * m + 1];
    if ((word & mask) != 0 && (require == 0 || (word & require) != 0))
      word |= g < 9 ? 0x100U << g : 0x20000U;
  }
  return word;
}

// Buttons count as new bit by bit, but a direction counts only when its level was 0 before. A
// level going from 0 to 2 reports 2, while 1 to 3 reports nothing, so pushing a stick further is
// not a second press.
std::uint32_t newly_pressed(std::uint32_t now, std::uint32_t before) {
  std::uint32_t newly = now & ~before & 0xFFFF'FF00U;
  for (std::size_t i = 0; i < 4; ++i) {
    if (field(before, i) == 0) newly |= field(now, i) << (2 * i);
  }
  return newly;
}

// The port's player uses control mode 2.
bool uses_mode2(const PadState& pads, std::size_t p) {
  const std::int32_t player = pads.port_player[p];
  return player >= 0 &&
         pads.records[static_cast<std::size_t>(player)].i32_at(pad_word::kControlMode) == 2;
}

// ORs the port's button word and right-stick levels into its raw words.
void read_port(PadState& pads, std::size_t p, const PadStatus& status) {
  PortWords& port = pads.ports[p];
  std::uint32_t word = 0;
  const bool start = button_pressed(slot(status, PadButton::kStart));
  const bool select = button_pressed(slot(status, PadButton::kSelect));
  if (select) word |= button_bit::kSelect;
  // Counts consecutive reads with Start and Select both down; letting go of either starts again
  // from 0. any_long_press tests this count.
  port.both_held_count = start && select ? wrapping_add(port.both_held_count, 1) : 0;
  if (start) {
    word |= button_bit::kStart;
    // Start on an unbound port claims the lowest free player number: free bits 0b1100 give player
    // 2. The mask keeps the choice within the four players, and both binding tables change along
    // with the free set.
    if (pads.port_player[p] < 0 && (pads.free_players & 0xFU) != 0) {
      const int player = std::countr_zero(pads.free_players & 0xFU);
      pads.free_players &= ~(1U << player);
      pads.player_port[static_cast<std::size_t>(player)] = static_cast<std::int32_t>(p);
      pads.port_player[p] = player;
    }
  }
  // Has to follow the binding above, so that a player who joins in this very read already gets the
  // control mode of their record.
  const bool mode2 = uses_mode2(pads, p);

  std::array<std::uint32_t, 4> left_levels{};
  std::array<std::uint32_t, 4> right_levels{};
  if (status.levels_valid == 1) {
    for (std::size_t i = 0; i < 4; ++i) {
      left_levels[i] = level(slot(status, offset(PadButton::kLeftStickLeft, i)));
      right_levels[i] = level(slot(status, offset(PadButton::kRightStickLeft, i)));
    }
  }
  // In mode 2 a deflected right stick replaces all four left levels, not only the deflected
  // direction. The right levels are still recorded as well.
  if (mode2 && std::ranges::any_of(right_levels, [](std::uint32_t l) { return l != 0; }))
    left_levels = right_levels;
  for (std::size_t i = 0; i < 4; ++i) port.raw_right_levels |= right_levels[i] << (2 * i);

  for (std::size_t i = 0; i < 4; ++i) {
    const bool dpad = direction_pressed(slot(status, offset(PadButton::kLeft, i)));
    // A stick level wins over the d-pad, which counts as full level 3. With the stick centred and
    // direction 1 of the d-pad down, the word gains 3 << 2 = 0x0C, and bit 29 separately records
    // that the d-pad was used.
    const std::uint32_t l = left_levels[i] != 0 ? left_levels[i] : (dpad ? 3U : 0U);
    word |= l << (2 * i);
    if (dpad) word |= 1U << (28 + i);
  }
  constexpr std::array<std::pair<PadButton, int>, 8> kButtons = {{{PadButton::kL1, 20},
                                                                  {PadButton::kL2, 21},
                                                                  {PadButton::kR1, 22},
                                                                  {PadButton::kR2, 23},
                                                                  {PadButton::kCircle, 24},
                                                                  {PadButton::kCross, 25},
                                                                  {PadButton::kSquare, 26},
                                                                  {PadButton::kTriangle, 27}}};
  for (const auto& [button, bit] : kButtons) {
    if (button_pressed(slot(status, button))) word |= 1U << bit;
  }
  // ORed rather than assigned, so a short press seen by one of several reads survives until
  // update_button_words takes the word.
  port.raw |= word;
}

}  // namespace

// The range check comes before the cast, as the result is used to index the slots.
std::optional<PadButton> pad_button(std::uint32_t n) {
  if (n >= kPadButtons) return std::nullopt;
  return static_cast<PadButton>(n);
}

// Flag 1 alone makes the slot present and digital. That is why a value of 1 is enough here; an
// analog slot would need 6.
void press_button(PadStatus& status, PadButton button) {
  status.slots[static_cast<std::size_t>(button)] = PadSlot{.flags = 1, .value = 1};
}

// Turns four half-axes into an angle and a magnitude. The larger of two opposed values wins, with
// left and down positive, so down alone gives an angle of 0 and left alone about pi/2. Each step
// can fail, and the first failure is returned. The magnitude is not clamped: two full axes give
// about 1.41.
std::expected<StickVector, UnsupportedNumericDomain> analog_direction(std::uint32_t left,
                                                                      std::uint32_t right,
                                                                      std::uint32_t up,
                                                                      std::uint32_t down) {
  const float y0 = right < left ? static_cast<float>(left) : -static_cast<float>(right);
  const float x0 = up < down ? static_cast<float>(down) : -static_cast<float>(up);
  const ps2fpu::Result y = ps2fpu::mul(y0, kStickScale);
  if (!y) return std::unexpected(y.error());
  const ps2fpu::Result x = ps2fpu::mul(x0, kStickScale);
  if (!x) return std::unexpected(x.error());
  const libm::Result angle = libm::atan2f(*y, *x);
  if (!angle) return std::unexpected(angle.error());
  const ps2fpu::Result xx = ps2fpu::mul(*x, *x);
  if (!xx) return std::unexpected(xx.error());
  const ps2fpu::Result yy = ps2fpu::mul(*y, *y);
  if (!yy) return std::unexpected(yy.error());
  const ps2fpu::Result sum = ps2fpu::add(*xx, *yy);
  if (!sum) return std::unexpected(sum.error());
  // Keeps a negative number out of the square root, which would yield NaN.
  if (*sum < 0.0F) return std::unexpected(UnsupportedNumericDomain{});
  return StickVector{*angle, std::sqrt(*sum)};
}

StepError read_input(PadState& pads, std::span<const PadStatus, kPorts> input) {
  for (std::size_t p = 0; p < kPorts; ++p) {
    const PadStatus& status = input[p];
    PortWords& port = pads.ports[p];
    if (status.connected == 0) {
      // The binding survives a short disconnection: the count first has to reach kReleaseReads,
      // and only the read after that releases the port.
      if (port.disconnect_count >= kReleaseReads) {
        release_port(pads, p);
      } else {
        ++port.disconnect_count;
      }
      continue;
    }
    // Runs before the vectors because it may bind the port, which uses_mode2 below depends on.
    read_port(pads, p, status);
    StickVector left;
    StickVector right;
    if (status.vectors_valid == 1) {
      auto l = stick(status, PadButton::kLeftStickLeft);
      if (!l) return errors::numeric_domain();
      auto r = stick(status, PadButton::kRightStickLeft);
      if (!r) return errors::numeric_domain();
      // The vector counterpart of the level swap in read_port: in mode 2 any right-stick
      // deflection stands in for the left stick.
      if (uses_mode2(pads, p) && r->magnitude != 0.0F) l = r;
      left = *l;
      right = *r;
    }
    port.left_angle = left.angle;
    port.left_magnitude = left.magnitude;
    port.right_angle = right.angle;
    port.right_magnitude = right.magnitude;
  }
  // Set only after every port has been handled; a numeric error returns earlier and does not mark
  // the input as fresh.
  pads.input_fresh = true;
  return std::nullopt;
}

void update_button_words(PadState& pads, const Controls& controls, std::int32_t vb) {
  // Without a completed read since the last update, the words and repeat timers all stay as they
  // are.
  if (!pads.input_fresh) return;
  pads.input_fresh = false;
  pads.any_newly_pressed = 0;
  pads.any_held = 0;
  pads.any_pressed_or_repeat = 0;
  for (PortWords& port : pads.ports) {
    // All ports are shifted before the player loop, because that loop rewrites current in place.
    // previous must take the old word before raw replaces it, or no edge could be found.
    port.previous = port.current;
    port.current = port.raw;
    port.current_right_levels = port.raw_right_levels;
  }
  for (std::size_t n = 0; n < 4; ++n) {
    const std::int32_t bound = pads.player_port[n];
    // A player without a port falls back on the port of the same index, so unbound player 2 works
    // on port 2.
    PortWords& port = pads.ports[bound >= 0 ? static_cast<std::size_t>(bound) : n];
    if (port.current == 0) {
      port.newly_pressed = 0;
      port.pressed_or_repeat = 0;
      continue;
    }
    const std::uint32_t word =
        remapped(port.current, controls, pads.records[n].i32_at(pad_word::kControlMode));
    // The remapped word is stored back because the next update compares against it as previous;
    // keeping the unmapped word would make remapped bits look new on each update.
    port.current = word;
    port.newly_pressed = newly_pressed(word, port.previous);
    port.pressed_or_repeat = port.newly_pressed;
    // An unchanged word adds vb to the timer, and the whole word is reissued when the delay is
    // reached. The delay is subtracted rather than the timer zeroed, so the surplus carries over:
    // with a delay of 20, a timer of 18 and vb of 3 it fires at 21 and leaves 1.
    if (word == port.previous) {
      port.repeat_timer = wrapping_add(port.repeat_timer, vb);
      const std::uint32_t delay =
          controls.repeat_delays[static_cast<std::size_t>(port.repeat_index)];
      if (static_cast<std::uint32_t>(port.repeat_timer) >= delay) {
        port.repeat_timer =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(port.repeat_timer) - delay);
        port.pressed_or_repeat = word;
        advance_repeat(port.repeat_index, controls);
      }
    } else {
      port.repeat_timer = 0;
      port.repeat_index = 0;
    }
  }
  for (std::size_t k = 0; k < pads.menus.size(); ++k) {
    MenuWords& menu = pads.menus[k];
    const std::uint32_t current = pads.ports[4 * k].current;
    menu.current = current;
    pads.special_input[k] = current;
    // Unlike the port words, this is a plain bitwise edge over the direction levels too: a level
    // going from 1 to 3 reports bit value 2 as new.
    menu.newly_pressed = current & ~menu.previous;
    menu.pressed_or_repeat = menu.newly_pressed;
    if (current != 0 && current == menu.previous) {
      menu.repeat_timer = wrapping_add(menu.repeat_timer, vb);
      const auto delay = static_cast<std::int32_t>(
          controls.repeat_delays[static_cast<std::size_t>(menu.repeat_index)]);
      if (wrapping_sub(menu.repeat_timer, delay) >= 0) {
        menu.repeat_timer = wrapping_sub(menu.repeat_timer, delay);
        menu.pressed_or_repeat = current;
        advance_repeat(menu.repeat_index, controls);
      }
    } else {
      menu.repeat_timer = 0;
      menu.repeat_index = 0;
    }
    menu.previous = current;
    pads.any_newly_pressed |= menu.newly_pressed;
    pads.any_held |= current;
    pads.any_pressed_or_repeat |= menu.pressed_or_repeat;
  }
  // Comes last, once the raw words have been copied, so that the next reads collect from zero.
  for (PortWords& port : pads.ports) {
    port.raw = 0;
    port.raw_right_levels = 0;
  }
}

void assign_pad(PadState& pads, std::size_t player, std::size_t port) {
  ZEF_ASSERT(player < 4 && port < kPorts, "assign_pad: bad player or port");
  pads.player_port[player] = static_cast<std::int32_t>(port);
  pads.port_player[port] = static_cast<std::int32_t>(player);
  pads.free_players &= ~(1U << player);
  // Gives the newly bound port its full number of disconnected reads before it is released.
  pads.ports[port].disconnect_count = 0;
}

// Returns the port the player had, or a negative number if none. Unlike release_port it leaves
// free_players alone, so a Start press cannot claim this number as a result of the call. The
// pressed words are zeroed so that the port reports no press after the unbinding.
std::int32_t unbind_player(PadState& pads, std::size_t player) {
  ZEF_ASSERT(player < 4, "unbind_player: bad player");
  const std::int32_t port = pads.player_port[player];
  if (port >= 0) {
    PortWords& words = pads.ports[static_cast<std::size_t>(port)];
    words.newly_pressed = 0;
    words.pressed_or_repeat = 0;
    pads.port_player[static_cast<std::size_t>(port)] = -1;
  }
  pads.player_port[player] = -1;
  return port;
}

void reset_player_pad(PadState& pads, std::size_t player, std::int32_t hold) {
  ZEF_ASSERT(player < 4, "reset_player_pad: bad player");
  PadRecord& record = pads.records[player];
  record.set_i32(pad_word::kHold, hold);
  // Starts at word 1, so word 0 is not touched by this loop.
  for (std::size_t w = 1; w <= 10; ++w) record.set_u32(4 * w, 0);
}

// Looks at all ports, bound or not; the count must exceed kLongPressReads, so reaching it exactly
// is not enough.
bool any_long_press(const PadState& pads) {
  return std::ranges::any_of(
      pads.ports, [](const PortWords& p) { return p.both_held_count > kLongPressReads; });
}

}  // namespace zef::core::pad
