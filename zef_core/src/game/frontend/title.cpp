/*
 * Builds the draw items of the title screen and of the scrolling credits. Both begin with a full
 * picture put together from four quarter sprites and then append their text as further items. The
 * credits font has to be installed before the layout can make lines with it. Each credits call
 * lays the visible lines out in the HUD's text list, takes them back out and turns them into glyph
 * quads. The scroll position in Credits carries over between calls, while the title animation
 * depends only on the time passed in.
 */
#include "zef/core/game/frontend/title.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core {

namespace {

// The order matches the sprite suffixes 00 to 03: top left, top right, bottom left, bottom right.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kQuarters = {
    {{0, 0}, {256, 0}, {0, 256}, {256, 256}}};

// Title glow.
constexpr std::int32_t kGlowX = 192;
constexpr std::int32_t kGlowSize = 128;
constexpr std::int32_t kGlowFrames = 10;
constexpr std::int32_t kGlowFadeFields = 60;
constexpr std::int32_t kPromptX = -256;  // centred
constexpr std::int32_t kPromptY = 320;

// Credits.
constexpr std::int32_t kScreenBottom = 383;
constexpr std::int32_t kCreditsX = 32;
constexpr HudColour kCreditsColour{0x80, 0x80, 0x80, 0x80};
constexpr std::int32_t kFadeInBelow = 15;    // offsets up to this fade in
constexpr std::int32_t kFadeOutAbove = 368;  // offsets above this fade out
constexpr std::int32_t kSpeedUpOffset = 193;
constexpr std::int32_t kCreditsSpaceWidth = 8;
constexpr std::int32_t kCreditsGlyphsPerFrame = 128;

// The look of one credit list. Reaching speed_up_line, a zero-based index, makes the scroll run
// faster; an empty value means the list has no such line.
struct CreditList {
  std::int32_t spacing;
  float scale;
  std::optional<std::size_t> speed_up_line;
};
constexpr std::array<CreditList, 3> kLists = {{{21, 1.0F, 34}, {15, 0.833F, 15}, {15, 0.833F, {}}}};

// Maps the distance above the bottom edge to alpha. Offset 0 gives 0, 8 gives 64 and 15 gives 120;
// the middle stays at 128; 369 gives 121 and 383 gives 9. The caller keeps offsets within 0 to
// 383, so the result fits a byte.
std::uint8_t credit_alpha(std::int32_t offset) {
  std::int32_t a = 0;
  if (offset > kFadeOutAbove) {
    a = 16 * offset - 5889;
  } else if (offset <= kFadeInBelow) {
    a = 256 - 16 * offset;
  } else {
    return 0x80;
  }
  return static_cast<std::uint8_t>(128 - a / 2);
}

}  // namespace

namespace attract {

std::vector<HudItem> quarter_screen(const HudState& hud, std::string_view picture) {
  std::vector<HudItem> items;
  for (std::size_t q = 0; q < kQuarters.size(); ++q) {
    // The index is padded to two digits, so "TITLE" looks up TITLE00 to TITLE03.
    const SpriteRef ref = hud::find_sprite(hud, fmt::format("{}{:02}", picture, q));
    HudItem item = hud::make_quad(hud, ref, kQuarters[q].first, kQuarters[q].second, -1, -1);
    item.depth = kPictureDepth;
    items.push_back(item);
  }
  return items;
}

bool credits_layout(Credits& c, HudState& hud, std::int32_t elapsed_units) {
  // One offset runs through all three lists, so each list follows directly below the one before
  // it.
  std::int64_t offset = c.scroll;
  std::array<bool, 3> visible{};
  std::array<bool, 3> speed_up{};
  for (std::size_t list = 0; list < kLists.size(); ++list) {
    const CreditList& style = kLists[list];
    // The spacing is subtracted in the loop header so that lines skipped by continue still take up
    // their height.
    for (std::size_t i = 0; i < c.lines[list].size(); ++i, offset -= style.spacing) {
      // A negative offset is still below the screen. It only gets smaller, so later lists stop at
      // their first line too.
      if (offset < 0) break;
      if (offset > kScreenBottom) continue;
      const auto o = static_cast<std::int32_t>(offset);
      std::optional<TextItem> text =
          hud::make_text(hud.fonts, style.scale, style.scale, kCreditsX, kScreenBottom - o,
                         static_cast<std::uint32_t>(kCreditsFont), kCreditsColour, hud.text_depth,
                         0, c.lines[list][i]);
      // A line that yields no text item keeps its space but does not count as visible.
      if (!text) continue;
      text->colour[3] = credit_alpha(o);
      hud.texts.push_back(std::move(*text));
      visible[list] = true;
      if (style.speed_up_line == i && o >= kSpeedUpOffset) speed_up[list] = true;
    }
  }
  // The scroll step is 1 to 3. Each term adds one when its list's marked line has climbed to
  // offset 193, or when that list and those before it have left the screen; with only the third
  // list in view the step is 3.
  const int a = speed_up[0] || !visible[0] ? 1 : 0;
  const int b = speed_up[1] || !(visible[0] || visible[1]) ? 1 : 0;
  // Zero elapsed time holds the credits still; any other value moves them by the same step,
  // whatever its size.
  if (elapsed_units != 0) c.scroll += 1 + a + b;
  return !(visible[0] || visible[1] || visible[2]);
}

std::pair<std::vector<HudItem>, bool> credits_items(HudState& hud, Credits& credits,
                                                    std::int32_t elapsed_units) {
  std::vector<HudItem> items = quarter_screen(hud, "CRED_ALL");
  // Remembers where the HUD's own texts end. The layout only appends, so everything past this
  // point belongs to the credits and is removed again below.
  const std::size_t before = hud.texts.size();
  const bool finished = credits_layout(credits, hud, elapsed_units);
  std::vector<TextItem> added(std::make_move_iterator(hud.texts.begin() + before),
                              std::make_move_iterator(hud.texts.end()));
  hud.texts.resize(before);
  for (const TextItem& text : added) {
    std::vector<HudItem> glyphs = hud::text_quads(hud, text);
    items.insert(items.end(), glyphs.begin(), glyphs.end());
  }
  return {std::move(items), finished};
}

void install_credits_font(HudState& hud, const formats::FntFont& font, SpriteRef sprite) {
  // The list only grows here, so fonts already installed keep their indices; a font already in the
  // credits slot is replaced.
  if (hud.fonts.size() <= kCreditsFont) hud.fonts.resize(kCreditsFont + 1);
  HudFont f;
  for (const formats::FntGlyph& g : font.glyphs) {
    f.glyphs.push_back({g.code, static_cast<std::int32_t>(g.width), static_cast<std::int32_t>(g.x),
                        static_cast<std::int32_t>(g.y)});
  }
  f.height = static_cast<std::int32_t>(font.glyph_height);
  f.space_width = kCreditsSpaceWidth;
  f.glyphs_per_frame = kCreditsGlyphsPerFrame;
  f.sprite = sprite;
  hud.fonts[kCreditsFont] = std::move(f);
}

}  // namespace attract

namespace hud {

std::vector<HudItem> press_start_items(const HudState& hud, std::int32_t t, bool glow,
                                       bool prompt) {
  std::vector<HudItem> items = attract::quarter_screen(hud, "TITLE");
  const SpriteRef crop = find_sprite(hud, "GLOWCROP_00");
  if (glow && crop.valid != 0) {
    SpriteRef sprite = crop;
    // The glow frame changes every 4 units and repeats after 40: at t = 13 it is the crop's own
    // frame plus 3. If that frame is not in the image, the crop's own frame is kept.
    const std::int64_t frame = std::int64_t{crop.frame} + (t >> 2) % kGlowFrames;
    if (crop.image < hud.images.size() && frame >= 0 &&
        static_cast<std::size_t>(frame) < hud.images[crop.image].frames.size()) {
      sprite.frame = static_cast<std::uint16_t>(frame);
    }
    HudItem item = make_quad(hud, sprite, kGlowX, 0, kGlowSize, kGlowSize);
    item.flags = 0;
    // Fades in over 60 units: t = 0 gives 1, t = 30 gives 64, t = 59 gives 126, then it holds at
    // 128. The 64-bit product keeps a large t from overflowing.
    item.colours[0][3] = t < kGlowFadeFields
                             ? static_cast<std::uint8_t>(1 + (255 * std::int64_t{t} / 60) / 2)
                             : 0x80;
    items.push_back(item);
  }
  if (prompt) {
    std::vector<HudItem> text =
        glow_text(hud, 1.0F, kPromptX, kPromptY, "Press Start", static_cast<std::uint32_t>(t));
    items.insert(items.end(), text.begin(), text.end());
  }
  return items;
}

}  // namespace hud

}  // namespace zef::core
