// Sound operations that the help messages call and that the sound module
// has not declared yet. Their bodies are stand-ins (src/game/standins/hud.cpp)
// that queue nothing; the sound module replaces them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zef/core/game/sound.hpp"

namespace zef::core {

struct Game;

namespace sound_cues {
// Has the announcer name the player's level; answers the handle it chose.
std::int32_t announce_level_sound(Game& game, std::size_t player, std::int32_t character,
                                  std::int32_t level);
}  // namespace sound_cues

namespace audio_queue {
// Queues a speech line on row 1 with its length looked up; answers the
// length, or 0.0 when refused.
float push_speech(Game& game, float max_wait, QueuedSound line);
}  // namespace audio_queue

namespace sound {
// The player's pan from the per-player pan table (127 past its end).
std::int32_t player_pan(const Game& game, std::size_t player);
// The length in seconds of a sound, when it resolves in the audio table.
std::optional<float> sound_length(const Game& game, std::int32_t handle);
}  // namespace sound

}  // namespace zef::core
