// A player's missile breaks a chest through the game tick, and the player
// collects the key that falls out of it.
#include <gtest/gtest.h>

#include <bit>

#include "../items/touch_flow.hpp"
#include "zef/core/game/collision/item_collision.hpp"
#include "zef/core/game/effects/missiles.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;
namespace pf = player_field;

constexpr std::uint16_t kUsed = 0x01;
constexpr std::uint16_t kAlwaysUpdate = 0x40;
constexpr std::uint16_t kBreakable = 0x200;
constexpr std::uint16_t kCylinder = 1;  // definition word 8

// Player 1 in play, without keys, five units west of a breakable crate of
// one hit point that holds a key.
Game chest_level() {
  ItemDef chest_def = ItemDefBuilder().kind(2).subtype(43).size(1.0F, 2.0F).name("CRATE").build();
  chest_def.set_u16(8, kCylinder);
  Game game = touch_flow::level(
      {chest_def, ItemDefBuilder().kind(1).subtype(2).status(kAlwaysUpdate).name("KEY").build()},
      {1, 0, 1}, {6, 0, 1});
  game.enemies.grid = *item_collision::new_grid({-64, -10, -64}, {64, 10, 64}, 2.0F, 2.0F);
  game.effects = effects::new_effect_state({});
  ItemInstance& chest = game.items.instances[0];
  for (const std::size_t diagonal : {16U, 36U, 56U}) chest.set_f32(diagonal, 1.0F);
  record::write_vec3(chest, item_field::kCentreCopy, {6, 1, 1});
  chest.set_u16(item_field::kStatus, kBreakable | kAlwaysUpdate);
  chest.set_i16(228, 1);  // hit points
  chest.set_u16(240, 1);  // holds the key definition
  chest.set_i16(256, 1);
  return game;
}

// Player 1's missile flying east at 10 units a second, 4 damage.
void shoot(Game& game) {
  MissileRow row{};
  row[3] = std::bit_cast<std::uint32_t>(0.5F);  // radius
  row[4] = std::bit_cast<std::uint32_t>(1.0F);  // blast radius
  const std::expected<std::int32_t, std::string> slot =
      effects::start_missile(game, 10.0F, 4.0F, 2, {1.5F, 1.0F, 1.0F}, {1.0F, 0.0F, 0.0F}, 0, row,
                             0, 0, effect_source::Missile{1});
  ASSERT_TRUE(slot.has_value()) << slot.error();
}

using touch_flow::run;

TEST(ChestShot, AMissileBreaksTheChestAndThePlayerCollectsItsKey) {
  Game game = chest_level();
  shoot(game);
  run(game, 10);
  EXPECT_EQ(game.items.instances.size(), 1U) << "the missile is still on its way";
  run(game, 30);
  ASSERT_EQ(game.items.instances.size(), 2U) << "the key came out of the chest";
  EXPECT_NE(game.items.instances[0].u16_at(item_field::kStatus) & kUsed, 0) << "broken";
  EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 0);
  run(game, 60);
  EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 1) << "the key was collected";
  for (const auto& [text, count] : game.step_errors) ADD_FAILURE() << text;
}

TEST(ChestShot, EqualRunsAreByteEqual) {
  Game level = chest_level();
  shoot(level);
  Game a = level;
  Game b = level;
  run(a, 100);
  run(b, 100);
  EXPECT_TRUE(a == b);
}

}  // namespace
}  // namespace zef::core
