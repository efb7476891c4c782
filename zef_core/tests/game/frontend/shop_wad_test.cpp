/*
 * Builds SHOP.WAD images in memory and checks what shopflow::read_shop_wad makes of them: a list
 * of items in file order, or one exact error text. An image starts with the directory's offset and
 * entry count, and a directory entry is four words: tag, data offset, record count and a zero. The
 * shape test varies these numbers and the file length, while the record test writes 80-byte
 * records field by field.
 */
#include "zef/core/game/frontend/shop_wad.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "zef/testkit/byte_writer.hpp"

namespace zef::core {
namespace {

constexpr std::uint32_t kItem = 0x4954'454D;
constexpr std::uint32_t kOther = 0x4154'4144;

struct Chunk {
  std::uint32_t tag = kItem;
  std::uint32_t data = 0;
  std::uint32_t count = 0;
};

// Header, then the directory at `directory`, cut or filled with zeros to
// `size` bytes.
std::vector<std::uint8_t> wad(std::uint32_t directory, std::uint32_t count,
                              const std::vector<Chunk>& chunks, std::size_t size) {
  testkit::ByteWriter w;
  w.u32(directory).u32(count).pad_to(directory);
  for (const Chunk& c : chunks) w.u32(c.tag).u32(c.data).u32(c.count).u32(0);
  std::vector<std::uint8_t> file = w.take();
  // This alone sets the final length: size 11 after an 8-byte header leaves three zero bytes, too
  // few for a tag.
  file.resize(size);
  return file;
}

// One ITEM chunk of `records` records at offset 32, the file `extra` bytes
// longer (negative: shorter) than the records need.
std::vector<std::uint8_t> items(std::uint32_t records, std::int64_t extra = 0) {
  // Signed arithmetic lets a negative `extra` shorten the file: items(3, -1) has 32 + 240 - 1 =
  // 271 bytes.
  const auto size = static_cast<std::size_t>(32 + 80 * std::int64_t{records} + extra);
  return wad(8, 1, {{kItem, 32, records}}, size);
}

TEST(ShopWad, FileShapesAndTheirResults) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::variant<std::size_t, std::string> result;  // item count or error
  };
  // Sixteen entries are still accepted, and the ITEM entry comes last, so the reader has to walk
  // them all. Its data starts right behind the directory, at 8 + 16 x 16 = 264.
  std::vector<Chunk> sixteen(15, Chunk{kOther, 0, 0});
  sixteen.push_back({kItem, 8 + 16 * 16, 1});
  // In the wrap case 0xFFFF'FFF0 + 80 would be 64 in 32 bits and seem to fit 200 bytes. In the
  // last case the first ITEM ends at 64 + 160 = 224, past 144; the second would fit but is not
  // tried.
  const std::vector<Case> cases = {
      {"7 bytes", std::vector<std::uint8_t>(7), "SHOP.WAD truncated"},
      {"count 0", wad(8, 0, {}, 8), "SHOP.WAD without ITEM"},
      {"count 17", wad(8, 17, {}, 8), "SHOP.WAD chunk count policy"},
      {"count 16", wad(8, 16, sixteen, 8 + 16 * 16 + 80), std::size_t{1}},
      {"tag past the end", wad(8, 1, {}, 11), "SHOP.WAD truncated"},
      {"directory far out", testkit::ByteWriter().u32(0xFFFF'FFF0).u32(2).take(),
       "SHOP.WAD truncated"},
      {"count past the end", wad(8, 1, {{kItem, 0, 0}}, 8 + 11), "SHOP.WAD truncated"},
      {"other chunk only", wad(8, 1, {{kOther, 0, 0}}, 24), "SHOP.WAD without ITEM"},
      {"ITEM behind the counted entries", wad(8, 1, {{kOther, 0, 0}, {kItem, 8, 0}}, 40),
       "SHOP.WAD without ITEM"},
      {"0 records", items(0), std::size_t{0}},
      {"256 records", items(256), std::size_t{256}},
      {"257 records", items(257), "SHOP.WAD ITEM range"},
      {"exact fit", items(3), std::size_t{3}},
      {"one byte short", items(3, -1), "SHOP.WAD ITEM range"},
      {"data offset wraps in 32 bits", wad(8, 1, {{kItem, 0xFFFF'FFF0, 1}}, 200),
       "SHOP.WAD ITEM range"},
      {"first ITEM wins", wad(8, 2, {{kItem, 64, 2}, {kItem, 64, 1}}, 64 + 80),
       "SHOP.WAD ITEM range"},
  };
  for (const Case& c : cases) {
    const auto read = shopflow::read_shop_wad(c.file);
    if (const auto* count = std::get_if<std::size_t>(&c.result)) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ(read->size(), *count) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), std::get<std::string>(c.result)) << c.name;
    }
  }
}

TEST(ShopWad, RecordsBecomeItemsInFileOrder) {
  testkit::ByteWriter w;
  w.u32(8).u32(2);
  w.u32(kOther).u32(0).u32(0).u32(0);
  w.u32(kItem).u32(48).u32(2).u32(0);
  // The directory ends at 8 + 2 x 16 = 40, so eight bytes of padding bring the records to the
  // offset in the ITEM entry.
  w.pad_to(48);
  // A first text of 32 bytes without a zero runs on into the second.
  w.fixed(std::string(32, 'A'), 32).fixed("Potion", 32);
  w.u32(0x3F00'0000).u32(3).u32(150).u32(7);
  w.fixed("ICON", 32).fixed("Bad \xC0 byte", 32);
  w.u32(1).u32(17).u32(0xFFFF'FFFF).u32(25);
  const std::vector<std::uint8_t> file = w.take();

  const auto read = shopflow::read_shop_wad(file);
  ASSERT_TRUE(read) << read.error();
  // The leading field reads on to the next zero, while the second field stops at 32 bytes. The
  // invalid byte 0xC0 becomes the three-byte UTF-8 replacement character.
  const std::vector<ShopItem> want = {
      {std::string(32, 'A') + "Potion", std::string(32, 'A'), "Potion", {0x3F00'0000, 3, 150, 7}},
      {"ICON", "ICON", "Bad \xEF\xBF\xBD byte", {1, 17, 0xFFFF'FFFF, 25}},
  };
  EXPECT_EQ(*read, want);
}

}  // namespace
}  // namespace zef::core
