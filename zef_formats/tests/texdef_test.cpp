/*
 * Checks that texture definition files parse into the right records and that the payload bytes
 * those records point at decode to exact images. A file has a 12-byte header (record count, name
 * table offset, record table offset), then 36 bytes of name and 64 bytes of record for each
 * texture, the two tables in either order. Parse tests build a good file and damage a single field
 * of it; decode tests hand one record and a separate block of payload bytes to the decoder. Errors
 * are compared as whole values, so a changed offset or wording fails a test just as a missing
 * error does.
 */
#include "zef/formats/texdef.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zef/base/png.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/temp_dir.hpp"
#include "zef/testkit/texdef_file.hpp"

namespace zef::formats {
namespace {

using testkit::ByteWriter;
using testkit::patch_u16;
using testkit::patch_u32;
using testkit::TexDefFileBuilder;
using testkit::TexDefSpec;
using testkit::TexturesBuilder;

// `entry` is the index of the record at fault and stays empty for faults of the header or the
// table layout, which belong to no single record. `offset` is a position in the definitions file
// for parse errors, but the record's payload_offset for decode errors.
ParseError texdef_error(std::optional<std::uint32_t> entry, std::uint64_t offset,
                        std::string_view message) {
  return ParseError{entry, offset, "TEXDEF: " + std::string(message)};
}

std::vector<std::uint8_t> u16s(std::initializer_list<std::uint16_t> values) {
  ByteWriter w;
  for (std::uint16_t v : values) w.u16(v);
  return w.take();
}

// The first record gives every field a distinct value, so that two swapped fields show up. The
// second holds a name with the byte 0xE9, which is not valid UTF-8 by itself, and the extreme
// sides 1 and 4096. Its payload length of 16 is far too short for 4096 pixels of format 2, yet
// parsing accepts it: payload sizes matter only when a texture is decoded.
TexDefFileBuilder two_records() {
  TexDefFileBuilder b;
  b.record(TexDefSpec{"stone_wall",
                      16,
                      64,
                      32,
                      3,
                      0x100,
                      0x520,
                      testkit::kTexDefRecordVersion,
                      -2,
                      0x11,
                      {1, -1, 300}});
  b.record(TexDefSpec{"caf\xE9", 2, 1, 4096, 0, 0, 16});
  return b;
}

TEST(TexDef, ReadsRecordsInFileOrder) {
  const TexDefFileBuilder builder = two_records();
  const std::vector<std::uint8_t> bytes = builder.build();
  auto file = texdef::parse(bytes);
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->name_table_offset, 12u);
  EXPECT_EQ(file->record_table_offset, builder.record_table());
  ASSERT_EQ(file->records.size(), 2u);

  const TexDef& t = file->records[0];
  EXPECT_EQ(t.name, "stone_wall");
  EXPECT_EQ(t.index, 0u);
  // The number is written out here instead of using kTexDefRecordVersion, so a wrong value in that
  // constant cannot hide behind a builder that writes the same wrong value.
  EXPECT_EQ(t.version, 0xF00B0017u);
  EXPECT_EQ(t.format, 16);
  EXPECT_EQ(t.size_a, 64);
  EXPECT_EQ(t.size_b, 32);
  EXPECT_EQ(t.mip_count, 3);
  EXPECT_EQ(t.payload_offset, 0x100u);
  EXPECT_EQ(t.payload_length, 0x520u);
  EXPECT_EQ(t.word_4, -2);
  EXPECT_EQ(t.byte_11, 0x11);
  EXPECT_EQ(t.name_words, (std::array<std::int16_t, 3>{1, -1, 300}));
  // The raw bytes of the name entry and of the record are kept beside the decoded fields and must
  // match the file exactly.
  EXPECT_TRUE(std::equal(t.name_entry.begin(), t.name_entry.end(), bytes.begin() + 12));
  EXPECT_TRUE(std::equal(t.record.begin(), t.record.end(), bytes.begin() + builder.record_table()));

  // The name comes out as UTF-8: the single byte 0xE9 turns into the pair 0xC3 0xA9.
  EXPECT_EQ(file->records[1].name, "caf\xC3\xA9");
  EXPECT_EQ(file->records[1].index, 1u);
  EXPECT_EQ(file->records[1].size_b, 4096);
}

TEST(TexDef, TablePlacement) {
  // An empty file of its header only.
  const std::vector<std::uint8_t> empty = ByteWriter().u32(0).u32(12).u32(12).take();
  // With no records both tables have length 0 and start at 12, which is also the end of the file.
  // Neither the shared start nor the position at the end may count as an error.
  auto none = texdef::parse(empty);
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_TRUE(none->records.empty());

  // One record: the record table (64 bytes) first at 12, the names (36 bytes) right after.
  ByteWriter w;
  w.u32(1).u32(76).u32(12);
  // Only the version and the two sides, at offsets 12 and 14 of the record, need values here. 4 +
  // 8 + 2 + 2 + 48 makes the 64 bytes, so the record ends at 76, where the name table starts.
  w.u32(testkit::kTexDefRecordVersion).zeros(8).u16(2).u16(2).zeros(48);
  w.fixed("moved", 36);
  auto moved = texdef::parse(w.data());
  ASSERT_TRUE(moved) << moved.error().display();
  EXPECT_EQ(moved->records[0].name, "moved");
  EXPECT_EQ(moved->record_table_offset, 12u);

  std::vector<std::uint8_t> overlapping = w.data();
  // Names at 72 share the bytes 72 to 75 with the record table, which covers 12 to 75. The names
  // still lie inside the file (72 + 36 = 108 of 112 bytes), so the overlap is the only fault.
  patch_u32(overlapping, 4, 72);
  EXPECT_EQ(texdef::parse(overlapping).error(), texdef_error({}, 4, "metadata tables overlap"));
}

TEST(TexDef, RejectsBrokenFiles) {
  using V = std::vector<std::uint8_t>&;
  const std::uint32_t records = two_records().record_table();
  struct Case {
    const char* name;
    std::function<void(V)> apply;
    ParseError error;
  };
  // Each case breaks one rule at its edge. The names take 2 * 36 = 72 bytes, so starting them at
  // size - 71 runs one byte past the end. Both table offsets are reported at offset 4, even if the
  // one at 8 is wrong, and both sides at the record's offset 12, even if side b at 14 is wrong.
  // Side 3 is small enough but not a power of two; 8192 is a power of two but above 4096. 100'001
  // records would not fit in this file either, so the count must be checked before the tables.
  const Case cases[] = {
      {"truncated header", [](V v) { v.resize(11); }, texdef_error({}, 0, "truncated header")},
      {"record count", [](V v) { patch_u32(v, 0, 100'001); },
       texdef_error({}, 0, "record count limit exceeded")},
      {"names in the header", [](V v) { patch_u32(v, 4, 8); },
       texdef_error({}, 4, "tables intersect header or exceed file")},
      {"records in the header", [](V v) { patch_u32(v, 8, 11); },
       texdef_error({}, 4, "tables intersect header or exceed file")},
      {"records past the end", [](V v) { v.pop_back(); },
       texdef_error({}, 4, "tables intersect header or exceed file")},
      {"names past the end",
       [](V v) { patch_u32(v, 4, static_cast<std::uint32_t>(v.size()) - 71); },
       texdef_error({}, 4, "tables intersect header or exceed file")},
      {"names overlap records", [=](V v) { patch_u32(v, 4, records - 4); },
       texdef_error({}, 4, "metadata tables overlap")},
      {"version", [=](V v) { patch_u32(v, records + 64, 0xF00B0016); },
       texdef_error(1, records + 64, "unsupported record version")},
      {"side a 0", [=](V v) { patch_u16(v, records + 12, 0); },
       texdef_error(0, records + 12, "invalid/over-limit texture dimensions")},
      {"side a 3", [=](V v) { patch_u16(v, records + 12, 3); },
       texdef_error(0, records + 12, "invalid/over-limit texture dimensions")},
      {"side b 8192", [=](V v) { patch_u16(v, records + 64 + 14, 8192); },
       texdef_error(1, records + 64 + 12, "invalid/over-limit texture dimensions")},
  };
  const std::vector<std::uint8_t> good = two_records().build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case damages a fresh copy; otherwise the fault of an earlier case would be reported in
    // place of its own.
    std::vector<std::uint8_t> bytes = good;
    c.apply(bytes);
    auto file = texdef::parse(bytes);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), c.error);
  }
}

TEST(TexDef, CountAndPixelLimits) {
  TexDefFileBuilder many;
  // Exactly 100'000 records are still accepted; one more is refused in RejectsBrokenFiles.
  for (int i = 0; i < 100'000; ++i) many.record(TexDefSpec{"t", 0, 1, 1});
  auto file = texdef::parse(many.build());
  ASSERT_TRUE(file) << file.error().display();
  EXPECT_EQ(file->records.size(), 100'000u);

  // 32 textures of 4096 x 4096 reach the limit of 0x20000000 pixels; one pixel more fails.
  TexDefFileBuilder big;
  for (int i = 0; i < 32; ++i) big.record(TexDefSpec{"big", 2, 4096, 4096});
  big.record(TexDefSpec{"one", 2, 1, 1});
  std::vector<std::uint8_t> bytes = big.build();
  // Record 32 is the first one over the limit, and the error gives the start of that record, not
  // its side fields at +12 as the dimension errors do.
  const std::uint32_t last = big.record_table() + 64 * 32;
  EXPECT_EQ(texdef::parse(bytes).error(), texdef_error(32, last, "total pixel limit exceeded"));
  // With the count lowered to 32 the extra texture is no longer counted, and the total of exactly
  // 0x20000000 pixels passes. The unused name and record stay in the file as bytes that no table
  // covers, which is allowed.
  patch_u32(bytes, 0, 32);
  EXPECT_TRUE(texdef::parse(bytes));
}

// One 4 x 2 texture of each pixel format and the image it must decode to.
struct FormatCase {
  const char* name;
  std::uint8_t format;
  // Formats with indices have their palette first, then the indices. The palette is always stored
  // in full, 16 or 256 entries, although eight pixels can use only eight of them.
  std::vector<std::uint8_t> payload;
  std::vector<std::uint8_t> rgba;
};

// Expected images are laid out as rows of four pixels.
// clang-format off
std::vector<FormatCase> format_cases() {
  std::vector<FormatCase> cases;
  // A colour word holds red in bits 0 to 4, green in 5 to 9, blue in 10 to 14 and alpha in bit 15.
  // Five-bit values are multiplied by 8, so 31 gives 248 and not 255; the alpha bit gives 0 or
  // 255. For example 0xC210 has 16 in each colour and bit 15 set: 128, 128, 128, 255.
  cases.push_back({"colour16", 0,
                   u16s({0x0000, 0x801F, 0x83E0, 0xFC00, 0x7FFF, 0x8000, 0x0421, 0xC210}),
                   {0, 0, 0, 0,        248, 0, 0, 255,  0, 248, 0, 255,  0, 0, 248, 255,
                    248, 248, 248, 0,  0, 0, 0, 255,    8, 8, 8, 0,      128, 128, 128, 255}});

  const std::vector<std::uint8_t> direct = {1, 2, 3, 4,    250, 251, 252, 253,  0, 0, 0, 0,  9, 99, 199, 128,
                                            255, 0, 255, 1, 7, 7, 7, 7,  10, 20, 30, 40,  0, 128, 0, 255};
  cases.push_back({"colour32", 2, direct, direct});

  ByteWriter p16;  // entry i: red i, green 2i, blue 3i, alpha on odd entries
  for (int i = 0; i < 16; ++i) {
    p16.u16(static_cast<std::uint16_t>(i | ((2 * i & 31) << 5) | ((3 * i & 31) << 10) | ((i & 1) << 15)));
  }
  // Two pixels share a byte and the low half comes first: 0x10 is entry 0, then entry 1. Entry 7
  // is red 7, green 14, blue 21 with alpha set, which gives 56, 112, 168, 255.
  p16.bytes(std::vector<std::uint8_t>{0x10, 0x32, 0x54, 0x76});  // 0, 1, 2 ... 7
  cases.push_back({"index4colour16", 16, p16.take(),
                   {0, 0, 0, 0,     8, 16, 24, 255,  16, 32, 48, 0,   24, 48, 72, 255,
                    32, 64, 96, 0,  40, 80, 120, 255, 48, 96, 144, 0, 56, 112, 168, 255}});

  ByteWriter p34;  // entry i: (10 + i, 20 + i, 30 + i, 40 + i)
  for (int i = 0; i < 16; ++i) {
    for (int c = 1; c <= 4; ++c) p34.u8(static_cast<std::uint8_t>(10 * c + i));
  }
  p34.bytes(std::vector<std::uint8_t>{0xF0, 0x1E, 0x2D, 0x3C});  // 0, 15, 14, 1, 13, 2, 12, 3
  cases.push_back({"index4colour32", 34, p34.take(),
                   {10, 20, 30, 40,  25, 35, 45, 55,  24, 34, 44, 54,  11, 21, 31, 41,
                    23, 33, 43, 53,  12, 22, 32, 42,  22, 32, 42, 52,  13, 23, 33, 43}});

  ByteWriter p48;  // entry j: the colour word j, with alpha from j's bit 7
  // The bit 7 of j moves to bit 15, the alpha bit. Entry 0xE7 therefore has red 7, green 7 and
  // alpha: 56, 56, 0, 255. Entries below 0x80 are fully transparent.
  for (int j = 0; j < 256; ++j) p48.u16(static_cast<std::uint16_t>(j | ((j & 0x80) << 8)));
  // Bits 3 and 4 exchanged: entries 0x00, 0x10, 0x08, 0x18, 0xE7, 0xFF, 0x01, 0x80.
  p48.bytes(std::vector<std::uint8_t>{0x00, 0x08, 0x10, 0x18, 0xE7, 0xFF, 0x01, 0x80});
  cases.push_back({"index8colour16", 48, p48.take(),
                   {0, 0, 0, 0,     128, 0, 0, 0,     64, 0, 0, 0,  192, 0, 0, 0,
                    56, 56, 0, 255, 248, 56, 0, 255,  8, 0, 0, 0,   0, 32, 0, 255}});

  ByteWriter p66;  // entry j: (j, 255 - j, j ^ 0x55, 0x80)
  // Three different functions of j fill the colours, so a wrong entry or swapped channels cannot
  // give the right pixel. The stored index 0x88 means entry 0x90 = 144: 144, 255 - 144 = 111, 144
  // ^ 0x55 = 197.
  for (int j = 0; j < 256; ++j) {
    p66.u8(static_cast<std::uint8_t>(j)).u8(static_cast<std::uint8_t>(255 - j));
    p66.u8(static_cast<std::uint8_t>(j ^ 0x55)).u8(0x80);
  }
  // Bits 3 and 4 exchanged: entries 0x10, 0x08, 0x17, 0x0F, 0x20, 0x00, 0xFF, 0x90.
  p66.bytes(std::vector<std::uint8_t>{0x08, 0x10, 0x0F, 0x17, 0x20, 0x00, 0xFF, 0x88});
  cases.push_back({"index8colour32", 66, p66.take(),
                   {16, 239, 69, 128,  8, 247, 93, 128,  23, 232, 66, 128,   15, 240, 90, 128,
                    32, 223, 117, 128, 0, 255, 85, 128,  255, 0, 170, 128,   144, 111, 197, 128}});
  return cases;
}
// clang-format on

TEST(TexDef, DecodesEachPixelFormatThroughPng) {
  const std::vector<FormatCase> cases = format_cases();
  TexDefFileBuilder defs;
  TexturesBuilder textures;
  for (const FormatCase& c : cases) {
    const std::uint32_t at = textures.add(c.payload);
    // Records are added in the order of the cases, which lets the loop below pair records[i] with
    // cases[i]. A mip count of 0 still leaves the base level to decode.
    defs.record(
        TexDefSpec{c.name, c.format, 4, 2, 0, at, static_cast<std::uint32_t>(c.payload.size())});
  }
  auto file = texdef::parse(defs.build());
  ASSERT_TRUE(file) << file.error().display();
  testkit::TempDir dir;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto image = texdef::decode_base_level(file->records[i], textures.bytes());
    ASSERT_TRUE(image) << image.error().display();
    const auto path = dir / (std::string(cases[i].name) + ".png");
    auto written = png::write_file(path, *image);
    ASSERT_TRUE(written) << written.error().display();
    auto read = png::read_file(path);
    ASSERT_TRUE(read) << read.error().display();
    // All four channels are compared, also where alpha is 0. The colours of transparent pixels
    // must survive both the decoder and the trip through the PNG file.
    EXPECT_EQ(*read, (Rgba8Image{4, 2, cases[i].rgba}));
  }
}

TexDef texture(std::uint8_t format, std::uint16_t a, std::uint16_t b, std::uint8_t mip_count,
               std::uint32_t payload_offset, std::uint32_t payload_length) {
  TexDef t;
  // A nonzero index lets the error tests see that the entry comes from the record and is not a
  // default 0.
  t.index = 5;
  t.format = format;
  t.size_a = a;
  t.size_b = b;
  t.mip_count = mip_count;
  t.payload_offset = payload_offset;
  t.payload_length = payload_length;
  return t;
}

TEST(TexDef, MipLevelsFollowEachOther) {
  // 4-bit indices into a palette of reds (entry i: red i): a 4 x 1 texture with levels
  // of 2, 1, 1 and 1 bytes; the single pixels of levels 2 and 3 take a byte each.
  ByteWriter w;
  // Three leading bytes put the payload at offset 3, so a decoder that ignored payload_offset
  // would read the wrong palette.
  w.zeros(3);
  for (int i = 0; i < 16; ++i) w.u16(static_cast<std::uint16_t>(i));
  w.bytes(std::vector<std::uint8_t>{0x21, 0x43, 0x65, 0x07, 0x08});
  const std::vector<std::uint8_t> data = w.take();
  // The length 37 is 32 bytes of palette and 2 + 1 + 1 + 1 bytes of indices. The mip count of 3
  // does not include the base level, so levels 0 to 3 exist and 4 is the first one refused.
  const TexDef t = texture(16, 4, 1, 3, 3, 37);
  const auto red = [](std::initializer_list<std::uint8_t> values) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t v : values)
      out.insert(out.end(), {static_cast<std::uint8_t>(v * 8), 0, 0, 0});
    return out;
  };
  const Rgba8Image levels[] = {
      {4, 1, red({1, 2, 3, 4})}, {2, 1, red({5, 6})}, {1, 1, red({7})}, {1, 1, red({8})}};
  for (std::uint8_t level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    auto image = texdef::decode(t, data, level);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(*image, levels[level]);
  }
  EXPECT_EQ(texdef::decode(t, data, 4).error(),
            texdef_error(5, 3, "mip level beyond the record's count"));
  // One byte less cuts off level 3 alone. Level 2 ends at 32 + 4 = 36 and must still decode,
  // because a level needs only the bytes up to its own end.
  const TexDef short_payload = texture(16, 4, 1, 3, 3, 36);
  EXPECT_TRUE(texdef::decode(short_payload, data, 2));
  EXPECT_EQ(texdef::decode(short_payload, data, 3).error(),
            texdef_error(5, 3, "truncated palette/pixels"));

  // 16-bit colours: a 2 x 4 texture has levels of 2 x 4, 1 x 2, 1 x 1 and 1 x 1 pixels.
  const std::vector<std::uint8_t> direct =
      u16s({0, 0, 0, 0, 0, 0, 0, 0, 0x8001, 0x8002, 0x8003, 0x8004});
  // The levels take 16, 4, 2 and 2 bytes, 24 in all. Each side halves separately and stops at 1,
  // so level 2 is 1 x 1 and level 3 stays so. The loop starts at level 1, hence the index level -
  // 1.
  const TexDef d = texture(0, 2, 4, 3, 0, 24);
  const Rgba8Image direct_levels[] = {
      {1, 2, {8, 0, 0, 255, 16, 0, 0, 255}}, {1, 1, {24, 0, 0, 255}}, {1, 1, {32, 0, 0, 255}}};
  for (std::uint8_t level = 1; level < 4; ++level) {
    SCOPED_TRACE(level);
    auto image = texdef::decode(d, direct, level);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(*image, direct_levels[level - 1]);
  }

  // Far past the last halving a level still has one pixel.
  const std::vector<std::uint8_t> words(4 * 41, 7);
  // Levels 0 to 40 take 4 bytes each, so level 40 is the last four bytes of the data. In C++ a
  // 32-bit value must not be shifted by 40, so the level size cannot come from a plain shift by
  // the level.
  auto tiny = texdef::decode(texture(2, 1, 1, 255, 0, 4 * 41), words, 40);
  ASSERT_TRUE(tiny) << tiny.error().display();
  EXPECT_EQ(*tiny, (Rgba8Image{1, 1, {7, 7, 7, 7}}));
}

TEST(TexDef, DecodeErrorsNameTheRecord) {
  const std::vector<std::uint8_t> data(64);
  struct Case {
    const char* name;
    TexDef t;
    ParseError error;
  };
  // All cases are decoded at level 1, so a mip count of 1 gets past the level check and the
  // intended fault is reached. 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and seem to fit
  // into the 64 bytes; the sum has to be wider. Format 48 needs 256 * 2 = 512 bytes for its
  // palette alone, while the payload has 64.
  const Case cases[] = {
      {"level past the count", texture(2, 1, 1, 0, 4, 8),
       texdef_error(5, 4, "mip level beyond the record's count")},
      {"format", texture(1, 1, 1, 1, 4, 8), texdef_error(5, 4, "unsupported pixel format")},
      {"payload past the end", texture(2, 1, 1, 1, 60, 8),
       texdef_error(5, 60, "texture exceeds payload")},
      {"sum past 32 bits", texture(2, 1, 1, 1, 0xFFFFFFF0, 0x20),
       texdef_error(5, 0xFFFFFFF0, "texture exceeds payload")},
      {"palette cut short", texture(48, 1, 1, 1, 0, 64),
       texdef_error(5, 0, "truncated palette/pixels")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = texdef::decode(c.t, data, 1);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), c.error);
  }
}

}  // namespace
}  // namespace zef::formats
