/*
 * Drives CritterAnimate one call at a time on a spawned beast and checks which move, clip and
 * pattern step come out. A test clears the queued choice, writes kNextMove itself or lets the
 * choosers fill it, then calls CritterAnimate, which either holds the current move or makes the
 * queued one current. All of this passes through the critter's record, so the order of clear,
 * write, call matters. Game time stands at 10 throughout; only the animation clock is moved. The
 * last test checks which critter's node matrices a chained member's pose is written to.
 */
#include <gtest/gtest.h>

#include "critter_ai_fixture.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;

constexpr std::uint16_t kFighter = 3;

// Idle, then three attacks on clips of their own.
std::vector<testkit::CritterMoveFields> four_moves() {
  // Moves 0 to 3 play clips 0, 2, 3 and 1. No two share a clip, so kClipSequence tells which move
  // is really playing, not just which index was stored.
  return {move_of(32, kIdleClip), move_of(130, kBiteClip), move_of(131, kClawClip),
          move_of(132, kWakeClip)};
}

// Plays move `m` at once as the current one.
void start_move(Game& game, std::size_t slot, std::int16_t m) {
  // Clearing comes first because it would wipe a kNextMove written before it. The helper returns
  // void, as ASSERT_EQ needs, and its last check makes sure the switch took place before a test
  // builds on it.
  critter_ai::clear_next_moves(game.critters.table, slot);
  critters::live_record(game, slot).set_i16(cf::kNextMove, m);
  ASSERT_EQ(critter_ai::CritterAnimate(game, slot), std::nullopt);
  ASSERT_EQ(critters::live_record(game, slot).i16_at(cf::kMoveIndex), m);
}

TEST(CritterAnimate, ErrorsWithoutAPlayableMove) {
  struct Case {
    const char* name;
    std::int16_t current;
    std::int16_t next;
    float end_time;
    std::uint32_t aux_levels;
    std::string error;
  };
  // Each row breaks one thing. Move 2 has clip -1 and move 3 has clip 9, while the beast has only
  // clips 0 to 4. With end time 99 at game time 10 the current move is still held, so a current
  // index of -1 fails even though move 1 is queued and playable. The last row queues that same
  // good move with the end time passed, so only the 0x80 bit can cause the error.
  const Case cases[] = {
      {"no moves", -1, -1, 0.0F, 0, "CritterAnimate without moves"},
      {"held without a current move", -1, 1, 99.0F, 0, "critter move without a sequence"},
      {"a move without a clip", 0, 2, 0.0F, 0, "critter move without a sequence"},
      {"a clip past the table", 0, 3, 0.0F, 0, "critter requested clip"},
      {"debug moves after the end time", 0, 1, 0.0F, 0x80, "CritterAnimate AuxLevels 0x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto no_clip = move_of(130);
    no_clip.clip = -1;
    Game game = beast_game(
        beast_set(kFighter, {move_of(32), move_of(130, kBiteClip), no_clip, move_of(131, 9)}),
        kFighter);
    // Both indices and the end time are overwritten after the spawn, so no row depends on what
    // spawning left in them.
    beast(game).set_i16(cf::kMoveIndex, c.current);
    beast(game).set_i16(cf::kNextMove, c.next);
    beast(game).set_f32(cf::kMoveEndTime, c.end_time);
    game.globals.aux_levels = c.aux_levels;
    EXPECT_EQ(critter_ai::CritterAnimate(game, 0), c.error);
  }
}

TEST(CritterAnimate, HighPriorityMoveInterruptsUnlessTheCurrentModeIsZero) {
  struct Case {
    const char* name;
    std::uint16_t current_mode;
    std::int32_t priority;
    float end_time;  // of the current move; the game time is 10
    std::int16_t playing;
  };
  // The game time is 10, so end time 15 means the current move still has 5 s to run and 9 means it
  // is over. Priority 0xF00 is the lowest that breaks in early; 0xEFF, one less, has to wait. A
  // current move of mode 0 resists even 0xF00. Once the time is up, priority 0 is enough.
  const Case cases[] = {
      {"0xF00 interrupts", 90, 0xF00, 15.0F, 1},
      {"mode 0 is not interrupted", 0, 0xF00, 15.0F, 0},
      {"0xEFF waits for the end time", 90, 0xEFF, 15.0F, 0},
      {"after the end time", 90, 0, 9.0F, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<testkit::CritterMoveFields> moves = four_moves();
    moves[0].mode = c.current_mode;
    moves[1].priority = c.priority;
    Game game = beast_game(beast_set(kFighter, moves), kFighter);
    start_move(game, 0, 0);
    // Written after start_move because taking up a move resets the end time to 0, as the last
    // check of this loop shows.
    beast(game).set_f32(cf::kMoveEndTime, c.end_time);
    critter_ai::clear_next_moves(game.critters.table, 0);
    beast(game).set_i16(cf::kNextMove, 1);
    ASSERT_EQ(critter_ai::CritterAnimate(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), c.playing);
    EXPECT_EQ(beast(game).i16_at(cf::kClipSequence), c.playing == 0 ? kIdleClip : kBiteClip);
    // kMoveStart is 1 only after a call that began a move, so a held move reads 0.
    EXPECT_EQ(beast(game).i16_at(cf::kMoveStart), c.playing == 0 ? 0 : 1);
    EXPECT_EQ(beast(game).f32_at(cf::kMoveEndTime), c.playing == 0 ? c.end_time : 0.0F);
  }
}

TEST(CritterAnimate, EndedClipLetsAModeZeroMoveGiveWayOnTheSameClip) {
  struct Case {
    const char* name;
    float advance;  // seconds of animation clock after the start
    std::int16_t playing;
  };
  // Both moves play the 12-frame death clip; the first one's mode is 0.
  const Case cases[] = {{"clip ended", 1.0F, 1}, {"clip running", 0.1F, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = move_of(32, kDieClip);
    first.mode = 0;
    Game game = beast_game(beast_set(kFighter, {first, move_of(130, kDieClip)}), kFighter);
    start_move(game, 0, 0);
    game.globals.atime += c.advance;
    // Asking for move 0 again lets the clip catch up with the advanced clock while the move stays
    // the same. Move 1 is queued only afterwards, so the next call already finds the clip ended or
    // still running.
    start_move(game, 0, 0);  // the clip plays on (to its end)
    critter_ai::clear_next_moves(game.critters.table, 0);
    beast(game).set_i16(cf::kNextMove, 1);
    ASSERT_EQ(critter_ai::CritterAnimate(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), c.playing);
  }
}

TEST(CritterAnimate, ThreeStepPatternEndsAtTheFirstStepWithoutAMove) {
  Game game =
      beast_game(beast_set(kFighter, four_moves(),
                           {{.steps = {1, 2, 3, -1, -1, -1, -1, -1}, .request = kWideRequest}}),
                 kFighter);
  start_move(game, 0, 0);
  // The pattern's first move, as the chooser leaves it.
  critter_ai::clear_next_moves(game.critters.table, 0);
  // kPendingPattern only announces the pattern. CritterAnimate makes it the current one when it
  // takes up the move, and stamps its start with the game time, 10.
  beast(game).set_i16(cf::kPendingPattern, 0);
  beast(game).set_i16(cf::kNextMove, 1);
  ASSERT_EQ(critter_ai::CritterAnimate(game, 0), std::nullopt);
  EXPECT_EQ(beast(game).f32_at(cf::kPatternStarts), 10.0F);

  struct Expect {
    std::int16_t move;
    std::int16_t pattern;
    std::int16_t step;
  };
  // Row 0 is the state left by the call above, so the loop runs the choosers only from row 1 on.
  // Steps 0, 1 and 2 give moves 1, 2 and 3; step 3 holds -1, which ends the pattern, sets pattern
  // and step to -1 and lets the idle move 0 in.
  const Expect ticks[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {0, -1, -1}};
  for (std::size_t t = 0; t < std::size(ticks); ++t) {
    if (t > 0) {
      critter_ai::clear_next_moves(game.critters.table, 0);
      ASSERT_EQ(critter_ai::choose_pattern_or_attack(game, 0), std::nullopt);
      // CritterAnimate fails when it has no move to play, so the idle chooser fills the gap once
      // the pattern has nothing left.
      if (beast(game).i16_at(cf::kNextMove) < 0) {
        ASSERT_EQ(critter_ai::choose_idle_move(game, 0), std::nullopt);
      }
      ASSERT_EQ(critter_ai::CritterAnimate(game, 0), std::nullopt);
    }
    EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), ticks[t].move) << t;
    EXPECT_EQ(beast(game).i16_at(cf::kPattern), ticks[t].pattern) << t;
    EXPECT_EQ(beast(game).i16_at(cf::kPatternStep), ticks[t].step) << t;
  }
  // Moves of a pattern leave their time stamps alone.
  for (std::size_t m = 1; m <= 3; ++m) EXPECT_EQ(beast(game).f32_at(cf::kMoveStamps + 4 * m), 0.0F);
}

TEST(CritterAnimate, ChainMemberLeavesThePatternStepsToItsHead) {
  for (const bool head_runs : {true, false}) {
    SCOPED_TRACE(head_runs ? "head runs a pattern" : "head runs none");
    Game game =
        beast_game(beast_set(kFighter, four_moves(),
                             {{.steps = {1, 2, 3, -1, -1, -1, -1, -1}, .request = kWideRequest}}),
                   kFighter);
    game.critters.table.push_back(game.critters.table[0]);
    // The link is stored at both ends, child in the head and parent in the member, and both have
    // to agree.
    game.critters.table[0]->child = 1;
    game.critters.table[1]->parent = 0;
    start_move(game, 1, 1);
    beast(game).set_i16(cf::kPattern, head_runs ? 0 : -1);
    CritterRecord& member = critters::live_record(game, 1);
    member.set_i16(cf::kPattern, 0);
    member.set_i16(cf::kPatternStep, 0);
    // Move 2 is what step 1 of the pattern holds, so it is the move that would carry the member
    // from step 0 to step 1. It is played either way; only the step count depends on the head.
    member.set_i16(cf::kNextMove, 2);
    ASSERT_EQ(critter_ai::CritterAnimate(game, 1), std::nullopt);
    EXPECT_EQ(member.i16_at(cf::kMoveIndex), 2);
    EXPECT_EQ(member.i16_at(cf::kPatternStep), head_runs ? 0 : 1);
  }
}

TEST(CritterAnimate, StunHoldsTheClipAndTheMoveChange) {
  Game game = beast_game(beast_set(kFighter, four_moves()), kFighter);
  start_move(game, 0, 0);
  // A copy, not a reference, taken before the stun so that the byte ranges can be compared
  // afterwards.
  const CritterRecord before = beast(game);
  // A non-zero kBlink is what stuns the critter here. Without it the queued move 1 would be taken,
  // since move 0 has no end time left to wait for.
  beast(game).set_i16(cf::kBlink, 3);
  critter_ai::clear_next_moves(game.critters.table, 0);
  beast(game).set_i16(cf::kNextMove, 1);
  ASSERT_EQ(critter_ai::CritterAnimate(game, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), 0);
  EXPECT_EQ(beast(game).i16_at(cf::kMoveStart), 0);
  // One stunned call accounts for one frame, 1/30 s.
  EXPECT_EQ(beast(game).f32_at(cf::kStunTime), game.globals.spf);
  EXPECT_TRUE(std::ranges::equal(beast(game).range(cf::kClipSequence, 16),
                                 before.range(cf::kClipSequence, 16)));
  EXPECT_TRUE(std::ranges::equal(beast(game).range(cf::kMoveStamps, 256),
                                 before.range(cf::kMoveStamps, 256)));
}

TEST(CritterAnimate, PoseGoesToTheHeadsNodesOwnedByThePosedCritter) {
  Game game = beast_game(beast_set(kFighter, four_moves()), kFighter);
  game.critters.table.push_back(game.critters.table[0]);
  game.critters.table[0]->child = 1;
  game.critters.table[1]->parent = 0;
  game.critters.table[1]->attach_node = 3;  // the member hangs from CLAWL
  EXPECT_EQ(critters::pose_node_owner(game, 0, 3), 1U);
  EXPECT_EQ(critters::pose_node_owner(game, 0, 2), 0U);
  EXPECT_EQ(critters::pose_node_owner(game, 0, 4), 0U);
  CritterInstance& head = critters::get_live_critter(game, 0);
  // Zeroed so that any matrix the pose writes stands out: node 3 must change and node 4 must still
  // be zero.
  for (Mat4& m : head.node_matrices) m = Mat4{};
  const std::vector<Mat4> member_nodes = critters::get_live_critter(game, 1).node_matrices;
  ASSERT_EQ(critters::pose_critter(game, 1), std::nullopt);
  const CritterInstance& posed = critters::get_live_critter(game, 0);
  // Element 12 is the x translation. ROOT and BODY have no x offset, so -1 comes from CLAWL alone.
  EXPECT_EQ(posed.node_matrices[3][12], -1.0F);  // CLAWL's rest offset
  EXPECT_EQ(posed.node_matrices[4], Mat4{});     // the head's own node stays
  EXPECT_EQ(critters::get_live_critter(game, 1).node_matrices, member_nodes);
}

}  // namespace
}  // namespace zef::core::critter_test
