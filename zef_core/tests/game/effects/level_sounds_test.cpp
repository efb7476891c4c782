/*
 * Checks how a level finds its enemy sound and its spoken name, first on hand-made LevelNameData
 * and then on data that went through the wdata parser. A level points at an enemy entry, the entry
 * at a sound name, and that name is looked up in the audio table; the spoken name comes from the
 * last level that shares the entry. The case table starts from one data set and lets each row
 * alter a fresh copy before both lookups run on it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "../sound/sound_fixture.hpp"
#include "zef/core/game/effects/level_sounds.hpp"
#include "zef/formats/wdata.hpp"
#include "zef/testkit/byte_writer.hpp"
#include "zef/testkit/wdata_file.hpp"

namespace zef::core {
namespace {

using Pair = std::optional<std::pair<std::int32_t, std::int32_t>>;

// Bank 0: the enemy sounds; bank 1: the spoken names.
const formats::AudioTable& audio() {
  // Static, so the returned reference stays good for the whole run.
  static const auto table = sound_test::make_audio(
      {{{"ENEMY_ORCS"}, {"ENEMY_BATS"}}, {{"S_CAVENAME"}, {"S_KEEPNAME"}, {"S_MINENAME"}}});
  return *table;
}

// Levels 0 and 1 share enemy entry 0 (sound "ENEMY_BATS"); level 2 has
// enemy entry 1 (name 0); level 3 names an enemy entry that is not there;
// enemy entry 2 names a sound that does not exist.
LevelNameData level_data() {
  LevelNameData d;
  // A level holds its name, its name_sound word and the enemy entry it points at.
  d.levels = {{"CAVE", 1, 0}, {"KEEP", 2, 0}, {"MINE", 3, 1}, {"MINE", 4, 7}, {"LOST", 5, 2}};
  d.enemy_names = {1, 0, 2};
  d.names = {"ENEMY_ORCS", "ENEMY_BATS", "ENEMY_NONE"};
  return d;
}

// name_sound is what level_name_sound must give, -1 for none; sounds is the enemy and name pair,
// which is empty as soon as either half is missing.
struct Case {
  const char* what;
  void (*change)(LevelNameData&);
  std::int32_t level;
  std::int32_t world;
  std::int32_t name_sound;
  Pair sounds;
};

TEST(LevelSounds, ALevelGetsItsEnemySoundAndTheSharedSpokenName) {
  // A sound id has the bank in its upper 16 bits and the place in the bank below: S_KEEPNAME, bank
  // 1 place 1, is 0x10001.
  const std::int32_t orcs = 0x0;
  const std::int32_t bats = 0x1;
  const std::int32_t keep = 0x10001;
  const std::int32_t mine = 0x10002;
  // Level 0 traced: its entry 0 holds name 1, ENEMY_BATS, so 0x1; level 1, KEEP, is the last on
  // entry 0, so S_KEEPNAME, 0x10001.
  const std::vector<Case> cases = {
      {"the last level sharing the entry names it", [](LevelNameData&) {}, 0, 3, keep,
       std::pair{bats, keep}},
      {"and so for the second level", [](LevelNameData&) {}, 1, 3, keep, std::pair{bats, keep}},
      {"a level of its own", [](LevelNameData&) {}, 2, 3, mine, std::pair{orcs, mine}},
      {"a shared entry with a 0 word gives none",
       [](LevelNameData& d) { d.levels[1].name_sound = 0; }, 0, 3, -1, std::nullopt},
      {"the 0 word of the first level is overruled",
       [](LevelNameData& d) { d.levels[0].name_sound = 0; }, 1, 3, keep, std::pair{bats, keep}},
      {"world 12 has no spoken names", [](LevelNameData&) {}, 2, 12, -1, std::nullopt},
      {"an enemy entry past the list", [](LevelNameData&) {}, 3, 3, mine, std::nullopt},
      {"an enemy sound that does not exist", [](LevelNameData&) {}, 4, 3, -1, std::nullopt},
      {"a name index past the name list", [](LevelNameData& d) { d.enemy_names[1] = 3; }, 2, 3,
       mine, std::nullopt},
      {"a negative name index", [](LevelNameData& d) { d.enemy_names[1] = -1; }, 2, 3, mine,
       std::nullopt},
      {"a level outside the list", [](LevelNameData&) {}, 9, 3, -1, std::nullopt},
      {"a negative level", [](LevelNameData&) {}, -1, 3, -1, std::nullopt},
      {"a spoken name not in the table", [](LevelNameData& d) { d.levels[2].name = "HALL"; }, 2, 3,
       -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each row, so a change can't leak into the next.
    LevelNameData d = level_data();
    c.change(d);
    EXPECT_EQ(psfx::level_name_sound(d, audio(), c.level, c.world), c.name_sound);
    EXPECT_EQ(psfx::resolve_sfx_sounds(d, audio(), c.level, c.world), c.sounds);
  }
}

TEST(LevelSounds, NoLevelsGiveNoName) {
  EXPECT_EQ(psfx::level_name_sound(LevelNameData{}, audio(), 0, 3), -1);
}

testkit::WdataLevel named_level(std::string name, std::int16_t audio_index) {
  testkit::WdataLevel level;
  level.name = std::move(name);
  level.audio_index = audio_index;
  return level;
}

// An AUDS record whose SNDS index is `sound`.
std::vector<std::uint8_t> level_audio(std::uint16_t sound) {
  return testkit::ByteWriter().fixed("AUDS", 16).u16(sound).pad_to(60).take();
}

TEST(LevelSounds, TheLookupsReadTheParsedLevelData) {
  testkit::WdataBuilder b;
  b.level(named_level("CAVE", 1))
      .level(named_level("KEEP", -3))  // below 1 reads as AUDS 0
      .level(named_level("MINE", 1))
      .sound("ENEMY_ORCS")
      .sound("ENEMY_BATS")
      .level_audio_record(level_audio(0xFFFF))  // read as -1: no name
      .level_audio_record(level_audio(1));
  const auto parsed = formats::wdata::parse(b.build());
  ASSERT_TRUE(parsed) << parsed.error().display();

  const LevelNameData d = psfx::level_name_data(*parsed);
  const std::vector<LevelNameData::Level> levels = {
      {"CAVE", 1, 1}, {"KEEP", 1, 0}, {"MINE", 1, 1}};
  EXPECT_EQ(d.levels, levels);
  // Record 0 was written as 0xFFFF and comes back as -1, which is why KEEP, on entry 0, resolves
  // to nothing below.
  EXPECT_EQ(d.enemy_names, (std::vector<std::int16_t>{-1, 1}));
  EXPECT_EQ(d.names, (std::vector<std::string>{"ENEMY_ORCS", "ENEMY_BATS"}));

  // CAVE and MINE share AUDS 1 ("ENEMY_BATS"); MINE, the last, names them.
  EXPECT_EQ(psfx::resolve_sfx_sounds(d, audio(), 0, 3), (Pair{std::pair{0x1, 0x10002}}));
  EXPECT_EQ(psfx::resolve_sfx_sounds(d, audio(), 1, 3), std::nullopt);
}

}  // namespace
}  // namespace zef::core
