/*
 * Checks how pdata::parse cuts a chunk file into pieces when the directory gives a chunk's offset
 * but no length. A chunk runs to the next larger boundary, which is another chunk's offset, the
 * directory or the end of the file. The tests build files with ChunkFileBuilder, parse them and
 * compare the chunk bytes, the 384-byte block taken from the first PDAT chunk and the results of
 * pdata::find_chunk. Files that must be refused come from error_cases and run through
 * expect_parse_errors.
 */
#include "zef/formats/pdata.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "parse_error_cases.hpp"
#include "zef/testkit/chunk_file.hpp"

namespace zef::formats {
namespace {

using testkit::ChunkFileBuilder;
using Data = std::vector<std::uint8_t>;

ParseError error_at(std::uint64_t offset, const std::string& message) {
  return ParseError{std::nullopt, offset, "PDATA: " + message};
}

// n bytes counting up from `first`.
Data counting(std::size_t n, std::uint8_t first = 0) {
  Data d(n);
  // The values wrap after 255: counting(400, 7) is back at 0 at index 249.
  std::iota(d.begin(), d.end(), first);
  return d;
}

// The third argument is an end offset, not a length.
Data slice(const Data& file, std::size_t start, std::size_t end) {
  return Data(file.begin() + static_cast<std::ptrdiff_t>(start),
              file.begin() + static_cast<std::ptrdiff_t>(end));
}

TEST(Pdata, ChunksRunToTheNextBoundary) {
  ChunkFileBuilder b;
  b.chunk("SFXX", counting(10, 1), 3, 4)  // padded to 12 by the next chunk's alignment
      .chunk("PDAT", counting(400, 7), 1)
      .chunk("DAMG", counting(8, 100), 0);
  const Data file = b.build();
  auto data = pdata::parse(file);
  ASSERT_TRUE(data.has_value()) << data.error().display();

  ASSERT_EQ(data->chunks.size(), 3U);
  const PlayerChunk& sfxx = data->chunks[0];
  EXPECT_EQ(sfxx.tag, "SFXX");
  EXPECT_EQ(sfxx.offset, b.data_offset(0));
  EXPECT_EQ(sfxx.count, 3U);
  EXPECT_EQ(sfxx.extra, 4U);
  EXPECT_EQ(sfxx.data, slice(file, b.data_offset(0), b.data_offset(1)));
  // The two padding bytes belong to the chunk, because its end is the next chunk's offset.
  EXPECT_EQ(sfxx.data.size(), 12U);
  EXPECT_EQ(data->chunks[1].data, counting(400, 7));
  EXPECT_EQ(data->chunks[2].data, counting(8, 100));  // the last chunk runs to the file's end

  // The block holds the first 384 bytes of the chunk; the other 16 are still in chunks[1].
  const Data pdat = counting(384, 7);
  EXPECT_TRUE(std::equal(pdat.begin(), pdat.end(), data->pdat.begin()));

  ASSERT_NE(pdata::find_chunk(*data, "DAMG"), nullptr);
  EXPECT_EQ(pdata::find_chunk(*data, "DAMG")->offset, b.data_offset(2));
  // The result points into data->chunks, so it must not be used after that vector is changed or
  // destroyed.
  EXPECT_EQ(pdata::find_chunk(*data, "PDAT"), &data->chunks[1]);
  EXPECT_EQ(pdata::find_chunk(*data, "GMAD"), nullptr);
}

TEST(Pdata, DirectoryAndSharedOffsetsAreBoundaries) {
  // The directory after the data: the last chunk runs up to it.
  ChunkFileBuilder at_end;
  // If the directory were no boundary, the chunk would take in its 16-byte entry as well and be
  // 400 bytes long.
  at_end.chunk("PDAT", counting(384), 0).directory_at_end();
  const Data file = at_end.build();
  auto data = pdata::parse(file);
  ASSERT_TRUE(data.has_value()) << data.error().display();
  EXPECT_EQ(data->chunks[0].data, counting(384));

  // Two entries at one offset both get the bytes up to the next larger boundary;
  // the first PDAT in directory order gives the block.
  ChunkFileBuilder shared;
  shared.chunk("PDAT", counting(384, 1), 0).chunk("PDAT", counting(400, 2), 0).directory_at_end();
  // With the directory at the end, one more entry does not move the data, so data_offset(1) stays
  // right.
  shared.raw_entry("SFXX", shared.data_offset(1), 0);
  const Data shared_file = shared.build();
  auto two = pdata::parse(shared_file);
  ASSERT_TRUE(two.has_value()) << two.error().display();
  // The boundary has to be larger than the chunk's own offset: stopping at an equal one would
  // leave both chunks empty.
  EXPECT_EQ(two->chunks[2].data, counting(400, 2));
  EXPECT_EQ(two->chunks[1].data, two->chunks[2].data);
  const Data first = counting(384, 1);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), two->pdat.begin()));
}

TEST(Pdata, SizeLimitIsInclusive) {
  ChunkFileBuilder b;
  // The 8-byte header and one 16-byte directory entry bring the file to exactly the limit.
  b.chunk("PDAT", Data(pdata::kSizeLimit - 8 - 16, 0), 0);
  Data file = b.build();
  ASSERT_EQ(file.size(), pdata::kSizeLimit);
  EXPECT_TRUE(pdata::parse(file).has_value());
  file.push_back(0);
  EXPECT_EQ(pdata::parse(file).error(), error_at(0, "player data size policy exceeded"));
}

std::vector<ParseErrorCase> error_cases() {
  std::vector<ParseErrorCase> cases;
  cases.push_back({"short header", Data(7, 0), error_at(0, "range exceeds input")});
  {
    ChunkFileBuilder b;
    for (int i = 0; i < 17; ++i) b.raw_entry("PDAT", 8, 0);
    cases.push_back({"17 chunks", b.build(), error_at(4, "chunk count policy exceeded")});
  }
  {
    ChunkFileBuilder b;
    // The header promises two entries and the directory has one, so the second would start exactly
    // at the file's end.
    b.chunk("PDAT", Data(384, 0), 0).directory_at_end().header_count(2);
    const Data file = b.build();
    cases.push_back({"entry past the end", file, error_at(file.size(), "range exceeds input")});
  }
  {
    ChunkFileBuilder b;
    b.chunk("PDAT", Data(384, 0), 0);
    // The new entry adds 16 bytes, so this offset lies 16 past the end of the finished file.
    const auto past = static_cast<std::uint32_t>(b.build().size() + 32);
    b.raw_entry("SFXX", past, 0);
    cases.push_back({"chunk past the end", b.build(), error_at(past, "range overflow")});
  }
  {
    // A chunk at the file's end is empty even when a bogus offset lies beyond it.
    ChunkFileBuilder b;
    b.chunk("PDAT", Data(384, 0), 0);
    // Two entries add 32 bytes, so end is the finished file's size. The expected error names end +
    // 8, which shows that the empty chunk at end was accepted.
    const auto end = static_cast<std::uint32_t>(b.build().size() + 32);
    b.raw_entry("DAMG", end, 0).raw_entry("SFXX", end + 8, 0);
    cases.push_back({"chunk at the end before a chunk past it", b.build(),
                     error_at(end + 8, "range overflow")});
  }
  {
    ChunkFileBuilder b;
    b.chunk("SFXX", Data(400, 0), 0).chunk("DAMG", Data(4, 0), 0);
    cases.push_back({"no PDAT", b.build(), error_at(0, "no PDAT chunk")});
  }
  {
    ChunkFileBuilder b;
    // One byte under 0x180, which is 384. The chunk is the last one and runs to the file's end.
    b.chunk("PDAT", Data(383, 0), 0);
    cases.push_back(
        {"383-byte PDAT", b.build(), error_at(b.data_offset(0), "PDAT shorter than 0x180")});
  }
  {
    // The first PDAT is the short one; a good second one does not help.
    ChunkFileBuilder b;
    b.chunk("PDAT", Data(100, 0), 0).chunk("PDAT", Data(384, 0), 0);
    cases.push_back(
        {"first PDAT short", b.build(), error_at(b.data_offset(0), "PDAT shorter than 0x180")});
  }
  {
    ChunkFileBuilder b;
    b.chunk("SFXX", Data(400, 0), 0);
    // One entry adds 16 bytes, so the chunk starts at the finished file's end. That is a valid
    // empty range, and it fails on its length instead.
    const auto end = static_cast<std::uint32_t>(b.build().size() + 16);
    b.raw_entry("PDAT", end, 0);
    cases.push_back(
        {"PDAT at the file's end", b.build(), error_at(end, "PDAT shorter than 0x180")});
  }
  return cases;
}

TEST(Pdata, Errors) {
  expect_parse_errors(pdata::parse, error_cases());
}

}  // namespace
}  // namespace zef::formats
