/*
 * Builds and clears the pad records, menu words and port words that share one PadState.
 * Initialisation zeroes words 0 to 11 of a record and then writes the non-zero defaults, while the
 * later clears stop at word 10, so word 11 outlives them. Only initialisation resets the
 * special-move progress.
 */
#include "zef/base/numeric.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::core::pad {

namespace {

// Words 0 to `last` of a pad record become 0.
void clear_words(PadRecord& record, std::size_t last) {
  for (std::size_t w = 0; w <= last; ++w) record.set_u32(4 * w, 0);
}

}  // namespace

PadState new_pad_state() {
  PadState pads;
  init_pad_records(pads);
  return pads;
}

void init_pad_records(PadState& pads) {
  for (PadRecord& record : pads.records) {
    clear_words(record, 11);
    record.set_i32(pad_word::kVibration, 2);
    record.set_i32(pad_word::kFaceForward, 1);
    record.set_i32(pad_word::kSetting14, 1);
  }
  for (auto& player : pads.specials) player.fill(SpecialMoveState{});
  for (MenuWords& menu : pads.menus) {
    menu.repeat_timer = 0;
    menu.repeat_index = 0;
  }
}

void clear_pads(PadState& pads) {
  for (PadRecord& record : pads.records) clear_words(record, 10);
  for (MenuWords& menu : pads.menus) {
    menu.previous = 0;
    menu.repeat_timer = 0;
    menu.repeat_index = 0;
  }
}

void reset_pads(PadState& pads, std::int32_t hold) {
  // A hold of -5 also wipes these port words and is then stored as 5; a hold of 5 leaves them
  // alone.
  if (hold < 0) {
    for (PortWords& port : pads.ports) {
      port.current = 0;
      port.current_right_levels = 0;
      port.newly_pressed = 0;
      port.pressed_or_repeat = 0;
    }
    hold = wrapping_neg(hold);
  }
  for (PadRecord& record : pads.records) {
    clear_words(record, 10);
    // Written after the clear so that the clear cannot wipe it.
    record.set_i32(pad_word::kHold, hold);
  }
  pads.special_input.fill(0);
  for (MenuWords& menu : pads.menus) {
    menu.newly_pressed = 0;
    menu.pressed_or_repeat = 0;
  }
  pads.any_newly_pressed = 0;
  pads.any_held = 0;
  pads.any_pressed_or_repeat = 0;
}

PadBlock new_pad_block() {
  return PadBlock{};
}

}  // namespace zef::core::pad
