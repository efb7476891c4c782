/*
 * Checks how a text ROM, a file of tagged chunks, is parsed into definitions, lists and font
 * names, and which error damaged input gives. An 8-byte header holds the position and number of
 * the 16-byte directory entries, each with a reversed tag, the chunk's position at +4 and its
 * record count at +8. STRS gives a definition its line count and first line, TOFF turns a line
 * number into an offset within TEXT, and SDEF does the same for names in DEFS. The tests build a
 * good file, overwrite one word or tag in a copy, and compare the resulting error text.
 */
#include "zef/formats/textrom.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zef/testkit/textrom_file.hpp"

namespace zef::formats {
namespace {

using testkit::TextRomBuilder;
using Data = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

void put_u32(Data& d, std::uint64_t at, std::uint32_t v) {
  // Writes the low byte first. The checked at() throws if a test computes a position outside the
  // file, so a bad test fails instead of writing over other memory.
  for (int i = 0; i < 4; ++i) d.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Position of the directory entry with the (reversed) tag in a built file.
std::uint64_t entry_of(const Data& d, std::string_view tag) {
  // The top byte is widened before the shift: shifted as an int, a value from 0x80 up would reach
  // the sign bit.
  const std::uint64_t dir = d[0] | d[1] << 8 | d[2] << 16 | std::uint64_t{d[3]} << 24;
  const std::uint32_t count = d[4] | d[5] << 8;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = dir + 16 * i;
    if (d[at] == tag[3] && d[at + 1] == tag[2] && d[at + 2] == tag[1] && d[at + 3] == tag[0]) {
      return at;
    }
  }
  // Fails the running test but does not stop it, since the function still has to return a value.
  ADD_FAILURE() << "no entry " << tag;
  return 0;
}

void rename_chunk(Data& d, std::string_view tag) {
  // Only the tag changes, so the directory keeps its length and the other entries their places.
  // The parser passes over tags it does not know, which makes the chunk simply missing.
  std::memcpy(&d[entry_of(d, tag)], "XXXX", 4);
}

// The display form of the error that parsing `d` gives, or "parsed".
std::string failure(const Data& d) {
  auto rom = textrom::parse(d);
  // A parse that succeeds against expectation then shows up as "parsed" next to the expected
  // error.
  return rom.has_value() ? "parsed" : rom.error().display();
}

std::string error_at(std::uint64_t offset, std::string message) {
  return ParseError{std::nullopt, offset, "TEXTROM: " + message}.display();
}

TEST(TextRom, ParsesDefinitionsListsAndFonts) {
  // The text after \xFF is a separate literal because a hex escape takes in all hex digits that
  // follow, and b is one.
  const TextRomBuilder b = TextRomBuilder()
                               .font("BIG")
                               .font("SMALL")
                               .def("TITLE", {"Hello", "World"}, 1, {1, 2, 3, 4, 5, 6, 7, 8})
                               .def("EMPTY", {})
                               .def("BAD", {"a\xFF"
                                            "b",
                                            ""})
                               .def("TITLE", {"second"})
                               .list("MENU", {2, 0, 4, 1})
                               .list("NONE", {});
  auto rom = textrom::parse(b.build());
  ASSERT_TRUE(rom.has_value()) << rom.error().display();
  EXPECT_EQ(rom->fonts, (Strings{"BIG", "SMALL"}));
  ASSERT_EQ(rom->definitions.size(), 4U);
  EXPECT_EQ(rom->definitions[0],
            (TextDef{"TITLE", {"Hello", "World"}, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8}}));
  EXPECT_EQ(rom->definitions[1], (TextDef{"EMPTY", {}, 2, 0, {}}));
  // Invalid UTF-8 becomes U+FFFD; the parse goes on.
  EXPECT_EQ(rom->definitions[2], (TextDef{"BAD",
                                          {"a\xEF\xBF\xBD"
                                           "b",
                                           ""},
                                          2,
                                          0,
                                          {}}));
  EXPECT_EQ(rom->definitions[3].first_line, 4U);
  // Member 4 is not below the number of definitions and is dropped.
  EXPECT_EQ(rom->lists, (std::vector<TextList>{{"MENU", {2, 0, 1}}, {"NONE", {}}}));

  // Two definitions share this name; the lookup gives the first.
  ASSERT_NE(textrom::find_def(*rom, "TITLE"), nullptr);
  EXPECT_EQ(textrom::find_def(*rom, "TITLE")->lines, (Strings{"Hello", "World"}));
  EXPECT_EQ(textrom::find_def(*rom, "MISSING"), nullptr);
  const auto menu = textrom::find_list(*rom, "MENU");
  EXPECT_EQ(std::vector<std::uint32_t>(menu.begin(), menu.end()),
            (std::vector<std::uint32_t>{2, 0, 1}));
  // An unknown list gives an empty range, the same as a list without members such as NONE, so
  // callers cannot tell the two apart by the result.
  EXPECT_TRUE(textrom::find_list(*rom, "MISSING").empty());
}

TEST(TextRom, FirstEntryOfATagCounts) {
  testkit::ChunkFileBuilder chunks = TextRomBuilder().def("A", {"x"}).chunks();
  // This second STRS entry lies far outside the file and has more records than the limit of 4096.
  // The parse can succeed only if the later entry is neither used nor checked.
  chunks.raw_entry("STRS", 0x7FFFFFF0, 5000);
  auto rom = textrom::parse(chunks.build());
  ASSERT_TRUE(rom.has_value()) << rom.error().display();
  EXPECT_EQ(rom->definitions.size(), 1U);
}

TEST(TextRom, RequiredChunksInOrder) {
  // The directory after the data, so that its offset is not the header's end.
  const Data base = TextRomBuilder().def("A", {"x"}).chunks().directory_at_end().build();
  const std::uint64_t dir = base[0] | base[1] << 8 | base[2] << 16;
  ASSERT_GT(dir, 8U);
  for (const char* tag : {"TEXT", "TOFF", "STRS", "DEFS", "SDEF"}) {
    Data d = base;
    rename_chunk(d, tag);
    EXPECT_EQ(failure(d), error_at(dir, std::string("no ") + tag + " chunk"));
  }
  Data two_missing = base;
  // SDEF is removed first, yet TOFF is the one reported: the error follows the parser's own order
  // of lookup and stops at the first missing chunk.
  rename_chunk(two_missing, "SDEF");
  rename_chunk(two_missing, "TOFF");
  EXPECT_EQ(failure(two_missing), error_at(dir, "no TOFF chunk"));
}

TEST(TextRom, HeaderErrors) {
  const Data good = TextRomBuilder().def("A", {"x"}).build();
  Data too_many = good;
  // Up to 16 chunks are allowed, so 17 is the first count refused.
  put_u32(too_many, 4, 17);
  Data directory_past_end = good;
  // The five entries take 80 bytes; starting them at size - 80 + 1 makes the directory end one
  // byte past the file.
  put_u32(directory_past_end, 0, static_cast<std::uint32_t>(good.size()) - 16 * 5 + 1);
  Data big(textrom::kSizeLimit + 1, 0);
  EXPECT_EQ(failure(Data(7, 0)), error_at(0, "range exceeds input"));
  EXPECT_EQ(failure(big), error_at(0, "text ROM size policy exceeded"));
  EXPECT_EQ(failure(too_many), error_at(4, "chunk count policy exceeded"));
  EXPECT_EQ(failure(directory_past_end), error_at(good.size() - 16 * 5 + 1, "range exceeds input"));
}

// One font, one definition "ABC" with the line "abc": the text area and the
// name area are exactly four bytes, so no padding ends a string early.
struct Small {
  TextRomBuilder builder = TextRomBuilder().font("F").def("ABC", {"abc"});
  // Members are initialised in the order they are declared, so `builder` has to stay ahead of
  // `file` and the offsets.
  Data file = builder.build();
  std::uint64_t text = builder.offset_of("TEXT");
  std::uint64_t toff = builder.offset_of("TOFF");
  std::uint64_t strs = builder.offset_of("STRS");
  std::uint64_t defs = builder.offset_of("DEFS");
  std::uint64_t sdef = builder.offset_of("SDEF");
  std::uint64_t font = builder.offset_of("FONT");
};

TEST(TextRom, DefinitionErrors) {
  const Small s;
  // These two distances are what the cases below rest on: a string area ends where its offset
  // table starts, so offset 4 is the first one outside.
  ASSERT_EQ(s.toff, s.text + 4);
  ASSERT_EQ(s.sdef, s.defs + 4);
  ASSERT_TRUE(textrom::parse(s.file).has_value());
  struct Case {
    const char* name;
    std::uint64_t at;
    std::uint32_t value;
    std::string error;
  };
  // Limits come in pairs: 4097 records or 257 lines break the policy, while 4096 and 256 pass it
  // and fail at the next check, for lack of data. The value 0x64636261 is stored as the bytes
  // "abcd" and so replaces the zero byte after "abc". The offset 0xFFFFFFFF is added to the chunk
  // position in 64 bits, so the reported position may lie above 4 GiB.
  const Case cases[] = {
      {"4097 definitions", entry_of(s.file, "STRS") + 8, 4097,
       error_at(s.strs, "entry count policy exceeded")},
      {"records past the end", entry_of(s.file, "STRS") + 8, 4096,
       error_at(s.strs, "range exceeds input")},
      {"257 lines", s.strs, 257, error_at(s.strs, "line count policy exceeded")},
      {"256 lines pass the policy", s.strs, 256, error_at(s.toff, "line 1 beyond TOFF")},
      {"first line beyond TOFF", s.strs + 4, 7, error_at(s.toff, "line 7 beyond TOFF")},
      {"line at the TOFF offset", s.toff, 4, error_at(s.toff, "string outside its chunk")},
      {"line far outside", s.toff, 0xFFFFFFFF,
       error_at(s.text + 0xFFFFFFFF, "string outside its chunk")},
      {"line without a zero byte", s.text, 0x64636261, error_at(s.text, "unterminated string")},
      {"name at the SDEF offset", s.sdef, 4, error_at(s.sdef, "string outside its chunk")},
      {"name without a zero byte", s.defs, 0x44434241, error_at(s.defs, "unterminated string")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data d = s.file;
    put_u32(d, c.at, c.value);
    EXPECT_EQ(failure(d), c.error);
  }
}

TEST(TextRom, FontNameEndsBeforeTheTextArea) {
  const Small s;
  Data d = s.file;
  ASSERT_EQ(s.text, s.font + 20);
  // All 20 bytes of the font record become letters. A search that ran on into the text area would
  // find the zero byte after "abc" and accept the name, so the error shows that it stops at TEXT.
  std::fill(d.begin() + static_cast<std::ptrdiff_t>(s.font),
            d.begin() + static_cast<std::ptrdiff_t>(s.text), 'A');
  EXPECT_EQ(failure(d), error_at(s.font, "unterminated string"));
}

TEST(TextRom, ManyDefinitionsWithinPolicy) {
  TextRomBuilder b;
  // The largest count allowed. The definitions have no lines, which also covers a file without any
  // text.
  for (int i = 0; i < 4096; ++i) b.def("D" + std::to_string(i), {});
  auto rom = textrom::parse(b.build());
  ASSERT_TRUE(rom.has_value()) << rom.error().display();
  EXPECT_EQ(rom->definitions.size(), 4096U);
  EXPECT_EQ(rom->definitions.back().name, "D4095");
}

TEST(TextRom, EmptyTextAreaIsStillPlaced) {
  // TEXT moved past the input (so TOFF lies before it and the area is
  // empty): its offset bounds the font names, so it must be refused.
  const Small s;
  Data d = s.file;
  put_u32(d, entry_of(d, "TEXT") + 4, 0x7FFFFF00);
  EXPECT_EQ(failure(d), error_at(0x7FFFFF00, "range exceeds input"));
  // At the input's end it is accepted as long as nothing is read from it.
  Data no_lines = TextRomBuilder().font("F").def("A", {}).build();
  // A position equal to the file size is valid for an empty area. The font name can still be read,
  // since it now has the whole rest of the file as its bound.
  put_u32(no_lines, entry_of(no_lines, "TEXT") + 4, static_cast<std::uint32_t>(no_lines.size()));
  auto rom = textrom::parse(no_lines);
  ASSERT_TRUE(rom.has_value()) << rom.error().display();
  EXPECT_EQ(rom->fonts, Strings{"F"});
}

TEST(TextRom, Fonts) {
  TextRomBuilder twenty;
  for (int i = 0; i < 20; ++i) twenty.font("F" + std::to_string(i));
  twenty.def("A", {"x"});
  auto rom = textrom::parse(twenty.build());
  ASSERT_TRUE(rom.has_value()) << rom.error().display();
  // Fonts past the sixteenth are dropped without an error, unlike surplus definitions or lists,
  // which make the parse fail.
  ASSERT_EQ(rom->fonts.size(), 16U);
  EXPECT_EQ(rom->fonts.back(), "F15");

  const Small s;
  Data none = s.file;
  put_u32(none, entry_of(none, "FONT") + 8, 0);
  EXPECT_TRUE(textrom::parse(none)->fonts.empty());
  // A second record would start at the text area.
  Data two = s.file;
  put_u32(two, entry_of(two, "FONT") + 8, 2);
  EXPECT_EQ(failure(two), error_at(s.text, "string outside its chunk"));
}

TEST(TextRom, Lists) {
  const TextRomBuilder b = TextRomBuilder().def("A", {}).def("B", {}).list("L", {1, 0});
  const Data good = b.build();
  const std::uint64_t list = b.offset_of("LIST");
  const std::uint64_t loff = b.offset_of("LOFF");

  Data too_many = good;
  // Up to 64 lists are allowed; 65 is the first count refused.
  put_u32(too_many, entry_of(good, "LIST") + 8, 65);
  EXPECT_EQ(failure(too_many), error_at(list, "list count policy exceeded"));

  Data members_past_end = good;
  // The word at +4 of a list record is the number of its first member. Members take 4 bytes, so
  // 0x10000000 lands 0x40000000 bytes past the start of LOFF.
  put_u32(members_past_end, list + 4, 0x10000000);
  EXPECT_EQ(failure(members_past_end), error_at(loff + 0x40000000ULL, "range exceeds input"));

  Data name_outside = good;
  // List names are stored in DEFS together with the definition names, so the reported position
  // counts from there although the offset stands in LDEF.
  put_u32(name_outside, b.offset_of("LDEF"), 0x1000);
  EXPECT_EQ(failure(name_outside),
            error_at(b.offset_of("DEFS") + 0x1000, "string outside its chunk"));

  // Without one of the three list chunks no list chunk is looked at.
  for (const char* missing : {"LIST", "LOFF", "LDEF"}) {
    SCOPED_TRACE(missing);
    // Starts from the copy with 65 lists, which fails as long as all three chunks are present.
    // That it now parses, with both definitions intact, shows that the count was not even checked.
    Data d = too_many;
    rename_chunk(d, missing);
    auto rom = textrom::parse(d);
    ASSERT_TRUE(rom.has_value()) << rom.error().display();
    EXPECT_TRUE(rom->lists.empty());
    EXPECT_EQ(rom->definitions.size(), 2U);
  }
}

}  // namespace
}  // namespace zef::formats
