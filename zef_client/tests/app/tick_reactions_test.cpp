/*
 * Feeds lists of game events to react_to_events and checks what they leave behind: status line,
 * error, experience total, hint switch, per-player flags and message box. The Reacted helper owns
 * those values, lends them to the function for one call and records which players it was asked to
 * clear. The real clear_player is tested separately on a full game, since the helper passes in a
 * substitute that only records and can be made to fail. The page tests add a small scroll ROM from
 * which message boxes take their lines.
 */
#include "zef/client/app/tick_reactions.hpp"

#include <gtest/gtest.h>

#include "zef/testkit/game_factory.hpp"

namespace zef::play {
namespace {

namespace ev = core::event;

// Holds the state the reactions write to. The game is new on each run, but these fields persist,
// so each case uses its own instance.
struct Reacted {
  bool hints = false;
  std::string status;
  std::optional<std::string> error;
  std::uint64_t total = 0;
  std::array<std::uint8_t, 4> flags{};
  std::vector<std::size_t> cleared;
  std::optional<ModalBox> box;
  std::int32_t input_hold = 7;  // 0 once the game's input was reset

  void run(std::vector<core::GameEvent> events, bool clear_fails = false,
           const PageTexts& pages = {}) {
    core::Game game = testkit::make_game();
    // The hold value is copied into the game and back out again. It starts at the arbitrary 7, so
    // a reset to 0 can be told from a hold that was never touched.
    game.input_hold = input_hold;
    react_to_events(game, events, {hints, status, error, total, flags, box}, pages,
                    [&](core::Game&, std::size_t row) -> std::expected<void, std::string> {
                      // The row is recorded before the failure is returned, so cleared lists
                      // attempts, not successes.
                      cleared.push_back(row);
                      if (clear_fails) return std::unexpected("bad record");
                      return {};
                    });
    input_hold = game.input_hold;
  }
};

// A later event overwrites the line of an earlier one. A generator that is hit but not destroyed
// leaves the line as it was, here empty.
TEST(TickReactions, StatusLineTakesTheLastOfTheTick) {
  const struct {
    std::vector<core::GameEvent> events;
    const char* status;
  } cases[] = {
      {{ev::GotIt{0, 3, -5}}, "picked up (kind 3, amount -5)"},
      {{ev::PlayerDied{1}}, "YOU DIED"},
      {{ev::LevelUp{0, 12}}, "LEVEL UP! now level 12"},
      {{ev::GeneratorHit{4, true}}, "generator destroyed"},
      {{ev::GeneratorHit{4, false}}, ""},
      {{ev::PlayerDied{1}, ev::LevelUp{0, -1}}, "LEVEL UP! now level -1"},
  };
  for (const auto& c : cases) {
    Reacted r;
    r.run(c.events);
    EXPECT_EQ(r.status, c.status);
  }
}

// Experience adds up over all players, 5 - 2 = 3, whatever the event's last flag says. Of the tree
// flag events only the one for player 2 counts: player 3 lacks bit 0x2 and index 4 is outside the
// four players.
TEST(TickReactions, TotalsHintsFlagsAndClearing) {
  Reacted r;
  r.run({ev::Exp{0, 5, false}, ev::Exp{1, -2, true}, ev::HintMenu{2},
         ev::PlayerTreeFlags{2, 0x2, true}, ev::PlayerTreeFlags{3, 0x1, true},
         ev::PlayerTreeFlags{4, 0x2, true}, ev::PlayerInactivated{1}, ev::PlayerInactivated{4}});
  EXPECT_EQ(r.total, 3u);
  EXPECT_TRUE(r.hints);
  EXPECT_EQ(r.flags, (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
  EXPECT_EQ(r.cleared, std::vector<std::size_t>{1});  // index 4 is ignored
  EXPECT_FALSE(r.error);

  Reacted failing;
  failing.run({ev::PlayerInactivated{0}}, true);
  EXPECT_EQ(failing.error, "clear_player: bad record");

  Reacted negative;
  negative.run({ev::Exp{0, -2, false}});
  // Adding -2 to a total of 0 gives 2^64 - 2, which is all bits set minus one.
  EXPECT_EQ(negative.total, ~std::uint64_t{0} - 1);  // wraps as a u64
}

TEST(TickReactions, ClearingMakesAFreshUnjoinedPlayer) {
  // Sixteen zero-filled class records of 128 bytes, enough for the lookup by class to succeed. The
  // empty list at the end of the test shows the failure.
  const std::vector<core::ByteRecord> pdat(16, core::ByteRecord(128));
  for (const std::int32_t demo : {0, 1}) {
    core::Game game = testkit::make_game();
    game.globals.demo_mode = demo;
    core::PlayerRecord& p = game.players[2];
    // Fields are set to values a fresh player does not have, so the checks below show that the
    // record was replaced and not merely marked as inactive.
    p.set_i32(core::player_field::kPlayState, core::play_state::kInPlay);
    p.set_i32(core::player_field::kLevel, 40);
    p.set_u8(core::player_field::kWorkingProfile, 'Z');
    ASSERT_TRUE(clear_player(game, 2, pdat));
    EXPECT_EQ(p.i32_at(core::player_field::kPlayState), 0);
    EXPECT_EQ(p.i32_at(core::player_field::kLevel), 1);
    EXPECT_EQ(p.u8_at(core::player_field::kWorkingProfile), 0);
    // The starting gold depends on the demo mode: 2500 with it, nothing without.
    EXPECT_EQ(p.i32_at(core::player_field::kGold), demo != 0 ? 2500 : 0);
  }
  core::Game game = testkit::make_game();
  EXPECT_EQ(clear_player(game, 0, {}), std::unexpected(std::string("no PDAT for class 6")));
}

// A scroll ROM: the level FOREST's scroll lines, a named page of two lines
// and one without lines.
formats::TextRom scroll_rom() {
  // A level's scroll page is found under SCROLLS followed by the level name. FOREST therefore has
  // one, and CAVE in the cases below has none.
  formats::TextRom rom;
  rom.fonts = {"SMALL", "SCROLL"};
  rom.definitions = {
      {.name = "SCROLLSFOREST", .lines = {"first", "second"}, .font_index = 1},
      {.name = "SIGN", .lines = {"north", "south"}, .font_index = 0},
      {.name = "EMPTY", .lines = {}, .font_index = 0},
  };
  return rom;
}

TEST(TickReactions, ScrollAndNamedPages) {
  const formats::TextRom rom = scroll_rom();
  // The pages keep a pointer to the ROM, so the ROM must outlive every case that uses them.
  const PageTexts pages{&rom, "FOREST"};
  const struct {
    const char* what;
    std::vector<core::GameEvent> events;
    PageTexts pages;
    std::vector<std::string> lines;  // empty: no box
    std::int32_t value;
  } cases[] = {
      {"scroll line", {ev::ScrollMessage{2, 1}}, pages, {"second"}, 2},
      {"scroll line past the end", {ev::ScrollMessage{2, 2}}, pages, {}, 0},
      {"negative scroll line", {ev::ScrollMessage{2, -1}}, pages, {}, 0},
      {"level without scrolls", {ev::ScrollMessage{2, 0}}, {&rom, "CAVE"}, {}, 0},
      {"no scroll ROM", {ev::ScrollMessage{2, 0}}, {}, {}, 0},
      {"named page, all lines",
       {ev::ScrollNamed{1, 0, "SIGN", std::nullopt}},
       pages,
       {"north", "south"},
       1},
      {"named page, one line", {ev::ScrollNamed{1, 0, "SIGN", 1}}, pages, {"south"}, 1},
      {"named line past the end", {ev::ScrollNamed{1, 0, "SIGN", 2}}, pages, {}, 0},
      {"named page without lines", {ev::ScrollNamed{1, 0, "EMPTY", std::nullopt}}, pages, {}, 0},
      {"missing named page", {ev::ScrollNamed{1, 0, "NONE", std::nullopt}}, pages, {}, 0},
      {"scroll then named: the named page stays",
       {ev::ScrollMessage{2, 0}, ev::ScrollNamed{8, 0, "SIGN", 0}},
       pages,
       {"north"},
       8},
  };
  for (const auto& c : cases) {
    Reacted r;
    r.run(c.events, false, c.pages);
    // A page that cannot be shown must have no effect at all: without a box to dismiss, the
    // player's input has to keep its state.
    if (c.lines.empty()) {
      EXPECT_FALSE(r.box) << c.what;
      EXPECT_EQ(r.input_hold, 7) << c.what;  // the input is left alone
      continue;
    }
    ASSERT_TRUE(r.box) << c.what;
    EXPECT_EQ(r.box->lines, c.lines) << c.what;
    EXPECT_EQ(r.box->value, c.value) << c.what;
    EXPECT_EQ(r.box->page, 0u) << c.what;
    EXPECT_EQ(r.input_hold, 0) << c.what;
  }
}

}  // namespace
}  // namespace zef::play
