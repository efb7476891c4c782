// Text requests, glyph layout and the text definitions.

#include "zef/core/game/hud/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::hud {

namespace {

constexpr std::int32_t kCentreBit = 0x1000;
constexpr std::size_t kMaxPieces = 16;
constexpr std::int32_t kGlowFont = 6;
constexpr HudColour kPlain{0x80, 0x80, 0x80, 0x80};

std::int32_t trunc(float v) {
  return saturating_cast<std::int32_t>(v);
}

const HudFont* font_at(const Fonts& fonts, std::uint32_t font) {
  if (font >= fonts.size() || !fonts[font]) return nullptr;
  return &*fonts[font];
}

// Splits at newline bytes; a text ending in a newline gives a last empty piece.
std::vector<std::string> pieces_of(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    pieces.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return pieces;
    start = nl + 1;
  }
}

float advance_factor(float scale, float spacing) {
  if (spacing > 0.0F) return spacing * scale;
  if (spacing < 0.0F) return -spacing;
  return 1.0F;
}

// One text definition with what the operations need of it.
struct Def {
  const formats::TextDef* def = nullptr;
  std::uint32_t font = 0;
  float scale = 0.0F;
  float spacing = 0.0F;
};

float float_at(const formats::TextDef& def, std::size_t at) {
  std::array<std::uint8_t, 4> raw{};
  std::memcpy(raw.data(), def.extra_bytes.data() + at, 4);
  return std::bit_cast<float>(raw);
}

std::optional<Def> def_of(const HudState& hud, std::int32_t entry) {
  if (entry < 0 || !hud.text) return std::nullopt;
  const formats::TextRom& rom = *hud.text;
  if (static_cast<std::size_t>(entry) >= rom.definitions.size()) return std::nullopt;
  const formats::TextDef& def = rom.definitions[static_cast<std::size_t>(entry)];
  if (def.font_index >= rom.fonts.size()) return std::nullopt;
  Def d{.def = &def, .scale = float_at(def, 0), .spacing = float_at(def, 4)};
  if (hud.tables) {
    const std::vector<std::string>& names = hud.tables->font_desc;
    const auto it = std::ranges::find(names, rom.fonts[def.font_index]);
    if (it != names.end()) d.font = static_cast<std::uint32_t>(it - names.begin());
  }
  return d;
}

std::int32_t font_height(const HudState& hud, std::uint32_t font) {
  const HudFont* f = font_at(hud.fonts, font);
  return f == nullptr ? 0 : f->height;
}

std::int32_t line_height(const HudState& hud, std::uint32_t font, float scale) {
  return trunc(static_cast<float>(font_height(hud, font)) * scale);
}

std::int32_t piece_width(const HudState& hud, const Def& d, float k, std::string_view line) {
  std::int32_t widest = 0;
  const std::vector<std::string> pieces = pieces_of(line);
  for (std::size_t i = 0; i < pieces.size() && i < kMaxPieces; ++i) {
    widest = std::max(widest, text_width(hud.fonts, d.font, k, pieces[i]));
  }
  return widest;
}

std::int32_t rows_of(std::string_view line) {
  const auto newlines = std::ranges::count(line, '\n');
  return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(newlines, 15)) + 1;
}

}  // namespace

std::int32_t text_width(const Fonts& fonts, std::uint32_t font, float k, std::string_view text) {
  const HudFont* f = font_at(fonts, font);
  if (f == nullptr) return 0;
  std::int32_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const auto glyph =
        std::ranges::find_if(f->glyphs, [byte](const Glyph& g) { return g.code == byte; });
    std::int32_t advance = 0;
    if (glyph != f->glyphs.end() && glyph->width != 0) {
      advance = trunc(static_cast<float>(glyph->width) * k);
    } else if (byte == ' ') {
      advance = trunc(static_cast<float>(f->space_width) * k);
    }
    width = wrapping_add(width, advance);
  }
  return width;
}

std::optional<TextItem> make_text(const Fonts& fonts, float scale, float advance_scale,
                                  std::int32_t x, std::int32_t y, std::uint32_t font,
                                  HudColour colour, float depth, std::uint32_t flags,
                                  std::string text) {
  if (x < 0) x = wrapping_sub(wrapping_neg(x), text_width(fonts, font, advance_scale, text) >> 1);
  if (static_cast<std::uint32_t>(y) >= 384) return std::nullopt;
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

void add_text(HudState& hud, float scale, float spacing, std::int32_t x, std::int32_t y,
              std::int32_t font, std::uint32_t rgb, std::string text) {
  const auto f = static_cast<std::uint32_t>(font);
  if (y > 0 && (y & kCentreBit) != 0) y = (y & ~kCentreBit) - line_height(hud, f, scale) / 2;
  std::optional<TextItem> item =
      make_text(hud.fonts, scale, advance_factor(scale, spacing), x, y, f, console_colour(rgb),
                hud.text_depth, 0, std::move(text));
  if (item) hud.texts.push_back(std::move(*item));
}

void push_text(HudState& hud, float scale, std::int32_t x, std::int32_t y, std::int32_t font,
               std::uint32_t rgb, std::string text) {
  std::optional<TextItem> item =
      make_text(hud.fonts, scale, scale, x, y, static_cast<std::uint32_t>(font) & 0xFF,
                console_colour(rgb), hud.text_depth, 0, std::move(text));
  if (item) hud.texts.push_back(std::move(*item));
}

std::vector<HudItem> text_quads(const HudState& hud, const TextItem& request) {
  std::vector<HudItem> quads;
  const HudFont* font = font_at(hud.fonts, request.font);
  if (font == nullptr || font->sprite.valid == 0 || font->glyphs_per_frame <= 0 ||
      font->sprite.image >= hud.images.size()) {
    return quads;
  }
  const HudImage& image = hud.images[font->sprite.image];
  if (font->sprite.frame >= image.frames.size()) return quads;
  const HudFrame& base = image.frames[font->sprite.frame];
  const float page_w = base.page_width == 0 ? 1.0F : static_cast<float>(base.page_width);
  const float page_h = base.page_height == 0 ? 1.0F : static_cast<float>(base.page_height);
  const bool glow = (request.flags & kHudGlow) != 0;
  std::int32_t pen = request.x;
  for (const char c : request.text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const auto glyph = std::ranges::find_if(
        font->glyphs, [byte](const Glyph& g) { return g.code == byte && g.width != 0; });
    if (glyph == font->glyphs.end()) {
      if (byte == ' ') {
        pen =
            wrapping_add(pen, trunc(static_cast<float>(font->space_width) * request.advance_scale));
      }
      continue;
    }
    const auto k = static_cast<std::size_t>(glyph - font->glyphs.begin());
    SpriteRef sprite{.valid = 1, .image = font->sprite.image, .frame = 0};
    if (request.glyph_sprite) {
      sprite.image = request.glyph_sprite->image;
      sprite.frame = request.glyph_sprite->frame;
    } else {
      const std::size_t frame =
          font->sprite.frame + k / static_cast<std::size_t>(font->glyphs_per_frame);
      if (frame >= image.frames.size()) continue;
      sprite.frame = static_cast<std::uint16_t>(frame);
    }
    HudItem q;
    q.flags = request.flags;
    q.x = static_cast<float>(pen);
    q.y = static_cast<float>(request.y);
    q.width = static_cast<float>(glyph->width) * request.scale_x;
    q.height = static_cast<float>(font->height) * request.scale_y;
    if (glow) {
      q.x -= 2.0F;
      q.y -= 1.9821429F;
      q.width += 4.0F;
      q.height += 3.9642859F;
    }
    q.u0 = static_cast<float>(glyph->u) / page_w;
    q.u1 = static_cast<float>(glyph->u + glyph->width) / page_w;
    q.v0 = static_cast<float>(glyph->v) / page_h;
    q.v1 = static_cast<float>(glyph->v + font->height) / page_h;
    q.colours = {request.colour, kPlain, kPlain, kPlain};
    q.depth = request.depth;
    q.sprite = sprite;
    quads.push_back(q);
    pen = wrapping_add(pen, trunc(static_cast<float>(glyph->width) * request.advance_scale));
  }
  return quads;
}

std::vector<HudItem> glow_text(const HudState& hud, float scale, std::int32_t x, std::int32_t y,
                               std::string_view text, std::uint32_t pulse) {
  const std::uint32_t q = pulse % 85;
  HudColour glow{0x42, 0x01, 0x76, 0x41};
  if (q < 81) {
    const std::uint32_t tri = q < 41 ? q : 80 - q;
    glow[3] = static_cast<std::uint8_t>(glow[3] + ((tri * 255 + 39) & 0xFFFF) / 160);
  }
  std::vector<HudItem> quads;
  if (std::optional<TextItem> pass = make_text(hud.fonts, scale, scale, x, y, kGlowFont, glow,
                                               0.25F, kHudGlow, std::string(text))) {
    const SpriteRef sheet = find_sprite(hud, "FONT32_GLOW");
    if (sheet.valid != 0) pass->glyph_sprite = sheet;
    quads = text_quads(hud, *pass);
  }
  if (std::optional<TextItem> pass = make_text(hud.fonts, scale, scale, x, y, kGlowFont, kPlain,
                                               0.25F, 0, std::string(text))) {
    std::vector<HudItem> plain = text_quads(hud, *pass);
    quads.insert(quads.end(), plain.begin(), plain.end());
  }
  return quads;
}

std::string format_text(std::string_view text, std::span<const TextArg> args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char kind = text[i + 1];
    if (kind == '%') {
      out += '%';
    } else if (kind == 'd' || kind == 's') {
      if (next < args.size()) {
        const TextArg& arg = args[next++];
        if (const std::string* s = std::get_if<std::string>(&arg)) {
          out += *s;
        } else if (kind == 'd') {
          out += std::to_string(std::get<std::int32_t>(arg));
        }
      }
    } else {
      out += '%';
      out += kind;
    }
    ++i;
  }
  return out;
}

std::optional<std::string> text_line(const HudState& hud, std::int32_t entry, std::int32_t line) {
  if (line < 0 || entry < 0 || !hud.text) return std::nullopt;
  const auto& defs = hud.text->definitions;
  if (static_cast<std::size_t>(entry) >= defs.size()) return std::nullopt;
  const auto& lines = defs[static_cast<std::size_t>(entry)].lines;
  if (static_cast<std::size_t>(line) >= lines.size()) return std::nullopt;
  return lines[static_cast<std::size_t>(line)];
}

std::vector<std::string> entry_lines(const HudState& hud, std::int32_t entry) {
  const std::optional<Def> d = def_of(hud, entry);
  return d ? d->def->lines : std::vector<std::string>{};
}

std::int32_t entry_width(const HudState& hud, float scale, std::int32_t entry, std::int32_t line) {
  const std::optional<Def> d = def_of(hud, entry);
  if (!d) return 0;
  const float k = scale * d->scale;
  const std::vector<std::string>& lines = d->def->lines;
  if (line >= 0) {
    if (static_cast<std::size_t>(line) >= lines.size()) return 0;
    return piece_width(hud, *d, k, lines[static_cast<std::size_t>(line)]);
  }
  std::int32_t widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, piece_width(hud, *d, k, l));
  return widest;
}

std::int32_t entry_height(const HudState& hud, float scale, std::int32_t entry, std::int32_t line,
                          std::int32_t gap) {
  const std::optional<Def> d = def_of(hud, entry);
  if (!d) return 0;
  const std::int32_t h = trunc(static_cast<float>(font_height(hud, d->font)) * scale * d->scale);
  const std::vector<std::string>& lines = d->def->lines;
  if (line >= 0) {
    if (static_cast<std::size_t>(line) >= lines.size()) return 0;
    return rows_of(lines[static_cast<std::size_t>(line)]) * (h + gap);
  }
  std::int32_t sum = 0;
  for (const std::string& l : lines) sum += rows_of(l) * (h + gap);
  return sum;
}

namespace {

// y of the first row of a block of `n` rows, centred when y has bit 0x1000.
std::int32_t block_top(std::int32_t y, std::int32_t h, std::int32_t gap, std::int32_t n) {
  if ((y & kCentreBit) == 0 || n == 0) return y;
  return (y & ~kCentreBit) - (h + (gap + h) * (n - 1)) / 2;
}

}  // namespace

void draw_entry(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t gap, std::uint32_t rgb,
                std::int32_t entry) {
  const std::optional<Def> d = def_of(hud, entry);
  if (!d) return;
  const std::int32_t h = line_height(hud, d->font, d->scale);
  const std::vector<std::string> lines = d->def->lines;
  y = block_top(y, h, gap, static_cast<std::int32_t>(lines.size()));
  for (const std::string& line : lines) {
    add_text(hud, d->scale, d->spacing, x, y, static_cast<std::int32_t>(d->font), rgb, line);
    y += gap + h;
  }
}

void draw_entry_args(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t gap,
                     std::uint32_t rgb, std::int32_t entry, std::span<const TextArg> args) {
  const std::optional<Def> d = def_of(hud, entry);
  if (!d) return;
  const std::int32_t h = line_height(hud, d->font, d->scale);
  const std::size_t t = std::min(d->def->lines.size(), kMaxPieces);
  y = block_top(y, h, gap, static_cast<std::int32_t>(t));
  std::string joined;
  for (std::size_t i = 0; i < t; ++i) joined += d->def->lines[i] + '\n';
  const std::vector<std::string> pieces = pieces_of(format_text(joined, args));
  for (std::size_t i = 0; i < t && i < pieces.size(); ++i) {
    add_text(hud, d->scale, d->spacing, x, y, static_cast<std::int32_t>(d->font), rgb, pieces[i]);
    y += h + gap;
  }
}

void draw_line_args(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t font,
                    std::uint32_t rgb, std::int32_t entry, std::int32_t line,
                    std::span<const TextArg> args) {
  const std::optional<Def> d = def_of(hud, entry);
  const std::optional<std::string> text = text_line(hud, entry, line);
  if (!d || !text) return;
  const std::uint32_t chosen = static_cast<std::uint32_t>(font) < 10 && d->font < 10
                                   ? static_cast<std::uint32_t>(font)
                                   : d->font;
  const std::vector<std::string> pieces = pieces_of(format_text(*text, args));
  const std::int32_t step = line_height(hud, chosen, d->scale);
  for (std::size_t i = 0; i < pieces.size() && i < kMaxPieces; ++i) {
    add_text(hud, d->scale, d->spacing, x, y, static_cast<std::int32_t>(chosen), rgb, pieces[i]);
    y += step;
  }
}

}  // namespace zef::core::hud
