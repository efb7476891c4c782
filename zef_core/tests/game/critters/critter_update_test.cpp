/*
 * Runs whole critter ticks through update_critters and checks the state they leave: waking,
 * targeting, attack choice, pushes, death, freezing, floor height and player counts. Each test
 * prepares a game, writes the record words that steer the tick, and reads the record, the instance
 * and the shared critter totals afterwards. The tests move the clocks in globals themselves, so a
 * clip or cooldown advances only as far as the test allows. Exact float comparisons are used where
 * the result must match bit for bit.
 */
#include <bit>

#include <gtest/gtest.h>

#include "critter_ai_fixture.hpp"
#include "zef/core/math/ps2fpu.hpp"
#include "zef/testkit/collision_world_builder.hpp"

namespace zef::core::critter_test {
namespace {

namespace cf = critter_field;

constexpr std::uint16_t kFighter = 3;

// Dormant, wake-up, idle and two attacks (bite, claw) with cooldowns.
testkit::CritterSetBuilder waking_beast() {
  auto bite = move_of(130, kBiteClip);
  bite.cooldown = 1.0F;
  auto claw = move_of(131, kClawClip);
  claw.cooldown = 1.0F;
  // The tests name moves by their place in this list: 0 dormant, 1 wake-up, 2 idle, 3 claw, 4
  // bite.
  return beast_set(kFighter, {move_of(0), move_of(16, kWakeClip), move_of(32), claw, bite});
}

// Player 1 at distance 5 beats player 0 at 10, so the target and the targeted entry both name slot
// 1. At time 10.0 both attacks are off cooldown; bite has waited since 4.0 and claw since 6.0, so
// bite wins although claw comes first in the list.
TEST(CritterUpdate, DormantCritterWakesTargetsTheNearerPlayerAndTakesTheLongestReadyAttack) {
  Game game = beast_game(waking_beast(), kFighter);
  place_player(game, 0, {0, 0, 10});
  place_player(game, 1, {0, 0, 5});
  beast(game).set_f32(cf::kMoveStamps + 4 * 3, 5.0F);  // claw ready since 6.0
  beast(game).set_f32(cf::kMoveStamps + 4 * 4, 3.0F);  // bite ready since 4.0
  ASSERT_EQ(beast(game).i32_at(cf::kState), 0);

  // Tick 1: awake, dormant move; tick 2: wake-up move; tick 3: the attack.
  const std::array<std::int16_t, 3> moves{0, 1, 4};
  for (std::int16_t expected : moves) {
    ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), expected);
    EXPECT_EQ(beast(game).i32_at(cf::kState), 3);
    EXPECT_EQ(beast(game).i16_at(cf::kTargetCount), 1);
    EXPECT_EQ(beast(game).i32_at(cf::kTargets), 1);
    EXPECT_EQ(game.critters.targeted, (std::array<float, 4>{0.0F, 1.0F, 0.0F, 0.0F}));
  }
  EXPECT_EQ(beast(game).i16_at(cf::kChosenTarget), 1);
  // The bite's 32-frame clip: 10.0 + 30 x (1/30), each step console-exact.
  const float tick = std::bit_cast<float>(0x3D08'8889U);
  // Built with ps2fpu add and mul, because host arithmetic may round the last bit differently.
  const float stamp = *ps2fpu::add(10.0F, *ps2fpu::mul(30.0F, tick));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(beast(game).f32_at(cf::kMoveStamps + 4 * 4)),
            std::bit_cast<std::uint32_t>(stamp));
  EXPECT_EQ(beast(game).f32_at(cf::kMoveStamps + 4 * 3), 5.0F);
  EXPECT_EQ(game.critters.update_counter, 3);
  EXPECT_EQ(game.critters.players_in_play, 2U);
}

// The second game is a full copy given the same clock steps, and the two are compared whole after
// each tick. A tick that drew on anything outside Game could make them drift apart.
TEST(CritterUpdate, TicksOfAChainFromEqualGamesGiveEqualGames) {
  testkit::CritterSetBuilder set = waking_beast();
  set.type({.name = "ARM",
            .attach_name = "CLAWL",
            .spawn_slot = 1,
            .move_count = 3,
            .tree_link = 0,
            .sight = kWideRequest});
  // The beast's TYPE chains the arm.
  Game a = [&] {
    Game g = game_with({set.source()});
    // This word has to be in the TYPE record before linking and spawning: through it the one spawn
    // call yields two table entries, head 0 and member 1.
    g.critters.types[0].types[0].set_u16(critter_type_field::kNextChild, 1);
    // EXPECT is used here because ASSERT returns without a value, which a lambda returning a Game
    // does not allow.
    EXPECT_EQ(critters::link_critter_types(g), std::nullopt);
    g.globals.time = 10.0F;
    g.globals.spf = 1.0F / 30.0F;
    g.globals.anim_time_scale = 1.0F;
    g.globals.vb_elapsed = 2;
    EXPECT_TRUE(critters::spawn_child_critter(g, kFighter, kIdentity4).has_value());
    return g;
  }();
  ASSERT_EQ(a.critters.table.size(), 2U);
  ASSERT_EQ(a.critters.table[1]->parent, std::optional<std::size_t>(0));
  // Placed before the copy, so both games hold the player.
  place_player(a, 2, {3, 0, 6});
  Game b = a;
  for (int t = 0; t < 6; ++t) {
    a.globals.time += a.globals.spf;
    a.globals.atime += 1.0F;
    b.globals.time += b.globals.spf;
    b.globals.atime += 1.0F;
    ASSERT_EQ(critter_ai::update_critters(a), std::nullopt);
    ASSERT_EQ(critter_ai::update_critters(b), std::nullopt);
    ASSERT_TRUE(a == b) << "tick " << t;
  }
  // The member follows its head's matrix and points.
  EXPECT_TRUE(std::ranges::equal(a.critters.table[1]->record.range(cf::kMatrix, 64),
                                 a.critters.table[0]->record.range(cf::kMatrix, 64)));
  EXPECT_EQ(critters::live_record(a, 1).i32_at(cf::kState), 3);
}

struct PushCase {
  const char* name;
  std::uint16_t kind;
  float life;
  std::uint32_t flags;
  float gain;  // 0: the push stays pending
};

// A push of 0.5 with gain 5.0 gives velocity 2.5, and a push that was used is cleared. Kind 3
// takes no push from a light hit while alive, and gets 15 instead of 20 when dead. Rows with gain
// 0 must keep the push at 0.5. The fastest row reaches about 11, well below the speed limit of 40,
// so the limit does not blur the gains.
TEST(CritterUpdate, PendingPushJoinsTheVelocityByTheHitsGain) {
  const PushCase cases[] = {
      {"light hit", 5, 50.0F, 0x10, 5.0F},
      {"medium hit", 5, 50.0F, 0x20, 7.5F},
      {"heavy hit", 5, 50.0F, 0x10000, 10.0F},
      {"dead", 5, 0.0F, 0, 20.0F},
      {"kind 3 light hit", kFighter, 50.0F, 0x10, 0.0F},
      {"kind 3 dead", kFighter, -1.0F, 0, 15.0F},
      {"no hit", 5, 50.0F, 0, 0.0F},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game game =
        beast_game(beast_set(c.kind, {move_of(0), move_of(17, kDieClip), move_of(32)}), c.kind);
    beast(game).set_f32(cf::kHealth, c.life);
    beast(game).set_i32(cf::kState, 1);  // dying already: no death step
    beast(game).set_u32(cf::kReactionFlags, c.flags);
    record::write_vec3(beast(game), cf::kPush, {0.5F, 0.0F, 0.25F});
    ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
    const Vec3 v = record::read_vec3(beast(game), cf::kVelocity);
    EXPECT_EQ(v[0], 0.5F * c.gain);
    EXPECT_EQ(v[2], 0.25F * c.gain);
    EXPECT_EQ(record::read_vec3(beast(game), cf::kPush)[0], c.gain > 0.0F ? 0.0F : 0.5F);
  }
}

// The push becomes (30, 0, 40); the factor 40 / 50 = 0.8 brings it to 24 and 32 and keeps the
// direction.
TEST(CritterUpdate, VelocityAboveFortyIsScaledToForty) {
  Game game = beast_game(beast_set(5, {move_of(0), move_of(32)}), 5);
  beast(game).set_f32(cf::kHealth, 0.0F);
  beast(game).set_i32(cf::kState, 1);
  record::write_vec3(beast(game), cf::kPush, {1.5F, 0.0F, 2.0F});  // x 20: length 50
  ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
  const Vec3 v = record::read_vec3(beast(game), cf::kVelocity);
  EXPECT_FLOAT_EQ(v[0], 24.0F);
  EXPECT_FLOAT_EQ(v[2], 32.0F);
}

TEST(CritterUpdate, DyingCritterPlaysItsDeathMoveAndFadesOut) {
  auto death = move_of(17, kDieClip);
  death.patches = {testkit::BytePatch::i32(64, 2)};  // the fade starts at frame 2
  testkit::CritterSetBuilder set = beast_set(kFighter, {move_of(0), death, move_of(32)});
  Game game = beast_game(set, kFighter);
  beast(game).set_i32(cf::kState, 3);
  beast(game).set_i16(cf::kMoveIndex, 2);
  beast(game).set_f32(cf::kHealth, 0.0F);
  // This tick finds life 0 and goes from state 3 to 1 and from idle to the death move. The later
  // ticks must carry that clip on, not restart it.
  ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
  EXPECT_EQ(beast(game).i32_at(cf::kState), 1);
  EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), 1);
  // The death clip plays on (no second death step) and fades from frame 2
  // of its 12: alpha 255 - (frame - 2) x 255 / 10.
  const std::array<std::int32_t, 7> alphas{0, 0, 230, 204, 179, 153, 128};
  for (std::size_t t = 0; t < alphas.size(); ++t) {
    game.globals.atime += game.globals.spf;
    ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), 1);
    EXPECT_EQ(beast(game).f32_at(cf::kClipFrame), static_cast<float>(t + 1));
    const CritterInstance& c = critters::get_live_critter(game, 0);
    EXPECT_EQ(c.fade_alpha, alphas[t]) << "tick " << t;
    EXPECT_EQ(c.fade_flag, alphas[t] > 0 ? 1U : 0U);
  }
}

TEST(CritterUpdate, FreezeAndTriggerCameraLimitTheChoosers) {
  struct Case {
    const char* name;
    std::int32_t stop_time;
    std::int32_t trig_cam;
    std::int16_t move;  // afterwards, from the idle move 2
    bool clip_advances;
  };
  const Case cases[] = {
      {"free: the ready attack", 0, 0, 4, true},
      {"trigger camera: idle only", 0, 1, 2, true},
      {"frozen: the current move, no animation", 1, 0, 2, false},
      {"frozen under the trigger camera", 1, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = beast_game(waking_beast(), kFighter);
    place_player(game, 0, {0, 0, 5});
    beast(game).set_i32(cf::kState, 3);
    beast(game).set_i16(cf::kNextMove, 2);
    // Starts the idle clip before atime moves, so a clip frame above 0 later on comes from the
    // tick under test.
    ASSERT_EQ(critter_ai::CritterAnimate(game, 0), std::nullopt);
    ASSERT_EQ(beast(game).i16_at(cf::kMoveIndex), 2);
    game.extra.stop_time = c.stop_time;
    game.globals.trig_cam_active = c.trig_cam;
    game.globals.enemy_shrink = 0.5F;
    game.globals.atime += 3 * game.globals.spf;
    ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
    EXPECT_EQ(beast(game).i16_at(cf::kMoveIndex), c.move);
    // The free row expects frame 0 although its animation runs: it has just switched to the bite,
    // whose clip begins at its first frame.
    EXPECT_EQ(beast(game).f32_at(cf::kClipFrame) > 0.0F, c.clip_advances && c.move == 2);
    // The shrink factor must reach the scales in the frozen rows too.
    EXPECT_EQ(critters::get_live_critter(game, 0).scales, (std::array<float, 2>{0.5F, 0.5F}));
  }
}

// Floor 0.5 plus foot offset 1.5 puts the critter at 2.0, with the shadow 0.1 above the floor.
// Without a floor the critter keeps its height of 5.0 and the shadow takes that height with
// nothing added. Without type flag 0x1 there is no anchor.
TEST(CritterUpdate, PassiveCritterStandsOnTheFloorWithItsShadow) {
  testkit::CollisionWorldBuilder floor;
  floor.floor(floor.node(), -8, -8, 8, 8, 0.5F);
  struct Case {
    const char* name;
    bool with_floor;
    std::uint32_t type_flags;  // 0x1: a shadow
    float y;
    std::optional<Vec3> shadow;
  };
  const Case cases[] = {
      {"floor and shadow", true, 0x1, 2.0F, Vec3{1, 0.5F + 0.1F, 3}},
      {"floor without a shadow", true, 0, 2.0F, std::nullopt},
      {"no floor", false, 0x1, 5.0F, Vec3{1, 5.0F, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game = beast_game(beast_set(5, {move_of(32)}, {}, c.type_flags), 5);
    game.critters.types[0].types[0].set_f32(critter_type_field::kFootOffset, 1.5F);
    if (c.with_floor) game.collision.world = floor.world();
    record::write_vec3(beast(game), cf::kPosition, {1, 5, 3});
    CritterInstance& slot = critters::get_live_critter(game, 0);
    slot.chain_mode = 0;  // no ride matrix: the position above stays
    if (slot.anchor) slot.anchor->position = {1, 5, 3};
    ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
    EXPECT_EQ(record::read_vec3(beast(game), cf::kPosition)[1], c.y);
    const auto& anchor = critters::get_live_critter(game, 0).anchor;
    ASSERT_EQ(anchor.has_value(), c.shadow.has_value());
    if (anchor) {
      EXPECT_EQ(anchor->position, *c.shadow);
    }
  }
}

// With no critter to run, the tick must still be counted, the players recounted and the stale
// targeted values of 1.0 cleared.
TEST(CritterUpdate, EmptyTableStillCountsThePlayers) {
  Game game = testkit::make_game();
  place_player(game, 3, {0, 0, 0});
  game.critters.targeted = {1.0F, 1.0F, 1.0F, 1.0F};
  ASSERT_EQ(critter_ai::update_critters(game), std::nullopt);
  EXPECT_EQ(game.critters.update_counter, 1);
  EXPECT_EQ(game.critters.players_in_play, 1U);
  EXPECT_EQ(game.critters.targeted, (std::array<float, 4>{}));
}

}  // namespace
}  // namespace zef::core::critter_test
