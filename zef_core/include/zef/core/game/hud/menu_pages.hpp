// What the client's menu system draws around its menus: pages of sprites
// and text lines, a backdrop joined to a list of items, the menu cursor's
// place, the letterbox, and the screen-position page. Every builder returns
// its quads and changes no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/frontend/optmenu.hpp"
#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/hud/message_box.hpp"

namespace zef::core::hud {

struct PageSprite {
  std::string name{};
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = -1;  // negative: natural size
  std::int32_t height = -1;
  bool operator==(const PageSprite&) const = default;
};

// One line of the page's text entry.
struct PageText {
  std::int32_t align = 0;  // 1 centred, 2 right-aligned, else left-aligned
  std::int32_t dx = 0;     // from the screen centre x = 256
  std::int32_t y = 0;      // vertical centre
  bool operator==(const PageText&) const = default;
};

struct MenuPage {
  std::vector<PageSprite> sprites{};
  std::vector<PageText> texts{};
  std::uint32_t font = 0;
  float scale = 1.0F;
  std::int32_t gap = 0;      // extra space between rows
  std::uint32_t colour = 0;  // 0xRRGGBB
  bool operator==(const MenuPage&) const = default;
};

// The page's sprites, then line i of the text entry that the text
// resource's fourth list gives for `page` for each PageText i.
std::vector<HudItem> page_items(const HudState& hud, const MenuPage& page, std::uint32_t number);

// A backdrop at `rect` (depth `depth` - 1) before `items`, revealed by the
// circle wipe at time `progress`.
std::vector<HudItem> menu_items(const HudState& hud, float depth, std::string_view backdrop,
                                HudRect rect, std::int32_t progress, std::vector<HudItem> items);

// Where the cursor of entry `selected` stands; none for a menu without
// cursor text or entries.
std::optional<std::pair<std::int32_t, std::int32_t>> menu_cursor(const HudState& hud,
                                                                 std::uint32_t font,
                                                                 const MenuLayout& menu,
                                                                 std::size_t selected);

// A black bar across the screen per (y, height).
std::vector<HudItem> black_bars(const HudState& hud,
                                std::span<const std::pair<std::int32_t, std::int32_t>> bars);
// The bars above 48 and below 304.
std::vector<HudItem> letterbox_bars(const HudState& hud);

// Corner marks, a centre cross and four arrows for placing the picture.
std::vector<HudItem> screen_position_items(const HudState& hud);

}  // namespace zef::core::hud
