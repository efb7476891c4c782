/*
 * Tests critter::parse, which turns a chunk file into one list of fixed-size records per known tag
 * plus the raw chunk directory, and critter::read_name, which extracts text from such a record.
 * Files are put together with ChunkFileBuilder from records of recognisable fill bytes, and split
 * cuts the same bytes into the expected lists. The failure cases compare complete errors, because
 * the offset shows which check fired first when a file has more than one problem.
 */
#include "zef/formats/critter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "parse_error_cases.hpp"
#include "zef/testkit/chunk_file.hpp"

namespace zef::formats {
namespace {

using testkit::ChunkFileBuilder;
using Data = std::vector<std::uint8_t>;
using Records = std::vector<CritterRecord>;

ParseError error_at(std::uint64_t offset, const std::string& message) {
  return ParseError{std::nullopt, offset, "CRITTER: " + message};
}

// `count` records of `size` bytes, record i filled with the byte first + i.
Data records(std::size_t count, std::size_t size, std::uint8_t first) {
  // For example, records(2, 3, 7) gives 7 7 7 8 8 8. Neighbouring records differ, so a wrong
  // stride or order shows up in a comparison.
  Data d;
  for (std::size_t i = 0; i < count; ++i)
    d.insert(d.end(), size, static_cast<std::uint8_t>(first + i));
  return d;
}

// The size must be non-zero and divide the data exactly, or the last step would run past the end.
Records split(const Data& d, std::size_t size) {
  Records out;
  for (std::size_t at = 0; at < d.size(); at += size)
    out.emplace_back(d.begin() + at, d.begin() + at + size);
  return out;
}

TEST(Critter, CopiesEveryKindOfRecord) {
  struct Kind {
    const char* tag;
    std::size_t size;
    // A pointer to member lets a single loop compare the list belonging to each tag.
    Records CritterData::*list;
  };
  const Kind kinds[] = {
      {"TYPE", 320, &CritterData::type_records}, {"DESC", 48, &CritterData::desc_records},
      {"ADDA", 48, &CritterData::adda_records},  {"NODE", 80, &CritterData::node_records},
      {"MOVE", 144, &CritterData::move_records}, {"PTRN", 80, &CritterData::ptrn_records},
      {"DAMG", 80, &CritterData::damg_records},  {"SFXX", 80, &CritterData::sfxx_records},
  };
  ChunkFileBuilder b;
  // Fills step by 10 and a kind uses two values, so the eight kinds cover 1-2, 11-12 and so on up
  // to 71-72 without sharing a byte. Records put in the wrong list cannot compare equal.
  std::uint8_t fill = 1;
  for (const Kind& k : kinds) {
    b.chunk(k.tag, records(2, k.size, fill), 2, fill);
    fill = static_cast<std::uint8_t>(fill + 10);
  }
  // Unknown tags stay in the directory only, even when they point nowhere.
  b.raw_entry("ZZZZ", 0xFFFFFFF0, 0xFFFFFFFF, 9);
  // The built file is a temporary that is gone after this statement, so the records compared below
  // have to be copies.
  auto data = critter::parse(b.build());
  ASSERT_TRUE(data.has_value()) << data.error().display();

  // The fill sequence restarts so that the expected bytes follow the same order as the build loop.
  fill = 1;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.tag);
    EXPECT_EQ((*data).*k.list, split(records(2, k.size, fill), k.size));
    fill = static_cast<std::uint8_t>(fill + 10);
  }
  ASSERT_EQ(data->chunks.size(), 9U);
  EXPECT_EQ(data->chunks[8], (ChunkEntry{"ZZZZ", 0xFFFFFFF0, 0xFFFFFFFF, 9}));
  EXPECT_EQ(data->chunks[1].tag, "DESC");
  // DESC is the second kind, so its extra word is the second fill value, 1 + 10.
  EXPECT_EQ(data->chunks[1].extra, 11U);
}

// A later chunk replaces the records of an earlier one with the same tag; the lists are not
// joined.
TEST(Critter, LastChunkOfATagCounts) {
  ChunkFileBuilder b;
  b.chunk("TYPE", records(3, 320, 1), 3).chunk("TYPE", records(5, 320, 50), 5);
  auto data = critter::parse(b.build());
  ASSERT_TRUE(data.has_value()) << data.error().display();
  EXPECT_EQ(data->type_records, split(records(5, 320, 50), 320));

  // A later empty TYPE chunk replaces the records and leaves the file without TYPE.
  b.chunk("TYPE", {}, 0);
  EXPECT_EQ(critter::parse(b.build()).error(), error_at(0, "critter WAD without TYPE"));
}

TEST(Critter, RecordsMayStartAnywhereAndEndAtTheFileEnd) {
  // DESC records after one padding byte (an odd offset), the last ending at the file's end.
  const auto with_desc = [](std::uint32_t offset) {
    ChunkFileBuilder b;
    b.chunk("TYPE", records(1, 320, 1), 1).raw_entry("DESC", offset, 2);
    return b.build();
  };
  // The file's length does not depend on the offset stored in it, so a first build with offset 0
  // measures where the appended data will go.
  const auto odd = static_cast<std::uint32_t>(with_desc(0).size() + 1);
  ASSERT_EQ(odd % 2, 1U);
  Data file = with_desc(odd);
  file.push_back(0xEE);
  const Data desc = records(2, 48, 7);
  file.insert(file.end(), desc.begin(), desc.end());
  auto data = critter::parse(file);
  ASSERT_TRUE(data.has_value()) << data.error().display();
  EXPECT_EQ(data->desc_records, split(desc, 48));

  // Losing one byte cuts the last record short, yet the error gives the start of the whole record
  // range, not the missing byte.
  file.pop_back();
  EXPECT_EQ(critter::parse(file).error(), error_at(odd, "range exceeds input"));
}

TEST(Critter, RecordCountLimit) {
  ChunkFileBuilder fits;
  // Exactly 4,096 records of 144 bytes are accepted.
  fits.chunk("TYPE", records(1, 320, 1), 1).chunk("MOVE", Data(4096 * 144, 3), 4096);
  auto data = critter::parse(fits.build());
  ASSERT_TRUE(data.has_value()) << data.error().display();
  EXPECT_EQ(data->move_records.size(), 4096U);

  // 4,097 fails at the entry's count field even though the bytes are there.
  ChunkFileBuilder over;
  over.chunk("TYPE", records(1, 320, 1), 1).chunk("MOVE", Data(4097 * 144, 3), 4097);
  // The position is the 8-byte header, the 16-byte TYPE entry, and then 8 bytes into the MOVE
  // entry: 32.
  EXPECT_EQ(critter::parse(over.build()).error(),
            error_at(8 + 16 + 8, "record count policy exceeded"));
}

std::vector<ParseErrorCase> error_cases() {
  std::vector<ParseErrorCase> cases;
  cases.push_back({"short header", Data(7, 0), error_at(0, "range exceeds input")});
  cases.push_back({"too big", Data(critter::kSizeLimit + 1, 0),
                   error_at(0, "critter data size policy exceeded")});
  {
    ChunkFileBuilder b;
    // The 65 entries are really present, so the count limit is what fails and not the directory's
    // range.
    for (int i = 0; i < 65; ++i) b.raw_entry("XXXX", 0, 0);
    cases.push_back({"65 chunks", b.build(), error_at(4, "chunk count policy exceeded")});
  }
  {
    ChunkFileBuilder b;
    // With the directory placed last, the second claimed entry would begin exactly at the end of
    // the file, which makes the expected offset the file size.
    b.chunk("TYPE", records(1, 320, 1), 1).directory_at_end().header_count(2);
    const Data file = b.build();
    cases.push_back({"entry past the end", file, error_at(file.size(), "range exceeds input")});
  }
  {
    ChunkFileBuilder b;
    b.chunk("DESC", records(2, 48, 1), 2);
    cases.push_back({"only DESC", b.build(), error_at(0, "critter WAD without TYPE")});
  }
  {
    // A chunk that a later one of its tag replaces is still checked.
    ChunkFileBuilder b;
    // The final empty NODE chunk would win, but the first one lies outside the file and must still
    // fail the parse.
    b.raw_entry("NODE", 0x100000, 1).chunk("TYPE", records(1, 320, 1), 1).chunk("NODE", {}, 0);
    cases.push_back(
        {"replaced chunk past the end", b.build(), error_at(0x100000, "range exceeds input")});
  }
  {
    // Entries are checked in directory order: the count of the first bad one is reported.
    ChunkFileBuilder b;
    // Both later entries are bad. SFXX comes first, so its count of 5,000 is reported and the DAMG
    // offset is not.
    b.chunk("TYPE", records(1, 320, 1), 1)
        .raw_entry("SFXX", 8, 5000)
        .raw_entry("DAMG", 0x100000, 1);
    cases.push_back(
        {"first bad entry", b.build(), error_at(8 + 16 + 8, "record count policy exceeded")});
  }
  {
    // A bad record chunk is reported before a later entry outside the file.
    ChunkFileBuilder b;
    b.chunk("TYPE", records(1, 320, 1), 1)
        .raw_entry("SFXX", 8, 5000)
        .directory_at_end()
        .header_count(3);
    // The directory closes the file, so the SFXX entry starts 16 bytes before the end and its
    // count lies 8 bytes further on. Decoding the full directory before checking records would
    // report the missing third entry instead.
    const Data file = b.build();
    cases.push_back({"bad entry before an entry past the end", file,
                     error_at(file.size() - 16 + 8, "record count policy exceeded")});
  }
  return cases;
}

TEST(Critter, Errors) {
  expect_parse_errors(critter::parse, error_cases());
}

TEST(Critter, ReadName) {
  struct Case {
    Data record;
    std::size_t offset, width;
    std::string name;
  };
  // The x and y around the first field show that neither neighbour leaks into the name. Bytes are
  // taken as UTF-8, unlike ByteReader::name_at, so a lone 0xE9 becomes the replacement character.
  // A zero-width field at the record's end is allowed and gives an empty name.
  const Case cases[] = {
      {{'x', 'A', 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'y'}, 1, 16, "ABC"},
      {{'A', 'B', 'C', 'D'}, 0, 4, "ABCD"},  // no zero byte: the whole field
      {{'A', 'B', 'C', 'D'}, 1, 2, "BC"},
      {{0xC3, 0xA9, 0}, 0, 3, "\xC3\xA9"},  // UTF-8, not Latin-1
      {{0xE9, 'a'},
       0,
       2,
       "\xEF\xBF\xBD"
       "a"},
      {{'A'}, 1, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(critter::read_name(c.record, c.offset, c.width), c.name);
  }
}

// Bytes 10 to 16 would need a 17-byte record. Offset and width come from the caller, so a bad pair
// stops the program instead of returning an error.
TEST(CritterDeathTest, ReadNameOutsideTheRecordIsAFault) {
  const Data record(16, 'a');
  EXPECT_DEATH((void)critter::read_name(record, 10, 7), "critter name field outside its record");
}

}  // namespace
}  // namespace zef::formats
