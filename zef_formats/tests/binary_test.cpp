/*
 * Exercises the bounds-checked little-endian reader and the texts of the errors it produces. A
 * test lays out bytes with ByteWriter or ChunkFileBuilder, wraps them in a ByteReader with a short
 * label, and compares the decoded value or the whole error, position included. Range, table, float
 * and directory failures come back as values, while a plain read outside the input ends the
 * process, so callers must check the range before using plain reads. The directory tests go on to
 * find_chunk, which searches the decoded entries by tag.
 */
#include "zef/formats/binary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/chunk_file.hpp"

namespace zef::formats {
namespace {

using testkit::ByteWriter;
using testkit::ChunkFileBuilder;

// error_at puts the reader's label in front of the message and leaves the entry unset, which
// prints as None. A ParseError built by hand gets no label, so its reason appears exactly as
// given.
TEST(ParseError, DisplayForm) {
  const std::vector<std::uint8_t> data(4);
  ByteReader r(data, "WDATA");
  EXPECT_EQ(r.error_at(0x1F0, "range exceeds input").display(),
            "data at 0x1f0, entry None: WDATA: range exceeds input");
  ParseError with_entry{7, 0x20, "wad: something"};
  EXPECT_EQ(with_entry.display(), "data at 0x20, entry Some(7): wad: something");
}

TEST(IsoError, DisplayForm) {
  EXPECT_EQ(IsoError{"bad volume"}.display(), "ISO 9660: bad volume");
  EXPECT_EQ(IsoError::read_failed("Input/output error").display(),
            "ISO 9660: read failed: Input/output error");
}

// A range may end exactly at the input's end, so 16 + 0 passes on 16 bytes, but a start of 17
// fails even for an empty range.
TEST(ByteReader, Range) {
  const std::vector<std::uint8_t> data(16);
  ByteReader r(data, "T");
  EXPECT_EQ(r.range(0, 16), (ByteRange{0, 16}));
  EXPECT_EQ(r.range(16, 0), (ByteRange{16, 16}));
  EXPECT_EQ(r.range(15, 2).error(), r.error_at(15, "range exceeds input"));
  EXPECT_EQ(r.range(17, 0).error(), r.error_at(17, "range exceeds input"));
  // This is 2^64 - 4, so adding 8 would wrap to 4 and look like a position inside the 16 bytes.
  // The overflow therefore has to be detected before the end is compared with the input size.
  const std::uint64_t near_max = std::numeric_limits<std::uint64_t>::max() - 3;
  EXPECT_EQ(r.range(near_max, 8).error(), r.error_at(near_max, "range overflow"));
}

struct TableCase {
  std::uint32_t offset, count;
  std::uint64_t entry_size, header_size;
  const char* error;  // nullptr: accepted
};

// The cases fix the order of the checks as well as their limits: the entry count comes before
// alignment and header overlap, and those come before the byte range. The error is placed at the
// table's offset.
TEST(ByteReader, TableRule) {
  const std::vector<std::uint8_t> data(64);
  ByteReader r(data, "T");
  // Entry size 0 lets a count of 50,000 fit in 64 bytes, so the count limit is tested apart from
  // the range. At offset 52 two 8-byte entries would end at 68, past 64. Seven entries of 2^62
  // bytes exceed 2^64, which is reported as an overflow and not as a range past the input.
  const TableCase cases[] = {
      {3, 0, 8, 8, nullptr},                                   // empty table skips alignment
      {6, 1, 4, 4, "table intersects header or is unaligned"},  // unaligned
      {4, 1, 4, 4, nullptr},
      {0, 1, 4, 4, "table intersects header or is unaligned"},  // inside the header
      {48, 2, 8, 8, nullptr},                                   // ends at the input end
      {56, 1, 8, 8, nullptr},
      {52, 2, 8, 8, "range exceeds input"},
      {8, 50'001, 0, 8, "table count policy exceeded"},
      {7, 50'001, 8, 8, "table count policy exceeded"},          // count before alignment
      {8, 50'000, 0, 8, nullptr},
      {8, 7, 1ULL << 62, 8, "range overflow"},
  };
  for (const TableCase& c : cases) {
    auto t = r.table(c.offset, c.count, c.entry_size, c.header_size);
    if (c.error == nullptr) {
      ASSERT_TRUE(t.has_value()) << c.offset << " " << c.count;
      EXPECT_EQ(t->start, c.offset);
      EXPECT_EQ(t->size(), c.count * c.entry_size);
    } else {
      ASSERT_FALSE(t.has_value()) << c.offset << " " << c.count;
      EXPECT_EQ(t.error(), r.error_at(c.offset, c.error));
    }
  }
}

// The input really holds 50,001 four-byte entries after the 8-byte header, so the count limit
// alone can reject the second call.
TEST(ByteReader, TableCount50000FitsWhenBytesFit) {
  const std::vector<std::uint8_t> data(8 + 50'001 * 4);
  ByteReader r(data, "T");
  EXPECT_TRUE(r.table(8, 50'000, 4, 8).has_value());
  EXPECT_EQ(r.table(8, 50'001, 4, 8).error().reason, "T: table count policy exceeded");
}

TEST(ByteReader, PlainReadsAreLittleEndian) {
  ByteWriter w;
  // The fields are packed without padding at offsets 0, 1, 3, 7 and 9, so the reads below also
  // prove that plain reads need no alignment.
  w.u8(0x01).u16(0xBEEF).u32(0xDEADBEEF).i16(-2).i32(-3);
  const auto data = w.take();
  ByteReader r(data, "T");
  EXPECT_EQ(r.u8_at(0), 0x01);
  EXPECT_EQ(r.u16_at(1), 0xBEEF);
  EXPECT_EQ(r.u32_at(3), 0xDEADBEEFU);
  EXPECT_EQ(r.i16_at(7), -2);
  EXPECT_EQ(r.i32_at(9), -3);
}

// Four bytes from offset 1 would end at 5 in a 4-byte input. Plain reads have no error result, so
// this is treated as a mistake in the program and not as bad data.
TEST(ByteReaderDeathTest, PlainReadOutsideInputIsAFault) {
  const std::vector<std::uint8_t> data(4);
  ByteReader r(data, "T");
  EXPECT_DEATH(r.u32_at(1), "program fault: T reader: read of 4 bytes at 0x1");
}

TEST(ByteReader, FiniteFloats) {
  struct Case { std::uint32_t bits; bool ok; };
  // Infinities and NaNs, whose exponent bits are all ones, are refused. The smallest subnormal,
  // negative zero, 1.0 and the largest finite value are accepted.
  const Case cases[] = {
      {0x7F800000, false}, {0xFFC00000, false}, {0xFF800000, false}, {0x7FFFFFFF, false},
      {0x00000001, true},  {0x80000000, true},  {0x3F800000, true},  {0x7F7FFFFF, true},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    // The leading zero word moves the float to offset 4, so an error that reported position 0
    // would be noticed.
    w.u32(0).u32(c.bits);
    const auto data = w.take();
    ByteReader r(data, "T");
    auto f = r.f32_at(4);
    if (c.ok) {
      ASSERT_TRUE(f.has_value());
      // Comparing bits catches a lost sign on negative zero, which a float comparison would treat
      // as equal to zero.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*f), c.bits);
    } else {
      EXPECT_EQ(f.error(), r.error_at(4, "non-finite float"));
    }
  }
}

// The second component starts 4 bytes into the vector, and the error must point there and not at
// the vector's start.
TEST(ByteReader, Vec3ReportsTheFailingComponent) {
  ByteWriter w;
  w.f32(1.0f).f32_bits(0x7F800000).f32(2.0f);
  const auto data = w.take();
  ByteReader r(data, "T");
  EXPECT_EQ(r.vec3_at(0).error(), r.error_at(4, "non-finite float"));
  ByteWriter ok;
  ok.f32(1.0f).f32(-2.0f).f32(3.5f);
  const auto good = ok.take();
  EXPECT_EQ(ByteReader(good, "T").vec3_at(0).value(), (std::array<float, 3>{1.0f, -2.0f, 3.5f}));
}

TEST(ByteReader, NameFields) {
  ByteWriter w;
  // The fields start at 0, 4, 8 and 10. A name ends at its first zero byte or at the field width,
  // so "abcd" needs no terminator. Byte 0xE9 is read as Latin-1 and comes out as the two UTF-8
  // bytes C3 A9.
  w.fixed("ab", 4).text("abcd").u8(0xE9).u8('x').u16(0);
  const auto data = w.take();
  ByteReader r(data, "T");
  EXPECT_EQ(r.name_at(0, 4), "ab");
  EXPECT_EQ(r.name_at(4, 4), "abcd");
  EXPECT_EQ(r.name_at(8, 4), "\xC3\xA9x");
  EXPECT_EQ(r.name_at(10, 2), "");
}

// The first argument is a base and the second a field position relative to it; the word found
// there is relative to the same base. With base 4 and field 0, the word at 4 holds 8, giving 12.
// Field 8 reads 13 from offset 12, and the resulting 17 is the position reported as past the
// input.
TEST(ByteReader, RelativePositions) {
  ByteWriter w;
  w.u32(0).u32(8).u32(12).u32(13);
  const auto data = w.take();  // 16 bytes
  ByteReader r(data, "ANIM");
  EXPECT_EQ(r.relative_at(4, 0, "animation-relative overflow").value(), 12U);
  EXPECT_EQ(r.relative_at(4, 4, "animation-relative overflow").value(), 16U);  // at the end
  EXPECT_EQ(r.relative_at(4, 8, "animation-relative overflow").error(),
            r.error_at(17, "range exceeds input"));
}

// The last argument is the stride in bytes. With stride 8 the u16 values come from offsets 0 and 8
// and the u32 values from 4 and 12, the same two 8-byte records that the pair-and-word read
// returns whole.
TEST(ByteReader, ArrayReads) {
  ByteWriter w;
  w.u16(1).u16(2).u32(3).u16(4).u16(5).u32(6);
  const auto data = w.take();
  ByteReader r(data, "T");
  EXPECT_EQ(r.u16_array(0, 2, 8), (std::vector<std::uint16_t>{1, 4}));
  EXPECT_EQ(r.u32_array(4, 2, 8), (std::vector<std::uint32_t>{3, 6}));
  EXPECT_EQ(r.u16_pair_word_array(0, 2),
            (std::vector<U16PairWord>{{1, 2, 3}, {4, 5, 6}}));
}

TEST(ChunkDirectory, DecodesEntriesInOrder) {
  const auto file = ChunkFileBuilder()
                        .chunk("LEVL", {1, 2, 3, 4}, 1, 9)
                        .chunk("TEXT", {5, 6}, 2)
                        .chunk("LEVL", {7}, 3)
                        .build();
  ByteReader r(file, "WDATA");
  // The arguments are the size limit, the message for exceeding it, and the largest accepted chunk
  // count.
  auto dir = r.chunk_directory(1 << 20, "world data size policy exceeded", 16);
  ASSERT_TRUE(dir.has_value()) << dir.error().display();
  ASSERT_EQ(dir->size(), 3U);
  EXPECT_EQ((*dir)[0].tag, "LEVL");
  EXPECT_EQ((*dir)[0].count, 1U);
  EXPECT_EQ((*dir)[0].extra, 9U);
  EXPECT_EQ((*dir)[1].tag, "TEXT");
  // Repeated tags stay in the directory, so the caller has to choose which one counts. An absent
  // tag gives a null pointer, which must be tested before use.
  EXPECT_EQ(find_chunk(*dir, "LEVL", DuplicateTag::First)->count, 1U);
  EXPECT_EQ(find_chunk(*dir, "LEVL", DuplicateTag::Last)->count, 3U);
  EXPECT_EQ(find_chunk(*dir, "NONE", DuplicateTag::First), nullptr);
}

TEST(ChunkDirectory, Errors) {
  const std::vector<std::uint8_t> short_file(7);
  EXPECT_EQ(ByteReader(short_file, "PDATA").chunk_directory(100, "x", 4).error().display(),
            "data at 0x0, entry None: PDATA: range exceeds input");

  const std::vector<std::uint8_t> big(101);
  EXPECT_EQ(ByteReader(big, "PDATA")
                .chunk_directory(100, "player data size policy exceeded", 4)
                .error()
                .reason,
            "PDATA: player data size policy exceeded");

  // Two entries against a limit of one: the error points at the count field, 4 bytes into the
  // header.
  const auto many = ChunkFileBuilder().chunk("A123", {}, 0).chunk("B123", {}, 0).build();
  EXPECT_EQ(ByteReader(many, "WDATA").chunk_directory(1000, "x", 1).error().display(),
            "data at 0x4, entry None: WDATA: chunk count policy exceeded");

  // The directory claims a third entry that lies beyond the input.
  const auto cut = ChunkFileBuilder().raw_entry("LEVL", 0, 0).header_count(2).build();
  // The 8-byte header and one 16-byte entry end at 24, or 0x18, which is where the next claimed
  // entry would start.
  EXPECT_EQ(ByteReader(cut, "WDATA").chunk_directory(1000, "x", 4).error().display(),
            "data at 0x18, entry None: WDATA: range exceeds input");
}

TEST(ChunkDirectory, LastEntryEndingAtInputEndAndInvalidTags) {
  // Tags are stored with their bytes reversed, so these four bytes read as "LEV" followed by the
  // replacement character for the invalid 0xFF.
  const auto file = ChunkFileBuilder()
                        .raw_tag_entry({0xFF, 'V', 'E', 'L'}, 0, 0)
                        .raw_entry("LEVL", 0, 0)
                        .build();
  ASSERT_EQ(file.size(), 8U + 32U);
  ByteReader r(file, "WDATA");
  auto dir = r.chunk_directory(1000, "x", 4);
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ((*dir)[0].tag, "LEV\xEF\xBF\xBD");
  // The result points into the directory that was passed in, so it is valid only as long as that
  // vector is neither destroyed nor reallocated.
  EXPECT_EQ(find_chunk(*dir, "LEVL", DuplicateTag::First), &(*dir)[1]);
}

}  // namespace
}  // namespace zef::formats
