/*
 * Checks how pad::enter_select takes a running game to the player select mode. select_game builds
 * four players with chosen play states and a bit mask of the joined ones; the tests then compare
 * each player's new state, the saved progress, the cleared globals and the sprites in the returned
 * entry. The entry type (0, 1 or 2) decides which states are changed, and a player whose mask bit
 * is clear is reset from the player-data table, so that table must hold the class needed.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/select_entry.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/synthetic_level.hpp"

namespace zef::core {
namespace {

namespace pf = player_field;

// The player-data table: zero PDAT records of every class.
const std::vector<ByteRecord> kPdat(16, ByteRecord(128));

// Bit n of `active` stands for row n, so 0x5 means that rows 0 and 2 are joined. World 4, level 3
// is what the tests later expect in the exit word as 0x0403.
Game select_game(const std::array<std::int32_t, 4>& states, std::int32_t active) {
  testkit::GameBuilder b;
  b.mode(game_mode::kInPlay).world(4, 3);
  for (std::size_t row = 0; row < 4; ++row) b.player(row, states[row]);
  Game game = b.build();
  game.globals.active_players = active;
  // Starts nonzero so that the later check for 0 proves that the entry cleared it.
  game.globals.skip_wave = 3;
  for (PlayerRecord& p : game.players) {
    p.set_i32(pf::kCharacter, 1);
    // This 800 turns up as player 3's health only where type 1 takes that player from state 8 to
    // 3; the other cases end with 0 or, after a drop, 500.
    p.set_f32(2480 + 24, 800.0F);
  }
  // One waiting speech sound shows whether the entry empties that queue: type 0 leaves it in
  // place, types 1 and 2 remove it.
  game.sound.queue.rows[kSpeechRow].push_back(QueuedSound{.handle = 5});
  return game;
}

TEST(EnterSelect, PlayStatesByType) {
  struct Case {
    std::int32_t type;
    std::array<std::int32_t, 4> states;
    std::int32_t active;
    std::array<std::int32_t, 4> after;
    std::array<std::int32_t, 4> left_level;
    float health_of_dying;  // player 3's health afterwards
  };
  // States 5 and 8 tell the types apart. State 5 becomes 2 with the left-level mark only for type
  // 2, and state 8 becomes 3 only for type 1. State 4 goes back to 1 and state 1 goes to 3 for all
  // three types.
  const Case cases[] = {
      {0, {1, 1, 1, 1}, 0xF, {3, 3, 3, 3}, {0, 0, 0, 0}, 0.0F},
      {0, {4, 5, 1, 8}, 0xF, {1, 5, 3, 8}, {0, 0, 0, 0}, 0.0F},
      {1, {4, 5, 1, 8}, 0xF, {1, 5, 3, 3}, {0, 0, 0, 0}, 800.0F},
      {2, {4, 5, 1, 8}, 0xF, {1, 2, 3, 8}, {0, 1, 0, 0}, 0.0F},
      // A player no longer joined is dropped before its state is looked at,
      // as a fresh player of 500 health.
      {2, {1, 5, 1, 1}, 0x5, {3, 0, 3, 0}, {0, 0, 0, 0}, 500.0F},
  };
  for (const Case& c : cases) {
    Game game = select_game(c.states, c.active);
    const auto entry = pad::enter_select(game, c.type, kPdat);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    for (std::size_t row = 0; row < 4; ++row) {
      const PlayerRecord& p = game.players[row];
      EXPECT_EQ(p.i32_at(pf::kPlayState), c.after[row]) << c.type << " row " << row;
      EXPECT_EQ(p.i32_at(pf::kLeftLevel), c.left_level[row]) << c.type << " row " << row;
      EXPECT_EQ(p.i32_at(pf::kNumber), static_cast<std::int32_t>(row));
      EXPECT_EQ(p.i32_at(pf::kExitWord), 0x0403);
    }
    EXPECT_EQ(game.players[3].f32_at(pf::kHealth), c.health_of_dying) << c.type;
    EXPECT_EQ(entry->screen.loading_frames, c.type == 0 ? 0 : 4);
    EXPECT_EQ(game.sound.queue.rows[kSpeechRow].size(), c.type == 0 ? 1U : 0U) << c.type;
    EXPECT_EQ(game.globals.game_mode, game_mode::kPlayerSelect);
    EXPECT_EQ(game.globals.skip_wave, 0);
    // Comparing the whole list also proves that no second event was raised.
    EXPECT_EQ(game.events, std::vector<GameEvent>{event::MusicStop{}});
  }
}

TEST(EnterSelect, PlayersInPlayCommitTheirProgress) {
  Game game = select_game({1, 0, 0, 0}, 0x1);
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kExperience, 2180);
  p.set_i32(pf::kGold, 640);
  game.controller_options[0] = {1, 2, 0, 1};
  ASSERT_TRUE(pad::enter_select(game, 0, kPdat).has_value());
  // The character index is 1, so the experience lands in the second 24-byte block, which starts 16
  // bytes into the working profile. The gold check below steps over one progress block for the
  // same reason.
  constexpr std::size_t kBlock1 = pf::kWorkingProfile + 16 + 24;
  EXPECT_EQ(p.i32_at(kBlock1), 2180);
  EXPECT_EQ(p.i32_at(pf::kProgress + pf::kProgressSize + 48), 640);
  EXPECT_EQ(p.u16_at(pf::kWorkingProfile + 8), 1);  // the profile's class
  // The first two controller options are stored as single bytes, and the live options must stay as
  // they were.
  EXPECT_EQ(p.u8_at(pf::kWorkingProfile + 3952), 1);
  EXPECT_EQ(p.u8_at(pf::kWorkingProfile + 3953), 2);
  EXPECT_EQ(game.controller_options[0], (std::array<std::int32_t, 4>{1, 2, 0, 1}));
}

// With mask 0x1, row 0 is handled before row 1 has to be dropped, and the empty table makes that
// drop fail. The change already made to row 0 is not rolled back.
TEST(EnterSelect, ADropThatCannotResetEndsIt) {
  Game game = select_game({1, 1, 1, 1}, 0x1);
  const auto entry = pad::enter_select(game, 0, {});
  ASSERT_FALSE(entry.has_value());
  EXPECT_EQ(entry.error(), "no PDAT for class 6");
  EXPECT_EQ(game.players[0].i32_at(pf::kPlayState), pselect::kConfirmed);
}

TEST(EnterSelect, DisplayItems) {
  for (std::uint32_t aux : {0U, 1U}) {
    Game game = select_game({1, 1, 1, 1}, 0xF);
    game.globals.aux_levels = aux;
    game.hud.tables = HudTables{};
    game.hud.tables->sel_xpos = {0, 100, 200};  // no entry for player 3
    for (std::uint32_t i = 0; i < 10; ++i) game.hud.tables->sel_bg_pos.push_back({i, 50, 2});
    const auto entry = pad::enter_select(game, 0, kPdat);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    const SelectSprite& plate = entry->screen.sprites[2 * kSpritesPerPlayer + 1];
    // An item's x is its layout x plus the player's column: 1 + 200 for item 1 of player 2.
    EXPECT_EQ(plate.x, 201);
    EXPECT_EQ(plate.y, 50);
    EXPECT_EQ(plate.depth, 2.0F);
    // Without a column entry the player's offset counts as 0, which leaves the layout x of item 4.
    EXPECT_EQ(entry->screen.sprites[3 * kSpritesPerPlayer + 4].x, 4);
    // Item 10 has no layout entry.
    const SelectSprite& border = entry->screen.sprites[2 * kSpritesPerPlayer + 10];
    // Without a layout entry only the column remains, so x is 0 + 200 while y and depth are 0.
    EXPECT_EQ(border.x, 200);
    EXPECT_EQ(border.y, 0);
    EXPECT_EQ(border.depth, 0.0F);
    if (aux == 0) {
      EXPECT_EQ(plate.name, "S2_plyr3");
      EXPECT_EQ(plate.hidden, 1);
      EXPECT_EQ(entry->screen.sprites[3 * kSpritesPerPlayer + 10].name, "S2_border");
    } else {
      // With aux_levels set, the sprites keep their places but none of them gets a name.
      for (const SelectSprite& s : entry->screen.sprites) EXPECT_EQ(s.name, std::nullopt);
    }
  }
}

TEST(EnterSelect, TheLevelsHudTablesPlaceTheItems) {
  testkit::SyntheticLevel level;
  auto built = setup::build_game(level.input());
  ASSERT_TRUE(built.has_value()) << built.error().display();
  Game& game = *built;
  ASSERT_TRUE(game.hud.tables.has_value());
  // Both tables are copied before the call, so the expected places don't depend on what
  // enter_select leaves in the game.
  const std::vector<std::uint32_t> xs = game.hud.tables->sel_xpos;
  const auto rows = game.hud.tables->sel_bg_pos;
  ASSERT_GE(xs.size(), 2U);
  ASSERT_GE(rows.size(), 2U);
  const auto entry = pad::enter_select(game, 0, kPdat);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  const SelectSprite& s = entry->screen.sprites[1 * kSpritesPerPlayer + 1];
  EXPECT_EQ(s.x, static_cast<std::int32_t>(rows[1][0] + xs[1]));
  EXPECT_EQ(s.y, static_cast<std::int32_t>(rows[1][1]));
  EXPECT_EQ(s.depth, static_cast<float>(rows[1][2]));
}

}  // namespace
}  // namespace zef::core
