/*
 * Plays a pickup from start to end through whole game steps: a player's key opens a locked chest,
 * the key inside comes out, is collected after a delay and is then freed. chest_level builds the
 * start state and run advances it by a number of ticks, so the checks depend on the running total
 * of the earlier calls.
 */
#include <gtest/gtest.h>

#include "touch_flow.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;
namespace pf = player_field;

constexpr std::uint16_t kLocked = 0x10;
constexpr std::uint16_t kAlwaysUpdate = 0x40;

// Player 1 in play with one key beside a locked breakable chest (subtype 43)
// that holds a key.
Game chest_level() {
  Game game = touch_flow::level(
      {ItemDefBuilder().kind(2).subtype(43).name("CRATE").build(),
       ItemDefBuilder().kind(1).subtype(2).status(kAlwaysUpdate).name("KEY").build()},
      {1, 0, 1}, {2, 0, 1});
  game.players[1].set_i32(pf::kKeys, 1);
  ItemInstance& chest = game.items.instances[0];
  for (const std::size_t diagonal : {16U, 36U, 56U}) chest.set_f32(diagonal, 1.0F);
  chest.set_u16(item_field::kStatus, kLocked | kAlwaysUpdate);
  chest.set_u8(item_field::kStateNow, 0);
  chest.set_u16(240, 1);  // holds the key definition
  chest.set_i16(256, 1);
  return game;
}

using touch_flow::run;

TEST(PickupFlow, AKeyOpensAChestAndItsKeyIsCollectedThenFreed) {
  Game game = chest_level();
  run(game, 1);
  ASSERT_EQ(game.items.instances.size(), 2U) << "the key came out of the chest";
  EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 0) << "the player's key opened it";
  const ItemInstance& key = game.items.instances[1];
  EXPECT_EQ(key.i8_at(item_field::kOwner), 1);

  // One tick has already run, so this ends at tick 30 and the next one, tick 31, collects the key.
  // The timer of 15 then runs down over 14 + 1 more ticks.
  run(game, 29);
  EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 0) << "still within the pickup delay";
  run(game, 1);
  EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 1) << "collected after 30 ticks";
  EXPECT_EQ(game.items.instances[1].i16_at(item_field::kTimer), 15);

  run(game, 14);
  EXPECT_TRUE(items::instance_is_live(game.items.instances[1]));
  run(game, 1);
  EXPECT_FALSE(items::instance_is_live(game.items.instances[1])) << "freed 15 ticks later";
  EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 1) << "collected once";
  // Step errors are gathered in the game instead of stopping the run, so they have to be looked at
  // here.
  for (const auto& [key_text, count] : game.step_errors) ADD_FAILURE() << key_text;
}

TEST(PickupFlow, EqualRunsAreByteEqual) {
  const Game level = chest_level();
  Game a = level;
  Game b = level;
  run(a, 50);
  run(b, 50);
  EXPECT_TRUE(a == b);
}

}  // namespace
}  // namespace zef::core
