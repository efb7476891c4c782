/*
 * Checks the WAD reader on archives that WadWriter assembles in memory, so the tests can state
 * exact byte positions. Bytes go to wad::parse, which checks the count, the records and the
 * payload placement, and then to read_entry or raw_entry, which fetch one payload by index. A
 * broken table has to fail in the parse, while a broken zlib stream passes it and fails when that
 * entry is read. The parsed archive points into the caller's buffer, so a test keeps that buffer
 * alive beside it.
 */
#include "zef/formats/wad.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/wad_writer.hpp"

namespace zef::formats {
namespace {

using testkit::text_bytes;
using testkit::WadWriter;
using testkit::zlib_compress;
using Buffer = std::vector<std::uint8_t>;

// Compressible content of n bytes.
Buffer pattern(std::size_t n) {
  Buffer out(n);
  // The values repeat after 13 bytes and stay within 'a' to 'm', starting a, h, b, so deflate has
  // something to shrink.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 7) % 13 + 'a');
  return out;
}

ParseError err(std::optional<std::uint32_t> entry, std::uint64_t offset, std::string reason) {
  return ParseError{entry, offset, std::move(reason)};
}

TEST(Wad, ReadsStoredCompressedAndEmptyEntries) {
  const Buffer big = pattern(5000);
  WadWriter w;
  w.stored(0x11, text_bytes("hello")).compressed(0x22, big).stored(0x33, {}).compressed(0x44, {});
  const Buffer bytes = w.build();
  const auto archive = wad::parse(bytes, kImporterWadPolicy);
  ASSERT_TRUE(archive) << archive.error().display();

  const Buffer stream = zlib_compress(big);
  // The fields are index, decoded size, payload offset, hash and compressed size, where -1 marks a
  // stored entry. The empty compressed entry still has a positive size, because a zlib stream of
  // no data has a header and a checksum.
  const std::vector<WadEntry> expected = {
      {0, 5, w.file_offset(0), 0x11, -1},
      {1, 5000, w.file_offset(1), 0x22, static_cast<std::int32_t>(stream.size())},
      {2, 0, w.file_offset(2), 0x33, -1},
      {3, 0, w.file_offset(3), 0x44, static_cast<std::int32_t>(zlib_compress({}).size())},
  };
  EXPECT_EQ(archive->entries, expected);
  // 5 + 5000 + 0 + 0: decoded bytes count here, not the bytes the payloads take in the archive.
  EXPECT_EQ(archive->total_decoded, 5005U);
  EXPECT_TRUE(archive->duplicates.empty());
  // The same address shows that the archive is a view, so bytes must outlive it and must not be
  // reallocated meanwhile.
  EXPECT_EQ(archive->data.data(), bytes.data());

  EXPECT_EQ(wad::read_entry(*archive, 0), text_bytes("hello"));
  EXPECT_EQ(wad::read_entry(*archive, 1), big);
  EXPECT_EQ(wad::read_entry(*archive, 2), Buffer{});
  EXPECT_EQ(wad::read_entry(*archive, 3), Buffer{});

  const auto raw = wad::raw_entry(*archive, 1);
  ASSERT_TRUE(raw);
  EXPECT_EQ(Buffer(raw->begin(), raw->end()), stream);
  EXPECT_EQ(raw->data(), bytes.data() + w.file_offset(1));
}

TEST(Wad, EmptyArchive) {
  // A count of 0 and nothing after it, the shortest archive that parses.
  const Buffer four = {0, 0, 0, 0};
  const auto archive = wad::parse(four, kImporterWadPolicy);
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->entries.empty());
  EXPECT_EQ(archive->total_decoded, 0U);
  EXPECT_EQ(wad::read_entry(*archive, 0).error(),
            err(std::nullopt, 0, "entry index out of bounds"));
}

struct TableCase {
  const char* what;
  std::function<Buffer()> build;
  WadPolicy policy;
  // Compared as display text, so a wrong entry index or offset fails the case just as a wrong
  // reason does.
  ParseError expected;
};

// Two entries of 6 bytes each stay within the entry limit of 10 but break the total, as 12 is more
// than 11. One entry of 11 bytes breaks the entry limit alone.
constexpr WadPolicy kSmall{
    .max_total_output = 11, .max_archive_size = 1000, .max_entries = 3, .max_entry_output = 10};

TEST(Wad, TableErrors) {
  // Records take 16 bytes from byte 4 on, so entry 0 has its record at 4 and its offset field at
  // 8, and entry 1 at 20 and 24. Size errors name the record, placement errors the offset field,
  // and overlap errors the payload that starts later. With entry 0 at bytes 40 to 43 and entry 1
  // at 36 to 40, byte 40 is shared and entry 0 is reported against entry 1.
  const TableCase cases[] = {
      {"archive longer than allowed",
       [] { return WadWriter().stored(1, text_bytes("abcd")).build(); },
       {.max_total_output = 100, .max_archive_size = 23, .max_entries = 3, .max_entry_output = 10},
       err(std::nullopt, 0, "archive size limit exceeded")},
      {"three bytes",
       [] {
         return Buffer{0, 0, 0};
       },
       kSmall, err(std::nullopt, 0, "truncated count")},
      {"count above the limit", [] { return WadWriter().count(4).build(); }, kSmall,
       err(std::nullopt, 0, "entry count limit exceeded")},
      {"table past the end", [] { return WadWriter().stored(1, {}).count(2).build(); }, kSmall,
       err(std::nullopt, 4, "truncated table")},
      {"compressed size -2",
       [] {
         // payload() takes hash, decoded size, compressed size and bytes, whereas raw() takes
         // decoded size, offset, hash and compressed size. Here -2 must be refused, not read as
         // another way to say stored.
         return WadWriter().stored(1, text_bytes("a")).payload(2, 1, -2, text_bytes("b")).build();
       },
       kSmall, err(1, 20, "negative size/offset or unknown compression sentinel")},
      {"decoded size 2^31 before any policy",
       [] { return WadWriter().raw(0x80000000, 20, 1, 0).build(); }, kSmall,
       err(0, 4, "negative size/offset or unknown compression sentinel")},
      {"offset 2^31", [] { return WadWriter().raw(0, 0x80000000, 1, -1).build(); }, kSmall,
       err(0, 4, "negative size/offset or unknown compression sentinel")},
      {"entry above the output limit", [] { return WadWriter().stored(1, pattern(11)).build(); },
       kSmall, err(0, 4, "entry output limit exceeded")},
      {"total above the output limit",
       [] { return WadWriter().stored(1, pattern(6)).stored(2, pattern(6)).build(); }, kSmall,
       err(1, 20, "total output limit exceeded")},
      // With two entries the table ends at 36.
      {"first payload inside the table",
       [] { return WadWriter().raw(1, 35, 1, -1).raw(0, 40, 2, -1).pad_to(40).build(); }, kSmall,
       err(0, 8, "payload intersects table or exceeds archive")},
      {"second payload inside the table",
       [] { return WadWriter().raw(0, 40, 1, -1).raw(1, 35, 2, -1).pad_to(40).build(); }, kSmall,
       err(1, 24, "payload intersects table or exceeds archive")},
      {"stored payload one byte past the end",
       [] { return WadWriter().raw(5, 20, 1, -1).pad_to(24).build(); }, kSmall,
       err(0, 8, "payload intersects table or exceeds archive")},
      {"compressed payload one byte past the end",
       [] { return WadWriter().raw(1, 20, 1, 5).pad_to(24).build(); }, kSmall,
       err(0, 8, "payload intersects table or exceeds archive")},
      {"overlap by one byte names the later payload",
       [] { return WadWriter().raw(4, 40, 1, -1).raw(5, 36, 2, -1).pad_to(44).build(); }, kSmall,
       err(0, 40, "payload overlaps entry 1")},
      {"same offset: the lower index comes first",
       [] { return WadWriter().raw(2, 36, 1, -1).raw(2, 36, 2, -1).pad_to(38).build(); }, kSmall,
       err(1, 36, "payload overlaps entry 0")},
      {"empty payload inside another",
       [] { return WadWriter().raw(4, 36, 1, -1).raw(0, 38, 2, -1).pad_to(40).build(); }, kSmall,
       err(1, 38, "payload overlaps entry 0")},
  };
  for (const TableCase& c : cases) {
    const Buffer bytes = c.build();
    const auto archive = wad::parse(bytes, c.policy);
    ASSERT_FALSE(archive) << c.what;
    EXPECT_EQ(archive.error().display(), c.expected.display()) << c.what;
    // The same from a copy of the bytes the table needs, as a reader has
    // them before the rest has arrived.
    const Buffer head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wad::table_length(
                                                         bytes, bytes.size(), c.policy)));
    // The full archive length goes in beside the prefix, so payload ranges are judged against
    // bytes.size(). Judged against head.size(), payloads beyond the table would be refused for the
    // wrong reason.
    EXPECT_EQ(wad::parse_table(head, bytes.size(), c.policy).error().display(),
              c.expected.display())
        << c.what;
  }
  // The loop compares two display() results and would miss a change in display() itself, so this
  // literal text pins the hex offset and the Some(0) form.
  const Buffer bytes = WadWriter().raw(1, 35, 1, -1).raw(0, 40, 2, -1).pad_to(40).build();
  EXPECT_EQ(wad::parse(bytes, kSmall).error().display(),
            "data at 0x8, entry Some(0): payload intersects table or exceeds archive");
}

TEST(Wad, PayloadPlacementsThatPass) {
  // These sit on the allowed side of the limits above. Three entries end the table at 4 + 3 * 16 =
  // 52, so 2-byte payloads at 52, 54 and 56 touch without overlapping, and empty payloads may
  // share a position. Padding that belongs to no entry is accepted too.
  const std::pair<const char*, Buffer> cases[] = {
      {"payload right at the table end (36 with two entries)",
       WadWriter().raw(1, 36, 1, -1).raw(0, 40, 2, -1).pad_to(40).build()},
      {"stored payload ending at the archive end",
       WadWriter().raw(4, 20, 1, -1).pad_to(24).build()},
      {"empty payload at the archive end", WadWriter().raw(0, 20, 1, -1).build()},
      {"payloads listed out of offset order",
       WadWriter().raw(2, 56, 1, -1).raw(2, 52, 2, 2).raw(2, 54, 3, -1).pad_to(58).build()},
      {"empty payloads at one position",
       WadWriter().raw(0, 52, 1, -1).raw(0, 52, 2, -1).raw(0, 52, 3, 0).pad_to(52).build()},
      {"archive exactly at the size limit",
       WadWriter().stored(1, pattern(10)).pad_to(1000).build()},
  };
  for (const auto& [what, bytes] : cases) {
    const auto archive = wad::parse(bytes, kSmall);
    EXPECT_TRUE(archive) << what << ": " << archive.error().display();
  }
}

TEST(Wad, DuplicateHashesGroupTheirIndexes) {
  WadWriter w;
  // Hash 7 sits at indexes 0, 2 and 4 and hash 9 at 1 and 5. The hashes 5 and 0xFFFFFFFF occur
  // once, so they get no group.
  for (std::uint32_t hash : {7U, 9U, 7U, 5U, 7U, 9U, 0xFFFFFFFFU}) w.stored(hash, text_bytes("x"));
  const Buffer bytes = w.build();
  const auto archive = wad::parse(bytes, kImporterWadPolicy);
  ASSERT_TRUE(archive);
  const std::map<std::uint32_t, std::vector<std::uint32_t>> expected = {{7, {0, 2, 4}},
                                                                        {9, {1, 5}}};
  EXPECT_EQ(archive->duplicates, expected);
}

struct EntryCase {
  const char* what;
  std::uint32_t decoded_size;
  Buffer payload;
  std::string reason;
};

// A stream that needs a preset dictionary.
Buffer with_dictionary(const Buffer& content) {
  z_stream s{};
  EXPECT_EQ(deflateInit(&s, 6), Z_OK);
  const Buffer dict = text_bytes("dictionary");
  // This has to come after deflateInit and before the first deflate call. It marks the stream
  // header, so an inflater stops and asks for the dictionary.
  EXPECT_EQ(deflateSetDictionary(&s, dict.data(), static_cast<uInt>(dict.size())), Z_OK);
  // Large enough for the 100 bytes used here, so a single deflate call with Z_FINISH reaches
  // Z_STREAM_END.
  Buffer out(256);
  s.next_in = const_cast<Bytef*>(content.data());
  s.avail_in = static_cast<uInt>(content.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TEST(Wad, BrokenStreams) {
  const Buffer content = pattern(100);
  const Buffer stream = zlib_compress(content);
  auto edited = [&](std::size_t at, std::uint8_t value) {
    Buffer b = stream;
    b[at] = value;
    return b;
  };
  auto cut = [&](std::size_t drop) { return Buffer(stream.begin(), stream.end() - drop); };
  Buffer trailing = stream;
  trailing.insert(trailing.end(), {1, 2, 3});
  // The declared size sets the output room, plus one spare byte. Declared 99, all 100 bytes fit
  // and the stream ends; declared 98, the room is full at 99 and the end is never reached. With
  // two checksum bytes cut off, all 100 bytes come out, yet the missing stream end still makes it
  // an error. In the reserved block case, 0x07 sets the final-block bit and block type 3, which
  // deflate does not define.
  const EntryCase cases[] = {
      {"bad header", 100, edited(0, 0x79), "zlib: incorrect header check"},
      {"bad checksum", 100, edited(stream.size() - 1, stream.back() ^ 1),
       "zlib: incorrect data check"},
      {"reserved block type", 100, {0x78, 0x9c, 0x07}, "zlib: invalid block type"},
      {"preset dictionary", 100, with_dictionary(content), "zlib: need dictionary"},
      // The spare output byte takes the extra content; the stream still ends.
      {"one byte more than declared", 99, stream,
       "incomplete stream or length mismatch: expected 99, got 100 (StreamEnd)"},
      {"two bytes more than declared", 98, stream,
       "incomplete stream or length mismatch: expected 98, got 99 (BufError)"},
      {"fewer bytes than declared", 105, stream,
       "incomplete stream or length mismatch: expected 105, got 100 (StreamEnd)"},
      {"checksum cut off", 100, cut(2),
       "incomplete stream or length mismatch: expected 100, got 100 (BufError)"},
      {"empty payload",
       5,
       {},
       "incomplete stream or length mismatch: expected 5, got 0 (BufError)"},
      {"bytes after the stream", 100, trailing, "trailing bytes after zlib stream"},
  };
  for (const EntryCase& c : cases) {
    WadWriter w;
    w.compressed(1, text_bytes("good"))
        .payload(2, c.decoded_size, static_cast<std::int32_t>(c.payload.size()), c.payload);
    const Buffer bytes = w.build();
    const auto archive = wad::parse(bytes, kImporterWadPolicy);
    // The table itself is in order and parse decodes no payload, so each broken stream gets past
    // this point.
    ASSERT_TRUE(archive) << c.what;
    EXPECT_EQ(wad::read_entry(*archive, 1).error().display(),
              err(1, w.file_offset(1), c.reason).display())
        << c.what;
    // The same from a copy of the payload alone.
    const Buffer payload = c.payload;
    EXPECT_EQ(wad::decode_entry(archive->entries[1], payload), wad::read_entry(*archive, 1))
        << c.what;
    // The raw payload is still there, and the other entry still decodes.
    EXPECT_EQ(wad::raw_entry(*archive, 1)->size(), c.payload.size()) << c.what;
    EXPECT_EQ(wad::read_entry(*archive, 0), text_bytes("good")) << c.what;
  }
}

TEST(Wad, IndexOutOfBounds) {
  const Buffer bytes = WadWriter().stored(1, text_bytes("a")).build();
  const auto archive = wad::parse(bytes, kImporterWadPolicy);
  ASSERT_TRUE(archive);
  const ParseError expected = err(std::nullopt, 0, "entry index out of bounds");
  // Cut to 32 bits, the second index would become 0, which is valid here, so it shows that the
  // full 64-bit value is compared.
  for (std::uint64_t index : {1ULL, 0x1'0000'0000ULL}) {
    EXPECT_EQ(wad::read_entry(*archive, index).error(), expected);
    EXPECT_EQ(wad::raw_entry(*archive, index).error(), expected);
  }
}

TEST(Wad, EntryFileName) {
  EXPECT_EQ(wad::entry_file_name({42, 0, 0, 0xabcd, -1}), "000042-0000abcd.dat");
  EXPECT_EQ(wad::entry_file_name({42, 0, 0, 0xabcd, -1}).size(), 19U);
  EXPECT_EQ(wad::entry_file_name({0, 0, 0, 0, -1}), "000000-00000000.dat");
  // Six digits are a minimum width: a longer index widens the name instead of being cut, giving 20
  // characters here.
  EXPECT_EQ(wad::entry_file_name({1234567, 0, 0, 0xDEADBEEF, 3}), "1234567-deadbeef.dat");
}

}  // namespace
}  // namespace zef::formats
