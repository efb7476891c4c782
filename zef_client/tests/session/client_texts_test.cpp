/*
 * Checks the functions that turn game data into short texts: shop rows, event lines, effect names,
 * digests, hex rows and save slot summaries. Most inputs are built by hand with edge cases placed
 * at known offsets, so the expected strings also document the binary layouts being read.
 * Executable images and save slots come from the test kit and a temporary directory. The functions
 * are independent of each other, and each test stands alone.
 */
#include "zef/client/session/client_texts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zef/core/game/players/record.hpp"
#include "zef/testkit/elf_builder.hpp"
#include "zef/testkit/game_factory.hpp"
#include "zef/testkit/temp_dir.hpp"

namespace zef::play {
namespace {

TEST(ShopPageLines, NamesPricesAndTheUnavailableMark) {
  // The first entry sits at row 0, where its name and price are replaced by "Done". The others
  // cover a doubled prefix, a lower case prefix, a negative price and a name too long for its
  // column.
  const std::vector<ShopEntry> entries = {
      {"SHP_ignored", 5},
      {"SHP_SHP_MAX_HEALTH", 150},
      {"SHP_SHP_MAX_HEALTH", 150},
      {"shp_shp_fire_BREATH", -7},
      {"SHP_A_VERY_LONG_NAME_OF_AN_ITEM", 123456},
  };
  const std::vector<std::uint8_t> eligible = {1, 1, 0, 2};
  // Both prefixes go whatever their case, underscores become spaces, and the rest keeps its case.
  // The price ends at column 26, but the 27-character name is not cut and pushes its price to the
  // right. A nonzero byte in the list gives "-", and the last entry, which has no byte, is treated
  // like 0.
  EXPECT_EQ(shop_page_lines(entries, 0, eligible), (std::vector<std::string>{
                                                       "Done",
                                                       "MAX HEALTH             150 -",
                                                       "MAX HEALTH             150  ",
                                                       "fire BREATH             -7 -",
                                                       "A VERY LONG NAME OF AN ITEM 123456  ",
                                                   }));
  // Starting at row 1 no entry is "Done".
  EXPECT_EQ(shop_page_lines(std::span(entries).first(1), 1, {}),
            (std::vector<std::string>{"ignored                  5  "}));
}

TEST(EventText, EveryTagPrintsItsNameAndFields) {
  namespace e = core::event;
  // Numbers print in decimal, so mask 0xF becomes 15 and id 0x10002 becomes 65538. Quotes and
  // backslashes in names are escaped, an empty optional prints as none, and an event without
  // fields prints its bare name. Floats use a short form that still looks like a float: 1.0, 0.1,
  // 1e+20, and -0.0 with its sign. The order of the printed fields can differ from the order in
  // the struct, as ScrollNamed shows.
  const std::pair<core::GameEvent, const char*> cases[] = {
      {e::Help{5, 1}, "Help { id: 5, player: 1 }"},
      {e::DuruziAnim{2}, "DuruziAnim { player: 2 }"},
      {e::HintMenu{3}, "HintMenu { player: 3 }"},
      {e::ExitHidden{4}, "ExitHidden { slot: 4 }"},
      {e::ObjectHidden{17}, "ObjectHidden { object: 17 }"},
      {e::ScrollMessage{0xF, -2}, "ScrollMessage { player_mask: 15, text: -2 }"},
      {e::ScrollNamed{.player_mask = 1, .audio = 9, .name = "gate\"1", .line = std::nullopt},
       "ScrollNamed { player_mask: 1, name: \"gate\\\"1\", line: none, audio: 9 }"},
      {e::ScrollNamed{.player_mask = 2, .audio = -1, .name = "x", .line = 3},
       "ScrollNamed { player_mask: 2, name: \"x\", line: 3, audio: -1 }"},
      {e::PlayerInactivated{1}, "PlayerInactivated { player: 1 }"},
      {e::GotIt{0, 7, -3}, "GotIt { player: 0, kind: 7, amount: -3 }"},
      {e::Sound{.id = 0x10002, .position = std::nullopt, .volume = 127, .priority = 3, .pan = 64},
       "Sound { id: 65538, position: none, volume: 127, priority: 3, pan: 64 }"},
      {e::PlayerModel{3}, "PlayerModel { player: 3 }"},
      {e::LoopSound{.id = 1,
                    .position = core::Vec3{1.0f, -0.5f, 0.1f},
                    .volume = 2,
                    .priority = 3,
                    .pan = 4},
       "LoopSound { id: 1, position: [1.0, -0.5, 0.1], volume: 2, priority: 3, pan: 4 }"},
      {e::BossKey{{0.0f, 1e20f, -3.25f}}, "BossKey { position: [0.0, 1e+20, -3.25] }"},
      {e::StopSound{-1}, "StopSound { id: -1 }"},
      {e::Music{"TOWER\\1", 200, true},
       "Music { name: \"TOWER\\\\1\", volume: 200, looping: true }"},
      {e::ItemSound{.slot = 2,
                    .id = 3,
                    .volume = 4,
                    .position = {5.0f, 6.5f, 7.0f},
                    .priority = 8,
                    .pan = 9},
       "ItemSound { slot: 2, id: 3, volume: 4, position: [5.0, 6.5, 7.0], priority: 8, pan: 9 }"},
      {e::ItemSoundStop{6}, "ItemSoundStop { slot: 6 }"},
      {e::MusicVolume{80}, "MusicVolume { volume: 80 }"},
      {e::MusicStop{}, "MusicStop"},
      {e::ItemExpired{1, 2}, "ItemExpired { slot: 1, mode: 2 }"},
      {e::PlayerDied{0}, "PlayerDied { player: 0 }"},
      {e::Effect{12, {1.5f, 2.0f, -0.0f}}, "Effect { header: 12, position: [1.5, 2.0, -0.0] }"},
      {e::Exp{1, 250, true}, "Exp { player: 1, amount: 250, attack: true }"},
      {e::LevelUp{2, 10}, "LevelUp { player: 2, level: 10 }"},
      {e::ItemModel{4, 65}, "ItemModel { slot: 4, level: 65 }"},
      {e::GeneratorHit{5, false}, "GeneratorHit { slot: 5, destroyed: false }"},
      {e::PlayerTreeFlags{3, 0x80, true}, "PlayerTreeFlags { player: 3, flags: 128, set: true }"},
  };
  for (const auto& [event, text] : cases) EXPECT_EQ(event_text(event), text);
}

TEST(ReadEffectInfo, NamesOfTheFirstEightyWholeRecords) {
  std::vector<std::uint8_t> table;
  for (int i = 0; i < 100; ++i) {
    // Each record is 40 bytes with the name at its start. The zero fill ends the name.
    std::vector<std::uint8_t> record(40, 0);
    const std::string name = "fx" + std::to_string(i);
    std::copy(name.begin(), name.end(), record.begin());
    if (i == 1) record[0] = 0;  // no name
    table.insert(table.end(), record.begin(), record.end());
  }
  table.resize(table.size() + 12, 'Q');  // a short tail
  const auto image = testkit::ElfBuilder().object("EffectInfo", table).build();
  const auto exe = formats::elf::parse(image.bytes);
  ASSERT_TRUE(exe);
  const std::vector<std::string> names = read_effect_info(*exe);
  // Of the 100 records the first 80 are read, and record 1 is skipped because its name is empty,
  // which leaves 79. Skipping closes the gap, so FX2 moves to index 1, and names come out in upper
  // case.
  ASSERT_EQ(names.size(), 79U);
  EXPECT_EQ(names.front(), "FX0");
  EXPECT_EQ(names[1], "FX2");
  EXPECT_EQ(names.back(), "FX79");

  // The table is found by its symbol name. Without that symbol the result is an empty list, not an
  // error.
  const auto other = testkit::ElfBuilder().object("Other", table).build();
  const auto without = formats::elf::parse(other.bytes);
  ASSERT_TRUE(without);
  EXPECT_TRUE(read_effect_info(*without).empty());
}

TEST(StateTexts, DigestsAndHexRows) {
  const core::Game game = testkit::make_game();
  const std::vector<std::string> digests = state_part_digests(game.players);
  ASSERT_EQ(digests.size(), 4U);
  // A digest line is the player's index and the first eight characters of the SHA-256 of that
  // player's record bytes.
  EXPECT_EQ(digests[3], "p3:" + core::save::sha256(game.players[3].bytes()).substr(0, 8));

  std::vector<std::uint8_t> record(11008, 0);
  // Fills exactly two rows of 14 bytes starting at offset 6188, with values that identify their
  // position.
  for (std::size_t i = 0; i < 28; ++i) record[6188 + i] = static_cast<std::uint8_t>(0xA0 + i);
  // Row n starts at 6188 + 14n and the end row is excluded. Row 1 therefore starts at 6202 with
  // 0xA0 + 14 = 0xAE, and row 2 starts at 6216, just past the filled bytes.
  EXPECT_EQ(
      record_hex_rows(record, 1, 3),
      (std::vector<std::string>{"aeafb0b1b2b3b4b5b6b7b8b9babb", "0000000000000000000000000000"}));
}

TEST(SlotSummary, InMemoryProfilesAndTheSaveStore) {
  std::array<std::optional<std::vector<std::uint8_t>>, 8> profiles{};
  // The name takes bytes 0 to 7 and stops at the first zero, so the x bytes are ignored. The two
  // numbers are signed 16-bit little-endian values at offsets 8 and 14: FE FF reads as -2,
  // although zeros follow it.
  profiles[0] =
      std::vector<std::uint8_t>{'Z', 'E', 'D', 0, 'x', 'x', 'x', 'x', 0xFE, 0xFF, 0, 0, 0, 0, 7, 0};
  // One byte short of the 16 a summary needs, so there is no summary even though the name is
  // complete.
  profiles[1] = std::vector<std::uint8_t>(15, 'A');
  // A name of eight characters has no terminator and must stop at its field's end. Bytes 14 and 15
  // are 00 80, the lowest 16-bit value, and the extra byte after them is ignored.
  profiles[2] = std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 'G',  'H', 1,
                                          0,   0,   0,   0,   0,   0,   0x80, 'Q'};
  EXPECT_EQ(slot_summary(profiles, 0), (SlotSummary{"ZED", -2, 7}));
  EXPECT_EQ(slot_summary(profiles, 1), std::nullopt);
  EXPECT_EQ(slot_summary(profiles, 2), (SlotSummary{"ABCDEFGH", 1, -32768}));
  EXPECT_EQ(slot_summary(profiles, 3), std::nullopt);

  testkit::TempDir dir;
  auto store = core::SaveStore::open(dir.path());
  ASSERT_TRUE(store);
  std::vector<std::uint8_t> region(core::save::kRegionSize, 0);
  region[0] = 'Q';
  region[8] = 3;
  region[14] = 0xFF;
  region[15] = 0xFF;
  ASSERT_TRUE(core::save::write_slot(*store, 1, "test", region));
  // Slots in the store count from 1 and the summary index from 0, so the slot written as 1 is read
  // back as 0. Index 1 was not written and gives nothing.
  EXPECT_EQ(slot_summary(*store, 0), (SlotSummary{"Q", 3, -1}));
  EXPECT_EQ(slot_summary(*store, 1), std::nullopt);
}

}  // namespace
}  // namespace zef::play
