// Menu pages, the menu backdrop, the cursor, the black bars and the
// screen-position page.

#include "zef/core/game/hud/menu_pages.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "text_detail.hpp"
#include "zef/core/game/hud/sprites.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::hud {

namespace {

// Builds lists of quads for menu pages, the menu with its backdrop, the black bars and the
// screen-position page, and finds where the menu cursor belongs. The functions take the HUD state
// as const and return new items, so the caller decides what becomes of them. menu_items puts a
// backdrop at the start of a list the caller gives it and passes the whole to circle_wipe.
// Coordinates are on a 512 by 384 screen.
constexpr std::int32_t kCentreX = 256;
constexpr std::int32_t kCentreY = 192;
constexpr std::size_t kPageList = 3;  // the text resource's list of page entries
constexpr std::int32_t kAlignCentre = 1;
constexpr std::int32_t kAlignRight = 2;
constexpr std::int32_t kScreenWidth = 512;
constexpr HudColour kBlack{0x01, 0x01, 0x01, 0x80};
constexpr float kBarDepth = 0.5F;

}  // namespace

std::vector<HudItem> page_items(const HudState& hud, const MenuPage& page, std::uint32_t number) {
  std::vector<HudItem> items;
  for (const PageSprite& s : page.sprites) {
    items.push_back(make_quad(hud, find_sprite(hud, s.name), s.x, s.y, s.width, s.height));
  }
  // Without the page list, or with a number past its end, the page keeps its sprites and has no
  // text.
  if (!hud.text || hud.text->lists.size() <= kPageList) return items;
  const std::vector<std::uint32_t>& pages = hud.text->lists[kPageList].members;
  if (number >= pages.size()) return items;
  const auto entry = static_cast<std::int32_t>(pages[number]);
  for (std::size_t i = 0; i < page.texts.size(); ++i) {
    const PageText& t = page.texts[i];
    const auto line = static_cast<std::int32_t>(i);
    const std::int32_t g = entry_width(hud, page.scale, entry, line);
    const std::int32_t h = entry_height(hud, page.scale, entry, line, page.gap);
    std::int32_t x = -kCentreX - t.dx;
    if (t.align == kAlignRight) {
      // A negative x gives the text's centre, so a right-aligned line of width 100 at dx 0 becomes
      // -206: it is centred on 206 and ends at 256.
      x += g / 2;
    } else if (t.align != kAlignCentre) {
      x -= g / 2;
    }
    const std::vector<HudItem> quads =
        layout_line(hud, x, t.y - h / 2, static_cast<std::int32_t>(page.font), page.colour, entry,
                    line, page.gap, page.scale);
    items.insert(items.end(), quads.begin(), quads.end());
  }
  return items;
}

std::vector<HudItem> menu_items(const HudState& hud, float depth, std::string_view backdrop,
                                HudRect rect, std::int32_t progress, std::vector<HudItem> items) {
  const SpriteRef ref = find_sprite(hud, backdrop);
  HudItem back = make_quad(hud, ref, rect.x, rect.y, rect.width, rect.height);
  back.depth = depth - 1.0F;
  // The backdrop joins the list before the wipe, so it gets the same mask as the items.
  items.insert(items.begin(), back);
  return circle_wipe(hud, pack_sprite(ref), rect, progress, std::move(items));
}

// The point is the menu's left edge plus x_offset and the middle of the selected entry's row;
// there is none without entries or aux_text.
std::optional<std::pair<std::int32_t, std::int32_t>> menu_cursor(const HudState& hud,
                                                                 std::uint32_t font,
                                                                 const MenuLayout& menu,
                                                                 std::size_t selected) {
  if (!menu.aux_text || menu.entries.empty()) return std::nullopt;
  // The scale is stored as the bits of a float, so a numeric cast would give a wrong value.
  const auto scale = std::bit_cast<float>(menu.scale);
  const std::int32_t e =
      detail::trunc(static_cast<float>(detail::font_height(hud.fonts, font)) * scale);
  std::int32_t height = menu.height;
  if (height < 1) {
    height = 0;
    for (const MenuEntry& entry : menu.entries) height += e + entry.extra;
  }
  std::int32_t width = menu.width;
  if (width < 1) {
    width = 0;
    for (const MenuEntry& entry : menu.entries) {
      width = std::max(width, text_width(hud.fonts, font, scale, entry.label));
    }
  }
  std::int32_t top = menu.y;
  // -1 centres the menu on 192 and any other negative y on its absolute value: a height of 60
  // gives 162 for -1 and 170 for -200.
  if (menu.y == -1) {
    top = kCentreY - height / 2;
  } else if (menu.y < 0) {
    top = -menu.y - height / 2;
  }
  // A selection past the end puts the cursor one row below the last entry.
  const std::size_t before = std::min(selected, menu.entries.size());
  for (std::size_t i = 0; i < before; ++i) top += e + menu.entries[i].extra;
  const std::int32_t x = (menu.x < 0 ? -menu.x - width / 2 : menu.x) + menu.x_offset;
  return std::pair{x, top + e / 2};
}

std::vector<HudItem> black_bars(const HudState& hud,
                                std::span<const std::pair<std::int32_t, std::int32_t>> bars) {
  const SpriteRef white = find_sprite(hud, "AAAWHITE");
  std::vector<HudItem> items;
  for (const auto& [y, height] : bars) {
    HudItem& bar = items.emplace_back(make_quad(hud, white, 0, y, kScreenWidth, height));
    bar.colours[0] = kBlack;
    bar.depth = kBarDepth;
  }
  return items;
}

std::vector<HudItem> letterbox_bars(const HudState& hud) {
  // The bars cover 0..48 and 304..384, leaving 256 rows between them.
  constexpr std::array<std::pair<std::int32_t, std::int32_t>, 2> kBars{{{0, 48}, {304, 80}}};
  return black_bars(hud, kBars);
}

std::vector<HudItem> screen_position_items(const HudState& hud) {
  struct Piece {
    std::string_view name;
    std::int32_t x, y, width, height;
  };
  // Pairs of strips form the corner marks, whose outer edges are at 1 and at 511 or 383; the next
  // two cross near the centre, and the buttons stand around them.
  static constexpr std::array<Piece, 14> kPieces{{
      {"AAAWHITE", 1, 1, 16, 2},
      {"AAAWHITE", 1, 1, 2, 16},
      {"AAAWHITE", 495, 1, 16, 2},
      {"AAAWHITE", 509, 1, 2, 16},
      {"AAAWHITE", 1, 381, 16, 2},
      {"AAAWHITE", 1, 367, 2, 16},
      {"AAAWHITE", 495, 381, 16, 2},
      {"AAAWHITE", 509, 367, 2, 16},
      {"AAAWHITE", 240, 191, 32, 2},
      {"AAAWHITE", 255, 176, 2, 32},
      {"BUTTON_U", 240, 144, 32, 32},
      {"BUTTON_L", 208, 176, 32, 32},
      {"BUTTON_R", 272, 176, 32, 32},
      {"BUTTON_D", 240, 208, 32, 32},
  }};
  std::vector<HudItem> items;
  items.reserve(kPieces.size());
  for (const Piece& p : kPieces) {
    items.push_back(make_quad(hud, find_sprite(hud, p.name), p.x, p.y, p.width, p.height));
  }
  return items;
}

}  // namespace zef::core::hud
