// Text of one font for the front end's screens: one glyph index made per
// font and call, measured and laid out as hud::text_width, hud::make_text and
// hud::text_quads do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/hud/text_detail.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::select {

// The alpha of a quad or text faded by `fade` (0 opaque .. 255).
inline std::uint8_t fade_alpha(std::int32_t fade) {
  return static_cast<std::uint8_t>(128 - std::clamp(fade, 0, 255) / 2);
}

// Measures and lays out the texts of one font through one glyph index, as
// hud::text_width, hud::make_text and hud::text_quads do.
class FontPen {
 public:
  static constexpr float kGlowDepth = 0.25F;

  FontPen(const HudState& hud, std::uint32_t font)
      : hud_(hud), font_(hud::detail::font_at(hud.fonts, font)), number_(font) {
    if (font_ != nullptr) index_ = hud::detail::glyph_index(*font_);
  }

  std::int32_t height() const { return font_ == nullptr ? 0 : font_->height; }

  std::int32_t width(float k, std::string_view text) const {
    if (font_ == nullptr) return 0;
    std::int32_t width = 0;
    for (const char c : text) {
      const auto byte = static_cast<std::uint8_t>(c);
      std::int32_t advance = 0;
      if (index_.glyph[byte] != hud::detail::kNoGlyph) {
        advance = hud::detail::trunc(
            static_cast<float>(font_->glyphs[static_cast<std::size_t>(index_.glyph[byte])].width) *
            k);
      } else if (byte == ' ') {
        advance = hud::detail::trunc(static_cast<float>(font_->space_width) * k);
      }
      width = wrapping_add(width, advance);
    }
    return width;
  }

  // A console colour 0xRRGGBB faded by `fade`; the glyphs from the packed
  // `sheet` when it is valid.
  void text(std::vector<HudItem>& out, float depth, float scale, std::int32_t x, std::int32_t y,
            std::uint32_t colour, std::int32_t fade, std::uint32_t flags, std::uint64_t sheet,
            std::string text) const {
    HudColour bytes = hud::console_colour(colour);
    bytes[3] = fade_alpha(fade);
    text_bytes(out, depth, scale, x, y, bytes, flags, sheet, std::move(text));
  }

  // The same with the colour bytes given.
  void text_bytes(std::vector<HudItem>& out, float depth, float scale, std::int32_t x,
                  std::int32_t y, HudColour bytes, std::uint32_t flags, std::uint64_t sheet,
                  std::string text) const {
    if (font_ == nullptr) return;
    if (x < 0) x = wrapping_sub(wrapping_neg(x), width(scale, text) >> 1);
    if (static_cast<std::uint32_t>(y) >= 384) return;
    TextItem request =
        hud::detail::request_at(std::move(text), number_, x, y, bytes, scale, scale, depth, flags);
    const SpriteRef glyphs = unpack_sprite(sheet);
    if (glyphs.valid != 0) request.glyph_sprite = glyphs;
    hud::detail::append_text_quads(hud_, request, index_, out);
  }

  // hud::glow_text in this pen's font: the glow pass (glyphs from `glow`
  // when valid), then the plain pass.
  void glow(std::vector<HudItem>& out, float scale, std::int32_t x, std::int32_t y,
            const std::string& text, std::uint32_t pulse, SpriteRef glow) const {
    text_bytes(out, kGlowDepth, scale, x, y, hud::glow_colour(pulse), kHudGlow, pack_sprite(glow),
               text);
    text_bytes(out, kGlowDepth, scale, x, y, {0x80, 0x80, 0x80, 0x80}, 0, 0, text);
  }

 private:
  const HudState& hud_;
  const HudFont* font_;
  std::uint32_t number_;
  hud::detail::GlyphIndex index_{};
};

}  // namespace zef::core::select
