// Sound operations that the help messages call: the announcer and speech
// queue of the sound module, and two lookups over its per-level tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zef/core/game/sound/sound.hpp"
#include "zef/core/game/sound/cue_functions.hpp"
#include "zef/core/game/sound/queue.hpp"

namespace zef::core {

struct Game;

namespace sound {
// The player's pan from the per-player pan table (127 past its end).
std::int32_t player_pan(const Game& game, std::size_t player);
// The length in seconds of a sound, when it resolves in the audio table.
std::optional<float> sound_length(const Game& game, std::int32_t handle);
}  // namespace sound

}  // namespace zef::core
