/*
 * Checks the WDATA reader on files laid out in memory, and the audio lookups on its result. A
 * directory lists chunks by four-letter tag; wdata::parse takes the first entry of a tag, places
 * its table, decodes the records and checks the indexes that levels hold into other tables.
 * WdataBuilder makes well-formed content, and ChunkFileBuilder adds directory entries with offsets
 * or counts of the test's choice. Expected error positions come from the builder's layout plus
 * offsets within a record.
 */
#include "zef/formats/wdata.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "parse_error_cases.hpp"
#include "zef/testkit/byte_patch.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/wdata_file.hpp"

namespace zef::formats {
namespace {

using testkit::ByteWriter;
using testkit::ChunkFileBuilder;
using testkit::WdataBuilder;
using testkit::WdataLevel;
using Data = std::vector<std::uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Errors of this reader carry a file position but no entry index.
ParseError error_at(std::uint64_t offset, const std::string& message) {
  return ParseError{std::nullopt, offset, "WDATA: " + message};
}

// A 108-byte record. The float at 8 is the argument, the six at 12 to 35 run from 0.5 to 5.5, so
// the two vectors read back as different values, and the padding keeps the later fields at 36, 44,
// 48 and 52.
Data camera(float first = 1.0F) {
  ByteWriter w;
  w.u32(0xAABBCCDD).u32(0x11223344).f32(first);
  for (int i = 0; i < 6; ++i) w.f32(static_cast<float>(i) + 0.5F);
  w.u8(9).pad_to(44).f32(-2.0F).f32(3.0F).u16(0xBEEF).pad_to(108);
  return w.take();
}

// A 60-byte record: 44 bytes of names and numbers, then eight 16-bit values. The first value is
// the argument, which lets a lookup test tell two records apart; the rest are 100 to 700.
Data level_audio(std::int16_t first_value) {
  ByteWriter w;
  w.fixed("STREAM", 16).u16(2).u16(0x1234).u32(0xDEADBEEF).fixed("OTHER", 16).u16(7).u16(8);
  w.i16(first_value);
  for (std::int16_t v = 1; v < 8; ++v) w.i16(static_cast<std::int16_t>(v * 100));
  return w.take();
}

TEST(Wdata, DecodesEveryTable) {
  WdataLevel first;
  first.name = "A\xE9";
  first.u32_at_0 = 0x01020304;
  first.u16_at_4 = 0x0506;
  first.boss_type = 3;
  first.enemy_indexes = {1, -1, 0, -1, -1, 1};
  // A negative camera index reads back as 0, while a negative boss camera index is kept, as the
  // second level shows with -1.
  first.camera_index = -5;
  first.boss_camera_index = 0;
  // 1e-40 is below the smallest normal float. Its bits are compared later, so a value flushed to
  // zero on the way would be noticed.
  first.start_floats = {1.0F, -2.5F, 0.0F, 1e-40F, 4.0F};
  WdataLevel second;
  // Reads back as LONG, the first four characters.
  second.name = "LONGNAME";
  second.camera_index = 1;
  std::array<float, 18> map{};
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<float>(i) * -0.25F;

  const Data boss_camera(84, 0x5A);
  const Data file = WdataBuilder()
                        .level(first)
                        .level(second)
                        .enemy(30, 6, "GHOST")
                        .enemy(0xFFFFFFFF, 2, "12345678")
                        .sound("DOOR", 7, 8, 9)
                        .level_audio_record(level_audio(-3))
                        .camera_record(camera())
                        .camera_record(camera(-1.0F))
                        .boss_camera_record(boss_camera)
                        .map(map)
                        .world_name("Castle")
                        .build();
  auto data = wdata::parse(file);
  ASSERT_TRUE(data.has_value()) << data.error().display();

  ASSERT_EQ(data->chunks.size(), 8U);
  EXPECT_EQ(data->chunks[0].tag, "LEVL");
  EXPECT_EQ(data->chunks[0].count, 2U);

  ASSERT_EQ(data->levels.size(), 2U);
  const LevelEntry& l0 = data->levels[0];
  EXPECT_EQ(l0.index, 0U);
  EXPECT_EQ(l0.u32_at_0, 0x01020304U);
  EXPECT_EQ(l0.u16_at_4, 0x0506U);
  EXPECT_EQ(l0.name, "A\xC3\xA9");  // Latin-1 e with acute
  EXPECT_EQ(l0.boss_type, 3U);
  EXPECT_EQ(l0.enemy_indexes, (std::array<std::int16_t, 6>{1, -1, 0, -1, -1, 1}));
  EXPECT_EQ(l0.camera_index, 0);
  EXPECT_EQ(l0.boss_camera_index, 0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(l0.f32_at_204[3]), std::bit_cast<std::uint32_t>(1e-40F));
  EXPECT_EQ(l0.f32_at_204[1], -2.5F);
  // The record is also kept undecoded, so the builder's bytes have to match it one for one.
  const Data raw0 = first.bytes();
  EXPECT_TRUE(std::equal(raw0.begin(), raw0.end(), l0.raw.begin()));
  EXPECT_EQ(data->levels[1].index, 1U);
  EXPECT_EQ(data->levels[1].name, "LONG");
  EXPECT_EQ(data->levels[1].camera_index, 1);
  EXPECT_EQ(data->levels[1].boss_camera_index, -1);

  ASSERT_EQ(data->enemies.size(), 2U);
  EXPECT_EQ(data->enemies[0].index, 0U);
  EXPECT_EQ(data->enemies[0].u32_at_0, 30U);
  EXPECT_EQ(data->enemies[0].u32_at_4, 6U);
  EXPECT_EQ(data->enemies[0].name, "GHOST");
  EXPECT_EQ(data->enemies[1].index, 1U);
  EXPECT_EQ(data->enemies[1].u32_at_0, 0xFFFFFFFFU);
  EXPECT_EQ(data->enemies[1].name, "12345678");

  ASSERT_EQ(data->sounds.size(), 1U);
  EXPECT_EQ(data->sounds[0].name, "DOOR");
  EXPECT_EQ(data->sounds[0].u32_at_16, 7U);
  EXPECT_EQ(data->sounds[0].u16_at_20, 8U);
  EXPECT_EQ(data->sounds[0].u16_at_22, 9U);

  ASSERT_EQ(data->level_audio.size(), 1U);
  const LevelAudio& a = data->level_audio[0];
  EXPECT_EQ(a.name, "STREAM");
  EXPECT_EQ(a.sound_index, 2U);
  EXPECT_EQ(a.u16_at_18, 0x1234U);
  EXPECT_EQ(a.u32_at_20, 0xDEADBEEFU);
  EXPECT_EQ(a.second_name, "OTHER");
  EXPECT_EQ(a.u16_at_40, 7U);
  EXPECT_EQ(a.u16_at_42, 8U);
  EXPECT_EQ(a.values, (std::array<std::int16_t, 8>{-3, 100, 200, 300, 400, 500, 600, 700}));

  ASSERT_EQ(data->cameras.size(), 2U);
  const CameraEntry& c = data->cameras[0];
  EXPECT_EQ(c.f32_at_8, 1.0F);
  EXPECT_EQ(c.vec_at_12, (std::array<float, 3>{0.5F, 1.5F, 2.5F}));
  EXPECT_EQ(c.vec_at_24, (std::array<float, 3>{3.5F, 4.5F, 5.5F}));
  EXPECT_EQ(c.u8_at_36, 9U);
  EXPECT_EQ(c.f32_at_44, -2.0F);
  EXPECT_EQ(c.f32_at_48, 3.0F);
  EXPECT_EQ(c.u16_at_52, 0xBEEFU);
  EXPECT_EQ(c.raw[0], 0xDDU);
  EXPECT_EQ(data->cameras[1].f32_at_8, -1.0F);

  ASSERT_EQ(data->boss_cameras.size(), 1U);
  EXPECT_TRUE(std::equal(boss_camera.begin(), boss_camera.end(), data->boss_cameras[0].begin()));
  ASSERT_EQ(data->maps.size(), 1U);
  EXPECT_EQ(data->maps[0], map);
  EXPECT_EQ(data->world_name, "Castle");
}

TEST(Wdata, EmptyDirectory) {
  // An 8 that points just past the header, then a chunk count of 0. This is the smallest file that
  // parses, and it gives a default WorldData.
  const Data file = ByteWriter().u32(8).u32(0).take();
  auto data = wdata::parse(file);
  ASSERT_TRUE(data.has_value()) << data.error().display();
  EXPECT_EQ(*data, WorldData{});
}

TEST(Wdata, FirstChunkOfATagCounts) {
  ChunkFileBuilder chunks = WdataBuilder().level({}).chunks();
  // A second LEVL entry whose range is far outside the file. The parse still succeeds because the
  // entry is listed in chunks but never used for levels.
  chunks.raw_entry("LEVL", 0x7FFFFFF0, 40000);
  chunks.chunk("WRLD", ByteWriter().u32(0).fixed("First", 16).take(), 0);
  chunks.raw_entry("WRLD", 0xFFFFFF00, 0);
  auto data = wdata::parse(chunks.build());
  ASSERT_TRUE(data.has_value()) << data.error().display();
  EXPECT_EQ(data->levels.size(), 1U);
  EXPECT_EQ(data->world_name, "First");
  EXPECT_EQ(data->chunks.size(), 4U);

  // The first WRLD entry is the broken one.
  ChunkFileBuilder worlds;
  worlds.raw_entry("WRLD", 0xFFFFFF00, 0);
  worlds.chunk("WRLD", ByteWriter().u32(0).fixed("Second", 16).take(), 0);
  // The name starts 4 bytes into the chunk, so the failing position is 0xFFFFFF00 + 4. The sound
  // second entry is not tried as a fallback.
  EXPECT_EQ(wdata::parse(worlds.build()).error(), error_at(0xFFFFFF04, "range exceeds input"));
}

TEST(Wdata, TablesFollowTheTableRule) {
  // An empty table skips the alignment rule; a table inside the 8-byte header fails.
  for (std::string tag : {"LEVL", "ENMY", "SNDS", "AUDS", "CAMS", "BCAM", "MAPS"}) {
    SCOPED_TRACE(tag);
    EXPECT_TRUE(wdata::parse(ChunkFileBuilder().raw_entry(tag, 2, 0).build()).has_value());
    // Offset 2 is both unaligned and inside the header; offset 4 below is aligned, so there the
    // header rule alone makes it fail.
    EXPECT_EQ(wdata::parse(ChunkFileBuilder().raw_entry(tag, 2, 1).build()).error(),
              error_at(2, "table intersects header or is unaligned"));
    EXPECT_EQ(wdata::parse(ChunkFileBuilder().raw_entry(tag, 4, 1).build()).error(),
              error_at(4, "table intersects header or is unaligned"));
  }
  // The record size decides where a table ends.
  struct Case {
    const char* tag;
    std::uint32_t record_size;
  };
  // Each size is tested from both sides: two full records at the end of the file pass, and one
  // byte less fails. A reader with a smaller record size would accept the short file, and one with
  // a larger size would refuse the full one.
  for (const Case& c : {Case{"LEVL", 268}, Case{"ENMY", 24}, Case{"SNDS", 24}, Case{"AUDS", 60},
                        Case{"CAMS", 108}, Case{"BCAM", 84}, Case{"MAPS", 72}}) {
    SCOPED_TRACE(c.tag);
    Data records(2 * c.record_size, 0);
    if (std::string(c.tag) == "LEVL") {
      const Data level = WdataLevel{}.bytes();  // all-zero records would name enemy 0
      std::copy(level.begin(), level.end(), records.begin());
      std::copy(level.begin(), level.end(), records.begin() + 268);
    }
    ChunkFileBuilder fits;
    fits.chunk(c.tag, records, 2);
    EXPECT_TRUE(wdata::parse(fits.build()).has_value());
    ChunkFileBuilder short_by_one;
    short_by_one.chunk(c.tag, Data(records.begin(), records.end() - 1), 2);
    // The error names the start of the table, not the place where the bytes run out.
    EXPECT_EQ(wdata::parse(short_by_one.build()).error(),
              error_at(short_by_one.data_offset(0), "range exceeds input"));
  }
}

std::vector<ParseErrorCase> error_cases() {
  std::vector<ParseErrorCase> cases;
  cases.push_back({"short header", Data(7, 0), error_at(0, "range exceeds input")});
  Data big(wdata::kSizeLimit + 1, 0);
  cases.push_back({"too big", big, error_at(0, "world data size policy exceeded")});
  {
    ChunkFileBuilder b;
    for (int i = 0; i < 65; ++i) b.raw_entry("XXXX", 0, 0);
    cases.push_back({"65 chunks", b.build(), error_at(4, "chunk count policy exceeded")});
  }
  {
    ChunkFileBuilder b = WdataBuilder().level({}).chunks();
    // With the directory last and the header claiming two entries where one exists, the second
    // entry would begin exactly at file.size().
    b.directory_at_end().header_count(2);
    const Data file = b.build();
    cases.push_back({"entry past the end", file, error_at(file.size(), "range exceeds input")});
  }
  // The count is refused before the range is looked at; 50,001 records would not fit in this file
  // either.
  cases.push_back({"table count", ChunkFileBuilder().raw_entry("LEVL", 8, 50'001).build(),
                   error_at(8, "table count policy exceeded")});
  {
    WdataLevel level;
    // Both bad floats are in the second record. The floats start at 204, so the one at index 2 is
    // at 204 + 8 = 212, and it is reported because it comes first.
    level.start_floats[2] = kInf;
    level.start_floats[3] = kNaN;
    const ChunkFileBuilder b = WdataBuilder().level({}).level(level).chunks();
    cases.push_back(
        {"level float", b.build(), error_at(b.data_offset(0) + 268 + 212, "non-finite float")});
  }
  {
    WdataLevel level;
    // Without an ENMY table the count is 0, so even index 0 is outside. Errors about links between
    // tables carry position 0.
    level.enemy_indexes[5] = 0;
    cases.push_back({"enemy index without ENMY", WdataBuilder().level(level).build(),
                     error_at(0, "level enemy index outside ENMY")});
    level.enemy_indexes[5] = 2;
    cases.push_back({"enemy index at the ENMY count",
                     WdataBuilder().level({}).level(level).enemy(1, 1).enemy(2, 2).build(),
                     error_at(0, "level enemy index outside ENMY")});
    // The enemy check comes before the later tables are placed.
    ChunkFileBuilder b = WdataBuilder().level(level).chunks();
    b.raw_entry("SNDS", 3, 1);
    cases.push_back(
        {"enemy check before SNDS", b.build(), error_at(0, "level enemy index outside ENMY")});
  }
  {
    ChunkFileBuilder b;
    // The zero-filled level names enemy 0, but 50 records of 24 bytes do not fit in the file. The
    // range error shows that the ENMY table is placed before level indexes are compared with its
    // count.
    b.chunk("LEVL", Data(268, 0), 1).raw_entry("ENMY", 8, 50);
    cases.push_back({"ENMY past the end", b.build(), error_at(8, "range exceeds input")});
  }
  {
    WdataLevel level;
    level.boss_camera_index = 0;
    cases.push_back({"boss camera without BCAM", WdataBuilder().level(level).build(),
                     error_at(0, "level boss camera index outside BCAM")});
    level.boss_camera_index = 1;
    level.camera_index = 9;
    // The boss camera is checked first.
    cases.push_back({"boss camera before camera",
                     WdataBuilder()
                         .level(level)
                         .boss_camera_record(Data(84, 0))
                         .camera_record(camera())
                         .build(),
                     error_at(0, "level boss camera index outside BCAM")});
  }
  {
    WdataLevel level;
    // Valid indexes run from 0 to 2 with three cameras, so 3 is the first one outside.
    level.camera_index = 3;
    WdataBuilder b = WdataBuilder().level(level);
    for (int i = 0; i < 3; ++i) b.camera_record(camera());
    cases.push_back({"camera index at the CAMS count", b.build(),
                     error_at(0, "level camera index outside CAMS")});
    ChunkFileBuilder chunks = b.chunks();
    // 1000 maps of 72 bytes run far past the end. The camera error still wins, so that check comes
    // before MAPS is placed.
    chunks.raw_entry("MAPS", 8, 1000);
    cases.push_back({"camera check before MAPS", chunks.build(),
                     error_at(0, "level camera index outside CAMS")});
  }
  {
    Data bad = camera();
    testkit::patch_u32(bad, 48, std::bit_cast<std::uint32_t>(kNaN));
    // This is negative infinity. It is patched after the NaN at 48 but lies earlier in the record,
    // so file order and not patch order decides which is reported.
    testkit::patch_u32(bad, 16, 0xFF800000);  // the earlier of two bad floats is reported
    const ChunkFileBuilder b = WdataBuilder().camera_record(camera()).camera_record(bad).chunks();
    cases.push_back(
        {"camera float", b.build(), error_at(b.data_offset(0) + 108 + 16, "non-finite float")});
    Data late = camera();
    // A NaN with a different bit pattern from kNaN, which the finite check has to catch as well.
    testkit::patch_u32(late, 48, 0x7F800001);
    const ChunkFileBuilder c = WdataBuilder().camera_record(late).chunks();
    cases.push_back(
        {"camera float at 48", c.build(), error_at(c.data_offset(0) + 48, "non-finite float")});
  }
  {
    std::array<float, 18> map{};
    // The last of 18 floats, at 17 * 4 = 68 within the second 72-byte map, so the check must reach
    // the end of a record.
    map[17] = -kInf;
    const ChunkFileBuilder b = WdataBuilder().map({}).map(map).chunks();
    cases.push_back(
        {"map float", b.build(), error_at(b.data_offset(0) + 72 + 68, "non-finite float")});
  }
  return cases;
}

TEST(Wdata, Errors) {
  expect_parse_errors(wdata::parse, error_cases());
}

TEST(Wdata, IndexesInsideTheirTablesPass) {
  WdataLevel level;
  // Any negative enemy index here means no enemy, not just -1. The positive indexes are the
  // highest that fit: 1 of two enemies, 2 of three cameras and 1 of two boss cameras.
  level.enemy_indexes = {-1, 1, -7, 0, -1, 1};
  level.camera_index = 2;
  level.boss_camera_index = 1;
  WdataBuilder b = WdataBuilder().level(level).enemy(1, 1).enemy(2, 2);
  b.boss_camera_record(Data(84, 0)).boss_camera_record(Data(84, 1));
  for (int i = 0; i < 3; ++i) b.camera_record(camera());
  EXPECT_TRUE(wdata::parse(b.build()).has_value());

  // Without CAMS records the camera index is not checked.
  WdataLevel far;
  far.camera_index = 500;
  EXPECT_TRUE(wdata::parse(WdataBuilder().level(far).build()).has_value());
}

TEST(Wdata, WorldNameMustFitTheFile) {
  // A 4-byte number and a 16-byte name field. All 20 bytes must be in the file, although Tower
  // ends long before the field does.
  const Data name = ByteWriter().u32(0).fixed("Tower", 16).take();
  ChunkFileBuilder b;
  b.chunk("WRLD", name, 0);
  const Data exact = b.build();
  const std::uint32_t at = b.data_offset(0);
  ASSERT_EQ(exact.size(), at + 20U);
  auto data = wdata::parse(exact);
  ASSERT_TRUE(data.has_value()) << data.error().display();
  EXPECT_EQ(data->world_name, "Tower");

  const Data short_by_one(exact.begin(), exact.end() - 1);
  // The number at the chunk start still fits, so the error points to the name field 4 bytes on.
  EXPECT_EQ(wdata::parse(short_by_one).error(), error_at(at + 4, "range exceeds input"));
}

TEST(Wdata, LevelAudioLookups) {
  WdataLevel none;
  none.audio_index = -1;
  WdataLevel second;
  second.audio_index = 1;
  WdataLevel past;
  past.audio_index = 2;
  const Data file = WdataBuilder()
                        .level(none)
                        .level(second)
                        .level(past)
                        .level_audio_record(level_audio(10))
                        .level_audio_record(level_audio(20))
                        .build();
  auto data = wdata::parse(file);
  ASSERT_TRUE(data.has_value()) << data.error().display();

  // The two lookups differ on purpose: the index is what the level asks for, with -1 read as 0,
  // and the entry exists only if the table has that record. Level 2 therefore gives index 2 but a
  // null entry, as there are two records. A level number outside the file, below or above, gives
  // neither.
  struct Case {
    std::int64_t level;
    std::optional<std::uint16_t> index;
    std::optional<std::int16_t> first_value;  // of the entry found
  };
  for (const Case& c :
       {Case{0, 0, 10}, Case{1, 1, 20}, Case{2, 2, std::nullopt},
        Case{3, std::nullopt, std::nullopt}, Case{-1, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(wdata::level_audio_index(*data, c.level), c.index);
    const LevelAudio* entry = wdata::level_audio(*data, c.level);
    ASSERT_EQ(entry != nullptr, c.first_value.has_value());
    if (entry != nullptr) {
      EXPECT_EQ(entry->values[0], *c.first_value);
    }
  }
}

}  // namespace
}  // namespace zef::formats
