// The shop's goods from the archive entry "SHPDATA/SHOP.WAD": a chunk
// directory (at most 16 chunks) whose first ITEM chunk holds up to 256
// 80-byte records, one ShopItem each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "zef/core/game/players/shop_item.hpp"

namespace zef::core::shopflow {

inline constexpr std::uint32_t kMaxShopChunks = 16;
inline constexpr std::uint32_t kMaxShopItems = 256;

// The items of the first ITEM chunk, in file order, or one of "SHOP.WAD
// truncated", "SHOP.WAD chunk count policy", "SHOP.WAD without ITEM" and
// "SHOP.WAD ITEM range". Nothing is returned in part.
std::expected<std::vector<ShopItem>, std::string> read_shop_wad(std::span<const std::uint8_t> file);

}  // namespace zef::core::shopflow
