/*
 * Tests show_help, which decides whether a help message may appear, places its box and texts,
 * marks players as having seen it and asks for its sound. The tests start from help_game(), adjust
 * the help table or the players, and pass fake operations that write their calls as strings into
 * the shared g_calls. The results are then read from message_box, the item slot it names and the
 * player records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud_fixture.hpp"
#include "zef/core/game/effects/effects.hpp"
#include "zef/core/game/hud/help.hpp"
#include "zef/formats/audio_table.hpp"

namespace zef::core {
namespace {

using hud_test::hud_game;
using hud_test::text_def;

// Byte offset in the player record. The fixture stores 0 there and help_game() stores 1, which
// counts the player as in play.
constexpr std::size_t kPlayState = 252;
// Start of one byte per message id: message 40 is at kSeen + 40. Showing a message writes 0x11
// there for the players it marks.
constexpr std::size_t kSeen = 6416;

// What the help messages asked of the sound module.
struct Calls {
  std::vector<std::string> log;
  Vec3 projected{};
};
// The fakes take no context argument, so they share this global. help_game() clears it, so
// projected must be set after the game is built.
Calls g_calls;

std::expected<Vec3, std::string> fake_project(Game&, const Vec3&) {
  return g_calls.projected;
}
std::expected<Vec3, std::string> failing_project(Game&, const Vec3&) {
  return std::unexpected(std::string("numeric domain: test"));
}
std::int32_t fake_level_sound(Game&, std::size_t p, std::int32_t a, std::int32_t b) {
  g_calls.log.push_back("level " + std::to_string(p) + " " + std::to_string(a) + " " +
                        std::to_string(b));
  return 0;
}
void fake_announce(Game&, float wait, std::int32_t prefix, std::size_t p, std::int32_t a,
                   std::int32_t b) {
  g_calls.log.push_back("announce " + std::to_string(wait) + " " + std::to_string(prefix) + " " +
                        std::to_string(p) + " " + std::to_string(a) + " " + std::to_string(b));
}
float fake_push_speech(Game&, float wait, QueuedSound line) {
  g_calls.log.push_back("speech " + std::to_string(wait) + " " + std::to_string(line.handle) + " " +
                        std::to_string(line.volume) + " " + std::to_string(line.pan));
  return 1.0F;
}
void fake_push(Game&, std::size_t row, const QueuedSound& line, float wait) {
  g_calls.log.push_back("push " + std::to_string(row) + " " + std::to_string(line.handle) + " " +
                        std::to_string(line.pan) + " " + std::to_string(line.length) + " " +
                        std::to_string(wait));
}
std::int32_t fake_pan(const Game&, std::size_t p) {
  return 100 + static_cast<std::int32_t>(p);
}
// Handle 0x777 has no known length and is queued with length -1; the others give 0.5, queued as
// 0.5 * 60 = 30.
std::optional<float> fake_length(const Game&, std::int32_t handle) {
  if (handle == 0x777) return std::nullopt;
  return 0.5F;
}

hud::HelpOps ops() {
  return {.project = fake_project,
          .announce_level_sound = fake_level_sound,
          .queue_player_announcement = fake_announce,
          .push_speech = fake_push_speech,
          .push = fake_push,
          .player_pan = fake_pan,
          .sound_length = fake_length};
}

using Row = std::array<std::uint32_t, 7>;

// Messages: text entry 0 is 17 letters wide (136), entry 1 has two lines.
Game help_game() {
  g_calls = {};
  Game game = hud_game();
  // A zero row has priority 0, no seen check and text entry 0. Tests fill the columns they need: 1
  // pause, 2 priority, 3 audience, 4 text entry, 6 sound handle.
  game.hud.tables->helptab.assign(110, Row{0, 0, 0, 0, 0, 0, 0});
  std::vector<formats::TextDef>& defs = game.hud.text->definitions;
  defs.assign(25, text_def({"X"}));
  defs[0] = text_def({"SEVENTEEN_LETTERS"});
  defs[1] = text_def({"ONE", "TWO"});
  defs[2] = text_def({"YEL", "BLU", "RED", "GRN"});
  defs[3] = text_def({"WAR", "VAL", "WIZ"});
  defs[4] = text_def({"TEAM"});
  defs[21] = text_def({"TOPTITLE"});
  defs[24] = text_def({"%s the %s", "LEVEL UP", "%d %s"});
  for (PlayerRecord& p : game.players) p.set_i32(kPlayState, 1);
  game.globals.game_mode = 0x4010;
  return game;
}

void set_row(Game& game, std::size_t n, Row row) {
  game.hud.tables->helptab[n] = row;
}

TEST(HudHelp, HigherPriorityReplacesTheShownMessageOthersAreRefused) {
  Game game = help_game();
  set_row(game, 12, {0, 0, 5, 0, 0, 0, 0});
  set_row(game, 30, {0, 0, 3, 0, 0, 0, 0});
  set_row(game, 31, {0, 0, 6, 0, 0, 0, 0});
  game.hud.message_box.second = 0;
  ASSERT_EQ(hud::show_help(game, 12, false, 0, std::nullopt, ops()), std::nullopt);
  const std::size_t first = *game.hud.message_box.item;
  const HudState shown = game.hud;
  // Priority 3 is below the shown 5, so the request is dropped without an error. Message 31 has
  // priority 6 and takes over, which frees the old box's slot.
  EXPECT_EQ(hud::show_help(game, 30, false, 0, std::nullopt, ops()), std::nullopt);
  EXPECT_EQ(game.hud, shown);
  hud::show_help(game, 31, false, 0, std::nullopt, ops());
  EXPECT_EQ(game.hud.message_box.id, 31);
  EXPECT_FALSE(game.hud.items[first].has_value());
}

TEST(HudHelp, RateLimitHoldsLowMessagesWhileTheIntervalRuns) {
  struct Case {
    std::uint32_t n;
    std::uint32_t mode;
    bool shown;
  };
  // With 40 left on the interval, ids 5, 28 and 80 are held while 29 and 60 pass, so the limit is
  // no single threshold on the id. Message 5 passes too in modes 0x8003 and 0x8006.
  const std::vector<Case> cases = {
      {5, 0x4010, false}, {28, 0x4010, false}, {80, 0x4010, false}, {60, 0x4010, true},
      {29, 0x4010, true}, {5, 0x8003, true},   {5, 0x8006, true},
  };
  for (const Case& c : cases) {
    Game game = help_game();
    game.globals.game_mode = c.mode;
    game.hud.message_box.second = 40;
    hud::show_help(game, c.n, false, 0, std::nullopt, ops());
    EXPECT_EQ(game.hud.message_box.active == 1, c.shown) << c.n << " " << std::hex << c.mode;
  }
}

TEST(HudHelp, SeenStateCombinesThePlayersInPlay) {
  struct Case {
    std::array<std::int32_t, 4> play;
    std::array<std::uint8_t, 4> seen;
    bool targeted;
    std::size_t player;
    std::uint32_t value;
  };
  // The low byte is the OR of the seen bytes, as in 0x11 | 0x02 = 0x13, and 0x100 is added when no
  // counted player still lacks the mark. Players out of play are not counted, so an empty group
  // gives 0x100, not 0. A targeted call counts one player.
  const std::vector<Case> cases = {
      {{1, 1, 1, 1}, {0, 0, 0, 0}, false, 0, 0},
      {{1, 1, 1, 1}, {0x11, 0x11, 0x11, 0x11}, false, 0, 0x111},
      {{1, 1, 1, 1}, {0x11, 0, 0x02, 0}, false, 0, 0x13},
      {{0, 1, 0, 0}, {0, 0x11, 0, 0}, false, 0, 0x111},
      {{0, 1, 0, 0}, {0, 0, 0, 0}, false, 0, 0},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, false, 0, 0x100},
      {{1, 1, 1, 1}, {0, 0x11, 0, 0}, true, 1, 0x111},
      {{1, 0, 1, 1}, {0, 0, 0, 0}, true, 1, 0x100},
  };
  for (const Case& c : cases) {
    Game game = help_game();
    for (std::size_t p = 0; p < 4; ++p) {
      game.players[p].set_i32(kPlayState, c.play[p]);
      game.players[p].set_u8(kSeen + 7, c.seen[p]);
    }
    EXPECT_EQ(hud::help_seen(7, game, c.targeted, c.player), c.value);
  }
}

TEST(HudHelp, AudienceDecidesWhoBlocksAndWhoIsMarked) {
  Game game = help_game();
  // Audience 2 looks at the targeted player alone: player 1 has seen the message and is refused,
  // player 2 gets it and is the one marked.
  set_row(game, 40, {0, 0, 0, 2, 0, 0, 0});
  game.players[1].set_u8(kSeen + 40, 0x11);
  hud::show_help(game, 40, true, 1, std::nullopt, ops());
  EXPECT_EQ(game.hud.message_box.active, 0);
  hud::show_help(game, 40, true, 2, std::nullopt, ops());
  EXPECT_EQ(game.hud.message_box.active, 1);
  EXPECT_EQ(game.hud.message_box.player, 2U);
  EXPECT_EQ(game.players[0].u8_at(kSeen + 40), 0);
  EXPECT_EQ(game.players[2].u8_at(kSeen + 40), 0x11);
  EXPECT_EQ(game.players[3].u8_at(kSeen + 40), 0);

  Game once = help_game();
  // With audience 1, one player who has seen the message, here player 3, blocks it for the group.
  set_row(once, 41, {0, 0, 0, 1, 0, 0, 0});
  once.players[3].set_u8(kSeen + 41, 0x11);
  hud::show_help(once, 41, false, 0, std::nullopt, ops());
  EXPECT_EQ(once.hud.message_box.active, 0);

  Game all = help_game();
  // With audience 3, player 3 having seen it is not enough to block, since players 0 and 1 have
  // not.
  set_row(all, 42, {0, 0, 0, 3, 0, 0, 0});
  all.players[3].set_u8(kSeen + 42, 0x11);
  all.players[2].set_i32(kPlayState, 0);
  hud::show_help(all, 42, false, 0, std::nullopt, ops());
  EXPECT_EQ(all.hud.message_box.active, 1);
  EXPECT_EQ(all.players[0].u8_at(kSeen + 42), 0x11);
  EXPECT_EQ(all.players[2].u8_at(kSeen + 42), 0);  // not in play
}

// The box is the text width plus 64, so 136 + 64 = 200. Its centre takes the projected x and lies
// 62 above the projected y: 162 gives 100, hence top 80. Clamping keeps it within x 0 to 511 and y
// 2 to 304, so x 500 gives left 511 - 200 = 311, and box.x and box.y hold the clamped centre, 411
// and 100.
TEST(HudHelp, BoxIsPlacedAndClampedOnScreen) {
  struct Case {
    std::optional<Vec3> projected;
    bool targeted;
    std::int32_t left, top, cx, cy;
  };
  // Text entry 0 is 136 wide and 16 high: the box is 200 x 40.
  const std::vector<Case> cases = {
      {Vec3{500, 162, 1}, false, 311, 80, 411, 100},
      {Vec3{20, 162, 1}, false, 0, 80, 100, 100},
      {Vec3{256, 72, 1}, false, 156, 2, 256, 22},
      {Vec3{256, 362, 1}, false, 156, 264, 256, 284},
      {std::nullopt, false, 156, 172, 256, 192},
      {std::nullopt, true, 220, 230, 320, 250},  // player 2: box_cx 320
  };
  for (const Case& c : cases) {
    Game game = help_game();
    game.camera.state = CameraState{};
    g_calls.projected = c.projected.value_or(Vec3{});
    hud::show_help(game, 70, c.targeted, 2,
                   c.projected ? std::optional<Vec3>(Vec3{1, 2, 3}) : std::nullopt, ops());
    const MessageBox& box = game.hud.message_box;
    ASSERT_TRUE(box.item);
    const HudItem& item = *game.hud.items[*box.item];
    EXPECT_EQ(item.x, static_cast<float>(c.left));
    EXPECT_EQ(item.y, static_cast<float>(c.top));
    EXPECT_EQ(item.width, 200.0F);
    EXPECT_EQ(item.height, 40.0F);
    EXPECT_EQ(box.x, c.cx);
    EXPECT_EQ(box.y, c.cy);
    EXPECT_EQ(item.colours[0][3], 96);
    EXPECT_EQ(item.flags & (kHudItemHidden | kHudFourCorners), 0U);
    // A targeted message takes border and colour by player index, here 2; an untargeted one uses
    // entry 4 of both tables.
    EXPECT_EQ(item.sprite, hud::find_sprite(game.hud, c.targeted ? "BORD2" : "BORD4"));
    EXPECT_EQ(box.colour, c.targeted ? 0x333333U : 0x555555U);
    // 60 per text line plus 30; entry 0 has one line.
    EXPECT_EQ(box.display, 90);
  }
}

TEST(HudHelp, ProjectionErrorChangesNothing) {
  Game game = help_game();
  game.camera.state = CameraState{};
  hud::HelpOps failing = ops();
  failing.project = failing_project;
  const Game before = game;
  // The checks below hold only if projection comes before the first write to HUD, players or
  // globals and before a sound is asked for.
  EXPECT_EQ(hud::show_help(game, 70, false, 0, Vec3{1, 2, 3}, failing), "numeric domain: test");
  EXPECT_EQ(game.hud, before.hud);
  EXPECT_EQ(game.players, before.players);
  EXPECT_EQ(game.globals, before.globals);
  EXPECT_TRUE(g_calls.log.empty());

  // Through the game's request, with a camera whose view projects nothing.
  mod::new_help(game, 70, 1, Vec3{1, 2, 3});
  EXPECT_EQ(game.hud, before.hud);
  ASSERT_EQ(game.step_errors.size(), 1U);
  EXPECT_TRUE(game.step_errors.begin()->first.starts_with("NewHelp: numeric domain"))
      << game.step_errors.begin()->first;
  ASSERT_EQ(game.events.size(), 1U);
  EXPECT_EQ(game.events[0], GameEvent(event::Help{.id = 70, .player = 1}));
}

TEST(HudHelp, PauseAndIntervalFollowTheModeAndTheRow) {
  struct Case {
    std::uint32_t mode;
    std::uint32_t aux;
    std::uint32_t pause;
    std::int32_t help;
    std::vector<std::int32_t> intervals;
  };
  // The intervals walk announcer_interval_tab {40, 50, 0xFFFFFFFF, 70}: the third entry ends the
  // walk, so 50 repeats and 70 is not reached. Modes 0x8003 and 0x8006 give 60 each time, and
  // aux_levels 0x10 gives 0.
  const std::vector<Case> cases = {
      {0x4010, 0, 1, 30, {40, 50, 50}}, {0x4010, 0, 0xFFFFFFFF, 60, {40, 50, 50}},
      {0x4010, 0, 2, 0, {40, 50, 50}},  {0x8003, 0, 0, 60, {60, 60, 60}},
      {0x8006, 0, 1, 30, {60, 60, 60}}, {0x4010, 0x10, 1, 30, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Game game = help_game();
    game.globals.game_mode = c.mode;
    game.globals.aux_levels = c.aux;
    set_row(game, 70, {0, c.pause, 0, 0, 1, 0xFFFFFFFF, 0});
    std::vector<std::int32_t> intervals;
    for (int i = 0; i < 3; ++i) {
      game.hud.message_box.active = 0;
      hud::show_help(game, 70, false, 0, std::nullopt, ops());
      intervals.push_back(game.hud.message_box.second);
    }
    EXPECT_EQ(game.globals.help, c.help) << std::hex << c.mode;
    EXPECT_EQ(intervals, c.intervals) << std::hex << c.mode;
    EXPECT_EQ(game.hud.message_box.display, 60 * 2 + 30);
  }
}

TEST(HudHelp, LevelMessageAtNinetyNineUsesTheTopTitle) {
  Game game = help_game();
  // The row names text entry 0 and sound 0x1234, but message 101 takes its lines from entry 24 and
  // asks for the level sound instead.
  set_row(game, 101, {0, 0, 0, 0, 0, 0, 0x1234});
  PlayerRecord& p = game.players[1];
  // Level 99 takes its title from text entry 21. The fields at 4 and 12 choose the line in entries
  // 2 and 3, so 2 and 2 give "RED" and "WIZ".
  p.set_i32(10944, 99);
  p.set_u32(4, 2);
  p.set_u32(12, 2);
  hud::show_help(game, 101, true, 1, std::nullopt, ops());
  EXPECT_EQ(g_calls.log, (std::vector<std::string>{"level 1 2 99"}));
  std::vector<std::string> texts;
  for (const TextItem& t : game.hud.texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"RED the WIZ", "LEVEL UP", "99 TOPTITLE"}));

  g_calls = {};
  Game low = help_game();
  set_row(low, 101, {0, 0, 0, 0, 0, 0, 0x1234});
  low.players[0].set_i32(10944, 25);
  low.players[0].set_u32(12, 1);
  // Class 1 has its titles in text entry 1, and 25 / 20 = 1 picks the second line, "TWO".
  low.hud.class_titles = {-1, 1};
  hud::show_help(low, 101, true, 0, std::nullopt, ops());
  EXPECT_EQ(g_calls.log, (std::vector<std::string>{"level 0 1 25"}));
  ASSERT_EQ(low.hud.texts.size(), 3U);
  EXPECT_EQ(low.hud.texts[2].text, "25 TWO");  // line 25 / 20 of the character's titles
}

TEST(HudHelp, NamesMessageWidensTheBoxForTheTwoNames) {
  Game game = help_game();
  game.hud.text->definitions[2] = text_def({std::string(20, 'C')});
  game.hud.text->definitions[3] = text_def({std::string(20, 'K')});
  game.hud.text->definitions[5] = text_def({"%s %s", "GO"});
  set_row(game, 50, {0, 0, 0, 0, 5, 0, 0});
  hud::show_help(game, 50, true, 0, std::nullopt, ops());
  const HudItem& box = *game.hud.items[*game.hud.message_box.item];
  // Each name is 20 letters of 8, so 160 wide; the box is sized from the names put in, not from
  // the raw "%s %s".
  EXPECT_EQ(box.width, 160.0F + 160 + 12 + 64);
  ASSERT_EQ(game.hud.texts.size(), 2U);
  EXPECT_EQ(game.hud.texts[0].text, std::string(20, 'C') + " " + std::string(20, 'K'));
  EXPECT_EQ(game.hud.texts[0].font, 1U);
}

TEST(HudHelp, SpeechGoesToTheAnnouncerOrTheSpeechQueue) {
  struct Case {
    bool targeted;
    std::int32_t handle;
    std::int32_t active;
    std::string call;
  };
  // An untargeted message goes to the speech queue. A targeted one goes to the announcer with a
  // wait of 1, 4 or 5 depending on the handle, except that 0x20015 and 0x777 with one active
  // player are pushed straight to row 1 with that player's pan. Handles are logged in decimal:
  // 0x20015 is 131093.
  const std::vector<Case> cases = {
      {false, 0x4444, 1, "speech 0.500000 17476 224 127"},
      {true, 0x1003D, 1, "announce 1.000000 -1 3 131088 65597"},
      {true, 0x2002C, 1, "announce 4.000000 -1 3 131088 131116"},
      {true, 0x20015, 2, "announce 4.000000 -1 3 131088 131093"},
      {true, 0x20015, 1, "push 1 131093 103 30.000000 0.500000"},
      {true, 0x2000F, 1, "announce 5.000000 -1 3 131087 -1"},
      {true, 0x777, 1, "push 1 1911 103 -1.000000 0.500000"},
  };
  for (const Case& c : cases) {
    Game game = help_game();
    game.sound.tables = SoundTables{};
    game.sound.tables->audio_table = std::make_shared<formats::AudioTable>();
    game.globals.num_active_players = c.active;
    set_row(game, 70, {0, 0, 0, 0, 0, 0, static_cast<std::uint32_t>(c.handle)});
    hud::show_help(game, 70, c.targeted, 3, std::nullopt, ops());
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{c.call})) << std::hex << c.handle;
  }
  Game quiet = help_game();
  // With good_wizard at 3 no sound is asked for, although the row names one.
  quiet.globals.good_wizard = 3;
  set_row(quiet, 70, {0, 0, 0, 0, 0, 0, 0x4321});
  hud::show_help(quiet, 70, true, 0, std::nullopt, ops());
  EXPECT_TRUE(g_calls.log.empty());
}

}  // namespace
}  // namespace zef::core
