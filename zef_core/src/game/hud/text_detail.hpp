// Helpers shared by the text operations.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::hud::detail {

inline std::int32_t trunc(float v) {
  return saturating_cast<std::int32_t>(v);
}

inline const HudFont* font_at(const Fonts& fonts, std::uint32_t font) {
  if (font >= fonts.size() || !fonts[font]) return nullptr;
  return &*fonts[font];
}

// The font's glyph height, 0 for a missing font.
inline std::int32_t font_height(const Fonts& fonts, std::uint32_t font) {
  const HudFont* f = font_at(fonts, font);
  return f == nullptr ? 0 : f->height;
}

// A request drawn where it is given, with one scale on both axes.
inline TextItem request_at(std::string text, std::uint32_t font, std::int32_t x, std::int32_t y,
                           HudColour colour, float scale, float advance_scale, float depth,
                           std::uint32_t flags) {
  return TextItem{.text = std::move(text),
                  .font = font,
                  .x = x,
                  .y = y,
                  .colour = colour,
                  .scale_x = scale,
                  .scale_y = scale,
                  .advance_scale = advance_scale,
                  .depth = depth,
                  .flags = flags,
                  .glyph_sprite = std::nullopt};
}

// Splits at newline bytes; a text ending in a newline gives a last empty piece.
inline std::vector<std::string> pieces_of(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    pieces.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return pieces;
    start = nl + 1;
  }
}

// Per byte, the position of the first glyph of that code whose width is
// not 0 in a font's list, or kNoGlyph (what the glyph layout draws), and
// the frame of the font's image that holds it, counted from the first.
inline constexpr std::int32_t kNoGlyph = -1;
struct GlyphIndex {
  std::array<std::int32_t, 256> glyph;
  std::array<std::size_t, 256> group;
};
GlyphIndex glyph_index(const HudFont& font);

// text_quads' quads appended to `quads`, with the index of the request's font.
void append_text_quads(const HudState& hud, const TextItem& request, const GlyphIndex& index,
                       std::vector<HudItem>& quads);

}  // namespace zef::core::hud::detail
