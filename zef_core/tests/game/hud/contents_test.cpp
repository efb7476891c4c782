/*
 * Runs hud::update_panels on a game in play and checks what it leaves behind: counter texts,
 * overlay icons, panel pieces and values written back to the player record. Each test starts from
 * playing(), pokes record fields by byte offset, calls tick() and reads the result through text(),
 * piece() or hidden(). The order matters, because tick() clears the refresh bits and the previous
 * texts and overlay before updating. Timers advance by globals.vb_elapsed, which playing() sets to
 * 2, so the expected timer values follow from that step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "hud_fixture.hpp"
#include "zef/core/game/hud/contents.hpp"
#include "zef/core/game/hud/panels.hpp"

namespace zef::core {
namespace {

using hud_test::hud_game;
using hud_test::test_tables;

// These are byte offsets into PlayerRecord, like the bare numbers passed to its getters and
// setters below.
constexpr std::size_t kPlayState = 252;
constexpr std::size_t kRefresh = 2366;

// A game in play with its panels built and player 0 in play.
Game playing(HudTables tables = test_tables()) {
  Game game = hud_game(std::move(tables));
  hud::build_panels(game);
  game.globals.game_mode = 0x4010;
  game.globals.vb_elapsed = 2;
  game.globals.spf = 1.0F / 30.0F;
  game.globals.active_players = 0b1;
  game.globals.it = -1;
  PlayerRecord& p = game.players[0];
  p.set_i32(kPlayState, 1);
  p.set_f32(6672, 50.0F);
  // The panel is built last, after the play state and health it may depend on are in the record.
  hud::player_panel(game, 0);
  return game;
}

// The next tick's update: the tick clears the refresh bits first.
void tick(Game& game) {
  // An update skips a player's refresh when these bits are still set, so without this line a
  // second tick would add no texts.
  for (PlayerRecord& p : game.players) p.set_u16(kRefresh, 0);
  game.hud.texts.clear();
  game.hud.overlay.clear();
  hud::update_panels(game);
}

// Finds the first text that matches exactly, or null. The pointer goes into hud.texts, so it must
// not be used after the next tick, which clears that vector.
const TextItem* text(const Game& game, const std::string& s) {
  const auto it =
      std::ranges::find_if(game.hud.texts, [&](const TextItem& t) { return t.text == s; });
  return it == game.hud.texts.end() ? nullptr : &*it;
}

// Both the role's slot and the item it points to must be filled, as neither is checked here.
HudItem& piece(Game& game, std::size_t player, std::size_t role) {
  return *game.hud.items[*game.hud.player_panels[player].slots[role]];
}

bool hidden(Game& game, std::size_t player, std::size_t role) {
  return (piece(game, player, role).flags & kHudItemHidden) != 0;
}

TEST(HudContents, CountersAreClampedAndEndAtTheirColumn) {
  Game game = playing();
  PlayerRecord& p = game.players[0];
  p.set_i32(6688, 123456);
  p.set_f32(6672, 12345.6F);
  tick(game);
  // The limits are written back to the record and not just applied to the display.
  EXPECT_EQ(p.i32_at(6688), 99999);
  EXPECT_EQ(p.f32_at(6672), 9999.0F);
  const TextItem* coins = text(game, "99999");
  ASSERT_NE(coins, nullptr);
  // The texts end at a fixed column: five digits of 8 pixels start at 20 to end at 60, and four
  // digits of health start at 84 to end at 116.
  EXPECT_EQ(coins->x + 5 * 8, 60);
  EXPECT_EQ(coins->y, 359);
  EXPECT_EQ(coins->font, 4U);
  EXPECT_EQ(coins->depth, 63990.0F);
  // Each channel is halved and raised by one: 0xFF gives 0x80, 0x80 gives 0x41 and 0 gives 1.
  EXPECT_EQ(coins->colour, (HudColour{0x80, 0x41, 1, 0x80}));  // player_pal 0xFF8000
  const TextItem* health = text(game, "9999");
  ASSERT_NE(health, nullptr);
  EXPECT_EQ(health->x + 4 * 8, 116);
  EXPECT_EQ(game.hud.text_depth, 0.25F);
  ASSERT_NE(text(game, "LV 0"), nullptr);
  EXPECT_EQ(text(game, "LV 0")->y, 326);
}

TEST(HudContents, TwoUpdatesInOneTickRefreshOnce) {
  Game game = playing();
  tick(game);
  const std::size_t texts = game.hud.texts.size();
  EXPECT_GT(texts, 0U);
  // This calls update_panels directly, so the refresh bits from the tick above are still set and
  // no text is added twice.
  hud::update_panels(game);
  EXPECT_EQ(game.hud.texts.size(), texts);
  tick(game);
  EXPECT_EQ(game.hud.texts.size(), texts);
}

TEST(HudContents, TowerPlayerShowsInTowerInsteadOfTheName) {
  Game game = playing();
  PlayerRecord& p = game.players[0];
  p.set_i32(kPlayState, 11);
  p.set_u8(2460, 'Z');
  hud::player_panel(game, 0);
  tick(game);
  ASSERT_NE(text(game, "IN TOWER"), nullptr);
  EXPECT_EQ(text(game, "Z"), nullptr);
  p.set_i32(kPlayState, 1);
  hud::player_panel(game, 0);
  tick(game);
  ASSERT_NE(text(game, "Z"), nullptr);
  EXPECT_EQ(text(game, "Z")->y, 339);
}

TEST(HudContents, KeysAndPotionsShowTheirIconAndCount) {
  Game game = playing();
  PlayerRecord& p = game.players[0];
  // Offset 6676 holds the key count and 6680 the potion count. The potion kinds start at 10908,
  // four bytes each, and the last one picks the icon: with two potions that is the entry at 10912,
  // kind 1.
  p.set_i32(6676, 3);
  p.set_i32(6680, 2);
  p.set_i32(10908, 0);
  p.set_i32(10912, 1);
  tick(game);
  ASSERT_EQ(game.hud.overlay.size(), 2U);
  EXPECT_EQ(game.hud.overlay[0].sprite, game.hud.key_icon);
  EXPECT_EQ(game.hud.overlay[0].x, 8.0F);
  EXPECT_EQ(game.hud.overlay[1].sprite, game.hud.potion_sprites[1]);
  EXPECT_EQ(game.hud.overlay[1].x, 102.0F);
  EXPECT_EQ(game.hud.overlay[1].depth, 64000.0F);
  ASSERT_NE(text(game, "3"), nullptr);
  EXPECT_EQ(text(game, "3")->x, 26);
  ASSERT_NE(text(game, "2"), nullptr);
  EXPECT_EQ(text(game, "2")->x, 92);

  // Entry 39 would start at 10908 + 4 * 39 = 11064. The count is still shown, but the icon has no
  // valid sprite.
  p.set_i32(6680, 40);  // the last potion kind would lie past the record's end
  tick(game);
  ASSERT_EQ(game.hud.overlay.size(), 2U);
  EXPECT_EQ(game.hud.overlay[1].sprite.valid, 0);
  EXPECT_NE(text(game, "40"), nullptr);
}

TEST(HudContents, PickUpCounterShowsIconAndCountOverMaximum) {
  struct Case {
    std::int32_t code;
    std::int16_t crystal_count;
    std::string icon;
    std::string count;
  };
  // Codes 600 and 513 show the amount 7 from offset 2312 against max_level_coins. The small codes
  // show a crystal count against that crystal's maximum, and a negative count shows as the maximum
  // itself, so -1 gives "5/5".
  const std::vector<Case> cases = {
      {600, 0, "16_SUM", "7/50"},       {512 + 1, 0, "16_VALCOIN", "7/50"},
      {0, 2, "SM_CRYSTAL_RUB", "2/5"},                                 // name cut to 14 characters
      {0, -1, "SM_CRYSTAL_RUB", "5/5"}, {3, 4, "SM_CRYSTAL_", "4/0"},  // past both tables
  };
  for (const Case& c : cases) {
    Game game = playing();
    game.globals.rune_disp_timer = 0;
    game.globals.max_level_coins = 50;
    PlayerRecord& p = game.players[0];
    p.set_f32(2308, 1.0F);
    p.set_i32(2304, c.code);
    p.set_i32(2312, 7);
    // The crystal counts are 16-bit values indexed by the code, so code 3 is stored at 3344. The
    // larger codes have no entry there and must not be used as an index.
    if (c.code < 256) p.set_i16(3338 + 2 * static_cast<std::size_t>(c.code), c.crystal_count);
    tick(game);
    EXPECT_LT(p.f32_at(2308), 1.0F);
    ASSERT_EQ(game.hud.overlay.size(), 1U) << c.code;
    const HudItem& icon = game.hud.overlay[0];
    EXPECT_EQ(icon.x, 28.0F);
    EXPECT_EQ(icon.y, 288.0F);
    EXPECT_EQ(icon.width, 16.0F);
    EXPECT_EQ(icon.sprite, hud::find_sprite(game.hud, c.icon)) << c.code;
    // An icon that cannot be found still takes its place in the overlay, and its name is recorded
    // as missing.
    if (icon.sprite.valid == 0) {
      EXPECT_TRUE(game.hud.missing_sprites.contains(c.icon)) << c.icon;
    }
    const TextItem* count = text(game, c.count);
    ASSERT_NE(count, nullptr) << c.code;
    EXPECT_EQ(count->x, 48);
    EXPECT_EQ(count->scale_x, 1.5F);
  }
}

TEST(HudContents, NoHealthHidesTheStageMeter) {
  Game game = playing();
  tick(game);
  EXPECT_FALSE(hidden(game, 0, 30));
  game.players[0].set_f32(6672, 0.0F);
  tick(game);
  // Roles 30 to 36 are the seven pieces of the stage meter, and they are hidden together.
  for (std::size_t role = 30; role < 37; ++role) EXPECT_TRUE(hidden(game, 0, role)) << role;
}

TEST(HudContents, StageChangeFlashesPieceSevenForward_ThenBack) {
  Game game = playing();
  game.globals.vb_elapsed = 4;
  PlayerRecord& p = game.players[0];
  // Offset 2052 holds the value shown last and 2048 the current one. The rise from 39.9 to 40.5
  // starts the flash, and the update then copies the new value over the old.
  p.set_f32(2052, 39.9F);
  p.set_f32(2048, 40.5F);
  tick(game);
  EXPECT_EQ(p.f32_at(2052), 40.5F);
  const std::uint16_t base = game.hud.meter_sprites[6].frame;
  std::vector<int> frames;
  frames.push_back(piece(game, 0, 36).sprite.frame - base);
  // The field at 10972 is 1 while the flash runs. The limit of 12 ticks stops the loop if the
  // flash does not end, and hidden ticks are not recorded as frames.
  for (int i = 0; i < 12 && p.i32_at(10972) == 1; ++i) {
    tick(game);
    if (!hidden(game, 0, 36)) frames.push_back(piece(game, 0, 36).sprite.frame - base);
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 4, 3, 2, 1, 0}));
  EXPECT_EQ(p.i32_at(10972), 0);
}

TEST(HudContents, FullMeterPulsesPieceFour) {
  struct Case {
    std::int32_t timer;
    bool shown;
    std::uint8_t alpha;
    std::int32_t timer_after;
  };
  // The pulse brightens for 60 counts and fades for the next 60. Each tick adds 2 to the timer. At
  // 120 the piece is hidden for one tick and the timer restarts from 0, which leaves 2.
  const std::vector<Case> cases = {
      {0, true, 1, 2},    {30, true, 65, 32}, {60, true, 128, 62},
      {90, true, 64, 92}, {120, false, 0, 2},
  };
  for (const Case& c : cases) {
    Game game = playing();
    PlayerRecord& p = game.players[0];
    p.set_f32(2052, 100.0F);
    p.set_f32(2048, 100.0F);
    p.set_i32(10972, 2);
    p.set_i32(10976, c.timer);
    tick(game);
    EXPECT_EQ(p.i32_at(10972), 2);
    EXPECT_EQ(!hidden(game, 0, 33), c.shown) << c.timer;
    if (c.shown) {
      EXPECT_EQ(piece(game, 0, 33).colours[0][3], c.alpha) << c.timer;
    }
    EXPECT_EQ(p.i32_at(10976), c.timer_after) << c.timer;
    EXPECT_EQ(piece(game, 0, 30).colours[0], (HudColour{128, 1, 1, 0x80}));
  }
}

TEST(HudContents, ReachingFullStartsThePulseAndFillSetsTheBar) {
  Game game = playing();
  PlayerRecord& p = game.players[0];
  p.set_f32(2052, 0.0F);
  p.set_f32(2048, 0.0F);
  tick(game);
  EXPECT_EQ(p.i32_at(10972), 0);
  const HudItem& bar = piece(game, 0, 30);
  // An empty bar of a 16-wide frame: w 0, h 1; x = e0.x + 8 - 1, width 2.
  EXPECT_EQ(bar.x, 10.0F + 8 - 1);
  EXPECT_EQ(bar.width, 2.0F);
  EXPECT_EQ(bar.depth, 100.0F);
  EXPECT_EQ(bar.colours[0], (HudColour{65, 65, 1, 0x80}));  // v = 128
  // Piece 31 stays at the darkest colour, 1 in each channel, while the meter is empty.
  EXPECT_EQ(piece(game, 0, 31).colours[0], (HudColour{1, 1, 1, 0x80}));
  // The value is above the limit and is cut to 100. Coming from 99.5, the meter has just become
  // full, so the field at 10972 goes to 2, the pulsing state.
  p.set_f32(2048, 150.0F);
  p.set_f32(2052, 99.5F);
  tick(game);
  EXPECT_EQ(p.f32_at(2048), 100.0F);
  EXPECT_EQ(p.i32_at(10972), 2);
}

TEST(HudContents, ShortStageMeterTableLeavesOtherSlotsAlone) {
  // With five entries or one, some of the seven meter pieces have no slot. An update that treated
  // a missing slot as index 0 would overwrite the item there, so that item is compared before and
  // after.
  for (std::size_t entries : {std::size_t{5}, std::size_t{1}}) {
    Game game = playing(test_tables(entries));
    game.globals.active_players = 0b11;
    PlayerRecord& p = game.players[1];
    p.set_i32(kPlayState, 1);
    p.set_f32(6672, 50.0F);
    // Starting in the flash state makes the update reach for piece seven, which neither short
    // table provides.
    p.set_i32(10972, 1);
    hud::player_panel(game, 1);
    const std::optional<HudItem> background = game.hud.items[0];
    tick(game);
    tick(game);
    EXPECT_EQ(game.hud.items[0], background) << entries;
  }
}

TEST(HudContents, KeyIconsFollowTheKeyBitsWhileTheTimerRuns) {
  Game game = playing();
  PlayerRecord& p = game.players[0];
  // Bits 0 and 2 are set, so key icons 0 and 2 show and icon 1 stays hidden.
  p.set_u16(3312, 0b101);
  game.globals.rune_disp_timer = 3;
  tick(game);
  EXPECT_EQ(game.globals.rune_disp_timer, 1);
  EXPECT_FALSE(hidden(game, 0, 0));
  EXPECT_TRUE(hidden(game, 0, 1));
  EXPECT_FALSE(hidden(game, 0, 2));
  tick(game);
  // The timer stops at 0 instead of going to 1 - 2 = -1. The icons are checked as hidden after the
  // following tick, which starts with the timer at 0.
  EXPECT_EQ(game.globals.rune_disp_timer, 0);
  tick(game);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_TRUE(hidden(game, 0, k)) << k;

  // A character index whose key block lies past the record shows no key.
  p.set_u32(12, 0xFFFF);
  // The timer is started again so that the icons are hidden because of the character index and not
  // because time ran out.
  game.globals.rune_disp_timer = 3;
  tick(game);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_TRUE(hidden(game, 0, k)) << k;
}

TEST(HudContents, ItMarkerMovesAndIsFreedForAnAbsentPlayer) {
  Game game = playing();
  game.globals.active_players = 0b11;
  game.globals.it = 1;
  tick(game);
  ASSERT_TRUE(game.hud.it_marker);
  // The index is kept separately because it_marker is emptied when the marker is freed, and the
  // slot itself has to be checked afterwards.
  const std::size_t first = *game.hud.it_marker;
  const HudItem& marker = *game.hud.items[first];
  EXPECT_EQ(marker.x, 128.0F + 34);
  EXPECT_EQ(marker.y, -349.0F);
  EXPECT_EQ(marker.width, 32.0F);
  EXPECT_EQ(marker.height, 32.0F);
  EXPECT_EQ(marker.depth, 64000.0F);
  // Player 2 has no bit in active_players, which is 0b11, so the marker has nobody to stand over.
  game.globals.it = 2;
  tick(game);
  EXPECT_FALSE(game.hud.items[first].has_value());
  EXPECT_FALSE(game.hud.it_marker);
}

TEST(HudContents, NothingWithoutTablesOrFourPanels) {
  Game game = playing();
  game.hud.player_panels.pop_back();
  // The copy is taken after the panel is removed, so any difference in the items comes from the
  // tick alone.
  const Game before = game;
  tick(game);
  EXPECT_EQ(game.hud.items, before.hud.items);
  EXPECT_TRUE(game.hud.texts.empty());
}

}  // namespace
}  // namespace zef::core
