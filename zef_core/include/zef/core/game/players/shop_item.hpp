// The goods of the shop between levels: one ShopItem per 80-byte ITEM record
// of the shop archive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zef::core {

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

}  // namespace powerups

}  // namespace zef::core
