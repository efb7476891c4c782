// The player's pan and a sound's length, as the help messages look them up.

#include "cue_common.hpp"
#include "zef/core/game/hud/speech.hpp"

namespace zef::core::sound {

std::int32_t player_pan(const Game& game, std::size_t player) {
  return detail::player_pan(game, player, 127);
}

std::optional<float> sound_length(const Game& game, std::int32_t handle) {
  const formats::AudioTable* table = audio_table(game);
  if (table == nullptr) return std::nullopt;
  return resolved_length(*table, handle);
}

}  // namespace zef::core::sound
