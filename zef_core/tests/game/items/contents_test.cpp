/*
 * Opens chests through pickups::spawn_chest_contents and checks the spawned instance, its links to
 * the chest, the random choices and the error texts. chest_game writes the content's definition
 * number and amount into each chest, and the call either appends an instance, turns the chest
 * itself into a gold container, or returns an error and adds nothing. Links between instances are
 * stored as the instance number plus one.
 */
#include "zef/core/game/items/contents.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/testkit/collision_world_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

// Definitions: 0 a chest, 1 a key, 2 "KEYRING", 3 a random choice of 1 or 2
// (1, 5, 5), 4 a random choice that names itself, 5 gold, 6 a gold container.
std::vector<ItemDef> defs() {
  ItemDef gold = ItemDefBuilder().kind(1).subtype(1).name("GOLD").build();
  // This default amount reappears as the value of the gold container in the last test, whose chest
  // is given an amount of 0.
  gold.set_i32(64, 250);
  return {ItemDefBuilder().kind(2).subtype(3).name("CHEST").build(),
          ItemDefBuilder().kind(1).subtype(2).name("KEY").build(),
          ItemDefBuilder().kind(1).subtype(2).name("KEYRING").build(),
          ItemDefBuilder().kind(-1).alternatives({1, 5, 5}).build(),
          ItemDefBuilder().kind(-1).alternatives({4}).build(),
          gold,
          ItemDefBuilder().kind(2).subtype(47).name("GOLDBOX").build()};
}

// A game with `n` chests of definition 0 holding definition `content`.
Game chest_game(std::size_t n, std::uint16_t content, std::int16_t amount = 0) {
  testkit::CollisionWorldBuilder cb;
  cb.floor(cb.node(), -32, -32, 32, 32, 0.0F);
  testkit::GameBuilder b;
  b.item_defs(defs());
  for (std::size_t i = 0; i < n; ++i) b.item(0, {static_cast<float>(i), 0, 0});
  Game game = b.build();
  game.collision.world = cb.world();
  for (ItemInstance& it : game.items.instances) {
    it.set_u16(240, content);
    it.set_i16(256, amount);
    // Matrix rows are 16 bytes apart, so 16, 36 and 56 are the diagonal of the rotation part.
    for (const std::size_t diagonal : {16U, 36U, 56U}) it.set_f32(diagonal, 1.0F);
  }
  // The hint points just past the chests, where the tests expect the spawned item.
  game.items.free_hint = n;
  return game;
}

TEST(ChestContents, KeysBecomeAKeyRingOfTheirCount) {
  struct Case {
    std::int16_t amount;
    std::uint32_t def;
    std::int32_t value;
  };
  // The amount selects the definition: 2 or 3 keys become one KEYRING with that value, 1 stays a
  // KEY, and 0 counts as one key.
  for (const Case c : {Case{3, 2, 3}, Case{1, 1, 1}, Case{0, 1, 1}, Case{2, 2, 2}}) {
    Game game = chest_game(1, 1, c.amount);
    ASSERT_EQ(pickups::spawn_chest_contents(game, 0, true, 2), std::nullopt);
    ASSERT_EQ(game.items.instances.size(), 2U);
    const ItemInstance& key = game.items.instances[1];
    EXPECT_EQ(key.u32_at(item_field::kDefIndex), c.def) << c.amount;
    EXPECT_EQ(key.i32_at(244), c.value) << c.amount;
    // The 2 passed as the last argument comes back as the owner.
    EXPECT_EQ(key.i8_at(item_field::kOwner), 2);
    EXPECT_EQ(key.i16_at(256), 30) << "pickup delay";
    EXPECT_EQ(key.i32_at(252), 1) << "linked to the chest";
  }
}

TEST(ChestContents, RandomChoicesAndTheirErrors) {
  // Two chests resolving on the same tick pick by their own index.
  Game game = chest_game(2, 3);
  // The expected picks below are worked out from a counter of 0; each choice then advances it by
  // 439.
  game.items.setup.random_counter = 0;
  ASSERT_EQ(pickups::spawn_chest_contents(game, 0, false, 0), std::nullopt);
  ASSERT_EQ(pickups::spawn_chest_contents(game, 1, false, 0), std::nullopt);
  // The choice is written back over the chest's content word, so the word now names a real
  // definition and no longer the random one.
  EXPECT_EQ(game.items.instances[0].u16_at(240), 1);  // alternative (0 / 32 + 0) mod 3
  EXPECT_EQ(game.items.instances[1].u16_at(240), 5);  // alternative (439 / 32 + 1) mod 3 = 2
  EXPECT_EQ(game.items.setup.random_counter, 2U * 439U);

  struct Case {
    std::uint16_t content;
    const char* error;
  };
  // Definition 4 offers only itself, so following it never reaches an item, and 99 lies beyond the
  // seven definitions. Both must fail without adding an instance.
  const Case cases[] = {{4, "random chest content chain"}, {99, "chest content"}};
  for (const Case& c : cases) {
    Game g = chest_game(1, c.content);
    EXPECT_EQ(pickups::spawn_chest_contents(g, 0, false, 0), std::optional<std::string>(c.error));
    EXPECT_EQ(g.items.instances.size(), 1U);
  }
  // An empty chest holds nothing.
  Game empty = chest_game(1, 0x8001);
  // The low bits still name the key; the 0x8000 bit is what stops it from being spawned, and that
  // is a normal result, not an error.
  EXPECT_EQ(pickups::spawn_chest_contents(empty, 0, false, 0), std::nullopt);
  EXPECT_EQ(empty.items.instances.size(), 1U);
}

TEST(ChestContents, KeptInsideAndGoldChests) {
  Game game = chest_game(1, 1);
  game.items.instances[0].set_i32(248, 1);
  ASSERT_EQ(pickups::spawn_chest_contents(game, 0, false, 0), std::nullopt);
  // With 1 at offset 248 the link runs both ways: the chest stores 2 for instance 1, and the key
  // stores 1 for instance 0.
  EXPECT_EQ(game.items.instances[0].i32_at(252), 2);
  EXPECT_EQ(game.items.instances[1].i32_at(252), 1);
  EXPECT_EQ(game.items.instances[1].i8_at(item_field::kOwner), -1);

  // A gold chest (subtype 48) turns into the last gold container.
  std::vector<ItemDef> d = defs();
  d[0] = ItemDefBuilder().kind(2).subtype(48).name("CHEST").build();
  Game gold = chest_game(1, 5);
  // chest_game builds with defs(), where definition 0 is an ordinary chest, so the changed list
  // has to replace it afterwards.
  gold.items.defs = ItemDefs(d);
  ASSERT_EQ(pickups::spawn_chest_contents(gold, 0, false, 0), std::nullopt);
  EXPECT_EQ(gold.items.instances.size(), 1U);
  EXPECT_EQ(gold.items.instances[0].u32_at(item_field::kDefIndex), 6U);
  EXPECT_EQ(gold.items.instances[0].i32_at(244), 250);
}

}  // namespace
}  // namespace zef::core
