#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "../sound/sound_fixture.hpp"
#include "zef/core/game/effects/level_sounds.hpp"

namespace zef::core {
namespace {

using Pair = std::optional<std::pair<std::int32_t, std::int32_t>>;

// Bank 0: the enemy sounds; bank 1: the spoken names.
const formats::AudioTable& audio() {
  static const auto table = sound_test::make_audio(
      {{{"ENEMY_ORCS"}, {"ENEMY_BATS"}}, {{"S_CAVENAME"}, {"S_KEEPNAME"}, {"S_MINENAME"}}});
  return *table;
}

// Levels 0 and 1 share enemy entry 0 (sound "ENEMY_BATS"); level 2 has
// enemy entry 1 (name 0); level 3 names an enemy entry that is not there;
// enemy entry 2 names a sound that does not exist.
LevelNameData level_data() {
  LevelNameData d;
  d.levels = {{"CAVE", 1, 0}, {"KEEP", 2, 0}, {"MINE", 3, 1}, {"MINE", 4, 7}, {"LOST", 5, 2}};
  d.enemy_names = {1, 0, 2};
  d.names = {"ENEMY_ORCS", "ENEMY_BATS", "ENEMY_NONE"};
  return d;
}

struct Case {
  const char* what;
  void (*change)(LevelNameData&);
  std::int32_t level;
  std::int32_t world;
  std::int32_t name_sound;
  Pair sounds;
};

TEST(LevelSounds, ALevelGetsItsEnemySoundAndTheSharedSpokenName) {
  const std::int32_t orcs = 0x0;
  const std::int32_t bats = 0x1;
  const std::int32_t keep = 0x10001;
  const std::int32_t mine = 0x10002;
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
    LevelNameData d = level_data();
    c.change(d);
    EXPECT_EQ(psfx::level_name_sound(d, audio(), c.level, c.world), c.name_sound);
    EXPECT_EQ(psfx::resolve_sfx_sounds(d, audio(), c.level, c.world), c.sounds);
  }
}

TEST(LevelSounds, NoLevelsGiveNoName) {
  EXPECT_EQ(psfx::level_name_sound(LevelNameData{}, audio(), 0, 3), -1);
}

}  // namespace
}  // namespace zef::core
