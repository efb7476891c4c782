/*
 * Checks what happens on entering the tower: setup_tower opens or hides portals, fires special
 * triggers and places effects according to the shards and runes the players hold, then announces
 * what is new. Progress sits in each player's record as bit words, an old pair of copies and the
 * flags gained since, and arrival merges the latter into the former. The remaining tests cover the
 * choice of a start point among open worlds and the fade-in of hub items after the welcome.
 */
#include <gtest/gtest.h>

#include "tower_fixture.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/tower/tower.hpp"
#include "zef/core/game/tower/progress.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

using namespace tower_test;
namespace pg = tower::progress;

std::size_t exits_hidden(const Game& game) {
  return static_cast<std::size_t>(std::ranges::count_if(game.events, [](const GameEvent& e) {
    return std::holds_alternative<event::ExitHidden>(e);
  }));
}

// Tests status bit 0x0400, the mark that firing a special trigger leaves on the item.
bool fired(const Game& game, std::size_t item) {
  return (game.items.instances[item].u16_at(item_field::kStatus) & 0x0400) != 0;
}

TEST(TowerSetup, SpecialCharacterHoldsEverything) {
  testkit::GameBuilder b = tower_builder();
  b.player(0, 1);
  // This variant counts as holding every shard and rune, although its record has none set. No
  // portal is hidden, and the 8 + 13 = 21 effects are placed.
  b.game().players[0].set_i32(player_field::kVariant, player_field::kSpecialVariant);
  std::vector<std::size_t> triggers;
  for (const std::uint8_t id : {101, 102, 103, 104, 199, 255}) {
    triggers.push_back(add_trigger(b, id, static_cast<std::int64_t>(node_of("DOOR"))));
  }
  // Id 50 is the control: it must stay unfired while 101 to 104, 199 and 255 fire.
  const std::size_t other = add_trigger(b, 50, -1);
  for (const std::int16_t code : {0x101, 0x500, 0x600, 0x803, 0x802, 0xD05}) add_portal(b, code);
  Game game = b.build();
  ASSERT_EQ(tower::setup_tower(game), std::nullopt);
  for (const std::size_t t : triggers) EXPECT_TRUE(fired(game, t)) << t;
  EXPECT_FALSE(fired(game, other));
  EXPECT_EQ(exits_hidden(game), 0U);
  EXPECT_EQ(game.effects.dynamic_header_count, 8U + 13U);  // every SHARD and RUNE
  EXPECT_EQ(game.collision.nodes.words_a[node_of("L1XPLIGHTRAY01")], 0U);
  EXPECT_EQ(game.globals.tower_counter, 1);
}

TEST(TowerSetup, PortalLocks) {
  struct Case {
    std::uint16_t shards;
    std::uint16_t runes;
    std::uint8_t world_byte;  // for every world
    std::int16_t code;
    bool locked;
  };
  // A code holds the world in its high byte and the level in its low byte: 0x803 is world 8, level
  // 3. Shard n is bit n, so 0x1FC lacks shard 1 and keeps world 5 shut. World 8 also needs shard
  // bit 10: 0x3FE fails there even with the full runes, while 0x7FE opens level 0 with none. Code
  // -1 is never locked.
  const Case cases[] = {
      {0, 0, 0, 0x100, false},  // level 0 of worlds 0-4, 7, 9-13 stays open
      {0, 0, 0, 0x700, false},
      {0, 0, 0, 0xD00, false},
      {0, 0, 0, 0x102, true},  // level 2 needs bit 1
      {0, 0, 0x02, 0x102, false},
      {0x3FE, 0x7FF, 0, 0x600, true},  // world 6 needs runes 1-12
      {0x3FE, 0xFFF, 0, 0x600, false},
      {0x1FC, 0, 0, 0x500, true},  // world 5 needs shards 1-8
      {0x1FE, 0, 0, 0x500, false},
      {0x7FE, 0xFFF, 0xFF, 0x803, true},  // world 8 level 3 needs rune 13
      {0x7FE, 0x1FFF, 0, 0x803, false},
      {0x3FE, 0x1FFF, 0xFF, 0x801, true},
      {0x7FE, 0, 0, 0x800, false},
      {0, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    testkit::GameBuilder b = tower_builder();
    b.player(0, 1);
    PlayerRecord& p = b.game().players[0];
    p.set_u16(pg::kFirstCopy + pg::kShards, c.shards);
    p.set_u16(pg::kFirstCopy + pg::kRunes, c.runes);
    for (std::size_t w = 0; w < pg::kWorlds; ++w) p.set_u8(pg::kWorldBytes + w, c.world_byte);
    const std::size_t portal = add_portal(b, c.code);
    Game game = b.build();
    ASSERT_EQ(tower::setup_tower(game), std::nullopt);
    EXPECT_EQ(exits_hidden(game), c.locked ? 1U : 0U) << std::hex << c.code << " " << c.shards;
    // A locked portal has exactly status 0x8000, the same value that makes an item unusable.
    EXPECT_EQ(game.items.instances[portal].u16_at(item_field::kStatus) == 0x8000, c.locked);
  }
}

TEST(TowerSetup, OnlyTheLowestNewShardIsAnnounced) {
  testkit::GameBuilder b = tower_builder();
  b.player(0, 1).player(1, 1);
  b.game().players[0].set_u16(player_field::kFirstFlags, 0x28);      // shards 3 and 5
  b.game().players[1].set_u16(pg::kSecondCopy + pg::kShards, 0x08);  // 3 already home
  b.game().players[1].set_u16(player_field::kFirstFlags, 0x40);      // shard 6
  Game game = b.build();
  ASSERT_EQ(tower::setup_tower(game), std::nullopt);
  // Shard 3 is the lowest one gained, but player 1 already has it in the second copy, so it is not
  // new to the group. Of the remaining 5 and 6 the lower wins.
  EXPECT_EQ(game.tower.message_kind, 5);
  EXPECT_EQ(game.tower.message_timer, 3.0F);
  EXPECT_EQ(game.input_hold, 1);
  for (const bool second : {false, true}) {
    // Both copies take the merged bits, 0x28 for shards 3 and 5.
    const std::size_t at = second ? pg::kSecondCopy : pg::kFirstCopy;
    EXPECT_EQ(game.players[0].u16_at(at), 0x28);
  }
  // Setup places the shards held before this entry only.
  EXPECT_EQ(game.effects.dynamic_header_count, 1U);

  // A fresh tower state clears the announcement, while the player records keep the merge.
  game.tower = TowerState{};
  ASSERT_EQ(tower::arrive_shards_and_runes(game), std::nullopt);
  EXPECT_EQ(game.tower.message_kind, -1);  // merged: never announced again
}

TEST(TowerSetup, NewRuneAndRune13Missing) {
  struct Case {
    std::uint16_t old_runes;
    std::uint16_t new_runes;
    std::int32_t last_world;
    std::int32_t last_level;
    std::int32_t kind;
  };
  // Rune bits start at 0, and the kind is 100 plus the bit: 0x0010 is bit 4, giving 104, and
  // 0x1000 is bit 12, giving 112. Kind 113 needs no new rune: it comes from returning from world
  // 8, level 2, with runes 1 to 12 but not 13. Once 13 is held, nothing is announced.
  const Case cases[] = {
      {0, 0x0010, 1, 1, 104}, {0, 0x1000, 1, 1, 112}, {0xFFF, 0, 8, 2, 113},
      {0x1FFF, 0, 8, 2, -1},  {0, 0, 7, 2, -1},
  };
  for (const Case& c : cases) {
    testkit::GameBuilder b = tower_builder();
    b.player(0, 1);
    b.game().players[0].set_u16(pg::kSecondCopy + pg::kRunes, c.old_runes);
    b.game().players[0].set_u16(player_field::kProgressFlags, c.new_runes);
    Game game = b.build();
    game.globals.last_world_played = c.last_world;
    game.globals.last_level_played = c.last_level;
    ASSERT_EQ(tower::arrive_shards_and_runes(game), std::nullopt);
    EXPECT_EQ(game.tower.message_kind, c.kind) << c.new_runes;
  }
}

TEST(TowerProgress, NearestOpenPointSkipsClosedAndAbsentPoints) {
  testkit::GameBuilder b = tower_builder();
  Game game = b.build();  // no player in play: measured from the origin
  game.world_order = {0, 0, 0, 0, 0};
  game.items.world_tables.max_crystals = {0};
  // The first value of a point indexes the world list, so 3 means world 5, which is closed. The
  // point at y -100000 counts as absent. If no point is open, the answer falls back to 0.
  const std::vector<tower::OpenPoint> points{
      {0, {50, 0, 0}}, {1, {1, -100000, 0}}, {2, {3, 0, 0}}, {2, {1, 0, 0}}, {3, {-3, 0, 0}}};
  const std::vector<std::int32_t> worlds{1, 2, 3, 5};  // world 5 stays closed
  EXPECT_EQ(tower::nearest_open_point(game, points, worlds), 2U);
  EXPECT_EQ(tower::nearest_open_point(game, points, std::vector<std::int32_t>{5}), 0U);
}

TEST(TowerProgress, NearestOpenSectionMeasuresTheStartLocators) {
  testkit::GameBuilder b = tower_builder();
  b.player(0, 1);
  Game game = b.build();
  record::write_vec3(game.players[0], player_field::kTranslation, {10, 0, 0});
  game.world_order = {0, 0, 0, 0, 0};
  game.items.world_tables.max_crystals = {0};
  const auto locator = [](std::uint8_t kind, std::uint16_t number, float x) {
    return formats::WorldTransmitter{.first_vector = {x, 0, 0}, .number = number, .kind = kind};
  };
  const std::vector<std::int32_t> order{1, 2, 3, 5};  // section 3's world 5 stays closed
  struct Case {
    const char* name;
    std::vector<formats::WorldTransmitter> records;
    std::int32_t section;
  };
  // Distances run from the player at x 10. In the first row x 8 is 2 away and wins. In the second,
  // number 3 lies exactly on the player but is closed, so number 1 at distance 5 is taken. Only
  // kind 7 counts, and an empty list gives 0.
  const Case cases[] = {
      {"nearest open", {locator(7, 0, 0), locator(7, 1, 4), locator(7, 2, 8)}, 2},
      {"closed section", {locator(7, 0, 0), locator(7, 3, 10), locator(7, 1, 5)}, 1},
      {"other kinds", {locator(7, 1, 0), locator(8, 2, 10), locator(5, 2, 10)}, 1},
      {"none", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tower::nearest_open_section(game, c.records, order), c.section) << c.name;
  }
}

TEST(TowerProgress, HubItemFadesInsideTheGrowingCircle) {
  testkit::GameBuilder b = tower_builder();
  // At 40 units from the lookout the item lies outside the first radius, 26.25, and inside the
  // second, 41.25. The circle grows by 15 units per second from the welcome time.
  b.item(kTriggerDef, {40, 0, 0});
  Game game = b.build();
  ItemInstance& it = game.items.instances[0];
  it.set_u16(item_field::kStatus, item_status::kCrystalFade);
  game.items.fade_map[0] = 255;
  game.lookouts.push_back(Lookout{.column = 0});
  game.tower.welcome_time = 10.0F;
  game.globals.time = 10.0F;  // radius 26.25
  ASSERT_EQ(tower::fade_in_hub_item(game, 0), std::nullopt);
  EXPECT_EQ(game.items.fade_map[0], 255);
  game.globals.time = 11.0F;  // radius 41.25
  ASSERT_EQ(tower::fade_in_hub_item(game, 0), std::nullopt);
  EXPECT_EQ(game.items.fade_map[0], 247);
  // Inside the circle a call takes 8 off the fade, so 8 is the last step. Reaching 0 also clears
  // the status bit, which ends the fading.
  game.items.fade_map[0] = 8;
  ASSERT_EQ(tower::fade_in_hub_item(game, 0), std::nullopt);
  EXPECT_EQ(game.items.fade_map[0], 0);
  EXPECT_EQ(it.u16_at(item_field::kStatus) & item_status::kCrystalFade, 0);
}

}  // namespace
}  // namespace zef::core
