/*
 * Checks that the simulation is repeatable by running whole frames over one crowded level.
 * every_kind_level fills a Game by hand with items, moving nodes, a camera and two players; run
 * steps it through mod::do_frame with a player callback that does nothing. The test then compares
 * complete states: two equal starts must stay equal, and a copy taken halfway must end like its
 * source.
 */
#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/tick/tick.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

// A level in play with one item of every kind the item pass runs, animated
// and toggling items, a moving door, a fading wall and two players.
Game every_kind_level() {
  testkit::CollisionWorldBuilder cb;
  const std::size_t ground = cb.node();
  cb.floor(ground, -40, -40, 40, 40, 0.0F);
  const std::size_t door = cb.node({.name = "DOOR", .flags = 0x1000});
  const std::size_t wall = cb.node({.name = "WALL", .flags = 0x1000});
  const std::size_t spinner = cb.node({.name = "SPIN", .flags = 0x1000});

  std::vector<ItemDef> defs;
  // Each pair is a kind and a subtype. One item is made per definition in this order, so the
  // position here is also the instance number: 4 is {5, 0}, 8 is {10, 53}, 9 and 10 are the two of
  // kind 12, and 11 is {13, 0}. Inserting a pair in the middle would shift the settings made by
  // number further down.
  for (const auto& [kind, subtype] : std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0},
                                                                                        {2, 0},
                                                                                        {3, 0},
                                                                                        {4, 0},
                                                                                        {5, 0},
                                                                                        {8, 4},
                                                                                        {9, 1},
                                                                                        {10, 44},
                                                                                        {10, 53},
                                                                                        {12, 0},
                                                                                        {12, 2},
                                                                                        {13, 0},
                                                                                        {6, 0}}) {
    defs.push_back(ItemDefBuilder().kind(kind).subtype(subtype).timer(-6).duration(4).build());
  }
  testkit::GameBuilder b;
  b.mode(game_mode::kInPlay)
      .item_defs(defs)
      .player(0, play_state::kInPlay, {1, 0, 1})
      .player(1, play_state::kInPlay, {-3, 0, 2});
  // Thirteen items stand in a row from x = -6 to x = 6, all at z = 8.
  for (std::uint32_t d = 0; d < defs.size(); ++d) {
    b.item(d, {static_cast<float>(d) - 6.0F, 0.0F, 8.0F});
  }
  Game game = b.sound_on().build();
  game.collision.world = cb.world();
  const std::size_t n = game.collision.world.nodes->size();
  // These arrays run parallel to the collision nodes, so they are sized from the finished world
  // before door and wall index into them.
  game.items.object_words.assign(n, 0);
  game.items.node_flags.assign(n, 0);
  game.items.node_heights.assign(n, 0.0F);
  game.items.node_offsets.assign(n, Vec3{});
  // The word packs several fields: 20 starts at bit 32 and 0x20 at bit 48. The operands must be 64
  // bits wide before the shift, since shifting an int that far is undefined.
  game.items.object_words[door] = (std::uint64_t{20} << 32) | (std::uint64_t{0x20} << 48);
  game.items.object_words[wall] = std::uint64_t{0x1400} << 32;
  game.items.object_motions = {
      {.node = static_cast<std::uint32_t>(door), .travel_b = 0.0F, .third = 3.0F, .count = 0},
      {.node = static_cast<std::uint32_t>(wall), .count = -1}};
  game.items.runtime.spin_factors = {1, 2, 3, 4, 5, 6, 7, 8};
  game.items.runtime.launch = {0, 0};
  // Item timers fall by this number in each step, so the level counts down in twos.
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.num_virtual_players = 2;
  game.globals.boss_type = -1;
  game.globals.world_bottom = -100.0F;
  game.extra.mode_950 = 3;
  game.extra.item_active_dist = 1.0e6F;
  game.level_record.set_f32(152, 1.0F);
  game.level_record.set_f32(216, 1.5F);
  game.camera.snapshot.valid = 1;
  // Near and far distance, four side factors, the three view axes, then the eye. With the eye at z
  // = -5 the items at z = 8 have a depth of 13, well inside 1 to 100.
  game.camera.snapshot.volume = {1.0F, 100.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 0, 0,
                                 0,    1.0F,   0,    0,    0,    1.0F, 0,    0, -5.0F};
  for (std::size_t i = 0; i < game.items.instances.size(); ++i) {
    ItemInstance& it = game.items.instances[i];
    for (const std::size_t diagonal : {16U, 36U, 56U}) it.set_f32(diagonal, 1.0F);
    it.set_f32(item_field::kReach, 1.0F);
    it.set_u16(item_field::kStatus, 0x0045);  // animated, toggling, always updated
  }
  ItemInstance& trigger = game.items.instances[4];
  trigger.set_u16(244, 0x0004);
  // Items name a node by its index plus one, here and for the spinner below.
  trigger.set_i32(240, static_cast<std::int32_t>(door + 1));
  trigger.set_u8(226, 0x01);
  trigger.set_i16(258, -1);
  for (const std::size_t r : {9U, 10U}) {
    game.items.instances[r].set_i32(240, static_cast<std::int32_t>(spinner + 1));
    game.items.instances[r].set_f32(244, 0.05F);
    game.items.instances[r].set_f32(248, 2.0F);
  }
  // Instance 8 keeps the animated and always updated bits but drops the toggling bit 0x0004.
  game.items.instances[8].set_u16(item_field::kStatus, 0x0041);
  game.items.instances[8].set_f32(252, 12.0F);
  game.items.instances[11].set_f32(240, 20.0F);
  game.items.instances[11].set_i32(244, 9);
  return game;
}

void run(Game& game, int ticks) {
  const PlayersCallback players = [](Game&) -> StepError { return std::nullopt; };
  for (int t = 0; t < ticks; ++t) mod::do_frame(game, nullptr, players);
  // Whatever the frames gathered in the profile is dropped, so it cannot make two otherwise equal
  // states differ.
  game.profile.clear();
}

TEST(ItemTick, TwoHundredTicksRepeatBitForBitAndFromACopy) {
  // Copies of one level share its read-only tables (the audio table).
  const Game level = every_kind_level();
  Game a = level;
  Game b = level;
  run(a, 100);
  run(b, 100);
  // The copy is taken after 100 ticks; if any state that matters lived outside Game, it would be
  // missing here and the last 100 ticks could drift apart.
  Game copy = a;
  run(a, 100);
  run(b, 100);
  run(copy, 100);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == copy);
  // A failing step is recorded here and does not end the run. Two runs that fail alike would still
  // compare equal, so the item step's errors need a check of their own.
  for (const auto& [key, count] : a.step_errors) {
    EXPECT_FALSE(key.starts_with("do_items")) << key;
  }
  // Without this, a level in which the items never moved would pass the comparisons above.
  EXPECT_FALSE(a.items == level.items) << "the items changed over the ticks";
}

}  // namespace
}  // namespace zef::core
