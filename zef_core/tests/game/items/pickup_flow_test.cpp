#include <gtest/gtest.h>

#include "zef/core/game/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/mod.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/setup_routines.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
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
  testkit::CollisionWorldBuilder cb;
  const std::size_t ground = cb.node();
  cb.floor(ground, -40, -40, 40, 40, 0.0F);
  Game game =
      testkit::GameBuilder()
          .mode(game_mode::kInPlay)
          .item_defs(
              {ItemDefBuilder().kind(2).subtype(43).name("CRATE").build(),
               ItemDefBuilder().kind(1).subtype(2).status(kAlwaysUpdate).name("KEY").build()})
          .player(1, play_state::kInPlay, {1, 0, 1})
          .item(0, {2, 0, 1})
          .sound_on()
          .build();
  game.collision.world = cb.world();
  const std::size_t n = game.collision.world.nodes->size();
  game.items.object_words.assign(n, 0);
  game.items.node_flags.assign(n, 0);
  game.items.node_heights.assign(n, 0.0F);
  game.items.node_offsets.assign(n, Vec3{});
  game.items.free_hint = 1;
  game.globals.vb_elapsed = 1;
  game.globals.spf = 1.0F / 60.0F;
  game.globals.boss_type = -1;
  game.globals.max_keys_per_player = 9;
  game.globals.world_bottom = -100.0F;
  game.extra.item_active_dist = 1.0e6F;
  for (std::size_t r = 0; r < 4; ++r) {
    game.players[r].set_u32(pf::kNumber, static_cast<std::uint32_t>(r));
    game.players[r].set_i32(1808, -1);  // no shield effect
  }
  game.players[1].set_i32(pf::kKeys, 1);
  ItemInstance& chest = game.items.instances[0];
  for (const std::size_t diagonal : {16U, 36U, 56U}) chest.set_f32(diagonal, 1.0F);
  chest.set_u16(item_field::kStatus, kLocked | kAlwaysUpdate);
  chest.set_u8(item_field::kStateNow, 0);
  chest.set_u16(240, 1);  // holds the key definition
  chest.set_i16(256, 1);
  return game;
}

// Player 1 touches every live item each tick.
StepError touch_all(Game& game) {
  TouchSteps steps;
  steps.items_in_radius =
      [](const EnemyGrid&, const Game& g, float,
         const Vec3&) -> std::expected<std::vector<std::uint64_t>, std::string> {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < g.items.instances.size(); ++i) {
      if (items::instance_is_live(g.items.instances[i])) out.push_back(i);
    }
    return out;
  };
  // In contact, except with items whose removal has started.
  steps.collide_item = [](Game& g, CollisionWorld&, const ItemContext&, std::uint64_t i, Vec3&,
                          const Vec3&, Vec3*, float, float) -> ItemContact {
    return (g.items.instances[i].u16_at(item_field::kStatus) & 0x100) != 0 ? -1.0F : 0.0F;
  };
  return setup::player_touch_items(game, 1, Vec3{}, steps);
}

void run(Game& game, int ticks) {
  for (int t = 0; t < ticks; ++t) mod::do_frame(game, nullptr, touch_all);
  game.profile.clear();
}

TEST(PickupFlow, AKeyOpensAChestAndItsKeyIsCollectedThenFreed) {
  Game game = chest_level();
  run(game, 1);
  ASSERT_EQ(game.items.instances.size(), 2U) << "the key came out of the chest";
  EXPECT_EQ(game.players[1].i32_at(pf::kKeys), 0) << "the player's key opened it";
  const ItemInstance& key = game.items.instances[1];
  EXPECT_EQ(key.i8_at(item_field::kOwner), 1);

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
