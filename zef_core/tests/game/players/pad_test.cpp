/*
 * Checks the bulk operations on pad state: creating it, clearing it and resetting it with a hold
 * count. The clear and reset tests start from busy_pads, where records, ports and menus carry
 * different non-zero values, so a word wrongly cleared, kept or copied is visible. The two
 * operations overlap on record words 1 to 10 but differ in what they do to word 0, the menus and
 * the ports.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "zef/core/game/players/players.hpp"

namespace zef::core {
namespace {

// Records are addressed in bytes; this takes a word number, so word 12 is byte 48.
std::int32_t word(const PadRecord& r, std::size_t w) {
  return r.i32_at(4 * w);
}

// A pad state whose every pad word and port word is set.
PadState busy_pads() {
  PadState pads = pad::new_pad_state();
  for (PadRecord& r : pads.records) {
    // The value encodes the word's own number, so word 11 must still read 111 after an operation
    // that keeps it.
    for (std::size_t w = 0; w < 15; ++w) r.set_i32(4 * w, 100 + static_cast<std::int32_t>(w));
  }
  for (PortWords& p : pads.ports) {
    p.current = p.current_right_levels = p.newly_pressed = p.pressed_or_repeat = 7;
    p.raw = 7;
  }
  for (MenuWords& m : pads.menus) {
    m.current = m.previous = m.newly_pressed = m.pressed_or_repeat = 5;
    m.repeat_timer = m.repeat_index = 3;
  }
  pads.special_input.fill(9);
  pads.any_newly_pressed = pads.any_held = pads.any_pressed_or_repeat = 1;
  return pads;
}

TEST(Pads, NewStateHasInitialisedRecordsAndNoBindings) {
  const PadState pads = pad::new_pad_state();
  for (const PadRecord& r : pads.records) {
    for (std::size_t w = 0; w <= 11; ++w) EXPECT_EQ(word(r, w), 0) << w;
    EXPECT_EQ(word(r, 12), 2);
    EXPECT_EQ(word(r, 13), 1);
    EXPECT_EQ(word(r, 14), 1);
  }
  for (std::int32_t port : pads.player_port) EXPECT_EQ(port, -1);
  for (std::int32_t player : pads.port_player) EXPECT_EQ(player, -1);
  EXPECT_EQ(pads.free_players, 0U);
}

TEST(Pads, ClearZeroesWordsZeroToTenAndTheMenuRepeat) {
  PadState pads = busy_pads();
  pad::clear_pads(pads);
  for (const PadRecord& r : pads.records) {
    for (std::size_t w = 0; w <= 10; ++w) EXPECT_EQ(word(r, w), 0) << w;
    // Words 11 to 14 survive a clear; a new state gives the last three of them non-zero values.
    for (std::size_t w = 11; w < 15; ++w) EXPECT_EQ(word(r, w), 100 + static_cast<int>(w)) << w;
  }
  for (const MenuWords& m : pads.menus) {
    EXPECT_EQ(m.previous, 0U);
    EXPECT_EQ(m.repeat_timer, 0);
    EXPECT_EQ(m.repeat_index, 0);
    EXPECT_EQ(m.current, 5U);  // kept
  }
  EXPECT_EQ(pads.ports[3].current, 7U);  // ports are not touched
}

TEST(Pads, ResetHoldsTheRecordsAndClearsThePadEvents) {
  // word0 is the size of hold, and its sign decides whether port events are dropped as well. A
  // hold of 4 gives word 0 the value 4 and leaves the ports at 7, while -2 gives 2 and zeroes four
  // port words. Zero counts as not negative. The smallest 32-bit value has no positive counterpart
  // and stays itself.
  struct Case {
    std::int32_t hold;
    std::int32_t word0;
    bool ports_cleared;
  };
  const Case cases[] = {
      {4, 4, false},
      {0, 0, false},
      {-2, 2, true},
      // The console negation wraps.
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(), true},
  };
  for (const Case& c : cases) {
    PadState pads = busy_pads();
    pad::reset_pads(pads, c.hold);
    for (const PadRecord& r : pads.records) {
      EXPECT_EQ(word(r, 0), c.word0) << c.hold;
      for (std::size_t w = 1; w <= 10; ++w) EXPECT_EQ(word(r, w), 0) << w;
      EXPECT_EQ(word(r, 11), 111);
    }
    for (const PortWords& p : pads.ports) {
      const std::uint32_t left = c.ports_cleared ? 0U : 7U;
      EXPECT_EQ(p.current, left) << c.hold;
      EXPECT_EQ(p.current_right_levels, left);
      EXPECT_EQ(p.newly_pressed, left);
      EXPECT_EQ(p.pressed_or_repeat, left);
      // The raw word outlives even a negative hold; only the words derived from it are dropped.
      EXPECT_EQ(p.raw, 7U);
    }
    // From here on the outcome does not depend on the sign of hold. The menus lose their events
    // but keep previous, the opposite of clear_pads, which zeroes previous.
    for (std::uint32_t s : pads.special_input) EXPECT_EQ(s, 0U);
    for (const MenuWords& m : pads.menus) {
      EXPECT_EQ(m.newly_pressed, 0U);
      EXPECT_EQ(m.pressed_or_repeat, 0U);
      EXPECT_EQ(m.previous, 5U);
    }
    EXPECT_EQ(pads.any_newly_pressed | pads.any_held | pads.any_pressed_or_repeat, 0U);
  }
}

TEST(Pads, NewBlockHoldsTwentyFiveAndFourEmptyEntries) {
  const PadBlock block = pad::new_pad_block();
  // Empty is marked by -1 in word2, so a block filled with zeros would not count as empty.
  const PadBlockEntry empty{.word0 = 0, .word1 = 0, .word2 = -1};
  for (const PadBlockEntry& e : block.table) EXPECT_EQ(e, empty);
  for (const PadBlockEntry& e : block.players) EXPECT_EQ(e, empty);
}

}  // namespace
}  // namespace zef::core
