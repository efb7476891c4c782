// The goods of the shop between levels: one ShopItem per 80-byte ITEM record
// of the shop archive, and a player's purchases.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/state/types.hpp"

namespace zef::core {

struct Game;

struct ShopItem {
  std::string text;         // bytes 0-63 up to the first zero byte
  std::string first_text;   // bytes 0-31 up to the first zero byte: the icon's sprite name
  std::string second_text;  // bytes 32-63 up to the first zero byte: the description
  // The first word (the description's scale, f32 bits), the kind, the price
  // in gold and the value, unchanged.
  std::array<std::uint32_t, 4> words{};
  bool operator==(const ShopItem&) const = default;
};

namespace powerups {

inline constexpr std::size_t kShopRecordSize = 80;

// The item of one ITEM record (exactly kShopRecordSize bytes); texts are
// lossy UTF-8.
ShopItem shop_item_from_record(std::span<const std::uint8_t, kShopRecordSize> record);

// Answers of `apply_shop_item`.
inline constexpr std::int32_t kBought = 0;
inline constexpr std::int32_t kBoughtNothing = 1;  // a kind without goods
inline constexpr std::int32_t kRefused = 2;

// One byte per entry of `items`: 1 when player `row` may not buy it (too
// expensive, or already at the maximum), else 0. Entry 0 is never blocked.
std::vector<std::uint8_t> eligible_items(const Game& game, std::size_t row,
                                         std::span<const ShopItem> items);

// Player `row` buys entry `index`: the goods, the price, the purchase sound
// and the refresh of its powers (entry 0: the price alone). Nothing is taken
// when refused or on an error.
std::expected<std::int32_t, std::string> apply_shop_item(Game& game, std::size_t row,
                                                         std::span<const ShopItem> items,
                                                         std::size_t index);

// Raises the bonus of the player's character to stat `stat` (0 fight,
// 1 armour, 2 magic, 3 speed) by 10 and recomputes the stats.
StepError raise_stat(Game& game, std::size_t row, std::size_t stat);

}  // namespace powerups

}  // namespace zef::core
