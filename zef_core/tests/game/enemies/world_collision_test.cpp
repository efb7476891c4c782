/*
 * Places one enemy in small hand-built collision worlds and checks what collide_world and
 * hazard_damage leave in its record. A test builds a Game with movement_game, writes the step and
 * the fields that choose a branch, makes the call, and then reads the same record back. The return
 * value tells just the wall answer or an error text, so most of the outcome has to be read from
 * the step, ground, block and state fields. The last test leaves the Game out and walks a bare
 * CollisionWorld by its parent links.
 */
#include "zef/core/game/enemies/world_collision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "movement_fixture.hpp"
#include "zef/core/game/enemies/enemy_update.hpp"

namespace zef::core {
namespace {

namespace ef = enemy_field;
using movement_fixture::flat_floor;
using movement_fixture::kMover;
using movement_fixture::movement_game;
using movement_fixture::mover;
using movement_fixture::plain_node;
using movement_fixture::set_step;

constexpr std::uint32_t kPlain = movement_fixture::kPlainNode;

// The speed is passed apart from the step vector stored in the record, so a test has to keep the
// two in agreement itself. An error comes back as text in the unexpected side.
std::expected<std::int32_t, std::string> collide(Game& game, float speed) {
  return enemy_ai::collide_world(game, speed, kMover);
}

// With kGround set and neither step nor speed, the enemy is lowered towards the stored ground
// height without a look at the world.
TEST(CollideWorld, StillOnStaticGroundSettlesWithoutProbing) {
  struct Case {
    float below;  // ground_y below the enemy
    float step_y;
    bool killed;
  };
  // The largest drop in one call. A gap of 0.25 is smaller and is closed whole, while gaps of 1.0
  // and more get exactly this much.
  const float fall = -16.0F * movement_fixture::kSpf;
  const std::vector<Case> cases = {{0.0F, 0.0F, false},
                                   {0.25F, -0.25F, false},
                                   {1.0F, fall, false},
                                   {5.0F, fall, false},
                                   {6.0F, fall, true}};
  for (const Case& c : cases) {
    // Standing in the air: a probe would find no floor and stop the enemy.
    Game game = movement_game(flat_floor, {0.0F, 20.0F, 0.0F});
    EnemyRecord& e = mover(game);
    e.set_i32(ef::kGround, 1);
    // A marker that a probe would overwrite: the later tests find kPlain here after a probe that
    // meets the floor and 0 after one that meets none.
    e.set_u32(ef::kGroundFlags, 0xABC);
    e.set_f32(ef::kGroundY, 20.0F - c.below);
    const auto y = collide(game, 0.0F);
    ASSERT_TRUE(y.has_value()) << y.error();
    EXPECT_EQ(*y, enemy_wall::kNone);
    const EnemyRecord& r = mover(game);
    EXPECT_FLOAT_EQ(r.f32_at(ef::kStep + 4), c.step_y) << c.below;
    // The stored ground height follows the enemy's new height and does not stay at the old floor.
    // With a gap of 1.0 it starts at 19 and ends at 20 plus the small negative step.
    EXPECT_FLOAT_EQ(r.f32_at(ef::kGroundY), 20.0F + c.step_y) << c.below;
    EXPECT_EQ(r.u32_at(ef::kGroundFlags), 0xABCU) << c.below << ": no probe";
    // The fall step is the same for gaps of 5 and 6, but the gap of 6 kills, so the limit depends
    // on the gap and not on the step.
    EXPECT_EQ(r.i32_at(ef::kState) == enemy_state::kDying, c.killed) << c.below;
  }
}

TEST(CollideWorld, WallSlidesTheStep) {
  const auto world = [](testkit::CollisionWorldBuilder& b) {
    const std::size_t ground = plain_node(b);
    // The wall runs along z at x = 4. The step takes the enemy from x = 3 to 3.5, still short of
    // that plane, so a hit means that the extent of its body counts. The floor goes on behind the
    // wall, which keeps the ledge check out of this test.
    b.floor(ground, -16, -16, 16, 16, 0.0F).wall(ground, {4, 0, -8}, {4, 0, 8}, 6.0F);
  };
  Game game = movement_game(world, {3.0F, 0.0F, 0.0F});
  set_step(game, {0.5F, 0.0F, 0.5F});
  // 0.7071 is the length of the step: the root of 0.25 + 0.25.
  const auto y = collide(game, 0.7071F);
  ASSERT_TRUE(y.has_value()) << y.error();
  EXPECT_EQ(*y, enemy_wall::kSlid);
  const Vec3 step = record::read_vec3(mover(game), ef::kStep);
  // The x part points into the wall and is cut. The z part runs along it and must come through
  // unchanged, hence the exact comparison.
  EXPECT_LT(step[0], 0.5F);
  EXPECT_EQ(step[2], 0.5F);
  EXPECT_EQ(game.enemies.last_enemy_hit.hit, 1);
  EXPECT_EQ(mover(game).i32_at(ef::kGround), 1);
  EXPECT_EQ(mover(game).u32_at(ef::kGroundFlags), kPlain);

  // Logic flag bit 0 keeps the wall without sliding: the step stops.
  Game keeps = movement_game(world, {3.0F, 0.0F, 0.0F});
  set_step(keeps, {0.5F, 0.0F, 0.5F});
  mover(keeps).set_i32(ef::kLogicFlags, 1);
  const auto k = collide(keeps, 0.7071F);
  ASSERT_TRUE(k.has_value()) << k.error();
  // The answer is kSlid here too, so it does not tell whether any of the step was left. The zeroed
  // step and the block fields do.
  EXPECT_EQ(*k, enemy_wall::kSlid);
  EXPECT_EQ(mover(keeps).f32_at(ef::kStep), 0.0F);
  EXPECT_EQ(mover(keeps).f32_at(ef::kStep + 8), 0.0F);
  EXPECT_EQ(mover(keeps).i16_at(ef::kBlockKind), 1);
  EXPECT_EQ(mover(keeps).i32_at(ef::kBlockTimer), 20);
}

TEST(CollideWorld, LedgeStopsUnlessKnocked) {
  const auto ledge = [](testkit::CollisionWorldBuilder& b) {
    const std::size_t ground = plain_node(b);
    // The floor ends at x = 2. A step of 0.5 from x = 1.5 brings the centre to that edge and the
    // body beyond it.
    b.floor(ground, -16, -16, 2, 16, 0.0F);
  };
  Game game = movement_game(ledge, {1.5F, 0.0F, 0.0F});
  set_step(game, {0.5F, 0.0F, 0.0F});
  auto y = collide(game, 0.5F);
  ASSERT_TRUE(y.has_value()) << y.error();
  EXPECT_EQ(mover(game).f32_at(ef::kStep), 0.0F);
  EXPECT_EQ(mover(game).i16_at(ef::kBlockKind), 1);
  EXPECT_EQ(mover(game).f32_at(ef::kStep + 4), 0.0F);  // the floor under it
  EXPECT_EQ(mover(game).i32_at(enemy_field::kState), enemy_state::kActive);

  // Knocked back (power 0.01) off its ground: it goes over and falls out.
  Game knocked = movement_game(ledge, {1.5F, 0.0F, 0.0F});
  set_step(knocked, {0.5F, 0.0F, 0.0F});
  mover(knocked).set_f32(ef::kKnockPower, 0.01F);
  mover(knocked).set_i32(ef::kGround, 1);
  y = collide(knocked, 0.5F);
  ASSERT_TRUE(y.has_value()) << y.error();
  EXPECT_EQ(mover(knocked).f32_at(ef::kStep), 0.5F);
  EXPECT_EQ(mover(knocked).i32_at(ef::kGround), 1);
  // The ground flags drop to 0 while kGround stays 1, so kGround alone does not tell that a floor
  // lies below.
  EXPECT_EQ(mover(knocked).u32_at(ef::kGroundFlags), 0U);
  EXPECT_EQ(mover(knocked).i32_at(ef::kState), enemy_state::kDying);
}

TEST(CollideWorld, SmallEnemyWalkingFromHomeHasTheShortReach) {
  // A floor 1.0 higher on both sides of a low strip.
  const auto steps = [](testkit::CollisionWorldBuilder& b) {
    // The strip is the same to the left and to the right, so just the direction relative to home,
    // at x = 1, can make the two cases differ. Towards home, 0.5 plus the radius of 1 gives 1.5,
    // past the edge at 1.25, and the step is stopped. Away from home the same sum would pass the
    // other edge, yet the step is kept because the reach is shorter.
    const std::size_t ground = plain_node(b);
    b.floor(ground, -1.25F, -4, 1.25F, 4, 0.0F)
        .floor(ground, 1.25F, -4, 3, 4, 1.0F)
        .floor(ground, -3, -4, -1.25F, 4, 1.0F);
  };
  struct Case {
    float dx;
    float step_after;
  };
  for (const Case c : {Case{0.5F, 0.0F}, Case{-0.5F, -0.5F}}) {
    Game game = movement_game(steps);
    EnemyRecord& e = mover(game);
    e.set_f32(ef::kHeight, 2.0F);
    e.set_f32(ef::kRadius, 1.0F);
    // home - S = (1, 0, 0), S the sweep start 2 above the collision point.
    record::write_vec3(e, ef::kHome, {1.0F, 3.0F, 0.0F});
    set_step(game, {c.dx, 0.0F, 0.0F});
    const auto y = collide(game, 0.5F);
    ASSERT_TRUE(y.has_value()) << y.error();
    EXPECT_EQ(mover(game).f32_at(ef::kStep), c.step_after) << c.dx;
  }
}

TEST(CollideWorld, SpentStepRunsTheLogicsBlockedReaction) {
  struct Case {
    std::uint16_t logic;
    std::optional<std::string> error;
    std::int32_t timer;
  };
  // The step is zero, so the outcome depends on the logic number: 5, 7 and 0 set their own timers,
  // and 8, 10 and 20 answer with an error. The timer of an error row is not compared.
  const std::vector<Case> cases = {{5, std::nullopt, 20},
                                   {7, std::nullopt, 10},
                                   {0, std::nullopt, 5},
                                   {8, "blocked handler for logic 8", 0},
                                   {10, "blocked handler for logic 10", 0},
                                   {20, "blocked handler for logic 20", 0}};
  for (const Case& c : cases) {
    Game game = movement_game(flat_floor);
    mover(game).set_u16(ef::kLogic, c.logic);
    const auto y = collide(game, 0.0F);
    if (c.error) {
      ASSERT_FALSE(y.has_value()) << c.logic;
      EXPECT_EQ(y.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(y.has_value()) << y.error();
    EXPECT_EQ(mover(game).i32_at(ef::kBlockTimer), c.timer) << c.logic;
    EXPECT_EQ(mover(game).i16_at(ef::kBlockKind), 1) << c.logic;
  }
}

TEST(CollideWorld, Logic7FlipsSidesThenHeadsStraightOn) {
  Game game = movement_game(flat_floor);
  EnemyRecord& e = mover(game);
  e.set_u16(ef::kLogic, 7);
  e.set_i32(ef::kSide, 1);
  game.enemies.direct_heading = 1.25F;
  std::vector<std::int32_t> sides;
  // Entry n of sides is the value after call n + 1. The side stays 1 through call 6, becomes -2 on
  // call 7 and 4 on call 14: the sign turns and the size doubles after seven calls. Call 15 sets
  // it to 0 and takes direct_heading for both heading and facing.
  for (int n = 0; n < 15; ++n) {
    // A call that finds the floor sets kGround to 1, so it has to be cleared again on each round.
    mover(game).set_i32(ef::kGround, 0);  // not yet standing: no fast path
    ASSERT_TRUE(collide(game, 0.0F).has_value());
    sides.push_back(mover(game).i32_at(ef::kSide));
  }
  EXPECT_EQ(sides[5], 1);
  EXPECT_EQ(sides[6], -2);
  EXPECT_EQ(sides[13], 4);
  EXPECT_EQ(sides[14], 0);
  EXPECT_EQ(mover(game).f32_at(ef::kHeading), 1.25F);
  EXPECT_EQ(mover(game).f32_at(ef::kFacing), 1.25F);
}

TEST(EnemyHazard, LevelNibblesHurtByKind) {
  struct Case {
    std::uint32_t flags;
    std::int32_t type;
    float damage;
    std::uint32_t kind;
  };
  // The hazard nibble sits in bits 16 to 19. Type 27 takes no damage. Bit 0x0200'0000 also
  // suppresses it, but with 0x0800'0000 beside it the damage is back, so 0x0A00'0000 with nibble 1
  // costs 5, as nibble 1 does alone.
  const std::vector<Case> cases = {{0x1'0000, 5, 5.0F, 0},
                                   {0x2'0000, 5, 5.0F, 16},
                                   {0x3'0000, 5, 15.0F, 32},
                                   {0x5'0000, 5, 15.0F, 32},
                                   {0x6'0000, 5, 0.0F, 0},
                                   {0x1'0000, 27, 0.0F, 0},
                                   {0x0200'0000 | 0x1'0000, 5, 0.0F, 0},
                                   {0x0A00'0000 | 0x1'0000, 5, 5.0F, 0}};
  for (const Case& c : cases) {
    const auto world = [&c](testkit::CollisionWorldBuilder& b) {
      const std::size_t ground = plain_node(b, c.flags);
      b.floor(ground, -16, -16, 16, 16, 0.0F);
    };
    Game game = movement_game(world);
    mover(game).set_i32(ef::kType, c.type);
    // The answer is nullopt with and without damage, so the hurt shows just in the record: health
    // falls from 100 and the kind goes into the pending flags.
    ASSERT_EQ(enemy_ai::hazard_damage(game, kMover, 0, 0.0F, 0.0F, {1.0F, 0.0F, 0.0F}),
              std::nullopt);
    EXPECT_EQ(mover(game).f32_at(ef::kHealth), 100.0F - c.damage) << std::hex << c.flags;
    EXPECT_EQ(mover(game).u32_at(ef::kPendingFlags), c.kind) << std::hex << c.flags;
  }
}

TEST(EnemyHazard, ParentChainsAddTheirFlagsUpTo128Links) {
  CollisionWorld world;
  std::vector<CollisionNode> nodes(131);
  world.node_flags.assign(131, kPlain);
  // Node i points to i + 1, and node 130 ends the chain with its default parent. From node 2 that
  // makes 130 - 2 = 128 links, the most that is accepted, and from node 1 it makes 129.
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
    nodes[i].parent = static_cast<std::uint32_t>(i + 1);
  // The extra flag sits on the last node, so it appears in the sum just when the whole chain was
  // walked.
  world.node_flags[130] = 0x3'0000;
  world.nodes = SharedConst<std::vector<CollisionNode>>(nodes);
  EXPECT_EQ(enemies::chain_flags(world, 2), kPlain | 0x3'0000U);  // 128 links
  EXPECT_EQ(enemies::chain_flags(world, 1),
            std::unexpected(std::string("object parent chain policy exceeded")));
}

}  // namespace
}  // namespace zef::core
