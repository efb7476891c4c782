#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zef/core/game/players/players.hpp"
#include "zef/formats/elf.hpp"
#include "zef/testkit/elf_builder.hpp"

namespace zef::core {
namespace {

// Records 0 and 1 of the wizard table, and the first 20 bytes of record 2.
std::vector<std::uint8_t> wizard_bytes() {
  std::vector<std::uint32_t> words(9 + 9 + 5, 0xEEEEEEEE);
  words[0] = 3;           // record 0, byte 0
  words[4] = 0x80000001;  // byte 16
  words[5] = 0xFFFFFFFE;  // byte 20: -2
  words[9] = 7;           // record 1
  words[13] = 0x10;
  words[14] = 4;
  return testkit::le_words(words);
}

TEST(GoodWizard, ReadsThreeWordsOfEachRecordThatIsFileBacked) {
  const testkit::ElfImage image =
      testkit::ElfBuilder().data(goodwiz::kWizardTable, wizard_bytes()).build();
  const auto exe = formats::elf::parse(image.bytes);
  ASSERT_TRUE(exe.has_value()) << exe.error().display();

  EXPECT_EQ(goodwiz::read_wizard_entry(*exe, 0),
            (GoodWizardEntry{.world = 3, .item_mask = 0x80000001, .item_count = -2}));
  EXPECT_EQ(goodwiz::read_wizard_entry(*exe, 1),
            (GoodWizardEntry{.world = 7, .item_mask = 0x10, .item_count = 4}));
  // Record 2 runs past the segment's file bytes; record 12 is not in the file at all.
  EXPECT_FALSE(goodwiz::read_wizard_entry(*exe, 2).has_value());
  EXPECT_FALSE(goodwiz::read_wizard_entry(*exe, 12).has_value());
  EXPECT_FALSE(goodwiz::read_wizard_entry(*exe, SIZE_MAX).has_value());
}

}  // namespace
}  // namespace zef::core
