// A game with HUD tables, images and fonts small enough to reason about: every
// glyph advances 8 (a space 4), sprites are 16 x 8 frames shown double size,
// and the text tables hold entries of chosen lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "zef/core/game/state/game.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/testkit/game_factory.hpp"

namespace zef::core::hud_test {

inline constexpr std::uint16_t kFrameW = 16;
inline constexpr std::uint16_t kFrameH = 8;

// A font whose printable glyphs all advance 8, 16 units high, 128 glyphs per frame.
inline HudFont test_font() {
  HudFont font;
  font.height = 16;
  font.space_width = 4;
  font.glyphs_per_frame = 128;
  font.sprite = {.valid = 1, .image = 0, .frame = 0};
  for (std::uint32_t c = 0x21; c < 0x7F; ++c) {
    font.glyphs.push_back({.code = c, .width = 8, .u = 0, .v = 0});
  }
  return font;
}

inline HudTables test_tables(std::size_t tb_entries = 7) {
  HudTables t;
  t.box_lx = {0, 128, 256, 384};
  t.box_cx = {64, 192, 320, 448};
  t.player_rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  t.player_inactive_rgb = {0x101010, 0x202020, 0x303030, 0x404040};
  t.player_pal = {0xFF8000, 0x00FF80, 0x8000FF, 0xFFFFFF};
  t.rune_color = {"RED", "BLU", "GRN", "YEL"};
  t.key_color = {"A", "B", "C", "D", "E", "F", "G", "H"};
  t.player_desc_uc = {"WAR", "VAL", "WIZ", "ARC"};
  t.potionicon_tab = {"POT_A", "POT_B"};
  t.font_desc = {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11"};
  for (std::size_t i = 0; i < tb_entries; ++i) {
    t.tb_info.push_back({.name = "TB" + std::to_string(i),
                         .x = static_cast<std::int32_t>(10 + i),
                         .y = static_cast<std::int32_t>(280 + i),
                         .z = i == 1 ? -16 : static_cast<std::int32_t>(100 + i)});
  }
  t.crystal_desc = {"RUBY"};
  t.max_crystals = {5};
  t.border_names = {"BORD0", "BORD1", "BORD2", "BORD3", "BORD4"};
  t.text_colors = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555};
  t.announcer_interval_tab = {40, 50, 0xFFFFFFFF, 70};
  return t;
}

// One image holding a frame per name, every frame 16 x 8 at double size.
inline HudImage test_image(const std::vector<std::string>& names) {
  HudImage image;
  image.name = "hud";
  image.frames.push_back({.width = 100,
                          .height = 16,
                          .frame_flags = 0,
                          .page_width = 256,
                          .page_height = 256});  // the font's glyph page
  for (const std::string& name : names) {
    image.sprite_names.emplace_back(name, static_cast<std::uint16_t>(image.frames.size()));
    image.frames.push_back({.width = kFrameW,
                            .height = kFrameH,
                            .frame_flags = 1,
                            .page_width = 64,
                            .page_height = 64});
  }
  for (std::uint16_t k = 1; k <= 5; ++k) {  // unnamed frames after the last name
    image.frames.push_back({.width = static_cast<std::uint16_t>(kFrameW + k), .height = kFrameH});
  }
  return image;
}

// A text definition in font `font_name` with scale 1 and spacing 0.
inline formats::TextDef text_def(std::vector<std::string> lines, std::uint32_t font_index = 1) {
  formats::TextDef def;
  def.lines = std::move(lines);
  def.font_index = font_index;
  const float one = 1.0F;
  std::memcpy(def.extra_bytes.data(), &one, 4);
  return def;
}

// The sprites every HUD test may look up.
inline std::vector<std::string> sprite_names() {
  std::vector<std::string> names = {
      "S3",     "S4",     "S4_FRAME",   "coin",       "heart",    "BK_RUNE_STONE_02",
      "S4_WAR", "S4_VAL", "S4_WIZ",     "QUEST_ICON", "KEY_ICON", "POT_A",
      "POT_B",  "IT",     "BTMBK_LEVL", "RUNE13",     "16_SUM",   "BORD0",
      "BORD1",  "BORD2",  "BORD3",      "BORD4",      "JUNK",     "GOLD",
      "COINHUD"};
  for (const char* c : {"RED", "BLU", "GRN", "YEL"}) {
    for (const char* n : {"01", "02", "03"}) names.push_back(std::string("SM_RUNE_") + c + "_" + n);
  }
  for (const char* k : {"A", "B", "C", "D", "E", "F", "G", "H"})
    names.push_back(std::string("SM_KEY_") + k);
  for (int i = 0; i < 7; ++i) names.push_back("TB" + std::to_string(i));
  return names;
}

// A game with the tables, the image, fonts 0..11 and a text resource of
// font names F0..F11 (entries are added by the tests).
inline Game hud_game(HudTables tables = test_tables()) {
  Game game = testkit::make_game();
  game.hud = hud::new_hud(std::move(tables));
  hud::add_image(game.hud, test_image(sprite_names()));
  game.hud.fonts.assign(12, test_font());
  formats::TextRom rom;
  rom.fonts = game.hud.tables->font_desc;
  game.hud.text = rom;
  for (PlayerRecord& p : game.players) p.set_i32(252, 0);
  return game;
}

}  // namespace zef::core::hud_test
