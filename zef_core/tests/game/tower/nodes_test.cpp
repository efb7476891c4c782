/*
 * Covers the tower's work on world nodes: setting and clearing flag bits, fading, placing shard
 * and rune effects on a node, and opening doors through special triggers. The node lists keep a
 * change counter beside the masks, so tests can tell a real change from a repeated call. Triggers
 * are linked items: firing one by id opens its node and then follows its link to the next,
 * whatever id that one has.
 */
#include <gtest/gtest.h>

#include "tower_fixture.hpp"
#include "zef/core/game/items/runtime.hpp"
#include "zef/core/game/tower/tower.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace tower_test;

TEST(TowerNodes, FlagsChangeMasksAndCountOnlyRealChanges) {
  Game game = tower_builder().build();
  WorldNodeLists& n = game.collision.nodes;
  const std::size_t ray = node_of("L1XPLIGHTRAY01");
  tower::set_node_flag(game, "L1XPLIGHTRAY01", 4);
  EXPECT_EQ(n.words_a[ray], 4U);
  EXPECT_EQ(n.changes, 1U);
  tower::set_node_flag(game, "L1XPLIGHTRAY01", 4);  // already so
  EXPECT_EQ(n.changes, 1U);
  // Clearing does more than drop the bit from words_a: it records the same bit in words_b.
  tower::clear_node_flag_at(game, ray, 4);
  EXPECT_EQ(n.words_a[ray], 0U);
  EXPECT_EQ(n.words_b[ray], 4U);
  EXPECT_EQ(n.changes, 2U);
  tower::set_node_flag(game, "NO SUCH NODE", 4);
  // The fixture has six nodes, so 99 is out of range. Like an unknown name, it is ignored without
  // touching the counter.
  tower::set_node_flag_at(game, 99, 4);
  EXPECT_EQ(n.changes, 2U);
  // Fade values are capped at 255, so the repeat with 255 finds the pair already as asked and
  // counts nothing.
  tower::set_node_fade(game, true, ray, 300);
  EXPECT_EQ(n.pairs[ray], (std::array<std::uint8_t, 2>{1, 255}));
  tower::set_node_fade(game, true, ray, 255);
  tower::set_node_fade(game, false, ray, 0);
  EXPECT_EQ(n.changes, 3U);
}

TEST(TowerNodes, PlacedEffectShowsItsEndAndStopsOnceHeadersRunOut) {
  Game game = tower_builder().build();
  const std::size_t frame = node_of("L1WINDOWFRAME");
  ASSERT_EQ(tower::place_node_effect(game, "SHARD3", frame), std::nullopt);
  EXPECT_EQ(game.effects.dynamic_header_count, 1U);
  // Finds the slot by its header number, 97, the one the placed effect took from the dynamic
  // headers.
  const auto slot = static_cast<std::size_t>(
      std::find_if(game.effects.records.begin(), game.effects.records.end(),
                   [](const EffectSlot& r) { return r.i32_at(effect_field::kHeader) == 97; }) -
      game.effects.records.begin());
  ASSERT_LT(slot, game.effects.records.size());
  // atime − 30 frames × 0.0333333
  EXPECT_EQ(game.effects.nodes[slot].start_time, 100.0F - 30.0F * 0.0333333F);
  EXPECT_EQ(game.effects.nodes[slot].world_position, (Vec3{1, 2, 3}));

  // Unknown and empty names place nothing and take no header.
  EXPECT_EQ(tower::place_node_effect(game, "SHARD9", frame), std::nullopt);
  EXPECT_EQ(tower::place_node_effect(game, "", frame), std::nullopt);
  EXPECT_EQ(game.effects.dynamic_header_count, 1U);

  // With the headers used up, starting an effect is no error: the result holds a value, and that
  // value is an empty optional.
  game.effects.dynamic_header_count = effects::kDynamicHeaders;
  const std::expected<std::optional<std::int32_t>, std::string> none =
      tower::start_node_effect(game, "SHARD4", frame);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, std::nullopt);
}

TEST(TowerSpecialTriggers, OpenTheirNodesDownTheChain) {
  struct Case {
    bool instant;
    std::uint32_t flags;
    std::uint32_t want_flags;
    std::uint8_t want_second;
    float want_height;
  };
  // An object with flag 0x2000000 gains 0x200000, and 0x800000 as well when instant: 0x2A00000 in
  // total. Without that flag the flags stay 0, and an instant opening moves the object to
  // base_height + third = 2.5 + 5.0 = 7.5.
  const Case cases[] = {
      {false, 0x2000000, 0x2200000, 47, 0.0F},
      {true, 0x2000000, 0x2A00000, 47, 0.0F},
      {false, 0, 0, 0, 0.0F},
      {true, 0, 0, 0, 7.5F},  // the mover jumps to its open value
  };
  for (const Case& c : cases) {
    testkit::GameBuilder b = tower_builder();
    const std::size_t door = node_of("DOOR");
    const std::size_t door2 = node_of("DOOR2");
    add_trigger(b, 101, static_cast<std::int64_t>(door), 1);
    add_trigger(b, 7, static_cast<std::int64_t>(door2));  // chained, with another id
    Game game = b.build();
    for (std::uint64_t& w : game.items.object_words) w = object_word::with_flags(w, c.flags);
    game.items.object_motions.push_back(
        {.node = static_cast<std::uint32_t>(door2), .base_height = 2.5F, .third = 5.0F});
    ASSERT_EQ(tower::fire_special_trigger(game, 101, c.instant), std::nullopt);
    for (const std::size_t node : {door, door2}) {
      const std::uint64_t w = game.items.object_words[node];
      EXPECT_EQ(object_word::state(w), 47) << c.instant;
      EXPECT_EQ(object_word::previous(w), c.want_second) << c.instant;
      EXPECT_EQ(object_word::flags(w), c.want_flags) << c.instant;
      // The collision world holds its own copy of the flags, which must follow the object word.
      EXPECT_EQ(game.collision.world.node_flags[node], c.want_flags);
    }
    EXPECT_EQ(game.items.node_heights[door2], c.want_height) << c.instant;
    for (const ItemInstance& it : game.items.instances) {
      // Both triggers are marked as fired, including the chained one that was never asked for by
      // id.
      EXPECT_EQ(it.u16_at(item_field::kStatus) & 0x0400, 0x0400);
      EXPECT_EQ(it.u8_at(220), 2);
      EXPECT_EQ(it.u8_at(222), 2);
    }
  }
}

TEST(TowerSpecialTriggers, UnusableOrOtherIdsChangeNothingAndALoopIsAnError) {
  testkit::GameBuilder b = tower_builder();
  const auto door = static_cast<std::int64_t>(node_of("DOOR"));
  add_trigger(b, 5, door, 1);
  add_trigger(b, 6, door, 0);  // loops back to the first
  add_trigger(b, 8, door);
  // Status 0x8000 makes the trigger with id 8 unusable, so firing that id must change nothing. It
  // is the third item, hence index 2.
  b.game().items.instances[2].set_u16(item_field::kStatus, 0x8000);
  Game game = b.build();
  const Game before = game;
  EXPECT_EQ(tower::fire_special_trigger(game, 9, true), std::nullopt);
  EXPECT_EQ(tower::fire_special_trigger(game, 8, true), std::nullopt);
  EXPECT_EQ(game.items, before.items);
  // The chain runs 5, 6 and back to 5. The loop is noticed only on the way back, so the door is
  // already open and both triggers are already marked when the error returns.
  EXPECT_EQ(tower::fire_special_trigger(game, 5, false),
            std::optional<std::string>("special trigger chain cycle"));
  EXPECT_EQ(object_word::state(game.items.object_words[static_cast<std::size_t>(door)]), 47);
  EXPECT_EQ(game.items.instances[1].u8_at(222), 2);
}

}  // namespace
}  // namespace zef::core
