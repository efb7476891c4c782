/*
 * Exercises the helpers that read and write fields at fixed offsets in game records, the builders
 * of whole player records, and the reader of the good wizard table. The block and mask tests fill
 * a record with known bytes, call a helper, and then compare the bytes left behind as well as the
 * values returned. The wizard test builds a small ELF image in memory and reads the table from its
 * parsed form.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "zef/core/game/frontend/record_fields.hpp"
#include "zef/core/game/players/players.hpp"
#include "zef/formats/elf.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::core {
namespace {

// A record whose every byte differs from its neighbours.
ByteRecord patterned(std::size_t size) {
  ByteRecord r(size);
  // The step of 7 is odd, so values repeat only after 256 bytes: byte 0 is 3, byte 36 is 255 and
  // byte 37 wraps to 6.
  for (std::size_t i = 0; i < size; ++i) r.set_u8(i, static_cast<std::uint8_t>(i * 7 + 3));
  return r;
}

TEST(AnimBlock, ReadThenWriteLeavesTheRecordByteEqual) {
  for (const std::size_t at : {record::kPlayerAnimBlock, record::kCritterAnimBlock}) {
    ByteRecord r = patterned(400);
    const ByteRecord before = r;
    const AnimBlock block = record::read_anim_block(r, at);
    record::write_anim_block(r, at, block);
    EXPECT_EQ(r, before);
    // A round trip alone would also pass if reader and writer shared a wrong offset, so some
    // fields are compared with the record directly.
    EXPECT_EQ(block.sequence, r.u16_at(at));
    EXPECT_EQ(block.word_d, r.u32_at(at + 22));
    EXPECT_EQ(block.half_c, r.u16_at(at + 38));
    EXPECT_EQ(block.half_d, r.u16_at(at + 40));
  }
}

TEST(AnimBlock, WriteKeepsBytesTwoToThreeAndTwentySixToTwentyNine) {
  ByteRecord r = patterned(300);
  const ByteRecord before = r;
  const std::size_t at = record::kItemAnimBlock;
  AnimBlock block{.sequence = 0xFFFF,
                  .flags_a = 0xFF,
                  .flags_b = 0xFF,
                  .word_a = 0xFFFF'FFFFU,
                  .word_b = 0xFFFF'FFFFU,
                  .half_a = 0xFFFF,
                  .half_b = 0xFFFF,
                  .word_c = 0xFFFF'FFFFU,
                  .word_d = 0xFFFF'FFFFU,
                  .half_c = 0xFFFF,
                  .half_d = 0xFFFF};
  block.eight.fill(0xFF);
  record::write_anim_block(r, at, block);
  for (std::size_t i = 0; i < r.size(); ++i) {
    // Below at this unsigned difference wraps to a huge number, which does not matter because i <
    // at is tested first.
    const std::size_t in = i - at;
    const bool kept =
        i < at || i >= at + record::kAnimBlockSize || in == 2 || in == 3 || (in >= 26 && in < 30);
    EXPECT_EQ(r.u8_at(i), kept ? before.u8_at(i) : 0xFF) << i;
  }
  EXPECT_EQ(record::read_anim_block(r, at), block);
}

TEST(RecordMasks, MasksChangeTheWordAndReturnTheMask) {
  ByteRecord r(8);
  r.set_u32(0, 0x1234'5678U);
  r.set_u16(4, 0x00F0);
  EXPECT_EQ(record::and_u32(r, 0, 0), 0U);
  EXPECT_EQ(r.u32_at(0), 0U);
  EXPECT_EQ(record::or_u32(r, 0, 0x8000'0001U), 0x8000'0001U);
  EXPECT_EQ(r.u32_at(0), 0x8000'0001U);
  // 0x00F0 | 0x0F0F stores 0x0FFF, so a returned 0x0F0F can only be the mask, not the new word.
  EXPECT_EQ(record::or_u16(r, 4, 0x0F0F), 0x0F0F);
  EXPECT_EQ(r.u16_at(4), 0x0FFF);
  EXPECT_EQ(record::and_u16(r, 4, 0xFF00), 0xFF00);
  EXPECT_EQ(r.u16_at(4), 0x0F00);
  EXPECT_EQ(r.u16_at(6), 0);
}

TEST(RecordBuilders, BlankAndClonedPlayerRecords) {
  const PlayerRecord blank = profile::blank_record(-3);
  EXPECT_EQ(blank.i32_at(0), -3);
  EXPECT_EQ(blank.i32_at(4), -3);
  // -3 is 0xFFFFFFFD, which has no zero byte, so its two copies are exactly the 8 non-zero bytes.
  // An index such as 1 would break this count.
  EXPECT_EQ(std::ranges::count(blank.bytes(), std::uint8_t{0}), PlayerRecord::kSize - 8);

  const std::array<PlayerRecord, 4> players = {profile::blank_record(0), profile::blank_record(1),
                                               profile::blank_record(2), profile::blank_record(3)};
  EXPECT_EQ(shopflow::clone_player_record(players, 2), players[2]);
  EXPECT_DEATH(shopflow::clone_player_record(players, 4), "player record index above 3");
}

TEST(GoodWizard, ReadEntriesSkipsTheRecordsThatCannotBeRead) {
  // A table record spans 9 words, with the world in word 0, the item mask in word 4 and the item
  // count in word 5. The second record therefore has them in words 9, 13 and 14, and word 13 stays
  // 0.
  std::vector<std::uint32_t> words(9 * 2, 0);
  words[0] = 3;
  words[4] = 0x8000'0001U;
  words[5] = 0xFFFF'FFFEU;
  words[9] = 7;
  words[14] = 4;
  const testkit::ElfImage image =
      testkit::ElfBuilder().data(goodwiz::kWizardTable, testkit::le_words(words)).build();
  const auto exe = formats::elf::parse(image.bytes);
  ASSERT_TRUE(exe) << exe.error().display();
  EXPECT_EQ(goodwiz::read_entries(*exe),
            (std::vector<GoodWizardEntry>{{.world = 3, .item_mask = 0x8000'0001U, .item_count = -2},
                                          {.world = 7, .item_mask = 0, .item_count = 4}}));
}

}  // namespace
}  // namespace zef::core
