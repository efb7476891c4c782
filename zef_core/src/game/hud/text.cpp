// Text requests, glyph layout and the text definitions.

#include "zef/core/game/hud/text.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text_detail.hpp"
#include "zef/base/numeric.hpp"
#include "zef/core/game/hud/sprites.hpp"

namespace zef::core::hud {

namespace {

// Turns plain text and entries of the text ROM into positioned requests, and requests into
// textured glyph quads. make_text settles the position and may refuse a request; the result is
// either queued in hud.texts or laid out at once by append_text_quads. The entry functions first
// resolve the definition through def_of, then place its lines or newline-separated pieces one
// under another by the font's scaled height. Measuring and layout both truncate the advance of
// each glyph, so that a centred text is measured in the same steps as it is drawn.
constexpr std::int32_t kCentreBit = 0x1000;
constexpr std::size_t kMaxPieces = 16;
constexpr std::uint32_t kOwnFontLimit = 10;  // fonts a caller may choose over an entry's
constexpr std::int32_t kGlowFont = 6;
constexpr HudColour kPlain{0x80, 0x80, 0x80, 0x80};
// A glyph quad before its place, size, texture and first colour are set.
const HudItem kGlyphItem = [] {
  HudItem item;
  item.colours = {kPlain, kPlain, kPlain, kPlain};
  return item;
}();

using detail::font_at;
using detail::pieces_of;
using detail::trunc;

float advance_factor(float scale, float spacing) {
  // Positive spacing grows with the scale, negative spacing is a fixed factor, and zero leaves the
  // font's own advance. At scale 0.5 a spacing of 2 gives 1.0, -0.75 gives 0.75 and 0 gives 1.0.
  if (spacing > 0.0F) return spacing * scale;
  if (spacing < 0.0F) return -spacing;
  return 1.0F;
}

// A pixel position as a fraction of a page side (a side of 0 counts as 1).
// Sides that are powers of two multiply by their exact reciprocal, which
// gives the quotient's very bits.
class PageScale {
 public:
  // A side of 0 has no single bit set, so its reciprocal stays 0 and of() divides by 1. For a side
  // of 256 the reciprocal is 0.00390625, and pixel 64 becomes 0.25.
  explicit PageScale(std::uint16_t side)
      : side_(side == 0 ? 1.0F : static_cast<float>(side)),
        reciprocal_(std::has_single_bit(side) ? 1.0F / side_ : 0.0F) {}
  float of(std::int32_t pixels) const {
    const auto p = static_cast<float>(pixels);
    return reciprocal_ != 0.0F ? p * reciprocal_ : p / side_;
  }

 private:
  // Must stay declared before reciprocal_: members are initialised in this order, and the
  // reciprocal is worked out from side_.
  float side_;
  float reciprocal_;
};

// One text definition with what the operations need of it.
struct Def {
  // Points into hud.text, so a Def must not be kept after the text ROM is replaced.
  const formats::TextDef* def = nullptr;
  // Position in the font_desc table, not the ROM's own font index; 0 when there are no tables or
  // the name isn't listed.
  std::uint32_t font = 0;
  float scale = 0.0F;
  float spacing = 0.0F;
};

float float_at(const formats::TextDef& def, std::size_t at) {
  // The four bytes are copied because raw storage need not be aligned for a float. They are taken
  // in the host's byte order, and at + 4 must lie within extra_bytes.
  std::array<std::uint8_t, 4> raw{};
  std::memcpy(raw.data(), def.extra_bytes.data() + at, 4);
  return std::bit_cast<float>(raw);
}

std::optional<Def> def_of(const HudState& hud, std::int32_t entry) {
  // The negative test has to come before the cast to an unsigned size below.
  if (entry < 0 || !hud.text) return std::nullopt;
  const formats::TextRom& rom = *hud.text;
  if (static_cast<std::size_t>(entry) >= rom.definitions.size()) return std::nullopt;
  const formats::TextDef& def = rom.definitions[static_cast<std::size_t>(entry)];
  // Checked here because the font's name is looked up with this index further down.
  if (def.font_index >= rom.fonts.size()) return std::nullopt;
  Def d{.def = &def, .scale = float_at(def, 0), .spacing = float_at(def, 4)};
  if (hud.tables) {
    const std::vector<std::string>& names = hud.tables->font_desc;
    // The two font lists are matched by name, as their order may differ: a ROM font whose name
    // stands second in font_desc gets font 1.
    const auto it = std::ranges::find(names, rom.fonts[def.font_index]);
    if (it != names.end()) d.font = static_cast<std::uint32_t>(it - names.begin());
  }
  return d;
}

std::int32_t font_height(const HudState& hud, std::uint32_t font) {
  return detail::font_height(hud.fonts, font);
}

std::int32_t line_height(const HudState& hud, std::uint32_t font, float scale) {
  // Rounds towards zero: a height of 15 at scale 0.5 gives 7.
  return trunc(static_cast<float>(font_height(hud, font)) * scale);
}

// Only the font of `d` is used here; `k` must already hold the caller's scale times the
// definition's.
std::int32_t piece_width(const HudState& hud, const Def& d, float k, std::string_view line) {
  std::int32_t widest = 0;
  const std::vector<std::string> pieces = pieces_of(line);
  for (std::size_t i = 0; i < pieces.size() && i < kMaxPieces; ++i) {
    widest = std::max(widest, text_width(hud.fonts, d.font, k, pieces[i]));
  }
  return widest;
}

std::int32_t rows_of(std::string_view line) {
  // Capped at 15 newlines, hence 16 rows, to agree with kMaxPieces. A newline at the end counts as
  // one more row, just as pieces_of gives a last empty piece.
  const auto newlines = std::ranges::count(line, '\n');
  return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(newlines, 15)) + 1;
}

}  // namespace

std::int32_t text_width(const Fonts& fonts, std::uint32_t font, float k, std::string_view text) {
  const HudFont* f = font_at(fonts, font);
  if (f == nullptr) return 0;
  // Each advance is truncated before it is added, so two glyphs of width 5 at k = 0.5 measure 2 +
  // 2 = 4 and not 5. A space without a drawable glyph takes the font's space width; other bytes
  // without one add nothing. A missing font measures 0.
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
  // A negative x asks for centring on -x: with x = -256 and a width of 101 the text starts at 256
  // - 50 = 206. The measuring must happen before `text` is moved into the request below.
  if (x < 0) x = wrapping_sub(wrapping_neg(x), text_width(fonts, font, advance_scale, text) >> 1);
  // The cast turns a negative y into a huge number, so one comparison refuses both y < 0 and y >=
  // 384.
  if (static_cast<std::uint32_t>(y) >= 384) return std::nullopt;
  return detail::request_at(std::move(text), font, x, y, colour, scale, advance_scale, depth,
                            flags);
}

void add_text(HudState& hud, float scale, float spacing, std::int32_t x, std::int32_t y,
              std::int32_t font, std::uint32_t rgb, std::string text) {
  // A negative font becomes a huge index, which font_at refuses; the text then measures 0 and
  // yields no quads.
  const auto f = static_cast<std::uint32_t>(font);
  // Bit 0x1000 asks for vertical centring: 0x1000 + 100 with a line height of 20 gives 90.
  // Negative values are kept out because they can have that bit set by their sign alone; make_text
  // refuses them afterwards.
  if (y > 0 && (y & kCentreBit) != 0) y = (y & ~kCentreBit) - line_height(hud, f, scale) / 2;
  std::optional<TextItem> item =
      make_text(hud.fonts, scale, advance_factor(scale, spacing), x, y, f, console_colour(rgb),
                hud.text_depth, 0, std::move(text));
  if (item) hud.texts.push_back(std::move(*item));
}

void push_text(HudState& hud, float scale, std::int32_t x, std::int32_t y, std::int32_t font,
               std::uint32_t rgb, std::string text) {
  // Unlike add_text, the advance follows the scale directly, only the low byte of the font counts
  // (0x105 is font 5), and a y with the centring bit is refused as out of range.
  std::optional<TextItem> item =
      make_text(hud.fonts, scale, scale, x, y, static_cast<std::uint32_t>(font) & 0xFF,
                console_colour(rgb), hud.text_depth, 0, std::move(text));
  if (item) hud.texts.push_back(std::move(*item));
}

std::vector<HudItem> text_quads(const HudState& hud, const TextItem& request) {
  std::vector<HudItem> quads;
  append_text_quads(hud, request, quads);
  return quads;
}

void append_text_quads(const HudState& hud, const TextItem& request, std::vector<HudItem>& quads) {
  // The glyph index is rebuilt on each call; the overload in detail takes a ready one, which pays
  // off for many texts in one font.
  const HudFont* font = font_at(hud.fonts, request.font);
  if (font != nullptr) detail::append_text_quads(hud, request, detail::glyph_index(*font), quads);
}

detail::GlyphIndex detail::glyph_index(const HudFont& font) {
  GlyphIndex index;
  index.glyph.fill(kNoGlyph);
  index.group.fill(0);
  for (std::size_t k = 0; k < font.glyphs.size(); ++k) {
    const Glyph& g = font.glyphs[k];
    // The first drawable glyph of a code wins, so later duplicates have no effect. Codes above 255
    // can't be reached from a byte and are passed over.
    if (g.width != 0 && g.code < index.glyph.size() && index.glyph[g.code] == kNoGlyph) {
      index.glyph[g.code] = static_cast<std::int32_t>(k);
      // Avoids a division by zero. With 32 glyphs per frame the glyph at position 70 lies in group
      // 2.
      if (font.glyphs_per_frame > 0) {
        index.group[g.code] = k / static_cast<std::size_t>(font.glyphs_per_frame);
      }
    }
  }
  return index;
}

void detail::append_text_quads(const HudState& hud, const TextItem& request,
                               const GlyphIndex& index, std::vector<HudItem>& quads) {
  // `index` must have been built from this same font, because its positions are used below without
  // another range test.
  const HudFont* font = font_at(hud.fonts, request.font);
  // Also guards the lookups that follow: the image number is tested before hud.images is indexed,
  // and the frame number right after.
  if (font == nullptr || font->sprite.valid == 0 || font->glyphs_per_frame <= 0 ||
      font->sprite.image >= hud.images.size()) {
    return;
  }
  const HudImage& image = hud.images[font->sprite.image];
  if (font->sprite.frame >= image.frames.size()) return;
  const HudFrame& base = image.frames[font->sprite.frame];
  // The page size of the font's first frame serves all glyphs of the request, including those on
  // later frames or on a replacement sprite.
  const PageScale page_w(base.page_width);
  const PageScale page_h(base.page_height);
  const bool glow = (request.flags & kHudGlow) != 0;
  std::int32_t pen = request.x;
  for (const char c : request.text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A byte with no drawable glyph produces no quad; only a space moves the pen.
    if (index.glyph[byte] == detail::kNoGlyph) {
      if (byte == ' ') {
        pen =
            wrapping_add(pen, trunc(static_cast<float>(font->space_width) * request.advance_scale));
      }
      continue;
    }
    const Glyph* glyph = &font->glyphs[static_cast<std::size_t>(index.glyph[byte])];
    SpriteRef sprite{.valid = 1, .image = font->sprite.image, .frame = 0};
    // A replacement sprite gives one fixed image and frame, so the glyph's group is not added. The
    // texture coordinates still come from the font and must fit that sheet.
    if (request.glyph_sprite) {
      sprite.image = request.glyph_sprite->image;
      sprite.frame = request.glyph_sprite->frame;
    } else {
      const std::size_t frame = font->sprite.frame + index.group[byte];
      // Compared at full size, before the cast to 16 bits could wrap the number round to a valid
      // frame.
      if (frame >= image.frames.size()) continue;
      sprite.frame = static_cast<std::uint16_t>(frame);
    }
    // Copied from a finished item: building one in place would clear it first.
    HudItem& q = quads.emplace_back(kGlyphItem);
    q.flags = request.flags;
    q.x = static_cast<float>(pen);
    q.y = static_cast<float>(request.y);
    q.width = static_cast<float>(glyph->width) * request.scale_x;
    q.height = static_cast<float>(font->height) * request.scale_y;
    // Widens the quad by 4 and moves it left by 2, with the same proportion vertically, so its
    // centre stays put. The texture coordinates are not widened, so the glyph is stretched over
    // the larger area.
    if (glow) {
      q.x -= 2.0F;
      q.y -= 1.9821429F;
      q.width += 4.0F;
      q.height += 3.9642859F;
    }
    q.u0 = page_w.of(glyph->u);
    q.u1 = page_w.of(glyph->u + glyph->width);
    q.v0 = page_h.of(glyph->v);
    q.v1 = page_h.of(glyph->v + font->height);
    // Just the first colour comes from the request; the other three keep the plain value of
    // kGlyphItem.
    q.colours[0] = request.colour;
    q.depth = request.depth;
    q.sprite = sprite;
    // The pen uses advance_scale and not scale_x, which lets spacing change without changing the
    // glyph's size.
    pen = wrapping_add(pen, trunc(static_cast<float>(glyph->width) * request.advance_scale));
  }
}

HudColour glow_colour(std::uint32_t pulse) {
  // The pulse repeats every 85 steps. The alpha climbs from 0x41 at q = 0 to its peak at q = 40,
  // falls back by q = 80 and rests for the last four steps. At the peak (40 * 255 + 39) / 160 =
  // 63, giving 65 + 63 = 128.
  const std::uint32_t q = pulse % 85;
  HudColour glow{0x42, 0x01, 0x76, 0x41};
  if (q < 81) {
    const std::uint32_t tri = q < 41 ? q : 80 - q;
    glow[3] = static_cast<std::uint8_t>(glow[3] + ((tri * 255 + 39) & 0xFFFF) / 160);
  }
  return glow;
}

std::vector<HudItem> glow_text(const HudState& hud, float scale, std::int32_t x, std::int32_t y,
                               std::string_view text, std::uint32_t pulse) {
  const HudColour glow = glow_colour(pulse);
  std::vector<HudItem> quads;
  // Two passes over the same position: the glow quads come first in the result, then the plain
  // text. Each pass needs its own copy of the text, since make_text takes it over.
  if (std::optional<TextItem> pass = make_text(hud.fonts, scale, scale, x, y, kGlowFont, glow,
                                               0.25F, kHudGlow, std::string(text))) {
    const SpriteRef sheet = find_sprite(hud, "FONT32_GLOW");
    // Without the glow sheet this pass falls back to the font's own image, still tinted and
    // enlarged.
    if (sheet.valid != 0) pass->glyph_sprite = sheet;
    append_text_quads(hud, *pass, quads);
  }
  if (std::optional<TextItem> pass = make_text(hud.fonts, scale, scale, x, y, kGlowFont, kPlain,
                                               0.25F, 0, std::string(text))) {
    append_text_quads(hud, *pass, quads);
  }
  return quads;
}

std::string format_text(std::string_view text, std::span<const TextArg> args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign at the very end has no letter after it and is copied as it stands.
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char kind = text[i + 1];
    if (kind == '%') {
      out += '%';
    } else if (kind == 'd' || kind == 's') {
      // A placeholder with no argument left writes nothing. Otherwise it uses up one argument
      // whatever its type: a string is written for both %d and %s, a number only for %d. So
      // "%d/%d" with the single argument 3 gives "3/".
      if (next < args.size()) {
        const TextArg& arg = args[next++];
        if (const std::string* s = std::get_if<std::string>(&arg)) {
          out += *s;
        } else if (kind == 'd') {
          out += std::to_string(std::get<std::int32_t>(arg));
        }
      }
    } else {
      // An unknown letter is kept with its percent sign, so "%x" comes out unchanged.
      out += '%';
      out += kind;
    }
    // Skips the letter after the percent sign, on top of the loop's own step.
    ++i;
  }
  return out;
}

std::optional<std::string> text_line(const HudState& hud, std::int32_t entry, std::int32_t line) {
  // The definition's font is not checked here, unlike in def_of, so a line can be found for an
  // entry that def_of refuses. Callers that need both test both.
  if (line < 0 || entry < 0 || !hud.text) return std::nullopt;
  const auto& defs = hud.text->definitions;
  if (static_cast<std::size_t>(entry) >= defs.size()) return std::nullopt;
  const auto& lines = defs[static_cast<std::size_t>(entry)].lines;
  if (static_cast<std::size_t>(line) >= lines.size()) return std::nullopt;
  return lines[static_cast<std::size_t>(line)];
}

std::vector<std::string> entry_lines(const HudState& hud, std::int32_t entry) {
  const std::optional<Def> d = def_of(hud, entry);
  // The lines are copied out as stored, with any newline bytes still in them.
  return d ? d->def->lines : std::vector<std::string>{};
}

std::int32_t entry_width(const HudState& hud, float scale, std::int32_t entry, std::int32_t line) {
  const std::optional<Def> d = def_of(hud, entry);
  if (!d) return 0;
  const float k = scale * d->scale;
  const std::vector<std::string>& lines = d->def->lines;
  // A negative line asks for the widest of all lines, while one past the end measures 0.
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
  // Truncated once per row height and then multiplied, so the rounding is the same for each row.
  const std::int32_t h = trunc(static_cast<float>(font_height(hud, d->font)) * scale * d->scale);
  const std::vector<std::string>& lines = d->def->lines;
  if (line >= 0) {
    if (static_cast<std::size_t>(line) >= lines.size()) return 0;
    // Each row carries its gap, the last one too: two rows with h = 20 and a gap of 4 give 48.
    // block_top, by contrast, leaves out the gap after the last row.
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
  // Half the block's height is taken off, with gaps only between rows: n = 3, h = 20 and gap = 4
  // make 68, so 0x1000 + 200 starts at 166. The bit is removed, which keeps add_text from centring
  // each row again.
  return (y & ~kCentreBit) - (h + (gap + h) * (n - 1)) / 2;
}

}  // namespace

void draw_entry(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t gap, std::uint32_t rgb,
                std::int32_t entry) {
  const std::optional<Def> d = def_of(hud, entry);
  if (!d) return;
  const std::int32_t h = line_height(hud, d->font, d->scale);
  // Copied, so the loop does not walk through a list inside `hud` while add_text changes `hud`.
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
  // The lines are joined before formatting so that the arguments run on from line to line: a
  // placeholder in the second line takes the argument after those used by the first.
  for (std::size_t i = 0; i < t; ++i) joined += d->def->lines[i] + '\n';
  const std::vector<std::string> pieces = pieces_of(format_text(joined, args));
  // The joined text ends in a newline, so two lines split into three pieces, the last one empty;
  // the limit `t` drops it. A newline inside an argument adds a piece and pushes later ones
  // towards that limit.
  for (std::size_t i = 0; i < t && i < pieces.size(); ++i) {
    add_text(hud, d->scale, d->spacing, x, y, static_cast<std::int32_t>(d->font), rgb, pieces[i]);
    y += h + gap;
  }
}

namespace {

// `font` when it and the entry's own font are below 10, else the entry's font.
std::uint32_t chosen_font(std::int32_t font, const Def& d) {
  // A negative font turns into a huge number and so selects the entry's own font.
  return static_cast<std::uint32_t>(font) < kOwnFontLimit && d.font < kOwnFontLimit
             ? static_cast<std::uint32_t>(font)
             : d.font;
}

// The requests of a line's pieces (at most `limit`), one under another.
std::vector<TextItem> line_requests(const HudState& hud, std::int32_t x, std::int32_t y,
                                    std::int32_t font, std::uint32_t rgb, std::int32_t entry,
                                    std::int32_t line, std::int32_t gap, float scale,
                                    std::size_t limit) {
  std::vector<TextItem> requests;
  const std::optional<Def> d = def_of(hud, entry);
  const std::optional<std::string> text = text_line(hud, entry, line);
  if (!d || !text) return requests;
  const std::uint32_t chosen = chosen_font(font, *d);
  const float s = scale * d->scale;
  const float advance = advance_factor(s, d->spacing);
  // Works from the combined scale, so positive spacing follows the caller's scale too.
  const std::int32_t step = wrapping_add(line_height(hud, chosen, s), gap);
  const std::vector<std::string> pieces = pieces_of(*text);
  for (std::size_t i = 0; i < pieces.size() && i < limit; ++i) {
    if (std::optional<TextItem> request =
            make_text(hud.fonts, s, advance, x, y, chosen, console_colour(rgb), hud.text_depth, 0,
                      pieces[i])) {
      requests.push_back(std::move(*request));
    }
    // Moves on even when a piece was refused, so the others keep their rows: with y = -10 and a
    // step of 20 the first is dropped and the second stands at 10.
    y = wrapping_add(y, step);
  }
  return requests;
}

}  // namespace

void draw_line_args(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t font,
                    std::uint32_t rgb, std::int32_t entry, std::int32_t line,
                    std::span<const TextArg> args) {
  const std::optional<Def> d = def_of(hud, entry);
  const std::optional<std::string> text = text_line(hud, entry, line);
  if (!d || !text) return;
  const std::uint32_t chosen = chosen_font(font, *d);
  const std::vector<std::string> pieces = pieces_of(format_text(*text, args));
  // Rows follow each other by the bare line height, at the definition's own scale.
  const std::int32_t step = line_height(hud, chosen, d->scale);
  for (std::size_t i = 0; i < pieces.size() && i < kMaxPieces; ++i) {
    add_text(hud, d->scale, d->spacing, x, y, static_cast<std::int32_t>(chosen), rgb, pieces[i]);
    y += step;
  }
}

std::vector<HudItem> layout_line(const HudState& hud, std::int32_t x, std::int32_t y,
                                 std::int32_t font, std::uint32_t rgb, std::int32_t entry,
                                 std::int32_t line, std::int32_t gap, float scale) {
  std::vector<HudItem> quads;
  // The requests are laid out at once and returned as quads; nothing is queued in hud.texts.
  for (const TextItem& request :
       line_requests(hud, x, y, font, rgb, entry, line, gap, scale, kMaxPieces)) {
    append_text_quads(hud, request, quads);
  }
  return quads;
}

std::vector<HudItem> layout_line_limited(const HudState& hud, std::int32_t x, std::int32_t y,
                                         std::int32_t font, std::uint32_t rgb, std::int32_t entry,
                                         std::int32_t line, float scale, std::size_t limit) {
  // Only the first piece is requested, so text after a newline is not shown.
  std::vector<TextItem> requests = line_requests(hud, x, y, font, rgb, entry, line, 0, scale, 1);
  if (requests.empty()) return {};
  TextItem& first = requests.front();
  // Cut after the request was made, so a centred text keeps the start worked out from its full
  // width, and raising `limit` adds letters without shifting the earlier ones. The limit counts
  // bytes.
  if (first.text.size() > limit) first.text.resize(limit);
  return text_quads(hud, first);
}

}  // namespace zef::core::hud
