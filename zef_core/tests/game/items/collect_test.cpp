/*
 * Runs pickups::pick_up_item on a small game built from a fixed list of item definitions and
 * checks what it leaves in the player records, the item instances and the event list. The main
 * test is a table: pickup_game builds a fresh state, the row's before function bends it, the call
 * picks up instance 0 for player 1, and the row compares the event texts, runs its own check, or
 * both. The second test drives the same call through the owner and link fields and looks at the
 * removal timers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "pickup_events.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/items.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using pickup_test::event_texts;
using testkit::ItemDefBuilder;
namespace pf = player_field;
using Texts = std::vector<std::string>;

// Byte offsets into raw records: kValue and kFlagsWord lie in an item instance, kGoldStat and
// kReaction in a player record. The accessor chooses the width, so a changed offset also needs a
// look at every i32, u32 or u16 call that uses it.
constexpr std::size_t kValue = 244;
constexpr std::size_t kFlagsWord = 240;
constexpr std::size_t kGoldStat = 2880;  // class 0
constexpr std::size_t kReaction = 2356;

// Definitions by subtype: 0 gold, 1 keys, 2 "CHICKEN", 3 a rune of bit 3,
// 4 a subtype-9 power-up, 5 a potion.
std::vector<ItemDef> defs() {
  ItemDef rune = ItemDefBuilder().kind(1).subtype(10).name("RUNE").build();
  // The 3 is a bit number: taking this rune sets 1 << 3 = 0x8 in kProgressFlags, the value the
  // rune rows set up and expect.
  rune.set_i16(64, 3);
  // Cases name a definition by its position here, so a new one belongs at the end. The word 7
  // given to POTION is what the potion row later finds in the newly filled slots.
  return {ItemDefBuilder().kind(1).subtype(1).name("GOLD").build(),
          ItemDefBuilder().kind(1).subtype(2).name("KEY").build(),
          ItemDefBuilder().kind(1).subtype(3).name("CHICKEN").build(),
          rune,
          ItemDefBuilder().kind(1).subtype(9).name("POWER").build(),
          ItemDefBuilder().kind(1).subtype(4).pickup_word(7).name("POTION").build()};
}

// Player 1 in play (number 1, health 500 of 500) beside player 0, and one
// instance of `def` worth `value`; a second instance of `def` too.
Game pickup_game(std::uint32_t def, std::int32_t value) {
  Game game = testkit::GameBuilder()
                  .player(0, 1)
                  .player(1, 1)
                  .item_defs(defs())
                  .item(def)
                  .item(def)
                  .sound_on()
                  .build();
  for (std::size_t r = 0; r < 4; ++r)
    game.players[r].set_u32(pf::kNumber, static_cast<std::uint32_t>(r));
  PlayerRecord& p = game.players[1];
  p.set_i32(pf::kLevel, 1);
  p.set_f32(pf::kHealth, 500.0F);
  game.level_record.set_f32(164, 1.0F);  // damage at full strength
  // The limits shape the key and potion rows: 8 keys leave room for one more, 1 potion for two
  // more.
  game.globals.max_keys_per_player = 9;
  game.globals.max_potions_per_player = 3;
  for (ItemInstance& it : game.items.instances) {
    it.set_i32(kValue, value);
    // Owner -1 gives the removal timer of 8 that "ItemExpired 0 8" shows in the event lists; the
    // other owners tried below give 15.
    it.set_i8(item_field::kOwner, -1);
  }
  return game;
}

bool removal_started(const Game& game, std::size_t i) {
  // A pickup leaves the instance in its place and only marks it with this status bit and a timer,
  // so a check has to look at the bit and not at the number of instances.
  return (game.items.instances[i].u16_at(item_field::kStatus) & 0x100) != 0;
}

TEST(CollectItems, OutcomesByKind) {
  struct Case {
    const char* what;
    std::uint32_t def;
    std::int32_t value;
    std::function<void(Game&)> before;
    // No value skips the comparison, while an empty list demands that the pickup raised no event
    // at all.
    std::optional<std::vector<std::string>> events;  // the whole list, when given
    std::function<void(const Game&)> check;
  };
  ClassData data;
  data.powerup_time_58 = 1.0F;
  const std::vector<Case> cases = {
      {"gold is capped, its statistic is not", 0, 50,
       [](Game& g) {
         g.players[1].set_i32(pf::kGold, 99990);
         g.players[1].set_u32(kGoldStat, 99990);
       },
       Texts{"Sound 38", "GotIt 1 50", "Help 17", "ItemExpired 0 8"},
       [](const Game& g) {
         // 99990 + 50 = 100040 is cut to 99999 in the purse but kept whole in the statistic, and
         // the GotIt event reports the full 50, not the 9 that fitted.
         EXPECT_EQ(g.players[1].i32_at(pf::kGold), 99999);
         EXPECT_EQ(g.players[1].u32_at(kGoldStat), 100040U);
         EXPECT_EQ(g.players[1].u16_at(kReaction), 1);
       }},
      {"gold in the coin world sounds by player and amount", 0, 100,
       [](Game& g) { g.globals.cur_world = 12; }, std::nullopt,
       [](const Game& g) {
         const std::vector<std::string> e = event_texts(g);
         // The id steps by three for each player: player 1 with 100 gold gives 0x3B0000 + 4, which
         // the event text prints in decimal as 3866628.
         EXPECT_EQ(e.front(), "Sound " + std::to_string(0x3B0000 + 3 * 1 + 1));
       }},
      {"keys beyond the limit stay with the rest", 1, 5,
       [](Game& g) { g.players[1].set_i32(pf::kKeys, 8); },
       Texts{"Help 2", "Sound 37", "GotIt 2 4"},
       [](const Game& g) {
         // One of the five keys fits (8 + 1 = 9). The other 4 stay in the instance, which must not
         // be marked for removal or they would be lost.
         EXPECT_EQ(g.players[1].i32_at(pf::kKeys), 9);
         EXPECT_EQ(g.items.instances[0].i32_at(kValue), 4);
         EXPECT_FALSE(removal_started(g, 0));
       }},
      {"keys at the limit", 1, 1, [](Game& g) { g.players[1].set_i32(pf::kKeys, 9); },
       Texts{"Help 4"}, [](const Game& g) { EXPECT_FALSE(removal_started(g, 0)); }},
      {"food at full health stays", 2, 100, [](Game&) {}, Texts{"Help 133"},
       [](const Game& g) {
         EXPECT_FALSE(removal_started(g, 0));
         EXPECT_EQ(g.players[1].f32_at(pf::kHealth), 500.0F);
       }},
      {"CHICKEN hurts a player with flag 0x400", 2, 100,
       [](Game& g) { g.players[1].set_u32(pf::kFlags, 0x400); }, std::nullopt,
       [](const Game& g) {
         // The damage is checked only as a loss of health; the exact amount is pinned by the -100
         // in the GotIt event.
         EXPECT_LT(g.players[1].f32_at(pf::kHealth), 500.0F);
         EXPECT_EQ(g.players[1].u16_at(kReaction), 3);
         const std::vector<std::string> e = event_texts(g);
         EXPECT_NE(std::ranges::find(e, "Help 15"), e.end());
         EXPECT_NE(std::ranges::find(e, "GotIt 3 -100"), e.end());
         EXPECT_EQ(e.back(), "ItemExpired 0 8");
       }},
      {"a held rune stays", 3, 0, [](Game& g) { g.players[1].set_u16(pf::kProgressFlags, 0x8); },
       Texts{"Help 90"}, [](const Game& g) { EXPECT_FALSE(removal_started(g, 0)); }},
      {"a rune goes to every player in play", 3, 0, [](Game&) {}, std::nullopt,
       [](const Game& g) {
         // Player 1 touches the rune, yet player 0 must receive the bit as well.
         EXPECT_EQ(g.players[0].u16_at(pf::kProgressFlags), 0x8);
         EXPECT_EQ(g.players[1].u16_at(pf::kProgressFlags), 0x8);
         EXPECT_EQ(g.globals.rune_disp_timer, 300);
         EXPECT_TRUE(removal_started(g, 0));
       }},
      {"subtype 9 with a clashing flag does nothing", 4, 1,
       [](Game& g) {
         // The clash is between different bits: 0x1000 in the item's word against 0x2000 in the
         // player's flags.
         g.items.instances[0].set_i32(kFlagsWord, 0x1000);
         g.players[1].set_u32(pf::kFlags, 0x2000);
       },
       Texts{},
       [](const Game& g) {
         EXPECT_EQ(g.players[1].f32_at(pf::kInventory), 0.0F);
         EXPECT_FALSE(removal_started(g, 0));
       }},
      {"potions fill up to the limit", 5, 5, [](Game& g) { g.players[1].set_i32(pf::kPotions, 1); },
       Texts{"Help 7", "Sound 38", "GotIt 4 0", "ItemExpired 0 8"},
       [](const Game& g) {
         // Two of the five potions fit (1 + 2 = 3) and fill slots 1 and 2, four bytes apart.
         // Unlike the keys, the item then expires although three potions did not fit.
         EXPECT_EQ(g.players[1].i32_at(pf::kPotions), 3);
         EXPECT_EQ(g.players[1].i32_at(pf::kPotionSlots + 4), 7);
         EXPECT_EQ(g.players[1].i32_at(pf::kPotionSlots + 8), 7);
       }},
  };
  for (const Case& c : cases) {
    Game game = pickup_game(c.def, c.value);
    c.before(game);
    // A refused pickup is not an error: rows where the item stays return no value here too.
    ASSERT_EQ(pickups::pick_up_item(game, 1, 0, data), std::nullopt) << c.what;
    if (c.events) {
      EXPECT_EQ(event_texts(game), *c.events) << c.what;
    }
    c.check(game);
  }
}

TEST(CollectItems, RemovalTimerByOwnerAndLink) {
  struct Case {
    std::int8_t owner;
    std::int16_t timer;
  };
  for (const Case c : {Case{-1, 8}, Case{2, 15}, Case{-2, 15}}) {
    Game game = pickup_game(0, 10);
    game.items.instances[0].set_i8(item_field::kOwner, c.owner);
    // The link is the instance number plus one, so 2 means instance 1. Both ends must get the same
    // timer and removal bit, although only instance 0 was picked up.
    game.items.instances[0].set_i32(252, 2);  // linked to instance 1
    ASSERT_EQ(pickups::pick_up_item(game, 1, 0, ClassData{}), std::nullopt);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(game.items.instances[i].i16_at(item_field::kTimer), c.timer) << int{c.owner};
      EXPECT_TRUE(removal_started(game, i));
    }
  }
}

}  // namespace
}  // namespace zef::core
