/*
 * Follows a player from standing on an exit to leaving the level. exit_code reads the exit under
 * one player, wait_at_exit turns standing still into the waiting state, common_exit_code finds a
 * destination the waiting players agree on, and do_exit is called tick after tick until the player
 * has left and a level request is filed. The tests share exits_game, which places four players and
 * four exits, and stand_on, which puts a player on one of them. A nonzero skip_wave changes the
 * result at several of these stages. The last two tests check the speech line and the sound that
 * the first exit of a stage sets off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/players/exits.hpp"
#include "zef/core/game/players/services.hpp"
#include "zef/core/game/setup/build_game.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/item_records.hpp"
#include "zef/testkit/synthetic_level.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace pf = player_field;
using testkit::ItemDefBuilder;

constexpr std::int32_t kWaiting = 4;
constexpr std::int32_t kExited = 5;

// Four players in play; items 0-3 are exits (kind 9) to 0x0102, 0x0103, 0x0102
// and, of subtype 50, 0x0104.
Game exits_game() {
  testkit::GameBuilder b;
  b.mode(game_mode::kInPlay).world(3, 2);
  for (std::size_t row = 0; row < 4; ++row) b.player(row, play_state::kInPlay);
  // Definition 0 is an ordinary exit and definition 1 the subtype 50 one; the first three items
  // below use definition 0 and the fourth uses definition 1.
  b.item_defs(
      {ItemDefBuilder().kind(9).subtype(1).build(), ItemDefBuilder().kind(9).subtype(50).build()});
  b.item(0).item(0).item(0).item(1);
  Game game = b.build();
  // Items 0 and 2 share a code, so two players can agree on a destination while standing on
  // different exits.
  const std::int16_t codes[] = {0x0102, 0x0103, 0x0102, 0x0104};
  for (std::size_t i = 0; i < 4; ++i) game.items.instances[i].set_i16(240, codes[i]);
  // Each tick counts as two blanks, and the waits and countdowns checked below move in steps of 2.
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  return game;
}

void stand_on(Game& game, std::size_t row, std::int32_t item) {
  // The record stores the item index plus one, so 0 means no exit and passing -1 takes the player
  // off.
  game.players[row].set_i32(pf::kTouchedExit, item + 1);
}

TEST(Exits, ExitCodeUnderAPlayer) {
  Game game = exits_game();
  EXPECT_EQ(players::exit_code(game, 0), 0);  // nothing under it
  stand_on(game, 0, 1);
  EXPECT_EQ(players::exit_code(game, 0), 0x0103);
  stand_on(game, 0, 3);  // subtype 50 leads nowhere
  EXPECT_EQ(players::exit_code(game, 0), 0);
  // The player still stands on the subtype 50 exit, yet a nonzero skip_wave gives -1 in place of
  // 0.
  game.globals.skip_wave = 4;
  EXPECT_EQ(players::exit_code(game, 0), -1);
}

TEST(Exits, WaitingAfterSixBlanksFrozenByTheStick) {
  Game game = exits_game();
  stand_on(game, 0, 0);
  const PlayerRecord& p = game.players[0];
  std::vector<std::int32_t> states;
  // Still, still, moved, still: 2, 4, 4 (frozen), 6.
  for (float stick : {0.0F, 0.0F, 1.0F, 0.0F}) {
    players::wait_at_exit(game, 0, stick);
    states.push_back(p.i32_at(pf::kPlayState));
  }
  EXPECT_EQ(states, (std::vector<std::int32_t>{1, 1, 1, kWaiting}));
  EXPECT_EQ(p.i16_at(pf::kExitWait), 6);
  // Stepping off ends the wait.
  stand_on(game, 0, -1);
  players::wait_at_exit(game, 0, 0.0F);
  EXPECT_EQ(p.i32_at(pf::kPlayState), play_state::kInPlay);
  EXPECT_EQ(p.i16_at(pf::kExitWait), 0);
}

TEST(Exits, CommonExitCode) {
  struct Case {
    const char* what;
    std::array<std::int32_t, 4> states;
    std::array<std::int32_t, 4> items;  // -1 none
    std::int32_t portal;
    std::int32_t skip_wave;
    std::int32_t code;
  };
  // Players in state 0 have no say, while one in play blocks the exit even when standing on it.
  // The order of the waiting players matters: a first code of 0 gives way to a later 0x0103, but a
  // 0 after 0x0103 counts as disagreement. The portal lets players through at 14, not at 13, and
  // skip_wave gets past it.
  const Case cases[] = {
      {"one waiting", {4, 0, 0, 0}, {0, -1, -1, -1}, 14, 0, 0x0102},
      {"0x0102 and 0x0103 agree on nothing", {4, 4, 0, 0}, {0, 1, -1, -1}, 14, 0, 0},
      {"the same exit", {4, 0, 4, 0}, {0, -1, 2, -1}, 14, 0, 0x0102},
      {"a player still in play", {4, 1, 0, 0}, {0, 0, -1, -1}, 14, 0, 0},
      {"codes 0 then 0x0103", {4, 4, 0, 0}, {-1, 1, -1, -1}, 14, 0, 0x0103},
      {"codes 0x0103 then 0", {4, 4, 0, 0}, {1, -1, -1, -1}, 14, 0, 0},
      {"the portal is closed", {4, 0, 0, 0}, {0, -1, -1, -1}, 13, 0, 0},
      {"skip_wave with the portal closed", {4, 4, 0, 0}, {-1, -1, -1, -1}, 0, 5, -1},
  };
  for (const Case& c : cases) {
    Game game = exits_game();
    game.items.exit_portal_state = c.portal;
    game.globals.skip_wave = c.skip_wave;
    for (std::size_t row = 0; row < 4; ++row) {
      game.players[row].set_i32(pf::kPlayState, c.states[row]);
      stand_on(game, row, c.items[row]);
    }
    EXPECT_EQ(players::common_exit_code(game), c.code) << c.what;
  }
}

TEST(Exits, DestinationBySkipWave) {
  struct Case {
    std::int32_t skip_wave;
    std::int32_t code;
    std::optional<std::int32_t> front_end;
    std::int32_t destination;
  };
  // Values 3 to 11 map to 0xC00 plus the value less 3, so 11 gives 0xC08, while 12 and 13 both
  // give 0xD00. With 2, a code of -1 becomes the current world and level, 0x0302, but a real code
  // is kept. 0xFFFF takes the stored front-end destination, and 0x10203 keeps its low 16 bits,
  // 0x0203.
  const Case cases[] = {
      {0, 0x0102, std::nullopt, 0x0102},       {2, -1, std::nullopt, 0x0302},
      {2, 0x0105, std::nullopt, 0x0105},       {3, 0x0102, std::nullopt, 0xC00},
      {11, 0x0102, std::nullopt, 0xC08},       {12, 0x0102, std::nullopt, 0xD00},
      {13, 0x0102, std::nullopt, 0xD00},       {0xFFFF, 0x0102, 0x0607, 0x0607},
      {0x10203, 0x0102, std::nullopt, 0x0203}, {-2, 0x0102, std::nullopt, 0x0102},
  };
  for (const Case& c : cases) {
    Game game = exits_game();
    game.globals.skip_wave = c.skip_wave;
    game.player_state.flow.front_end_destination = c.front_end;
    // One call is enough, because the destination is written to the player's exit word on the
    // first tick, even if the player has yet to rise.
    ASSERT_EQ(players::do_exit(game, 0, c.code), std::nullopt) << c.skip_wave;
    EXPECT_EQ(game.players[0].i32_at(pf::kExitWord), c.destination) << c.skip_wave;
  }
  Game game = exits_game();
  // Only the value -1 is refused with an error here; -2 in the table above lets the given code
  // through.
  game.globals.skip_wave = -1;
  EXPECT_EQ(players::do_exit(game, 0, 0x0102), "do_exit Next/PrevWorldLevel (debug menu)");
}

TEST(Exits, SkipWaveThreeExitsAtOnce) {
  Game game = exits_game();
  game.globals.skip_wave = 3;
  const PlayerRecord& p = game.players[0];
  // Read before the call, since p refers to the live record and would show the new height
  // afterwards.
  const float y = p.f32_at(pf::kTranslation + 4);
  ASSERT_EQ(players::do_exit(game, 0, 0x0102), std::nullopt);
  EXPECT_EQ(p.i32_at(pf::kPlayState), kExited);
  EXPECT_EQ(p.i16_at(pf::kExitCountdown), 0);
  EXPECT_EQ(p.f32_at(pf::kTranslation + 4), y);  // no rise
  EXPECT_EQ(game.player_state.flow.request, (LevelExitRequest{.flag = 1, .code = 0xC00}));
  EXPECT_EQ(game.globals.end_of_stage, 1);
}

TEST(Exits, RiseThenLeave) {
  Game game = exits_game();
  PlayerRecord& p = game.players[0];
  p.set_f32(pf::kFloorHeight, 0.0F);
  p.set_f32(pf::kReach2, 1.0F);
  // Matrix offsets are in bytes: rows of four floats take 16, so steps of 20 walk the diagonal.
  // Offset 8 is then the x row's z entry, which a turn about y makes nonzero, while the y diagonal
  // at 20 stays 1.
  for (std::size_t r = 0; r < 3; ++r) p.set_f32(pf::kMatrix + 20 * r, 1.0F);
  ASSERT_EQ(players::do_exit(game, 0, 0x0102), std::nullopt);
  EXPECT_EQ(p.i16_at(pf::kExitCountdown), 48);
  EXPECT_EQ(p.f32_at(pf::kTranslation + 4), -0.24F);
  EXPECT_LT(p.f32_at(pf::kMatrix), 1.0F);  // turned about y
  EXPECT_NE(p.f32_at(pf::kMatrix + 8), 0.0F);
  EXPECT_EQ(p.f32_at(pf::kMatrix + 20), 1.0F);
  EXPECT_EQ(p.i32_at(pf::kPlayState), play_state::kInPlay);
  std::int32_t ticks = 1;
  // The limit of 100 makes an exit that never finishes fail the tick count instead of hanging the
  // test.
  while (p.i32_at(pf::kPlayState) != kExited && ticks < 100) {
    ASSERT_EQ(players::do_exit(game, 0, 0x0102), std::nullopt);
    ++ticks;
  }
  // The first call leaves 48 on the countdown, and 24 more calls at 2 each bring it to 0, which
  // makes 25.
  EXPECT_EQ(ticks, 25);
  EXPECT_EQ(game.player_state.flow.request, (LevelExitRequest{.flag = 1, .code = 0x0102}));
}

TEST(Exits, CodeZeroLeavesAtOnceWithTheStoredCode) {
  Game game = exits_game();
  // With code 0 there is no rise: the player is gone after one call, and the request carries this
  // stored word.
  game.players[0].set_i32(pf::kExitWord, 0x0405);
  ASSERT_EQ(players::do_exit(game, 0, 0), std::nullopt);
  EXPECT_EQ(game.players[0].i32_at(pf::kPlayState), kExited);
  EXPECT_EQ(game.player_state.flow.request, (LevelExitRequest{.flag = 1, .code = 0x0405}));
}

// Level setup finds the level's rune and reads its lines from the
// executable; the first exit of the stage queues the line at the cursor.
TEST(Exits, TheExitRemindsOfTheLevelsRune) {
  testkit::SyntheticLevel level;
  level.world.item_def({.name = "RUNE", .kind = 1, .subtype = 10})
      .item_instance({.def_index = 1, .first_vector = {5.0F, 0.0F, 5.0F}});
  constexpr std::uint32_t kSoundTables = 0x0023'CCC0;
  constexpr std::uint32_t kRuneLines = 0x0023'DDB8;
  std::vector<std::uint8_t>& block = level.addressed.at(kSoundTables);
  for (std::uint32_t i = 0; i < 4; ++i) {
    // The lines sit 0x23DDB8 - 0x23CCC0 = 0x10F8 bytes into the block. Each is a little-endian
    // 32-bit word, so the handle goes in the first byte and the other three are cleared, giving 70
    // to 73.
    const std::uint32_t at = kRuneLines - kSoundTables + 4 * i;
    block[at] = static_cast<std::uint8_t>(70 + i);
    block[at + 1] = block[at + 2] = block[at + 3] = 0;
  }
  SetupInput input = level.input();
  input.audio_table = testkit::audio_table_presence_only();
  auto built = setup::build_game(std::move(input));
  ASSERT_TRUE(built) << built.error().display();
  Game& game = *built;
  ASSERT_TRUE(game.items.rune_item);
  game.globals.game_mode = game_mode::kInPlay;
  // World 3 is one where the line is spoken; the test below shows that 5 and 8 stay silent.
  game.globals.cur_world = 3;
  game.players[0].set_i32(pf::kPlayState, play_state::kInPlay);
  ASSERT_EQ(players::do_exit(game, 0, 0x0102), std::nullopt);
  ASSERT_EQ(game.sound.queue.rows[kSpeechRow].size(), 1U);
  EXPECT_EQ(game.sound.queue.rows[kSpeechRow][0].handle, 70);
  // The cursor has moved on, so the next request would take the second line, 71.
  EXPECT_EQ(game.sound.tables->item_cursor_10, 1U);
}

// The announcer's line: the first level item of kind 1, subtype 10 with its
// flag held by nobody asks for table 1's next line.
TEST(Exits, NoAnnouncerLineInWorldsFiveAndEight) {
  for (std::int32_t world : {3, 5, 8}) {
    testkit::GameBuilder b;
    b.mode(game_mode::kInPlay).world(world, 0).player(0, play_state::kInPlay).sound_on();
    b.item_defs({ItemDefBuilder().kind(1).subtype(10).build()});
    b.item(0);
    Game game = b.build();
    // Points straight at the item placed above, standing in for the search that level setup does
    // in the previous test.
    game.items.rune_item = 0;
    game.sound.tables->item_lines_10 = {70, 71, 72, 73};
    ASSERT_EQ(players::do_exit(game, 0, 0x0102), std::nullopt);
    const std::size_t lines = game.sound.queue.rows[kSpeechRow].size();
    EXPECT_EQ(lines, world == 3 ? 1U : 0U) << world;
    EXPECT_EQ(game.sound.tables->item_cursor_10, world == 3 ? 1U : 0U) << world;
    if (lines == 1) {
      EXPECT_EQ(game.sound.queue.rows[kSpeechRow][0].handle, 70);
    }
    // Captures the game by reference, so each call counts the events queued so far. get_if gives
    // null for other kinds of event, which are passed over.
    const auto exit_sounds = [&game] {
      return std::count_if(game.events.begin(), game.events.end(), [](const GameEvent& e) {
        const auto* s = std::get_if<event::Sound>(&e);
        return s != nullptr && s->id == 4 && s->volume == 127 && s->priority == 9;
      });
    };
    // The exit sound plays in the silent worlds too; only the spoken line depends on the world.
    EXPECT_EQ(exit_sounds(), 1) << world;
    // The second player's exit in the same stage plays nothing more.
    game.players[1].set_i32(pf::kPlayState, play_state::kInPlay);
    ASSERT_EQ(players::do_exit(game, 1, 0x0102), std::nullopt);
    EXPECT_EQ(exit_sounds(), 1) << world;
    EXPECT_EQ(game.sound.queue.rows[kSpeechRow].size(), lines) << world;
  }
}

}  // namespace
}  // namespace zef::core
