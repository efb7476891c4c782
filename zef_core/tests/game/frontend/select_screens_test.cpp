/*
 * Checks the quads of two full screens: the character selection with its four player columns, and
 * the inventory shown with the continue prompt. The selection tests put one stage into one column
 * and leave the others at their default, so the item indices can be counted from the fixed panels.
 * The inventory tests build table pieces and player records, then run the whole screen; the swirl
 * of a single piece is tested on its own. Table positions are chosen so that a result reveals
 * which table row it came from.
 */
#include "zef/core/game/frontend/select_screens.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>

#include "zef/testkit/menu_hud.hpp"
#include "zef/core/game/frontend/select_menu.hpp"

namespace zef::core {

namespace menu_test = zef::testkit::menu_test;
namespace {

using menu_test::bits;
using menu_test::menu_hud;
using menu_test::Row;
using menu_test::rows;

namespace pf = player_field;

HudTables select_tables() {
  HudTables t;
  t.player_desc_uc = {"WAR", "VAL"};
  t.player_color_uc = {"RED", "BLU"};
  // Three offsets for four players leave the last column without an entry, which the panel test
  // uses.
  t.sel_xpos = {0, 100, 200};
  // Row k holds (10k, 20 + k, k), so each of a quad's coordinates identifies its row: x = 90 with
  // y = 29 can only be row 9.
  for (std::uint32_t k = 0; k < 11; ++k) t.sel_bg_pos.push_back({10 * k, 20 + k, k});
  return t;
}

MenuStyle style() {
  MenuStyle s;
  s.font = 1;
  s.finish_frames = 1;
  return s;
}

MenuLayout sel_def_menu() {
  MenuLayout m;
  // Centred on 50 before the column offset is added, so in player 1's column the centre is 150.
  m.x = -50;
  m.y = 100;
  m.scale = bits(1.0F);
  m.box_x = m.box_y = m.box_width = m.box_height = -1;
  return m;
}

std::vector<HudItem> one_column(const HudState& hud, std::size_t player,
                                select::SelectStage stage) {
  // Default stages draw only the panels, so the items of the tested stage are the only addition to
  // the 16 panel pieces.
  std::array<select::SelectStage, 4> stages{};
  stages[player] = std::move(stage);
  return select::select_columns(hud, style(), sel_def_menu(), stages, 0);
}

TEST(SelectColumns, EveryColumnHasItsPanelsAtItsOffset) {
  const HudState hud = menu_hud(select_tables(), {"S1_plyr4", "S2_border"});
  const std::vector<HudItem> items = one_column(hud, 0, {});
  ASSERT_EQ(items.size(), 16U);  // four pieces per player
  // Player 3 has no sel_xpos entry: w = 0. Rows 0, 1, 9, 10 in this order.
  const std::vector<std::array<float, 3>> column3 = {
      {0, 20, 0}, {10, 21, 1}, {90, 29, 9}, {100, 30, 10}};
  for (std::size_t i = 0; i < 4; ++i) {
    // Items are grouped by player, four panels each, so player 3's begin at 12.
    const HudItem& q = items[12 + i];
    EXPECT_EQ((std::array{q.x, q.y, q.depth}), column3[i]) << i;
    EXPECT_EQ(q.flags, kHudNaturalWidth | kHudNaturalHeight);
  }
  EXPECT_EQ(items[12].sprite, hud::find_sprite(hud, "S1_plyr4"));
  EXPECT_EQ(items[12].width, 32.0F);
  // A missing sprite still leaves an item, so the later indices do not shift.
  EXPECT_EQ(items[13].sprite.valid, 0);  // "S2_plyr4" is missing: width 0
  EXPECT_EQ(items[13].width, 0.0F);
  EXPECT_EQ(items[4].x, 100.0F);  // player 1's first piece
}

TEST(SelectColumns, ChoiceNamesTheWeaponCharacterAndPlate) {
  struct Case {
    std::size_t klass;
    std::size_t colour;
    std::array<std::string, 3> names;
  };
  // The class picks the weapon, the character and the plate, the colour only the character. Past
  // the end of the class table the name part is left empty and the names are still put together,
  // as "S12_WEAP_" shows.
  const std::vector<Case> cases = {
      {1, 0, {"S12_WEAP_VAL", "S12_VAL_RED", "VAL_NAME"}},
      {9, 1, {"S12_WEAP_", "S12__BLU", "_NAME"}},  // a class past the table
  };
  for (const Case& c : cases) {
    const HudState hud = menu_hud(select_tables(), {c.names[0], c.names[1], c.names[2]});
    const std::vector<HudItem> items = one_column(hud, 1, select::StageChoice{c.klass, c.colour});
    // Player 1's panels, then rows 2, 3 and 8 at x0 + 100.
    ASSERT_GE(items.size(), 11U);
    const std::array<std::size_t, 3> rows_used{2, 3, 8};
    for (std::size_t i = 0; i < 3; ++i) {
      // The eight panels of players 0 and 1 come first, and the stage's own items follow them
      // directly, ahead of player 2's panels.
      const HudItem& q = items[8 + i];
      EXPECT_EQ(q.sprite, hud::find_sprite(hud, c.names[i])) << c.names[i];
      EXPECT_EQ(q.x, static_cast<float>(10 * rows_used[i] + 100));
      EXPECT_EQ(q.width, 32.0F);
    }
    // The weapon has a fixed height and only its width is natural, while the character keeps the
    // natural 16 of its image.
    EXPECT_EQ(items[8].height, 320.0F);  // the weapon
    EXPECT_EQ(items[8].flags, kHudNaturalWidth);
    EXPECT_EQ(items[9].height, 16.0F);
    // The change hint: two 19-wide icons and its label.
    EXPECT_EQ(items[11].x, 110.0F);
    EXPECT_EQ(items[12].x, 129.0F);
    EXPECT_EQ(items[12].width, 19.0F);
    const std::vector<Row> text = rows(items);
    ASSERT_EQ(text.size(), 1U);
    EXPECT_EQ(text[0].text, "Change");
    EXPECT_EQ(text[0].x, 156.0F);
    EXPECT_EQ(text[0].y, 236.0F);
  }
}

TEST(SelectColumns, ListDrawsTextsThatFitAndItsMenu) {
  const HudState hud = menu_hud(select_tables());
  select::StageList list;
  for (int i = 0; i < 14; ++i) list.texts.push_back("T" + std::to_string(i));
  list.entries = {"A", "B"};
  list.cursor = 1;
  const std::vector<Row> text = rows(one_column(hud, 1, list));
  std::vector<float> label_rows;
  for (const Row& r : text) {
    if (r.text[0] == 'T') label_rows.push_back(r.y);
  }
  // The rows run from 48 to 360 in steps of 26, which makes 13. "T13" would come at 386 and is
  // left out.
  ASSERT_EQ(label_rows.size(), 13U);
  EXPECT_EQ(label_rows.front(), 48.0F);
  EXPECT_EQ(label_rows.back(), 360.0F);
  EXPECT_EQ(text[0].x, 164.0F - 6);  // "T0" at 0.8 centred on 64 + 100
  // The menu's list moves right by the column offset: centred on 150.
  ASSERT_EQ(text.size(), 15U);
  EXPECT_EQ(text[13], (Row{146, 100, "A", hud::console_colour(0), 8, 0}));

  // The compact form ignores the position and scale of the menu passed in: its list starts at 8
  // from the column offset and at y = 70, with a scale of 0.6.
  list.compact = true;
  const std::vector<Row> compact = rows(one_column(hud, 1, list));
  ASSERT_EQ(compact.size(), 15U);
  EXPECT_EQ(compact[13].x, 108.0F);
  EXPECT_EQ(compact[13].y, 70.0F);
  // The drawn width keeps its fraction, 4.8, although the distance between lines is cut to whole
  // pixels.
  EXPECT_EQ(compact[13].width, 8.0F * 0.6F);
  EXPECT_EQ(compact[14].y, 79.0F);  // trunc(16 x 0.6) below
}

TEST(SelectColumns, NameEntryShowsTheNameWithItsUnderscoreAndHints) {
  const HudState hud = menu_hud(select_tables(), {"BUTTON_X", "BUTTON_U"});
  struct Case {
    std::string name;
    float x;  // of the first glyph; glyphs advance 6 at 0.8
  };
  // The name is centred on 264, the offset 200 plus 64, and the underscore counts as a glyph.
  // "AB_" is 3 x 6 = 18 wide and so starts 9 to the left.
  for (const Case& c : std::vector<Case>{{"", 264 - 3}, {"AB", 264 - 9}}) {
    const std::vector<HudItem> items = one_column(hud, 2, select::StageName{c.name, 0, 0});
    const std::vector<Row> text = rows(items);
    ASSERT_EQ(text.size(), 8U);
    EXPECT_EQ(text[0].text, "Enter");
    EXPECT_EQ(text[2].y, 116.0F);
    EXPECT_EQ(text[3].text, c.name + "_");
    EXPECT_EQ(text[3].x, c.x);
    EXPECT_EQ(text[3].y, 146.0F);
    EXPECT_EQ(text[6], (Row{256, 224, "Accept", hud::console_colour(0xFFFFFF), 9.6F, 0}));
    // One icon of a hint stands at w + 29; two at w + 10 and w + 29.
    const auto x_icon = menu_test::quads_of(hud, items, "BUTTON_X");
    ASSERT_EQ(x_icon.size(), 1U);
    EXPECT_EQ(x_icon[0].x, 229.0F);
    EXPECT_EQ(x_icon[0].y, 220.0F);
    const auto up = menu_test::quads_of(hud, items, "BUTTON_U");
    ASSERT_EQ(up.size(), 1U);
    EXPECT_EQ(up[0].x, 210.0F);
  }
}

// ---- Inventory and continue screen ----

HudPiece piece(std::optional<std::string> name, std::int32_t x, std::int32_t y, float scale = 0.0F,
               std::int32_t dx = 0, std::int32_t dy = 0) {
  HudPiece p;
  p.name = std::move(name);
  // The words are unsigned, so a negative coordinate is stored as its two's complement bit
  // pattern.
  p.words[0] = static_cast<std::uint32_t>(x);
  p.words[1] = static_cast<std::uint32_t>(y);
  p.words[3] = bits(scale);
  p.words[4] = static_cast<std::uint32_t>(dx);
  p.words[5] = static_cast<std::uint32_t>(dy);
  return p;
}

HudTables inventory_tables() {
  HudTables t;
  // The piece without a name draws nothing, so each player gets two panel quads out of three table
  // rows.
  t.panel_pieces = {piece("PANEL", 1, 2), piece(std::nullopt, 0, 0), piece("FRAME", 3, 4)};
  // Slots 1 and 4 hold the counts that the tests read. The offsets in slot 1 move its text from
  // (40, 100) to (45, 106).
  t.i_pieces = {piece("BAG", 10, 20), piece(std::nullopt, 40, 100, 1.0F, 5, 6)};
  for (int k = 2; k <= 11; ++k) t.i_pieces.push_back(piece(std::nullopt, 0, 0));
  t.i_pieces[4] = piece(std::nullopt, 60, 120, 1.0F);
  t.quest_pieces = {piece("QA", 0, 0), piece("QB", 0, 0), piece("QC", 0, 0)};
  t.shard_pieces = {piece("SH0", 0, 0), piece(std::nullopt, 0, 0), piece("SH2", 0, 0)};
  t.ifont_font = 1;
  return t;
}

struct Players {
  std::array<PlayerRecord, 4> records{};
  Players() {
    // Starts all four players in play; a test that needs only one switches the others off.
    for (PlayerRecord& r : records) r.set_i32(pf::kPlayState, 1);
  }
  // The offset depends on the character stored at the moment of the call, so kCharacter has to be
  // set before progress() is used to write a field.
  std::size_t progress(std::size_t p) const {
    return pf::kProgress + pf::kProgressSize * records[p].u32_at(pf::kCharacter);
  }
};

// The default clock of 200 is past the 120 opening frames, so pieces stand at their table
// positions unless a test asks for closing.
std::vector<HudItem> inventory(const HudState& hud, const Players& players,
                               std::vector<std::int32_t> limits = {5, 7}, std::int32_t clock = 200,
                               bool closing = false, std::int32_t closing_clock = 0) {
  return select::continue_items(hud, players.records, limits, clock, closing, closing_clock);
}

std::vector<std::string> texts_of(const std::vector<HudItem>& items) {
  std::vector<std::string> out;
  for (const Row& r : rows(items)) out.push_back(r.text);
  return out;
}

TEST(ContinueScreen, SwirlModesFromTheClocks) {
  struct Case {
    std::int32_t clock;
    bool closing;
    std::int32_t closing_clock;
    select::SwirlContext swirl;
  };
  // Opening takes 120 frames, with t = clock / 120 and the fade falling from 255: at 60 it is 127,
  // at 119 it is 2. Closing has its own clock of 15 frames and the fade rises again. Once closing
  // is set, the mode is 2 even at clock 500, which would otherwise give mode 1.
  for (const Case& c : std::vector<Case>{{0, false, 0, {0, 0.0F, 255}},
                                         {60, false, 0, {0, 0.5F, 127}},
                                         {119, false, 0, {0, 119.0F / 120.0F, 2}},
                                         {120, false, 0, {1, 1.0F, 0}},
                                         {500, true, 0, {2, 0.0F, 0}},
                                         {500, true, 15, {2, 1.0F, 255}}}) {
    EXPECT_EQ(select::swirl_context(c.clock, c.closing, c.closing_clock), c.swirl) << c.clock;
  }
}

TEST(ContinueScreen, PlayerOutOfPlayShowsOnlyThePanel) {
  const HudState hud = menu_hud(inventory_tables(), {"PANEL1", "FRAME", "BAG"});
  Players players;
  players.records[0].set_i32(pf::kPlayState, 0);
  players.records[2].set_i32(pf::kPlayState, 0);
  players.records[3].set_i32(pf::kPlayState, 0);
  players.records[1].set_i32(pf::kPlayState, 0);
  const std::vector<HudItem> items = inventory(hud, players);
  ASSERT_EQ(items.size(), 8U);  // two named panel pieces per player
  // The player number is appended to the name of the first piece but not to "FRAME", which all the
  // columns share.
  EXPECT_EQ(items[0].sprite, hud::find_sprite(hud, "PANEL1"));
  EXPECT_EQ(items[0].depth, 3.0F);
  EXPECT_EQ(items[0].flags, kHudNaturalWidth | kHudNaturalHeight);
  EXPECT_EQ(items[2].sprite.valid, 0);  // "PANEL2" is not found but keeps its quad
  EXPECT_EQ(items[2].x, 129.0F);
  EXPECT_EQ(items[3].sprite, hud::find_sprite(hud, "FRAME"));
  // Columns are 128 apart, so the fourth lies 3 x 128 = 384 to the right.
  EXPECT_EQ(items[7].x, 3.0F + 384);
}

TEST(ContinueScreen, QuestAndShardMasksChooseThePieces) {
  const HudState hud = menu_hud(inventory_tables(), {"QA", "QB_empty", "QC", "SH0", "SH2", "QB"});
  Players players;
  // With the other players out of play, any quest or shard sprite found below belongs to player 0.
  for (std::size_t p = 1; p < 4; ++p) players.records[p].set_i32(pf::kPlayState, 0);
  PlayerRecord& r = players.records[0];
  r.set_u32(pf::kCharacter, 3);
  // Bits 0 and 2 are set, so the middle quest piece is drawn with its "_empty" name. Shards have
  // no such form: a shard whose bit is clear is not drawn at all.
  r.set_u16(players.progress(0) + 8, 0b101);
  r.set_u16(pf::kFirstFlags, 0b100);
  const std::vector<HudItem> items = inventory(hud, players);
  std::vector<std::string> drawn;
  for (const char* name : {"QA", "QB", "QB_empty", "QC", "SH0", "SH2"}) {
    if (!menu_test::quads_of(hud, items, name).empty()) drawn.emplace_back(name);
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"QA", "QB_empty", "QC", "SH2"}));

  // The flags in the record still hold only bit 2, so "SH0" can appear only through bit 0 of the
  // progress record.
  r.set_u16(players.progress(0) + profile::kProgressFirstFlags, 0b1);  // merged with the record's
  EXPECT_EQ(menu_test::quads_of(hud, inventory(hud, players), "SH0").size(), 1U);
}

TEST(ContinueScreen, CountsAreClampedToTheirLimits) {
  const HudState hud = menu_hud(inventory_tables());
  struct Case {
    std::size_t offset;  // in the class progress record
    std::int16_t value;
    std::vector<std::int32_t> limits;
    std::vector<std::string> texts;  // the number and "/limit" in one run
  };
  // In slot 1 a count of -1 shows as the full 12, not as 0, and 30 is cut to 12, which equals 5 +
  // 7. Without a second limit slot 4 has a limit of 0, so its count of 3 becomes 0 as well.
  const std::vector<Case> cases = {
      {24, -1, {5, 7}, {"12/12"}}, {24, 30, {5, 7}, {"12/12"}}, {24, 5, {5, 7}, {"5/12"}},
      {24, 12, {5, 7}, {"12/12"}}, {32, 3, {5, 7}, {"3/7"}},  // slot 4 takes entry 1 of the limits
      {32, 3, {5}, {"0/0"}},                                  // a one-entry table: limit 0
  };
  for (const Case& c : cases) {
    Players players;
    for (std::size_t p = 1; p < 4; ++p) players.records[p].set_i32(pf::kPlayState, 0);
    players.records[0].set_i16(players.progress(0) + c.offset, c.value);
    const std::vector<HudItem> items = inventory(hud, players, c.limits);
    const std::vector<Row> text = rows(items);
    // The rows of the two slots are told apart by y alone: 100 + 6 for slot 1 and 120 + 0 for slot
    // 4.
    const float y = c.offset == 24 ? 106.0F : 120.0F;
    std::vector<std::string> at;
    for (const Row& r : text) {
      if (r.y == y) at.push_back(r.text);
    }
    EXPECT_EQ(at, c.texts) << c.offset << " " << c.value;
  }
  // Slot 1 right-aligns the number at x0 = 40 + 5 and writes the limit from there.
  Players players;
  for (std::size_t p = 1; p < 4; ++p) players.records[p].set_i32(pf::kPlayState, 0);
  players.records[0].set_i16(players.progress(0) + 24, 5);
  const std::vector<HudItem> items = inventory(hud, players);
  // Searching by y as well as by character keeps a "5" or "/" of another slot from matching. The
  // result is end() when nothing is found, so it is checked before use.
  const auto glyph = [&](char code) {
    return std::ranges::find_if(items, [code](const HudItem& q) {
      return menu_test::is_glyph(q) && q.y == 106.0F && menu_test::glyph_code(q) == code;
    });
  };
  ASSERT_NE(glyph('5'), items.end());
  ASSERT_NE(glyph('/'), items.end());
  // The number ends at 45, so its single glyph of 8 starts at 37, and the slash begins exactly at
  // 45.
  EXPECT_EQ(glyph('5')->x, 37.0F);
  EXPECT_EQ(glyph('/')->x, 45.0F);
  EXPECT_EQ(glyph('5')->colours[0], (HudColour{0x80, 0x80, 0x80, 0x80}));
}

TEST(ContinueScreen, ContinuePromptOnlyWhileOpenAndInvAlways) {
  const HudState hud = menu_hud(inventory_tables(), {"BUTTON_X"});
  Players players;
  for (std::size_t p = 1; p < 4; ++p) players.records[p].set_i32(pf::kPlayState, 0);
  struct Case {
    bool closing;
    bool prompt;
  };
  for (const Case& c : std::vector<Case>{{false, true}, {true, false}}) {
    const std::vector<HudItem> items = inventory(hud, players, {5, 7}, 200, c.closing, 3);
    const std::vector<std::string> texts = texts_of(items);
    const bool has_continue = std::ranges::count(texts, "Continue") > 0;
    EXPECT_EQ(has_continue, c.prompt);
    EXPECT_EQ(menu_test::quads_of(hud, items, "BUTTON_X").size(), c.prompt ? 1U : 0U);
    const std::vector<Row> text = rows(items);
    ASSERT_FALSE(text.empty());
    // "Inv" at 0.45 (three glyphs of trunc(3.6) = 3) centred on 64.
    EXPECT_EQ(text.back(), (Row{60, 8, "Inv", HudColour{1, 1, 1, 0x80}, 3.6F, 0}));
  }
}

TEST(ContinueScreen, PiecesSwirlInStandAndFlyApart) {
  HudTables tables = inventory_tables();
  // All 60 directions are equal except entries 42 and 18, so the later checks fail if the index of
  // a piece is computed wrongly.
  tables.cos_table.assign(60, bits(1.0F));
  tables.sin_table.assign(60, bits(0.0F));
  tables.cos_table[42] = bits(0.5F);
  tables.sin_table[42] = bits(-1.0F);
  tables.cos_table[18] = bits(-1.0F);
  tables.sin_table[18] = bits(0.5F);
  tables.swirl_mult = 100;
  HudState hud = menu_hud(tables);
  menu_test::add_sprite_image(hud, "P", 1, 10, 6);
  struct Case {
    select::SwirlContext swirl;
    std::array<float, 4> quad;  // x, y, width, height
    std::uint8_t alpha;
  };
  // A piece at (10, 20) in column 128. Opening at t = 0.5: k = 10 + 20 + trunc(22.5) = 52
  // (cos 1, sin 0, radius 50); flying apart at t = 1: ten times as far from (64, 180).
  const std::vector<Case> cases = {
      {{1, 1.0F, 0}, {138, 20, 10, 6}, 0x80},
      {{2, 1.0F, 255}, {138 - 540, 20 - 1600, 60, 36}, 1},
      {{2, 0.5F, 127}, {138 - 270, 20 - 800, 35, 21}, 65},
      {{0, 0.5F, 127}, {50 + 138, 20, 17, 10}, 33},
  };
  for (const Case& c : cases) {
    std::vector<HudItem> out;
    select::inventory_piece(c.swirl, hud, out, "P", 10, 20, 128);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ((std::array{out[0].x, out[0].y, out[0].width, out[0].height}), c.quad)
        << c.swirl.mode << " " << c.swirl.t;
    EXPECT_EQ(out[0].colours[0][3], c.alpha);
    EXPECT_EQ(out[0].depth, 3.0F);
    EXPECT_EQ(out[0].flags, 0U);
  }
  // k = (10 + 32 + 0) mod 60 = 42 at t = 0: radius 100, cos 0.5, sin -1.
  std::vector<HudItem> out;
  select::inventory_piece({0, 0.0F, 255}, hud, out, "P", 10, 32, 0);
  ASSERT_EQ(out.size(), 1U);
  // The piece starts at its place plus the radius times the table entry: 10 + 100 x 0.5 = 60, and
  // 32 + 100 x -1 = -68.
  EXPECT_EQ(out[0].x, 60.0F);
  EXPECT_EQ(out[0].y, -68.0F);
  EXPECT_EQ(out[0].width, 20.0F);
  // Negative sums wrap to a non-negative entry; a missing sprite draws nothing.
  select::inventory_piece({0, 0.0F, 255}, hud, out, "P", -50, 8, 0);  // -42 gives entry 18
  EXPECT_EQ(out.back().x, -150.0F);
  EXPECT_EQ(out.back().y, 58.0F);
  select::inventory_piece({1, 1.0F, 0}, hud, out, "NONE", 0, 0, 0);
  // Unlike the panels, an inventory piece without a sprite adds no quad, so the count stays at
  // two.
  EXPECT_EQ(out.size(), 2U);
}

}  // namespace
}  // namespace zef::core
