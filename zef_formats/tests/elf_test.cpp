/*
 * Tests the ELF32 reader from header checks through to reading named data. ElfBuilder produces a
 * small executable whose fields can be spoiled before or after it is built. elf::parse checks the
 * header, segments and symbol tables, find_symbol looks up a name, and read_symbol and read_at
 * turn an address into bytes through the loadable segments. The expected errors include file
 * offsets computed from the built image, so they follow the builder's layout.
 */
#include "zef/formats/elf.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zef/base/text.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::formats {
namespace {

using testkit::ElfBuilder;
using testkit::ElfImage;
using testkit::le_words;

// Matches what the reader reports: no entry number, and the ELF label in front of the message.
ParseError elf_error(std::uint64_t offset, const std::string& message) {
  return ParseError{std::nullopt, offset, "ELF: " + message};
}

// Copies a borrowed view into a vector so that it can be compared with expected bytes.
std::vector<std::uint8_t> as_vector(Bytes b) { return {b.begin(), b.end()}; }

// Header field positions used by the cases below.
constexpr std::size_t kPhoffField = 28;
constexpr std::size_t kShoffField = 32;
// Counted from the start of a section header, so it has to be added to section_header_at(n) before
// patching the image.
constexpr std::size_t kShOffsetField = 16;
constexpr std::size_t kShSizeField = 20;

TEST(Elf, ReadsSegmentsSymbolsAndObjects) {
  const std::vector<std::uint8_t> code = {0x08, 0x00, 0xE0, 0x03, 0, 0, 0, 0};
  const ElfImage exe = ElfBuilder()
                           .segment(0x0010'0000, code)
                           .function("main", 0x0010'0000, 8)
                           .object_words("enemy_table", {1, 2, 3})
                           .object("diff_mul_tab.15", {9, 8, 7, 6, 5}, 0x0024'A000)
                           .data(0x0024'A010, le_words({0xCAFEF00D}))
                           .build();
  // The parsed file refers to the image's bytes without copying them, so exe must outlive both
  // file and the views read from it.
  auto file = elf::parse(exe.bytes);
  ASSERT_TRUE(file.has_value()) << file.error().display();

  // The given segment first, then the data segments in address order.
  ASSERT_EQ(file->segments.size(), 3U);
  EXPECT_EQ(file->segments[0], (LoadSegment{exe.segment_offsets[0], 0x0010'0000, 8}));
  // The five-byte object at 0x24A000 and the four bytes at 0x24A010 share one segment, gap
  // included: 0x10 + 4 = 0x14 bytes.
  EXPECT_EQ(file->segments[1], (LoadSegment{exe.segment_offsets[1], 0x0024'A000, 0x14}));
  EXPECT_EQ(file->segments[2],
            (LoadSegment{exe.segment_offsets[2], testkit::kDefaultDataAddress, 12}));

  // The fields are address, size and kind, where kind 2 is a function and 1 a data object.
  EXPECT_EQ(elf::find_symbol(*file, "main"), (SymbolInfo{0x0010'0000, 8, 2}));
  // Global binding sits in the high bits of st_info: the kind keeps the low four.
  EXPECT_EQ(elf::find_symbol(*file, "diff_mul_tab.15"), (SymbolInfo{0x0024'A000, 5, 1}));
  EXPECT_EQ(elf::find_symbol(*file, ""), (SymbolInfo{0, 0, 0}));  // the null symbol
  // Names are matched whole; the numeric suffix after the dot is part of the name.
  EXPECT_EQ(elf::find_symbol(*file, "diff_mul_tab"), std::nullopt);

  // read_symbol takes both address and size from the symbol, so the caller gives only the name.
  EXPECT_EQ(as_vector(elf::read_symbol(*file, "enemy_table").value()), le_words({1, 2, 3}));
  EXPECT_EQ(as_vector(elf::read_symbol(*file, "diff_mul_tab.15").value()),
            (std::vector<std::uint8_t>{9, 8, 7, 6, 5}));
  // A row of a table and unnamed data, by address.
  EXPECT_EQ(as_vector(elf::read_at(*file, 0x0024'A002, 2).value()),
            (std::vector<std::uint8_t>{7, 6}));
  EXPECT_EQ(as_vector(elf::read_at(*file, 0x0024'A010, 4).value()), le_words({0xCAFEF00D}));
  // Reads borrow the file's bytes.
  EXPECT_EQ(elf::read_at(*file, 0x0010'0000, 8)->data(), exe.bytes.data() + exe.segment_offsets[0]);
}

struct HeaderCase {
  const char* what;
  // Runs before the build, for header fields that the builder writes itself.
  std::function<void(ElfBuilder&)> edit_builder;
  // Runs on the finished bytes, for changes of length or content that the builder would not
  // produce.
  std::function<void(ElfImage&)> edit_image;
  std::uint64_t offset;
  const char* message;
};

TEST(Elf, HeaderChecks) {
  const auto none = [](ElfBuilder&) {};
  const auto keep = [](ElfImage&) {};
  // A file shorter than the 52-byte header is a range error even if its magic is right. The format
  // is judged next, before the tables are followed, which is why a big-endian file cut to its
  // header still gets the format message. The four table size checks share offset 42, where the
  // size fields begin, whichever of them is wrong.
  const HeaderCase cases[] = {
      {"51 bytes with the magic", none, [](ElfImage& i) { i.bytes.resize(51); }, 0,
       "range exceeds input"},
      {"52-byte big-endian file", [](ElfBuilder& b) { b.ident(5, 2); },
       [](ElfImage& i) { i.bytes.resize(52); }, 0, "not a supported little-endian ELF32 file"},
      {"bad magic", none, [](ElfImage& i) { i.put_u8(3, 'G'); }, 0,
       "not a supported little-endian ELF32 file"},
      {"64-bit class", [](ElfBuilder& b) { b.ident(4, 2); }, keep, 0,
       "not a supported little-endian ELF32 file"},
      {"longer than 64 MiB", none, [](ElfImage& i) { i.bytes.resize(elf::kMaxFileSize + 1); }, 0,
       "not a supported little-endian ELF32 file"},
      {"phentsize 31", [](ElfBuilder& b) { b.phentsize(31); }, keep, 42,
       "ELF header table sizes outside policy"},
      {"shentsize 39", [](ElfBuilder& b) { b.shentsize(39); }, keep, 42,
       "ELF header table sizes outside policy"},
      {"phnum 65", [](ElfBuilder& b) { b.phnum(65); }, keep, 42,
       "ELF header table sizes outside policy"},
      {"shnum 1025", [](ElfBuilder& b) { b.shnum(1025); }, keep, 42,
       "ELF header table sizes outside policy"},
  };
  for (const HeaderCase& c : cases) {
    // A fresh builder for each case keeps one case's damage out of the next.
    ElfBuilder b;
    b.object_words("t", {1});
    c.edit_builder(b);
    ElfImage image = b.build();
    c.edit_image(image);
    auto file = elf::parse(image.bytes);
    ASSERT_FALSE(file.has_value()) << c.what;
    EXPECT_EQ(file.error(), elf_error(c.offset, c.message)) << c.what;
  }
}

TEST(Elf, LargestAcceptedFileAndTableCounts) {
  ElfBuilder b;
  // These headers describe ranges far outside the file. They are not loadable, so they must be
  // skipped without a range check, and only the object's segment is kept.
  for (int i = 0; i < 63; ++i) b.program_header(testkit::kPtNull, 0xFFFF'FFF0, 0, 0xFFFF);
  b.object_words("t", {7});  // the 64th program header
  // The same holds for null sections, whose offset and size must not be looked at.
  for (int i = 0; i < 1021; ++i) b.section(testkit::kShtNull, 0xFFFF'FFF0, 0xFFFF);
  ElfImage image = b.build();  // null + symtab + strtab + 1021 = 1024 sections
  // Grows the file to exactly the largest accepted size; the added zero bytes belong to no table.
  image.bytes.resize(elf::kMaxFileSize);
  auto file = elf::parse(image.bytes);
  ASSERT_TRUE(file.has_value()) << file.error().display();
  EXPECT_EQ(file->segments.size(), 1U);
  EXPECT_EQ(as_vector(elf::read_symbol(*file, "t").value()), le_words({7}));
}

TEST(Elf, NoProgramHeadersMeansNothingIsFileBacked) {
  // The symbol table is still intact, so the lookup by name succeeds and the failure comes from
  // mapping the address to file bytes.
  ElfImage image = ElfBuilder().object_words("t", {7}).phnum(0).build();
  auto file = elf::parse(image.bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->segments.empty());
  EXPECT_EQ(elf::read_symbol(*file, "t").error(),
            elf_error(0, "address 0x400000 is not file-backed"));
}

struct ImageCase {
  const char* what;
  // Builds the complete damaged image, since some cases patch bytes at positions known only after
  // the build.
  std::function<ElfImage()> make;
  // Expected error offset, computed from the built image.
  std::function<std::uint64_t(const ElfImage&)> offset;
  const char* message;
};

// Symbol entry 0 is the null symbol, "first" is entry 1 and "second" entry 2. A symbol appended by
// a case therefore becomes entry 3.
ElfBuilder two_objects() {
  ElfBuilder b;
  b.object_words("first", {1}).object_words("second", {2});
  return b;
}

TEST(Elf, TableAndSymbolErrors) {
  // Table and segment errors carry the file offset of the range that failed, while name errors
  // carry the offset of the symbol entry. With an empty string table even the null symbol fails,
  // because its name offset 0 is already outside. In the last case the two bytes kept are the
  // leading zero and "f", so entry 0 passes and entry 1 has no terminator.
  const ImageCase cases[] = {
      {"program headers beyond the file",
       [] {
         ElfImage i = two_objects().build();
         // Leaves 31 bytes for a 32-byte program header, one too few.
         i.put_u32(kPhoffField, static_cast<std::uint32_t>(i.bytes.size() - 31));
         return i;
       },
       [](const ElfImage& i) { return i.bytes.size() - 31; }, "range exceeds input"},
      {"loadable segment one byte past the end",
       [] {
         ElfImage i = ElfBuilder().segment(0x1000, {1, 2, 3, 4}).build();
         i.bytes.resize(i.segment_offsets[0] + 3);
         return i;
       },
       [](const ElfImage& i) { return i.segment_offsets[0]; }, "range exceeds input"},
      {"loadable segment whose end wraps at 32 bits",
       [] {
         // The end is 0xFFFFFFF0 + 0x20, which wraps to 0x10 in 32 bits and would seem to lie
         // inside the file. The sum has to be made in a wider type.
         return two_objects().program_header(testkit::kPtLoad, 0xFFFF'FFF0, 0x1000, 0x20).build();
       },
       [](const ElfImage&) { return 0xFFFF'FFF0; }, "range exceeds input"},
      {"section headers beyond the file",
       [] {
         ElfImage i = two_objects().build();
         // Leaves 39 bytes for a 40-byte section header.
         i.put_u32(kShoffField, static_cast<std::uint32_t>(i.bytes.size() - 39));
         return i;
       },
       [](const ElfImage& i) { return i.bytes.size() - 39; }, "range exceeds input"},
      {"string table link to no section",
       [] { return two_objects().symtab_link(3).build(); },
       [](const ElfImage& i) { return i.symbol_tables[0].offset; }, "symbol string table missing"},
      {"symbol table beyond the file",
       [] {
         ElfImage i = two_objects().build();
         // Section 0 is the null section, 1 the symbol table and 2 its string table.
         i.put_u32(i.section_header_at(1) + kShSizeField, 0xFFFF'FFFF);
         return i;
       },
       [](const ElfImage& i) { return i.symbol_tables[0].offset; }, "range exceeds input"},
      {"string table beyond the file",
       [] {
         ElfImage i = two_objects().build();
         i.put_u32(i.section_header_at(2) + kShOffsetField, 0xFFFF'FF00);
         return i;
       },
       [](const ElfImage&) { return 0xFFFF'FF00; }, "range exceeds input"},
      {"name offset outside the string table",
       [] { return two_objects().symbol_with_name_offset(0x40, 0, 0, 0).build(); },
       [](const ElfImage& i) { return i.symbol_entry_at(0, 3); },
       "symbol name outside string table"},
      {"empty string table",
       [] { return two_objects().strtab_size(0).build(); },
       [](const ElfImage& i) { return i.symbol_entry_at(0, 0); },
       "symbol name outside string table"},
      {"last name without its terminator",
       [] {
         ElfImage i = two_objects().build();
         // Drops the zero byte after "second", so the two earlier entries still pass and entry 2
         // is the one reported.
         i.put_u32(i.section_header_at(2) + kShSizeField, i.symbol_tables[0].strtab_size - 1);
         return i;
       },
       [](const ElfImage& i) { return i.symbol_entry_at(0, 2); }, "unterminated symbol name"},
      {"error in a second symbol table",
       [] { return two_objects().symbol_table().function("f", 0, 4).strtab_size(2).build(); },
       [](const ElfImage& i) { return i.symbol_entry_at(1, 1); }, "unterminated symbol name"},
  };
  for (const ImageCase& c : cases) {
    const ElfImage image = c.make();
    auto file = elf::parse(image.bytes);
    ASSERT_FALSE(file.has_value()) << c.what;
    EXPECT_EQ(file.error(), elf_error(c.offset(image), c.message)) << c.what;
  }
}

TEST(Elf, SymbolCountPolicy) {
  // A table of all-zero entries inside a large segment: every entry names "".
  constexpr std::uint32_t kLimit = 3'200'016;
  // 3,200,016 bytes hold 200,001 entries of 16 bytes, one more than is accepted.
  ElfImage image = ElfBuilder().segment(0x1000, std::vector<std::uint8_t>(kLimit)).build();
  const std::uint32_t sh_size_at = image.section_header_at(1) + kShSizeField;
  // Points the symbol table at the segment's zero bytes, which avoids having the builder write
  // 200,000 symbols.
  image.put_u32(image.section_header_at(1) + kShOffsetField, image.segment_offsets[0]);

  image.put_u32(sh_size_at, kLimit - 1);  // 200,000 whole entries and 15 trailing bytes
  auto accepted = elf::parse(image.bytes);
  ASSERT_TRUE(accepted.has_value()) << accepted.error().display();
  // The entries share the empty name and a repeated name is kept once, so a single symbol remains.
  EXPECT_EQ(accepted->symbols.size(), 1U);

  // The one extra byte completes entry 200,001, and the error gives the table's file offset.
  image.put_u32(sh_size_at, kLimit);
  EXPECT_EQ(elf::parse(image.bytes).error(),
            elf_error(image.segment_offsets[0], "symbol count policy exceeded"));
}

TEST(Elf, FirstSymbolOfANameWins) {
  // "twice" is repeated within the first table and again in the second, and "later" within the
  // second. The earliest entry wins in each case, whatever the kinds of the others.
  const ElfImage image = ElfBuilder()
                             .function("twice", 0x100, 4)
                             .object_words("twice", {5})
                             .symbol_table()
                             .symbol("twice", 0x200, 8, 1)
                             .symbol("later", 0x300, 4, 1)
                             .symbol("later", 0x400, 4, 1)
                             .build();
  auto file = elf::parse(image.bytes);
  ASSERT_TRUE(file.has_value()) << file.error().display();
  EXPECT_EQ(elf::find_symbol(*file, "twice"), (SymbolInfo{0x100, 4, 2}));
  EXPECT_EQ(elf::find_symbol(*file, "later"), (SymbolInfo{0x300, 4, 1}));
}

TEST(Elf, SymbolTableSizeCountsWholeEntries) {
  struct Case { std::uint32_t sh_size; bool has_null, has_one; };
  // Entries take 16 bytes and a trailing part is ignored: 15 bytes hold none, 20 hold just the
  // null symbol, and 32 hold the null symbol and "one".
  const Case cases[] = {{15, false, false}, {20, true, false}, {32, true, true}};
  for (const Case& c : cases) {
    const ElfImage image = ElfBuilder().function("one", 1, 1).symtab_size(c.sh_size).build();
    auto file = elf::parse(image.bytes);
    ASSERT_TRUE(file.has_value()) << c.sh_size;
    EXPECT_EQ(elf::find_symbol(*file, "").has_value(), c.has_null) << c.sh_size;
    EXPECT_EQ(elf::find_symbol(*file, "one").has_value(), c.has_one) << c.sh_size;
  }
}

TEST(Elf, InvalidUtf8NamesAreReplaced) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xFF escape. Lookups must use the replaced form of the name, not the raw bytes.
  const ElfImage image = ElfBuilder().symbol("a\xFF" "b", 0x10, 4, 1).build();
  auto file = elf::parse(image.bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(elf::find_symbol(*file, "a\xEF\xBF\xBD" "b"), (SymbolInfo{0x10, 4, 1}));
}

TEST(Elf, ReadAtNeedsOneSegmentHoldingTheWholeRange) {
  std::vector<std::uint8_t> low(16), high(16);
  // Low bytes run from 0 to 15 and high bytes from 0x80 to 0x8F, so a value read back shows which
  // segment it came from.
  for (std::uint8_t i = 0; i < 16; ++i) {
    low[i] = i;
    high[i] = 0x80 | i;
  }
  const ElfImage image = ElfBuilder()
                             .segment(0x1000, low)
                             .segment(0x1010, high)          // adjacent to the first
                             .segment(0x1008, {0xAA, 0xBB})  // overlaps the first, comes later
                             .segment(0xFFFF'FFF0, {1, 2, 3, 4})
                             .build();
  auto file = elf::parse(image.bytes);
  ASSERT_TRUE(file.has_value());

  struct Case {
    std::uint32_t address, size;
    std::vector<std::uint8_t> expected;  // empty with ok == false: not file-backed
    bool ok;
  };
  // The search takes the first segment that holds the whole range; it does not join neighbours, so
  // two bytes at 0x100F fail although both are mapped. An empty read is valid at a segment's end
  // but still needs a segment, hence the failure at 0x2000. For the wrapping case, 0xFFFFFFF2 +
  // 0xFFFFFFFF is 0xFFFFFFF1 in 32 bits, below the segment's end at 0xFFFFFFF4, so a 32-bit sum
  // would let it through.
  const Case cases[] = {
      {0x1000, 4, {0, 1, 2, 3}, true},
      {0x1008, 2, {8, 9}, true},  // the first segment in header order wins
      {0x100E, 2, {14, 15}, true},
      {0x1010, 0, {}, true},  // empty at the end of the first segment's bytes
      {0x1010, 2, {0x80, 0x81}, true},
      {0x100F, 2, {}, false},  // straddles the adjacent segments
      {0x0FFF, 1, {}, false},
      {0x1020, 1, {}, false},
      {0xFFFF'FFF2, 2, {3, 4}, true},
      {0xFFFF'FFF2, 0xFFFF'FFFF, {}, false},  // would wrap in 32 bits
      {0x2000, 0, {}, false},
  };
  for (const Case& c : cases) {
    auto bytes = elf::read_at(*file, c.address, c.size);
    if (c.ok) {
      ASSERT_TRUE(bytes.has_value()) << std::hex << c.address;
      EXPECT_EQ(as_vector(*bytes), c.expected) << std::hex << c.address;
    } else {
      ASSERT_FALSE(bytes.has_value()) << std::hex << c.address;
      // The offset is 0 because an unmapped address has no position in the file; the address
      // appears in the message instead.
      EXPECT_EQ(bytes.error(), elf_error(0, "address " + hex(c.address) + " is not file-backed"));
    }
  }
  EXPECT_EQ(elf::read_at(*file, 0x100F, 2).error().display(),
            "data at 0x0, entry None: ELF: address 0x100f is not file-backed");
}

TEST(Elf, ReadAtChecksTheMappedPosition) {
  // Only a hand-made file can map past its bytes; a parsed one never does.
  const std::vector<std::uint8_t> data(16);
  const ElfFile file{data, {LoadSegment{8, 0x100, 100}}, {}};
  // Address 0x104 is 4 bytes into a segment at file offset 8, so it maps to 12. Eight bytes from
  // there would end at 20, past the 16 available, while four end exactly at 16.
  EXPECT_EQ(elf::read_at(file, 0x104, 8).error(), elf_error(12, "range exceeds input"));
  EXPECT_EQ(elf::read_at(file, 0x104, 4)->size(), 4U);
}

// read_symbol requires kind 1 and a non-zero size before it looks at the address, so the first
// three rejected symbols fail although 0x1000 is mapped.
TEST(Elf, ReadSymbolNeedsASizedDataObject) {
  const ElfImage image = ElfBuilder()
                             .segment(0x1000, {1, 2, 3, 4})
                             .function("DoFrame", 0x1000, 4)
                             .symbol("label", 0x1000, 4, 0)  // no type
                             .symbol("empty", 0x1000, 0, 1)
                             .symbol("bss_table", 0x1004, 4, 1)  // beyond the file bytes
                             .build();
  auto file = elf::parse(image.bytes);
  ASSERT_TRUE(file.has_value());
  struct Case { const char* name; std::string reason; };
  // bss_table passes the kind and size checks but starts right after the segment's four bytes, so
  // its error comes from the address lookup.
  const Case cases[] = {
      {"nope", "ELF: missing symbol nope"},
      {"DoFrame", "ELF: DoFrame is not a sized data object"},
      {"label", "ELF: label is not a sized data object"},
      {"empty", "ELF: empty is not a sized data object"},
      {"bss_table", "ELF: address 0x1004 is not file-backed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(elf::read_symbol(*file, c.name).error(), (ParseError{std::nullopt, 0, c.reason}))
        << c.name;
  }
  // The kind restriction belongs to read_symbol; find_symbol still returns functions.
  EXPECT_EQ(elf::find_symbol(*file, "DoFrame"), (SymbolInfo{0x1000, 4, 2}));
  // A default-constructed file has no symbols and gives the ordinary missing-symbol error.
  EXPECT_EQ(elf::read_symbol(ElfFile{}, "x").error().reason, "ELF: missing symbol x");
}

}  // namespace
}  // namespace zef::formats
