/*
 * Decodes one fixed-size shop record into a ShopItem, reading text from the first 64 bytes and
 * 32-bit words from byte 64 onwards.
 */
#include "zef/core/game/players/shop_item.hpp"

#include <algorithm>

#include "zef/base/text.hpp"
#include "zef/formats/binary.hpp"

namespace zef::core::powerups {

namespace {

constexpr std::size_t kTextArea = 64;
constexpr std::size_t kLineLength = 32;
constexpr std::size_t kWords = 64;

// Stops at the first zero byte, or takes the whole span when there is none.
std::string text_of(std::span<const std::uint8_t> bytes) {
  return utf8_lossy(
      bytes.first(static_cast<std::size_t>(std::ranges::find(bytes, 0) - bytes.begin())));
}

}  // namespace

ShopItem shop_item_from_record(std::span<const std::uint8_t, kShopRecordSize> record) {
  const std::span<const std::uint8_t> area = std::span(record).first(kTextArea);
  ShopItem item;
  // If the first line fills all 32 bytes with no zero, this text runs on into the second line.
  item.text = text_of(area);
  item.first_text = text_of(area.first(kLineLength));
  item.second_text = text_of(area.subspan(kLineLength));
  const formats::ByteReader r(record, "SHOP.WAD");
  for (std::size_t i = 0; i < item.words.size(); ++i) item.words[i] = r.u32_at(kWords + 4 * i);
  return item;
}

}  // namespace zef::core::powerups
