/*
 * Checks how critters turn toward a goal and how members of a critter chain pick their moves. The
 * tests build small games through the fixture, set raw record words at critter_field offsets, call
 * a critter_ai function and check what it left behind. Where a chain is needed, table entry 0 is
 * copied to the end, so entry 0 acts as head or leader and entry 1 as member. Functions that can
 * fail return an optional string, empty on success.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "critter_ai_fixture.hpp"
#include "zef/core/game/animation/world_anim.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;

constexpr std::uint16_t kFighter = 3;

// One row is one call of turn_to_goal from yaw 0. Target or linked -1 means no player. Waypoint 0
// means none; with a single waypoint stored, 1 reaches it and 2 is an error.
struct TurnCase {
  const char* name;
  std::uint32_t move_flags;
  float turn_rate;  // radians per second; one tick is 1/30 s
  std::int16_t target;
  std::int16_t linked;
  std::uint32_t type_flags;
  std::int32_t waypoint;
  std::int16_t targets;
  std::int16_t no_target_timer;
  std::optional<std::string> error;
  float yaw;  // afterwards, from 0
};

// A step is turn_rate / 30: rate 3.0 moves 0.1, and rate 60.0 allows 2.0 but still lands on goal
// 1.0 without passing it. The no-target timer cuts 0.1 to 0.01. A target's bearing is held to the
// goal yaw plus kGoalOffset, so pi/2 becomes 1.0 + 0.25 = 1.25, unless type flag 0x400 lifts the
// limit.
TEST(CritterTurning, TurnToGoalByTheMoveRate) {
  // Goal yaw 1.0; player 0 and the waypoint lie along +x (bearing pi/2).
  const TurnCase cases[] = {
      {"toward the goal yaw", 0x20, 3.0F, -1, -1, 0, 0, 0, 0, {}, 0.1F},
      {"goal yaw within one step", 0x20, 60.0F, -1, -1, 0, 0, 0, 0, {}, 1.0F},
      {"slowed by the no-target timer", 0x20, 3.0F, -1, -1, 0, 0, 0, 1, {}, 0.01F},
      {"holding a player: no turn", 0, 3.0F, 0, 2, 0, 0, 0, 0, {}, 0.0F},
      {"straight at the target", 0, 60.0F, 0, -1, 0x400, 0, 0, 0, {}, 1.5707964F},
      {"target held near the goal yaw", 0, 60.0F, 0, -1, 0, 0, 0, 0, {}, 1.25F},
      {"toward the waypoint", 0, 60.0F, -1, -1, 0, 1, 0, 0, {}, 1.5707964F},
      {"targets stop the waypoint", 0, 60.0F, -1, -1, 0, 1, 1, 0, {}, 0.0F},
      {"waypoint past the table", 0, 60.0F, -1, -1, 0, 2, 0, 0, "waypoint index", 0.0F},
      {"no turn rate", 0x20, 0.0F, -1, -1, 0, 0, 0, 0, {}, 0.0F},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = move_of(32);
    m.flags = c.move_flags;
    m.turn_rate = c.turn_rate;
    Game game = beast_game(beast_set(kFighter, {m}, {}, c.type_flags), kFighter);
    game.critters.types[0].types[0].set_f32(critter_type_field::kGoalOffset, 0.25F);
    const Vec3 pos = record::read_vec3(beast(game), cf::kPosition);
    place_player(game, 0, {pos[0] + 5, pos[1], pos[2]});
    set_waypoints(game, {{pos[0] + 8, pos[1], pos[2]}}, {-1});
    beast(game).set_f32(cf::kTargetYaw, 1.0F);
    beast(game).set_i16(cf::kMoveTarget, c.target);
    beast(game).set_i16(cf::kLinkedPlayer, c.linked);
    beast(game).set_i32(cf::kLookout, c.waypoint);
    beast(game).set_i16(cf::kTargetCount, c.targets);
    beast(game).set_i16(cf::kNoTargetTimer, c.no_target_timer);
    // Scrambled rows show whether the orientation was rebuilt.
    beast(game).set_f32(cf::kMatrix, 7.0F);
    EXPECT_EQ(critter_ai::turn_to_goal(game, 0, 0), c.error);
    EXPECT_FLOAT_EQ(beast(game).f32_at(cf::kYaw), c.yaw);
    // The row with rate 0 counts as turned: its yaw stays 0, but the matrix is rebuilt, so element
    // 0 must be cos(0) = 1 and not the 7.0 written above.
    const bool turned = !c.error && c.linked < 0 && !(c.waypoint == 1 && c.targets > 0);
    if (turned) {
      EXPECT_FLOAT_EQ(beast(game).f32_at(cf::kMatrix), std::cos(c.yaw));
    }
  }
}

// The call names member 1, yet the turn lands in the node matrices of head 0. Yaw 1.0 against a
// limit of 0.5 ends at 0.5.
TEST(CritterTurning, LookAtTurnsTheHeadsNodeWithinItsLimits) {
  Game game = beast_game(beast_set(kFighter, {move_of(32)}), kFighter);
  game.critters.table.push_back(game.critters.table[0]);
  game.critters.table[0]->child = 1;
  game.critters.table[1]->parent = 0;
  // Node 5 is not in the beast's tree, so the call must report it and not index past the matrices.
  EXPECT_EQ(critter_ai::turn_node_toward(game.critters.table, 1, 5, 0, 0, 1, 1),
            std::optional<std::string>("look-at node"));
  const Vec3 head_translation{0, 1, 1};
  ASSERT_EQ(critter_ai::turn_node_toward(game.critters.table, 1, 2, 1.0F, 0.0F, 0.5F, 1.0F),
            std::nullopt);
  const Mat4& m = critters::get_live_critter(game, 0).node_matrices[2];
  const auto pyr = world_anim::extract_pyr(m);
  ASSERT_TRUE(pyr.has_value());
  EXPECT_NEAR((*pyr)[1], 0.5F, 1e-5F);  // the yaw stops at its limit
  EXPECT_NEAR((*pyr)[0], 0.0F, 1e-5F);
  // Only the rotation may change; elements 12 to 14 keep the translation, or the node would leave
  // its place in the model.
  EXPECT_EQ((Vec3{m[12], m[13], m[14]}), head_translation);
  EXPECT_EQ(m[3], 0.0F);
  EXPECT_EQ(m[15], 1.0F);
  // The member's own copy of the model stays.
  EXPECT_EQ(critters::get_live_critter(game, 1).node_matrices[2][0], 1.0F);
}

// std::clamp is undefined when lo exceeds hi; clamp_to has a fixed answer there: with bounds 1 and
// -1 the lower bound wins and 0.5 gives 1. A NaN bound limits nothing, so 0.5 passes through.
TEST(CritterTurning, ClampHasOneAnswerForAnyBounds) {
  const float nan = std::nanf("");
  struct Case {
    float v, lo, hi, out;
  };
  const Case cases[] = {{0.5F, -1, 1, 0.5F}, {3, -1, 1, 1},        {-3, -1, 1, -1},
                        {0.5F, 1, -1, 1},    {0.5F, nan, 1, 0.5F}, {0.5F, -1, nan, 0.5F}};
  for (const Case& c : cases) {
    const float r = critter_ai::clamp_to(c.v, c.lo, c.hi);
    if (std::isnan(c.out)) {
      EXPECT_TRUE(std::isnan(r));
    } else {
      EXPECT_EQ(r, c.out) << c.v << " in " << c.lo << ".." << c.hi;
    }
  }
}

// The moves 130, 32, 17, 66 and 64 sit at indexes 0 to 4, so a dying follower's next move 2 is the
// 17 move. Without a link or a reaction, next and pending stay at -1.
TEST(CritterFollowers, FollowerMoveAndLeaderPattern) {
  struct Case {
    const char* name;
    std::int32_t state;
    std::int16_t link;
    std::uint32_t flags;
    std::int16_t next;
    std::int16_t pending;
  };
  const Case cases[] = {
      {"dying", 1, -1, 0, 2, -2},
      {"next-move link", 3, 1, 0, 1, -2},
      {"no link, no reaction", 3, -1, 0, -1, -1},
      {"flag 0x100 finds the 66 move", 3, -1, 0x100, 3, -1},
      {"flag 0x10 reaction", 3, -1, 0x10, 4, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto current = move_of(130);
    current.link = c.link;
    Game game = beast_game(
        beast_set(kFighter, {current, move_of(32), move_of(17), move_of(66), move_of(64)}),
        kFighter);
    beast(game).set_i32(cf::kState, c.state);
    beast(game).set_i16(cf::kMoveIndex, 0);
    beast(game).set_u32(cf::kReactionFlags, c.flags);
    critter_ai::clear_next_moves(game.critters.table, 0);
    ASSERT_EQ(critter_ai::choose_follower_move(game, 0), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kNextMove), c.next);
    EXPECT_EQ(beast(game).i16_at(cf::kPendingPattern), c.pending);
    EXPECT_EQ(beast(game).u32_at(cf::kReactionFlags), c.flags);  // left as they were
  }
  Game game = beast_game(beast_set(kFighter, {move_of(130)}), kFighter);
  // The chunk holds one move, so index 5 must be caught before the move is read.
  beast(game).set_i16(cf::kMoveIndex, 5);
  EXPECT_EQ(critter_ai::choose_follower_move(game, 0),
            std::optional<std::string>("critter MOVE past the chunk"));
}

TEST(CritterFollowers, MemberCopiesTheLeadersPatternStep) {
  Game game =
      beast_game(beast_set(kFighter, {move_of(32), move_of(130), move_of(131)},
                           {{.steps = {1, 2, -1, -1, -1, -1, -1, -1}, .request = kWideRequest}}),
                 kFighter);
  // The member is copied before the pattern words are set, so what it holds afterwards comes from
  // copy_leader_pattern.
  game.critters.table.push_back(game.critters.table[0]);
  beast(game).set_i16(cf::kPattern, 0);
  beast(game).set_i16(cf::kPatternStep, 1);
  ASSERT_EQ(critter_ai::copy_leader_pattern(game, 0, 1), std::nullopt);
  const CritterRecord& member = critters::live_record(game, 1);
  EXPECT_EQ(member.i16_at(cf::kPattern), 0);
  EXPECT_EQ(member.i16_at(cf::kPatternStep), 1);
  // Step 1 of the pattern {1, 2, -1, ...} names move 2.
  EXPECT_EQ(member.i16_at(cf::kNextMove), 2);
}

// Flag 0x4 rules a move out. Flag 0x2 needs as many members alive as were spawned: 1 of 2 fails, 2
// of 2 passes. Flag 0x10 needs a node other than -1 in the move and, if it has a link, in the
// linked move too. Without 0x10 a node of -1 does not matter.
TEST(CritterFollowers, MoveAvailability) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::int16_t node;
    std::int16_t link;
    std::uint8_t spawned;
    std::uint8_t alive;
    bool unavailable;
  };
  const Case cases[] = {
      {"plain", 0, -1, -1, 2, 1, false},
      {"never by code", 0x4, 0, -1, 2, 2, true},
      {"whole chain, one lost", 0x2, 0, -1, 2, 1, true},
      {"whole chain alive", 0x2, 0, -1, 2, 2, false},
      {"node broken off", 0x10, -1, -1, 0, 0, true},
      {"node kept, no link", 0x10, 3, -1, 0, 0, false},
      {"linked move lost its node", 0x10, 3, 1, 0, 0, true},
      {"linked move kept its node", 0x10, 3, 2, 0, 0, false},
  };
  for (const Case& c : cases) {
    auto m = move_of(130);
    m.flags = c.flags;
    m.link = c.link;
    m.patches = {testkit::BytePatch::i16(14, c.node)};
    auto lost = move_of(131);
    lost.patches = {testkit::BytePatch::i16(14, -1)};
    auto kept = move_of(132);
    kept.patches = {testkit::BytePatch::i16(14, 2)};
    Game game = beast_game(beast_set(kFighter, {m, lost, kept}), kFighter);
    // Linking resolves named nodes; these words are set by hand.
    game.critters.types[0].moves[0].set_i16(14, c.node);
    game.critters.types[0].moves[1].set_i16(14, -1);
    game.critters.types[0].moves[2].set_i16(14, 2);
    beast(game).set_u8(cf::kChildCount, c.spawned);
    beast(game).set_u8(cf::kMembersAlive, c.alive);
    EXPECT_EQ(critter_ai::move_unavailable(game, 0, 0), c.unavailable) << c.name;
  }
}

}  // namespace
}  // namespace zef::core::critter_test
