/*
 * Checks the spawning steps of items by writing raw record fields at byte offsets, running one
 * step, and reading the fields back. The steps return an optional error, so a comparison with
 * std::nullopt asserts success. Generator tests go from the cooldown formula, through the timer
 * that consumes it, to the places where spawned enemies walk. Ambush tests share one builder that
 * puts the item a chosen distance ahead of the camera, and vary distance, permission and timer
 * from there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

TEST(Generators, CooldownGrowsWithEachSpawnAndWrapsAfterOne) {
  struct Case {
    std::uint8_t interval;
    std::int8_t maximum;
    float m;
    std::int16_t timer;
    float next_m;
  };
  const Case cases[] = {
      {5, 4, 0.0F, 30, 0.125F}, {5, 4, 0.125F, 33, 0.25F}, {5, 4, 0.875F, 56, 1.0F},
      {5, 4, 1.0F, 60, 0.0F},   {0, 4, 0.5F, 0, 0.625F},   {10, 1, 0.5F, 90, 1.0F},
  };
  for (const Case& c : cases) {
    ItemInstance g;
    g.set_u8(251, c.interval);
    g.set_i8(243, c.maximum);
    g.set_f32(252, c.m);
    ASSERT_EQ(item_runtime::generator_cooldown(g), std::nullopt);
    EXPECT_EQ(g.i16_at(248), c.timer) << int{c.interval} << " " << c.m;
    EXPECT_EQ(g.f32_at(252), c.next_m) << int{c.interval} << " " << c.m;
  }
  // A maximum of 0 has no step.
  ItemInstance g;
  // The fresh record has maximum 0, and the call must report an error rather than divide by it.
  EXPECT_NE(item_runtime::generator_cooldown(g), std::nullopt);
}

TEST(Generators, WaitsForItsTimerAndNeedsAVariant) {
  Game game = testkit::GameBuilder()
                  .mode(game_mode::kInPlay)
                  .item_defs({ItemDefBuilder().kind(item_kind::kGenerator).build()})
                  .item(0)
                  .build();
  // Two elapsed ticks per update, so a running timer of 7 must drop to 5 in one call, not to 6.
  game.globals.vb_elapsed = 2;
  game.extra.mode_950 = 3;
  ItemInstance& g = game.items.instances[0];
  g.set_i16(240, 5);
  g.set_i8(243, 4);
  g.set_i16(248, 7);
  // With variant 0 the update returns success but leaves the timer alone, so the countdown itself
  // depends on the variant.
  g.set_i8(246, 0);
  ASSERT_EQ(item_runtime::update_generator(game, 0), std::nullopt);
  EXPECT_EQ(game.items.instances[0].i16_at(248), 7) << "variant 0 does nothing";
  game.items.instances[0].set_i8(246, 1);
  ASSERT_EQ(item_runtime::update_generator(game, 0), std::nullopt);
  EXPECT_EQ(game.items.instances[0].i16_at(248), 5);
  // Pausing must freeze the timer at 5 even though vb_elapsed is still 2.
  game.globals.paused = 1;
  ASSERT_EQ(item_runtime::update_generator(game, 0), std::nullopt);
  EXPECT_EQ(game.items.instances[0].i16_at(248), 5);
}

TEST(Generators, WalkOutPairWave) {
  testkit::CollisionWorldBuilder cb;
  cb.floor(cb.node(), -64, -64, 64, 64, 0.0F);
  Game game = testkit::GameBuilder()
                  .mode(game_mode::kInPlay)
                  .item_defs({ItemDefBuilder().kind(item_kind::kGenerator).build()})
                  .item(0)
                  .build();
  game.collision.world = cb.world();
  ItemInstance& g = game.items.instances[0];
  g.set_i8(243, 4);
  std::vector<std::int32_t> modes;
  std::vector<float> dx;
  // Enemies start at x -20, -10, 0 and 10, far enough apart that subtracting each start leaves
  // just the sideways offset of its walk target.
  for (std::size_t k = 0; k < 4; ++k) {
    if (k == 3) {  // the generator's step before its fourth spawn
      ItemInstance& gen = game.items.instances[0];
      ASSERT_EQ(gen.u8_at(244), 3);
      // Both bytes are cleared by hand because walk_out_pair is called directly here, without the
      // generator update that would start the next wave.
      gen.set_u8(244, 0);
      gen.set_u8(250, 0);
    }
    EnemyRecord& e = game.enemies.records[k];
    e.set_i32(enemy_field::kState, 1);
    e.set_f32(enemy_field::kRadius, 0.5F);
    record::write_vec3(e, enemy_field::kPos, {10.0F * static_cast<float>(k) - 20.0F, 0, 0});
    ASSERT_EQ(item_runtime::walk_out_pair(game, 0, k), std::nullopt);
    modes.push_back(game.enemies.records[k].i32_at(816));
    dx.push_back(game.enemies.records[k].f32_at(756) - (10.0F * static_cast<float>(k) - 20.0F));
  }
  // The marks 1, 2 and 4 are separate bits: the first two spawns go 3.5 units to opposite sides,
  // the third goes straight, and the fourth begins again with the first one's side.
  EXPECT_EQ(modes, (std::vector<std::int32_t>{1, 2, 4, 1}));
  EXPECT_NEAR(std::fabs(dx[0]), 3.5F, 1e-4F);
  EXPECT_NEAR(dx[0], -dx[1], 1e-4F);
  EXPECT_EQ(dx[2], 0.0F);
  EXPECT_NEAR(dx[3], dx[0], 1e-4F);
  const ItemInstance& gen = game.items.instances[0];
  EXPECT_EQ(gen.u8_at(242), 4);
  // One call after the reset already restores 7 (1 | 2 | 4) and 3, so these bytes describe the
  // whole wave, while byte 242 counts the four spawns.
  EXPECT_EQ(gen.u8_at(250), 7);
  EXPECT_EQ(gen.u8_at(244), 3);
}

// An ambush spawner of creature code 29 allowed to open, `distance` ahead of
// a camera looking down +z.
Game ambush_game(float distance) {
  Game game = testkit::GameBuilder()
                  .mode(game_mode::kInPlay)
                  .item_defs({ItemDefBuilder().kind(item_kind::kPost).build()})
                  .item(0, {0.0F, 0.0F, distance})
                  .build();
  game.extra.mode_950 = 1;
  CameraSnapshot& snap = game.camera.snapshot;
  // The snapshot is filled by hand since no camera update runs in these tests.
  snap.valid = 1;
  snap.volume = {1.0F, 100.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 0, 0, 0, 1.0F, 0, 0, 0, 1.0F};
  ItemInstance& it = game.items.instances[0];
  it.set_i16(240, 29);
  // A nonzero word here is the permission to open; the last part of the distance test clears it.
  it.set_i32(248, 1);
  it.set_i16(258, -1);
  return game;
}

TEST(Ambush, OpensAtExactlyFiftyUnits) {
  struct Case {
    float distance;
    bool opens;
  };
  // The limit is inclusive: 50.0 opens and 50.01 does not. Status bit 0 and the target state must
  // change together.
  for (const Case c : {Case{50.0F, true}, Case{50.01F, false}, Case{10.0F, true}}) {
    Game game = ambush_game(c.distance);
    ASSERT_EQ(item_runtime::update_ambush(game, 0), std::nullopt);
    const ItemInstance& it = game.items.instances[0];
    EXPECT_EQ((it.u16_at(item_field::kStatus) & 1) != 0, c.opens) << c.distance;
    EXPECT_EQ(it.u8_at(item_field::kStateTarget), c.opens ? 1 : 0) << c.distance;
  }
  // Not allowed to open yet.
  Game game = ambush_game(10.0F);
  // At 10 units the distance test would pass, so a closed result can come only from the missing
  // permission.
  game.items.instances[0].set_i32(248, 0);
  ASSERT_EQ(item_runtime::update_ambush(game, 0), std::nullopt);
  EXPECT_EQ(game.items.instances[0].u16_at(item_field::kStatus) & 1, 0);
}

TEST(Ambush, CodeTwentyNineWaitsForItsOpening) {
  Game game = ambush_game(10.0F);
  ASSERT_EQ(item_runtime::update_ambush(game, 0), std::nullopt);  // opening starts
  // Set after the first call, so that the second one meets a running timer whatever the opening
  // stored there.
  game.items.instances[0].set_i16(item_field::kTimer, 12);
  // A full copy lets the comparison cover each item and enemy record, so a stray write or an early
  // spawn also fails the test.
  const Game opening = game;
  ASSERT_EQ(item_runtime::update_ambush(game, 0), std::nullopt);
  EXPECT_EQ(game.items.instances, opening.items.instances) << "nothing while the timer runs";
  EXPECT_EQ(game.enemies.records, opening.enemies.records);
}

}  // namespace
}  // namespace zef::core
