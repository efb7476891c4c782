/*
 * Drives the pad input chain with hand-built port states. read_input turns one PadStatus per port
 * into raw words, stick values and port-to-player bindings inside a PadState; update_pads then
 * turns those into the player records. tick runs the two in that order, while some tests set port
 * values or call check_specials directly to isolate the second half. Timed behaviour counts calls,
 * not clock time, so a loop count in a test is a duration. A new PadState binds no player to a
 * port, so tests that need a bound player call assign_pad first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>
#include <vector>

#include "zef/core/game/players/pad.hpp"
#include "zef/core/math/libm.hpp"

namespace zef::core::pad {
namespace {

using Input = std::array<PadStatus, kPorts>;

constexpr std::uint32_t kCrossBit = 1U << 25;

// Sets only the connected flag and the given buttons. Tests of analog input must set levels_valid,
// and vectors_valid where stick angles matter, on top of this.
PadStatus connected(std::initializer_list<PadButton> pressed = {}) {
  PadStatus status{.connected = 1};
  for (PadButton b : pressed) press_button(status, b);
  return status;
}

Input all_connected() {
  Input input;
  input.fill(connected());
  return input;
}

// Writes one move in the layout check_specials reads: little-endian words, the code at byte 0 and
// 12-byte steps from byte 8, so step 1 lies at bytes 20, 24 and 28. Bytes 4 to 7 are left alone. A
// step holds an input mask, a minimum and a maximum number of frames. Steps beyond those passed
// keep their old content, and nothing checks that the steps fit in kSpecialMoveBytes.
void put_special(Controls& controls, std::size_t move, std::int32_t code,
                 std::initializer_list<std::array<std::uint32_t, 3>> steps) {
  const std::size_t base = kSpecialMoveBytes * move;
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
      controls.special_moves[base + at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, static_cast<std::uint32_t>(code));
  std::size_t s = 0;
  for (const auto& step : steps) {
    put(8 + 12 * s, step[0]);
    put(12 + 12 * s, step[1]);
    put(16 + 12 * s, step[2]);
    ++s;
  }
}

// Moves that never advance past their first step.
Controls quiet_controls() {
  Controls controls;
  // The first step of these moves asks for 0x7FFF'FFFF frames of input, which no test comes near,
  // so a test sees only the moves it writes over them.
  for (std::size_t j = 0; j < kSpecialMoves; ++j)
    put_special(controls, j, 0, {{0x8000, 0x7FFF'FFFF, 0}});
  controls.repeat_delays.fill(5);
  controls.direction_index.fill(3);
  return controls;
}

// One read and one update per row.
StepError tick(PadState& pads, const Controls& controls, const Input& input, bool clear = false) {
  if (StepError e = read_input(pads, input)) return e;
  return update_pads(pads, controls, clear, 1);
}

// Valid numbers run from 0 to 21. The largest 32-bit value guards against a check that would treat
// it as -1 and let it through.
TEST(PadInput, ButtonNumbersAreChecked) {
  EXPECT_EQ(pad_button(0), PadButton::kLeft);
  EXPECT_EQ(pad_button(21), PadButton::kSelect);
  EXPECT_EQ(pad_button(22), std::nullopt);
  EXPECT_EQ(pad_button(0xFFFF'FFFFU), std::nullopt);
}

TEST(PadInput, LongDisconnectionReleasesThePlayerAndStartRebindsIt) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 2);
  Input input = all_connected();
  input[2].connected = 0;
  // Sixty disconnected reads in a row still keep the binding; the 61st, after the loop, drops it.
  for (int read = 1; read <= 60; ++read) ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_EQ(pads.player_port[0], 2);
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  // A release has to undo both directions of the binding, player to port and port to player, or
  // the next assignment would find a stale half.
  EXPECT_EQ(pads.player_port[0], -1);
  EXPECT_EQ(pads.port_player[2], -1);
  EXPECT_EQ(pads.free_players, 1U);

  // Start on the reconnected port binds the player again, without clearing the counter.
  input[2] = connected({PadButton::kStart});
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_EQ(pads.player_port[0], 2);
  EXPECT_EQ(pads.free_players, 0U);
  // The earlier reads still count, so a single disconnected read is now past the limit and
  // releases the player at once, where the first release took 61.
  input[2].connected = 0;
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_EQ(pads.player_port[0], -1);

  // Start on another unbound port takes the free player.
  input[5] = connected({PadButton::kStart});
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_EQ(pads.player_port[0], 5);
  EXPECT_EQ(pads.port_player[5], 0);
}

// The press must be reported exactly once, even when the update nearest to it shows nothing. The
// first tick updates with clear set and reports no new press; the second, with cross still down,
// reports it; the third reports none, while kCurrent goes on showing the held button.
TEST(PadInput, TwoReadsBeforeAnUpdateGiveOneNewPress) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 0);
  const Controls controls = quiet_controls();
  Input input = all_connected();
  input[0] = connected({PadButton::kCross});
  ASSERT_EQ(tick(pads, controls, input, true), std::nullopt);
  EXPECT_EQ(pads.records[0].u32_at(pad_word::kNewlyPressed), 0U);
  ASSERT_EQ(tick(pads, controls, input), std::nullopt);
  EXPECT_EQ(pads.records[0].u32_at(pad_word::kNewlyPressed), kCrossBit);
  ASSERT_EQ(tick(pads, controls, input), std::nullopt);
  EXPECT_EQ(pads.records[0].u32_at(pad_word::kNewlyPressed), 0U);
  EXPECT_EQ(pads.records[0].u32_at(pad_word::kCurrent), kCrossBit);
}

// Bits 2 and 3 of the raw word hold the level for right. At 0x60 the stick is too weak to count
// and the pressed direction button gives 3. From 0x61 the stick decides, even when that lowers the
// level: 0x61 and 0x70 give 1, 0x71 and 0x75 give 2, 0x81 gives 3.
TEST(PadInput, AnalogStickLevelOverridesTheDirectionPad) {
  struct Case {
    std::uint8_t value;
    std::uint32_t level;
  };
  for (const Case c :
       {Case{0x60, 3}, Case{0x61, 1}, Case{0x70, 1}, Case{0x71, 2}, Case{0x75, 2}, Case{0x81, 3}}) {
    PadState pads = new_pad_state();
    Input input = all_connected();
    input[1] = connected({PadButton::kRight});
    input[1].levels_valid = 1;
    input[1].slots[static_cast<std::size_t>(PadButton::kLeftStickRight)] = {.flags = 3,
                                                                            .value = c.value};
    ASSERT_EQ(read_input(pads, input), std::nullopt);
    EXPECT_EQ((pads.ports[1].raw >> 2) & 3U, c.level) << int(c.value);
    // Only the level follows the stick; bit 29 stays set for all of the values tried.
    EXPECT_NE(pads.ports[1].raw & (1U << 29), 0U);
  }
}

// The combination must be held for more than 120 reads: the 121st turns the long press on. Port 3
// has no player bound to it, so the check does not depend on bindings. Letting go of Select ends
// it on the next read.
TEST(PadInput, LongPressOfStartAndSelect) {
  PadState pads = new_pad_state();
  Input input = all_connected();
  input[3] = connected({PadButton::kStart, PadButton::kSelect});
  for (int read = 1; read <= 120; ++read) ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_FALSE(any_long_press(pads));
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_TRUE(any_long_press(pads));
  input[3] = connected({PadButton::kStart});
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_FALSE(any_long_press(pads));
}

// In control mode 2 the right stick also feeds the left stick's outputs. Full left therefore shows
// up in the low two bits of raw, in raw_right_levels, and in both magnitudes.
TEST(PadInput, ModeTwoMovesWithTheRightStick) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 0);
  pads.records[0].set_i32(pad_word::kControlMode, 2);
  Input input = all_connected();
  input[0].levels_valid = 1;
  input[0].vectors_valid = 1;
  input[0].slots[static_cast<std::size_t>(PadButton::kRightStickLeft)] = {.flags = 3,
                                                                          .value = 0xFF};
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_EQ(pads.ports[0].raw & 3U, 3U);
  EXPECT_EQ(pads.ports[0].raw_right_levels, 3U);
  // The expected angle comes from the same libm function, so an exact comparison holds. The
  // negative zero is kept because atan2 looks at its sign.
  EXPECT_EQ(pads.ports[0].left_angle, libm::atan2f(1.0F, -0.0F).value());
  EXPECT_EQ(pads.ports[0].left_magnitude, pads.ports[0].right_magnitude);
  EXPECT_GT(pads.ports[0].left_magnitude, 0.99F);

  // Mode 0: the left stick stays idle.
  pads.records[0].set_i32(pad_word::kControlMode, 0);
  // The mode is taken from the player's record on each read, so the same input gives a different
  // result without a new binding.
  ASSERT_EQ(read_input(pads, input), std::nullopt);
  EXPECT_EQ(pads.ports[0].left_magnitude, 0.0F);
}

// The first two arguments pull in opposite directions, and so do the last two. Angle 0 belongs to
// the fourth argument and the first gives a positive quarter turn. The half turn is compared by
// absolute value because it may come out as plus or minus pi, depending on the sign of a zero.
TEST(PadInput, StickDirections) {
  EXPECT_EQ(analog_direction(0, 0, 0, 255)->angle, 0.0F);
  EXPECT_NEAR(analog_direction(255, 0, 0, 0)->angle, std::numbers::pi_v<float> / 2, 1e-6);
  EXPECT_NEAR(std::abs(analog_direction(0, 0, 255, 0)->angle), std::numbers::pi_v<float>, 1e-6);
  EXPECT_NEAR(analog_direction(0, 255, 0, 0)->angle, -std::numbers::pi_v<float> / 2, 1e-6);
}

// remap holds eight entries per group, and a satisfied group n sets bit 8 + n: group 0 gives 0x100
// and group 9 gives 0x20000. Group 9 lists group 0's virtual bit as if it were a button, so cross
// alone sets only 0x100, while cross with L1 sets both.
TEST(PadInput, RemapGroupsSetVirtualButtons) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 0);
  Controls controls = quiet_controls();
  controls.remap[0] = kCrossBit;         // group 0, mode 0: any cross
  controls.remap[8 * 9 + 0] = 0x100;     // group 9 sees group 0's bit
  controls.remap[8 * 9 + 1] = 1U << 20;  // and requires L1
  Input input = all_connected();
  input[0] = connected({PadButton::kCross});
  ASSERT_EQ(tick(pads, controls, input), std::nullopt);
  EXPECT_EQ(pads.records[0].u32_at(pad_word::kCurrent), kCrossBit | 0x100U);
  input[0] = connected({PadButton::kCross, PadButton::kL1});
  ASSERT_EQ(tick(pads, controls, input), std::nullopt);
  EXPECT_EQ(pads.records[0].u32_at(pad_word::kCurrent), kCrossBit | (1U << 20) | 0x100U | 0x20000U);
}

TEST(PadInput, HeldWordRepeatsAfterTheDelays) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 0);
  Controls controls = quiet_controls();
  // The nines must never be used. If the progression ran on past the 0 entry, the next gap would
  // be 9 ticks instead of 2 and the string would show it.
  controls.repeat_delays = {3, 2, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  Input input = all_connected();
  input[0] = connected({PadButton::kCross});
  std::string repeats;
  for (int t = 0; t < 10; ++t) {
    ASSERT_EQ(tick(pads, controls, input), std::nullopt);
    repeats += pads.records[0].u32_at(pad_word::kPressedOrRepeat) != 0 ? 'x' : '.';
  }
  // Pressed, repeat after 3, then every 2 (the 0 entry stops the progression).
  EXPECT_EQ(repeats, "x..x.x.x.x");
}

// The hold count of 3 is used up by updates. Cross is down from the first tick, yet kCurrent stays
// 0 for three ticks and shows the button on the fourth.
TEST(PadRecords, HoldCountBlanksThreeTicks) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 0);
  reset_player_pad(pads, 0, 3);
  const Controls controls = quiet_controls();
  Input input = all_connected();
  input[0] = connected({PadButton::kCross});
  std::vector<std::uint32_t> seen;
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(tick(pads, controls, input), std::nullopt);
    seen.push_back(pads.records[0].u32_at(pad_word::kCurrent));
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 0, 0, kCrossBit}));
}

// The limit lies between 0.33 and 0.34. Below it, movement comes from the tables: angle 0.5 and
// magnitude 0.25. Above it, the stick's own angle and magnitude pass through. Entry 24 is 8 * 3,
// where 3 is the direction index that quiet_controls fills in.
TEST(PadRecords, StickAboveThresholdDrivesMovement) {
  Controls controls = quiet_controls();
  controls.angle_table[24] = 0.5F;
  controls.magnitude_table[24] = 0.25F;
  struct Case {
    float magnitude;
    float angle;
    float moved;
  };
  for (const Case c : {Case{0.33F, 0.5F, 0.25F}, Case{0.34F, 1.0F, 0.34F}}) {
    PadState pads = new_pad_state();
    assign_pad(pads, 0, 0);
    // The port values are set by hand and read_input is not called, since a read would compute
    // them again from the pad.
    pads.ports[0].left_angle = 1.0F;
    pads.ports[0].left_magnitude = c.magnitude;
    ASSERT_EQ(update_pads(pads, controls, false, 1), std::nullopt);
    EXPECT_EQ(pads.records[0].f32_at(pad_word::kMoveAngle), c.angle);
    EXPECT_EQ(pads.records[0].f32_at(pad_word::kMoveMagnitude), c.moved);
  }
}

TEST(PadRecords, ModeThreeWithoutRightStickKeepsTheAngle) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 0);
  pads.records[0].set_i32(pad_word::kControlMode, 3);
  pads.ports[0].right_angle = 2.0F;
  pads.ports[0].right_magnitude = 0.8F;
  const Controls controls = quiet_controls();
  ASSERT_EQ(update_pads(pads, controls, false, 1), std::nullopt);
  EXPECT_EQ(pads.records[0].f32_at(pad_word::kAngle2), 2.0F);
  // Letting go of the stick zeroes the magnitude but does not turn the angle back to 0.
  pads.ports[0].right_magnitude = 0.0F;
  ASSERT_EQ(update_pads(pads, controls, false, 1), std::nullopt);
  EXPECT_EQ(pads.records[0].f32_at(pad_word::kAngle2), 2.0F);
  EXPECT_EQ(pads.records[0].f32_at(pad_word::kMagnitude2), 0.0F);
}

TEST(PadRecords, SpecialMoveResultThenPause) {
  PadState pads = new_pad_state();
  assign_pad(pads, 0, 0);
  Controls controls = quiet_controls();
  // A single step that completes on the tick where cross is seen, so code 7 is reported at once.
  put_special(controls, 0, 7, {{kCrossBit, 0, 0xFFFF'FFFFU}});
  Input input = all_connected();
  input[0] = connected({PadButton::kCross});
  std::vector<std::array<std::int32_t, 3>> rows;
  for (int t = 0; t < 12; ++t) {
    ASSERT_EQ(tick(pads, controls, input), std::nullopt);
    const PadRecord& r = pads.records[0];
    rows.push_back({r.i32_at(pad_word::kSpecialPause), r.i32_at(pad_word::kSpecialResult),
                    r.i32_at(pad_word::kLastSpecial)});
  }
  // Each row is pause, result and last code. The result lasts one tick and starts a pause of 10,
  // which counts down to 0 at t = 10. Cross is still held, so the move fires again at t = 11
  // without a release.
  EXPECT_EQ(rows[0], (std::array<std::int32_t, 3>{10, 7, 7}));
  for (int t = 1; t <= 10; ++t)
    EXPECT_EQ(rows[t], (std::array<std::int32_t, 3>{10 - t, 0, 7})) << t;
  EXPECT_EQ(rows[11], (std::array<std::int32_t, 3>{10, 7, 7}));
}

TEST(PadRecords, SequenceStepsAndTheirTimes) {
  Controls controls = quiet_controls();
  // Down (level 3) for at least 2 frames, then cross within 3 frames, then done.
  put_special(controls, 1, 5, {{0xC0, 2, 0}, {kCrossBit, 0, 3}, {0xFFF, 0, 0}});
  std::array<SpecialMoveState, kSpecialMoves> states{};
  // States start afresh for each sequence, so progress made in one cannot help the next. An error
  // from check_specials throws in value() and fails the test.
  auto run = [&](std::initializer_list<std::uint32_t> inputs) {
    states = {};
    std::vector<std::int32_t> results;
    for (std::uint32_t in : inputs) results.push_back(check_specials(controls, states, in).value());
    return results;
  };
  // The code arrives one frame after cross, when the final step is reached, not on the frame of
  // the cross itself.
  EXPECT_EQ(run({0xC0, 0xC0, kCrossBit, 0}), (std::vector<std::int32_t>{0, 0, 0, 5}));
  EXPECT_EQ(run({0xC0, kCrossBit, 0}), (std::vector<std::int32_t>{0, 0, 0}));  // left too early
  EXPECT_EQ(run({0xC0, 0xC0, kCrossBit, kCrossBit, kCrossBit, kCrossBit, 0}),
            (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 0}));  // stayed too long
}

TEST(PadRecords, SixteenUnfinishedStepsFail) {
  Controls controls = quiet_controls();
  // None of the sixteen steps ends the move. They have no minimum time, so one call runs through
  // steps 0 to 15 and reports 16, the first number past the end. Moves 0 and 1 stay quiet, so the
  // message names move 2.
  put_special(controls, 2, 1,
              {{1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0},
               {1, 0, 0}});
  std::array<SpecialMoveState, kSpecialMoves> states{};
  EXPECT_EQ(check_specials(controls, states, 2).error(), "CheckSpecials move 2 step 16");
  // After the error the move's state equals a fresh one, so no half-finished progress is left
  // behind.
  EXPECT_EQ(states[2], SpecialMoveState{});
}

TEST(PadRecords, UnboundPlayerStillChecksSpecials) {
  PadState pads = new_pad_state();
  Controls controls = quiet_controls();
  put_special(controls, 0, 0, {{0, 0, 0}, {0xFFF, 0, 0}});
  ASSERT_EQ(update_pads(pads, controls, false, 1), std::nullopt);
  // Player 2 has no port, yet one update has moved its state for move 0 on, because the first step
  // asks for no input and no time.
  EXPECT_EQ(pads.specials[2][0], (SpecialMoveState{0, 1}));
}

}  // namespace
}  // namespace zef::core::pad
