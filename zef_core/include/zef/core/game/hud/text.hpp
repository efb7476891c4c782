// HUD text: text requests, the measuring rule, glyph quads, the glowing
// text, and the game's text definitions (entries of lines in the text
// resource) with their widths, heights, drawing and argument substitution.
//
// Text is handled byte by byte: a byte is looked up as a glyph code. Missing
// fonts, entries or lines make a text invisible or a measure 0; nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zef/core/game/hud/hud.hpp"

namespace zef::core::hud {

using Fonts = std::vector<std::optional<HudFont>>;

// Width of a text in a font with advance factor `k`: per byte the first
// glyph of that code (width 0 counts as none), else the space width for a
// space, else 0; each advance truncated.
std::int32_t text_width(const Fonts& fonts, std::uint32_t font, float k, std::string_view text);

// A text request; a negative x centres the text on -x. None when y, taken
// as unsigned, is 384 or more.
std::optional<TextItem> make_text(const Fonts& fonts, float scale, float advance_scale,
                                  std::int32_t x, std::int32_t y, std::uint32_t font,
                                  HudColour colour, float depth, std::uint32_t flags,
                                  std::string text);

// Appends a request: advance factor from `spacing` (spacing x scale above 0,
// -spacing below, 1.0 at 0); y with bit 0x1000 centres the line vertically.
void add_text(HudState& hud, float scale, float spacing, std::int32_t x, std::int32_t y,
              std::int32_t font, std::uint32_t rgb, std::string text);
// Appends a request with advance factor `scale` and font `font & 0xFF`.
void push_text(HudState& hud, float scale, std::int32_t x, std::int32_t y, std::int32_t font,
               std::uint32_t rgb, std::string text);

// The glyph quads of one request.
std::vector<HudItem> text_quads(const HudState& hud, const TextItem& request);
// The same, appended to `quads`.
void append_text_quads(const HudState& hud, const TextItem& request, std::vector<HudItem>& quads);

// The colour of glow_text's glow pass: its alpha pulses with `pulse` (period 85).
HudColour glow_colour(std::uint32_t pulse);

// The text in font 6 twice: a glow pass of "FONT32_GLOW" glyphs whose alpha
// pulses with `pulse` (period 85), then the plain pass.
std::vector<HudItem> glow_text(const HudState& hud, float scale, std::int32_t x, std::int32_t y,
                               std::string_view text, std::uint32_t pulse);

// glow_text for each newline piece, one font-6 height apart; a negative y
// centres the block on -y.
std::vector<HudItem> glow_text_block(const HudState& hud, float scale, std::int32_t x,
                                     std::int32_t y, std::string_view text, std::uint32_t pulse);

// The texts one under another, each centred on x = 256, the column centred
// on y; rows are `gap` apart.
std::vector<HudItem> text_column(const HudState& hud, float scale, std::int32_t y,
                                 std::uint32_t font, std::uint32_t rgb,
                                 std::span<const std::string> texts, std::int32_t gap);

// Shows as much of a centred message as `budget` allows (one call per
// frame with a growing budget): each character spends from it, tabs and
// carriage returns (which clear the page) pause. Appends each shown line
// with its shadow; true once every character was taken.
bool typewriter_text(HudState& hud, float scale, std::string_view text, std::uint32_t font,
                     std::int32_t budget, std::int32_t y);

// A number or a text put into a line's placeholders.
using TextArg = std::variant<std::int32_t, std::string>;

// "%d" takes the next argument (a number in decimal, a text as is), "%s"
// the next text (a number gives nothing), "%%" is "%".
std::string format_text(std::string_view text, std::span<const TextArg> args);

// Line `line` of text entry `entry`.
std::optional<std::string> text_line(const HudState& hud, std::int32_t entry, std::int32_t line);
// The lines of an entry (empty when it does not exist).
std::vector<std::string> entry_lines(const HudState& hud, std::int32_t entry);
// Width of a line (its widest newline piece), or of the widest line for line < 0.
std::int32_t entry_width(const HudState& hud, float scale, std::int32_t entry, std::int32_t line);
// Height of a line (one row per newline piece, at most 16) or of all lines for
// line < 0, each row the line height plus `gap`.
std::int32_t entry_height(const HudState& hud, float scale, std::int32_t entry, std::int32_t line,
                          std::int32_t gap);

// Every line of an entry one under another; y with bit 0x1000 centres the block.
void draw_entry(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t gap, std::uint32_t rgb,
                std::int32_t entry);
// The same for the first 16 lines, with the arguments put in across lines.
void draw_entry_args(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t gap,
                     std::uint32_t rgb, std::int32_t entry, std::span<const TextArg> args);
// One line with its arguments, cut at newlines; `font` is used when it and
// the entry's own font are below 10, else the entry's font.
void draw_line_args(HudState& hud, std::int32_t x, std::int32_t y, std::int32_t font,
                    std::uint32_t rgb, std::int32_t entry, std::int32_t line,
                    std::span<const TextArg> args);

// The glyph quads of one line of an entry at `scale` times the entry's
// scale, cut at newlines, rows the line height plus `gap` apart; the font
// is chosen as draw_line_args does.
std::vector<HudItem> layout_line(const HudState& hud, std::int32_t x, std::int32_t y,
                                 std::int32_t font, std::uint32_t rgb, std::int32_t entry,
                                 std::int32_t line, std::int32_t gap, float scale);
// The quads of the first `limit` bytes of the line's first piece (placed as
// the whole piece would be).
std::vector<HudItem> layout_line_limited(const HudState& hud, std::int32_t x, std::int32_t y,
                                         std::int32_t font, std::uint32_t rgb, std::int32_t entry,
                                         std::int32_t line, float scale, std::size_t limit);

}  // namespace zef::core::hud
