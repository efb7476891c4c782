// The shop's quads.

#include "zef/core/game/frontend/shop_screen.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "font_pen.hpp"
#include "zef/core/game/hud/text.hpp"

namespace zef::core::select {

namespace {

namespace pf = player_field;

constexpr std::int32_t kColumnWidth = 128;
constexpr std::int32_t kLowerHalf = 256;
constexpr float kPanelDepth = 64000.0F;
constexpr float kBorderDepth = 63900.0F;
constexpr float kPlateDepth = 63800.0F;
constexpr std::uint32_t kBorderFlags = kHudGlow | kHudNaturalHeight | kHudFourCorners;
constexpr std::int32_t kPlateX = 32;

constexpr std::uint32_t kTextFont = 6;
constexpr float kPriceScale = 0.5F;
constexpr float kTextDepth = 0.25F;
constexpr std::int32_t kPriceFromRight = 64;
constexpr std::int32_t kIconHeight = 24;
constexpr std::int32_t kIconX = 20;
constexpr std::int32_t kTextBelowIcon = 32;
constexpr std::int32_t kTextAlone = 12;
constexpr std::int32_t kDescriptionPad = 16;
constexpr std::int32_t kFarAway = 1024;
constexpr std::int32_t kDimmedFade = 160;
constexpr std::size_t kFramePieces[] = {3, 4};  // records of shop_misctab
constexpr std::int32_t kArrowX = 32;
constexpr std::int32_t kUpArrowY = 40;
constexpr std::int32_t kDownArrowY = 56;

// Lets a short or absent table fall back to `missing`, and turns unsigned words back into signed
// coordinates.
template <class T>
std::int32_t entry_or(const std::vector<T>& table, std::size_t k, std::int32_t missing) {
  return k < table.size() ? static_cast<std::int32_t>(table[k]) : missing;
}

HudItem natural_quad(const HudState& hud, std::string_view name, std::int32_t x, std::int32_t y,
                     float depth) {
  HudItem item = hud::make_quad(hud, hud::find_sprite(hud, name), x, y, -1, -1);
  item.depth = depth;
  return item;
}

// The first word holds float bits, and half of it is the drawn scale. Measuring and drawing both
// go through here so that they agree.
float description_scale(const ShopItem& item) {
  return std::bit_cast<float>(item.words[0]) * 0.5F;
}

std::int32_t price_of(const ShopItem& item) {
  return static_cast<std::int32_t>(item.words[2]);
}

}  // namespace

// Each of the four columns gets panels and borders in an upper and a lower half, whether or not
// someone plays there. The plate on top is for active players only, with its name completed from
// their colour slot.
std::vector<HudItem> shop_top_items(const HudState& hud, std::span<const PlayerRecord, 4> players) {
  std::vector<HudItem> out;
  const std::vector<std::uint32_t> none;
  const std::vector<std::uint32_t>& lx = hud.tables ? hud.tables->shop_lx : none;
  for (std::size_t p = 0; p < players.size(); ++p) {
    const std::int32_t x = entry_or(lx, p, 0);
    const std::string number = std::to_string(p + 1);
    struct Piece {
      std::string name;
      std::int32_t y;
      std::uint32_t flags;
      float depth;
    };
    for (const Piece& piece :
         {Piece{"S1_PLYR" + number, 0, kHudNaturalHeight, kPanelDepth},
          Piece{"S2_PLYR" + number, kLowerHalf, kHudNaturalHeight, kPanelDepth},
          Piece{"S1_BORDER", 0, kBorderFlags, kBorderDepth},
          Piece{"S2_BORDER", kLowerHalf, kBorderFlags, kBorderDepth}}) {
      HudItem& quad = out.emplace_back(
          hud::make_quad(hud, hud::find_sprite(hud, piece.name), x, piece.y, kColumnWidth, -1));
      quad.flags = piece.flags;
      quad.depth = piece.depth;
    }
    if (players[p].i32_at(pf::kPlayState) == 0) continue;
    const std::int32_t n = players[p].i32_at(pf::kColourSlot);
    std::string plate = "SHOP_TOP_";
    // The slot is read from the player record, so both ends are checked before it indexes pcol.
    if (hud.tables && n >= 0 && static_cast<std::size_t>(n) < hud.tables->pcol.size()) {
      plate += hud.tables->pcol[static_cast<std::size_t>(n)];
    }
    out.push_back(natural_quad(hud, plate, x + kPlateX, 0, kPlateDepth));
  }
  return out;
}

// Measures the items, picks the position of the chosen one, then moves and draws each. With
// `scroll`, positions and flash timers are kept there and updated by this call; without it the
// items appear directly at their targets. The returned speed is nonzero only while something is
// still moving.
ShopList shop_list_items(const HudState& hud, std::span<const ShopItem> items, std::size_t player,
                         std::size_t selected, std::int32_t clock, ShopScroll* scroll,
                         std::int32_t speed, std::int32_t step) {
  ShopList list;
  std::vector<HudItem>& out = list.items;
  const HudTables empty_tables;
  const HudTables& tables = hud.tables ? *hud.tables : empty_tables;
  const std::size_t q = std::min<std::size_t>(player, 3);
  const std::int32_t lx = entry_or(tables.shop_lx, q, 0);
  const std::int32_t price_x = entry_or(tables.shop_rx, q, 0) - kPriceFromRight;
  const std::int32_t cx = entry_or(tables.shop_cx, q, 0);
  const auto top = static_cast<std::int32_t>(tables.shop_topy);
  const auto bottom = static_cast<std::int32_t>(tables.shop_boty);
  const auto dim = static_cast<std::int32_t>(tables.shop_dim_dy);

  for (const std::size_t k : kFramePieces) {
    if (k >= tables.shop_misctab.size()) break;
    const ShopMisc& piece = tables.shop_misctab[k];
    // Only x is relative to the player's column; y is absolute, and the third value shifts the
    // depth from the panel's.
    out.push_back(natural_quad(hud, piece.name, lx + piece.values[0], piece.values[1],
                               static_cast<float>(piece.values[2]) + kPanelDepth));
  }

  const FontPen pen(hud, kTextFont);  // glow_text's font too
  const SpriteRef glow_sheet = hud::find_sprite(hud, "FONT32_GLOW");
  const auto pulse = static_cast<std::uint32_t>(clock);
  const std::size_t n = items.size();
  std::vector<SpriteRef> icons(n);
  std::vector<std::int32_t> tops(n);
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ShopItem& item = items[i];
    // Each top is the sum of the heights before it. An icon adds 24, and a description its lines
    // plus 16: an icon with two lines of 12 gives 64.
    tops[i] = sum;
    if (!item.first_text.empty()) icons[i] = hud::find_sprite(hud, item.first_text);
    std::int32_t height = icons[i].valid != 0 ? kIconHeight : 0;
    if (!item.second_text.empty()) {
      std::int32_t lines = 1;
      for (std::size_t at = item.second_text.find('\n'); at != std::string::npos;
           at = item.second_text.find('\n', at + 1)) {
        ++lines;
      }
      const std::int32_t line =
          hud::detail::trunc(description_scale(item) * static_cast<float>(pen.height()));
      height += lines * line + kDescriptionPad;
    }
    sum += height;
  }
  // The separate case for an empty list keeps n - 1 from wrapping around.
  const std::size_t chosen = n == 0 ? 0 : std::min(selected, n - 1);
  const std::int32_t origin = n == 0 ? 0 : tops[chosen];
  const auto relative = [&](std::size_t i) { return std::min(tops[i] - origin, kFarAway); };
  const std::int32_t mid = top + (bottom - top) / 2;
  std::int32_t v = mid;
  if (n > 0) {
    // The chosen item sits in the middle unless that leaves the first item below `top` or the last
    // above `bottom`. With top 100, bottom 300 and items 64 apart, choosing the second of six
    // gives v = 164, which puts the first at 100. If both limits apply, the bottom one wins.
    v = top < relative(0) + mid ? top - relative(0) : mid;
    if (v + relative(n - 1) < bottom) v = bottom - relative(n - 1);
  }

  bool smooth = speed >= 0;
  // A changed item count makes the stored positions meaningless, so this call jumps to the targets
  // instead of sliding in from 0.
  if (scroll != nullptr && scroll->positions.size() != n) {
    scroll->positions.assign(n, 0);
    smooth = false;
  }
  const std::int32_t pace = speed == 1 ? 2 : speed;
  // The furthest an item may travel in this call. With step 1 and speed 8, an item at 100 heading
  // for 130 goes to 108. A negative speed switches sliding off.
  const std::int32_t most = step * pace;
  bool moved = false;
  bool up = false;
  bool down = false;

  for (std::size_t i = 0; i < n; ++i) {
    const ShopItem& item = items[i];
    const std::int32_t target = v + relative(i);
    std::int32_t y = target;
    bool red = false;
    std::uint8_t dimmed = 0;
    if (scroll != nullptr) {
      const std::int32_t current = scroll->positions[i];
      // Within one pixel the item counts as arrived and stays where it is. The subtraction is
      // widened so it cannot overflow.
      if (std::abs(static_cast<std::int64_t>(current) - target) <= 1) {
        y = current;
      } else if (smooth) {
        y = current < target ? std::min(current + most, target) : std::max(current - most, target);
        moved = true;
      }
      // Stored before the visibility test below, so items out of view keep scrolling too.
      scroll->positions[i] = y;
      if (i < scroll->flashes.size() && scroll->flashes[i] > 0) {
        // Still red on the call that brings the timer to 0: with step 2 a flash of 3 lasts two
        // calls.
        scroll->flashes[i] = std::max(scroll->flashes[i] - step, 0);
        red = true;
      }
      if (i < scroll->dimmed.size()) dimmed = scroll->dimmed[i];
    }
    // Any dimmed bit fades the item, while bit 0 also stops it from raising the arrows for more
    // items.
    const bool arrows = (dimmed & 1) == 0;
    std::int32_t fade = dimmed != 0 ? kDimmedFade : 0;
    // Beyond the margin nothing is drawn, but the item can still switch on the arrow for its side.
    if (y < top - dim || y > bottom + dim) {
      (y < top ? up : down) |= arrows;
      continue;
    }
    if (y < top) {
      // Fully faded halfway through the margin: with a margin of 40, 10 pixels above gives 127 and
      // 20 gives 255. This replaces the dimmed fade.
      fade = std::min((top - y) * 510 / std::max(dim, 1), 255);
      up |= arrows;
    } else if (y > bottom) {
      fade = std::min((y - bottom) * 510 / std::max(dim, 1), 255);
      down |= arrows;
    }
    const HudColour ink{static_cast<std::uint8_t>(red ? 0x80 : 0x01), 0x01, 0x01, fade_alpha(fade)};
    const bool lit = i == chosen;

    std::int32_t text_y = y + kTextAlone;
    if (icons[i].valid != 0) {
      HudItem& icon = out.emplace_back(hud::make_quad(hud, icons[i], lx + kIconX, y, -1, -1));
      icon.colours[0][3] = fade_alpha(fade);
      text_y = y + kTextBelowIcon;
    }
    // A price of zero or less is not shown.
    if (price_of(item) > 0) {
      std::string price = std::to_string(price_of(item));
      if (lit) {
        pen.glow(out, kPriceScale, price_x, y + kTextAlone, price, pulse, glow_sheet);
      } else {
        pen.text_bytes(out, kTextDepth, kPriceScale, price_x, y + kTextAlone, ink, 0, 0,
                       std::move(price));
      }
    }
    const float s = description_scale(item);
    // Must match the line height used for the tops above, or descriptions would run into the next
    // item.
    const std::int32_t line = hud::detail::trunc(static_cast<float>(pen.height()) * s);
    for (const std::string& piece : hud::detail::pieces_of(item.second_text)) {
      if (piece.empty()) continue;
      if (lit) {
        pen.glow(out, s, -cx, text_y, piece, pulse, glow_sheet);
      } else {
        pen.text_bytes(out, kTextDepth, s, -cx, text_y, ink, 0, 0, piece);
      }
      text_y += line;
    }
  }

  if (up) out.push_back(natural_quad(hud, "MORE_UP", cx - kArrowX, top - kUpArrowY, 1.0F));
  if (down) out.push_back(natural_quad(hud, "MORE_DOWN", cx - kArrowX, bottom + kDownArrowY, 1.0F));
  list.speed = moved && pace > 0 ? pace : 0;
  return list;
}

// The still version of the shop: the list runs with the default scroll arguments, its speed is
// dropped, and its quads follow those of the columns.
std::vector<HudItem> shop_items(const HudState& hud, std::span<const ShopItem> items,
                                std::span<const PlayerRecord, 4> players, std::size_t player,
                                std::size_t selected, std::int32_t clock) {
  std::vector<HudItem> out = shop_top_items(hud, players);
  ShopList list = shop_list_items(hud, items, player, selected, clock);
  out.insert(out.end(), list.items.begin(), list.items.end());
  return out;
}

}  // namespace zef::core::select
