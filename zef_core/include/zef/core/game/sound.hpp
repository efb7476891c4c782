// Sound cues: the per-level sound tables, the music table and the queue of
// speech and announcer lines.
//
// The game logic plays nothing itself: a sound is a Sound event on the
// Game's event list (event.hpp). `SoundState` is this subsystem's part of the
// Game. While the level's sound tables hold no audio table every sound
// operation is silent.
//
// `sound::play_with_pan` is built; the other operations are stand-ins
// (src/game/standins/sound.cpp) until the sound module is built. Only the
// fields that level setup and the tick touch are declared so far.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zef/core/game/types.hpp"
#include "zef/formats/elf.hpp"

namespace zef::formats {
struct AudioTable;
}  // namespace zef::formats

namespace zef::core {

struct Game;

// The level's music entry: base name, section count and variants per section.
struct MusicTable {
  std::string base;
  std::uint16_t sections = 0;
  std::vector<std::uint16_t> variants;
  std::int16_t sound_index = 0;
  bool operator==(const MusicTable&) const = default;
};

// The per-level sound tables.
struct SoundTables {
  std::shared_ptr<const formats::AudioTable> audio_table;  // absent: every sound is silent
  std::optional<MusicTable> level_music;
  std::set<std::int32_t> active_loops;
  bool operator==(const SoundTables&) const = default;
};

// One entry of the level's enemy list handed to the sound tables.
struct LevelEnemySound {
  std::int32_t type = 0;
  std::int32_t kind = 0;
  std::string name;
};

// One entry of the level's named sound list.
struct LevelSound {
  std::string name;
  std::int16_t volume = 0;
  std::int16_t priority = 0;
};

// One queued speech line.
struct QueuedSound {
  std::int32_t positional = 0;
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  std::int32_t handle = 0;
  std::int32_t volume = 0;
  std::int32_t pan = 0;
  std::int32_t priority = 0;
  float length = 0.0F;
  bool operator==(const QueuedSound&) const = default;
};

// The two rows of speech lines: row 0 the players' voices, row 1 speech and
// announcer lines.
struct AudioQueue {
  std::array<std::vector<QueuedSound>, 2> rows;
  std::array<float, 2> row_end{};
  std::vector<std::int32_t> started;
  std::vector<std::pair<std::int32_t, float>> playing;
  bool operator==(const AudioQueue&) const = default;
};

// This subsystem's part of the Game.
struct SoundState {
  std::optional<SoundTables> tables;  // present while the level's sound data is loaded
  AudioQueue queue;
  std::optional<MusicTable> music;
  bool operator==(const SoundState&) const = default;
};

namespace sound {

std::expected<SoundTables, SetupError> build_tables(
    const formats::ElfFile& exe, std::shared_ptr<const formats::AudioTable> audio_table,
    std::vector<LevelEnemySound> enemies, std::int32_t variant_code, char level_letter,
    std::vector<LevelSound> sounds, std::optional<MusicTable> music);

// Looks up the lift and rotating-platform sounds; at level setup.
void resolve_elevator_sounds(Game& game);

// The music stream's file name of a section and variant.
std::string music_file_name(const MusicTable& music, std::int32_t section, std::int32_t variant);

// Pushes a Sound event without position, unless the handle is negative or
// the sound tables hold no audio table.
void play_with_pan(Game& game, std::int32_t handle, std::int32_t pan, std::int32_t volume,
                   std::int32_t priority);

}  // namespace sound

namespace audio_queue {

// Moves the lines started since the last call into the playing list.
void track_started(AudioQueue& queue, float now, const formats::AudioTable* audio_table);

// Turns the due lines into Sound events; true while a line is still queued.
bool emit_due(Game& game);

}  // namespace audio_queue

}  // namespace zef::core
