/*
 * Builds small audio tables in memory, hands them to audio::parse_table and compares the banks,
 * sounds and handles that come back, or the error text. A table is a 24-byte header of six words,
 * then banks of 44 bytes, then sounds of 28 bytes; header words 4 and 5 hold the byte offsets
 * where the bank table starts and ends. A bank covers a range of sound indices, and
 * audio::find_sound searches through those ranges, so it needs a table that has parsed first.
 */
#include "zef/formats/audio_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zef/testkit/audio_table_file.hpp"
#include "zef/testkit/byte_patch.hpp"

namespace zef::formats {
namespace {

using testkit::AudioTableBuilder;
using Data = std::vector<std::uint8_t>;

TEST(AudioTable, ParsesBanksAndSounds) {
  // With two banks the sound table starts at 24 + 2 * 44 = 112, the value expected below in header
  // word 5.
  const Data file = AudioTableBuilder()
                        .bank("COMMON", 0, 2, "common.vb", 0xABCD)
                        .bank("LEVEL", 2, 1)
                        .sound("Rune", 0x00000000, 1.5F)
                        .sound("Door\xFFOpen", 0x00000001, 0.25F)
                        .sound("Wave", 0x00010000, 3.0F)
                        .tail(Data(27, 0x55))  // too short for a fourth sound
                        .build();
  auto table = audio::parse_table(file);
  // Has to stop the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(table.has_value()) << table.error().display();

  EXPECT_EQ(table->header_words, (std::array<std::uint32_t, 6>{0x11, 0x22, 0x33, 0x44, 24, 112}));
  ASSERT_EQ(table->banks.size(), 2U);
  const AudioBank& common = table->banks[0];
  EXPECT_EQ(common.name, "COMMON");
  EXPECT_EQ(common.second_name, "common.vb");
  EXPECT_EQ(common.word32, 0xABCDU);
  EXPECT_EQ(common.sound_count, 2U);
  EXPECT_EQ(common.first_sound, 0U);
  EXPECT_TRUE(std::equal(common.raw.begin(), common.raw.end(), file.begin() + 24));
  EXPECT_EQ(table->banks[1].first_sound, 2U);
  EXPECT_EQ(table->banks[1].sound_count, 1U);

  // The stored byte 0xFF is not valid UTF-8 and comes back as EF BF BD, the encoding of U+FFFD.
  const std::vector<AudioTableSound> sounds{
      {"Rune", 0, 1.5F}, {"Door\xEF\xBF\xBDOpen", 1, 0.25F}, {"Wave", 0x10000, 3.0F}};
  EXPECT_EQ(table->sounds, sounds);
  EXPECT_EQ(table->handles, (std::vector<std::uint32_t>{0, 1, 0x10000}));
}

TEST(AudioTable, SoundTableRunsToTheEnd) {
  // Word 5 at the file's end: no sounds. 60 bytes of sounds: two, the rest ignored.
  auto none = audio::parse_table(AudioTableBuilder().bank("B", 0, 1).build());
  ASSERT_TRUE(none.has_value()) << none.error().display();
  EXPECT_TRUE(none->sounds.empty());
  auto two = audio::parse_table(
      AudioTableBuilder().bank("B", 0, 1).sound("a", 1).sound("b", 2).tail(Data(4, 9)).build());
  ASSERT_TRUE(two.has_value()) << two.error().display();
  EXPECT_EQ(two->handles, (std::vector<std::uint32_t>{1, 2}));
}

TEST(AudioTable, Errors) {
  // One bank and one sound make 24 + 44 + 28 = 96 bytes, the size that the offsets near the file's
  // end are computed from.
  const Data good = AudioTableBuilder().bank("B", 0, 1).sound("a", 1).build();
  struct Case {
    const char* name;
    Data file;
    const char* text;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "read u32 at 0x0"});
  // Header words are read in order and the error names the first that does not fit: ten bytes hold
  // the words at 0 and 4, but the one at 8 needs twelve.
  cases.push_back({"ten bytes", Data(10, 0), "read u32 at 0x8"});
  cases.push_back({"23 bytes", Data(23, 0), "read u32 at 0x14"});
  // Patches header words 4 and 5 (bytes 16 and 20) in a fresh copy, so no case sees another's
  // offsets.
  const auto with_words = [&](std::uint32_t b, std::uint32_t e) {
    Data d = good;
    testkit::patch_u32(d, 16, b);
    testkit::patch_u32(d, 20, e);
    return d;
  };
  const auto size = static_cast<std::uint32_t>(good.size());
  cases.push_back({"no banks", with_words(24, 24), "unexpected AUDATPS2 table layout"});
  cases.push_back({"reversed", with_words(68, 24), "unexpected AUDATPS2 table layout"});
  // 67 - 24 = 43 is one byte less than a bank. The next case spans exactly 44 bytes, from 53 to
  // 97, so there only the bounds check against the 96-byte file can refuse it.
  cases.push_back({"not whole banks", with_words(24, 67), "unexpected AUDATPS2 table layout"});
  cases.push_back(
      {"past the end", with_words(size - 43, size + 1), "unexpected AUDATPS2 table layout"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = audio::parse_table(c.file);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error(), AudioError{c.text});
  }
  EXPECT_EQ(AudioError{"unexpected AUDATPS2 table layout"}.display(),
            "audio: unexpected AUDATPS2 table layout");
  // Bank table ending exactly at the file's end.
  EXPECT_TRUE(audio::parse_table(with_words(size - 44, size)).has_value());
}

TEST(AudioTable, FindSound) {
  // Sounds are numbered from 0 in the order they are added, so "Shared" is at indices 1 and 3, and
  // both lie in FIRST and SECOND.
  const Data file = AudioTableBuilder()
                        .bank("EMPTY", 0, 0)             // skipped
                        .bank("WRAPS", 0xFFFF, 2)        // end wraps past 0xFFFF: skipped
                        .bank("FIRST", 1, 3)             // sounds 1-3
                        .bank("SECOND", 0, 5)            // sounds 0-4, index 4 missing
                        .sound("Orphan", 100)            // in SECOND only
                        .sound("Shared", 201)            // in FIRST and SECOND
                        .sound("ABCDEFGHIJKLMNOP", 202)  // 16 bytes, no terminator
                        .sound("Shared", 203)
                        .build();
  auto table = audio::parse_table(file);
  ASSERT_TRUE(table.has_value()) << table.error().display();

  struct Case {
    std::string name;
    std::optional<std::uint32_t> handle;
  };
  // Only the first 15 bytes of a name count. Below that length the whole name has to match, so
  // "Share" does not find "Shared".
  const Case cases[] = {
      {"Shared", 201},  // the earliest bank, then the lowest index
      {"Orphan", 100},
      {"shared", std::nullopt},  // case matters
      {"ABCDEFGHIJKLMNO", 202},
      {"ABCDEFGHIJKLMNOP", 202},
      {"ABCDEFGHIJKLMNOxyz", 202},  // agrees on the first 15 bytes
      {"ABCDEFGHIJKLM", std::nullopt},
      {"Share", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(audio::find_sound(*table, c.name), c.handle);
  }

  // A sound in no bank's range is never found; the wrapping bank covers nothing.
  auto lone = audio::parse_table(
      AudioTableBuilder().bank("WRAPS", 0xFFFF, 2).bank("B", 1, 1).sound("Lone", 7).build());
  // "Lone" has index 0 while B covers only index 1. The end of WRAPS, 0xFFFF + 2, is 1 in 16 bits.
  ASSERT_TRUE(lone.has_value());
  EXPECT_EQ(audio::find_sound(*lone, "Lone"), std::nullopt);
}

TEST(AudioTable, InvalidBytesMatchOnlyTheirReplacement) {
  auto table = audio::parse_table(AudioTableBuilder().bank("B", 0, 1).sound("x\xFFy", 5).build());
  ASSERT_TRUE(table.has_value());
  // The name passed in is not converted the way stored names are, so a raw 0xFF differs from the
  // three replacement bytes.
  EXPECT_EQ(audio::find_sound(*table, "x\xFFy"), std::nullopt);
  EXPECT_EQ(audio::find_sound(*table, "x\xEF\xBF\xBDy"), 5U);
}

}  // namespace
}  // namespace zef::formats
