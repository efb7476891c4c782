/*
 * Checks how critter code reaches its linked data: the live slot, the DESC, the MOVE and PTRN
 * records of a type, and raw bytes. Two kinds of failure are kept apart. Some bad indices end the
 * process with a message, which the death tests match, while others come back as an error string
 * that the caller can handle.
 */
#include <gtest/gtest.h>

#include <vector>

#include "critter_fixture.hpp"
#include "zef/core/game/critters/critters.hpp"
#include "zef/core/game/critters/critter_ai.hpp"
#include "zef/core/game/critters/linking.hpp"

namespace zef::core {
namespace {

using critter_test::ogre_set;
using critter_test::spawned_game;
using testkit::CritterSetBuilder;
namespace tf = critter_type_field;

TEST(CritterTable, LiveLookupsFault) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS"});
  Game game = spawned_game(set);
  // The new slot is in range but holds no critter, so slot 1 and slot 2 fail with different
  // messages.
  game.critters.table.emplace_back();
  EXPECT_DEATH((void)critters::get_live_critter(game, 1), "live critter");
  EXPECT_DEATH((void)critters::get_live_critter(game, 2), "critter slot 2 of 2");
  EXPECT_EQ(critters::live_record(game, 0).u16_at(critter_field::kSlotIndex), 0);
}

TEST(CritterTable, KindOfAShortDescIsAFault) {
  CritterSetBuilder set = ogre_set(7);
  set.type({.name = "BOSS"});
  Game game = spawned_game(set, 7);
  EXPECT_EQ(critters::get_kind(game, 0), 7);
  game.critters.types[0].descs[0] = ByteRecord(33);
  EXPECT_DEATH((void)critters::get_kind(game, 0), "outside a record of 33 bytes");
}

TEST(CritterTable, RecordsOfTheType) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .move_count = 2, .first_move = 1, .first_ptrn = 1});
  // The kinds are 100, 101 and 102. With first_move 1, move 1 of the type is record 1 + 1 = 2,
  // hence 102 below.
  for (std::uint32_t k = 0; k < 3; ++k) set.move({.kind = 100 + k});
  set.ptrn({testkit::BytePatch::u8(16, 5)}).ptrn({testkit::BytePatch::u8(16, 6)});
  Game game = spawned_game(set);
  EXPECT_EQ(critters::move_record(game, 0, 1).u32_at(0), 102U);
  EXPECT_EQ((*critters::ptrn_record(game, 0, 0))->u8_at(16), 6);
  // The first PTRN is never checked by linking: outside the list it is an error.
  EXPECT_EQ(critters::ptrn_record(game, 0, 1).error(), "critter PTRN index");
  // Only the sum counts: -2 + 1 = -1 is an error, while -2 + 2 = 0 reaches the first record, whose
  // byte is 5.
  game.critters.types[0].types[0].set_i16(tf::kFirstPtrn, -2);
  EXPECT_EQ(critters::ptrn_record(game, 0, 1).error(), "critter PTRN index");
  EXPECT_EQ((*critters::ptrn_record(game, 0, 2))->u8_at(16), 5);
  // 1 + 2 = 3 is past the three records, and for a MOVE that is a fault, not an error value.
  EXPECT_DEATH((void)critters::move_record(game, 0, 2), "MOVE record 3");
}

TEST(CritterTable, MoveWord) {
  CritterSetBuilder set = ogre_set();
  set.type({.name = "BOSS", .move_count = 2, .first_move = 0});
  set.move({.patches = {testkit::BytePatch::i16(100, -9)}});
  set.move({.patches = {testkit::BytePatch::i16(100, 4)}});
  Game game = spawned_game(set);
  struct Case {
    std::int16_t move;
    std::expected<std::int16_t, std::string> want;
  };
  // Unlike move_record, this reader returns an error on either side of the chunk.
  const Case cases[] = {
      {0, -9},
      {1, 4},
      {-1, std::unexpected("critter MOVE before the chunk")},
      {2, std::unexpected("critter MOVE past the chunk")},
  };
  for (const Case& c : cases) EXPECT_EQ(critters::read_move_i16(game, 0, c.move, 100), c.want);
}

TEST(CritterTable, TypedReaders) {
  // The bytes are little-endian: 00 00 80 3F at offset 4 is 0x3F800000, or 1.0F. There are ten of
  // them, so a u32 at 7 runs one byte over and three floats need twelve.
  const std::vector<std::uint8_t> bytes{1, 0, 0, 0x80, 0, 0, 0x80, 0x3F, 0, 0};
  EXPECT_EQ(critters::read_u16(bytes, 0), 1);
  EXPECT_EQ(critters::read_u32(bytes, 0), 0x8000'0001U);
  EXPECT_EQ(critters::read_f32(bytes, 4), 1.0F);
  std::vector<std::uint8_t> out(4, 0);
  critters::write_u16(out, 2, 0xBEEF);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0xEF, 0xBE}));
  EXPECT_DEATH((void)critters::read_u32(bytes, 7), "critter bytes");
  EXPECT_DEATH((void)critters::read_f32x3(bytes, 0), "critter bytes");
}

}  // namespace
}  // namespace zef::core
