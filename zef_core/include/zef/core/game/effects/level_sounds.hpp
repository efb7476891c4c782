// A level's name sounds for the client's level map: the sound named by the
// level's enemy entry and the spoken level name "S_" + name + "NAME", which
// the levels sharing that enemy entry share. Both are looked up by name in
// the audio table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zef::formats {
struct AudioTable;
struct WorldData;
}  // namespace zef::formats

namespace zef::core {

// What the lookups read of a world's level data.
struct LevelNameData {
  struct Level {
    std::string name;
    std::int16_t name_sound = 0;  // 0: the level has no spoken name
    std::uint16_t enemy = 0;      // the level's enemy entry
    bool operator==(const Level&) const = default;
  };
  std::vector<Level> levels;
  std::vector<std::int16_t> enemy_names;  // per enemy entry: its index into `names`
  std::vector<std::string> names;
  bool operator==(const LevelNameData&) const = default;
};

namespace psfx {

// The lookups' view of a parsed WDATA file: per LEVL record its name and its
// AUDS entry (the record's i16 at byte 90, values below 1 as 0); per AUDS
// entry its SNDS index read as signed; the SNDS names. The records keep no
// name-sound word in this format, so every level counts as named and the
// audio table decides.
LevelNameData level_name_data(const formats::WorldData& data);

// The spoken name of level `level`, -1 for none; world 12 has none.
std::int32_t level_name_sound(const LevelNameData& data, const formats::AudioTable& audio,
                              std::int32_t level, std::int32_t world);

// The enemy entry's sound and the spoken name of level `level`, when both exist.
std::optional<std::pair<std::int32_t, std::int32_t>> resolve_sfx_sounds(
    const LevelNameData& data, const formats::AudioTable& audio, std::int32_t level,
    std::int32_t world);

}  // namespace psfx
}  // namespace zef::core
