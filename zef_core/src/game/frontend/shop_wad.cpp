/*
 * Finds the first ITEM chunk in a SHOP.WAD image and turns its fixed-size records into ShopItem
 * values. The header gives the directory offset and a chunk count; the loop walks the directory
 * until a tag matches, then follows that entry's data offset. Offsets are widened to 64 bits and
 * compared with the file size before they are used, and a failed check comes back as a message
 * string.
 */
#include "zef/core/game/frontend/shop_wad.hpp"

#include "zef/formats/binary.hpp"

namespace zef::core::shopflow {

namespace {

constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kDirectoryOffset = 0;
constexpr std::uint64_t kChunkCount = 4;
constexpr std::uint64_t kEntrySize = 16;
constexpr std::uint64_t kEntryData = 4;
constexpr std::uint64_t kEntryCount = 8;
constexpr std::uint64_t kEntryEnd = 12;          // the last word is not read
constexpr std::uint32_t kItemTag = 0x4954'454D;  // "ITEM": the bytes 4D 45 54 49

std::unexpected<std::string> fail(const char* text) {
  return std::unexpected(std::string(text));
}

}  // namespace

std::expected<std::vector<ShopItem>, std::string> read_shop_wad(
    std::span<const std::uint8_t> file) {
  const std::uint64_t size = file.size();
  if (size < kHeaderSize) return fail("SHOP.WAD truncated");
  const formats::ByteReader r(file, "SHOP.WAD");
  const std::uint64_t directory = r.u32_at(kDirectoryOffset);
  const std::uint32_t chunks = r.u32_at(kChunkCount);
  if (chunks > kMaxShopChunks) return fail("SHOP.WAD chunk count policy");
  for (std::uint32_t i = 0; i < chunks; ++i) {
    const std::uint64_t e = directory + kEntrySize * i;
    // Only the tag has to fit at this point; the entry's other words are checked once the tag
    // matches.
    if (size < e + 4) return fail("SHOP.WAD truncated");
    if (r.u32_at(e) != kItemTag) continue;
    if (size < e + kEntryEnd) return fail("SHOP.WAD truncated");
    const std::uint64_t data = r.u32_at(e + kEntryData);
    const std::uint32_t count = r.u32_at(e + kEntryCount);
    // A count of 0 passes when the data offset is inside the file and gives an empty list, not an
    // error.
    if (count > kMaxShopItems || size < data + powerups::kShopRecordSize * count) {
      return fail("SHOP.WAD ITEM range");
    }
    std::vector<ShopItem> items;
    items.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      const auto record =
          file.subspan(data + powerups::kShopRecordSize * k).first<powerups::kShopRecordSize>();
      items.push_back(powerups::shop_item_from_record(record));
    }
    return items;
  }
  return fail("SHOP.WAD without ITEM");
}

}  // namespace zef::core::shopflow
