/*
 * Checks bonuses that depend on a player's level: health drained by an attacker, items improved
 * when a player takes them, and the contents of a container improved in place. Where a test passes
 * recording operations, each call only appends a line to a log, so the calls, their arguments and
 * their order are compared together as strings. Those operations leave the game alone, so the
 * state checks see what the heal code writes itself. The attacker test passes no operations and
 * compares whole Game values instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/heal.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;
using testkit::ItemDefBuilder;

// Operations that write what they were asked into `log`.
heal::HealOps recording_ops(std::vector<std::string>& log) {
  // Each lambda captures `log` by reference, so the vector has to outlive the returned operations.
  return {
      .add_health = [&log](Game&, float amount,
                           std::size_t row) -> std::expected<std::int32_t, std::string> {
        log.push_back("health " + std::to_string(row) + " " + std::to_string(amount));
        return 2;
      },
      .new_help =
          [&log](Game&, std::uint32_t help, std::uint64_t row, std::optional<Vec3>) {
            log.push_back("help " + std::to_string(help) + " " + std::to_string(row));
          },
      .start_effect_at = [&log](Game&, std::int32_t header, const Vec3&) -> StepError {
        log.push_back("effect " + std::to_string(header));
        return std::nullopt;
      },
      .damage_item = [&log](Game&, float amount, std::size_t item, std::uint32_t,
                            std::int32_t attacker) -> std::expected<std::int32_t, std::string> {
        log.push_back("damage " + std::to_string(item) + " " + std::to_string(amount) + " by " +
                      std::to_string(attacker));
        // Reports the full amount as dealt, so a request for 10000 returns 10000.
        return static_cast<std::int32_t>(amount);
      },
      .remove_item = [&log](Game&,
                            std::size_t item) { log.push_back("remove " + std::to_string(item)); },
  };
}

TEST(LifeDrain, LevelAndShareRadius) {
  struct Case {
    std::int32_t level;
    std::vector<std::string> log;
  };
  // Level 75 is the first that drains: of 100 damage the attacker gets 10 and the player in range
  // gets half of that, 5. At level 99 the shares are 48.4 and 24.2. Level 74 must leave the log
  // empty, so not even the help or the effect may appear.
  const Case cases[] = {
      {74, {}},
      {75, {"health 0 10.000000", "health 2 5.000000", "help 147 0", "effect 50"}},
      {99, {"health 0 48.399998", "health 2 24.199999", "help 147 0", "effect 50"}},
  };
  for (const Case& c : cases) {
    testkit::GameBuilder b;
    // Player 1 is 6 and 8 away along x and z, a ground distance of 10, and gets nothing, so the
    // bound itself is outside. Player 2 is at distance 5 and shares. Player 3 is nearer still but
    // absent, so distance alone is not enough.
    b.player(0, play_state::kInPlay, {0.0F, 0.0F, 0.0F})
        .player(1, play_state::kInPlay, {6.0F, 7.0F, 8.0F})  // exactly at the radius
        .player(2, play_state::kInPlay, {3.0F, 0.0F, 4.0F})
        .player(3, play_state::kAbsent, {1.0F, 0.0F, 0.0F});
    Game game = b.build();
    game.players[0].set_i32(pf::kLevel, c.level);
    game.players[0].set_f32(288, 10.0F);
    std::vector<std::string> log;
    ASSERT_EQ(heal::heal_player(game, 100.0F, 0, {}, recording_ops(log)), std::nullopt);
    EXPECT_EQ(log, c.log) << c.level;
  }
}

// Attackers -1 and 4 lie on either side of the player rows 0 to 3; both must return without an
// error and without a change.
TEST(LifeDrain, OnlyAPlayerAttackerDrains) {
  testkit::GameBuilder b;
  b.player(0, play_state::kInPlay, {0.0F, 0.0F, 0.0F});
  Game game = b.build();
  game.players[0].set_i32(pf::kLevel, 99);
  const Game before = game;
  for (const std::int32_t attacker : {-1, 4}) {
    ASSERT_EQ(heal::heal_attacker(game, 100.0F, attacker, {}), std::nullopt) << attacker;
    EXPECT_TRUE(game == before) << attacker;
  }
  // The same call with a valid row has to change the game, which shows that the equality above
  // comes from the attacker check and not from a drain that does nothing.
  ASSERT_EQ(heal::heal_attacker(game, 100.0F, 0, {}), std::nullopt);
  EXPECT_FALSE(game == before);
}

// One item of definition `def` touched by player 0 of `family` at `level`.
struct Upgrade {
  const char* what;
  ItemDef def;
  // Stored in the record as family + 4. The container test below uses class kind 2 and gets the
  // same food upgrade as kind 6 here, so both kinds count as family 2.
  std::int32_t family;
  std::int32_t level;
  std::int32_t value;      // item i32 at 244
  std::int16_t timer;      // item i16 at 218
  std::string name_after;  // the item's object name, "" unchanged
  std::int32_t value_after;
  std::vector<std::string> log;
};

TEST(ItemUpgrade, ByClassFamilyAndLevel) {
  const ItemDef chest = ItemDefBuilder().kind(1).subtype(1).build();
  const ItemDef food = ItemDefBuilder().kind(1).subtype(3).build();
  const ItemDef timed = ItemDefBuilder().kind(8).name("GATE").build();
  const ItemDef trap = ItemDefBuilder().kind(10).subtype(2).build();
  // The rows pair values on both sides of a limit. At level 40 a chest of 10 becomes silver worth
  // 100 while one of 11 stays; at level 50 the chest of 10 becomes gold worth 200. Food of -50
  // turns into 50 at level 30, but -150 has to wait for the level 50 row, where it turns into 100.
  const Upgrade cases[] = {
      {"chest of 10 at 40", chest, 0, 40, 10, 0, "TREAS_SILVER", 100, {"effect 48", "help 139 0"}},
      {"chest of 11 at 40", chest, 0, 40, 11, 0, "", 11, {}},
      {"chest of 10 at 50", chest, 0, 50, 10, 0, "TREAS_GOLD", 200, {"effect 48", "help 140 0"}},
      {"chest of another family", chest, 1, 40, 10, 0, "", 10, {}},
      {"chest at 24", chest, 0, 24, 10, 0, "", 10, {}},
      {"food -50 at 30", food, 2, 30, -50, 0, "APPLE", 50, {"effect 47", "help 143 0"}},
      {"food -150 at 30", food, 2, 30, -150, 0, "", -150, {}},
      {"food -150 at 50", food, 2, 50, -150, 0, "CHICKEN", 100, {"effect 47", "help 144 0"}},
      {"timer at 560", timed, 1, 40, 0, 560, "", 0, {"help 141 0"}},
      {"timer at 500", timed, 1, 40, 0, 500, "", 0, {"effect 49", "help 141 0"}},
      {"no open door at 60", timed, 1, 60, 0, 500, "", 0, {"remove 0", "effect 49", "help 142 0"}},
      {"trap at 40", trap, 3, 40, 0, 0, "", 4, {"help 145 0"}},
      {"trap at 50", trap, 3, 50, 0, 0, "", 0, {"damage 0 10000.000000 by 0", "help 146 0"}},
  };
  for (const Upgrade& c : cases) {
    testkit::GameBuilder b;
    b.player(0, play_state::kInPlay).item_defs({c.def}).item(0);
    Game game = b.build();
    game.players[0].set_i32(pf::kLevel, c.level);
    game.players[0].set_i32(pf::kClassKind, c.family + 4);
    ItemInstance& it = game.items.instances[0];
    it.set_i32(244, c.value);
    it.set_i16(218, c.timer);
    it.set_i16(216, 1);
    std::vector<std::string> log;
    ASSERT_EQ(heal::eat_food_item(game, 0, 0, recording_ops(log)), std::nullopt) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(game.items.instances[0].i32_at(244), c.value_after) << c.what;
    // The name table has an entry only for an item that was renamed, so a missing key is read as
    // "" and matches the unchanged rows.
    const auto name = game.effects.item_names.find(0);
    EXPECT_EQ(name == game.effects.item_names.end() ? "" : name->second, c.name_after) << c.what;
    // Both timers, 560 and 500, end at 600, but only the one from 500 also starts effect 49. The
    // level 60 row asks for the item's removal instead, so it is left out here.
    if (c.def.i32_at(0) == 8 && c.level < 50) {
      EXPECT_EQ(game.items.instances[0].i16_at(218), 600) << c.what;
    }
  }
}

// A container holds its contents as a definition index in the i16 at 240. The upgrade therefore
// replaces the index: 1, the food of -50, becomes 2, the definition named APPLE.
TEST(ItemUpgrade, ContainerContents) {
  testkit::GameBuilder b;
  b.player(0, play_state::kInPlay)
      .item_defs({ItemDefBuilder().kind(2).subtype(1).build(),
                  ItemDefBuilder().kind(1).subtype(3).value(-50).build(),
                  ItemDefBuilder().kind(1).subtype(3).name("APPLE").build()})
      .item(0);
  Game game = b.build();
  game.players[0].set_i32(pf::kLevel, 30);
  game.players[0].set_i32(pf::kClassKind, 2);
  game.items.instances[0].set_i16(240, 1);
  std::vector<std::string> log;
  ASSERT_EQ(heal::eat_food_item(game, 0, 0, recording_ops(log)), std::nullopt);
  EXPECT_EQ(game.items.instances[0].i16_at(240), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"effect 47", "help 143 0"}));

  // Contents past the definition table, and a missing definition.
  game.items.instances[0].set_i16(240, 9);
  EXPECT_EQ(heal::eat_food_item(game, 0, 0, recording_ops(log)), "item definition index");
  // At level 50 the food of -150 calls for CHICKEN, which none of the three definitions is named,
  // so the lookup fails with that name in the error.
  game.players[0].set_i32(pf::kLevel, 50);
  game.items.instances[0].set_i16(240, 1);
  game.items.defs.write()[1].set_i16(64, -150);
  EXPECT_EQ(heal::eat_food_item(game, 0, 0, recording_ops(log)), "item CHICKEN");
}

}  // namespace
}  // namespace zef::core
