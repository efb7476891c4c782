// The level name sounds.

#include "zef/core/game/effects/level_sounds.hpp"

#include "zef/formats/audio_table.hpp"
#include "zef/formats/wdata.hpp"

namespace zef::core::psfx {

namespace {

constexpr std::int32_t kNoSound = -1;
constexpr std::int32_t kUnnamedWorld = 12;
constexpr std::int16_t kNamed = 1;

const LevelNameData::Level* level_at(const LevelNameData& data, std::int32_t level) {
  if (level < 0 || static_cast<std::size_t>(level) >= data.levels.size()) return nullptr;
  return &data.levels[static_cast<std::size_t>(level)];
}

// Gives -1 for an unknown name, which the callers treat as no sound.
std::int32_t find(const formats::AudioTable& audio, const std::string& name) {
  const std::optional<std::uint32_t> handle = formats::audio::find_sound(audio, name);
  return handle ? static_cast<std::int32_t>(*handle) : kNoSound;
}

}  // namespace

LevelNameData level_name_data(const formats::WorldData& data) {
  LevelNameData out;
  for (std::size_t i = 0; i < data.levels.size(); ++i) {
    // A level without an audio index gets 0, and so falls into the same group as levels whose
    // index really is 0.
    out.levels.push_back({.name = data.levels[i].name,
                          .name_sound = kNamed,
                          .enemy = formats::wdata::level_audio_index(data, static_cast<std::int64_t>(i))
                                       .value_or(0)});
  }
  for (const formats::LevelAudio& audio : data.level_audio) {
    out.enemy_names.push_back(static_cast<std::int16_t>(audio.sound_index));
  }
  for (const formats::SoundEntry& sound : data.sounds) out.names.push_back(sound.name);
  return out;
}

std::int32_t level_name_sound(const LevelNameData& data, const formats::AudioTable& audio,
                              std::int32_t level, std::int32_t world) {
  const LevelNameData::Level* own = level_at(data, level);
  if (own == nullptr || world == kUnnamedWorld) return kNoSound;
  std::int32_t sound = kNoSound;
  // Levels with the same audio index form a group, and the last one in the list decides the name.
  // If levels 2 and 5 share an index, asking for level 2 gives the name sound of level 5. The
  // level matches itself, so at least one pass sets the sound.
  for (const LevelNameData::Level& other : data.levels) {
    if (other.enemy != own->enemy) continue;
    sound = other.name_sound == 0 ? kNoSound : find(audio, "S_" + other.name + "NAME");
  }
  return sound;
}

std::optional<std::pair<std::int32_t, std::int32_t>> resolve_sfx_sounds(
    const LevelNameData& data, const formats::AudioTable& audio, std::int32_t level,
    std::int32_t world) {
  const LevelNameData::Level* own = level_at(data, level);
  // Follows level to audio entry to sound name, checking the index at each step before it is used.
  if (own == nullptr || own->enemy >= data.enemy_names.size()) return std::nullopt;
  const std::int16_t k = data.enemy_names[own->enemy];
  if (k < 0 || static_cast<std::size_t>(k) >= data.names.size()) return std::nullopt;
  const std::int32_t first = find(audio, data.names[static_cast<std::size_t>(k)]);
  const std::int32_t second = level_name_sound(data, audio, level, world);
  // The pair is given only when both sounds were found; world 12 has no name sound, so it yields
  // nothing.
  if (first < 0 || second < 0) return std::nullopt;
  return std::pair{first, second};
}

}  // namespace zef::core::psfx
