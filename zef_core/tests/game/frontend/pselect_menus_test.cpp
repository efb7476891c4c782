/*
 * Runs the player select screen of the pselect module against a game built by select_game, with
 * fake_ops in place of the outside operations, which leave their trace in the Calls object that
 * g_calls points at. Most tests loop over a table of cases and build a new Game and SelectState
 * for each row, since the calls under test change both in place. The tests follow the screen's own
 * path: pads bind and players join or leave, an open slot turns presses into action codes, entries
 * and save slots are enabled or barred, and dialogs are drawn into the hud lists. Calls that span
 * two frames are made twice on the same state, with the press set in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pselect_fixture.hpp"
#include "zef/core/game/frontend/pselect.hpp"

namespace zef::core {
namespace {

using namespace pselect_test;
namespace pf = player_field;
namespace w = pselect::word;
namespace btn = pselect::button;

// ---------------------------------------------------------------- joining

TEST(PselectJoin, StartBindsAPortToItsPlayer) {
  // One row per pad situation. Both maps use -1 for unbound, so expected_ports {-1, 4, -1, -1}
  // means that player 1 holds port 4 and the others hold nothing. The released mask goes into
  // free_players.
  struct Case {
    const char* name;
    std::vector<std::size_t> start_ports;
    std::vector<std::pair<std::size_t, std::size_t>> bound;  // player, port
    std::uint32_t released = 0;
    std::array<std::int32_t, 4> expected_ports;
    std::int32_t active;  // the bits set by binding
  };
  // A port has a preferred player: 4 goes to player 1, 6 to player 2. If that player is taken, the
  // lowest free one is used, so port 5 with player 1 bound gives player 0. Only one binding is
  // made per call, and the lower port wins whatever the order in start_ports. Any bit in the
  // released mask stops binding altogether: 0x2 names player 1, yet port 0 gets no player either.
  const std::vector<Case> cases = {
      {"port 4 prefers player 1", {4}, {}, 0, {-1, 4, -1, -1}, 0b10},
      {"port 0 then player 0", {0}, {{1, 4}}, 0, {0, 4, -1, -1}, 0b1},
      {"port 5 with player 1 bound takes the lowest free", {5}, {{1, 4}}, 0, {5, 4, -1, -1}, 0b1},
      {"port 6 prefers player 2", {6}, {}, 0, {-1, -1, 6, -1}, 0b100},
      {"two ports at once bind only the lower", {2, 1}, {}, 0, {-1, 1, -1, -1}, 0b10},
      {"a released controller blocks binding", {0}, {}, 0x2, {-1, -1, -1, -1}, 0},
      {"every player bound: the press is ignored",
       {7},
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
       0,
       {0, 1, 2, 3},
       0},
  };
  for (const Case& c : cases) {
    Calls calls;
    // The pointer leads to a local of this pass, so it has to be set again in each pass before
    // anything calls the fake operations.
    g_calls = &calls;
    Game game = select_game();
    PadState& pads = game.player_state.pads;
    pads.free_players = c.released;
    // A binding lives in two maps that must agree, player to port and port to player, so both are
    // written. The active mask is not seeded for these players, which is why the expected mask
    // holds only the bit of the new binding.
    for (auto [player, port] : c.bound) {
      pads.player_port[player] = static_cast<std::int32_t>(port);
      pads.port_player[port] = static_cast<std::int32_t>(player);
      game.players[player].set_i32(pf::kPlayState, 1);
    }
    for (std::size_t port : c.start_ports) pads.ports[port].current = btn::kStart;
    SelectState state = pselect::new_select_state();
    ASSERT_TRUE(pselect::join_from_pads(game, state, {}, fake_ops())) << c.name;
    EXPECT_EQ(pads.player_port, c.expected_ports) << c.name;
    EXPECT_EQ(game.globals.active_players, c.active) << c.name;
  }
}

// Joining has two separate parts: binding a port to a player, and bringing a bound player onto the
// screen. Here the released controller stops the first, so port 2 stays at -1 despite its Start,
// while player 0, bound but not yet choosing, still goes through the second. Players 1 and 3 are
// on the screen already and cause no reset.
TEST(PselectJoin, BoundPlayersNotOnTheScreenJoinEvenWhileBindingIsBlocked) {
  Calls calls;
  g_calls = &calls;
  Game game = select_game();
  game.globals.active_players = 0b1011;  // players 0, 1 and 3 bound
  game.globals.demo_mode = 1;
  game.player_state.pads.free_players = 0x4;  // player 2 lost its controller
  game.player_state.pads.ports[2].current = btn::kStart;
  game.players[1].set_i32(pf::kPlayState, pselect::kChoosing);
  game.players[3].set_i32(pf::kPlayState, pselect::kConfirmed);
  // Seeded with a real slot number so that the -1 checked below proves that joining gives up the
  // old save slot.
  game.players[0].set_i32(w::kSaveSlot, 5);
  SelectState state = pselect::new_select_state();
  // The slot starts open, so that the later check on active shows the join closing it.
  state.slots[0].state = 1;
  state.slots[0].active = 1;

  auto joined = pselect::join_from_pads(game, state, {}, fake_ops());
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, 1);
  EXPECT_EQ(calls.log, std::vector<std::string>{"reset 0 full demo"});
  EXPECT_EQ(game.player_state.pads.port_player[2], -1);
  const PlayerRecord& p0 = game.players[0];
  EXPECT_EQ(p0.i32_at(pf::kPlayState), pselect::kChoosing);
  EXPECT_EQ(p0.i32_at(w::kSelectState), 0);
  EXPECT_EQ(p0.u8_at(w::kSavedFlag), 0xFF);
  EXPECT_EQ(p0.i32_at(w::kSaveSlot), -1);
  EXPECT_EQ(state.slots[0].active, 0);  // reopens next frame
  // A player who has confirmed must not be thrown back to choosing when somebody else joins.
  EXPECT_EQ(game.players[3].i32_at(pf::kPlayState), pselect::kConfirmed);
}

TEST(PselectJoin, PollReportsAJoinAndPassesProfileErrorsOn) {
  struct Case {
    const char* name;
    std::int32_t active;
    bool numeric;
    std::string fail;
    // Three outcomes in one field: true, false, or no value when the profile operation fails and
    // the error text is compared instead.
    std::optional<bool> joined;  // none: an error
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nobody bound", 0, false, "", false, ""},
      {"bound earlier, still absent", 0b100, false, "", true, ""},
      {"reset fails", 0b100, false, "reset 2 full", std::nullopt, "profile: refused"},
      {"reset fails in a float step", 0b100, true, "reset 2 full", std::nullopt,
       "profile numeric: reference arithmetic: non-finite, subnormal or overflowing value"},
  };
  for (const Case& c : cases) {
    // The fail string names the operation to refuse in the same form as the log entries, here the
    // full reset of player 2. The numeric flag changes the kind of failure, and with it the prefix
    // from "profile: " to "profile numeric: ".
    Calls calls{.fail = c.fail, .numeric = c.numeric};
    g_calls = &calls;
    Game game = select_game();
    game.globals.active_players = c.active;
    auto joined = pselect::poll_joins(game, {}, fake_ops());
    // Tests whether an answer is expected, not what it is: the first row holds a false, which
    // still counts as a value and takes this branch.
    if (c.joined) {
      ASSERT_TRUE(joined) << c.name;
      EXPECT_EQ(*joined, *c.joined) << c.name;
    } else {
      ASSERT_FALSE(joined) << c.name;
      EXPECT_EQ(joined.error(), c.error) << c.name;
    }
  }
}

// Player 1 leaves in each row. With mask 0b0011 player 0 remains, so player 1 is merely dropped.
// With 0b0010 or 0b0000 nobody else is left, so the profile gets a full reset and nobody_joined is
// raised. The leaver's own bit makes no difference.
TEST(PselectJoin, TheLastLeaverClosesTheScreenOthersAreDropped) {
  struct Case {
    std::int32_t active;
    std::vector<std::string> calls;
    std::uint8_t nobody_joined;
  };
  const std::vector<Case> cases = {
      {0b0011, {"drop 1"}, 0},
      {0b0010, {"reset 1 full"}, 1},
      {0b0000, {"reset 1 full"}, 1},
  };
  for (const Case& c : cases) {
    Calls calls;
    g_calls = &calls;
    Game game = select_game();
    game.globals.active_players = c.active;
    SelectState state = pselect::new_select_state();
    EXPECT_EQ(pselect::leave_select(game, state, 1, {}, fake_ops()), std::nullopt);
    EXPECT_EQ(calls.log, c.calls);
    EXPECT_EQ(state.nobody_joined, c.nobody_joined);
  }
}

// ---------------------------------------------------------------- menu input

constexpr std::int32_t kYes = 1000;
// Comes to 0xC00. Every menu from menu_of carries both bits, so the sound lists expected below
// hold for menus with these flags set.
constexpr std::uint32_t kSoundFlags = (0x4U | 0x8U) << 8;

// Item kinds count up from 1000, so an accepted item can be read from the returned code: 1001 is
// the item at index 1. An enabled value of 0 can be chosen and -1 cannot. The slot's count is left
// to menu_input, which the tests check.
MenuState menu_of(std::int32_t kind, const std::vector<std::int32_t>& enabled) {
  MenuState m;
  m.kind = kind;
  m.layout.flags = kSoundFlags;
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    m.items.push_back(MenuItem{.text = "item" + std::to_string(i),
                               .kind = kYes + static_cast<std::int32_t>(i),
                               .enabled = enabled[i]});
  }
  return m;
}

TEST(PselectMenuInput, ActionCodesFollowTheButtonOrder) {
  // Defaults describe an active player with three enabled items, the cursor on the first and
  // nothing pressed, so a row names only what differs. The code and cursor_after fields have no
  // default and are given in each row.
  struct Case {
    const char* name;
    std::int32_t kind = 0;
    std::vector<std::int32_t> enabled = {0, 0, 0};
    bool title = false;
    std::int64_t cursor = 0;
    bool active = true;
    std::uint32_t pressed = 0;
    std::uint32_t held = 0;
    bool moving = true;
    std::int32_t code;
    std::int64_t cursor_after;
    std::vector<std::int32_t> sounds{};
  };
  // The cursor is put right before buttons are read: out of range becomes 0, and a disabled item
  // is skipped, so 1 becomes 2 with {0, -1, 0}. Then buttons are taken by priority: Start where it
  // applies, cross before triangle, down before up. Moves wrap over disabled items: up from 0 with
  // {0, 0, -1} passes index 2 and lands on 1. When the cursor may not move or the list is empty,
  // up and down give codes of their own, 7 and 8, instead of the 1 for a move.
  const std::vector<Case> cases = {
      {.name = "cross on an enabled item",
       .cursor = 1,
       .pressed = btn::kCross,
       .code = 1001,
       .cursor_after = 1,
       .sounds = {17}},
      {.name = "all disabled: cross refused",
       .enabled = {-1, -1, -1},
       .pressed = btn::kCross,
       .code = 0,
       .cursor_after = 0,
       .sounds = {10}},
      {.name = "all disabled: down stays and plays the move",
       .enabled = {-1, -1, -1},
       .cursor = 1,
       .pressed = btn::kDown,
       .code = 1,
       .cursor_after = 0,
       .sounds = {13}},
      {.name = "cursor past the count is reset first", .cursor = 7, .code = 0, .cursor_after = 0},
      {.name = "a negative cursor is reset", .cursor = -3, .code = 0, .cursor_after = 0},
      {.name = "settling skips disabled items",
       .enabled = {0, -1, 0},
       .cursor = 1,
       .code = 0,
       .cursor_after = 2},
      {.name = "Start in the name entry accepts",
       .kind = 2,
       .title = true,
       .pressed = btn::kStart,
       .code = 1000,
       .cursor_after = 0,
       .sounds = {17}},
      {.name = "Start with a title leaves the menu",
       .title = true,
       .pressed = btn::kStart | btn::kCross,
       .code = -2,
       .cursor_after = 0},
      {.name = "Start without a title falls through",
       .pressed = btn::kStart,
       .code = 0,
       .cursor_after = 0},
      {.name = "cross over triangle",
       .pressed = btn::kCross | btn::kTriangle,
       .code = 1000,
       .cursor_after = 0,
       .sounds = {17}},
      {.name = "triangle backs out",
       .pressed = btn::kTriangle,
       .code = -1,
       .cursor_after = 0,
       .sounds = {16}},
      {.name = "down over up",
       .cursor = 1,
       .pressed = btn::kUp | btn::kDown,
       .code = 1,
       .cursor_after = 2,
       .sounds = {13}},
      {.name = "up wraps past disabled items",
       .enabled = {0, 0, -1},
       .cursor = 0,
       .pressed = btn::kUp,
       .code = 1,
       .cursor_after = 1,
       .sounds = {13}},
      {.name = "down without moving",
       .pressed = btn::kDown,
       .moving = false,
       .code = 8,
       .cursor_after = 0},
      {.name = "up on an empty list",
       .enabled = {},
       .pressed = btn::kUp,
       .code = 7,
       .cursor_after = 0},
      {.name = "circle", .pressed = btn::kCircle, .code = 2, .cursor_after = 0},
      {.name = "left pressed", .pressed = 0x1, .code = 3, .cursor_after = 0},
      {.name = "right held", .held = 0x8, .code = 6, .cursor_after = 0},
      {.name = "down held", .held = 0x40, .code = 10, .cursor_after = 0},
      {.name = "inactive player",
       .cursor = 9,
       .active = false,
       .pressed = btn::kCross,
       .code = -2,
       .cursor_after = 0},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    game.globals.vb_elapsed = 2;
    // An inactive row sets player 1's bit instead of clearing the mask, so it is player 0's own
    // bit that decides, not whether the screen is empty.
    game.globals.active_players = c.active ? 0b1 : 0b10;
    SelectState state = pselect::new_select_state();
    SelectSlot& slot = state.slots[0];
    slot.state = 1;
    slot.active = 1;
    slot.menu = menu_of(c.kind, c.enabled);
    if (c.title) slot.menu.layout.title = "TITLE";
    slot.cursor = c.cursor;
    PadRecord& pad = game.player_state.pads.records[0];
    // Held and newly pressed buttons are separate words and give different codes: down newly
    // pressed moves the cursor and gives 1, while down only held gives 10 and leaves it alone.
    pad.set_u32(pad_word::kCurrent, c.held);
    pad.set_u32(pad_word::kNewlyPressed, c.pressed);

    EXPECT_EQ(pselect::menu_input(game, state, 0, c.moving), c.code) << c.name;
    EXPECT_EQ(slot.cursor, c.cursor_after) << c.name;
    // The timer takes on the elapsed 2 in every row, the inactive one included, so it is advanced
    // before the player check can end the call.
    EXPECT_EQ(slot.input_timer, 2) << c.name;
    EXPECT_EQ(slot.count, static_cast<std::int64_t>(c.enabled.size())) << c.name;
    EXPECT_EQ(sound_ids(game), c.sounds) << c.name;
  }
}

// The player is in the game and presses cross, but the slot was never opened, so the press gives
// code 0 rather than an item or the -2 of an inactive player.
TEST(PselectMenuInput, AClosedSlotReadsNothing) {
  Game game = select_game();
  game.globals.active_players = 1;
  game.player_state.pads.records[0].set_u32(pad_word::kNewlyPressed, btn::kCross);
  SelectState state = pselect::new_select_state();
  EXPECT_EQ(pselect::menu_input(game, state, 0, true), 0);
  EXPECT_EQ(state.slots[0].input_timer, 0);
}

// ---------------------------------------------------------------- entry states

TEST(PselectEntryStates, SpecialEntriesFollowDemoFinalAndMarked) {
  // Kind 7 stands for an ordinary entry among the special ones. The enabled lists in the rows
  // below run parallel to this one.
  const std::vector<std::int32_t> kinds = {1000, 1001, 1002, 1003, 1004, 1005, 7};
  struct Case {
    const char* name;
    bool demo;
    bool final_level;
    std::int32_t variant;
    std::vector<std::int32_t> enabled;
  };
  // Each condition bars its own kinds, and the sets add up: demo bars 1001 and 1002, the final
  // level 1001, 1003 and 1004, a marked variant 1003 and 1004. Kinds 1000 and 1005 stay open even
  // with all three at once.
  const std::vector<Case> cases = {
      {"plain", false, false, 0, {0, 0, 0, 0, 0, 0, -1}},
      {"summoner is unmarked", false, false, pf::kSpecialVariant, {0, 0, 0, 0, 0, 0, -1}},
      {"demo", true, false, 0, {0, -1, -1, 0, 0, 0, -1}},
      {"final", false, true, 0, {0, -1, 0, -1, -1, 0, -1}},
      {"marked by a character code", false, false, 0x221038, {0, 0, 0, -1, -1, 0, -1}},
      {"demo, final and marked", true, true, 0x221038, {0, -1, -1, -1, -1, 0, -1}},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    game.globals.demo_mode = c.demo ? 1 : 0;
    // The final level is recognised by world 8 together with level 3. The other rows keep level 3
    // and change only the world, so the level number alone must not be enough.
    game.globals.last_finished_world = c.final_level ? 8 : 7;
    game.globals.last_finished_level = 3;
    game.players[2].set_i32(pf::kVariant, c.variant);
    std::vector<MenuItem> items;
    // Special entries start at 5, a value the refresh has to overwrite with 0 or -1. The ordinary
    // entry starts disabled and must not be enabled by the refresh.
    for (std::int32_t k : kinds) items.push_back({.kind = k, .enabled = k == 7 ? -1 : 5});
    EXPECT_EQ(pselect::refresh_entry_states(game, items, items.size(), 2), 0) << c.name;
    std::vector<std::int32_t> enabled;
    for (const MenuItem& i : items) enabled.push_back(i.enabled);
    EXPECT_EQ(enabled, c.enabled) << c.name;
  }
}

// The answer is an index, or -1 when nothing among the counted items can be chosen. Demo mode bars
// 1001 and 1002, so a count of 2 finds nothing, while a count of 4 reaches 1003 at index 2. A
// count of 0 also gives -1.
TEST(PselectEntryStates, AnswersTheFirstEnabledOfTheCountedItems) {
  Game game = select_game();
  game.globals.demo_mode = 1;
  std::vector<MenuItem> items = {{.kind = 1001}, {.kind = 1002}, {.kind = 1003}, {.kind = 1000}};
  EXPECT_EQ(pselect::refresh_entry_states(game, items, 2, 0), -1);
  EXPECT_EQ(items[2].enabled, 0);  // past the count: untouched
  EXPECT_EQ(pselect::refresh_entry_states(game, items, 4, 0), 2);
  EXPECT_EQ(pselect::refresh_entry_states(game, items, 0, 0), -1);
}

// ---------------------------------------------------------------- save slots

TEST(PselectSaveSlots, BuildsEightEntriesWhenTheCardAllows) {
  // A card with no named entry is refused before any list is built, unless it was prepared. After
  // that, saving offers every slot except one held by another player in the game, and loading
  // offers only slots with a file.
  struct Case {
    const char* name;
    std::vector<CardEntry> directory;
    bool prepared;
    bool saving;
    bool result;
    std::vector<std::int32_t> enabled;  // empty: the lists stay unchanged
  };
  const std::vector<CardEntry> one_file = {{}, {}, {"SAVE2"}, {}, {}, {}, {}, {}};
  const std::vector<CardEntry> empty_card(8);
  const std::vector<Case> cases = {
      {"empty unprepared card, loading", empty_card, false, false, false, {}},
      {"empty unprepared card, saving", empty_card, false, true, false, {}},
      {"no directory at all", {}, false, true, false, {}},
      {"empty prepared card, saving", empty_card, true, true, true, {0, 0, 0, -1, 0, 0, 0, 0}},
      {"empty prepared card, loading",
       empty_card,
       true,
       false,
       false,
       {-1, -1, -1, -1, -1, -1, -1, -1}},
      {"one file, loading", one_file, false, false, true, {-1, -1, 0, -1, -1, -1, -1, -1}},
      {"one file, saving", one_file, false, true, true, {0, 0, 0, -1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    // The play state is what makes a held slot count. Player 1 is in the game, so slot 3 is barred
    // for saving; player 2 is not, so slot 2 stays open although its word names it.
    game.players[1].set_i32(pf::kPlayState, 1);
    game.players[1].set_i32(w::kSaveSlot, 3);  // held by player 1
    game.players[2].set_i32(w::kSaveSlot, 2);  // not in the game: holds nothing
    SelectState state = pselect::new_select_state();
    state.card_directory = c.directory;
    state.card_prepared = c.prepared ? 1 : 0;
    state.slots[0].state = 1;
    state.slots[0].menu.kind = pselect::dialog::kLoadFile;
    EXPECT_EQ(pselect::refresh_save_slots(game, state, 0, c.saving), c.result) << c.name;
    // The result cannot be used for this choice: a prepared empty card answers false for loading,
    // yet its list is still filled, with all eight entries disabled.
    if (c.enabled.empty()) {
      EXPECT_TRUE(state.save_lists[0].empty()) << c.name;
      continue;
    }
    ASSERT_EQ(state.save_lists[0].size(), 8U) << c.name;
    std::vector<std::int32_t> enabled;
    for (std::size_t i = 0; i < 8; ++i) {
      const MenuItem& item = state.save_lists[0][i];
      enabled.push_back(item.enabled);
      EXPECT_EQ(item.kind, 1000 + static_cast<std::int32_t>(i));
      EXPECT_EQ(item.style, 4);
      const bool file = i < c.directory.size() && c.directory[i].name;
      EXPECT_EQ(item.text, file ? *c.directory[i].name : "Empty") << c.name;
    }
    EXPECT_EQ(enabled, c.enabled) << c.name;
    EXPECT_EQ(state.slots[0].menu.items, state.save_lists[0]) << c.name;
  }
}

// Each named entry takes 285 from 8192, and unnamed ones take nothing: one name leaves 7907
// whether the directory has one entry or four, and eight names leave 8192 - 2280 = 5912.
TEST(PselectSaveSlots, FreeSpaceCountsNamedEntries) {
  const std::vector<std::pair<std::vector<CardEntry>, std::int32_t>> cases = {
      {{}, 8192},
      {{{"A"}}, 7907},
      {{{"A"}, {}, {}, {}}, 7907},
      {std::vector<CardEntry>(8, CardEntry{"A"}), 5912},
  };
  for (const auto& [dir, kb] : cases) EXPECT_EQ(pselect::free_space_kb(dir), kb) << dir.size();
}

// ---------------------------------------------------------------- card choice

TEST(PselectCardChoice, TheCardEntryMovesOnByWhatTheCardHolds) {
  // Kind 5 moves on to state 7 without a save and 8 with one; kind 10 moves on to 12 or 13 in the
  // same way. Progress is written only on the way without a save, as 1 or 0.
  struct Case {
    std::int32_t kind;
    bool has_save;
    std::int32_t state;
    std::int32_t progress;
  };
  const std::vector<Case> cases = {
      {5, false, 7, 1},
      {10, false, 12, 0},
      {5, true, 8, -5},
      {10, true, 13, -5},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    game.globals.active_players = 0b100;
    PlayerRecord& rec = game.players[2];
    // The seed of -5 is a value the step does not write itself, so finding it afterwards shows
    // that progress was left alone.
    rec.set_i32(w::kDialogProgress, -5);
    SelectState state = pselect::new_select_state();
    state.card_directory.resize(8);
    // One name anywhere in the directory is enough for the card to count as holding a save; here
    // it is the fifth entry.
    if (c.has_save) state.card_directory[4].name = "SAVE4";
    const MenuTemplate menus;
    // The first frame opens the menu, the second reads the press.
    EXPECT_EQ(pselect::card_choice_step(game, state, menus, 2, c.kind), std::nullopt);
    EXPECT_EQ(state.slots[2].active, 1);
    // The press has to be set after the first call, because opening a menu clears the newly
    // pressed word and an earlier press would be lost.
    game.player_state.pads.records[2].set_u32(pad_word::kNewlyPressed, btn::kCross);
    EXPECT_EQ(pselect::card_choice_step(game, state, menus, 2, c.kind), std::nullopt);
    EXPECT_EQ(rec.i32_at(w::kSelectState), c.state) << c.kind;
    EXPECT_EQ(rec.i32_at(w::kDialogProgress), c.progress) << c.kind;
    EXPECT_EQ(rec.i32_at(w::kCardPort), 0);
    EXPECT_EQ(rec.i32_at(w::kCardSlot), 0);
    // Moving on closes the slot, so the next state opens its own menu instead of reading input on
    // this one. The old items stay in place, which is why their text can still be read below.
    EXPECT_EQ(state.slots[2].active, 0) << c.kind;
    EXPECT_EQ(state.slots[2].menu.items.at(0).text, " SLOT  1");
  }
}

// The first call only opens the menu and leaves the select state at 0. Triangle on the second call
// copies the return state, 3, into the select state and closes the slot.
TEST(PselectCardChoice, BackReturnsToTheReturnState) {
  Game game = select_game();
  game.globals.active_players = 0b1;
  game.players[0].set_i32(w::kReturnState, 3);
  SelectState state = pselect::new_select_state();
  pselect::card_choice_step(game, state, MenuTemplate{}, 0, 10);
  EXPECT_EQ(game.players[0].i32_at(w::kSelectState), 0);
  game.player_state.pads.records[0].set_u32(pad_word::kNewlyPressed, btn::kTriangle);
  pselect::card_choice_step(game, state, MenuTemplate{}, 0, 10);
  EXPECT_EQ(game.players[0].i32_at(w::kSelectState), 3);
  EXPECT_EQ(state.slots[0].active, 0);
}

// ---------------------------------------------------------------- opening

TEST(PselectOpenMenu, ChoosesItemsPlacementAndCursorByKind) {
  // Player 1's panel starts at 100. A negative prototype x is pushed further down by that amount,
  // -200 to -300, while kinds 5 and 8 get 100 + 4 and 100 + 8. Kind 8 takes its cursor from the
  // save slot word even though its list here has one item; the range check belongs to menu_input.
  // Kind 15 starts on index 1, "No", and kind 9 keeps the prototype's own items.
  MenuTemplate menus;
  menus.prototype.layout.x = -200;
  menus.prototype.layout.y = 90;
  menus.prototype.items = {{.text = "own"}};
  menus.lists[0] = {{.kind = 1001}, {.kind = 1002}, {.kind = 1005}};
  menus.lists[2] = {{.text = "Yes"}, {.text = "No"}};
  struct Case {
    std::int32_t kind;
    std::int32_t x;
    std::int32_t y;
    std::int64_t cursor;
    std::string first_text;
  };
  // Demo mode disables 1001 and 1002; the save slot word is 6.
  const std::vector<Case> cases = {
      {0, -300, 90, 2, ""},      {5, 104, 70, 0, " SLOT  1"}, {8, 108, 70, 6, "s0"},
      {15, -300, 164, 1, "Yes"}, {9, -300, 90, 0, "own"},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    game.globals.demo_mode = 1;
    game.hud.tables = HudTables{};
    game.hud.tables->sel_xpos = {0, 100};
    game.players[1].set_i32(w::kSaveSlot, 6);
    // A press is left waiting so that the checks below can show it being used up. Otherwise the
    // press that led to this menu could also choose its first item.
    game.player_state.pads.records[1].set_u32(pad_word::kNewlyPressed, btn::kCross);
    SelectState state = pselect::new_select_state();
    state.save_lists[1] = {{.text = "s0"}};
    pselect::open_menu(game, state, menus, 1, c.kind);
    const SelectSlot& slot = state.slots[1];
    EXPECT_EQ(slot.state, 1);
    EXPECT_EQ(slot.active, 1);
    EXPECT_EQ(slot.player, 1);
    EXPECT_EQ(slot.menu.kind, c.kind);
    EXPECT_EQ(slot.menu.layout.x, c.x) << c.kind;
    EXPECT_EQ(slot.menu.layout.y, c.y) << c.kind;
    EXPECT_EQ(slot.cursor, c.cursor) << c.kind;
    EXPECT_EQ(slot.count, static_cast<std::int64_t>(slot.menu.items.size()));
    EXPECT_EQ(slot.menu.items.at(0).text, c.first_text) << c.kind;
    EXPECT_EQ(game.player_state.pads.records[1].u32_at(pad_word::kNewlyPressed), 0U);
    EXPECT_EQ(game.player_state.pads.records[1].i32_at(pad_word::kHold), 2);
  }
}

// ---------------------------------------------------------------- dialogs

struct Drawn {
  std::vector<std::pair<std::int32_t, std::string>> texts;     // y, text
  std::vector<std::pair<std::int32_t, std::int32_t>> buttons;  // x, y
};

// Keeps the order of drawing, so a comparison fails when lines are swapped as well as when they
// differ. Text x positions are dropped and have a test of their own.
Drawn drawn(const Game& game) {
  Drawn d;
  for (const TextItem& t : game.hud.texts) d.texts.emplace_back(t.y, t.text);
  for (const HudItem& i : game.hud.overlay)
    d.buttons.emplace_back(static_cast<std::int32_t>(i.x), static_cast<std::int32_t>(i.y));
  return d;
}

using Lines = std::vector<std::pair<std::int32_t, std::string>>;
const Lines kSelect = {{256, "Select"}};
const Lines kSelectBack = {{256, "Select"}, {276, "Back"}};

// The left side must be a Lines object, since a bare brace list cannot be an operand; that is why
// the tables write Lines{...} before each plus sign.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Lines warning(std::int32_t y) {
  return {{y, "Do not remove"},
          {y + 10, "Memory"},
          {y + 20, "Card(PS2)"},
          {y + 30, "or power"},
          {y + 40, "off system!"}};
}

// Progress picks the text. In the kinds that work on the card, 0 usually asks with a Select
// prompt, a small positive value shows the work with the warning below, 4 and up reports success
// and a negative value failure. Kinds 9, 11 and 12 show how this varies: loading has no question,
// so 0 already counts as work, and creating reports success up to 999 but lack of space at 1000.
TEST(PselectDialog, LinesByKindAndProgress) {
  struct Case {
    std::int32_t kind;
    std::int32_t progress;
    Lines texts;
    bool demo = false;
    // Lines are placed relative to the menu's y, prompts are not. Kind 13 begins 38 above the
    // menu, so a y of 70 puts its first line at 32, while Select stays at 256.
    std::int32_t menu_y = 164;
    std::vector<CardEntry> directory = {};
  };
  const Lines loading =
      Lines{{100, "Loading from"}, {110, "Memory"}, {120, "Card(PS2)..."}} + warning(140);
  const Lines creating =
      Lines{{100, "Creating"}, {110, "Cairnwold"}, {120, "Save File..."}} + warning(140);
  const std::vector<Case> cases = {
      {1, 0, kSelect},
      {4, 0, Lines{{100, "Are you sure"}, {110, "you want"}, {120, "to Quit?"}} + kSelect, true},
      {4, 0, Lines{{100, "Character"}, {110, "Not Saved."}, {120, "Quit Anyway?"}} + kSelect},
      {5, 0,
       Lines{{96, "Current"},
             {106, "Character"},
             {116, "Not Saved."},
             {126, "Load new"},
             {136, "Character"},
             {146, "Anyway?"}} +
           kSelect},
      {5, 1, Lines{{32, "Choose a"}, {42, "Memory"}, {52, "Card(PS2)"}} + kSelectBack, false, 70},
      {6, 0,
       Lines{{50, "Unformatted"},
             {60, "Memory"},
             {70, "Card(PS2)."},
             {90, "Would you"},
             {100, "like to"},
             {110, "format it?"}} +
           kSelect},
      {6, 2, Lines{{100, "Formatting..."}} + warning(120)},
      {6, 4, {{100, "Format"}, {110, "Complete."}}},
      {6, -1, {{100, "Format"}, {110, "Failed!"}}},
      {7, 9,
       Lines{{100, "No Cairnwold"}, {110, "save data on"}, {120, "Memory"}, {130, "Card(PS2)."}} +
           kSelect},
      {8, 0, Lines{{42, "Choose a"}, {52, "File to Load"}} + kSelectBack, false, 70},
      {9, 0, loading},
      {9, 3, loading},
      {9, 4, {{100, "Load"}, {110, "Complete"}}},
      {9, -2, {{100, "Load"}, {110, "Failed!"}}},
      {10, 0, Lines{{32, "Choose a"}, {42, "Memory"}, {52, "Card(PS2)"}} + kSelectBack, false, 70},
      {11, 0,
       Lines{{50, "Unformatted"},
             {60, "Memory"},
             {70, "Card(PS2)."},
             {90, "Format Memory"},
             {100, "Card(PS2)"},
             {110, "And Create"},
             {120, "285KB"},
             {130, "Save File?"}} +
           kSelect},
      {12,
       0,
       Lines{{50, "No Cairnwold"},
             {60, "save data on"},
             {70, "Memory"},
             {80, "Card(PS2)."},
             {100, "Create"},
             {110, "285KB"},
             {120, "Save File?"},
             {150, "7907KB Free"}} +
           kSelect,
       false,
       164,
       {{"A"}, {}}},
      {11, 1, creating},
      {12, 3, creating},
      {12, 4, {{100, "Save File"}, {110, "Created."}}},
      {11, 999, {{100, "Save File"}, {110, "Created."}}},
      {12, 1000, {{100, "Insufficient"}, {110, "Free Space."}}},
      {11, -1, {{100, "Create"}, {110, "Save File"}, {120, "Failed!"}}},
      {13, 0, Lines{{32, "Choose a"}, {42, "Location to"}, {52, "Write to"}} + kSelectBack, false,
       70},
      {14, 0, Lines{{100, "Overwrite"}, {110, "Existing"}, {120, "File?"}} + kSelect},
      {14, 2, Lines{{100, "Writing to"}, {110, "Memory"}, {120, "Card(PS2)..."}} + warning(140)},
      {14, 5, {{100, "Save"}, {110, "Complete"}}},
      {14, -1, {{100, "Save"}, {110, "Failed!"}}},
  };
  for (const Case& c : cases) {
    Game game = select_game();
    game.globals.demo_mode = c.demo ? 1 : 0;
    game.players[3].set_i32(w::kDialogProgress, c.progress);
    SelectState state = pselect::new_select_state();
    state.slots[3].state = 1;
    state.slots[3].menu.layout.y = c.menu_y;
    state.card_directory = c.directory;
    pselect::draw_dialog(game, state, 3, c.kind);
    EXPECT_EQ(drawn(game).texts, c.texts) << "kind " << c.kind << " progress " << c.progress;
  }
}

// The panel's left edge comes from the player's entry in sel_xpos, or is 0 when there are no
// tables. Centred lines sit 64 to the right of it, buttons 20 and prompt texts 47, so a left edge
// of 100 gives 164, 120 and 147.
TEST(PselectDialog, PlacesTextsAndPromptsOnThePlayersPanel) {
  struct Case {
    bool tables;
    std::int32_t centre;
    std::int32_t left;
  };
  for (const Case& c : std::vector<Case>{{false, 64, 0}, {true, 164, 100}}) {
    Game game = select_game();
    if (c.tables) {
      game.hud.tables = HudTables{};
      game.hud.tables->sel_xpos = {0, 100};
    }
    SelectState state = pselect::new_select_state();
    state.slots[1].state = 1;
    state.slots[1].menu.layout.y = 70;
    pselect::draw_dialog(game, state, 1, 13);
    // Three message lines and then the two prompts, so indexes 3 and 4 below are Select and Back.
    // The size is asserted first because those indexes would otherwise run past the end.
    ASSERT_EQ(game.hud.texts.size(), 5U);
    EXPECT_EQ(game.hud.texts[0].x, c.centre);  // no fonts: centred text starts at its centre
    EXPECT_EQ(game.hud.texts[0].y, 32);
    EXPECT_EQ(game.hud.texts[3].x, c.left + 47);
    EXPECT_EQ(game.hud.texts[4].x, c.left + 47);
    EXPECT_EQ(drawn(game).buttons, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                       {c.left + 20, 252}, {c.left + 20, 272}}));
    for (const HudItem& b : game.hud.overlay) {
      EXPECT_EQ(b.width, 19.0F);
      EXPECT_EQ(b.height, 19.0F);
      EXPECT_EQ(b.flags, 0U);
    }
  }
}

// With no open slot the menu's y counts as 0, which puts all three message lines above the screen.
// The prompts have fixed positions and are still drawn.
TEST(PselectDialog, WithoutAMenuLinesAboveTheScreenAreLeftOut) {
  Game game = select_game();
  SelectState state = pselect::new_select_state();
  pselect::draw_dialog(game, state, 0, 13);  // lines at y -38, -28, -18
  EXPECT_EQ(drawn(game).texts, kSelectBack);
}

TEST(PselectDialog, NameEntryAndCharacterPrompts) {
  Game game = select_game();
  SelectState state = pselect::new_select_state();
  pselect::draw_dialog(game, state, 0, 2);
  EXPECT_EQ(drawn(game).texts, (Lines{{64, "Enter"},
                                      {90, "Your"},
                                      {116, "Name"},
                                      {184, "Change"},
                                      {204, "Edit"},
                                      {224, "Accept"},
                                      {244, "Cancel"}}));
  EXPECT_EQ(game.hud.texts[0].font, 6U);
  // Change and Edit have two buttons each, at x 10 and 29; Accept and Cancel have one at 29. Each
  // button sits 4 above the y of its text, such as 180 for the text at 184.
  EXPECT_EQ(drawn(game).buttons,
            (std::vector<std::pair<std::int32_t, std::int32_t>>{
                {10, 180}, {29, 180}, {10, 200}, {29, 200}, {29, 220}, {29, 240}}));

  // The character choice has its Select prompt only for an available class.
  for (const auto& [klass, mask, texts] :
       std::vector<std::tuple<std::int32_t, std::uint16_t, Lines>>{
           {3, 0, Lines{{236, "Change"}} + kSelect},
           {9, 0, Lines{{236, "Change"}}},
           {9, 0x2, Lines{{236, "Change"}} + kSelect},
           {16, 0xFF, Lines{{236, "Change"}}},
           {16, 0x100, Lines{{236, "Change"}} + kSelect},
       }) {
    // Drawing adds to the hud lists, so each class needs a new Game or the texts of earlier rows
    // would still be there.
    Game g = select_game();
    g.players[0].set_i32(w::kBrowsedClass, klass);
    // Class 3 is available with an empty mask, while later classes need their own bit, the class
    // number less 8: class 9 needs 0x2 and class 16 needs 0x100. The mask 0xFF therefore does not
    // open class 16, and the word must be wider than a byte.
    g.players[0].set_u16(w::kUnlockMask, mask);
    pselect::draw_dialog(g, state, 0, 3);
    EXPECT_EQ(drawn(g).texts, texts) << klass;
  }
}

}  // namespace
}  // namespace zef::core
