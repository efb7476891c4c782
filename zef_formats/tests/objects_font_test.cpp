/*
 * Checks the font parser and the bitmap reader against inputs built in memory. Font tests hand
 * builder output to the parser and compare either the decoded glyphs or the complete error with
 * its byte offset. Bitmap tests pair a small descriptor with a separate vector of texture bytes,
 * because the descriptor holds only format, offset and size. The tests share two helpers and no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zef/formats/objects.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/fnt_file.hpp"
#include "zef/testkit/objects_file.hpp"

namespace zef::formats {
namespace {

using testkit::FntFileBuilder;

// The label becomes part of the message: "FNT" and "range exceeds input" are compared as "FNT:
// range exceeds input".
ParseError error(std::string_view label, std::uint64_t offset, std::string_view message) {
  return ParseError{std::nullopt, offset, std::string(label) + ": " + std::string(message)};
}

TEST(Font, ReadsGlyphsUpToTheTerminator) {
  // Values sit on the accepted limits: height 256, then a glyph with code 255, width 256 and both
  // coordinates 4095. RejectsBrokenFiles goes one past each of them.
  std::vector<std::uint8_t> bytes =
      FntFileBuilder(256).glyph('A', 12, 0, 0).glyph(255, 256, 4095, 4095).build();
  bytes.insert(bytes.end(), {1, 2, 3});  // not read
  auto font = objects::parse_font(bytes);
  ASSERT_TRUE(font) << font.error().display();
  EXPECT_EQ(font->glyph_height, 256u);
  EXPECT_EQ(font->glyphs, (std::vector<FntGlyph>{{'A', 12, 0, 0}, {255, 256, 4095, 4095}}));

  auto empty = objects::parse_font(FntFileBuilder(1).build());
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_TRUE(empty->glyphs.empty());

  std::vector<std::uint8_t> largest = FntFileBuilder(8).glyph('a', 1, 2, 3).build();
  // Zero padding after the terminator brings the input to exactly 65536 bytes, which still parses.
  // One more byte gives the size error at offset 0.
  largest.resize(0x10000);
  EXPECT_TRUE(objects::parse_font(largest));
  largest.push_back(0);
  EXPECT_EQ(objects::parse_font(largest).error(), error("FNT", 0, "font size policy exceeded"));
}

TEST(Font, RejectsBrokenFiles) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ParseError error;
  };
  // With neither glyphs nor terminator only the 12-byte header is left, so reading the first entry
  // fails at offset 12.
  std::vector<std::uint8_t> header_only = FntFileBuilder(8).unterminated().build();
  std::vector<std::uint8_t> short_header = header_only;
  short_header.pop_back();
  // Entries take 16 bytes after the 12-byte header, so the first glyph starts at 12 and the second
  // at 28. A bad entry is reported at its start whichever field is out of range, while a bad
  // height is reported at its own offset, 4.
  const Case cases[] = {
      {"short header", short_header, error("FNT", 0, "range exceeds input")},
      {"no terminator", header_only, error("FNT", 12, "range exceeds input")},
      {"missing terminator after a glyph",
       FntFileBuilder(8).glyph('a', 1, 1, 1).unterminated().build(),
       error("FNT", 28, "range exceeds input")},
      {"height 0", FntFileBuilder(0).build(), error("FNT", 4, "glyph height outside 1..=256")},
      {"height 257", FntFileBuilder(257).build(), error("FNT", 4, "glyph height outside 1..=256")},
      {"code 256", FntFileBuilder(8).glyph('a', 1, 1, 1).glyph(256, 1, 1, 1).build(),
       error("FNT", 28, "glyph entry outside policy")},
      {"width 257", FntFileBuilder(8).glyph('a', 257, 1, 1).build(),
       error("FNT", 12, "glyph entry outside policy")},
      {"x 4096", FntFileBuilder(8).glyph('a', 1, 4096, 1).build(),
       error("FNT", 12, "glyph entry outside policy")},
      {"y 4096", FntFileBuilder(8).glyph('a', 1, 1, 4096).build(),
       error("FNT", 12, "glyph entry outside policy")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto font = objects::parse_font(c.bytes);
    ASSERT_FALSE(font);
    EXPECT_EQ(font.error(), c.error);
  }
}

ObjectBitmap bitmap(std::uint8_t format, std::uint32_t data_offset, std::uint16_t a,
                    std::uint16_t b) {
  ObjectBitmap m;
  m.format = format;
  m.data_offset = data_offset;
  m.size_a = a;
  m.size_b = b;
  return m;
}

TEST(Bitmap, UnpacksLowNibbleFirst) {
  const std::vector<std::uint8_t> textures = {0xFF, 0x21, 0x03, 0xEE};
  // Reading starts at byte 1: 0x21 gives 1 then 2, and 0x03 gives 3. Its high nibble is dropped
  // because 3 x 1 pixels end there.
  auto pixels = objects::read_bitmap(bitmap(146, 1, 3, 1), textures);
  ASSERT_TRUE(pixels) << pixels.error().display();
  EXPECT_EQ(*pixels, (std::vector<std::uint8_t>{1, 2, 3}));

  auto square = objects::read_bitmap(bitmap(146, 0, 2, 2), textures);
  ASSERT_TRUE(square) << square.error().display();
  EXPECT_EQ(*square, (std::vector<std::uint8_t>{15, 15, 1, 2}));

  // No pixels: nothing is read, even at the end of the file.
  auto empty = objects::read_bitmap(bitmap(146, 4, 0, 7), textures);
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_TRUE(empty->empty());
}

TEST(Bitmap, ReadsTheBitmapOfAnObjectsFile) {
  const std::vector<std::uint8_t> objects_file =
      testkit::ObjectsFileBuilder().bitmap({146, 2, 4, 2}).bitmap({16, 0, 4, 2}).build().bytes;
  auto file = objects::parse(objects_file);
  ASSERT_TRUE(file) << file.error().display();
  const std::vector<std::uint8_t> textures = {0, 0, 0x10, 0x32, 0x54, 0x76};
  auto pixels = objects::read_bitmap(file->bitmaps[0], textures);
  ASSERT_TRUE(pixels) << pixels.error().display();
  EXPECT_EQ(*pixels, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(objects::read_bitmap(file->bitmaps[1], textures).error(),
            error("TEXTURES", 0, "not a format 146 bitmap"));
}

TEST(Bitmap, RejectsBitmapsOutsideTheFile) {
  // Rows follow each other without padding; aligning each row to a byte would take 6 bytes. From
  // offset 3 the pixels end at 8, exactly the input size, and from offset 4 they run one byte
  // over.
  const std::vector<std::uint8_t> textures(8);
  // 3 x 3 pixels take 5 bytes.
  EXPECT_TRUE(objects::read_bitmap(bitmap(146, 3, 3, 3), textures));
  EXPECT_EQ(objects::read_bitmap(bitmap(146, 4, 3, 3), textures).error(),
            error("TEXTURES", 4, "range exceeds input"));
  // Extreme values test the arithmetic: 65535 x 65535 is 4294836225 pixels, too many for a signed
  // 32-bit int, and offset plus byte count does not fit in 32 bits. The range error must still
  // come out.
  EXPECT_EQ(objects::read_bitmap(bitmap(146, 0xFFFFFFFF, 0xFFFF, 0xFFFF), textures).error(),
            error("TEXTURES", 0xFFFFFFFF, "range exceeds input"));
  EXPECT_EQ(objects::read_bitmap(bitmap(130, 0, 1, 1), textures).error(),
            error("TEXTURES", 0, "not a format 146 bitmap"));
}

}  // namespace
}  // namespace zef::formats
