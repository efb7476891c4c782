/*
 * Builds small games whose items share one definition and checks the item_runtime calls that
 * reset, animate and remove an item. game_with fills the instances, animate flags and the BOX
 * sequence list; each test then changes a few fields, makes its call and reads back raw instance
 * fields and the side tables, which are indexed by item slot. An animation entry has to exist
 * before a play request or a removal can act on it, so the tests run reset_item_state or
 * init_item_anim first.
 */
#include "zef/core/game/items/item_anim.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

// A game with `n` live items of definition 0 (kind `kind`, named "BOX"),
// animated, and "BOX" with two sequences in the level's tree words.
Game game_with(std::size_t n, std::int32_t kind = 2) {
  Game game;
  game.globals.anim_time_scale = 1.0F;
  game.items.defs = ItemDefs(std::vector<ItemDef>{ItemDefBuilder().kind(kind).name("BOX").build()});
  items::grow_instances(game.items, n);
  game.items.animate_flags.assign(n, 1);
  // No slot may start out equal to kFree, since the removal test tells freed slots from live ones
  // by this value.
  for (ItemInstance& it : game.items.instances) it.set_u16(item_field::kStatus, 0);
  game.tree_words["BOX"] = {SequenceWord{.frame_count = 4, .ticks_per_frame = 2},
                            SequenceWord{.frame_count = 6, .ticks_per_frame = 2}};
  game.items.free_hint = n;
  return game;
}

TEST(ItemAnim, RemoveItemFreesTheSlotAndItsChild) {
  struct Case {
    std::int32_t kind;
    bool with_child;
    bool child_freed;
  };
  const Case cases[] = {
      {1, true, true},
      {2, true, true},
      {2, false, false},
      {3, true, false},  // only pickups and containers carry a child
  };
  for (const Case& c : cases) {
    Game game = game_with(4, c.kind);
    // Links hold slot + 1. The chain 1 to 2 to 3 shows that a removal goes one level down and no
    // further.
    game.items.instances[1].set_i32(item_field::kChildLink, 3);  // slot 2
    game.items.instances[2].set_i32(item_field::kChildLink, 4);  // slot 3: not followed
    game.items.parents.resize(3, ItemParent{.present = true, .node = 5});
    game.items.anim_nodes.assign(3, std::uint64_t{7});
    game.items.anchors.assign(3, ItemAnchor{.set = 1});
    game.items.fade_map[1] = 9;
    game.items.instance_lists.assign(4, {1, 2});
    game.items.blink_set = {1};
    // The reset creates the animation entry. Without it the check after the removal that anims[1]
    // is empty would prove nothing.
    ASSERT_EQ(item_runtime::reset_item_state(game, 1), std::nullopt);
    ASSERT_TRUE(game.items.anims[1].has_value());

    item_runtime::remove_item(game, 1, c.with_child);
    const ItemState& s = game.items;
    EXPECT_EQ(s.instances[1].u16_at(item_field::kStatus), item_field::kFree);
    EXPECT_FALSE(s.parents[1].present);
    EXPECT_EQ(s.parents[1].node, 5U) << "the entry keeps its node";
    EXPECT_FALSE(s.anim_nodes[1].has_value());
    EXPECT_EQ(s.anchors[1].set, 0);
    EXPECT_FALSE(s.fade_map.contains(1));
    EXPECT_TRUE(s.instance_lists[1].empty());
    EXPECT_FALSE(s.anims[1].has_value());
    // The hint drops from 4 to the lower of the freed slots; freeing the child at slot 2 as well
    // must not leave it at 2.
    EXPECT_EQ(s.free_hint, 1U);
    EXPECT_EQ(s.instances[2].u16_at(item_field::kStatus) == item_field::kFree, c.child_freed)
        << c.kind;
    EXPECT_NE(s.instances[3].u16_at(item_field::kStatus), item_field::kFree);
  }

  // Without an entry or side tables only the status and the hint change.
  Game game = game_with(3);
  game.items.free_hint = 2;
  Game before = game;
  item_runtime::remove_item(game, 2, true);
  // With just the status patched in the snapshot, comparing the whole lists proves that no other
  // instance field changed.
  before.items.instances[2].set_u16(item_field::kStatus, item_field::kFree);
  EXPECT_EQ(game.items.instances, before.items.instances);
  EXPECT_EQ(game.items.free_hint, 2U);
}

TEST(ItemAnim, EntriesComeFromTheObjectName) {
  Game game = game_with(3);
  game.items.animate_flags[1] = 0;
  // Items 0 and 1 get no name of their own, and item 0 still finds the BOX sequences through its
  // definition. Item 2's name has no list in tree_words.
  game.items.object_names.resize(3);
  game.items.object_names[2] = "UNKNOWN";
  game.tree_entries["BOX"] = TreeEntry{.node_count = 11, .has_skeletal = true, .null1_node = 0};
  for (std::size_t i = 0; i < 3; ++i)
    ASSERT_EQ(item_runtime::init_item_anim(game, i), std::nullopt);
  ASSERT_TRUE(game.items.anims[0].has_value());
  EXPECT_FALSE(game.items.anims[1].has_value()) << "not animated";
  EXPECT_FALSE(game.items.anims[2].has_value()) << "a name without sequences";
  const ItemInstance& it = game.items.instances[0];
  EXPECT_EQ(it.i32_at(item_field::kNameValue), 11);
  EXPECT_EQ(it.i32_at(248), 1) << "a container whose name has a selector";
  EXPECT_EQ(it.f32_at(item_field::kOne), 1.0F);
  EXPECT_EQ(game.items.anims[0]->loop, 1);

  // Play requests: none without an entry or past the list.
  auto none = item_runtime::play_item_anim(game, 2, 0, 2);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, 0U);
  const AnimChannel channel = game.items.anims[0]->channel;
  // BOX has sequences 0 and 1, so 2 is the first index past the list. The request returns 0 as a
  // value, not as an error.
  auto past = item_runtime::play_item_anim(game, 0, 2, 2);
  ASSERT_TRUE(past.has_value());
  EXPECT_EQ(*past, 0U);
  EXPECT_EQ(game.items.anims[0]->channel, channel) << "the channel is untouched";

  auto played = item_runtime::play_item_anim(game, 0, 1, 2);
  ASSERT_TRUE(played.has_value()) << played.error();
  EXPECT_NE(*played & 1U, 0U);
  EXPECT_EQ(game.items.anims[0]->current, 1);
  EXPECT_EQ(game.items.instances[0].i16_at(item_field::kSequence), 1);
  EXPECT_EQ(game.items.instances[0].i16_at(item_field::kSequenceCount), 2);
  EXPECT_EQ(game.items.instances[0].i16_at(item_field::kFrameCount), 6);

  // A copy of the game shares the level's sequence lists.
  const Game copy = game;
  // Comparing addresses rather than contents proves shared storage; a deep copy with equal words
  // would fail here.
  EXPECT_EQ(copy.items.anims[0]->sequences->data(), game.items.anims[0]->sequences->data());
}

TEST(ItemAnim, ResetTargetsTheArmedState) {
  struct Case {
    std::uint16_t status;
    std::uint8_t want_target;
    std::uint16_t want_sequence;
  };
  // Bit 0x1 alone selects target and sequence 1. With bit 0x4 also set, as in 0x0005, or with
  // neither bit, both are 0.
  const Case cases[] = {{0x0001, 1, 1}, {0x0005, 0, 0}, {0x0000, 0, 0}};
  for (const Case& c : cases) {
    Game game = game_with(1);
    game.items.instances[0].set_u16(item_field::kStatus, c.status);
    game.items.blink_set = {0};
    ASSERT_EQ(item_runtime::reset_item_state(game, 0), std::nullopt);
    EXPECT_TRUE(game.items.blink_set.empty());
    EXPECT_EQ(game.items.instances[0].u8_at(item_field::kStateTarget), c.want_target);
    EXPECT_EQ(game.items.anims[0]->current, c.want_sequence) << c.status;
  }
}

}  // namespace
}  // namespace zef::core
