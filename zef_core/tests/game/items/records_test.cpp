#include "zef/core/game/items/records.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/init.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using testkit::ItemDefBuilder;

ItemState state_with(std::vector<ItemDef> defs) {
  ItemState s;
  s.defs = ItemDefs(std::move(defs));
  return s;
}

void make_live(ItemState& s, std::size_t n) {
  items::grow_instances(s, n);
  for (ItemInstance& it : s.instances) it.set_u16(item_field::kStatus, 0);
}

TEST(ItemRecords, RandomPickUsesCounterAndSlot) {
  struct Case {
    std::uint32_t counter;
    std::size_t slot;
    std::uint32_t alternatives;
    std::uint32_t want;
  };
  const Case cases[] = {
      {64, 7, 3, 0},            // (64 / 32 + 7) mod 3
      {64, 8, 3, 1},            // the slot moves the pick
      {96, 7, 3, 1},            // so does the counter
      {64, 7, 0, 0},            // no alternatives: the first
      {0xFFFF'FFF0U, 0, 5, 2},  // 134217727 mod 5
  };
  for (const Case& c : cases) {
    ItemState s;
    s.setup.random_counter = c.counter;
    EXPECT_EQ(items::random_def_pick(s, c.slot, c.alternatives), c.want) << c.counter;
    EXPECT_EQ(s.setup.random_counter, c.counter + 439U) << "the counter steps even without a pick";
  }
  ItemState s;
  s.setup.random_counter = 64;
  EXPECT_EQ(items::peek_random_pick(s, 7, 3), 0U);
  EXPECT_EQ(s.setup.random_counter, 64U);
  EXPECT_EQ(items::next_random_pick(s, 7, 0), 0U);
  EXPECT_EQ(s.setup.random_counter, 64U + 439U);
}

TEST(ItemRecords, AllocationHintAndCap) {
  ItemState s;
  make_live(s, 10);
  s.free_hint = 10;
  s.instances[3].set_u16(item_field::kStatus, item_field::kFree);
  s.instances[3].set_u16(item_field::kKept, 0xBEEF);
  s.instances[3].set_f32(100, 7.0F);

  // The scan starts at the hint: slot 3 below it is not seen.
  auto a = items::alloc_instance(s, 600);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a, 10U);
  EXPECT_EQ(s.instances.size(), 11U);
  EXPECT_EQ(s.instances[10].i16_at(item_field::kLink), -1);

  // With the hint lowered the freed slot is reused, zeroed but for byte 230.
  s.free_hint = 3;
  auto b = items::alloc_instance(s, 600);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, 3U);
  EXPECT_EQ(s.free_hint, 4U);
  EXPECT_EQ(s.instances[3].u16_at(item_field::kKept), 0xBEEF);
  EXPECT_EQ(s.instances[3].f32_at(100), 0.0F);
  EXPECT_EQ(s.instances[3].u16_at(item_field::kStatus), 0);

  // At the cap nothing changes, not even the hint.
  make_live(s, 11);
  s.free_hint = 5;
  const ItemState before = s;
  auto full = items::alloc_instance(s, 11);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error(), "MaxItems exceeded (FatalErrorC)");
  EXPECT_EQ(s, before);
}

TEST(ItemRecords, CreateItemCapIsTheLargerOfSlotsPlus500AndMaxItems) {
  struct Case {
    std::size_t slots;
    std::size_t max_items;
    bool fits;
  };
  // Every slot is taken; the next one is slot `slots`.
  const Case cases[] = {
      {100, 150, true},  // cap 600
      {599, 150, true},  // cap 1099
      {100, 100, true},
      {700, 1200, true},  // max_items 1200 is the larger
  };
  for (const Case& c : cases) {
    Game game;
    game.items = state_with({ItemDefBuilder().kind(6).name("ROCK").build()});
    make_live(game.items, c.slots);
    game.items.free_hint = c.slots;
    game.items.max_items = c.max_items;
    auto made = items::create_item(game, 0, std::nullopt);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(*made, c.slots);
    EXPECT_TRUE(items::instance_is_live(game.items.instances[c.slots]));
  }
  // An error of the set-up leaves the slot allocated and zeroed.
  Game game;
  game.items = state_with({ItemDefBuilder().kind(6).build()});
  auto bad = items::create_item(game, 7, std::nullopt);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "definition index");
  ASSERT_EQ(game.items.instances.size(), 1U);
  EXPECT_EQ(game.items.instances[0].u16_at(item_field::kStatus), 0);
  EXPECT_EQ(game.items.free_hint, 1U);
}

TEST(ItemRecords, DefinitionNamesAndLookup) {
  ItemDef full = ItemDefBuilder().name("ABCDEFGHIJKLMNOPQRST").build();
  full.set_u8(60, 'X');  // the byte after the field is not read
  EXPECT_EQ(items::def_name(full), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(items::def_name(ItemDef{}), "");

  const ItemState s = state_with({
      ItemDefBuilder().kind(1).subtype(3).name("KEY").build(),
      ItemDefBuilder().kind(1).subtype(2).name("key").build(),
      ItemDefBuilder().kind(1).subtype(2).name("KEY").build(),
      ItemDefBuilder().kind(1).subtype(2).name("KEYRING").build(),
  });
  struct Case {
    std::int32_t kind;
    std::int32_t subtype;
    std::string_view name;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {1, 0, "KEY", 0},      // subtype 0: any
      {1, 2, "KEY", 2},      // case counts
      {1, 2, "KEYRING", 3},  // the whole name
      {1, 2, "KEYR", std::nullopt},
      {2, 0, "KEY", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(items::find_def(s, c.kind, c.subtype, c.name), c.want);
}

TEST(ItemRecords, PlayerCountTest) {
  struct Case {
    std::int8_t need;
    std::int32_t players;
    std::int32_t mode;
    std::int32_t global_958;
    bool present;
  };
  const Case cases[] = {
      {0, 1, 0, 0, true},      {3, 2, 0, 0, false},       // M <= 10: W >= M
      {3, 4, 0, 0, true},      {3, 1, 0x8000, 0, false},  // bit 0x8000 counts as two players
      {2, 1, 0x8000, 0, true}, {3, 4, 0, 3, true},        // a forced count: M = F exactly
      {2, 4, 0, 3, false},     {12, 2, 0, 0, true},       // M >= 11: M = W + 10
      {12, 3, 0, 0, false},    {13, 1, 0, 3, true},       // ... or F + 10
      {11, 1, 0, 3, false},    {-1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    ItemSetupContext ctx;
    ctx.num_virtual_players = c.players;
    ctx.game_mode = c.mode;
    ctx.global_958 = c.global_958;
    EXPECT_EQ(items::player_count_present(ctx, c.need), c.present)
        << int{c.need} << " " << c.players << " " << c.global_958;
  }
}

TEST(ItemRecords, RandomCountDrawsFromTheItemSeed) {
  ItemState s;
  EXPECT_EQ(items::random_count(s, 4, 9), 4);
  EXPECT_EQ(items::random_count(s, 0, 9), 9);
  EXPECT_EQ(s.seed, 0) << "no draw for a plain count";
  const std::int32_t v = items::random_count(s, -10, 9);
  EXPECT_EQ(s.seed, 12345);
  EXPECT_EQ(v, 5 + 12345 % 10);
}

}  // namespace
}  // namespace zef::core
