// A front-end HUD small enough to reason about: fonts 16 high whose glyphs
// all advance 8 (a space 4), sprites in single-name images of chosen frame
// counts, and the glyph quads read back as text.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::testkit::menu_test {
using namespace zef::core;

// Image 0: the glyph page, 256 x 256, glyph (code) at u = (code % 16) * 8,
// v = (code / 16) * 16; its glyphs decode back to their codes.
inline HudFont font(std::int32_t advance = 8) {
  HudFont f;
  f.height = 16;
  f.space_width = 4;
  f.glyphs_per_frame = 128;
  f.sprite = {.valid = 1, .image = 0, .frame = 0};
  for (std::uint32_t c = 0x21; c < 0x7F; ++c) {
    f.glyphs.push_back({.code = c,
                        .width = advance,
                        .u = static_cast<std::int32_t>(c % 16) * 8,
                        .v = static_cast<std::int32_t>(c / 16) * 16});
  }
  return f;
}

// A sprite of `frames` frames (16 x 8, shown at double size), its name on the first.
inline void add_sprite_image(HudState& hud, const std::string& name, std::size_t frames = 1,
                             std::uint16_t width = 16, std::uint16_t height = 8) {
  HudImage image;
  image.name = name;
  for (std::size_t k = 0; k < frames; ++k) {
    image.frames.push_back({.width = width, .height = height, .frame_flags = 1});
  }
  image.sprite_names.emplace_back(name, 0);
  hud::add_image(hud, image);
}

// A HUD with the tables, the glyph page, twelve fonts and the named sprites.
inline HudState menu_hud(HudTables tables = {}, const std::vector<std::string>& sprites = {}) {
  HudState hud = hud::new_hud(std::move(tables));
  HudImage page;
  page.name = "glyphs";
  page.frames.push_back({.width = 256, .height = 256, .page_width = 256, .page_height = 256});
  hud::add_image(hud, page);
  hud.fonts.assign(12, font());
  for (const std::string& name : sprites) add_sprite_image(hud, name);
  return hud;
}

// A scale or depth word as the console tables keep it.
inline std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

inline bool is_glyph(const HudItem& item) {
  return item.v0 > 0.0F;
}

inline char glyph_code(const HudItem& item) {
  const auto u = static_cast<int>(std::lround(item.u0 * 256.0F));
  const auto v = static_cast<int>(std::lround(item.v0 * 256.0F));
  return static_cast<char>(v + u / 8);
}

// One run of glyphs on a line in one colour and flags.
struct Row {
  float x = 0.0F;  // first glyph
  float y = 0.0F;
  std::string text;
  HudColour colour{};
  float width = 0.0F;  // of the first glyph
  std::uint32_t flags = 0;
  bool operator==(const Row&) const = default;
};

inline std::vector<Row> rows(const std::vector<HudItem>& items) {
  std::vector<Row> out;
  bool in_row = false;
  for (const HudItem& item : items) {
    if (!is_glyph(item)) {
      in_row = false;
      continue;
    }
    if (in_row && out.back().y == item.y && out.back().colour == item.colours[0] &&
        out.back().flags == item.flags) {
      out.back().text += glyph_code(item);
      continue;
    }
    out.push_back({item.x, item.y, std::string(1, glyph_code(item)), item.colours[0], item.width,
                   item.flags});
    in_row = true;
  }
  return out;
}

// The quads (not glyphs) of a sprite.
inline std::vector<HudItem> quads_of(const HudState& hud, const std::vector<HudItem>& items,
                                     std::string_view name) {
  const SpriteRef ref = hud::find_sprite(hud, name);
  std::vector<HudItem> out;
  for (const HudItem& item : items) {
    if (!is_glyph(item) && item.sprite.valid != 0 && item.sprite.image == ref.image) {
      out.push_back(item);
    }
  }
  return out;
}

}  // namespace zef::testkit::menu_test
