// Stand-ins for the front end's second half until it is built: the
// transition backdrop does nothing.

#include "zef/core/game/hud.hpp"
#include "zef/core/game/game.hpp"

namespace zef::core::hud {

void transition_backdrop(HudState&, bool) {}

}  // namespace zef::core::hud

#include "zef/core/game/hud/speech.hpp"

namespace zef::core {

namespace sound_cues {
std::int32_t announce_level_sound(Game&, std::size_t, std::int32_t, std::int32_t) {
  return -1;
}
}  // namespace sound_cues

namespace audio_queue {
float push_speech(Game&, float, QueuedSound) {
  return 0.0F;
}
}  // namespace audio_queue

namespace sound {
std::int32_t player_pan(const Game&, std::size_t) {
  return 127;
}
std::optional<float> sound_length(const Game&, std::int32_t) {
  return std::nullopt;
}
}  // namespace sound

}  // namespace zef::core
