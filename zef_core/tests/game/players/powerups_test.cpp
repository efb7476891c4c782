/*
 * Exercises the shop: which entries a player may buy, what a purchase changes, and how a raw shop
 * record becomes a ShopItem. The purchase tests share the six-entry kShop list and a player from
 * shop_game, and go through buy, which wraps powerups::apply_shop_item. A refused purchase has to
 * leave the gold untouched, while an accepted one takes the price and applies the goods up to
 * their limit. The record test stands apart and works on bytes alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/shop_item.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;

// The words run in the order unused here, kind, price, value; for example item(17, 20, 100) is
// kind 17 for 20 gold with value 100.
ShopItem item(std::int32_t kind, std::int32_t price, std::int32_t value = 0) {
  ShopItem s;
  s.words = {0, static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(price),
             static_cast<std::uint32_t>(value)};
  return s;
}

// Entry 0 neutral, then a key, a potion, fight +10, health and a kind without goods.
const std::vector<ShopItem> kShop = {item(0, 5),  item(1, 100),      item(3, 10),
                                     item(5, 50), item(17, 20, 100), item(40, 7)};
constexpr std::size_t kKeyEntry = 1;
constexpr std::size_t kPotionEntry = 2;
constexpr std::size_t kFightEntry = 3;
constexpr std::size_t kHealthEntry = 4;
constexpr std::size_t kNothingEntry = 5;

// Player 0 at `level` with `gold`, of a class with stat base 200 and cap 600.
Game shop_game(std::int32_t gold, std::int32_t level = 1) {
  Game game = testkit::GameBuilder().player(0, play_state::kInPlay).sound_on().build();
  testkit::ByteWriter w;
  // The class record is 40 zero bytes, four base and cap pairs of 8 bytes each, then 16 more zero
  // bytes: 88 in total.
  w.zeros(40);
  for (int i = 0; i < 4; ++i) w.f32(200.0F).f32(600.0F);
  w.zeros(16);
  game.class_data[0].raw_hex = w.take();
  game.globals.max_keys_per_player = 9;
  game.globals.max_potions_per_player = 3;
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kGold, gold);
  p.set_i32(pf::kLevel, level);
  p.set_i32(pf::kCharacter, 4);
  return game;
}

// A failed call is reported here and then returned as -1, which matches none of the expected
// answers and also ends the loop in PotionLimit.
std::int32_t buy(Game& game, std::size_t entry) {
  const auto answer = powerups::apply_shop_item(game, 0, kShop, entry);
  EXPECT_TRUE(answer.has_value()) << answer.error();
  return answer.value_or(-1);
}

TEST(Shop, ExactlyThePriceInGold) {
  Game game = shop_game(100);
  EXPECT_EQ(buy(game, kKeyEntry), powerups::kBought);
  EXPECT_EQ(game.players[0].i32_at(pf::kGold), 0);
  EXPECT_EQ(game.players[0].i32_at(pf::kKeys), 1);

  Game poorer = shop_game(99);
  const Game before = poorer;
  EXPECT_EQ(buy(poorer, kKeyEntry), powerups::kRefused);
  EXPECT_EQ(poorer, before);
  EXPECT_EQ(buy(poorer, 17), powerups::kRefused);  // past the list
}

TEST(Shop, EligibilityByKind) {
  struct Case {
    const char* what;
    float fight;
    float health;
    std::int32_t level;
    std::int32_t keys;
    // One flag for each kShop entry in list order, where 1 means the entry cannot be bought.
    std::vector<std::uint8_t> blocked;
  };
  const Case cases[] = {
      {"nothing at a maximum", 998.0F, 499.0F, 1, 8, {0, 0, 0, 0, 0, 0}},
      {"fight 999", 999.0F, 0.0F, 1, 0, {0, 0, 0, 1, 0, 0}},
      {"keys at the limit", 0.0F, 0.0F, 1, 9, {0, 1, 0, 0, 0, 0}},
      {"health at level 1's cap", 0.0F, 500.0F, 1, 0, {0, 0, 0, 0, 1, 0}},
      {"health below level 2's cap", 0.0F, 500.0F, 2, 0, {0, 0, 0, 0, 0, 0}},
      {"level 96's cap is 9999", 0.0F, 9999.0F, 96, 0, {0, 0, 0, 0, 1, 0}},
      {"level 95 below 9900", 0.0F, 9899.0F, 95, 0, {0, 0, 0, 0, 0, 0}},
  };
  // The health cases fit a cap of 500 plus 100 for each level above 1, held at 9999: level 95
  // gives 9900, and level 96 would give 10000 but stops at 9999. With 1000 gold the price never
  // decides the flag.
  for (const Case& c : cases) {
    Game game = shop_game(1000, c.level);
    PlayerRecord& p = game.players[0];
    p.set_f32(pf::kStats, c.fight);
    p.set_f32(pf::kHealth, c.health);
    p.set_i32(pf::kKeys, c.keys);
    EXPECT_EQ(powerups::eligible_items(game, 0, kShop), c.blocked) << c.what;
  }
  // Too little gold blocks everything but entry 0.
  Game poor = shop_game(4);
  // Entry 0 costs 5 and stays open even with 4 gold, so its flag does not depend on the price.
  EXPECT_EQ(powerups::eligible_items(poor, 0, kShop),
            (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 1}));
}

TEST(Shop, FightRaise) {
  Game blocked = shop_game(1000);
  blocked.players[0].set_f32(pf::kStats, 999.0F);
  EXPECT_EQ(buy(blocked, kFightEntry), powerups::kRefused);
  EXPECT_EQ(blocked.players[0].i32_at(pf::kGold), 1000);

  Game game = shop_game(1000);
  PlayerRecord& p = game.players[0];
  p.set_f32(pf::kStats, 998.0F);
  // Bonuses lie in 24-byte blocks by character, so this must use the same character 4 that
  // shop_game sets. The purchase adds 10 here, 795 to 805, and the visible stat is then worked out
  // again from the class base.
  p.set_f32(2484 + 24 * 4, 795.0F);  // character 4's fight bonus
  EXPECT_EQ(buy(game, kFightEntry), powerups::kBought);
  EXPECT_EQ(p.f32_at(2484 + 24 * 4), 805.0F);
  EXPECT_EQ(p.f32_at(2444), 10.0F);         // bought fight points
  EXPECT_EQ(p.f32_at(pf::kStats), 999.0F);  // 200 + 805, capped
  EXPECT_EQ(p.i32_at(pf::kGold), 950);
}

TEST(Shop, PotionLimit) {
  struct Case {
    std::int32_t limit;
    std::int32_t bought;  // purchases that go through before the answer 2
  };
  // With a limit of 9 the answer still turns to refusal after 8, because there are eight slots and
  // the level word follows them. At 10 gold each, 1000 gold cannot run out first.
  for (const Case c : {Case{3, 3}, Case{9, 8}}) {
    Game game = shop_game(1000);
    game.globals.max_potions_per_player = c.limit;
    std::int32_t bought = 0;
    while (buy(game, kPotionEntry) == powerups::kBought) ++bought;
    EXPECT_EQ(bought, c.bought) << c.limit;
    const PlayerRecord& p = game.players[0];
    EXPECT_EQ(p.i32_at(pf::kPotions), c.bought) << c.limit;
    EXPECT_EQ(p.i32_at(pf::kLevel), 1) << "the word after the slots is kept";
    for (std::int32_t i = 0; i < c.bought; ++i) {
      const std::int32_t kind = p.i32_at(pf::kPotionSlots + 4 * static_cast<std::size_t>(i));
      EXPECT_TRUE(kind >= 1 && kind <= 4) << kind;
    }
  }
  // The kind follows the game's seed.
  Game game = shop_game(1000);
  game.rand_seed = 0;
  buy(game, kPotionEntry);
  EXPECT_EQ(game.rand_seed, 12345U);
  // The kind comes from the low two bits of the new seed plus 1, which keeps it within 1 to 4:
  // 12345 & 3 is 1, so the slot holds 2.
  EXPECT_EQ(game.players[0].i32_at(pf::kPotionSlots), (12345 & 3) + 1);
}

TEST(Shop, EntryZeroTakesItsPriceSilently) {
  Game game = shop_game(100);
  EXPECT_EQ(buy(game, 0), powerups::kBoughtNothing);
  EXPECT_EQ(game.players[0].i32_at(pf::kGold), 95);
  EXPECT_TRUE(game.events.empty());

  // A kind without goods also takes its price, 95 - 7 = 88, but unlike entry 0 it leaves an event.
  EXPECT_EQ(buy(game, kNothingEntry), powerups::kBoughtNothing);
  EXPECT_EQ(game.players[0].i32_at(pf::kGold), 88);
  EXPECT_EQ(game.events.size(), 1U);  // the purchase sound
  EXPECT_EQ(buy(game, kHealthEntry), powerups::kBought);
}

TEST(ShopItemRecord, TextsAndWords) {
  std::array<std::uint8_t, powerups::kShopRecordSize> rec{};
  const std::string full(32, 'A');  // fills the first line: the text runs on
  std::memcpy(rec.data(), full.data(), 32);
  std::memcpy(rec.data() + 32, "Key\xff", 4);
  // Setting just the lowest byte of each word makes the expected 1, 2, 3, 4 depend on
  // little-endian reading from offset 64.
  for (std::size_t i = 0; i < 4; ++i) rec[64 + 4 * i] = static_cast<std::uint8_t>(i + 1);
  const ShopItem s = powerups::shop_item_from_record(rec);
  EXPECT_EQ(s.first_text, full);
  // The byte 0xFF is not valid UTF-8 and comes out as the three-byte replacement character U+FFFD.
  EXPECT_EQ(s.second_text, "Key\xEF\xBF\xBD");
  EXPECT_EQ(s.text, full + "Key\xEF\xBF\xBD");
  EXPECT_EQ(s.words, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));

  // The zero at index 5 leaves five letters, and the joined text stops there too instead of going
  // on to the second line.
  rec[5] = 0;  // a short first line ends the text
  const ShopItem short_line = powerups::shop_item_from_record(rec);
  EXPECT_EQ(short_line.text, "AAAAA");
  EXPECT_EQ(short_line.first_text, "AAAAA");
}

}  // namespace
}  // namespace zef::core
