/*
 * Checks the byte-record layer: typed little-endian access at byte offsets, records of a fixed
 * size, and the helpers that read vectors, text and names. Access outside a record ends the
 * process with a message that holds the half-open byte range and the record length, which the
 * death tests match as a regular expression. Building a fixed record from the wrong number of
 * bytes gives an empty result instead.
 */
#include "zef/core/game/state/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zef/core/game/hud/hud.hpp"
#include "zef/core/game/players/players.hpp"

namespace zef::core {
namespace {

// -2 as a 16-bit value is 0xFFFE and is stored as FE FF; 1.0F is 0x3F800000 and is stored as 00 00
// 80 3F. Bytes that no setter touches stay zero.
TEST(ByteRecord, FieldsAreLittleEndianAtTheirOffsets) {
  ByteRecord rec(16);
  rec.set_u32(0, 0x04030201U);
  rec.set_i16(4, -2);
  rec.set_f32(8, 1.0F);
  rec.set_u8(12, 0xAB);
  const std::vector<std::uint8_t> expected = {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0, 0,
                                              0x00, 0x00, 0x80, 0x3F, 0xAB, 0,    0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(rec.bytes().begin(), rec.bytes().end()), expected);
  EXPECT_EQ(rec.u16_at(1), 0x0302U);  // unaligned reads are fine
  EXPECT_EQ(rec.u16_at(4), 0xFFFEU);
  // Reads FE FF 00 00: the upper half comes from the untouched bytes 6 and 7, so the sign of the
  // 16-bit value does not spread.
  EXPECT_EQ(rec.i32_at(4), 0x0000FFFE);
  EXPECT_EQ(rec.i8_at(12), static_cast<std::int8_t>(0xAB));
  EXPECT_EQ(rec.f32_at(8), 1.0F);
}

TEST(ByteRecord, LastFieldFitsExactly) {
  ByteRecord rec(256);
  rec.set_u32(252, 7);
  EXPECT_EQ(rec.u32_at(252), 7U);
  EXPECT_EQ(rec.range(256, 0).size(), 0U);  // an empty range at the end is inside
}

TEST(ByteRecordDeathTest, AccessPastTheEndNamesRangeAndLength) {
  ByteRecord rec(255);
  EXPECT_DEATH(rec.u32_at(252), "byte record access \\[252, 256\\) outside a record of 255 bytes");
  EXPECT_DEATH(rec.set_u8(255, 1), "\\[255, 256\\) outside a record of 255 bytes");
  EXPECT_DEATH(rec.range(200, 56), "\\[200, 256\\)");
}

// In size_t arithmetic huge + 4 wraps to 2 and 4 + max wraps to 3, both inside the 16 bytes. A
// check that only compares offset + size with the length would let these accesses through.
TEST(ByteRecordDeathTest, HugeOffsetDoesNotWrapIntoTheRecord) {
  ByteRecord rec(16);
  const std::size_t huge = std::numeric_limits<std::size_t>::max() - 1;
  EXPECT_DEATH(rec.u32_at(huge), "outside a record of 16 bytes");
  EXPECT_DEATH(rec.range(4, std::numeric_limits<std::size_t>::max()), "outside a record of 16");
}

TEST(ByteRecordDeathTest, Vec3ChecksEachComponent) {
  ByteRecord rec(104);
  // Offset 92 is the last one that fits: 92 + 3 * 4 = 104.
  record::write_vec3(rec, 92, {1.0F, 2.0F, 3.0F});
  EXPECT_EQ(record::read_vec3(rec, 92), (Vec3{1.0F, 2.0F, 3.0F}));
  EXPECT_EQ(rec.f32_at(100), 3.0F);
  // The first two components of offset 96 fit; the third (104..108) does not.
  EXPECT_DEATH(record::read_vec3(rec, 96), "\\[104, 108\\) outside a record of 104 bytes");
  EXPECT_DEATH(record::write_vec3(rec, 96, {}), "\\[104, 108\\)");
}

TEST(FixedRecord, MadeOnlyFromItsExactSize) {
  EXPECT_FALSE(PlayerRecord::from_bytes(std::vector<std::uint8_t>(11007)).has_value());
  EXPECT_FALSE(PlayerRecord::from_bytes(std::vector<std::uint8_t>(11009)).has_value());
  std::vector<std::uint8_t> bytes(11008);
  bytes[252] = 1;
  const auto rec = PlayerRecord::from_bytes(bytes);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->i32_at(player_field::kPlayState), 1);
  EXPECT_EQ(PlayerRecord().size(), 11008U);
}

// Each byte is one Latin-1 character and comes out as UTF-8, so 0xE9 becomes C3 A9 while bytes up
// to 0x7F stay single. Reading ends at the first zero, the field length or the end of the range,
// whichever comes first.
TEST(Latin1String, StopsAtZeroAndAtTheFieldLength) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::size_t field_length;
    std::string expected;
  };
  const Case cases[] = {
      {{0x41, 0xE9, 0x00, 0x42}, 4, "A\xC3\xA9"},
      {{0x41, 0xE9, 0x00, 0x42}, 1, "A"},
      {{0x41, 0xE9, 0x00, 0x42}, 0, ""},
      {{0x41, 0x42}, 8, "AB"},  // never past the range's end
      {{0xFF, 0x80, 0x7F}, 3, "\xC3\xBF\xC2\x80\x7F"},
      {{}, 4, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record::latin1_string(c.bytes, c.field_length), c.expected);
  }
}

// The index picks a name from the list, and that name is then searched for in hud.names. Whole
// names are compared, so ORC passes over ORCA at position 0 and is found at 1; the second ORC at 3
// is not reached.
TEST(IndexOfName, FindsTheFirstEqualNameOfTheHudList) {
  HudState hud;
  const std::vector<std::string> list = {"GOLEM", "ORC", "ORCA"};
  EXPECT_EQ(record::index_of_name(hud, list, 1), std::make_pair(false, std::size_t{0}));

  hud.names = std::vector<std::string>{"ORCA", "ORC", "BAT", "ORC"};
  EXPECT_EQ(record::index_of_name(hud, list, 1), std::make_pair(true, std::size_t{1}));
  EXPECT_EQ(record::index_of_name(hud, list, 2), std::make_pair(true, std::size_t{0}));
  EXPECT_FALSE(record::index_of_name(hud, list, 0).first);  // no GOLEM
  EXPECT_FALSE(record::index_of_name(hud, list, 3).first);  // index past the list
  EXPECT_FALSE(record::index_of_name(hud, {}, 0).first);
}

// The pair is ordered and signed, and an empty set does not contain even {0, 0}.
TEST(FindKey, AnswersMembershipOfThePair) {
  KeySet set;
  EXPECT_FALSE(record::find_key(set, {0, 0}));
  set.insert({3, -7});
  EXPECT_TRUE(record::find_key(set, {3, -7}));
  EXPECT_FALSE(record::find_key(set, {-7, 3}));
  EXPECT_FALSE(record::find_key(set, {3, 7}));
}

}  // namespace
}  // namespace zef::core
