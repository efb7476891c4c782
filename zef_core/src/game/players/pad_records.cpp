/*
 * Fills the pad record of each of the four players and matches input against a table of
 * special-move sequences. update_pads first refreshes the port words, then for each player copies
 * or blanks the record, and finally runs check_specials unless a pause is counting down. The hold
 * and pause counters live in the record, and the progress of each sequence lives in
 * PadState::specials, so both carry over from one tick to the next.
 */
#include <algorithm>
#include <string>

#include "zef/base/fault.hpp"
#include "zef/core/game/players/controls.hpp"
#include "zef/core/game/players/pad.hpp"

namespace zef::core::pad {

namespace {

constexpr std::size_t kSpecialSteps = 16;
constexpr std::int32_t kSpecialPause = 10;
constexpr std::uint32_t kAnyOf = 0x8000;
constexpr std::uint32_t kNoneOf = 0x4000;
// Compared after only the kAnyOf bit has been removed from the mask.
constexpr std::uint32_t kEndOfSequence = 0xFFF;

// The angle and magnitude of a direction-level word from the 7 x 7 tables.
std::pair<float, float> level_direction(const Controls& controls, std::uint32_t word) {
  // Each four-bit half of the low byte, a pair of opposed levels, is mapped to an index. Indices 2
  // and 3 select cell 2 * 7 + 3 = 17, and the clamp to 48 keeps the lookup within the 49 cells.
  const std::size_t i = std::min<std::size_t>(
      48, controls.direction_index[(word >> 4) & 15] * 7 + controls.direction_index[word & 15]);
  return {controls.angle_table[i], controls.magnitude_table[i]};
}

void fill_record(PadRecord& record, const PortWords& port, const Controls& controls) {
  record.set_u32(pad_word::kCurrent, port.current);
  record.set_u32(pad_word::kNewlyPressed, port.newly_pressed);
  record.set_u32(pad_word::kPressedOrRepeat, port.pressed_or_repeat);
  // Below this deflection the levels decide, which is how the d-pad moves a player whose stick is
  // centred.
  if (port.left_magnitude > 0.33F) {
    record.set_f32(pad_word::kMoveAngle, port.left_angle);
    record.set_f32(pad_word::kMoveMagnitude, port.left_magnitude);
  } else {
    const auto [angle, magnitude] = level_direction(controls, port.current);
    record.set_f32(pad_word::kMoveAngle, angle);
    record.set_f32(pad_word::kMoveMagnitude, magnitude);
  }
  // The second direction is filled in mode 3 only; in other modes its words keep what they held.
  if (record.i32_at(pad_word::kControlMode) != 3) return;
  if (port.right_magnitude > 0.5F) {
    record.set_f32(pad_word::kAngle2, port.right_angle);
    record.set_f32(pad_word::kMagnitude2, port.right_magnitude);
  } else if (port.current_right_levels == 0) {
    // Only the magnitude is zeroed, so the last angle stays readable after the stick is let go.
    record.set_f32(pad_word::kMagnitude2, 0.0F);
  } else {
    const auto [angle, magnitude] = level_direction(controls, port.current_right_levels);
    record.set_f32(pad_word::kAngle2, angle);
    record.set_f32(pad_word::kMagnitude2, magnitude);
  }
}

std::string step_error(std::size_t move, std::int32_t step) {
  return "CheckSpecials move " + std::to_string(move) + " step " + std::to_string(step);
}

}  // namespace

// Advances all sequences by one tick of input and returns the code of the first that completes, or
// 0 for none. Moves are tried in table order, so an earlier one wins when two would complete
// together.
std::expected<std::int32_t, std::string> check_specials(
    const Controls& controls, std::span<SpecialMoveState, kSpecialMoves> states,
    std::uint32_t input) {
  const std::span<const std::uint8_t> table(controls.special_moves);
  ZEF_ASSERT(table.size() == kSpecialMoves * kSpecialMoveBytes,
             "special-move table of the wrong size");
  for (std::size_t j = 0; j < kSpecialMoves; ++j) {
    const std::span<const std::uint8_t> move =
        table.subspan(kSpecialMoveBytes * j, kSpecialMoveBytes);
    const auto code = static_cast<std::int32_t>(controls::word_at(move, 0));
    // A non-zero second word limits the move to the direction levels in bits 0 to 7, so buttons
    // held at the same time do not spoil it.
    const std::uint32_t in = controls::word_at(move, 1) != 0 ? input & 0xFFU : input;
    SpecialMoveState& state = states[j];
    bool completes = false;
    while (true) {
      if (state.step < 0 || static_cast<std::size_t>(state.step) >= kSpecialSteps) {
        const std::int32_t step = state.step;
        state = {};  // a bad step is not kept, so later ticks check again
        return std::unexpected(step_error(j, step));
      }
      // Two header words come first, then three per step, so step 15 takes words 47 to 49.
      const std::size_t at = 2 + 3 * static_cast<std::size_t>(state.step);
      const std::uint32_t mask = controls::word_at(move, at);
      const auto minimum = static_cast<std::int32_t>(controls::word_at(move, at + 1));
      const auto maximum = static_cast<std::int32_t>(controls::word_at(move, at + 2));
      const std::uint32_t m = mask & ~kAnyOf;
      if (m == kEndOfSequence) {
        completes = true;
        break;
      }
      // Exact equality always matches; the flags add looser tests. A mask of 0x8003 matches an
      // input of 0x1, since one shared bit is enough.
      const bool matched = in == m || ((mask & kAnyOf) != 0 && (m & in) != 0) ||
                           ((mask & kNoneOf) != 0 && (m & in) == 0);
      if (matched) {
        if (maximum == -1) {
          completes = true;
        } else {
          ++state.counter;
          // Holding a step too long loses the sequence. A maximum of 0 stands for 6, so the
          // seventh matching tick resets it.
          if (state.counter > (maximum == 0 ? 6 : maximum)) state = {};
        }
        break;
      }
      // The input no longer fits this step. If it was held for fewer ticks than the minimum the
      // sequence starts over; otherwise the loop tests the same input against the next step at
      // once, so no tick is lost between steps.
      if (state.counter < minimum) {
        state = {};
        break;
      }
      ++state.step;
      state.counter = 0;
    }
    if (!completes) continue;
    // Completing one move wipes the progress of all, so the same input cannot also finish another.
    // A move with code 0 does this too, but the search then goes on.
    std::ranges::fill(states, SpecialMoveState{});
    if (code != 0) return code;
  }
  return 0;
}

StepError update_pads(PadState& pads, const Controls& controls, bool clear,
                      std::int32_t increment) {
  // Returns before the port words are touched, so raw input already collected waits for the next
  // normal update.
  if (clear) {
    for (PadRecord& record : pads.records) {
      for (std::size_t w = 0; w <= 10; ++w) record.set_u32(4 * w, 0);
    }
    return std::nullopt;
  }
  update_button_words(pads, controls, increment);
  for (std::size_t n = 0; n < 4; ++n) {
    PadRecord& record = pads.records[n];
    const std::int32_t port = pads.player_port[n];
    const std::int32_t hold = record.i32_at(pad_word::kHold);
    if (port >= 0 && hold == 0) {
      fill_record(record, pads.ports[static_cast<std::size_t>(port)], controls);
    } else {
      // The hold counts down even for a player without a port. A hold of 3 blanks three updates,
      // and the fourth is filled from the port again.
      if (hold != 0) record.set_i32(pad_word::kHold, hold - 1);
      for (std::size_t w : {pad_word::kCurrent, pad_word::kNewlyPressed, pad_word::kPressedOrRepeat,
                            pad_word::kMoveAngle, pad_word::kMoveMagnitude, pad_word::kAngle2,
                            pad_word::kMagnitude2}) {
        record.set_u32(w, 0);
      }
    }
    const std::int32_t pause = record.i32_at(pad_word::kSpecialPause);
    // After a special move the result reads 0 and no sequence advances until the pause has run
    // out: a pause of 10 skips the next ten updates.
    if (pause > 0) {
      record.set_i32(pad_word::kSpecialResult, 0);
      record.set_i32(pad_word::kSpecialPause, pause - 1);
      continue;
    }
    const std::expected<std::int32_t, std::string> result =
        check_specials(controls, pads.specials[n], pads.special_input[n]);
    // A bad step ends the update here, so players after this one are not processed in this tick.
    if (!result) return result.error();
    record.set_i32(pad_word::kSpecialResult, *result);
    if (*result != 0) {
      record.set_i32(pad_word::kSpecialPause, kSpecialPause);
      record.set_i32(pad_word::kLastSpecial, *result);
    }
  }
  return std::nullopt;
}

}  // namespace zef::core::pad
