// A small level run through the game tick in which player 1 touches every
// live item each tick, for tests that follow items from start to pickup.
#pragma once

#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/setup/setup_routines.hpp"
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

// Player 1 touches every live item.
inline StepError touch_all(Game& game) {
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

inline void run(Game& game, int ticks) {
  for (int t = 0; t < ticks; ++t) mod::do_frame(game, nullptr, touch_all);
  game.profile.clear();
}

}  // namespace zef::core::touch_flow
