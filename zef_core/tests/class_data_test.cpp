/*
 * Checks two readers of class data: parse_pdat, which keeps a raw block and lifts floats from
 * fixed offsets, and party_is_fresh, which looks for experience in player records. Blocks are
 * built with a ByteWriter or by hand, and records through the player helper. Floats are compared
 * by bit pattern, so a value changed on the way in shows up.
 */
#include "zef/core/class_data.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "zef/testkit/byte_writer.hpp"

namespace zef::core {
namespace {

using Data = std::vector<std::uint8_t>;

// Plain float comparison would fail for a NaN and would take -0.0 for 0.0. Bit patterns tell them
// all apart.
std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

TEST(ClassData, ParsePdatCopiesTheBlockAndItsFloats) {
  testkit::ByteWriter w;
  // The fill gives the bytes around the floats varied values, so the comparison with raw_hex
  // covers the whole block. The puts below then overwrite the float fields.
  for (std::size_t i = 0; i < 0x180; ++i) w.u8(static_cast<std::uint8_t>(i * 7));
  w.put_u32(0x58, 0x7FC00001);  // a NaN is copied bit for bit
  w.put_f32(0x5c, 1.5F);
  w.put_f32(0x60, -2.0F);
  w.put_u32(0x64, 0x00000001);  // a subnormal too
  w.put_f32(0x158, 10.0F);
  w.put_f32(0x15c, 20.0F);
  w.put_f32(0x160, -0.0F);
  const Data block = w.take();

  auto data = save::parse_pdat(block);
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(data->raw_hex, block);
  EXPECT_EQ(bits(data->powerup_time_58), 0x7FC00001U);
  EXPECT_EQ(bits(data->missile_origin_5c[0]), bits(1.5F));
  EXPECT_EQ(bits(data->missile_origin_5c[1]), bits(-2.0F));
  EXPECT_EQ(bits(data->missile_origin_5c[2]), 1U);
  EXPECT_EQ(bits(data->missile_origin_158[0]), bits(10.0F));
  EXPECT_EQ(bits(data->missile_origin_158[1]), bits(20.0F));
  EXPECT_EQ(bits(data->missile_origin_158[2]), 0x80000000U);
  EXPECT_TRUE(data->sfxx.empty());
  EXPECT_TRUE(data->damg.empty());
  EXPECT_TRUE(data->sfx_trees.empty());
}

TEST(ClassData, ParsePdatNeedsTheLastFloat) {
  // 356 is 0x164, the first size that holds the four bytes at 0x160 to 0x163.
  Data block(356, 0);
  // Byte 0x163 is the low address's far end, so the expected 0x3F000000 shows that the last byte
  // is the most significant one.
  block[0x163] = 0x3F;
  auto data = save::parse_pdat(block);
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(bits(data->missile_origin_158[2]), 0x3F000000U);
  EXPECT_EQ(data->raw_hex.size(), 356U);

  // At 355 bytes the last float is cut by one byte, which must be an error and not a partial
  // result.
  block.pop_back();
  EXPECT_EQ(save::parse_pdat(block),
            std::unexpected(std::string("PDAT shorter than its read fields")));
  EXPECT_FALSE(save::parse_pdat({}).has_value());
}

// A player record with its play state and the experience of some classes.
PlayerRecord player(std::int32_t play_state,
                    std::vector<std::pair<std::size_t, std::int32_t>> experience = {}) {
  PlayerRecord r;
  r.set_i32(252, play_state);
  // Class blocks are 24 bytes apart: class 15 has its experience at 2476 + 360 = 2836, and index
  // 16 lands at 2860, just past the blocks.
  for (const auto& [cls, exp] : experience) r.set_i32(2476 + 24 * cls, exp);
  return r;
}

// A party is fresh when the flag is 0 and no present player has positive experience in classes 0
// to 15. Play state 0 marks an absent player, whose 1000 points do not count.
TEST(ClassData, PartyIsFresh) {
  struct Case {
    const char* name;
    std::int32_t flag;
    std::vector<PlayerRecord> players;
    bool fresh;
  };
  const Case cases[] = {
      {"no players", 0, {}, true},
      {"flag word set", 1, {player(1)}, false},
      {"players without experience", 0, {player(1), player(2)}, true},
      {"one point in the last class", 0, {player(1, {{15, 1}})}, false},
      {"experience in the first class of a later player",
       0,
       {player(1), player(5, {{0, 9}})},
       false},
      {"negative experience counts as none", 0, {player(1, {{3, -50}, {15, -1}})}, true},
      {"absent players are skipped", 0, {player(0, {{4, 1000}}), player(1)}, true},
      // The word after the sixteenth class block is not experience.
      {"past the class blocks", 0, {player(1, {{16, 5}})}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(save::party_is_fresh(c.flag, c.players), c.fresh);
  }
}

}  // namespace
}  // namespace zef::core
