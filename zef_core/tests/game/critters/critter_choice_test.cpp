/*
 * Checks the choosers that fill a critter's kNextMove, from the plain lookup by logic code up to
 * reactions, idle moves, attacks, patterns and waypoint goals. Each test builds a beast with a
 * small list of moves, sets the record fields that a chooser reads, such as state, time stamps,
 * targets or waypoint, and calls that chooser directly without animating. The answer is an index
 * into the move list, with -1 for no choice. Choosers write into the same record, so tests that
 * expect -1 clear the queued choice first.
 */
#include <gtest/gtest.h>

#include "critter_ai_fixture.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;

constexpr std::uint16_t kFighter = 3;

// Takes the move by value, so the caller's move is not altered and the call can sit inside a move
// list.
testkit::CritterMoveFields with_cooldown(testkit::CritterMoveFields m, float cooldown) {
  m.cooldown = cooldown;
  return m;
}

TEST(CritterMoveChoice, LookupsByLogicCode) {
  // Two idle moves, an attack cooling down (played until 8.5, cooldown 2.0)
  // and a flagged-off idle move.
  auto off = move_of(32);
  // Move 0 has the lowest index and the right code, so it would win the tie if the flag did not
  // rule it out.
  off.flags = critter_move_field::kNeverByCode;
  Game game = beast_game(beast_set(kFighter, {off, move_of(32), move_of(32),
                                              with_cooldown(move_of(130, kBiteClip), 2.0F)}),
                         kFighter);
  // Stamps are 4-byte floats indexed by move, so this is move 3's. It is ready again at 8.5 + 2.0
  // = 10.5, and the game time is 10.
  beast(game).set_f32(cf::kMoveStamps + 4 * 3, 8.5F);
  struct Case {
    std::int32_t code;
    bool forced;
    std::int16_t move;
  };
  // Forcing does two things: it ignores the cooldown, and when the code is absent it falls back to
  // an idle move. Unforced, both cases give -1.
  const Case cases[] = {
      {32, false, 1},    // a tie goes to the lower index; the flagged move is never taken
      {130, false, -1},  // still 0.5 s of cooldown
      {130, true, 3},   {17, true, 1},  // no death move: the idle one
      {17, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(critter_ai::find_move_of_type(game, 0, c.code, c.forced), c.move)
        << c.code << (c.forced ? " forced" : "");
  }
  // The fallback reaches only for an idle move, never for just any move: with code 0 alone a
  // forced lookup still answers -1. So callers have to expect -1 even when forcing.
  Game idle_less = beast_game(beast_set(kFighter, {move_of(0)}), kFighter);
  EXPECT_EQ(critter_ai::find_move_of_type(idle_less, 0, 32, true), -1);
  Game empty = beast_game(beast_set(kFighter, {}), kFighter);
  EXPECT_EQ(critter_ai::find_move_of_type(empty, 0, 0, true), -1);
}

TEST(CritterMoveChoice, FlinchNeedsMoreDamageWithMorePlayers) {
  struct Case {
    std::uint64_t players;
    float damage;
    bool flinch;
  };
  // One player flinches the beast at 50 damage and two need 75. With three 99.9 is still too
  // little, and with four 100 is enough, so the fourth player no longer raises the bar.
  const Case cases[] = {{1, 50.0F, true},  {2, 74.9F, false}, {2, 75.0F, true},
                        {3, 99.9F, false}, {4, 100.0F, true}, {4, 99.0F, false}};
  for (const Case& c : cases) {
    Game game = beast_game(beast_set(kFighter, {move_of(32), move_of(34)}), kFighter);
    game.critters.players_in_play = c.players;
    beast(game).set_i32(cf::kState, 3);
    beast(game).set_i16(cf::kMoveIndex, 0);
    beast(game).set_f32(cf::kReactionDamage, c.damage);
    critter_ai::clear_next_moves(game.critters.table, 0);
    ASSERT_EQ(critter_ai::choose_move_by_state(game, 0), std::nullopt);
    // Move 1, code 34, is the flinch. Damage below the bar leaves -1, so this chooser has made no
    // choice.
    EXPECT_EQ(beast(game).i16_at(cf::kNextMove), c.flinch ? 1 : -1)
        << c.players << " players, " << c.damage;
  }
}

TEST(CritterMoveChoice, StateAndHitFlagsChooseTheReaction) {
  struct Case {
    const char* name;
    std::int32_t state;
    std::uint32_t flags;
    std::vector<std::int32_t> codes;  // move 0 is the current one
    std::int16_t next;
  };
  // next is a position in codes, not a logic code. States are tried before hits: a dormant critter
  // plays its code 0 move, or an idle one, whatever the flags say. Flag 0x100 prefers 66 over 65
  // when both exist.
  const Case cases[] = {
      {"dormant ignores hits", 0, 0x110, {32, 0, 64}, 1},
      {"dormant without a dormant move idles", 0, 0, {32, 64}, 0},
      {"flag 0x100: the 66 move", 3, 0x100, {32, 65, 66}, 2},
      {"flag 0x100 without 66: the 65 move", 3, 0x100, {32, 65}, 1},
      {"flag 0x10: the 64 move", 3, 0x10, {32, 64}, 1},
      {"dying: the death move", 1, 0, {32, 17}, 1},
      // The forced lookup of a dormant critter finds nothing: the hits count.
      {"dormant without a dormant or idle move", 0, 0x10, {130, 64}, 1},
      {"state 2 without a dormant or idle move", 2, 0x100, {130, 65}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<testkit::CritterMoveFields> moves;
    for (std::int32_t code : c.codes) moves.push_back(move_of(code));
    Game game = beast_game(beast_set(kFighter, moves), kFighter);
    beast(game).set_i32(cf::kState, c.state);
    beast(game).set_i16(cf::kMoveIndex, 0);
    beast(game).set_u32(cf::kReactionFlags, c.flags);
    critter_ai::clear_next_moves(game.critters.table, 0);
    ASSERT_EQ(critter_ai::choose_move_by_state(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kNextMove), c.next);
    // The three bits 0x10, 0x20 and 0x100 are used up by the call, even when a dormant critter
    // ignored them, so an old hit can't cause a reaction later.
    EXPECT_EQ(beast(game).u32_at(cf::kReactionFlags) & 0x130U, 0U);
  }
}

TEST(CritterMoveChoice, IdleMoveByWoundLevel) {
  Game game = beast_game(beast_set(kFighter, {move_of(130), move_of(32), move_of(33), move_of(32)}),
                         kFighter);
  // The limit is 0.8: below it the code 33 move is taken, from 0.8 up the code 32 one. Moves 1 and
  // 3 both have code 32 and the lower index wins. The loop needs no clearing, as each call writes
  // a new choice.
  const std::pair<float, std::int16_t> cases[] = {{0.5F, 2}, {0.79F, 2}, {0.8F, 1}, {3.0F, 1}};
  for (const auto& [wound, next] : cases) {
    beast(game).set_f32(cf::kWoundLevel, wound);
    ASSERT_EQ(critter_ai::choose_idle_move(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kNextMove), next) << wound;
  }
}

TEST(CritterAttackChoice, GrabMoveDependsOnTheTargetsMotionGroup) {
  Game game = beast_game(beast_set(kFighter, {move_of(32), move_of(35), move_of(35)}), kFighter);
  // One target entry serves the whole loop, so only the player's motion group changes from one
  // round to the next.
  give_target(game, 0, 5.0F);
  // The accepting groups are not one range: 2, 5 and 10 to 12 allow the move, while their
  // neighbours 1, 3 and 9 do not.
  const std::pair<std::int32_t, bool> groups[] = {{-1, false}, {0, false}, {1, false}, {2, true},
                                                  {3, false},  {5, true},  {9, false}, {10, true},
                                                  {11, true},  {12, true}};
  for (const auto& [group, grabs] : groups) {
    game.players[0].set_i32(player_field::kMotionGroup, group);
    critter_ai::clear_next_moves(game.critters.table, 0);
    ASSERT_EQ(critter_ai::choose_player_attack_move(game, 0), std::nullopt);
    // The last ready move with a target wins.
    EXPECT_EQ(beast(game).i16_at(cf::kNextMove), grabs ? 2 : -1) << "group " << group;
  }
}

TEST(CritterAttackChoice, PreferenceModes) {
  struct Case {
    std::uint16_t mode;
    std::int32_t e;
    std::int32_t f;
    std::uint32_t answer;
  };
  // Answer 1 keeps the first move, 2 takes the second and 0 states no preference. Mode 20 compares
  // priorities in steps of 0x100, so 0x1FF ties with 0x105 and the first stays, while 0x200 is a
  // step higher. On a tie mode 60 takes the second move and mode 7 the first. Mode 90 takes the
  // second even at -9 against 9.
  const Case cases[] = {
      {0, 0, 99, 0}, {20, 0x105, 0x1FF, 1}, {20, 0x105, 0x200, 2},   {60, 7, 7, 2},
      {60, 7, 6, 1}, {80, 50, 1, 2},        {80, -5, 0, 1},          {90, 9, -9, 2},
      {7, 3, 3, 1},  {7, 3, 4, 2},          {20, -0x100, -0x1FF, 1},
  };
  for (const Case& c : cases) {
    auto a = move_of(130);
    // The mode is read from the first of the two moves: b keeps mode 90 from move_of in each row,
    // yet the answers differ.
    a.mode = c.mode;
    a.priority = c.e;
    auto b = move_of(131);
    b.priority = c.f;
    Game game = beast_game(beast_set(kFighter, {a, b}), kFighter);
    EXPECT_EQ(critter_ai::prefer_move(game, 0, 0, 1), c.answer)
        << "mode " << c.mode << ": " << c.e << " vs " << c.f;
  }
}

TEST(CritterAttackChoice, PatternStartedLongestAgoThenAnOlderAttack) {
  // Patterns 0 and 1 last started at 10.0 and 4.0 (both ready); attack move 3
  // last played until 2.0 replaces them, attack move 4 never beats its stamp.
  testkit::CritterPtrnFields p0{.steps = {1, 2, -1, -1, -1, -1, -1, -1}, .request = kWideRequest};
  testkit::CritterPtrnFields p1{.steps = {2, 1, -1, -1, -1, -1, -1, -1}, .request = kWideRequest};
  // Its start time below is 0.0, the oldest of the three, so it would win on age. The flag is what
  // keeps it out.
  testkit::CritterPtrnFields never{
      .more_flags = 0x10, .steps = {1, -1, -1, -1, -1, -1, -1, -1}, .request = kWideRequest};
  struct Case {
    const char* name;
    float attack_stamp;
    std::int16_t pending;
    std::int16_t next;
  };
  // The oldest time wins, across both kinds. Pattern 1 at 4.0 beats pattern 0 at 10.0 and brings
  // its first step, move 2. Attack 3 at 5.0 is newer and loses; at 2.0 it is older, wins, and the
  // pending pattern goes back to -1.
  const Case cases[] = {{"pattern started at 4.0", 5.0F, 1, 2},
                        {"attack played until 2.0", 2.0F, -1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game =
        beast_game(beast_set(kFighter, {move_of(32), move_of(130), move_of(131), move_of(132)},
                             {p0, p1, never}),
                   kFighter);
    game.globals.time = 20.0F;
    beast(game).set_f32(cf::kPatternStarts + 0, 10.0F);
    beast(game).set_f32(cf::kPatternStarts + 4, 4.0F);
    beast(game).set_f32(cf::kPatternStarts + 8, 0.0F);
    // Moves 1 and 2 get stamps newer than 4.0, so that neither can displace pattern 1 as an attack
    // of its own.
    beast(game).set_f32(cf::kMoveStamps + 4 * 1, 6.0F);
    beast(game).set_f32(cf::kMoveStamps + 4 * 2, 7.0F);
    beast(game).set_f32(cf::kMoveStamps + 4 * 3, c.attack_stamp);
    give_target(game, 3, 5.0F);
    critter_ai::clear_next_moves(game.critters.table, 0);
    ASSERT_EQ(critter_ai::choose_pattern_or_attack(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kPendingPattern), c.pending);
    EXPECT_EQ(beast(game).i16_at(cf::kNextMove), c.next);
    // The number of the player in the target entry, not the index of the entry, which would be 0.
    EXPECT_EQ(beast(game).i16_at(cf::kChosenTarget), 3);
  }
}

TEST(CritterAttackChoice, UnplayedAttacksFollowThePreferenceMode) {
  auto first = move_of(130);
  // move_of already sets this mode, but the result rests on it: neither attack has been played, so
  // age can't decide and mode 90 picks the second move.
  first.mode = 90;
  Game game = beast_game(beast_set(kFighter, {move_of(32), first, move_of(131)}), kFighter);
  give_target(game, 0, 5.0F);
  critter_ai::clear_next_moves(game.critters.table, 0);
  ASSERT_EQ(critter_ai::choose_pattern_or_attack(game, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kNextMove), 2);
}

struct WaypointCase {
  const char* name;
  std::vector<Vec3> points;
  std::vector<std::int16_t> links;
  // The same form as kLookout, where 0 means not on a path.
  std::int32_t start;  // waypoint + 1
  std::optional<std::string> error;
  std::int32_t waypoint;  // afterwards
  // Only the sign counts: negative expects no choice, anything else expects move 1.
  std::int16_t next;
  // An offset from the critter's position when a move is expected, otherwise the exact stored
  // value.
  Vec3 goal;
};

TEST(CritterGoalChoice, WaypointPathsAndTheirGuards) {
  // A waypoint within reach is passed and its link followed; the first one out of reach becomes
  // the goal. From A at distance 0 the path moves on to B, 5 away, and kLookout becomes 2. When
  // each linked point is within reach, as in the self link and the cycle, following links would
  // never stop, so the path is dropped and kLookout set to 0. An index past the table is an error
  // that leaves kLookout as it was.
  const WaypointCase cases[] = {
      {"A -> B -> A standing on A", {{0, 0, 0}, {0, 0, 5}}, {1, 0}, 1, {}, 2, 0, {0, 0, 5}},
      {"far waypoint is the goal", {{0, 0, 0}, {0, 0, 5}}, {1, 0}, 2, {}, 2, 0, {0, 0, 5}},
      {"path end", {{0, 0, 0}, {0, 0, 0.5F}}, {1, -1}, 1, {}, 0, -1, {0, 0, 0}},
      {"self link ends", {{0, 0, 0.5F}}, {0}, 1, {}, 0, -1, {0, 0, 0}},
      {"cycle within reach", {{0, 0, 0.5F}, {0.5F, 0, 0}}, {1, 0}, 1, {}, 0, -1, {0, 0, 0}},
      {"not on a path", {{0, 0, 5}}, {-1}, 0, {}, 0, -1, {0, 0, 0}},
      {"past the table", {{0, 0, 5}}, {-1}, 2, "waypoint index", 2, -1, {0, 0, 0}},
  };
  for (const WaypointCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto approach = move_of(48);
    Game game = beast_game(beast_set(kFighter, {move_of(32), approach}), kFighter);
    // beast_set is given no flags here, so the bit comes from setting up the game. The goal moves
    // are only worth testing with it present.
    ASSERT_NE(critters::read_type_u32(game, 0, critter_type_field::kFlags) &
                  critter_type_field::kDigitMoveFlag,
              0U);
    const Vec3 pos = record::read_vec3(beast(game), cf::kPosition);
    std::vector<Vec3> points;
    for (const Vec3& p : c.points) points.push_back({pos[0] + p[0], pos[1] + p[1], pos[2] + p[2]});
    set_waypoints(game, points, c.links);
    beast(game).set_i32(cf::kLookout, c.start);
    critter_ai::clear_next_moves(game.critters.table, 0);
    EXPECT_EQ(critter_ai::choose_goal_move(game, 0), c.error);
    EXPECT_EQ(beast(game).i32_at(cf::kLookout), c.waypoint);
    EXPECT_EQ(beast(game).i16_at(cf::kNextMove), c.next < 0 ? -1 : 1);
    if (!c.error) {
      // Uses the same additions as the waypoints above, so the floats match exactly and plain
      // equality will do.
      const Vec3 goal =
          c.next < 0 ? c.goal : Vec3{pos[0] + c.goal[0], pos[1] + c.goal[1], pos[2] + c.goal[2]};
      EXPECT_EQ(record::read_vec3(beast(game), cf::kGoalPoint), goal);
    }
  }
}

TEST(CritterGoalChoice, MovingGoalMoveIsTakenAtOnceOnAPath) {
  auto still = move_of(49);
  still.request = {0, 0, 0, 2.0F, 0, 0, 0, 0};  // rejects every goal
  auto walk = move_of(50);
  // Both moves reject the goal by their request. The speed is what lets this one through while the
  // critter follows a path.
  walk.speed = 3.0F;
  walk.request = still.request;
  Game game = beast_game(beast_set(kFighter, {still, walk}), kFighter);
  const Vec3 pos = record::read_vec3(beast(game), cf::kPosition);
  set_waypoints(game, {{pos[0], pos[1], pos[2] + 9}}, {-1});
  beast(game).set_i32(cf::kLookout, 1);
  critter_ai::clear_next_moves(game.critters.table, 0);
  ASSERT_EQ(critter_ai::choose_goal_move(game, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kNextMove), 1);
  // Without the path the rejected goal moves are never chosen.
  beast(game).set_i16(cf::kTargetCount, 1);
  // The player stands exactly where the waypoint is, so the distance and direction to the goal
  // stay the same as in the first call.
  place_player(game, 0, {pos[0], pos[1], pos[2] + 9});
  critter_ai::clear_next_moves(game.critters.table, 0);
  ASSERT_EQ(critter_ai::choose_goal_move(game, 0), std::nullopt);
  EXPECT_EQ(beast(game).i16_at(cf::kNextMove), -1);
}

}  // namespace
}  // namespace zef::core::critter_test
