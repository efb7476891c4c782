// Sprite sheet and font installation.

#include "zef/core/game/hud/sheets.hpp"

#include <utility>

#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::hud {

namespace {

// Replaces the HUD's sprite sheets and fonts as one set. Images go in first, because the button
// sprites and the font sprites are then looked up by name among them. A font's position in the
// list is its number, which selects its space width, its sprite name and its glyphs per frame.
constexpr std::int32_t kWideFontGlyphs = 210;  // fonts 10 and 11
constexpr std::int32_t kFont12Glyphs = 100;
constexpr std::int32_t kFontGlyphs = 128;

HudFont font_of(const HudState& hud, std::size_t j, const formats::FntFont& source) {
  HudFont font;
  font.glyphs.reserve(source.glyphs.size());
  for (const formats::FntGlyph& g : source.glyphs) {
    font.glyphs.push_back({.code = g.code,
                           .width = static_cast<std::int32_t>(g.width),
                           .u = static_cast<std::int32_t>(g.x),
                           .v = static_cast<std::int32_t>(g.y)});
  }
  font.height = static_cast<std::int32_t>(source.glyph_height);
  font.glyphs_per_frame = glyphs_per_frame(j);
  // Without tables, or for a font past their end, the space width and sprite keep their defaults.
  if (hud.tables) {
    if (j < hud.tables->font_space.size()) {
      font.space_width = static_cast<std::int32_t>(hud.tables->font_space[j]);
    }
    if (j < hud.tables->font_desc.size()) font.sprite = find_sprite(hud, hud.tables->font_desc[j]);
  }
  return font;
}

}  // namespace

std::int32_t glyphs_per_frame(std::size_t font) {
  if (font == 10 || font == 11) return kWideFontGlyphs;
  if (font == 12) return kFont12Glyphs;
  return kFontGlyphs;
}

void install_sprite_sheets(HudState& hud, std::vector<HudImage> images,
                           std::vector<formats::FntFont> fonts) {
  // Names and images are cleared together: the names hold image indexes, and add_image keeps the
  // first entry for a name, so a leftover would win over the new sheet.
  hud.sprite_names.clear();
  hud.images.clear();
  for (HudImage& image : images) add_image(hud, std::move(image));
  hud.button_x = find_sprite(hud, "BUTTON_X");
  hud.button_tri = find_sprite(hud, "BUTTON_TRI");
  std::vector<std::optional<HudFont>> installed;
  installed.reserve(fonts.size());
  for (std::size_t j = 0; j < fonts.size(); ++j) installed.emplace_back(font_of(hud, j, fonts[j]));
  // Assigned once the list is complete, with entry j belonging to font j.
  hud.fonts = std::move(installed);
}

}  // namespace zef::core::hud
