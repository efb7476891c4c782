/*
 * Checks how the hub's list cursors move and what selection each move yields. Tests edit the state
 * made by hub_game, set a HubCursors to a starting place and call item_runtime::next_selection,
 * which both updates the cursors and returns the selection, so the two are compared together.
 * Worlds, levels and runes move forward past finished entries and drop that filter after wrapping;
 * garg items move through pages and then down through entries. Another test covers
 * progress_bit_state, whose result also gives the number of world pages.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/items/hub_lists.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/testkit/game_factory.hpp"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zef::core {
namespace {

namespace pf = player_field;

// Class progress is stored per character in blocks 180 bytes apart, so character 1 is read at +180
// and character 2 at +360. The two words from 6692 on are game-wide and take no such step.
constexpr std::size_t kClassProgress = 3312;
constexpr std::size_t kLevelBits = kClassProgress + 4;
constexpr std::size_t kGameShards = 6692;
constexpr std::size_t kGameRunes = 6694;
constexpr std::size_t kWorldPagesA = 3328;
constexpr std::size_t kWorldPagesB = 3330;

// Players 0 and 1 in play; world order entry e is world code e (0-10);
// every world but the special ones (5, 6, 8) needs crystal 0, which all
// have (crystal 1 needs 5).
Game hub_game() {
  Game game = testkit::GameBuilder().world(13).player(0, 1).player(1, 1).build();
  game.world_order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  game.world_crystal.assign(11, 0);
  game.items.world_tables.max_crystals = {0, 5};
  game.items.world_tables.max_garg_items = {0, 0, 0};
  return game;
}

// The callback gives the page count of a garg entry. The tests that use this helper walk the other
// lists, so a constant 1 will do.
HubSelection next(const Game& game, HubCursors& c, HubList list) {
  return item_runtime::next_selection(game, c, list, [](std::int32_t) { return 1; });
}

struct WalkCase {
  const char* what;
  // Edits a fresh game before the single step, so no case sees the changes of another.
  void (*change)(Game&);
  std::int32_t entry;
  std::int32_t pass;
  std::int32_t expect_entry;
  std::int32_t expect_pass;
};

TEST(HubLists, TheWorldCursorPrefersOpenWorldsNotYetDone) {
  // With world 4 done or closed, a step from 3 lands on 7, because 5 and 6 are closed in the plain
  // hub state. Reaching the end without an open, undone world restarts at entry 1 and sets the
  // pass to 1, where done worlds count again but closed ones are still skipped.
  const std::vector<WalkCase> cases = {
      {"the next world", [](Game&) {}, 3, 0, 4, 0},
      {"a done world is passed over", [](Game& g) { g.players[0].set_u16(kGameShards, 1U << 4); },
       3, 0, 7, 0},
      {"done in the class progress copy",
       [](Game& g) {
         // The character number picks the progress block, so the done bit has to be written at the
         // offset of character 1 to be found.
         g.players[1].set_i32(pf::kCharacter, 1);
         g.players[1].set_u16(kClassProgress + 180, 1U << 4);
       },
       3, 0, 7, 0},
      {"done only by an absent player",
       [](Game& g) {
         g.players[0].set_u16(kGameShards, 1U << 4);
         // Play state 0 takes the player out of play, and the done bit for world 4 then no longer
         // counts.
         g.players[0].set_i32(pf::kPlayState, 0);
       },
       3, 0, 4, 0},
      {"a world without its crystal is closed", [](Game& g) { g.world_crystal[4] = 1; }, 3, 0, 7,
       0},
      {"a world without a requirement is closed", [](Game& g) { g.world_crystal[4] = -1; }, 3, 0, 7,
       0},
      {"on pass 1 a done world is taken",
       [](Game& g) { g.players[0].set_u16(kGameShards, 1U << 4); }, 3, 1, 4, 1},
      {"from the last entry: entry 1, pass 1", [](Game&) {}, 10, 0, 1, 1},
      {"nothing open: entry 1, pass 1", [](Game& g) { g.world_crystal.assign(11, -1); }, 2, 0, 1,
       1},
      {"on pass 1 the window world opens with its shards",
       [](Game& g) { g.players[1].set_u16(kGameShards, 0x1FE); }, 4, 1, 5, 1},
      {"without them it is closed, and so is world 6", [](Game&) {}, 4, 1, 7, 1},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = hub_game();
    c.change(game);
    HubCursors cursors{.world_entry = c.entry, .world_pass = c.pass};
    const HubSelection s = next(game, cursors, HubList::kWorlds);
    EXPECT_EQ(cursors.world_entry, c.expect_entry);
    EXPECT_EQ(cursors.world_pass, c.expect_pass);
    EXPECT_EQ(s.entry, c.expect_entry);
    EXPECT_EQ(s.kind, 12);
    EXPECT_EQ(s.page_mode, 0);
  }
}

TEST(HubLists, WithEveryWorldDoneTheSecondPassStillMoves) {
  Game game = hub_game();
  // All shard and rune bits are set so that the special worlds 5, 6 and 8 are open too; the
  // expected walk visits them.
  for (PlayerRecord& p : game.players) {
    p.set_u16(kGameShards, 0xFFFF);
    p.set_u16(kGameRunes, 0x1FFF);
  }
  // The first step finds nothing undone after 3 and falls to entry 1 on pass 1. From there each
  // step moves by one, and going from 10 back to 1 leaves the pass at 1.
  HubCursors cursors{.world_entry = 3, .world_pass = 0};
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 12; ++i) seen.push_back(next(game, cursors, HubList::kWorlds).entry);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
  EXPECT_EQ(cursors.world_pass, 1);
}

TEST(HubLists, TheLevelCursorSkipsLevelsDoneByPlayersInPlay) {
  Game game = hub_game();
  // Bits are numbered by entry: 2 and 3 are done, so the step from 1 lands on 4.
  game.players[0].set_u16(kLevelBits, (1U << 2) | (1U << 3));
  game.players[0].set_u16(kGameShards, 0xFFFF);  // not read for levels
  HubCursors cursors{.level_entry = 1};
  EXPECT_EQ(next(game, cursors, HubList::kLevels).entry, 4);
  EXPECT_EQ(cursors.level_pass, 0);
  // From 9 the walk starts again at entry 1 and sets the level pass.
  cursors.level_entry = 9;
  const HubSelection s = next(game, cursors, HubList::kLevels);
  EXPECT_EQ((std::array{s.entry, cursors.level_pass, s.kind, s.page_mode}),
            (std::array{1, 1, 40, 2}));
}

struct RuneCase {
  const char* what;
  std::uint16_t found;  // the players' game-wide rune bits
  std::int32_t entry;
  std::int32_t wrapped;
  std::int32_t expect_position;
  std::int32_t expect_wrapped;
  std::int32_t expect_entry;  // rune - 1
};

TEST(HubLists, TheRuneCursorFollowsTheRuneOrder) {
  // Rune order: 8, 9, 4, 1, 2, 3, 10, 7, 5, 6, 11, 12, 13.
  const std::vector<RuneCase> cases = {
      {"the next rune", 0, 0, 0, 1, 0, 8},
      {"a found rune is passed over", 1U << 8, 0, 0, 2, 0, 3},
      {"rune 1 gives entry 0", 0, 2, 0, 3, 0, 0},
      {"at 12 the cursor wraps to 0", 0, 12, 0, 0, 1, 7},
      {"wrapped: no rune is passed over", 1U << 8, 0, 1, 1, 1, 8},
      {"past 12 the walk wraps to 1", (1U << 11) | (1U << 12), 10, 0, 1, 1, 8},
  };
  for (const RuneCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = hub_game();
    // Only player 1 has the bits, so a rune found by one player is passed over for the whole
    // group.
    game.players[1].set_u16(kGameRunes, c.found);
    HubCursors cursors{.rune_entry = c.entry, .rune_wrapped = c.wrapped};
    const HubSelection s = next(game, cursors, HubList::kRunes);
    EXPECT_EQ(cursors.rune_entry, c.expect_position);
    EXPECT_EQ(cursors.rune_wrapped, c.expect_wrapped);
    EXPECT_EQ((std::array{s.kind, s.entry, s.page_mode}), (std::array{27, c.expect_entry, 1}));
  }
}

struct BitCase {
  const char* what;
  std::uint16_t a0, b0, a1, b1;  // words A and B of players 0 and 1
  std::uint32_t n;
  std::int32_t expected;
};

TEST(HubLists, ProgressBitStateCountsWordsOfAllPlayers) {
  // The result is 3 when some player has the bit in word B, 2 when it is only in word A and 1 when
  // it is in neither. For n = 19 the bit is 19 mod 16 = 3.
  const std::vector<BitCase> cases = {
      {"set in one player's word B", 0, 0, 0, 1U << 3, 3, 3},
      {"set only in words A", 1U << 3, 0, 0, 0, 3, 2},
      {"set in both", 1U << 3, 1U << 3, 0, 0, 3, 3},
      {"nobody has it", 1U << 2, 1U << 4, 0, 0, 3, 1},
      {"only the low four bits of n count", 0, 0, 1U << 3, 0, 19, 2},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = hub_game();
    game.players[1].set_i32(pf::kPlayState, 0);  // counts all the same
    game.players[1].set_i32(pf::kCharacter, 2);
    game.players[0].set_u16(kWorldPagesA, c.a0);
    game.players[0].set_u16(kWorldPagesB, c.b0);
    game.players[1].set_u16(kWorldPagesA + 360, c.a1);
    game.players[1].set_u16(kWorldPagesB + 360, c.b1);
    EXPECT_EQ(item_runtime::progress_bit_state(game, kWorldPagesA, kWorldPagesB, c.n), c.expected);
  }
}

TEST(HubLists, TheWorldPageCountComesFromTheEntrysProgressBits) {
  Game game = hub_game();
  // The cursor moves from 3 to 4 before the pages are counted, so bit 4 is the one that matters.
  // In word B it gives state 3, hence pages 0, 1 and 2.
  game.players[0].set_u16(kWorldPagesB, 1U << 4);
  HubCursors cursors{.world_entry = 3};
  const HubSelection s = next(game, cursors, HubList::kWorlds);
  EXPECT_EQ(cursors.world_pages, 3);
  EXPECT_EQ(s.pages, (std::vector<std::uint64_t>{0, 1, 2}));
}

struct GargCase {
  const char* what;
  std::vector<std::int32_t> max_garg;  // counts needed per garg item
  std::map<std::int32_t, std::int32_t> pages;
  std::int32_t entry;
  std::int32_t page;
  std::int32_t expect_entry;
  std::int32_t expect_page;
};

TEST(HubLists, TheGargCursorWalksPagesThenEntriesDownward) {
  const std::map<std::int32_t, std::int32_t> two{{0, 2}, {1, 2}, {2, 2}, {3, 2}};
  // A step first tries page + 1 and changes entry only when that is past the last page; the new
  // entry starts at page 0. Below entry 0 comes entry 3. With needs {0, 9, 9} entries 3 and 2 are
  // unavailable and entry 1 is taken, while entry 0 remains even when no need is met.
  const std::vector<GargCase> cases = {
      {"the next page", {0, 0, 0}, two, 2, 0, 2, 1},
      {"past the last page: the entry below", {0, 0, 0}, two, 2, 1, 1, 0},
      {"below entry 0: entry 3", {0, 0, 0}, two, 0, 1, 3, 0},
      {"a negative entry is entry 3", {0, 0, 0}, two, -4, -1, 3, 0},
      {"entries without garg items are passed", {0, 9, 9}, two, 3, 5, 1, 0},
      {"no garg items: entry 0", {9, 9, 9}, two, 3, 1, 0, 0},
      {"an entry without pages is passed", {0, 0, 0}, {{0, 2}, {1, 0}, {2, 1}, {3, 1}}, 2, 0, 0, 0},
      {"no pages anywhere: the walk ends at entry 0", {0, 0, 0}, {}, 2, 0, 0, 0},
      {"negative page counts everywhere",
       {0, 0, 0},
       {{0, -1}, {1, -1}, {2, -1}, {3, -1}},
       3,
       4,
       0,
       0},
  };
  for (const GargCase& c : cases) {
    SCOPED_TRACE(c.what);
    Game game = hub_game();
    game.items.world_tables.max_garg_items = c.max_garg;
    for (PlayerRecord& p : game.players) p.set_i16(kClassProgress + 20, 1);
    HubCursors cursors{.garg_entry = c.entry, .garg_page = c.page};
    int calls = 0;
    const HubSelection s =
        item_runtime::next_selection(game, cursors, HubList::kGargItems, [&](std::int32_t entry) {
          ++calls;
          const auto it = c.pages.find(entry);
          return it == c.pages.end() ? 0 : it->second;
        });
    EXPECT_EQ(cursors.garg_entry, c.expect_entry);
    EXPECT_EQ(cursors.garg_page, c.expect_page);
    EXPECT_EQ(s.entry, c.expect_entry);
    EXPECT_EQ(s.pages, std::vector<std::uint64_t>{static_cast<std::uint64_t>(c.expect_page)});
    EXPECT_EQ(s.page_mode, 3);
    // The walk must end even if no entry has a page; a loop waiting for one would show up here as
    // too many page lookups.
    EXPECT_LE(calls, 8);
  }
}

}  // namespace
}  // namespace zef::core
