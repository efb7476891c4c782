// A small level run through the game tick in which player 1 touches every
// live item each tick, for tests that follow items from start to pickup.
#pragma once

#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::touch_flow {

// A level in play over a floor with definitions `defs`, player 1 in play at
// `player_at` and one instance of definition 0 at `item_at`, 60 ticks a
// second.
inline Game level(std::vector<ItemDef> defs, const Vec3& player_at, const Vec3& item_at) {
  testkit::CollisionWorldBuilder cb;
  const std::size_t ground = cb.node();
  cb.floor(ground, -40, -40, 40, 40, 0.0F);
  Game game = testkit::GameBuilder()
                  .mode(game_mode::kInPlay)
                  .item_defs(std::move(defs))
                  .player(1, play_state::kInPlay, player_at)
                  .item(0, item_at)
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
    game.players[r].set_u32(player_field::kNumber, static_cast<std::uint32_t>(r));
    game.players[r].set_i32(1808, -1);  // no shield effect
  }
  return game;
}

// Player 1 touches every live item whose removal has not started, then
// takes its pending pick-up, as the player update does.
inline StepError touch_all(Game& game) {
  constexpr std::size_t kRow = 1;
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    const ItemInstance& item = game.items.instances[i];
    if (!items::instance_is_live(item) || (item.u16_at(item_field::kStatus) & 0x100) != 0) {
      continue;
    }
    const std::expected<std::uint32_t, std::string> touched = pickups::touch_item(game, kRow, i);
    if (!touched) return touched.error();
  }
  const std::int32_t pick_up = game.players[kRow].i32_at(player_field::kPickUp);
  if (pick_up == 0) return std::nullopt;
  if (game.players[kRow].i32_at(player_field::kPlayState) == play_state::kInPlay) {
    if (StepError e = pickups::pick_up_item(game, kRow, static_cast<std::uint32_t>(pick_up) - 1,
                                            game.class_data[kRow])) {
      return e;
    }
  }
  game.players[kRow].set_i32(player_field::kPickUp, 0);
  return std::nullopt;
}

inline void run(Game& game, int ticks) {
  for (int t = 0; t < ticks; ++t) mod::do_frame(game, nullptr, touch_all);
  game.profile.clear();
}

}  // namespace zef::core::touch_flow
