/*
 * Appends a sound event with an explicit pan and no position, dropping the request when the handle
 * is negative or no audio table is present.
 */
#include "zef/core/game/sound.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::sound {

void play_with_pan(Game& game, std::int32_t handle, std::int32_t pan, std::int32_t volume,
                   std::int32_t priority) {
  if (handle < 0 || !game.sound.tables || !game.sound.tables->audio_table) return;
  game.events.emplace_back(event::Sound{
      .id = handle, .position = std::nullopt, .volume = volume, .priority = priority, .pan = pan});
}

}  // namespace zef::core::sound
