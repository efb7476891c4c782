// Stand-ins for the sound cue module until it is built: every operation
// succeeds with empty or default results and does none of the module's work
// (no table is read, no line is queued or started). The sound tables keep the
// audio table and music entry they are given, so that the built operations
// see whether sound is on.

#include "zef/core/game/sound.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core {

namespace sound {

std::expected<SoundTables, SetupError> build_tables(
    const formats::ElfFile&, std::shared_ptr<const formats::AudioTable> audio_table,
    std::vector<LevelEnemySound>, std::int32_t, char, std::vector<LevelSound>,
    std::optional<MusicTable> music) {
  SoundTables tables;
  tables.audio_table = std::move(audio_table);
  tables.level_music = std::move(music);
  return tables;
}

void resolve_elevator_sounds(Game&) {}

std::string music_file_name(const MusicTable&, std::int32_t, std::int32_t) {
  return {};
}

}  // namespace sound

namespace audio_queue {

void track_started(AudioQueue&, float, const formats::AudioTable*) {}

bool emit_due(Game&) {
  return false;
}

}  // namespace audio_queue

}  // namespace zef::core
