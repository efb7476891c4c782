/*
 * Drives the shop screen one frame at a time, from init_shop through the tally, statistics, shop
 * and final pages to the code that ends it. A test builds a Game, writes phase, cursor or timer
 * straight into player 0's record, presses a button and calls shop_screen or stats_panel once per
 * frame. Results are read back from the player record, from ShopState, which carries bar heights
 * and lists from frame to frame, and from the overlay, texts and events. Those last three
 * accumulate, so a test that checks several frames empties them with new_frame before each one.
 * The bar heights, bar order and playtime split are also tested as plain functions.
 */
#include "zef/core/game/frontend/shopflow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "zef/testkit/menu_hud.hpp"
#include "profile_fixtures.hpp"
#include "zef/core/game/frontend/pselect.hpp"
#include "zef/core/game/state/game.hpp"
#include "zef/core/game/sound/queue.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::shopflow {
namespace menu_test = zef::testkit::menu_test;
namespace {

namespace pf = player_field;
using menu_test::rows;

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// A game with sound on, vb_elapsed 2 and player 0 in play at `phase`.
Game screen_game(std::int32_t phase, bool with_hud) {
  Game game = testkit::GameBuilder().sound_on().build();
  game.globals.vb_elapsed = 2;
  if (with_hud) {
    game.hud = menu_test::menu_hud({}, {"SHP_GOLD", "SHP_BONES", "SHP_EXP", "BUTTON_X"});
    // The reference has to be looked up after menu_hud has replaced the whole HUD, because it is
    // found among that HUD's sprites.
    game.hud.button_x = hud::find_sprite(game.hud, "BUTTON_X");
  }
  game.players[0].set_i32(pf::kPlayState, 1);
  game.players[0].set_i32(shop_word::kPhase, phase);
  return game;
}

// Overwrites the whole word, so a second call replaces the earlier buttons and 0 releases them
// all. It must come before the frame that is to see the press.
void press(Game& game, std::uint32_t buttons, std::size_t player = 0) {
  game.player_state.pads.records[player].set_u32(pad_word::kNewlyPressed, buttons);
}

// A new frame: the per-frame lists and events emptied.
void new_frame(Game& game) {
  // Without this, glowing, plain and sound_ids would still find what earlier frames left behind,
  // and a check that a text is absent would fail on old entries.
  game.hud.overlay.clear();
  game.hud.texts.clear();
  game.events.clear();
}

// Blanks are dropped from both the drawn and the wanted text, so "Kills: 7" is compared as
// "Kills:7" however the text was spaced when drawn.
std::string squeeze(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The glowing texts of the frame (glyph rows of the glow pass), blanks removed.
std::vector<std::string> glowing(const Game& game) {
  std::vector<std::string> out;
  for (const menu_test::Row& r : rows(game.hud.overlay)) {
    if ((r.flags & kHudGlow) != 0) out.push_back(squeeze(r.text));
  }
  return out;
}

// Reads the queued texts, not the overlay that glowing() reads, so a text can be looked for in
// each of the two separately.
std::vector<std::string> plain(const Game& game) {
  std::vector<std::string> out;
  for (const TextItem& t : game.hud.texts) out.push_back(squeeze(t.text));
  return out;
}

// Matches a whole text, not a part of one: looking for "30" does not find "300".
bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, squeeze(text)) != texts.end();
}

// Keeps the order of the events and passes over other kinds, such as StopSound.
std::vector<std::int32_t> sound_ids(const Game& game) {
  std::vector<std::int32_t> ids;
  for (const GameEvent& e : game.events) {
    if (const auto* s = std::get_if<event::Sound>(&e)) ids.push_back(s->id);
  }
  return ids;
}

// The result is grouped by sprite name, not by draw order: gold comes first even when the kills
// bar was drawn before it.
std::vector<HudItem> bars(const Game& game) {
  std::vector<HudItem> out;
  for (const char* name : {"SHP_GOLD", "SHP_BONES", "SHP_EXP"}) {
    const SpriteRef ref = hud::find_sprite(game.hud, name);
    for (const HudItem& item : game.hud.overlay) {
      if (item.sprite == ref) out.push_back(item);
    }
  }
  return out;
}

// Entries of kind 1 (keys) with the given prices; entry 0 is the way out
// (a kind without goods) unless `exit_first` is false.
std::vector<ShopItem> priced(const std::vector<std::int32_t>& prices, bool exit_first = true) {
  std::vector<ShopItem> entries;
  for (std::size_t i = 0; i < prices.size(); ++i) {
    ShopItem item;
    // Word 1 is the entry's kind and word 2 its price. Kind 0 has no goods, so confirming such an
    // entry leaves the shop instead of buying.
    item.words = {0, i == 0 && exit_first ? 0U : 1U, static_cast<std::uint32_t>(prices[i]), 0};
    entries.push_back(item);
  }
  return entries;
}

// ---- Entering the screen ----

TEST(ShopflowInit, OpensUnlessTheWaveWasSkipped) {
  // A skip_wave of 2 or 3 leaves at once and keeps its value; 0, 1 and 12 open the shop and end as
  // 0. Mode, pause and health are set in both cases, but the cursor and the limit are touched only
  // when the shop opens.
  struct Case {
    std::int32_t skip_wave;
    bool leaving;
    std::int32_t skip_wave_after;
  };
  const Case cases[] = {{0, false, 0}, {1, false, 0}, {12, false, 0}, {2, true, 2}, {3, true, 3}};
  for (const Case& c : cases) {
    Game game = screen_game(kPhaseShop, true);
    game.globals.skip_wave = c.skip_wave;
    game.globals.paused = 1;
    game.players[0].set_i32(pf::kGold, 50);
    game.players[0].set_i32(shop_word::kCursor, 3);
    game.players[1].set_i32(pf::kPlayState, 8);  // dying: restored by a shop visit
    game.hud.items.emplace_back(HudItem{});
    // With 50 gold and prices 0, 50 and 51 the limit becomes 2, the count of affordable entries,
    // as 50 <= 50 still counts and 51 does not.
    const ShopState state = init_shop(game, kShopVisit, priced({0, 50, 51}));
    EXPECT_EQ(state.leaving, c.leaving) << c.skip_wave;
    EXPECT_EQ(state.mode, kShopVisit);
    EXPECT_EQ(game.globals.game_mode, game_mode::kShop);
    EXPECT_EQ(game.globals.paused, 0);
    EXPECT_EQ(game.globals.skip_wave, c.skip_wave_after);
    EXPECT_EQ(game.players[1].i32_at(pf::kPlayState), 1) << "health restored";
    // A skipped wave leaves the HUD and the music alone.
    EXPECT_EQ(game.hud.transition_item.has_value(), !c.leaving) << c.skip_wave;
    EXPECT_EQ(game.events.empty(), c.leaving) << c.skip_wave;
    // A price equal to the gold counts.
    EXPECT_EQ(state.tallies[0].limit, c.leaving ? 0 : 2) << c.skip_wave;
    EXPECT_EQ(game.players[0].i32_at(shop_word::kCursor), c.leaving ? 3 : 0);
  }
}

TEST(ShopflowInit, NobodyInPlayLeavesWithTheHudPreparedAndNoSound) {
  Game game = screen_game(kPhaseShop, true);
  // Undoes the play state set by screen_game. Player 1's state of 8 does not count as being in
  // play in this mode, so nobody is left to shop.
  game.players[0].set_i32(pf::kPlayState, 0);
  game.players[0].set_i32(pf::kGold, 500);
  game.players[1].set_i32(pf::kPlayState, 8);
  const ShopState state = init_shop(game, kEndOfLevel, priced({0, 50}));
  EXPECT_TRUE(state.leaving);
  EXPECT_TRUE(game.hud.transition_item.has_value());
  EXPECT_TRUE(game.events.empty());
  EXPECT_EQ(game.players[1].i32_at(pf::kPlayState), 8) << "mode 0 restores no health";
  // The limits stay 0 although player 0's 500 gold would cover both prices, because that player is
  // out of play.
  for (const TallyRecord& t : state.tallies) EXPECT_EQ(t.limit, 0);
  EXPECT_EQ(game.players[0].i32_at(shop_word::kPhase), 0);
}

// ---- Tally ----

TEST(ShopflowTally, BarHeightFromGainAndReference) {
  // The height is gain x 208 / (reference + 1), held between 64 and 208: 50 x 208 / 100 = 104, and
  // 1000 gives 2,080, cut to 208. A reference of -1 makes the divisor 0 and yields the minimum.
  // The last two cases wrap in 32 bits and must end at the minimum too.
  struct Case {
    std::int32_t gain, reference, height;
  };
  const Case cases[] = {
      {50, 99, 104},
      {0, 99, 64},
      {-5, 99, 64},
      {1000, 99, 208},
      {1000, -1, 64},
      // -2^27 x 208 wraps to INT_MIN; the divisor -1 must not trap.
      {-134217728, -2, 64},
      {std::numeric_limits<std::int32_t>::max(), 0, 64},  // the product wraps to -208
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tally_height(c.gain, c.reference), c.height) << c.gain << " / " << c.reference;
  }
}

TEST(ShopflowTally, SlotOrderTallestFirstWithTiesToGoldThenExperience) {
  struct Case {
    // The input is indexed by bar, but the result names the bar for each slot: {100, 150, 150}
    // puts experience in slot 0 and kills in slot 1, since experience wins their tie, and gold in
    // slot 2.
    std::array<std::int32_t, 3> heights;  // gold, kills, experience
    std::array<std::int64_t, 3> order;
  };
  const Case cases[] = {
      {{150, 200, 150}, {kKillsBar, kGoldBar, kExperienceBar}},
      {{100, 100, 100}, {kGoldBar, kExperienceBar, kKillsBar}},
      {{64, 100, 208}, {kExperienceBar, kKillsBar, kGoldBar}},
      {{208, 64, 64}, {kGoldBar, kExperienceBar, kKillsBar}},
      {{100, 150, 150}, {kExperienceBar, kKillsBar, kGoldBar}},
  };
  for (const Case& c : cases) EXPECT_EQ(tally_order(c.heights), c.order);
}

// The start phase turns running totals into gains for the level, sorts them and hands over to the
// tally phase in the same frame. Bars begin at height 20 and have their targets stored by slot.
TEST(ShopflowTally, StartReadsTheLevelGainsAgainstTheReferences) {
  Game game = screen_game(kPhaseTallyStart, false);
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kCharacter, 2);
  p.set_i32(pf::kGold, 1100);
  // Gains are read from per-class blocks, so the class number 2 multiplies a stride that differs
  // by block: 180 bytes here, 28 for kills and generators, 24 for experience. Changing kCharacter
  // without these offsets would leave the gains at other places.
  p.set_i32(7592 + 180 * 2, 100);  // gold at the level's start: gain 1000
  p.set_i32(2860 + 28 * 2, 40);    // kills 40 + generators 15 - (5 + 0)
  p.set_i32(2876 + 28 * 2, 15);
  p.set_i32(7096 + 28 * 2, 5);
  p.set_i32(pf::kExperience, 350);
  p.set_i32(6712 + 24 * 2, 300);  // gain 50
  // Leftovers from an earlier visit: both this timer and the bought raises must be back at 0 when
  // the tally begins.
  p.set_i32(shop_word::kPanelTimer, 77);
  p.set_f32(shop_word::kBoughtRaises, 10.0F);
  // A reference of 99 makes each divisor 100. Gold's 1000 x 208 / 100 is capped at 208, while
  // kills and experience both give 50 x 208 / 100 = 104, so their order rests on the tie rule.
  for (std::size_t at : {224U, 228U, 232U}) game.level_record.set_i32(at, 99);
  ShopState state;
  ASSERT_EQ(shop_screen(game, state, {}), kScreenGoesOn);
  const TallyRecord& t = state.tallies[0];
  EXPECT_EQ(t.order, (std::array<std::int64_t, 3>{kGoldBar, kExperienceBar, kKillsBar}));
  EXPECT_EQ(t.target, (std::array<std::int32_t, 3>{208, 104, 104}));
  EXPECT_EQ(t.amount, (std::array<std::int32_t, 3>{1000, 50, 50}));
  EXPECT_EQ(t.height, (std::array<std::int32_t, 3>{20, 20, 20}));
  EXPECT_EQ(p.i32_at(shop_word::kPhase), kPhaseTally);
  EXPECT_EQ(p.i32_at(shop_word::kPanelTimer), 0);
  EXPECT_EQ(p.f32_at(shop_word::kBoughtRaises), 0.0F);
}

TEST(ShopflowTally, BarsGrowOneAtATimeAndCrossWaitsForThem) {
  Game game = screen_game(kPhaseTally, true);
  ShopState state;
  TallyRecord& t = state.tallies[0];
  // Heights, targets and amounts all follow this slot order: amount[0] = 7 belongs to kills,
  // amount[1] = 8 to gold and amount[2] = 9 to experience.
  t.order = {kKillsBar, kGoldBar, kExperienceBar};
  t.height = {20, 20, 20};
  t.target = {26, 22, 20};
  t.amount = {7, 8, 9};

  struct Frame {
    std::array<std::int32_t, 3> heights;
    std::size_t bars_drawn;
    const char* glowing_label;  // nullptr: no bar grew
  };
  // A bar grows by 3 a frame and stops at its target: kills goes 20, 23, 26, then gold goes from
  // 20 to 22, not 23. Only bars up to the growing one are drawn. Experience is already at its
  // target of 20, so the fourth frame grows nothing and draws all three.
  const Frame frames[] = {
      {{23, 20, 20}, 1, "Kills: 7"},
      {{26, 20, 20}, 1, "Kills: 7"},
      {{26, 22, 20}, 2, "Gold: 8"},
      {{26, 22, 20}, 3, nullptr},
  };
  for (std::size_t f = 0; f < std::size(frames); ++f) {
    new_frame(game);
    press(game, pselect::button::kCross);  // ignored while a bar grows
    ASSERT_EQ(shop_screen(game, state, {}), kScreenGoesOn);
    EXPECT_EQ(t.height, frames[f].heights) << f;
    EXPECT_EQ(bars(game).size(), frames[f].bars_drawn) << f;
    if (frames[f].glowing_label != nullptr) {
      EXPECT_EQ(game.players[0].i32_at(shop_word::kPhase), kPhaseTally) << f;
      EXPECT_TRUE(contains(glowing(game), frames[f].glowing_label)) << f;
      // The label of a bar whose turn has not come is already shown, in plain text, though the bar
      // itself is not drawn yet.
      EXPECT_TRUE(contains(plain(game), "Exp.: 9")) << f;
      EXPECT_FALSE(contains(glowing(game), "Continue")) << f;
    }
  }
  // The last frame grew nothing: the cross was taken.
  EXPECT_EQ(game.players[0].i32_at(shop_word::kPhase), kPhaseLevelStats);
  EXPECT_TRUE(t.tally_done);
  // new_frame emptied the events before this last frame, so the single sound 17 belongs to the
  // accepted cross and not to the growing bars.
  EXPECT_EQ(sound_ids(game), std::vector<std::int32_t>{17});
  const std::vector<HudItem> drawn = bars(game);
  // Bars stand on y = 320 and grow upward: a height of 22 starts at 298 and shows 22 of the
  // texture's 256 rows, so the art is uncovered rather than stretched.
  EXPECT_EQ(drawn[0].y, 320.0F - 22.0F);  // gold, listed first by the helper
  EXPECT_EQ(drawn[0].v1, 22.0F / 256.0F);
  EXPECT_EQ(drawn[0].flags, kHudNaturalWidth | kHudNaturalHeight);
  EXPECT_EQ(drawn[0].depth, 63990.0F);
}

TEST(ShopflowTally, ABarWithoutItsSpriteIsDrawnEmpty) {
  // The shop's gold bar and a tally bar, their sprites missing.
  Game shop = screen_game(kPhaseShop, false);
  shop.hud = menu_test::menu_hud({}, {"SHP_BONES", "SHP_EXP", "BUTTON_X"});
  shop.players[0].set_i32(pf::kGold, 500);
  ShopState bought;
  bought.tallies[0].order = {kGoldBar, kKillsBar, kExperienceBar};
  // A target of -1 gives the gold bar a resting height of 20, so the stored 100 shrinks by 3 to
  // the 97 checked below. The kills bar of the second game grows from 20 to 23.
  bought.tallies[0].target[0] = -1;
  bought.tallies[0].height[0] = 100;
  ASSERT_TRUE(shop_screen(shop, bought, {}));

  Game tally = screen_game(kPhaseTally, false);
  tally.hud = menu_test::menu_hud({}, {"SHP_GOLD", "SHP_EXP", "BUTTON_X"});
  ShopState state;
  TallyRecord& t = state.tallies[0];
  t.order = {kKillsBar, kGoldBar, kExperienceBar};
  t.height = {20, 20, 20};
  t.target = {26, 22, 20};
  ASSERT_EQ(shop_screen(tally, state, {}), kScreenGoesOn);

  for (const auto& [game, height] : {std::pair{&shop, 97.0F}, std::pair{&tally, 23.0F}}) {
    std::vector<HudItem> empty;
    for (const HudItem& item : game->hud.overlay) {
      // An item without a sprite cannot be found by name, so the bar is recognised by its depth of
      // 63990 instead.
      if (item.sprite.valid == 0 && item.depth == 63990.0F) empty.push_back(item);
    }
    ASSERT_EQ(empty.size(), 1U) << height;
    EXPECT_EQ(empty[0].y, 320.0F - height);
    EXPECT_EQ(empty[0].height, height);
    // With no sprite to supply a natural size, the item carries its height itself and has zero
    // width; its place and texture range are the same as for a bar with a sprite.
    EXPECT_EQ(empty[0].width, 0.0F);
    EXPECT_EQ(empty[0].v1, height / 256.0F);
  }
}

// ---- The screen and its modes ----

struct ModeCase {
  const char* what;
  std::int32_t mode;
  bool last_level;
  // Includes the frame that returns the end code, which is why each list closes with 100 twice:
  // the frame that reaches 100 still goes on and the next one ends the screen.
  std::vector<std::int32_t> phases;  // the player's phase after each frame
  std::int32_t result;
};

// Every case starts in the tally start phase, but the mode decides where the first frame leads: a
// shop visit goes straight to 6, and continue-only passes from 6 to 9 without 8. After the last
// level the walk branches from 4 to 20 instead of 5. The empty entry list lets one cross leave the
// shop.
TEST(ShopflowScreen, EachModeWalksItsPhasesAndEndsWithItsCode) {
  const ModeCase cases[] = {
      // The continue page's cross frame, then 7 frames of 2 up to 14; above
      // 14 it closes.
      {"end of level",
       kEndOfLevel,
       false,
       {1, 4, 5, 6, 8, 9, 10, 11, 11, 11, 11, 11, 11, 11, 11, 12, 100, 100},
       kScreenEndedLevel},
      {"after the last level", kEndOfLevel, true, {1, 4, 20, 21, 100, 100}, kScreenEndedLevel},
      {"shop visit", kShopVisit, false, {6, 8, 9, 100, 100}, kScreenEndedVisit},
      {"continue only",
       kContinueOnly,
       false,
       {6, 9, 10, 11, 11, 11, 11, 11, 11, 11, 11, 12, 100, 100},
       kScreenEndedVisit},
  };
  for (const ModeCase& c : cases) {
    Game game = screen_game(kPhaseTallyStart, false);
    if (c.last_level) {
      // World 8 with level 3 is the pair that sends the walk to the final statistics.
      game.globals.last_world_played = 8;
      game.globals.last_level_played = 3;
    }
    // Player 1 is not in the game and must hold nothing open.
    game.players[1].set_i32(shop_word::kPhase, kPhaseTally);
    // Must live outside the frame loop, since the screen keeps its progress in it between calls.
    ShopState state;
    state.mode = c.mode;
    std::vector<std::int32_t> phases;
    std::int32_t result = kScreenGoesOn;
    // The cap of 40 frames turns a screen that never ends into a failed comparison instead of an
    // endless loop.
    for (int frame = 0; frame < 40 && result == kScreenGoesOn; ++frame) {
      press(game, pselect::button::kCross);
      const auto step = shop_screen(game, state, {});
      ASSERT_TRUE(step) << c.what;
      result = *step;
      phases.push_back(game.players[0].i32_at(shop_word::kPhase));
    }
    EXPECT_EQ(phases, c.phases) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(game.players[0].i32_at(pf::kPlayState), 5) << c.what;
    EXPECT_EQ(game.players[1].i32_at(shop_word::kPhase), kPhaseTally) << c.what;
  }
}

// A leaving screen runs no phase, yet it does not end while speech is queued. Once the queue is
// empty, the same call ends it, emits a stop event for the stored screen sound and clears its
// flag.
TEST(ShopflowScreen, LeavingWaitsForTheSpeechAndStopsTheShopSound) {
  Game game = screen_game(kPhaseTally, false);
  const QueuedSound line{.handle = 5, .volume = 100, .pan = 127, .priority = 1, .length = 600.0F};
  audio_queue::push(game, 0, line, -1.0F);
  audio_queue::push(game, 0, line, -1.0F);
  game.screen_sound_on = 1;
  game.screen_sound = 0x30004;
  ShopState state;
  state.leaving = true;
  EXPECT_EQ(shop_screen(game, state, {}), kScreenGoesOn);
  EXPECT_EQ(game.players[0].i32_at(shop_word::kPhase), kPhaseTally);  // no phase runs
  audio_queue::clear(game);
  // Drops whatever earlier steps have emitted, so the one event counted below can only come from
  // the ending frame.
  game.events.clear();
  EXPECT_EQ(shop_screen(game, state, {}), kScreenEndedLevel);
  ASSERT_EQ(game.events.size(), 1U);
  EXPECT_EQ(std::get<event::StopSound>(game.events[0]).id, 0x30004);
  EXPECT_EQ(game.screen_sound_on, 0);
}

TEST(ShopflowScreen, BackdropSlotIsHiddenWhileTheScreenShows) {
  Game game = screen_game(kPhaseThrough, true);
  // Fills the optional transition slot, which slot_item needs in order to return an item whose
  // flags can be read.
  hud::transition_backdrop(game.hud, false);
  ShopState state;
  ASSERT_TRUE(shop_screen(game, state, {}));
  EXPECT_NE(hud::slot_item(game.hud, game.hud.transition_item)->flags & kHudItemHidden, 0U);
}

// ---- Shop ----

Game shop_game(std::int32_t gold) {
  Game game = screen_game(kPhaseShop, false);
  // Entries from priced() are keys, and a limit of 0 would have them refused; 99 leaves room to
  // buy.
  game.globals.max_keys_per_player = 99;
  game.players[0].set_i32(pf::kGold, gold);
  return game;
}

// The limit is one past the last entry the cursor may reach. Down from 1 goes to 2, but down from
// 2 meets the price 150 with 100 gold and wraps to 0. Up from 0 starts at the limit, skips entry
// 3, lands on 2 and lowers the limit to 3. Limits of 0 and 1 hold the cursor at 0.
TEST(ShopflowShop, CursorMovesOverAffordableEntriesAndWraps) {
  struct Case {
    const char* what;
    std::int32_t cursor, limit;
    std::uint32_t button;
    std::int32_t new_cursor, new_limit;
  };
  const Case cases[] = {
      {"down from 0", 0, 4, pselect::button::kDown, 1, 4},
      {"down from 1", 1, 4, pselect::button::kDown, 2, 4},
      {"down past the too dear entry wraps", 2, 4, pselect::button::kDown, 0, 4},
      {"up from 0 jumps to the last affordable", 0, 4, pselect::button::kUp, 2, 3},
      {"up from 2", 2, 3, pselect::button::kUp, 1, 3},
      {"limit 0", 0, 0, pselect::button::kDown, 0, 0},
      {"limit 1", 0, 1, pselect::button::kDown, 0, 1},
  };
  const std::vector<ShopItem> entries = priced({0, 50, 80, 150});
  for (const Case& c : cases) {
    Game game = shop_game(100);
    game.players[0].set_i32(shop_word::kCursor, c.cursor);
    ShopState state;
    state.tallies[0].limit = c.limit;
    press(game, c.button);
    ASSERT_TRUE(shop_screen(game, state, entries)) << c.what;
    EXPECT_EQ(game.players[0].i32_at(shop_word::kCursor), c.new_cursor) << c.what;
    EXPECT_EQ(state.tallies[0].limit, c.new_limit) << c.what;
  }
}

TEST(ShopflowShop, BuyingMovesTheCursorToTheNextAffordableEntryBelow) {
  struct Case {
    std::int32_t gold, cursor, new_cursor;
  };
  // Prices 0, 50, 80, 150: buying entry 2 leaves 20 (only entry 0) or 70 (entry 1).
  const Case cases[] = {{100, 2, 0}, {150, 2, 1}, {100, 1, 1}};
  const std::vector<ShopItem> entries = priced({0, 50, 80, 150});
  for (const Case& c : cases) {
    Game game = shop_game(c.gold);
    game.players[0].set_i32(shop_word::kCursor, c.cursor);
    ShopState state;
    // One flash timer per entry, so that the bought entry's index is within the list when it is
    // set and read.
    state.lists[0].flashes.assign(entries.size(), 0);
    press(game, pselect::button::kCross);
    ASSERT_TRUE(shop_screen(game, state, entries));
    EXPECT_EQ(game.players[0].i32_at(shop_word::kCursor), c.new_cursor) << c.gold;
    EXPECT_EQ(state.tallies[0].purchases, 1);
    // 30, less this frame's vb_elapsed in the list drawing.
    EXPECT_EQ(state.lists[0].flashes[static_cast<std::size_t>(c.cursor)], 28);
    EXPECT_EQ(game.players[0].i32_at(shop_word::kPhase), kPhaseShop);
  }
}

// Buying takes the price from the gold: 100 - 50 = 50 and 100 - 10 = 90. Entry 0 is bought like
// any other when it has goods; its kind, not its position, makes an entry the way out.
TEST(ShopflowShop, PurchaseSoundsBusyRefusalLeavingAndNoEntries) {
  struct Case {
    const char* what;
    std::int32_t cursor;
    std::int32_t busy;
    std::vector<std::int32_t> prices;
    bool exit_first;
    std::int32_t gold_after;
    std::size_t purchase_sounds;  // handle 38
    std::int32_t phase;
  };
  const Case cases[] = {
      {"an item: the purchase sound twice", 1, 0, {0, 50}, true, 50, 2, kPhaseShop},
      {"entry 0 is bought with one purchase sound", 0, 0, {10, 50}, false, 90, 1, kPhaseShop},
      {"an entry without goods leaves", 0, 0, {0, 50}, true, 100, 0, kPhaseShopStats},
      {"the list still scrolls", 1, 3, {0, 50}, true, 100, 0, kPhaseShop},
      {"no entries", 0, 0, {}, true, 100, 0, kPhaseShopStats},
  };
  for (const Case& c : cases) {
    Game game = shop_game(100);
    game.players[0].set_i32(shop_word::kCursor, c.cursor);
    ShopState state;
    // A value above 0 means the player's list is still moving, and the cross then buys nothing and
    // leaves the phase alone.
    state.busy[0] = c.busy;
    press(game, pselect::button::kCross);
    ASSERT_TRUE(shop_screen(game, state, priced(c.prices, c.exit_first))) << c.what;
    EXPECT_EQ(game.players[0].i32_at(pf::kGold), c.gold_after) << c.what;
    EXPECT_EQ(std::ranges::count(sound_ids(game), 38), c.purchase_sounds) << c.what;
    EXPECT_EQ(game.players[0].i32_at(shop_word::kPhase), c.phase) << c.what;
  }
}

TEST(ShopflowShop, RefusedEntryPlaysTheRefusal) {
  Game game = shop_game(100);
  game.globals.max_keys_per_player = 0;  // keys are at their limit
  game.players[0].set_i32(shop_word::kCursor, 1);
  ShopState state;
  press(game, pselect::button::kCross);
  ASSERT_TRUE(shop_screen(game, state, priced({0, 50})));
  EXPECT_EQ(game.players[0].i32_at(pf::kGold), 100);
  EXPECT_EQ(sound_ids(game), std::vector<std::int32_t>{10});
  // One byte per entry: the key is marked although 100 gold covers its price of 50, because the
  // key limit refuses it. The way out stays unmarked.
  EXPECT_EQ(state.lists[0].dimmed, (std::vector<std::uint8_t>{0, 1}));
}

// The height is gold x 188 / (target + 1) + 20, wrapped to 32 bits and, unlike tally_height, not
// clamped: 50 gold against a target of 0 gives 9,420, and the largest gold wraps to -188 and ends
// at -168. A zero divisor gives the base of 20.
TEST(ShopflowShop, GoldBarHeight) {
  struct Case {
    std::int32_t gold, target, height;
  };
  const Case cases[] = {
      {100, 100, 206},  // 18,800 / 101 + 20
      {500, -1, 20},    // a zero divisor
      {std::numeric_limits<std::int32_t>::max(), 0, 20 - 188},
      {kIntMin, -2, 20},  // INT_MIN x 188 wraps to 0
      {50, 0, 9420},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gold_bar_height(c.gold, c.target), c.height) << c.gold << " " << c.target;
  }
}

// Only shrinking is gradual. From 100 toward 20 the bar loses 3 in a frame, but from 50 it jumps
// to its full 206 at once. With no gold the stored height is left as it was and nothing is drawn.
TEST(ShopflowShop, GoldBarShrinksTowardTheGoldLeftAndIsHiddenWithoutGold) {
  struct Case {
    std::int32_t gold, target, height_before, height_after;
    std::size_t bars_drawn;
  };
  const Case cases[] = {
      {500, -1, 100, 97, 1},  // toward the bar of 20, by 3 a frame
      {100, 100, 50, 206, 1},
      {0, 100, 50, 50, 0},
  };
  for (const Case& c : cases) {
    Game game = screen_game(kPhaseShop, true);
    game.players[0].set_i32(pf::kGold, c.gold);
    ShopState state;
    state.tallies[0].order = {kGoldBar, kKillsBar, kExperienceBar};
    state.tallies[0].target[0] = c.target;
    state.tallies[0].height[0] = c.height_before;
    ASSERT_TRUE(shop_screen(game, state, {}));
    EXPECT_EQ(state.tallies[0].height[0], c.height_after) << c.gold;
    EXPECT_EQ(bars(game).size(), c.bars_drawn) << c.gold;
  }
}

// ---- Statistics panel ----

// Player 0 of class 3 at level `level`, who started the level at level
// `from` (its experience threshold) with the PDAT stats of that level.
Game stats_game(std::int32_t level, std::int32_t from_experience) {
  // The panel compares the player's level with the one that `from_experience` stands for: 3360 is
  // level 4, so a level of 5 shows a gain and 4 does not.
  Game game = screen_game(kPhaseLevelStats, true);
  PlayerRecord& p = game.players[0];
  p.set_i32(pf::kCharacter, 3);
  p.set_i32(pf::kLevel, level);
  p.set_i32(6712 + 24 * 3, from_experience);
  const ByteRecord pdat = profile::test::pdat_record();
  // The bytes go in raw, not as hex digits. They sit in slot 0 and serve class 3: clearing this
  // slot makes the panel report that class as lacking its PDAT.
  game.class_data[0].raw_hex.assign(pdat.bytes().begin(), pdat.bytes().end());
  return game;
}

TEST(ShopflowStats, LevelUpRevealsTheChangedRowsOneAfterTheOther) {
  // Level 4 (3,360 experience) to 5: strength and magic changed, armour and speed not.
  Game game = stats_game(5, 3360);
  PlayerRecord& p = game.players[0];
  // Level 4's stats: 25, 45, 55, 35.
  p.set_f32(pf::kStats, 30.0F);
  p.set_f32(pf::kStats + 4, 45.0F);
  p.set_f32(pf::kStats + 8, 60.0F);
  p.set_f32(pf::kStats + 12, 35.0F);
  // With a step of 1 the timer ends each frame at exactly f.t + 1, as checked in the loop.
  game.globals.vb_elapsed = 1;

  struct Frame {
    std::int32_t t;
    std::vector<std::string> glow;
    std::vector<std::string> not_glow;
    bool prompt;
  };
  // Each changed row gets 60 ticks after tick 90: strength from 91, magic from 151, maximum health
  // from 211. On a row's last tick, such as 150, the label has stopped glowing and only the value
  // still does. Unchanged rows take no time, so magic follows strength directly, and the prompt
  // comes at 270.
  const Frame frames[] = {
      {90, {}, {"Strength", "30", "Magic", "Max"}, false},
      {91, {"Strength", "30"}, {"Magic", "60", "Max"}, false},
      {149, {"Strength", "30"}, {"Magic"}, false},
      {150, {"30"}, {"Strength", "Magic", "60"}, false},
      {151, {"Magic", "60"}, {"Strength"}, false},
      {209, {"Magic"}, {"Max"}, false},
      {211, {"Max", "Health", "900"}, {"Magic"}, false},
      {269, {"Max", "Health"}, {}, false},
      {270, {"900"}, {"Max", "Health"}, true},
  };
  ShopState state;
  for (const Frame& f : frames) {
    // Jumps straight to the tick under test, so the panel has to work out what glows from the
    // timer alone and not from frames it has drawn.
    p.set_i32(shop_word::kPanelTimer, f.t);
    new_frame(game);
    const auto done = stats_panel(game, 0, 0, false);
    ASSERT_TRUE(done) << f.t;
    // No button is pressed, so the panel must stay open even at 270, where the prompt is already
    // up.
    EXPECT_FALSE(*done) << f.t;
    for (const std::string& text : f.glow)
      EXPECT_TRUE(contains(glowing(game), text)) << f.t << text;
    for (const std::string& text : f.not_glow) {
      EXPECT_FALSE(contains(glowing(game), text)) << f.t << " " << text;
    }
    EXPECT_EQ(contains(glowing(game), "Continue"), f.prompt) << f.t;
    EXPECT_EQ(p.i32_at(shop_word::kPanelTimer), f.t + 1) << f.t;
  }
  // Before the reveal the old values show: 25 and 55; the health before it 800.
  p.set_i32(shop_word::kPanelTimer, 50);
  new_frame(game);
  ASSERT_TRUE(stats_panel(game, 0, 0, false));
  // Only the presence of the values matters here, so either list will do. The health of 800 is
  // that of level 4; level 5 has 900.
  for (const char* old : {"25", "45", "55", "35", "800", "Level5"}) {
    EXPECT_TRUE(contains(plain(game), old) || contains(glowing(game), old)) << old;
  }
  // The prompt takes the cross: accept sound, timer back to 0.
  p.set_i32(shop_word::kPanelTimer, 270);
  new_frame(game);
  press(game, pselect::button::kCross);
  // Comparing the whole result with true also fails when the panel returns an error.
  EXPECT_EQ(stats_panel(game, 0, 0, false), true);
  EXPECT_EQ(p.i32_at(shop_word::kPanelTimer), 0);
  EXPECT_EQ(sound_ids(game), std::vector<std::int32_t>{17});
}

// Experience of 3360 and level 4 describe the same level, so there is nothing to reveal. The panel
// reports itself confirmed without a cross, so the screen can move on in the same frame.
TEST(ShopflowStats, NoLevelGainedConfirmsAtOnceWithoutAnything) {
  Game game = stats_game(4, 3360);
  press(game, 0);
  EXPECT_EQ(stats_panel(game, 0, 0, false), true);
  EXPECT_TRUE(game.hud.texts.empty());
  EXPECT_TRUE(game.hud.overlay.empty());
  EXPECT_TRUE(game.events.empty());
  EXPECT_EQ(game.players[0].i32_at(shop_word::kPanelTimer), 0);
}

TEST(ShopflowStats, FirstFrameStartsTheTimerAtOneAndDrawsTheFirstClock) {
  for (const bool after_shopping : {false, true}) {
    Game game = stats_game(5, 3360);
    ASSERT_EQ(stats_panel(game, 0, 0, after_shopping), false);
    // A timer of 0 marks a panel not yet started: it is set to 1 and then raised by this frame's
    // vb_elapsed of 2.
    EXPECT_EQ(game.players[0].i32_at(shop_word::kPanelTimer), 3);  // 1 + vb_elapsed
    EXPECT_TRUE(contains(plain(game), "Strength")) << after_shopping;
  }
}

// With no rows to reveal in turn, the prompt needs only tick 30. Maximum health is 400 + 100 x
// level, capped at 9999: level 95 gives 9900, while level 96 would give 10000.
TEST(ShopflowStats, AfterShoppingPromptsAt30AndShowsMaximumHealth) {
  struct Case {
    std::int32_t level, t;
    const char* health;
    bool prompt;
  };
  const Case cases[] = {
      {5, 29, "900", false},  {5, 30, "900", true},   {95, 30, "9900", true},
      {96, 30, "9999", true}, {99, 30, "9999", true},
  };
  for (const Case& c : cases) {
    Game game = stats_game(c.level, 0);
    game.players[0].set_i32(shop_word::kPanelTimer, c.t);
    ASSERT_TRUE(stats_panel(game, 0, 0, true));
    EXPECT_TRUE(contains(plain(game), c.health)) << c.level;
    EXPECT_EQ(contains(glowing(game), "Continue"), c.prompt) << c.level << " " << c.t;
  }
}

TEST(ShopflowStats, TimerStopsCountingAt61440) {
  struct Case {
    std::int32_t before, after;
  };
  // The limit is tested before the step is added: 0xEFFF is still below 0xF000 and grows by 2 to
  // 0xF001, past the limit. Values at or above it are left alone, not pulled back.
  const Case cases[] = {{0xEFFF, 0xF001}, {0xF000, 0xF000}, {0x1F000, 0x1F000}};
  for (const Case& c : cases) {
    Game game = stats_game(5, 0);
    game.players[0].set_i32(shop_word::kPanelTimer, c.before);
    ASSERT_TRUE(stats_panel(game, 0, 0, true));
    EXPECT_EQ(game.players[0].i32_at(shop_word::kPanelTimer), c.after) << c.before;
    EXPECT_TRUE(contains(glowing(game), "Continue")) << c.before;
  }
  // The stopped panel still takes the cross.
  Game game = stats_game(5, 0);
  game.players[0].set_i32(shop_word::kPanelTimer, 0xF000);
  press(game, pselect::button::kCross);
  EXPECT_EQ(stats_panel(game, 0, 0, true), true);
}

// The result has three outcomes: false while the panel goes on, true once it is confirmed, and an
// error text when the class has no stats to show.
TEST(ShopflowStats, MissingPdatIsReturnedAsText) {
  Game game = stats_game(5, 3360);
  game.class_data[0].raw_hex.clear();
  const auto done = stats_panel(game, 0, 0, false);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "no PDAT for class 3");
}

// ---- Final statistics ----

TEST(ShopflowFinal, PlaytimeInDaysHoursAndMinutes) {
  struct Case {
    float frames;
    Playtime time;
  };
  // There are 3,600 frames to a minute, and partial minutes are dropped. 5,400,000 frames are
  // 1,500 minutes, or 25 hours: one day, one hour, no minutes. NaN has to be caught before any
  // conversion to an integer, which C++ leaves undefined for it.
  const Case cases[] = {
      {5'400'000.0F, {1, 1, 0}},
      {3'599.0F, {0, 0, 0}},
      {3'600.0F, {0, 0, 1}},
      {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_playtime(c.frames), c.time) << c.frames;
}

TEST(ShopflowFinal, PageRevealsItsValuesAndWaitsUntil330) {
  struct Frame {
    std::int32_t t;
    std::vector<std::string> glow;
    std::vector<std::string> hidden_or_plain;
    bool prompt;
  };
  // Rows start at 91, 151 and 271, each one tick after 90 plus a multiple of 60. As on the
  // level-up panel, a label stops glowing on the last tick of its row, 150, while its number still
  // glows. The prompt at 330 takes the place of the last label's glow.
  const Frame frames[] = {
      {90, {"Final Stats"}, {"Enemies Killed", "123"}, false},
      {91, {"Enemies Killed", "123"}, {"Generators", "45"}, false},
      {150, {"123"}, {"Enemies Killed", "45"}, false},
      {151, {"Generators", "Destroyed", "45"}, {}, false},
      {271, {"Total Playtime", "1 Days", "1 Hours", "0 Minutes", "6789"}, {}, false},
      {329, {"Total Playtime"}, {}, false},
      {330, {}, {"Total Playtime"}, true},
  };
  for (const Frame& f : frames) {
    Game game = screen_game(kPhaseFinalStats, true);
    PlayerRecord& p = game.players[0];
    p.set_i32(pf::kCharacter, 1);
    // The class is 1, so one stride of 28 is added to each offset; kills, generators and playtime
    // are read from that class's block.
    p.set_i32(2860 + 28, 123);
    p.set_i32(2876 + 28, 45);
    p.set_i32(2880 + 28, 6789);
    p.set_f32(2884 + 28, 5'400'000.0F);
    p.set_i32(shop_word::kPanelTimer, f.t);
    ShopState state;
    ASSERT_TRUE(shop_screen(game, state, {}));
    for (const std::string& text : f.glow)
      EXPECT_TRUE(contains(glowing(game), text)) << f.t << text;
    for (const std::string& text : f.hidden_or_plain) {
      EXPECT_FALSE(contains(glowing(game), text)) << f.t << " " << text;
    }
    EXPECT_EQ(contains(glowing(game), "Continue"), f.prompt) << f.t;
    // Even with the prompt showing at 330, the phase must not change without a cross.
    EXPECT_EQ(p.i32_at(shop_word::kPhase), kPhaseFinalStats);
  }
}

// A cross one tick early is ignored without a sound; it is not remembered as a press for the
// prompt. At 330 it gives one sound and moves the phase on.
TEST(ShopflowFinal, CrossConfirmsOnlyFrom330) {
  for (const std::int32_t t : {329, 330}) {
    Game game = screen_game(kPhaseFinalStats, true);
    game.players[0].set_i32(shop_word::kPanelTimer, t);
    press(game, pselect::button::kCross);
    ShopState state;
    ASSERT_TRUE(shop_screen(game, state, {}));
    const bool taken = t == 330;
    EXPECT_EQ(game.players[0].i32_at(shop_word::kPhase),
              taken ? kPhaseFinalDone : kPhaseFinalStats);
    EXPECT_EQ(sound_ids(game).size(), taken ? 1U : 0U);
  }
}

}  // namespace
}  // namespace zef::core::shopflow
