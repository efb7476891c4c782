/*
 * Covers how a player's motion code is requested and how it then changes. request_motion turns a
 * control request into kRequestedMotion, together with a turbo cost or a target angle.
 * decide_action combines that request with the current code, the combo, the presses and the target
 * range, and returns the next code with its mode and start frame. do_player_action carries the
 * choice out: it starts the clip, records the attack requests and sets the movement factors. The
 * tests write these fields directly, so each stage is checked without running the one before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/paction.hpp"
#include "zef/core/game/players/pmotion.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
namespace mf = motion_field;
namespace af = action_field;

// Codes run from 0 to 148, the highest one used in the tables below.
constexpr std::size_t kCodes = 149;

// Player 0 in play; motion code k plays sequence k, and every sequence has
// a looping clip of 30 frames.
Game action_game() {
  Game game = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
  PlayerRecord& p = game.players[0];
  // Each code has an eight-byte entry in the motion table, and its first word is the sequence to
  // play. Mapping code k to sequence k lets a test compare the two numbers directly.
  for (std::size_t k = 0; k < kCodes; ++k) {
    p.set_i32(pf::kMotionTable + 8 * k, static_cast<std::int32_t>(k));
  }
  // One clip per code, so that no sequence of the table lacks its timing; the failure test
  // shortens this list on purpose.
  game.player_state.anims[0].clips.assign(
      kCodes, SequenceWord{.frame_count = 30, .ticks_per_frame = 2, .looping = 1});
  game.globals.anim_time_scale = 1.0F;
  game.globals.atime = 5.0F;
  return game;
}

// The request is just one input. Swing 52 goes on with 54 although 17 is asked, while standing
// takes 39 at once. Each row with mode 2 moves to the requested code, but the reverse does not
// hold: 131 asked again stays 131 with mode 0.
TEST(PlayerAction, TheTransitionTableChoosesTheNextCodeModeAndStartFrame) {
  struct Row {
    const char* what;
    std::int32_t current;
    std::int32_t request;
    std::int32_t combo;
    // 0x200 is the attack press and 0x400 the second attack, which finishes a combo: with combo 1,
    // 2 or 3 the rows end in 35, 37 or 60.
    std::uint32_t presses;
    float time;
    // One bit for the distance to the target: 1 within reach, 4 within mid range, 8 out of reach.
    std::uint32_t range;  // target flags
    std::int32_t next;
    std::int32_t mode;
    // The clip time rounded to the nearest frame when a throw is taken over in the middle, so 3.4
    // gives 3 and 4.6 gives 5; the other rows start at 0.
    std::int32_t start;
  };
  // Copied from the rules by hand.
  const std::vector<Row> rows = {
      {"a swing 44 goes on with 46", 44, 0, 0, 0, 0, 8, 46, 0, 0},
      {"a swing 52 goes on with 54 whatever is asked", 52, 17, 0, 0x200, 0, 1, 54, 0, 0},
      {"combo 2 and a second-attack press finish with 37", 40, 32, 2, 0x400, 0, 1, 37, 0, 0},
      {"combo 1 finishes with 35", 62, 32, 1, 0x400, 0, 4, 35, 0, 0},
      {"combo 3 finishes with 60", 41, 0, 3, 0x400, 0, 1, 60, 0, 0},
      {"a press within mid range swings 63", 39, 0, 0, 0x200, 0, 4, 63, 0, 0},
      {"a press within reach from 40 swings 41", 40, 0, 0, 0x200, 0, 1, 41, 0, 0},
      {"no press ends the combo swing", 39, 0, 0, 0, 0, 1, 43, 0, 0},
      {"a throw request in swing 32 starts at the rounded time", 32, 91, 0, 0, 3.4F, 1, 91, 2, 3},
      {"swing 32 otherwise goes on with 33", 32, 0, 0, 0, 0, 1, 33, 0, 0},
      {"throw 91 taken on by 101 keeps its time", 91, 101, 0, 0, 4.6F, 1, 101, 2, 5},
      {"throw 91 asked again follows with 95", 91, 91, 0, 0, 0, 1, 95, 0, 0},
      {"a repeated walk 9 alternates to 10", 9, 9, 0, 0, 0, 1, 10, 0, 0},
      {"a repeated walk 13 from 15 alternates to 14", 15, 13, 0, 0, 0, 1, 14, 0, 0},
      {"run 17 asked again gives 18", 17, 17, 0, 0, 0, 1, 18, 0, 0},
      {"idle 1 ends into standing", 1, 0, 0, 0, 0, 1, 0, 1, 0},
      {"idle 2 ends into 3", 2, 0, 0, 0, 0, 1, 3, 1, 0},
      {"standing takes any request", 0, 39, 0, 0, 0, 1, 39, 2, 0},
      {"a request above 114 breaks a swing", 44, 116, 0, 0, 0, 1, 116, 2, 0},
      {"a partner move breaks a walk", 9, 88, 0, 0, 0, 1, 88, 2, 0},
      {"summon 115 taken on by 117", 115, 117, 0, 0, 0, 1, 117, 2, 0},
      {"a hit reaction repeated stays", 131, 131, 0, 0, 0, 1, 131, 0, 0},
      {"a hit reaction left goes to 132", 131, 0, 0, 0, 0, 1, 132, 1, 0},
      {"turbo 86 lets a reaction 148 in", 86, 148, 0, 0, 0, 1, 148, 2, 0},
      {"turbo 84 goes on with 85", 84, 0, 0, 0, 0, 1, 85, 0, 0},
      {"a strike 82 with a finisher press takes 84", 82, 0, 1, 0x400, 0, 1, 84, 0, 0},
      {"a strike 82 otherwise takes 83", 82, 0, 0, 0, 0, 1, 83, 0, 0},
      {"a low throw 79 asked again gives 80", 79, 79, 0, 0, 0, 1, 80, 0, 0},
      {"a throw 71 asked again gives 72", 71, 71, 0, 0, 0, 1, 72, 0, 0},
      {"a throw 72 asked 71 stays 71", 72, 71, 0, 0, 0, 1, 71, 0, 0},
  };
  for (const Row& r : rows) {
    // A new game for each row keeps the fields of one row from reaching the next.
    Game game = action_game();
    PlayerRecord& p = game.players[0];
    p.set_i32(pf::kMotion, r.current);
    p.set_i32(pf::kRequestedMotion, r.request);
    p.set_i32(af::kCombo, r.combo);
    p.set_u32(af::kPresses, r.presses);
    p.set_f32(pf::kChannelTime, r.time);
    p.set_u32(mf::kTargetFlags, r.range);
    const std::expected<paction::ActionChoice, std::string> c = paction::decide_action(game, 0);
    ASSERT_TRUE(c.has_value()) << r.what << ": " << c.error();
    EXPECT_EQ(c->next, r.next) << r.what;
    EXPECT_EQ(c->mode, r.mode) << r.what;
    EXPECT_EQ(c->start_frame, r.start) << r.what;
  }
}

// Both limits are strict: 1800 frames stay in code 0 and 1801 move to 1. The second counter leads
// to code 2, shown at 601. With bit 0x10 of aux_levels the limits drop to a tenth, so 181 gives
// code 1 and 61 on the second counter gives code 2.
TEST(PlayerAction, StandingIdleLongerThan1800FramesMovesToCode1) {
  struct Case {
    std::int16_t idle;
    std::int16_t idle2;
    std::uint32_t aux;
    std::int32_t next;
  };
  const std::vector<Case> cases = {
      {1801, 0, 0, 1}, {1800, 0, 0, 0}, {1800, 601, 0, 2}, {181, 0, 0x10, 1}, {180, 61, 0x10, 2}};
  for (const Case& c : cases) {
    Game game = action_game();
    game.globals.aux_levels = c.aux;
    PlayerRecord& p = game.players[0];
    p.set_i16(pf::kIdleCount, c.idle);
    p.set_i16(pf::kIdleCount2, c.idle2);
    const auto choice = paction::decide_action(game, 0);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->next, c.next) << c.idle << " " << c.idle2;
  }
  // The idle clip ends and code 1 starts; the stand counter restarts after it.
  Game game = action_game();
  game.players[0].set_i16(pf::kIdleCount, 1801);
  // Marks the running clip as ended, which is what lets the step go on to the next code.
  game.player_state.anims[0].channel.flags = 0xFF;
  ASSERT_EQ(paction::do_player_action(game, 0), std::nullopt);
  EXPECT_EQ(game.players[0].i32_at(pf::kMotion), 1);
  EXPECT_EQ(game.players[0].u16_at(pf::kChannelSequence), 1);
  EXPECT_EQ(game.players[0].f32_at(mf::kPreviousAnimTime), -1.0F);
}

// The attack is requested when a code is left, not while it plays: 39 giving way to 43 sets 0x2
// and puts the combo back to 0. Entering swing 39 from standing sets 0x1 and starts the combo at
// 1. The bit depends on the code left, as with 0x4 for 33, 0x8 for 82 and 0x10 for 35.
TEST(PlayerAction, AChangeRecordsTheAttackRequestsComboAndGroup) {
  struct Case {
    const char* what;
    std::int32_t current;
    std::int32_t request;
    std::uint32_t presses;
    std::int32_t next;
    std::uint32_t requests;
    std::int32_t combo;
  };
  const std::vector<Case> cases = {
      {"a swing from standing", 0, 39, 0x200, 39, 0x1, 1},
      {"leaving a swing hits", 39, 0, 0, 43, 0x2, 0},
      {"leaving 33 hits twice as hard", 33, 0, 0, 34, 0x4, 0},
      {"leaving 82 for 83 hits low", 82, 0, 0, 83, 0x8, 0},
      {"leaving 35 hits three times as hard", 35, 0, 0, 36, 0x10, 0},
      {"leaving a throw throws", 71, 0, 0, 0, 0x100, 0},
      {"leaving 99 throws twice", 99, 0, 0, 100, 0x1000, 0},
      {"power magic", 0, 110, 0, 110, 0x1000000, 0},
      {"a potion", 115, 0, 0, 116, 0x20000, 0},
  };
  for (const Case& c : cases) {
    Game game = action_game();
    PlayerRecord& p = game.players[0];
    p.set_i32(pf::kMotion, c.current);
    // The channel has to show the sequence of the current code, which equals the code itself
    // because of the one-to-one table in action_game.
    p.set_u16(pf::kChannelSequence, static_cast<std::uint16_t>(c.current));
    p.set_i32(pf::kRequestedMotion, c.request);
    p.set_u32(af::kPresses, c.presses);
    p.set_u32(mf::kTargetFlags, 1);
    p.set_i16(af::kMagicState, 0x4);
    // The current code's clip has ended.
    game.player_state.anims[0].channel.sequence = static_cast<std::int16_t>(c.current);
    game.player_state.anims[0].channel.flags = 0xFF;
    ASSERT_EQ(paction::do_player_action(game, 0), std::nullopt) << c.what;
    EXPECT_EQ(p.i32_at(pf::kMotion), c.next) << c.what;
    EXPECT_EQ(p.u32_at(af::kAttackRequest), c.requests) << c.what;
    EXPECT_EQ(p.i32_at(af::kCombo), c.combo) << c.what;
    // The group has to belong to the new code; a group left from the old one would not fit the
    // motion now playing.
    EXPECT_EQ(p.i32_at(pf::kMotionGroup), paction::motion_group(c.next)) << c.what;
  }
}

// Combo 1 with a 0x400 press takes 82 to 84. As 84 has -1 for its sequence, the clip of 35 is
// played instead, but the motion code remains 84, so later transitions still start from 84.
TEST(PlayerAction, Code84WithoutItsOwnSequencePlays35s) {
  Game game = action_game();
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kMotionTable + 8 * 84, -1);
  p.set_i32(pf::kMotion, 82);
  p.set_u16(pf::kChannelSequence, 82);
  p.set_i32(af::kCombo, 1);
  p.set_u32(af::kPresses, 0x400);
  game.player_state.anims[0].channel.flags = 0xFF;
  ASSERT_EQ(paction::do_player_action(game, 0), std::nullopt);
  EXPECT_EQ(p.i32_at(pf::kMotion), 84);
  EXPECT_EQ(p.u16_at(pf::kChannelSequence), 35);
  EXPECT_EQ(p.i16_at(af::kLastStarted), 35);
}

TEST(PlayerAction, ASequenceOutsideTheClipTableOrAFarStartFrameFails) {
  Game game = action_game();
  game.players[0].set_i32(pf::kRequestedMotion, 39);
  // 39 clips cover sequences 0 to 38, so 39 is the first one outside.
  game.player_state.anims[0].clips.resize(39);
  EXPECT_EQ(paction::do_player_action(game, 0), "player 0 sequence 39 has no clip timing");

  Game far = action_game();
  far.players[0].set_i32(pf::kMotion, 32);
  far.players[0].set_i32(pf::kRequestedMotion, 91);
  // A throw taken over from swing 32 starts at the rounded clip time. 40000 is more than a signed
  // 16-bit number can hold, and the step reports it instead of starting the clip.
  far.players[0].set_f32(pf::kChannelTime, 40000.0F);
  EXPECT_EQ(paction::do_player_action(far, 0), "DoPlayerAction start frame 40000");
}

// The factors come from the code that was playing before the step, even when the step itself
// changes the code. Some also depend on the class kind: after 35 kind 2 still steps at a quarter,
// while kind 6 neither steps nor turns.
TEST(PlayerAction, TheOldCodeSetsTheMovementFactors) {
  struct Case {
    std::int32_t previous;
    std::int32_t kind;
    float step;
    float turn;
    float stick;
    float second;
    // Left at 0 except in the rows for 87, where the turn depends on how far the clip has run:
    // kind 6 still turns at 11 and no longer at 12.
    float time = 0.0F;
  };
  const std::vector<Case> cases = {
      {8, 0, 1.5F, 1.0F, 1.0F, 1.0F},   {35, 2, 0.25F, 1.0F, 1.0F, 0.0F},
      {35, 6, 0.0F, 0.0F, 1.0F, 0.0F},  {37, 7, 0.0F, 0.0F, 1.0F, 0.0F},
      {40, 0, 0.25F, 0.0F, 1.0F, 1.0F}, {128, 0, 0.4F, 0.5F, 1.0F, 1.0F},
      {120, 0, 1.0F, 1.0F, 0.0F, 1.0F}, {123, 0, 1.0F, 1.0F, 1.0F, 1.0F},
      // 87 stands and turns at a quarter; kind 6 stops turning after 11.
      {87, 0, 0.0F, 0.25F, 1.0F, 0.0F, 20.0F},
      {87, 6, 0.0F, 0.25F, 1.0F, 0.0F, 11.0F},
      {87, 6, 0.0F, 0.0F, 1.0F, 0.0F, 12.0F},
  };
  for (const Case& c : cases) {
    Game game = action_game();
    PlayerRecord& p = game.players[0];
    p.set_i32(pf::kMotion, c.previous);
    p.set_i32(pf::kClassKind, c.kind);
    p.set_f32(pf::kChannelTime, c.time);
    // Asking for the code already playing, with the channel set to the same sequence and frame,
    // keeps the clip running, so the step sees this time and not that of a new clip.
    if (c.time != 0.0F) {  // the clip runs on at that frame
      p.set_i32(pf::kRequestedMotion, c.previous);
      p.set_u16(pf::kChannelSequence, static_cast<std::uint16_t>(c.previous));
      game.player_state.anims[0].channel.sequence = c.previous;
      game.player_state.anims[0].channel.frame = c.time;
    }
    ASSERT_EQ(paction::do_player_action(game, 0), std::nullopt) << c.previous;
    EXPECT_EQ(p.f32_at(mf::kStepMultiplier), c.step) << c.previous;
    EXPECT_EQ(p.f32_at(mf::kTurnMultiplier), c.turn) << c.previous;
    EXPECT_EQ(p.f32_at(mf::kStickFactor), c.stick) << c.previous;
    EXPECT_EQ(p.f32_at(af::kSecondSpeed), c.second) << c.previous;
  }
}

// One request kind can give several codes. Attack, kind 15, gives 39 within reach, 82 in strike
// reach, 92 out of reach and 62 with the stick sideways at mid range, and a special move replaces
// them with its own code. Turbo, kind 21, gives 86 for a cost of 40 at 99, but 87 for 100 once the
// meter is at 100.
TEST(MotionRequest, TheRequestKindGivesTheRequestedCode) {
  struct Case {
    const char* what;
    std::int32_t request;
    std::int32_t anim_request;
    std::int32_t special;
    std::uint32_t range;
    std::uint32_t strike;
    float stick;
    std::int32_t combo;
    float turbo;
    std::uint32_t flags;
    std::int32_t code;
    float cost;
  };
  const std::vector<Case> cases = {
      {"stand", 1, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0},
      {"walk", 8, 0, 0, 8, 0, 0, 0, 0, 0, 17, 0},
      {"run", 13, 0, 0, 8, 0, 0, 0, 0, 0, 19, 0},
      {"a walk with a heavy reaction", 8, 3, 0, 8, 0, 0, 0, 0, 0, 129, 0},
      {"a walk with a reaction", 8, 1, 0, 8, 0, 0, 0, 0, 0, 27, 0},
      {"attack within reach", 15, 0, 0, 1, 0, 0, 0, 0, 0, 39, 0},
      {"attack in strike reach", 15, 0, 0, 1, 2, 0, 0, 0, 0, 82, 0},
      {"attack out of reach", 15, 0, 0, 8, 0, 0, 0, 0, 0, 92, 0},
      {"attack with a special move", 15, 0, 110, 1, 0, 0, 0, 0, 0, 110, 0},
      {"attack sideways within mid range", 15, 0, 0, 4, 0, 1.0F, 0, 0, 0, 62, 0},
      {"second attack in a combo", 16, 0, 0, 4, 0, 1.0F, 1, 0, 0, 32, 0},
      {"second attack in strike reach", 16, 0, 0, 1, 2, 0, 0, 0, 0, 79, 0},
      {"second attack out of reach", 16, 0, 0, 8, 0, 0, 0, 0, 0, 99, 0},
      {"throw 19", 19, 0, 0, 8, 0, 0, 0, 0, 0, 75, 0},
      {"turbo at 99", 21, 0, 0, 8, 0, 0, 0, 99.0F, 0, 86, 40.0F},
      {"turbo at 100", 21, 0, 0, 8, 0, 0, 0, 100.0F, 0, 87, 100.0F},
      {"turbo moves at 40", 21, 0, 0, 8, 0, 0, 0, 40.0F, 0x400, 110, 40.0F},
      {"partner move", 22, 0, 0, 8, 0, 0, 0, 0, 0, 88, 50.0F},
      {"kind 3 to 4", 3, 0, 0, 8, 0, 0, 0, 0, 0, 4, 0},
      {"kind 12 to 15", 12, 0, 0, 8, 0, 0, 0, 0, 0, 15, 0},
      {"kind 36 to 133", 36, 0, 0, 8, 0, 0, 0, 0, 0, 133, 0},
      {"an unknown kind", 40, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
    PlayerRecord& p = game.players[0];
    // Range and strike share one word of flags: the range uses bits 1, 4 and 8, the strike bit 2,
    // so they can be joined without a clash.
    p.set_u32(mf::kTargetFlags, c.range | c.strike);
    p.set_i32(af::kCombo, c.combo);
    p.set_f32(pf::kTurbo, c.turbo);
    p.set_u32(pf::kFlags, c.flags);
    // -7 is not expected in any row, so a kind that wrote nothing would fail. The unknown kind 40
    // therefore has to write 0.
    p.set_i32(pf::kRequestedMotion, -7);
    MotionRequest m{.request = c.request,
                    .anim_request = c.anim_request,
                    .special = c.special,
                    .strike = c.strike,
                    .stick = c.stick,
                    .facing = 0.5F,
                    .pad = PadRecord{}};
    ASSERT_EQ(pmotion::request_motion(game, 0, m), std::nullopt) << c.what;
    EXPECT_EQ(p.i32_at(pf::kRequestedMotion), c.code) << c.what;
    EXPECT_EQ(p.f32_at(mf::kTurboCost), c.cost) << c.what;
  }
}

// With 39 the turbo request does nothing and the earlier request, 17, stays in place. This differs
// from an unknown kind, which sets the code to 0.
TEST(MotionRequest, TurboBelow40LeavesTheRequestedCode) {
  Game game = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
  game.players[0].set_f32(pf::kTurbo, 39.0F);
  game.players[0].set_i32(pf::kRequestedMotion, 17);
  MotionRequest m{.request = 21, .pad = PadRecord{}};
  ASSERT_EQ(pmotion::request_motion(game, 0, m), std::nullopt);
  EXPECT_EQ(game.players[0].i32_at(pf::kRequestedMotion), 17);
}

// Without a potion the request falls back to what the stick asks for: 0.0 stands with 0, 0.5 walks
// with 17 and 0.9 runs with 19. Bit 0x2 of options_4 lets the potion motion 115 through even with
// none left, and then no help is shown.
TEST(MotionRequest, APotionRequestWithoutPotionsShowsHelp6AndWalks) {
  struct Case {
    std::int32_t potions;
    std::uint32_t options;
    float stick;
    std::int32_t code;
    bool help;
  };
  const std::vector<Case> cases = {{0, 0, 0.5F, 17, true},
                                   {0, 0, 0.0F, 0, true},
                                   {0, 0, 0.9F, 19, true},
                                   {1, 0, 0.5F, 115, false},
                                   {0, 0x2, 0.5F, 115, false}};
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
    game.players[0].set_i32(pf::kPotions, c.potions);
    game.globals.options_4 = c.options;
    MotionRequest m{.request = 24, .pad = PadRecord{}};
    // The fallback reads the stick from the pad record, not from the request's own `stick` field,
    // which stays at its default here.
    m.pad.set_f32(pad_word::kMoveMagnitude, c.stick);
    ASSERT_EQ(pmotion::request_motion(game, 0, m), std::nullopt);
    EXPECT_EQ(game.players[0].i32_at(pf::kRequestedMotion), c.code) << c.stick;
    // Searches all events of the step, so that other events beside the help do not matter.
    const bool help = std::ranges::any_of(game.events, [](const GameEvent& e) {
      const auto* h = std::get_if<event::Help>(&e);
      return h != nullptr && h->id == 6;
    });
    EXPECT_EQ(help, c.help) << c.potions;
  }
}

// The turn from heading -3 to facing 3 is 6 radians, more than half a circle. Taking off a full
// turn of 2 pi leaves about -0.283, the short way round to the same facing.
TEST(MotionRequest, ASideSwingStoresTheWrappedAngleToTheWantedFacing) {
  Game game = testkit::GameBuilder().mode(0x4010).player(0, 1).build();
  game.players[0].set_u32(mf::kTargetFlags, 4);
  MotionRequest m{
      .request = 15, .stick = 1.0F, .facing = 3.0F, .heading = -3.0F, .pad = PadRecord{}};
  ASSERT_EQ(pmotion::request_motion(game, 0, m), std::nullopt);
  EXPECT_EQ(game.players[0].i32_at(pf::kRequestedMotion), 62);
  EXPECT_NEAR(game.players[0].f32_at(mf::kTargetAngle), 6.0F - 6.2831855F, 1e-6F);
}

}  // namespace
}  // namespace zef::core
