// The shop's quads: the tops of the four player columns and one player's
// scrolling list of the shop's goods with icon, price and description, edge
// fades and up and down arrows. Only the list's scroll state, owned by the
// caller, survives between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/record.hpp"
#include "zef/core/game/players/shop_item.hpp"

namespace zef::core::select {

// One player's list: per item its drawn y, its flash timer (red while above
// 0) and its dimmed byte (drawn dimmed when not 0; an odd byte brings up no
// arrow). A new item count resets the positions, and the list jumps.
struct ShopScroll {
  std::vector<std::int32_t> positions{};
  std::vector<std::int32_t> flashes{};
  std::vector<std::uint8_t> dimmed{};
  bool operator==(const ShopScroll&) const = default;
};

// The list's quads and the scrolling speed while an item still moves (else 0).
struct ShopList {
  std::vector<HudItem> items{};
  std::int32_t speed = 0;
};

// The panels, borders and colour plates of the four columns.
std::vector<HudItem> shop_top_items(const HudState& hud, std::span<const PlayerRecord, 4> players);

// Player `player`'s list around `selected`. With a scroll state the items
// move toward their places by `step` x `speed` a call (a speed of 1 counts
// as 2; a negative speed jumps) and the flash timers drop by `step`.
ShopList shop_list_items(const HudState& hud, std::span<const ShopItem> items, std::size_t player,
                         std::size_t selected, std::int32_t clock, ShopScroll* scroll = nullptr,
                         std::int32_t speed = -1, std::int32_t step = 0);

// The tops followed by the list without scroll state.
std::vector<HudItem> shop_items(const HudState& hud, std::span<const ShopItem> items,
                                std::span<const PlayerRecord, 4> players, std::size_t player,
                                std::size_t selected, std::int32_t clock);

}  // namespace zef::core::select
