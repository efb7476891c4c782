// Glowing text blocks, centred text columns and the typewriter message.

#include <utility>

#include "text_detail.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::hud {

namespace {

using detail::trunc;

// Turns strings into positioned text for the HUD. The two block functions return quads to the
// caller and leave the HUD unchanged, while typewriter_text appends requests to hud.texts. The
// typewriter stores no progress: each call replays the message from its start against the budget,
// so a growing budget reveals more of it.
constexpr std::uint32_t kGlowFont = 6;
constexpr std::int32_t kScreenCentre = 256;
constexpr float kColumnDepth = 0.25F;

// Typewriter costs, in budget units.
constexpr float kTabPause = 5.0F;
constexpr float kPagePause = 30.0F;
constexpr float kStopPause = 2.0F;  // after "," and "."
constexpr float kCharacterCost = 1.75F;
constexpr float kTypewriterLine = 32.0F;  // line advance at scale 1
constexpr std::int32_t kShadowOffset = 2;
constexpr HudColour kShadow{0x01, 0x01, 0x01, 0x80};
constexpr HudColour kPlain{0x80, 0x80, 0x80, 0x80};
constexpr std::uint32_t kScreenHeight = 384;

// The length of the UTF-8 character starting at `at`.
std::size_t character_at(std::string_view text, std::size_t at) {
  // Starts at 1, so the caller moves forward even on a stray continuation byte. Bytes of the form
  // 10xxxxxx are added, so C3 A9 counts as one character of two bytes.
  std::size_t n = 1;
  while (at + n < text.size() && (static_cast<std::uint8_t>(text[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

std::vector<HudItem> glow_text_block(const HudState& hud, float scale, std::int32_t x,
                                     std::int32_t y, std::string_view text, std::uint32_t pulse) {
  const std::vector<std::string> pieces = detail::pieces_of(text);
  const std::int32_t h = detail::font_height(hud.fonts, kGlowFont);
  // A negative y asks for vertical centring on its absolute value: y = -200 with three pieces of
  // height 20 starts at 200 - 30 = 170.
  if (y < 0) {
    y = wrapping_sub(wrapping_neg(y),
                     wrapping_mul(h, static_cast<std::int32_t>(pieces.size())) / 2);
  }
  std::vector<HudItem> quads;
  for (const std::string& piece : pieces) {
    std::vector<HudItem> line = glow_text(hud, scale, x, y, piece, pulse);
    quads.insert(quads.end(), line.begin(), line.end());
    y = wrapping_add(y, h);
  }
  return quads;
}

std::vector<HudItem> text_column(const HudState& hud, float scale, std::int32_t y,
                                 std::uint32_t font, std::uint32_t rgb,
                                 std::span<const std::string> texts, std::int32_t gap) {
  std::vector<HudItem> quads;
  if (texts.empty()) return quads;
  const std::int32_t h = trunc(static_cast<float>(detail::font_height(hud.fonts, font)) * scale);
  const std::int32_t step = wrapping_add(gap, h);
  const auto rows = static_cast<std::int32_t>(texts.size());
  // Centres the column on y. With h = 20, a gap of 4 and three rows, the total is 20 + 2 * 24 =
  // 68, so y = 200 starts at 166.
  y = wrapping_sub(y, wrapping_add(h, wrapping_mul(step, rows - 1)) / 2);
  for (const std::string& text : texts) {
    if (std::optional<TextItem> request =
            make_text(hud.fonts, scale, scale, -kScreenCentre, y, font, console_colour(rgb),
                      kColumnDepth, 0, text)) {
      append_text_quads(hud, *request, quads);
    }
    // Advances even when make_text yields nothing, so such a row keeps its space.
    y = wrapping_add(y, step);
  }
  return quads;
}

// Returns true once the replay has reached the end of the text. The character that uses up the
// budget is still shown: "Hi." with budget 3 goes to 1.25 and then -0.5, showing "Hi" and
// returning false, while budget 5 shows all three and returns true.
bool typewriter_text(HudState& hud, float scale, std::string_view text, std::uint32_t font,
                     std::int32_t budget, std::int32_t y0) {
  if (budget <= 0 || text.empty()) return text.empty();
  float t = static_cast<float>(budget);
  float y = static_cast<float>(y0);
  std::vector<std::pair<std::string, float>> lines;
  std::string current;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = character_at(text, at);
    const std::string_view c = text.substr(at, n);
    at += n;
    if (c == "\t") {
      t -= kTabPause;
    } else if (c == "\n") {
      // A blank line stores nothing but still moves y down.
      if (!current.empty()) lines.emplace_back(std::move(current), y);
      // Gives the moved-from string a known empty state before it is reused.
      current.clear();
      y += kTypewriterLine * scale;
    } else if (c == "\r") {
      t -= kPagePause;
      // The old page stays up until its pause is fully paid; only then is it cleared, and a line
      // feed right after the carriage return is swallowed.
      if (t >= 0.0F) {
        lines.clear();
        current.clear();
        if (at < text.size() && text[at] == '\n') ++at;
      }
    } else {
      current += c;
      if (c == "," || c == ".") t -= kStopPause;
      t -= kCharacterCost;
    }
    if (t <= 0.0F) break;
  }
  const bool whole = at >= text.size();
  if (!current.empty()) lines.emplace_back(std::move(current), y);

  for (auto& [line, height] : lines) {
    const std::int32_t half = text_width(hud.fonts, font, scale, line) >> 1;
    const std::int32_t top = trunc(height);
    const auto push = [&](std::int32_t x, std::int32_t line_y, HudColour colour) {
      // The unsigned cast rejects negative heights along with those from 384 up. At top = 1 the
      // shadow falls at -1 and is dropped, while the plain text remains.
      if (static_cast<std::uint32_t>(line_y) >= kScreenHeight) return;
      hud.texts.push_back(
          detail::request_at(line, font, x, line_y, colour, scale, scale, hud.text_depth, 0));
    };
    // The shadow is queued ahead of the plain copy, two pixels up and to the left.
    push(wrapping_sub(kScreenCentre - kShadowOffset, half), wrapping_sub(top, kShadowOffset),
         kShadow);
    push(wrapping_sub(kScreenCentre, half), top, kPlain);
  }
  return whole;
}

}  // namespace zef::core::hud
