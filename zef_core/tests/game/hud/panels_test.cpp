/*
 * Checks the four player panels, each a record that maps role numbers to slots in the shared table
 * game.hud.items. build_panels allocates the slots and leaves them hidden, so it has to run before
 * player_panel, which reads the player's record and the game mode to pick sprites, colours and
 * visibility. panel_state condenses play state and join step into one number, and player_panel
 * stores it in the player's record at 2428. The install functions replace images, fonts and text,
 * with or without building the panels on top.
 */
#include <gtest/gtest.h>

#include "hud_fixture.hpp"
#include "zef/core/game/hud/panels.hpp"

namespace zef::core {
namespace {

using hud_test::hud_game;
using hud_test::test_tables;

constexpr std::size_t kPlayState = 252;

// Follows player and role to the item. A role without a slot fails the expectation but does not
// stop the test: the lookup goes on with item 0, so later mismatches for that role are only a
// consequence. The reference points into game.hud.items and must not be kept across calls that add
// slots.
const HudItem& slot(const Game& game, std::size_t player, std::size_t role) {
  const std::optional<std::size_t> s = game.hud.player_panels.at(player).slots.at(role);
  EXPECT_TRUE(s.has_value()) << role;
  return *game.hud.items.at(s.value_or(0));
}

// Tells two failures apart: an empty result is an invalid sprite, while a question mark is a valid
// one that no name maps to.
std::string sprite_name(const Game& game, const HudItem& item) {
  if (item.sprite.valid == 0) return "";
  for (const auto& [name, at] : game.hud.sprite_names) {
    if (at.first == item.sprite.image && at.second == item.sprite.frame) return name;
  }
  return "?";
}

TEST(HudPanels, BuildGivesEachRoleItsPlaceDepthAndSprite) {
  Game game = hud_game();
  for (PlayerRecord& p : game.players) p.set_i32(10972, 2);
  hud::build_panels(game);
  ASSERT_EQ(game.hud.player_panels.size(), 4U);
  EXPECT_EQ(game.hud.items.size(), 160U);
  struct Case {
    std::size_t role;
    float x, y, width, height, depth;
    std::string sprite;
  };
  // Player 1: X 128, Cx 192; frames are 16 x 8 shown at double size.
  const std::vector<Case> cases = {
      {24, 128, 304, 128, 0, 64000, ""},
      {26, 128, 320, 128, 0, 64000, ""},
      {27, 128, 344, 148, 0, 64000, ""},
      {28, 136, 328, 20, 20, 64000, ""},
      {29, 128, 328, 20, 20, 64000, ""},
      {8 + 4, 128 + 15 + 32 + 1, 306, 32, 16, 64000, "SM_RUNE_BLU_02"},
      {8 + 11, 128 + 15 + 88 + 3, 306, 32, 16, 64000, "SM_RUNE_YEL_03"},
      {2, 128 + 36, 300, 32, 16, 64000, "SM_KEY_C"},
      {23, 128 + 26, 331, 0, 0, 64000, ""},
      {30, 10 + 128, 280, 32, 16, 100, "TB0"},
      {31, 11 + 128, 281, 32, 16, 524287.5F, "TB1"},  // z -16: (z + 2^24) / 32
      {36, 16 + 128, 286, 32, 16, 106, "TB6"},
      {37, 178, -323, 32, 16, 64000, "BTMBK_LEVL"},
      {38, 136, 340, 16, 16, 64000, "RUNE13"},
      {39, 232, 338, 16, 16, 64000, ""},
  };
  for (const Case& c : cases) {
    const HudItem& item = slot(game, 1, c.role);
    EXPECT_EQ(item.x, c.x) << c.role;
    EXPECT_EQ(item.y, c.y) << c.role;
    EXPECT_EQ(item.width, c.width) << c.role;
    // A height of 0 in the table means the height is not compared; a width of 0 is still checked,
    // as for role 23.
    if (c.height != 0) {
      EXPECT_EQ(item.height, c.height) << c.role;
    }
    EXPECT_EQ(item.depth, c.depth) << c.role;
    EXPECT_EQ(sprite_name(game, item), c.sprite) << c.role;
    EXPECT_NE(item.flags & kHudItemHidden, 0U) << c.role;
  }
  // Role 24 has a fixed width of 128, so only its height is left to the sprite.
  EXPECT_EQ(slot(game, 1, 24).flags & (kHudNaturalWidth | kHudNaturalHeight), kHudNaturalHeight);
  for (std::size_t p = 0; p < 4; ++p) {
    const float x = 128.0F * static_cast<float>(p);
    EXPECT_EQ(slot(game, p, 28).x, x + 8) << p;
    EXPECT_EQ(slot(game, p, 30).x, x + 10) << p;
    EXPECT_EQ(slot(game, p, 37).x, x + 64 - 14) << p;
    // Role 24 takes the first slot of each player's block of 40, so player 2 starts at index 80.
    EXPECT_EQ(*game.hud.player_panels[p].slots[24], 40 * p) << p;
    // Was set to 2 before the build, which has to reset it.
    EXPECT_EQ(game.players[p].i32_at(10972), 0) << p;
  }
  EXPECT_EQ(game.hud.meter_sprites.size(), 7U);
  EXPECT_EQ(game.hud.potion_sprites.size(), 2U);
  EXPECT_EQ(game.hud.key_icon.valid, 1);
  EXPECT_TRUE(game.hud.missing_sprites.empty());
}

// Without its fourth colour, pieces k = 9 to 11 are looked up with a gap where the colour name
// belongs, and those names end up in missing_sprites. Piece 8, the last of the third colour, is
// unaffected.
TEST(HudPanels, ThreeRuneColoursLeaveTheLastPiecesUnnamed) {
  HudTables t = test_tables();
  t.rune_color.pop_back();
  Game game = hud_game(std::move(t));
  hud::build_panels(game);
  EXPECT_EQ(game.hud.missing_sprites,
            (std::set<std::string>{"SM_RUNE__01", "SM_RUNE__02", "SM_RUNE__03"}));
  EXPECT_EQ(slot(game, 0, 8 + 9).sprite.valid, 0);
  EXPECT_EQ(slot(game, 0, 8 + 8).sprite.valid, 1);
}

// Five meter pieces fill roles 30 to 34. Roles 35 and 36 get no slot at all instead of an empty
// item, so each player uses 40 - 2 = 38.
TEST(HudPanels, ShortStageMeterTableGivesNoSlotForMissingPieces) {
  Game game = hud_game(test_tables(5));
  hud::build_panels(game);
  const PanelRecord& rec = game.hud.player_panels[0];
  EXPECT_TRUE(rec.slots[34].has_value());
  EXPECT_FALSE(rec.slots[35].has_value());
  EXPECT_FALSE(rec.slots[36].has_value());
  EXPECT_EQ(game.hud.items.size(), 4U * 38);
}

TEST(HudPanels, PanelStateFollowsPlayStateAndJoinStep) {
  struct Case {
    std::int32_t play;
    std::int32_t join;
    std::uint32_t mode;
    std::int32_t state;
  };
  // The join step matters in play state 2: step 3 gives 3, step 4 gives 6, steps 1, 2 and 12 give
  // 1, and step 5 falls back to 0.
  const std::vector<Case> cases = {
      {1, 0, 0x4010, 1}, {4, 0, 0x4010, 1}, {5, 0, 0x4012, 5},   {2, 1, 0x4010, 1},
      {2, 2, 0x4010, 1}, {2, 3, 0x4010, 3}, {2, 4, 0x4010, 6},   {2, 12, 0x4010, 1},
      {2, 5, 0x4010, 0}, {3, 0, 0x4010, 2}, {11, 0, 0x4010, 10}, {0, 0, 0x4010, 0},
      {8, 0, 0x4010, 0},
  };
  for (const Case& c : cases) {
    Game game = hud_game();
    game.globals.game_mode = c.mode;
    game.players[2].set_i32(kPlayState, c.play);
    game.players[2].set_i32(10964, c.join);
    EXPECT_EQ(hud::panel_state(game, 2), c.state) << c.play << " " << c.join;
  }
}

TEST(HudPanels, StatusBlockOfAPlayerOutOfPlay) {
  Game game = hud_game();
  hud::build_panels(game);
  game.players[3].set_u32(4, 2);
  hud::player_panel(game, 3);
  EXPECT_EQ(game.players[3].i32_at(2428), 0);
  EXPECT_EQ(sprite_name(game, slot(game, 3, 24)), "S3");
  EXPECT_EQ(sprite_name(game, slot(game, 3, 25)), "S4");
  EXPECT_EQ(sprite_name(game, slot(game, 3, 26)), "S4_FRAME");
  // Both colours checked in these tests fit channel / 2 + 1: 0x30 is 48, and 48 / 2 + 1 = 25 =
  // 0x19.
  EXPECT_EQ(slot(game, 3, 25).colours[0], (HudColour{0x19, 0x19, 0x19, 0x80}));  // 0x303030
  EXPECT_EQ(slot(game, 3, 24).flags & kHudItemHidden, 0U);
  EXPECT_NE(slot(game, 3, 28).flags & kHudItemHidden, 0U);
  EXPECT_NE(slot(game, 3, 29).flags & kHudItemHidden, 0U);
  // The refresh also moves items: role 28 was built at X + 8 and now sits at X + 6, and role 29
  // drops from depth 64000 to 63990.
  EXPECT_EQ(slot(game, 3, 28).x, 384 + 6.0F);
  EXPECT_EQ(slot(game, 3, 29).depth, 63990.0F);
}

TEST(HudPanels, StatusBlockInPlayShowsPortraitAndRunes) {
  struct Case {
    std::uint32_t mode;
    bool runes_shown;
  };
  for (const Case& c : std::vector<Case>{{0x4010, true}, {0x8001, false}}) {
    Game game = hud_game();
    hud::build_panels(game);
    game.globals.game_mode = c.mode;
    game.globals.active_players = 0b10;
    PlayerRecord& p = game.players[1];
    p.set_i32(kPlayState, 1);
    p.set_u32(4, 1);
    p.set_u32(12, 1);
    // Twelve set bits, one for each rune piece, so whether the runes show depends on the game mode
    // alone.
    p.set_u16(6694, 0x0FFF);
    hud::player_panel(game, 1);
    EXPECT_EQ(sprite_name(game, slot(game, 1, 24)), "BK_RUNE_STONE_02");
    EXPECT_EQ(sprite_name(game, slot(game, 1, 25)), "S4_VAL");
    EXPECT_EQ(slot(game, 1, 25).colours[0], (HudColour{1, 0x80, 1, 0x80}));
    EXPECT_EQ(sprite_name(game, slot(game, 1, 39)), "QUEST_ICON");
    EXPECT_EQ(slot(game, 1, 37).flags & kHudItemHidden, 0U);
    EXPECT_EQ(slot(game, 1, 28).flags & kHudItemHidden, 0U);
    for (std::size_t k = 0; k < 12; ++k) {
      EXPECT_EQ((slot(game, 1, 8 + k).flags & kHudItemHidden) == 0, c.runes_shown) << k;
    }
  }
}

// While joining, the portrait follows the field at 16 (2, the wizard) and not the one at 12, which
// is 0 here.
TEST(HudPanels, JoiningPlayerShowsTheBrowsedCharacterAndShopDimsTheBlock) {
  Game game = hud_game();
  hud::build_panels(game);
  PlayerRecord& p = game.players[0];
  p.set_i32(kPlayState, 2);
  p.set_i32(10964, 4);
  p.set_u32(12, 0);
  p.set_u32(16, 2);
  game.globals.game_mode = 0x4012;
  hud::player_panel(game, 0);
  EXPECT_EQ(p.i32_at(2428), 6);
  EXPECT_EQ(sprite_name(game, slot(game, 0, 25)), "S4_WIZ");
  // These are item flag bits that merely share their number with the game mode 0x4010; they are
  // set in mode 0x4012 and must be cleared again on leaving it.
  EXPECT_EQ(slot(game, 0, 24).flags & 0x4010, 0x4010U);
  EXPECT_EQ(slot(game, 0, 26).flags & 0x4010, 0x4010U);
  game.globals.game_mode = 0x4010;
  hud::player_panel(game, 0);
  EXPECT_EQ(slot(game, 0, 24).flags & 0x4010, 0U);
}

TEST(HudPanels, PanelOfAPlayerWithoutARecordDoesNothing) {
  Game game = hud_game();
  hud::build_panels(game);
  game.hud.player_panels.resize(2);
  // A full copy, so that a write to any compared HUD or player field shows up.
  const Game before = game;
  hud::player_panel(game, 2);
  EXPECT_EQ(game.hud, before.hud);
  EXPECT_EQ(game.players[2], before.players[2]);

  Game bare = testkit::make_game();
  hud::build_panels(bare);
  hud::player_panel(bare, 0);
  EXPECT_TRUE(bare.hud.items.empty());
}

TEST(HudPanels, InstallAssetsBuildsRefreshesAndUndims) {
  Game game = hud_game();
  game.hud.missing_sprites = {"OLD"};
  formats::TextRom rom;
  rom.fonts = {"F1"};
  hud::install_assets(
      game, {hud_test::test_image(hud_test::sprite_names())},
      std::vector<formats::FntFont>(3, formats::FntFont{.glyphs = {}, .glyph_height = 16}), rom);
  EXPECT_EQ(game.hud.text, rom);
  EXPECT_EQ(game.hud.fonts.size(), 3U);
  ASSERT_EQ(game.hud.player_panels.size(), 4U);
  // A plain build leaves role 24 without a sprite, so S3 here proves that the panels were
  // refreshed as well.
  EXPECT_EQ(sprite_name(game, slot(game, 0, 24)), "S3");
  EXPECT_TRUE(game.hud.missing_sprites.empty());
  for (std::size_t role : {24, 25, 31}) EXPECT_EQ(slot(game, 2, role).colours[0][3], 0x80) << role;
}

TEST(HudPanels, FrontAssetsInstallWithoutPanels) {
  Game game = hud_game();
  game.hud.missing_sprites = {"OLD"};
  game.hud.items = {HudItem{}};
  formats::TextRom rom;
  rom.fonts = {"F1"};
  hud::install_front_assets(game, {hud_test::test_image({"NEW"})},
                            {formats::FntFont{.glyphs = {}, .glyph_height = 16}}, rom);
  EXPECT_EQ(game.hud.text, rom);
  EXPECT_EQ(game.hud.fonts.size(), 1U);
  EXPECT_TRUE(hud::find_sprite(game.hud, "NEW").valid);
  EXPECT_FALSE(hud::find_sprite(game.hud, "S3").valid) << "the images are replaced";
  EXPECT_TRUE(game.hud.missing_sprites.empty());
  EXPECT_EQ(game.hud.items.size(), 1U) << "the slot table is kept";
  EXPECT_TRUE(game.hud.player_panels.empty());
}

}  // namespace
}  // namespace zef::core
