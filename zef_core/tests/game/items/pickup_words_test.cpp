/*
 * Checks the pickup rules for power-up slots, gem effects, health, progress words and help hints
 * on small games built in memory. Most tests run a table of cases: a case gets its own Game, raw
 * words are written into a player record, a pickups function is called and the words are read
 * back. set_slot and get_slot use the same slot layout, so a slot can be compared as one value.
 * The progress test carries one game through many calls, so the order of its steps matters.
 */
#include "zef/core/game/items/pickup_words.hpp"

#include <gtest/gtest.h>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/records.hpp"
#include "zef/core/game/players/heal.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

// Byte offset of power-up slot 0 in a player record. Slots are 16 bytes apart, so slot 3 starts at
// 324 + 48 = 372.
constexpr std::size_t kSlot = 324;

// The fields stand in record order, at bytes 0, 4, 8 and 12 of a slot. The defaults let a case
// give just time and subtype.
struct Slot {
  float time;
  std::int32_t subtype;
  float level = 0.0F;
  std::int32_t flags = 0;
  // Floats are compared exactly, so expected times and levels must be values the arithmetic hits
  // without rounding.
  bool operator==(const Slot&) const = default;
};

void set_slot(PlayerRecord& p, std::size_t k, const Slot& s) {
  p.set_f32(kSlot + 16 * k, s.time);
  p.set_i32(kSlot + 16 * k + 4, s.subtype);
  p.set_f32(kSlot + 16 * k + 8, s.level);
  p.set_i32(kSlot + 16 * k + 12, s.flags);
}

Slot get_slot(const PlayerRecord& p, std::size_t k) {
  return {p.f32_at(kSlot + 16 * k), p.i32_at(kSlot + 16 * k + 4), p.f32_at(kSlot + 16 * k + 8),
          p.i32_at(kSlot + 16 * k + 12)};
}

TEST(PowerUps, RepeatsReplacementsAndPermanentSlots) {
  struct Case {
    const char* what;
    std::vector<Slot> before;  // slots 0.. (the rest free)
    float duration;
    std::size_t slot;
    Slot after;
  };
  // Eight taken slots, none of subtype 9, so one has to give way. The least time, 2, is in slots 3
  // and 4, and the lower one is replaced.
  const std::vector<Slot> busy = {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {2, 5}, {6, 6}, {7, 7}, {8, 8}};
  // The call gives subtype 9 at level 2. A repeat with 5 left and duration 20 ends at 5 + 20 / 2 =
  // 15 and level 1 + 2 = 3. A replacement takes the full 20, and its flags become 0 even where the
  // permanent slot had 1.
  const std::vector<Case> cases = {
      {"repeat adds half and its level", {{5, 9, 1.0F}}, 20.0F, 0, {15, 9, 3.0F}},
      {"first free slot", {{5, 1}, {0, 0}}, 20.0F, 1, {20, 9, 2.0F}},
      {"least time, ties keep the lower", busy, 20.0F, 3, {20, 9, 2.0F}},
      {"permanent of the same subtype beats timed slots",
       {{-1, 1}, {-1, 9, 0.0F, 1}, {3, 3}, {2, 4}, {2, 5}, {6, 6}, {7, 7}, {8, 8}},
       20.0F,
       1,
       {20, 9, 2.0F}},
      {"negative duration makes a repeat permanent", {{5, 9}}, -1.0F, 0, {-1, 9, 2.0F}},
  };
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder().player(0, 1).build();
    PlayerRecord& p = game.players[0];
    for (std::size_t k = 0; k < c.before.size(); ++k) set_slot(p, k, c.before[k]);
    ClassData data;
    // A factor on the duration: 1 leaves 20 as 20, while the next test uses 2 and gets 10 from 5.
    data.powerup_time_58 = 1.0F;
    ASSERT_EQ(pickups::give_power_up(game, 2.0F, c.duration, 0, 9, 0, data), std::nullopt);
    EXPECT_EQ(get_slot(game.players[0], c.slot), c.after) << c.what;
  }
}

TEST(PowerUps, TheUnsignedFlagsFormFillsTheSameSlot) {
  Game game = testkit::GameBuilder().player(0, 1).build();
  ClassData data;
  data.powerup_time_58 = 2.0F;
  // Bit 31 alone has the same bits as INT32_MIN, which is how the signed read shows it.
  ASSERT_EQ(pickups::give_power_up(game, 1.0F, 5.0F, 0, 9, 0x80000000U, data), std::nullopt);
  EXPECT_EQ(get_slot(game.players[0], 0), (Slot{10, 9, 1.0F, INT32_MIN}));
}

TEST(GemEffect, HeaderByValue) {
  struct Case {
    std::int32_t value;
    std::int32_t header;  // -1: nothing starts
  };
  // The value 40 succeeds without starting an effect, whereas -70 below is reported as an error.
  for (const Case c : {Case{256, 78}, Case{1024, 79}, Case{3, 72}, Case{40, -1}}) {
    Game game = testkit::GameBuilder().build();
    game.effects.tables.headers.resize(100);
    for (const std::size_t h : {72U, 78U, 79U}) game.effects.tables.headers[h] = EffectHeader{};
    ASSERT_EQ(pickups::start_gem_effect(game, {1, 2, 3}, c.value), std::nullopt) << c.value;
    if (c.header < 0) {
      EXPECT_EQ(game.effects.used_slots, 0U) << c.value;
      continue;
    }
    ASSERT_EQ(game.effects.used_slots, 1U) << c.value;
    EXPECT_EQ(game.effects.records[0].i32_at(effect_field::kHeader), c.header) << c.value;
  }
  Game game = testkit::GameBuilder().build();
  EXPECT_EQ(pickups::start_gem_effect(game, {}, -70), std::optional<std::string>("gem effect"));
}

TEST(PowerUps, HealthCap) {
  struct Case {
    std::int32_t level;
    float health;
    float amount;
    std::int32_t result;
    float after;
  };
  // At level 1 the cap is 500, so 480 + 50 stops there and returns 1. Already at the cap returns
  // 0, and a change that ends below it returns 2, also for a negative amount. At level 99 the cap
  // is 9999, not 10040.
  const Case cases[] = {{1, 480, 50, 1, 500},
                        {1, 500, 50, 0, 500},
                        {1, 500, -20, 2, 480},
                        {99, 9990, 50, 1, 9999},
                        {3, 600, 50, 2, 650}};
  for (const Case& c : cases) {
    Game game = testkit::GameBuilder().player(0, 1).build();
    game.players[0].set_i32(player_field::kLevel, c.level);
    game.players[0].set_f32(player_field::kHealth, c.health);
    std::expected<std::int32_t, std::string> r = pickups::add_health(game, c.amount, 0);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.result) << c.level << " " << c.health;
    EXPECT_EQ(game.players[0].f32_at(player_field::kHealth), c.after) << c.level;
  }
}

TEST(ProgressWords, FlagsLevelBitsKeysGoldAndCounters) {
  Game game = testkit::GameBuilder().player(0, 1).player(1, 1).build();
  game.players[0].set_u16(6694, 0x0001);
  game.players[1].set_u16(3312 + 2, 0x4000);  // class 0 rune bits
  EXPECT_TRUE(pickups::players_have_flag(game, -1, 0));
  EXPECT_FALSE(pickups::players_have_flag(game, 0, 14)) << "14 is a mask, not a bit";
  // With -1 the players are asked as a group: player 0 has 0x0001 and player 1 has 0x4000, and
  // both bits are needed. Player 0 alone fails.
  EXPECT_TRUE(pickups::players_have_flag(game, -1, 0x4001));
  EXPECT_FALSE(pickups::players_have_flag(game, 0, 0x4001));

  game.players[1].set_u16(3312 + 4, 0x0004);
  EXPECT_TRUE(pickups::player_level_bits(game, 1, 18));  // bit 18 mod 16
  pickups::clear_level_bit(game, 1, 2);
  EXPECT_FALSE(pickups::player_level_bits(game, 1, 2));
  EXPECT_FALSE(pickups::player_level_bits(game, 2, 2)) << "absent player";

  // The single key pays for the first use and the second is refused. With options_18 set the use
  // succeeds at zero keys, and the count must not go negative.
  game.players[0].set_i32(player_field::kKeys, 1);
  EXPECT_TRUE(pickups::use_key(game, 0));
  EXPECT_FALSE(pickups::use_key(game, 0));
  game.globals.options_18 = 1;
  EXPECT_TRUE(pickups::use_key(game, 0));
  EXPECT_EQ(game.players[0].i32_at(player_field::kKeys), 0);
  // 99990 + 50 would be 100040; gold stops at 99999.
  game.players[0].set_i32(player_field::kGold, 99990);
  pickups::add_gold(game, 0, 50);
  EXPECT_EQ(game.players[0].i32_at(player_field::kGold), 99999);

  // One table entry makes item index 0 valid with a limit of 2, and index 1 an error. Player 1
  // already holds 2 and stays there, while player 0 goes from 0 to 1 in both of its counters.
  game.items.world_tables.max_crystals = {2};
  game.globals.cur_world = 13;
  game.players[1].set_i16(3312 + 26, 2);
  ASSERT_EQ(pickups::count_crystal_or_garg_item(game, 0, 0), std::nullopt);
  EXPECT_EQ(game.players[0].i16_at(3312 + 26), 1);
  EXPECT_EQ(game.players[0].i16_at(3312 + 26 + 4236), 1);
  EXPECT_EQ(game.players[1].i16_at(3312 + 26), 2) << "at its limit";
  EXPECT_EQ(game.players[1].i32_at(2304), 0);
  EXPECT_EQ(game.players[1].f32_at(2308), 3.0F);
  EXPECT_EQ(pickups::count_crystal_or_garg_item(game, 1, 0),
            std::optional<std::string>("crystal/garg item index"));
}

TEST(ProgressWords, RemovalTimerAndHelpHints) {
  Game game = testkit::GameBuilder().item(0).build();
  // The timer and the event must agree on 16, not on the raw argument.
  pickups::schedule_removal(game, 0, 0x8005);
  EXPECT_EQ(game.items.instances[0].i16_at(item_field::kTimer), 16);
  EXPECT_EQ(game.items.instances[0].u16_at(item_field::kStatus) & 0x100, 0x100);
  ASSERT_EQ(game.events.size(), 1U);
  EXPECT_EQ(game.events[0], GameEvent(event::ItemExpired{.slot = 0, .mode = 16}));

  struct Case {
    std::int32_t subtype;
    std::uint32_t flags;
    std::optional<std::int32_t> help;
  };
  // The subtype decides which flags count: 7 gets its hint with no flags at all, 3 gets none with
  // sixteen bits set, and 5 accepts 0x3 but not 0x5.
  const Case cases[] = {{5, 0x80000 | 0x400000, 37},
                        {5, 0x3, 42},
                        {5, 0x5, std::nullopt},
                        {6, 0x2000, 132},
                        {7, 0, 32},
                        {9, 0x4000, 100},
                        {9, 0x6, 36},
                        {3, 0xFFFF, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(pickups::wants_help_hint(c.subtype, c.flags), c.help) << c.subtype << " " << c.flags;
  }
}

}  // namespace
}  // namespace zef::core
